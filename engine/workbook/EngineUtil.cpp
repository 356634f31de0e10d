#include "engine/workbook/EngineUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "engine/workbook/FileStream.h"
#include "engine/workbook/TextConversion.h"

namespace
{

PrinterFormLister &Lister()
{
    static PrinterFormLister lister;
    return lister;
}

// An empty new file beside target, for a copy that is renamed over it when complete.
std::string MakeSiblingTemp(const std::string &target)
{
    std::string folder = ".", base = target;
    if (auto slash = target.find_last_of('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/." + base + "." + std::to_string(random() % 1000000000u) + ".tmp";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace

int CopyFileChunked(const std::string &source, const std::string &target)
{
    constexpr int kChunk = 65536;
    FileStream in;
    if (!in.Open(source, OPEN_EXISTING, GENERIC_READ))
        return 0;
    std::string nativeTarget = NativePath(target);
    std::string temp = MakeSiblingTemp(nativeTarget);
    if (temp.empty())
        return 0;
    bool ok;
    {
        FileStream out;
        ok = out.Open(temp, CREATE_ALWAYS, GENERIC_WRITE) != 0;
        std::vector<uint8_t> chunk(kChunk);
        while (ok) {
            int n = in.Read(chunk.data(), kChunk);
            if (n <= 0) {
                ok = in.Error() == 0 || in.Error() == FileStream::kErrEndOfData;
                break;
            }
            if (out.Write(chunk.data(), n) != n)
                ok = false;
        }
        out.Close();
        if (out.Error() != 0)
            ok = false;
    }
    if (ok && ::rename(temp.c_str(), nativeTarget.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return 0;
    }
    return 1;
}

void SetPrinterFormLister(PrinterFormLister lister)
{
    Lister() = std::move(lister);
}

int FindPrinterForm(const std::string &printerName, const std::string &formName)
{
    constexpr int kUserDefinedPaper = 256;
    if (!Lister())
        return kUserDefinedPaper;
    std::vector<std::string> forms;
    if (!Lister()(printerName, forms))
        return kUserDefinedPaper;
    for (size_t i = forms.size(); i > 0; --i)
        if (forms[i - 1] == formName)
            return int(i);
    return kUserDefinedPaper;
}

void EngineNop() {}

#include "engine/workbook/EngineUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "engine/workbook/FileStream.h"
#include "engine/workbook/SiblingTemp.h"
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
    std::string temp;
    const int fd = OpenSiblingTemp(target, temp);
    if (fd >= 0)
        ::close(fd);
    return temp;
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
        auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
        while (ok) {
            int n = in.Read(chunk.get(), kChunk);
            if (n <= 0) {
                ok = in.Error() == 0 || in.Error() == FileStream::kErrEndOfData;
                break;
            }
            if (out.Write(chunk.get(), n) != n)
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

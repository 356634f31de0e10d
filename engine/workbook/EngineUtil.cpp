#include "engine/workbook/EngineUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fs/ReplacementFile.h"

using namespace wb;

namespace
{

PrinterFormLister &Lister()
{
    static PrinterFormLister lister;
    return lister;
}

// Writes the whole buffer, retrying after signals; false on any failure.
bool WriteAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies what is left of `from` to `to`, a chunk at a time; false on any failure. The kernel
// copies between the files itself where it can; otherwise the chunks pass through a buffer.
bool CopyChunks(int from, int to)
{
    constexpr size_t kChunk = 65536;
    for (bool started = false;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
        if (n == 0)
            return true;
        if (n > 0) {
            started = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        // Not offered between these files: nothing was copied yet, so read and write instead.
        if (started || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return false;
        break;
    }
    auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
    for (;;) {
        const ssize_t n = ::read(from, chunk.get(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, chunk.get(), size_t(n)))
            return false;
    }
}

} // namespace

int wb::CopyFileChunked(const std::string &source, const std::string &target)
{
    // Non-blocking so that a FIFO or device given as the source is refused instead of waited on.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return 0;
    struct stat info {
    };
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return 0;
    }
    // A target that does not exist yet is written in place (a failed copy removes what this
    // call created); one that exists is replaced only by a complete copy, flushed and keeping
    // its permissions.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool replacing = out < 0 && errno == EEXIST;
    files::ReplacementFile replacement;
    if (replacing && replacement.Open(target))
        out = replacement.Descriptor();
    if (out < 0) {
        ::close(in);
        return 0;
    }
    bool ok = CopyChunks(in, out);
    ::close(in);
    if (replacing)
        return ok && replacement.Commit() ? 1 : 0;
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(target.c_str());
        return 0;
    }
    return 1;
}

void wb::SetPrinterFormLister(PrinterFormLister lister)
{
    Lister() = std::move(lister);
}

int wb::FindPrinterForm(const std::string &printerName, const std::string &formName)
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

namespace
{
PrinterSettingsSource &SettingsSource()
{
    static PrinterSettingsSource source;
    return source;
}
} // namespace

void wb::SetPrinterSettingsSource(PrinterSettingsSource source)
{
    SettingsSource() = std::move(source);
}

bool wb::CurrentPrinterSettings(const std::string &printer, std::string &device,
                                std::vector<uint8_t> &devModeA)
{
    return SettingsSource() && SettingsSource()(printer, device, devModeA);
}

void wb::EngineNop() {}

std::optional<std::vector<std::uint8_t>> wb::LoadResourceCopy(const ResourceTable &module, ResourceName name,
                                                              std::string_view type)
{
    for (std::size_t i = 0; i < module.count; ++i) {
        const ResourceEntry &e = module.entries[i];
        if (!e.type || type != e.type)
            continue;
        const bool match =
            name.name ? (e.name && std::strcmp(e.name, name.name) == 0) : (!e.name && e.id == name.id);
        if (match) {
            const auto *bytes = static_cast<const std::uint8_t *>(e.data);
            return std::vector<std::uint8_t>(bytes, bytes + e.size);
        }
    }
    return std::nullopt;
}

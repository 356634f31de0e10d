// Whole-file reading, atomic replacement and CP932 line files with CR LF.
#include "platform/fs/FaultPoints.h"
#include "platform/fs/FsErrors.h"
#include "platform/fs/ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace files
{
namespace
{

// Loops because write(2) may take fewer bytes than asked; a call interrupted by a signal (EINTR)
// is tried again rather than reported.
void writeAll(int fd, std::string_view bytes, const Path &p)
{
    size_t done = 0;
    while (done < bytes.size()) {
        detail::faultWrite(p);
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            detail::fail(errno, p);
        done += static_cast<size_t>(w);
    }
}

} // namespace

// Opens the resolved spelling of the path, while every error names the path as the caller gave it.
std::optional<std::string> readFileAtMost(const Path &p, std::uintmax_t maxBytes)
{
    const Path f = resolve(p);
    detail::faultPoint(p);
    // Non-blocking, so that a pipe in the file's place cannot hang the reader.
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        detail::fail(errno, p);
    // The reading sits in a lambda so that one try block around its call can close the descriptor
    // on any throw and rethrow; the normal path closes it right after.
    const auto read = [&]() -> std::optional<std::string> {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            detail::fail(errno, p);
        // A folder, pipe, socket or device in the file's place gives 75 instead of being read.
        if (!S_ISREG(st.st_mode))
            throw detail::error(75, p);
        // Checked before anything is allocated or read: a file already over the limit answers
        // nothing at once.
        if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
            return std::nullopt;
        // Read straight into the text, sized by fstat (and one spare byte, so that the end is
        // seen without growing it); a file that grows meanwhile is read on in larger steps.
        std::string bytes;
        size_t done = 0;
        // Example: a 10-byte file gets an 11-byte buffer; the reads return 10 and then 0, and the
        // spare byte lets that second read run without a resize.
        bytes.resize(static_cast<size_t>(st.st_size) + 1);
        while (true) {
            // When the buffer is full it doubles, but never past maxBytes + 1, so at most one byte
            // beyond the limit is read, enough for the check below. Example: maxBytes 100 and
            // fstat saying 10 give sizes 11, 22, 44, 88, 101.
            if (done == bytes.size())
                bytes.resize(std::min<std::uintmax_t>(bytes.size() * 2, maxBytes + 1));
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                detail::fail(errno, p);
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
            // The size may have grown since fstat; the limit holds for what is read.
            if (done > maxBytes)
                return std::nullopt;
        }
        // Cuts off the spare and unused bytes, so the text holds exactly what was read.
        bytes.resize(done);
        return bytes;
    };
    std::optional<std::string> bytes;
    try {
        bytes = read();
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return bytes;
}

// readFileAtMost throws for every other failure, so an empty answer here can only mean too large,
// which becomes 7.
std::string readFile(const Path &p, std::uintmax_t maxBytes)
{
    std::optional<std::string> bytes = readFileAtMost(p, maxBytes);
    if (!bytes)
        throw detail::error(7, p);
    return std::move(*bytes);
}

void replaceFile(const Path &p, std::string_view bytes)
{
    Path f = resolve(p);
    std::error_code ec;
    if (std::filesystem::is_symlink(f, ec)) {
        // Replace the file the link points to, not the link.
        Path target = std::filesystem::weakly_canonical(f, ec);
        if (!ec)
            f = target;
    }
    // A bare name such as "a.txt" has an empty parent; "." stands for the current folder, both for
    // the check and for the temporary beside the file.
    const Path dir = f.parent_path().empty() ? Path(".") : f.parent_path();
    if (!std::filesystem::is_directory(dir, ec))
        throw detail::error(76, p);
    struct stat old;
    // Only an existing folder is refused; a missing file passes, since a new file is made then.
    if (::stat(f.c_str(), &old) == 0 && S_ISDIR(old.st_mode))
        throw detail::error(75, p);

    detail::faultPoint(p);
    // The steps run in order (open beside f, write every byte, finish, commit), and a failure at
    // one stops before the later ones.
    ReplacementFile replacement;
    if (!replacement.Open(f.string()))
        detail::fail(errno, p);
    writeAll(replacement.Descriptor(), bytes, p);
    detail::faultPoint(p);
    if (!replacement.Finish())
        detail::fail(errno, p);
    detail::faultPoint(p);
    if (!replacement.Commit())
        detail::fail(errno, p);
}

std::vector<std::string> readLines(const Path &p, bool lenient)
{
    const std::string bytes = readFile(p);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // Each CR or LF ends a line, and a CR directly followed by LF counts as one end below.
        // Example: "a\r\nb\rc\n" gives "a", "b", "c"; "a\n\nb" gives "a", "", "b"; a final line
        // end adds no empty line.
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string_view raw(bytes.data() + start, end - start);
        try {
            lines.push_back(text::fromCp932(raw, lenient));
        } catch (const RunTimeError &e) {
            // The failing line is not yet pushed, so lines.size() + 1 is its number counted from
            // 1.
            throw RunTimeError(e.number, e.description + " (" + p.string() + " の " +
                                             std::to_string(lines.size() + 1) + " 行目)");
        }
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

void writeLines(const Path &p, const std::vector<std::string> &lines, bool lenient)
{
    // Every line is converted before replaceFile runs, so a conversion error throws while the old
    // file is still untouched. Example: {"x", "y"} becomes "x\r\ny\r\n".
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        try {
            bytes += text::toCp932(lines[i], lenient);
        } catch (const RunTimeError &e) {
            throw RunTimeError(e.number,
                               e.description + " (" + p.string() + ", line " + std::to_string(i + 1) + ")");
        }
        bytes += "\r\n";
    }
    replaceFile(p, bytes);
}

} // namespace files

#include "engine/workbook/TemplateCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "engine/workbook/CompoundFileParts.h"

using namespace wb;

namespace
{

// Enough for the few templates a report alternates between.
constexpr size_t kKept = 8;
// A template larger than this is parsed for each page rather than kept.
constexpr size_t kLargestKept = 32u << 20;

struct Kept {
    std::string path;
    TemplateLookup::Identity identity;
    bool settled = false;
    ParsedTemplate parsed;
};

// One per thread, as the book table: the books copied from a kept template are the thread's own.
struct Cache {
    std::vector<std::unique_ptr<Kept>> kept; // most recently used first
    TemplateCacheCounts counts;
};

Cache &TheCache()
{
    thread_local Cache cache;
    return cache;
}

std::atomic<int64_t> settleNanoseconds{std::chrono::nanoseconds(std::chrono::seconds(2)).count()};

int64_t Nanoseconds(const timespec &t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TemplateLookup::Identity IdentityOf(const struct stat &info)
{
    TemplateLookup::Identity id;
    id.device = uint64_t(info.st_dev);
    id.inode = uint64_t(info.st_ino);
    id.size = int64_t(info.st_size);
    id.modified = Nanoseconds(info.st_mtim);
    id.changed = Nanoseconds(info.st_ctim);
    return id;
}

// Reads the whole file, its identity taken from the open file itself. False when it is no plain
// file or cannot be read whole.
bool ReadTemplateFile(const std::string &path, TemplateLookup &found)
{
    found = TemplateLookup{};
    timespec before{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    // Non-blocking so that a FIFO or device given as the template is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > cfb::kMaxSize) {
        ::close(fd);
        return false;
    }
    std::vector<uint8_t> bytes(size_t(info.st_size));
    size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // Read again after the bytes: a file written meanwhile shows new times or another size.
    struct stat after {
    };
    const bool steady = ::fstat(fd, &after) == 0 && IdentityOf(after) == IdentityOf(info);
    ::close(fd);
    if (failed)
        return false;
    bytes.resize(done);
    found.bytes = std::move(bytes);
    found.identity = IdentityOf(info);
    const int64_t settledBefore = Nanoseconds(before) - settleNanoseconds.load(std::memory_order_relaxed);
    found.settled = steady && done == size_t(info.st_size) && found.identity.modified < settledBefore &&
                    found.identity.changed < settledBefore;
    return true;
}

} // namespace

bool wb::LookUpTemplate(const std::string &path, TemplateLookup &found, const struct stat *now)
{
    Cache &cache = TheCache();
    found = TemplateLookup{};
    const auto at = std::find_if(cache.kept.begin(), cache.kept.end(),
                                 [&](const std::unique_ptr<Kept> &k) { return k->path == path; });
    Kept *kept = at == cache.kept.end() ? nullptr : at->get();
    if (kept)
        std::rotate(cache.kept.begin(), at, at + 1);
    struct stat info {
    };
    if (now)
        info = *now;
    if (kept && kept->settled && (now || ::stat(path.c_str(), &info) == 0) && S_ISREG(info.st_mode) &&
        IdentityOf(info) == kept->identity) {
        found.parsed = &kept->parsed;
        found.identity = kept->identity;
        found.settled = true;
        return true;
    }
    ++cache.counts.read;
    if (!ReadTemplateFile(path, found))
        return false;
    if (kept && kept->parsed.bytes == found.bytes) {
        // The same bytes: whatever moved the file's times, the records are those kept.
        kept->identity = found.identity;
        kept->settled = found.settled;
        found.parsed = &kept->parsed;
        found.bytes.clear();
        return true;
    }
    ++cache.counts.parsed;
    return true;
}

bool wb::ReadTemplateBytes(const std::string &path, TemplateLookup &found)
{
    return ReadTemplateFile(path, found);
}

void wb::KeepTemplate(const std::string &path, TemplateLookup &&found, std::unique_ptr<BookData> book,
                      std::unique_ptr<CompoundBookFile> templateFile)
{
    Cache &cache = TheCache();
    std::erase_if(cache.kept, [&](const std::unique_ptr<Kept> &k) { return k->path == path; });
    if (!book || !templateFile || found.bytes.size() > kLargestKept)
        return;
    auto kept = std::make_unique<Kept>();
    kept->path = path;
    kept->identity = found.identity;
    kept->settled = found.settled;
    kept->parsed.bytes = std::move(found.bytes);
    kept->parsed.book = std::move(book);
    kept->parsed.templateFile = std::move(templateFile);
    if (cache.kept.size() >= kKept)
        cache.kept.pop_back();
    cache.kept.insert(cache.kept.begin(), std::move(kept));
}

void wb::SetTemplateSettleTime(std::chrono::milliseconds time)
{
    settleNanoseconds.store(std::chrono::nanoseconds(time).count(), std::memory_order_relaxed);
}

TemplateCacheCounts wb::TemplateCacheCountsNow()
{
    return TheCache().counts;
}

void wb::ForgetTemplates()
{
    TheCache().kept.clear();
}

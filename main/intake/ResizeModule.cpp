// The conversion of sources into the photograph form.
#include "main/intake/ResizeModule.h"

#include "platform/fs/ReplacementFile.h"
#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace intake
{
namespace
{

// The reasons the user reads for a source that was not taken in.
constexpr const char *UnusableNameReason = "写真の名前として使えない名前です";

std::string ReasonFor(imaging::Problem problem)
{
    switch (problem) {
    case imaging::Problem::ReadFailed:
        return "ファイルを読み込めません";
    case imaging::Problem::NotAPicture:
    case imaging::Problem::NotJpeg:
        return "読み込める形式の画像ではありません";
    case imaging::Problem::TooLarge:
        return "画像が大きすぎます";
    case imaging::Problem::WriteFailed:
        return "変換した写真を書き込めません";
    case imaging::Problem::Damaged:
    case imaging::Problem::None:
        break;
    }
    return "画像が壊れています";
}

} // namespace

std::string OutputName(std::string_view name)
{
    std::string trimmed = text::trim(name);
    if (trimmed.size() >= 3 && trimmed.compare(trimmed.size() - 3, 3, "jpg") == 0)
        return trimmed;
    const auto dot = trimmed.find('.');
    if (dot == std::string::npos)
        return trimmed;
    return trimmed.substr(0, dot + 1) + "jpg";
}

bool IsUsablePhotoName(std::string_view name)
{
    if (!files::isSafeName(name))
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    try {
        return text::fitsCp932(name);
    } catch (const std::exception &) {
        return false;
    }
}

namespace
{

// What the filing needs of one source before its conversion: its output name and day, or why it
// is refused already.
struct Intake {
    std::string name;
    std::string output;
    text::Date day;
    std::optional<std::string> refusal;
};

Intake Examine(const std::filesystem::path &sourceDir, const std::string &name)
{
    Intake in{name, OutputName(name), {}, std::nullopt};
    if (!IsUsablePhotoName(name) || !IsUsablePhotoName(in.output)) {
        in.refusal = UnusableNameReason;
        return in;
    }
    try {
        in.day = files::lastWriteTime(sourceDir / name).date;
    } catch (const std::exception &) {
        in.refusal = ReasonFor(imaging::Problem::ReadFailed);
    }
    return in;
}

// The names already in the destination; every one is taken, except a source's own name for its
// output when converting in place.
std::set<std::string> TakenNames(const std::filesystem::path &destDir)
{
    std::set<std::string> taken;
    for (const std::string &present : files::listFiles(destDir, "*", true))
        taken.insert(files::foldedName(present));
    return taken;
}

std::string ChooseName(const Intake &in, const std::set<std::string> &taken, bool inPlace)
{
    std::set<std::string> others = taken;
    if (inPlace && files::foldedName(in.output) == files::foldedName(in.name))
        others.erase(files::foldedName(in.name));
    return files::freeName(in.output, others);
}

// Gives the written photograph its source's day and records it; a photograph that cannot be
// dated is taken away and its source refused.
void FileDated(const Intake &in, const std::filesystem::path &destDir, const std::string &chosen,
               std::set<std::string> &taken, ConversionReport &report)
{
    try {
        files::setLastWriteDay(destDir / chosen, in.day);
    } catch (const std::exception &) {
        report.refused.push_back({in.name, ReasonFor(imaging::Problem::WriteFailed)});
        std::error_code ec;
        std::filesystem::remove(destDir / chosen, ec);
        return;
    }
    taken.insert(files::foldedName(chosen));
    report.taken.push_back({in.name, chosen, in.day});
}

ConversionReport ConvertOneByOne(const std::filesystem::path &sourceDir,
                                 const std::vector<std::string> &names, const std::filesystem::path &destDir,
                                 bool inPlace)
{
    ConversionReport report;
    std::set<std::string> taken = TakenNames(destDir);
    for (const std::string &name : names) {
        const Intake in = Examine(sourceDir, name);
        if (in.refusal) {
            report.refused.push_back({name, *in.refusal});
            continue;
        }
        const std::string chosen = ChooseName(in, taken, inPlace);
        std::string error;
        imaging::Problem problem = imaging::Problem::None;
        if (!imaging::ConvertToPhoto((sourceDir / name).string(), (destDir / chosen).string(), error,
                                     problem)) {
            report.refused.push_back({name, ReasonFor(problem)});
            continue;
        }
        FileDated(in, destDir, chosen, taken, report);
    }
    return report;
}

// The hardware threads this process may run on.
unsigned UsableThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// One source's conversion by a worker: into a numbered file of the pool's own folder.
struct Job {
    const Intake *in = nullptr;
    std::string written; // the converted file, empty until done
    std::string error;
    bool done = false;
    bool ok = false;
};

// The conversions run on `workers` threads, each holding one decoded source at a time, into a
// hidden folder of the destination; the filing stays on this thread and in the names' order, so
// that each photograph gets the name, day and refusal the one-by-one road gives it. Empty when the
// pool's folder cannot be made (the caller goes one by one then).
std::optional<ConversionReport> ConvertOnPool(const std::filesystem::path &sourceDir,
                                              const std::vector<std::string> &names,
                                              const std::filesystem::path &destDir, bool inPlace,
                                              unsigned workers)
{
    std::set<std::string> taken = TakenNames(destDir);
    std::string folderName = (destDir / ".convert-XXXXXX").string();
    if (!::mkdtemp(folderName.data()))
        return std::nullopt;
    const std::filesystem::path folder = folderName;
    struct RemoveOnReturn {
        const std::filesystem::path &folder;
        ~RemoveOnReturn()
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } removeOnReturn{folder};

    // Every day is read before any conversion: a conversion writes only its own output, never
    // another source, so each day is the one the one-by-one road reads.
    std::vector<Intake> intakes;
    intakes.reserve(names.size());
    for (const std::string &name : names)
        intakes.push_back(Examine(sourceDir, name));
    std::vector<Job> jobs;
    for (const Intake &in : intakes)
        if (!in.refusal)
            jobs.push_back(Job{&in, {}, {}, false, false});

    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            Job &job = jobs[i];
            const std::string target = (folder / (std::to_string(i) + ".jpg")).string();
            std::string error;
            imaging::Problem problem = imaging::Problem::None;
            bool ok = false;
            try {
                ok = imaging::ConvertToPhoto((sourceDir / job.in->name).string(), target, error, problem);
            } catch (const std::exception &) {
                problem = imaging::Problem::Damaged;
            }
            const std::lock_guard lock(mutex);
            job.written = target;
            job.error = ReasonFor(problem);
            job.ok = ok;
            job.done = true;
            finished.notify_all();
        }
    };
    // Declared after what the workers use, so that they are joined first whatever happens here.
    std::vector<std::jthread> pool;
    for (unsigned i = 0; i < std::min<size_t>(workers, jobs.size()); ++i)
        pool.emplace_back(work);

    ConversionReport report;
    size_t j = 0;
    for (const Intake &in : intakes) {
        if (in.refusal) {
            report.refused.push_back({in.name, *in.refusal});
            continue;
        }
        Job &job = jobs[j++];
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return job.done; });
        }
        if (!job.ok) {
            report.refused.push_back({in.name, job.error});
            continue;
        }
        const std::string chosen = ChooseName(in, taken, inPlace);
        // A source replaced by its own photograph lends it its permissions, as a file written
        // over it would keep them.
        if (!files::replaceWithFile(job.written, (destDir / chosen).string())) {
            report.refused.push_back({in.name, ReasonFor(imaging::Problem::WriteFailed)});
            continue;
        }
        FileDated(in, destDir, chosen, taken, report);
    }
    return report;
}

} // namespace

ConversionReport ConvertPhotos(const std::filesystem::path &sourceDir, const std::vector<std::string> &names,
                               const std::filesystem::path &destDir, unsigned workers)
{
    const bool inPlace = std::filesystem::equivalent(sourceDir, destDir);
    // One worker more than the threads this process may use: each flushes its photograph to the
    // disk before it is filed, and a worker waiting for the disk leaves its thread to the next
    // conversion (on one core the conversions would otherwise stop for every flush).
    if (workers == 0)
        workers = UsableThreads() + 1;
    if (workers > 1 && names.size() > 1)
        if (std::optional<ConversionReport> report =
                ConvertOnPool(sourceDir, names, destDir, inPlace, workers))
            return std::move(*report);
    return ConvertOneByOne(sourceDir, names, destDir, inPlace);
}

ConversionReport ResizePhotosInFolder(const std::filesystem::path &resizeDir)
{
    return ConvertPhotos(resizeDir, files::listFiles(resizeDir, "*"), resizeDir);
}

} // namespace intake

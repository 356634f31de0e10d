#include "platform/fs/ReplacementGroup.h"

#include "platform/fs/FaultPoints.h"
#include "platform/fs/FsErrors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace files
{

using detail::fail;

namespace
{

const char *const kJournalName = ".replacing";

// The journal names files of its own folder only, one pair a line: target, then temporary.
std::string journalBytes(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    std::string bytes;
    for (const auto &[target, temporary] : pairs)
        bytes += target + "\n" + temporary + "\n";
    return bytes;
}

void renameInFolder(const Path &folder, const std::string &from, const std::string &to)
{
    const Path source = folder / from;
    detail::faultPoint(source);
    if (::rename(source.c_str(), (folder / to).c_str()) != 0)
        fail(errno, source);
}

void removeJournal(const Path &folder)
{
    const Path journal = replacementJournalOf(folder);
    detail::faultPoint(journal);
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT)
        fail(errno, journal);
}

} // namespace

Path replacementJournalOf(const Path &folder)
{
    return folder / kJournalName;
}

std::string replacementLeftoversPattern(const std::string &targets)
{
    // The temporaries are named as ReplacementFile names them: "." + name + six random characters.
    return "." + targets + ".??????;." + targets + ".*.tmp;." + std::string(kJournalName) + ".??????";
}

ReplacementGroup::ReplacementGroup(const Path &folder) : folder_(resolve(folder)) {}

ReplacementGroup::~ReplacementGroup()
{
    if (journaled_)
        return;
    for (const Member &m : members_)
        ::unlink((folder_ / m.temporary).c_str());
}

void ReplacementGroup::Add(const std::string &name, std::string_view bytes)
{
    if (!isSafeName(name) || name.find('\n') != std::string::npos)
        throw detail::error(5, folder_ / name);
    const Path target = resolve(folder_ / name);
    ReplacementFile file;
    detail::faultPoint(target);
    if (!file.Open(target.string()))
        fail(errno, target);
    detail::faultWrite(target);
    if (!file.Write(bytes.data(), bytes.size()))
        fail(errno, target);
    struct stat former;
    if (::stat(target.c_str(), &former) == 0 && ::fchmod(file.Descriptor(), former.st_mode & 07777) != 0)
        fail(errno, target);
    // Flushed now, so that the journal never names a file the disk does not hold whole.
    detail::faultPoint(target);
    if (::fsync(file.Descriptor()) != 0)
        fail(errno, target);
    const std::string temporary = file.Release();
    if (temporary.empty())
        fail(errno, target);
    members_.push_back({target, Path(temporary).filename().string()});
}

void ReplacementGroup::Commit()
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Member &m : members_)
        pairs.emplace_back(m.target.filename().string(), m.temporary);
    replaceFile(replacementJournalOf(folder_), journalBytes(pairs));
    journaled_ = true;
    try {
        for (const Member &m : members_)
            renameInFolder(folder_, m.temporary, m.target.filename().string());
        removeJournal(folder_);
    } catch (const RunTimeError &) {
        // The journal stands: the group is decided and only its renames are left.
        recoverReplacementGroup(folder_);
    }
}

bool recoverReplacementGroup(const Path &folder)
{
    const Path journal = replacementJournalOf(folder);
    if (!fileExists(journal))
        return false;
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        const std::string bytes = readFile(journal);
        size_t start = 0;
        for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(bytes.substr(start, end - start));
        return out;
    }();
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        // Only names of this folder; a journal naming anything else is not ours to follow.
        if (!isSafeName(lines[i]) || !isSafeName(lines[i + 1]))
            continue;
        if (std::filesystem::exists(std::filesystem::symlink_status(folder / lines[i + 1])))
            renameInFolder(folder, lines[i + 1], lines[i]);
    }
    removeJournal(folder);
    return true;
}

} // namespace files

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
// In the journal of a group that keeps its former files, the line after the pairs; no file is
// named so. The targets that had no former file follow it.
const char *const kKeepsFormerLine = "/keeps-former";

struct JournalText {
    std::vector<std::pair<std::string, std::string>> pairs; // target, temporary
    bool keepsFormer = false;
    std::vector<std::string> newTargets;
};

// The journal names files of its own folder only, one a line.
std::string journalBytes(const JournalText &journal)
{
    std::string bytes;
    for (const auto &[target, temporary] : journal.pairs)
        bytes += target + "\n" + temporary + "\n";
    if (journal.keepsFormer) {
        bytes += std::string(kKeepsFormerLine) + "\n";
        for (const std::string &target : journal.newTargets)
            bytes += target + "\n";
    }
    return bytes;
}

JournalText readJournal(const Path &file)
{
    std::vector<std::string> lines;
    const std::string bytes = readFile(file);
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(bytes.substr(start, end - start));
    JournalText journal;
    size_t i = 0;
    for (; i + 1 < lines.size() && lines[i] != kKeepsFormerLine; i += 2)
        journal.pairs.emplace_back(lines[i], lines[i + 1]);
    if (i < lines.size() && lines[i] == kKeepsFormerLine) {
        journal.keepsFormer = true;
        journal.newTargets.assign(lines.begin() + std::ptrdiff_t(i) + 1, lines.end());
    }
    return journal;
}

void renameInFolder(const Path &folder, const std::string &from, const std::string &to)
{
    const Path source = folder / from;
    detail::faultPoint(source);
    if (::rename(source.c_str(), (folder / to).c_str()) != 0)
        fail(errno, source);
}

std::string formerNameOf(const std::string &target)
{
    return "." + target + ".former";
}

bool present(const Path &p)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// Removes `name` from the folder; true when it was there.
bool removeInFolder(const Path &folder, const std::string &name)
{
    const Path p = folder / name;
    detail::faultPoint(p);
    if (::unlink(p.c_str()) == 0)
        return true;
    if (errno != ENOENT)
        fail(errno, p);
    return false;
}

// Puts the former file of `target` back in its place. A former file that is still the target
// itself (linked before anything was renamed) only goes.
void putFormerBack(const Path &folder, const std::string &target)
{
    const std::string former = formerNameOf(target);
    if (!present(folder / former))
        return;
    renameInFolder(folder, former, target);
    removeInFolder(folder, former);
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
    if (swapped_) {
        try {
            Finish();
        } catch (const RunTimeError &) {
            // The journal stands for the recovery.
        }
        return;
    }
    if (journaled_)
        return;
    for (const Member &m : members_) {
        ::unlink((folder_ / m.temporary).c_str());
        if (m.hadFormer)
            ::unlink((folder_ / formerNameOf(m.target.filename().string())).c_str());
    }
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

void ReplacementGroup::Journal(bool keepsFormer)
{
    JournalText journal;
    journal.keepsFormer = keepsFormer;
    for (const Member &m : members_) {
        journal.pairs.emplace_back(m.target.filename().string(), m.temporary);
        if (keepsFormer && !m.hadFormer)
            journal.newTargets.push_back(m.target.filename().string());
    }
    replaceFile(replacementJournalOf(folder_), journalBytes(journal));
    journaled_ = true;
}

void ReplacementGroup::Commit()
{
    Journal(false);
    try {
        for (const Member &m : members_)
            renameInFolder(folder_, m.temporary, m.target.filename().string());
        removeJournal(folder_);
    } catch (const RunTimeError &) {
        // The journal stands: the group is decided and only its renames are left.
        recoverReplacementGroup(folder_);
    }
}

void ReplacementGroup::Swap()
{
    // Each former file is linked before the journal names the group, so that a crash before
    // the journal leaves only links to the files as they stand.
    for (Member &m : members_) {
        const std::string name = m.target.filename().string();
        removeInFolder(folder_, formerNameOf(name));
        if (!present(m.target))
            continue;
        const Path former = folder_ / formerNameOf(name);
        detail::faultPoint(former);
        if (::link(m.target.c_str(), former.c_str()) != 0)
            fail(errno, former);
        m.hadFormer = true;
    }
    Journal(true);
    swapped_ = true;
    try {
        for (const Member &m : members_)
            renameInFolder(folder_, m.temporary, m.target.filename().string());
    } catch (const RunTimeError &) {
        UndoSwap();
        throw;
    }
}

void ReplacementGroup::UndoSwap()
{
    // Once going back, never forward: an undo that fails leaves the journal to the recovery.
    swapped_ = false;
    for (const Member &m : members_) {
        const std::string name = m.target.filename().string();
        const bool inPlace = !removeInFolder(folder_, m.temporary);
        if (m.hadFormer)
            putFormerBack(folder_, name);
        else if (inPlace)
            removeInFolder(folder_, name);
    }
    removeJournal(folder_);
    members_.clear();
}

void ReplacementGroup::Finish()
{
    // The journal goes first: the former files left by a crash after it are only removed.
    removeJournal(folder_);
    for (const Member &m : members_)
        if (m.hadFormer)
            removeInFolder(folder_, formerNameOf(m.target.filename().string()));
    members_.clear();
    swapped_ = false;
}

bool recoverReplacementGroup(const Path &folder, BrokenSwap way)
{
    const Path journalFile = replacementJournalOf(folder);
    const bool journaled = fileExists(journalFile);
    bool back = way == BrokenSwap::TakeBack;
    if (journaled) {
        const JournalText journal = readJournal(journalFile);
        // A group that kept no former files can only be finished.
        back = back && journal.keepsFormer;
        // Only names of this folder; a journal naming anything else is not ours to follow.
        for (const auto &[target, temporary] : journal.pairs) {
            if (!isSafeName(target) || !isSafeName(temporary))
                continue;
            if (back)
                removeInFolder(folder, temporary);
            else if (present(folder / temporary))
                renameInFolder(folder, temporary, target);
        }
        if (back)
            for (const std::string &target : journal.newTargets)
                if (isSafeName(target))
                    removeInFolder(folder, target);
    }
    // Each step above and below can run again after a crash in the middle of it: the journal
    // goes last.
    bool found = journaled;
    for (const std::string &former : listFiles(folder, ".*.former", true)) {
        const std::string target = former.substr(1, former.size() - std::string_view(".former").size() - 1);
        if (!isSafeName(target))
            continue;
        found = true;
        if (back)
            putFormerBack(folder, target);
        else
            removeInFolder(folder, former);
    }
    if (journaled)
        removeJournal(folder);
    return found;
}

} // namespace files

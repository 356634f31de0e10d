// Where the control's page books are made: names in the engine's private folder (platform/win),
// and the files a control holds between its calls, which a fork hands to its child.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sheltra
{

// Where the page books of an output are named: the engine's private folder, and names in it
// unique to this process. The full look-up of the folder (joining the engine's users, so that no
// purge takes the books, then the folder's trust checked from the root down) is made once per
// output; each later page only checks that the folder is still the one looked up (the same
// directory, this user's alone) and looks it up afresh when it is not, so a folder removed or
// swapped meanwhile is made or refused as at the first page.
class PageFolder
{
  public:
    // A name "SHR<process id>-<mark>-<count>.tmp" in the folder: the mark of the process asking
    // (ThisProcess) sets it apart from every other process's names, a later one given the same id
    // included, and the count from this process's others (mkstemp's have no '-'). No file is made:
    // the engine writes the page book under the name when the page ends (and checks then what
    // the name holds). Empty when there is no folder, with `why` (when given) naming the folder
    // refused and what is wrong with it. Throws RunTimeError 5 when the kernel gives no randomness.
    std::string NewName(std::string *why = nullptr);
    // The next name looks the folder up in full.
    void Forget() { path_.clear(); }

  private:
    bool StillThere() const;

    std::string path_;
    unsigned long device_ = 0, inode_ = 0;
    unsigned user_ = 0;
};

// This process, as the maker of what it names (a page, a save copy): a mark from the kernel's
// randomness, taken afresh by each fork's child at its first ask, so that no other process (a
// later one given the same process id, a grandchild included) is ever taken for this one. What
// another process made (the parent of a fork, whose control this process's copy is) is that
// process's to write and to remove. Never 0; throws RunTimeError 5 when the kernel gives no
// randomness.
std::uint64_t ThisProcess();
// Whether `maker`, a mark ThisProcess() gave, is this process's.
bool MadeHere(std::uint64_t maker);

// A file a control holds between its calls (a page's book, the template copy taken from persisted
// data or a module), under the name this process holds it by. The process knows every one, so:
// - a fork leaves the parent's names to the parent, and the child takes names of its own for the
//   files of the forking thread's controls (the only ones it can call) at its first look at one of
//   them: hard links of the parent's names ("SHRf<lock>-<n>.tmp", under a lock file the child holds
//   while it runs), of the very files those names held at the fork (their device and inode). The
//   fork itself makes no file: the child holds, from the fork on, the lock file its parent keeps
//   for its forks, and a parent that lets go of a file while a child still holds that lock leaves
//   the file under a name the child finds; so neither removes a file the other still reads, in
//   whatever order they save, print and let go. The other threads' files are none of the child's.
//   A child that ends or starts another program holds nothing more, and the next look at the
//   folder removes what it held and what was left for it (SweepEndedForks);
// - a process removes only the names it holds, as the last holder of one lets it go;
// - whatever a process still holds as it ends goes with it.
// Where a file cannot be left for a child (no lock file could be made, or no room or no file left
// to open as it is let go of) its parent's name stays instead, for the first user's purge; a child
// never takes a file the name did not hold at the fork: its save names that page book as unreadable.
// A child that can link no name of its own (a full disk or quota, a file system without links)
// opens the file by the name that holds it, its parent's or the one left for it, reads it through
// that open file from then on, and holds its parent's lock file until it lets go of the file, so
// that one of the two names holds it for its own children until then.
class HeldFile
{
  public:
    // Holds `path`, a file this process made or is about to make, for a control of the calling
    // thread.
    static std::shared_ptr<const HeldFile> Hold(std::string path);
    // Removes the file under this process's name for it.
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // The name this process holds the file by; empty when it holds none (a fork's child, for a
    // file of another thread's control, or one it could no longer find). In a fork's child the
    // first look names the files it inherited. A child that could link no name of its own is
    // answered the name of the open file it reads it through ("/proc/self/fd/<n>", which reads
    // that file however its names change, until the file is let go of), or where it could open
    // none, the name that holds the file at the ask.
    const std::string &Path() const;
    // Why Path() is empty in a fork's child for a file it inherited, where the file may still be
    // there: the system's reason for the link it refused, or for the look at the names it could
    // not take (what they hold unknown). Empty where the names hold another file or none.
    const std::string &Why() const { return why_; }

  private:
    friend struct HeldFiles;
    struct Lock;
    HeldFile(std::string path, const void *owner) : path_(std::move(path)), owner_(owner) {}

    std::string path_;
    const void *owner_;     // the book table of the thread whose control holds it
    Lock *names_ = nullptr; // the lock file this process's name is under, if it is under one
    // In a fork's child before its first look: the name is the parent's, and the parent leaves the
    // file for the holders of `from_`.
    std::atomic<bool> inherited_{false};
    Lock *from_ = nullptr;
    // In a fork's child that could link no name of its own at its first look: the name is still
    // the parent's, and this process holds `from_` and reads the file by `reading_`, the name that
    // holds it at each ask.
    std::atomic<bool> borrowed_{false};
    mutable std::string reading_;
    mutable int readingFd_ = -1; // the file opened, that reading_ names
    mutable std::string why_;
    // The first and last of this process's fork locks that a fork carried the file under.
    unsigned long sharedFrom_ = 0, sharedTo_ = 0;
    // A fork carried the file with no lock to leave it under: its name stays when let go of.
    bool unlocked_ = false;
    // What the name held at the last fork, when it held a file: the only file a child takes by it.
    bool known_ = false;
    unsigned long device_ = 0, inode_ = 0;
};

// Removes, in `folder` (the private folder when empty), the lock files no process holds and the names
// under them: those of ended processes' forks, of children that have ended or started another
// program, and what was left for them. Every live holder holds its lock file shared, so a lock no
// process holds has no one left to need its names.
void SweepEndedForks(const std::string &folder = {});

} // namespace sheltra

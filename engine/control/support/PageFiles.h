// Where the control's page books are made: names in the engine's private folder (platform/win),
// and the files a control holds between its calls, which a fork hands to its child.
#pragma once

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
    // A name "SHR<process>-<count>.tmp" in the folder: the id of the process asking, taken at
    // each name (a fork's child names its pages apart from its parent's), and a count set the
    // name apart from every other live process's names (mkstemp's have no '-'). No file is made:
    // the engine writes the page book under the name when the page ends (and checks then what
    // the name holds). Empty when there is no folder, with `why` (when given) naming the folder
    // refused and what is wrong with it.
    std::string NewName(std::string *why = nullptr);
    // The next name looks the folder up in full.
    void Forget() { path_.clear(); }

  private:
    bool StillThere() const;

    std::string path_;
    unsigned long device_ = 0, inode_ = 0;
    unsigned user_ = 0;
};

// The process that named a file: a file named by another process (the parent of a fork, whose
// control this process's copy is) is that process's to write and to remove.
int ThisProcess();

// A file a control holds between its calls (a page's book, the template copy taken from persisted
// data or a module), under the name this process holds it by. The process knows every one, so:
// - a fork leaves the parent's names to the parent and gives the child a name of its own for each
//   file of the forking thread's controls, the only ones the child can call: a hard link made
//   before the child starts ("SHRf<fork>-<n>.tmp" beside it), so that neither process removes a
//   file the other still reads, in whatever order they save, print and let go. The other threads'
//   files are none of the child's. A child holds its names while it runs: when it ends or starts
//   another program instead, the next look at the folder removes them (SweepEndedForks);
// - a process removes only the names it holds, as the last holder of one lets it go;
// - whatever a process still holds as it ends goes with it.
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
    // file of another thread's control, or one that was not there as the fork began).
    const std::string &Path() const { return path_; }

  private:
    friend struct HeldFiles;
    HeldFile(std::string path, const void *owner) : path_(std::move(path)), owner_(owner) {}

    std::string path_;
    const void *owner_; // the book table of the thread whose control holds it
    std::string fork_;  // the fork that gave this process its name, if one did
};

// Removes the names held by the children of forks that have ended, or that started another
// program, in `folder` (the private folder when empty). A child holds its fork's lock file as long
// as it runs the engine's code, so a lock no process holds is an ended child's.
void SweepEndedForks(const std::string &folder = {});

} // namespace sheltra

// Where the control's page books are made: names in the engine's private folder (platform/win).
#pragma once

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

} // namespace sheltra

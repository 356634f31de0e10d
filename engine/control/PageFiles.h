// Where the control's page books are made: names in the engine's private folder (platform/win).
#pragma once

#include <string>

namespace sheltra
{

// The private folder that the page books of an output are named in. The full look-up (joining
// the engine's users, so that no purge takes the books, then the folder's trust checked from the
// root down) is made once per output; each later page only checks that the folder is still the
// one looked up (the same directory, this user's alone), and looks it up afresh when it is not,
// so a folder that was removed or swapped meanwhile is made or refused as at the first page.
class PageFolder
{
  public:
    // The folder's path; empty when there is none.
    const std::string &Get();
    // The next Get looks the folder up in full.
    void Forget() { path_.clear(); }

  private:
    std::string path_;
    unsigned long device_ = 0, inode_ = 0;
};

// A name "SHR<process>-<count>.tmp" in `folder` that no file has now: the process id and a count
// keep it apart from the names of every other live process (mkstemp's names have no '-'), and a
// name a crashed run left behind is passed over. No file is made: the engine writes the page book
// under the name when the page ends. Empty when no free name was found.
std::string NewPageFileName(const std::string &folder);

} // namespace sheltra

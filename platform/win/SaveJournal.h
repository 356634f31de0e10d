// The journal of the files a save makes beside its target. A save writes its file under a hidden
// name beside the target and renames it over the target once whole (files::ReplacementFile); a
// save killed meanwhile leaves the hidden file, which nothing would ever list. So each name is
// written into a journal in the private folder (win.h) before the file is made, and the journal
// goes with its object, once the file has been renamed or removed. The next start of the program
// or of a report control, and every save, remove what killed saves' journals name
// (RemoveKilledSavesFiles).
//
// A journal is locked by its owner for its life: one whose lock can be taken is a dead process's,
// and only such a journal is ever acted on, so a save in progress in another process is never
// touched. A journal that cannot be kept (no private folder) leaves the save as it was; what a
// kill leaves of such a save stays, as nothing tells it from another process's save in progress.
#pragma once

#include "platform/fs/ReplacementFile.h"

#include <memory>
#include <string>

namespace win
{

class SaveJournal final : public files::NewFileWitness
{
  public:
    SaveJournal() = default;
    // The journal goes: the file it named has been renamed over its target or removed by then.
    ~SaveJournal() override;
    SaveJournal(const SaveJournal &) = delete;
    SaveJournal &operator=(const SaveJournal &) = delete;

    // Names `newFile`, about to be made beside `target`, in place of the name tried before (a
    // name that was refused is another's file and must not be named).
    void Naming(const std::string &target, const std::string &newFile) override;

  private:
    friend struct JournalForks;
    void Forget();
    int fd_ = -1;
    std::string path_;
};

// While it lives, every new file a replacement makes on this thread without a witness of its own
// is named in a journal of its own: a save whose book is written through lower layers (the
// workbook writer replaces the file the save made, by a new file beside it) leaves nothing a kill
// could strand. Inline, so that it reaches the replacements of the module that holds it.
class JournalEveryNewFile final : public files::NewFileWitnessSource
{
  public:
    JournalEveryNewFile() : scope_(*this) {}
    std::unique_ptr<files::NewFileWitness> NewWitness() override { return std::make_unique<SaveJournal>(); }

  private:
    files::ScopedWitnessSource scope_;
};

// Removes what saves killed before their end left beside their targets: each file a dead
// process's journal names, when it is still a plain file of this user under the hidden name of a
// new file beside that target and no live process's journal names it, and then the journal. A
// journal whose target's folder is not there now (a card taken out), or whose file a live journal
// names, is kept for a later start. Answers how many files went.
int RemoveKilledSavesFiles();

} // namespace win

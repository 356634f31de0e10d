// Files of one folder replaced together, so that a crash or a failed disk leaves either every
// former file or every new one. Each new file is written beside its target (ReplacementFile) and
// flushed; only then is a journal naming the pairs put in place, the renames follow and the
// journal goes last. Before the journal a broken-off group leaves only hidden temporaries; after
// it the recovery finishes the renames.
//
// A group swapped in two halves (Swap, then Finish or UndoSwap) keeps each former file linked
// under a hidden name (".NAME.former") until it finishes, so that it can still be taken back when
// what its caller does in between fails, or by the recovery when a crash comes first.
#pragma once

#include "platform/fs/ReplacementFile.h"
#include "platform/fs/fs.h"

#include <string_view>
#include <vector>

namespace files
{

// The journal of a group in `folder`; recovery looks for it by this name.
Path replacementJournalOf(const Path &folder);
// A listing pattern for what a group over files matching `targets` (e.g. "*.csv") leaves behind
// when it is broken off before its journal: its hidden temporaries (also those of the earlier
// ".NAME.NNNN.tmp" form) and a journal being written. Such leftovers are only ever removed.
std::string replacementLeftoversPattern(const std::string &targets);

// Which way the recovery settles a group broken off between Swap and Finish.
enum class BrokenSwap {
    Finish,  // the new files stay
    TakeBack // the former files go back
};

class ReplacementGroup
{
  public:
    explicit ReplacementGroup(const Path &folder);
    // Abandons the new files unless committed.
    ~ReplacementGroup();
    ReplacementGroup(const ReplacementGroup &) = delete;
    ReplacementGroup &operator=(const ReplacementGroup &) = delete;

    // Writes the new bytes of `name` (a file directly in the folder; the name of an existing
    // file that differs only in case is taken). Throws the run-time error of a failed write
    // (61 disk full): the former files stay as they were.
    void Add(const std::string &name, std::string_view bytes);
    // Puts every new file in place. A failure before the journal is written throws and leaves
    // the former files; once it is written the group is done: a rename that fails is retried
    // once, and if it fails again the error is thrown with the journal left for the recovery.
    void Commit();

    // The halves of Commit, for a caller that must be able to take the group back when what it
    // does after the renames fails. Swap puts every new file in place and keeps each former one;
    // a failure throws with the former files in place. UndoSwap puts the former files back (a
    // file that was new goes) and Finish lets them go; either may throw, leaving the journal for
    // the recovery. A group destroyed between Swap and Finish finishes.
    void Swap();
    void UndoSwap();
    void Finish();

  private:
    struct Member {
        Path target;
        std::string temporary; // a name in the folder
        bool hadFormer = false;
    };
    void Journal(bool keepsFormer);
    Path folder_;
    std::vector<Member> members_;
    bool journaled_ = false;
    bool swapped_ = false;
};

// Settles a group broken off in `folder`. With a journal: each new file still there is renamed
// over its target, unless the group was swapped keeping its former files and `way` takes them
// back; then the former files go back and the new ones go. Former files without a journal are of
// a swap broken off before it (links to the files as they stand) or of an earlier program's
// pruning, which replaced the files one by one behind them: they go back with TakeBack and are
// removed with Finish. True when anything was found. Throws when a rename fails.
bool recoverReplacementGroup(const Path &folder, BrokenSwap way = BrokenSwap::Finish);

} // namespace files

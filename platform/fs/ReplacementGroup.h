// Files of one folder replaced together, so that a crash or a failed disk leaves either every
// former file or every new one. Each new file is written beside its target (ReplacementFile) and
// flushed; only then is a journal naming the pairs put in place, the renames follow and the
// journal goes last. Before the journal a broken-off group leaves only hidden temporaries; after
// it the recovery finishes the renames.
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

  private:
    struct Member {
        Path target;
        std::string temporary; // a name in the folder
    };
    Path folder_;
    std::vector<Member> members_;
    bool journaled_ = false;
};

// Finishes a group whose journal lies in `folder`: each new file still there is renamed over its
// target and the journal removed. True when a journal was found. Throws when a rename fails.
bool recoverReplacementGroup(const Path &folder);

} // namespace files

// Recovery after a crash. An operation that swaps a folder in step with its database rows writes
// a marker before its first change: what it does, the folder it replaces and a token that its
// transaction stamps into the database. At the next start the marker says whether the rows
// committed, and the folder is rolled forward or back to match. Leftovers without a marker (the
// hidden copies and retired trees of the backup side, pruned CSV files' former versions, the
// temporaries of older programs) are cleaned up too.
#pragma once

#include <filesystem>
#include <string>

class OperationMarker
{
  public:
    // Writes the marker for replacing `target` (formerly at `previous`, or nothing when it did
    // not exist). Throws the run-time error of a failed write: the operation then changes nothing.
    // When `renameFrom` is given, the folder is to take the name `renameTo` once the rows have
    // committed (a constructor taking back its backup name); the recovery finishes that too.
    OperationMarker(const std::string &operation, const std::filesystem::path &target,
                    const std::filesystem::path &previous, const std::filesystem::path &renameFrom = {},
                    const std::filesystem::path &renameTo = {});
    // Removes the marker: the operation is over, done or cleanly undone.
    ~OperationMarker();
    OperationMarker(const OperationMarker &) = delete;
    OperationMarker &operator=(const OperationMarker &) = delete;

    // Stamps the token into the database; call inside the operation's transaction.
    void Stamp() const;

  private:
    long token_ = 0;
};

// The backup side's marker: works of constructor `sno` are being put in place (or its backup
// folder renamed) inside `folder`, so its CSV files must be written anew before they describe
// the folders present again. Written before the first change and cleared once the export is
// done; the recovery exports again when it finds one. Throws the run-time error of a failed write.
void MarkExportPending(long sno, const std::filesystem::path &folder);
void ClearExportPending();

// Rolls back or forward what an interrupted operation left: the marked swap on the computer,
// then the leftovers of the backup side. Returns true when anything was found. Never throws:
// what cannot be recovered stays for the next time.
bool RecoverInterruptedOperations();

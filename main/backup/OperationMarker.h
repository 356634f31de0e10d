// Recovery after a crash. An operation that swaps a folder in step with its database rows writes
// a marker before its first change: what it does, the folder it replaces and a token that its
// transaction stamps into the database. At the next start the marker says whether the rows
// committed, and the folder is rolled forward or back to match. Leftovers without a marker (the
// hidden copies and retired trees of the backup side, pruned CSV files' former versions, the
// temporaries of older programs) are cleaned up too.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

// The backup side's record of a constructor whose works are backed up alone. Each work is
// swapped in with its former tree kept aside until the constructor's CSV files are written
// anew; the record, rewritten before each change, lets the pass and the recovery after a crash
// settle the group: forward (former trees removed) once the new CSV files are in place, else
// back (every swap and the folder's rename taken back), so the backup is its previous complete
// one or the new complete one. Names are single components: `folder` and `renamedFrom` in the
// backup root, each work and its former name (empty when it had no backup) in `folder`.
struct PendingExport {
    long sno = 0;
    std::string folder;
    std::string renamedFrom;
    // Set just before the export: what the CSV files held then. Files that differ from it (or a
    // journal of their replacement) show that the export got through.
    std::string csvDigest;
    // The folder was made for this backup: taken back, it goes again when left empty.
    bool createdFolder = false;
    std::vector<std::pair<std::string, std::string>> works;
};
// Writes the record; throws the run-time error of a failed write.
void MarkExportPending(const PendingExport &pending);
// Settles the group forward or back and removes the record. Throws when the disk fails; the
// record then stays for the recovery.
void SettlePendingExport(const PendingExport &pending, bool forward);
// A digest of the CSV files in `folder` as they are now.
std::string CsvDigestOf(const std::filesystem::path &folder);

// Rolls back or forward what an interrupted operation left: the marked swap on the computer,
// then the leftovers of the backup side. Returns true when anything was found. Never throws:
// what cannot be recovered stays for the next time.
bool RecoverInterruptedOperations();

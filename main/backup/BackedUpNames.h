// The names under which this installation has backed up each of its constructors and works,
// kept beside the photo database, and the question asked before a folder found by number is
// replaced under another name.
//
// Backup and restore find a constructor's folder by its sno and a work's by its kno, so that a
// name changed on one side since the last backup is followed. Two installations that share one
// backup drive number their constructors alike, though: constructor 0 of one office is not
// constructor 0 of the other. A folder found by number that holds another name is this
// installation's own, renamed since, only when it holds a name recorded here; any other folder of
// another name is replaced only when the user says so. A folder another installation wrote
// (BackupWriter.h) is replaced only when the user says so, whatever its name.
#pragma once

#include "main/backup/BackupWriter.h"

#include <set>
#include <string>
#include <tuple>

class BackedUpNames
{
  public:
    // The installation's record as it is now; a missing or unreadable one holds nothing.
    static BackedUpNames Read();

    // Whether constructor `sno` (kno 0) or its work `kno` was backed up under `name`.
    bool Holds(long sno, long kno, const std::string &name) const;
    void Add(long sno, long kno, const std::string &name);
    // Writes what was added. A record that cannot be written stays as it was: the next backup
    // of a renamed constructor or work asks once more.
    void Write() const;

  private:
    std::set<std::tuple<long, long, std::string>> names_;
    bool added_ = false;
};

// The check a backup or a restore makes before it replaces a folder found by number, with the
// user's answers for the pass: a constructor the user lets replace has its works replaced
// without a further question, and one the user keeps is kept for all its rows.
class ReplaceByNumber
{
  public:
    enum class Side {
        Backup,  // the backup's folder is replaced by the computer's
        Restore, // the computer's folder is replaced by the backup's
    };
    ReplaceByNumber(Side side, const BackedUpNames &names) : side_(side), names_(names) {}

    // Whether the folder of constructor `sno` (kno 0) or of its work `kno` that is named
    // `backupName` in the backup and `computerName` on the computer may be replaced, `writer`
    // having written the constructor's backup folder: this installation did, or no record says
    // and the names are the same or the backup's is one this installation backed it up under, or
    // the user answers はい to the question naming both, and the other installation when one
    // wrote it (いいえ is the default button).
    bool May(long sno, long kno, const std::string &backupName, const std::string &computerName,
             const BackupWriter &writer);
    // Whether the user kept constructor `sno` in this pass.
    bool Kept(long sno) const { return kept_.count(sno) != 0; }
    // The reason a row that was not replaced is listed with, naming the folder kept.
    std::string KeptReason(const std::string &backupName, const std::string &computerName) const;

  private:
    Side side_;
    const BackedUpNames &names_;
    std::set<long> agreed_, kept_;
};

// The CSV import: one constructor's rows brought back from its three CSV files. The files are
// read and checked whole before anything changes, and their rows go in inside the caller's
// transaction, together with the caller's deletions, so a refused file or a failing statement
// leaves the database as it was.
#pragma once

#include "main/backup/BackupCsvFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The rows of one constructor folder's files; a file that is missing is nullopt.
struct ConstructorCsv {
    std::optional<std::vector<backup::CsvRow>> kanri, album, detail;
};

// The data lines of a file, none when it is missing.
const std::vector<backup::CsvRow> &LinesOf(const std::optional<std::vector<backup::CsvRow>> &file);

// Reads the files present in `folder`. A line the reader refuses throws its run-time error,
// which names the file and the line.
ConstructorCsv ReadConstructorCsv(const std::filesystem::path &folder);

// Why the files cannot be imported as constructor `sno`, or empty when they can: a line of
// another sno; a photograph's name in album.csv or Detail.csv that is not one path component;
// kanri.csv missing (when `needKanri`), without its constructor line or with two; a folder name
// in kanri.csv (fields 4 and 6) that is not one path component, or a reading (field 10) with a
// control character. `label`, when not
// empty, names the folder at the start of the text.
std::string CheckConstructorCsv(const ConstructorCsv &csv, long sno, const std::string &label,
                                bool needKanri);

// The number of constructor lines (kno 0) in kanri.csv, and the refusal of a file that has not
// exactly one.
int ConstructorLineCount(const ConstructorCsv &csv);
std::string ConstructorLinesRefusal(int lines);

// The sno kanri.csv gives its constructor line (kno 0), if it has exactly one.
std::optional<long> ConstructorSnoOf(const ConstructorCsv &csv);

// Inserts the photograph and ledger rows and writes each register line of the checked files
// into the open transaction. The restore and the full reload treat register lines alike: a line
// takes the row of its sno and kno when there is one and is inserted when there is none, so a
// work found only in the backup comes back with its register row, and the unsorted box's line
// replaces the row a full reload made for it. Every value is bound.
void ImportBackupCsv(long sno, const ConstructorCsv &csv);

// The shared module of the main program: the values through which its windows pass state to
// each other, and the small procedures every window uses (start-up, the databases, the common
// error box, file names and file dates).
#pragma once

#include "main/core/IniFile.h"

#include "platform/RunTimeError.h"
#include "platform/db/db.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every shared value lives in this one struct so that a test can start from a clean state with
// `common = CommonValues{}`. Names are the module's own.
struct CommonValues {
    std::string ErrProcName;

    std::shared_ptr<db::Workspace> PhotoWs;
    std::shared_ptr<db::Database> PhotoDb;
    std::string PhotoDbDir;
    std::shared_ptr<db::Workspace> QualityWs;
    std::shared_ptr<db::Database> QualityDb;
    std::string QualityDbDir;

    // The six settings of Morlake.ini, by line.
    std::string AppDir, DatDir, FileDir, BackDir, BackPcDir, NKdbH;

    std::string CurrentConstructor;
    long PrintHeaderNames = 0;
    long PrintNoRules = 0;
};

extern CommonValues common;

// The program's title: every message box given no title of its own shows it.
inline constexpr const char *ProgramTitle = "Kesmar 写真台帳";

// ---- settings ----
// INI_PATH reads Morlake.ini from the current folder into the six settings, INI_VALUE takes one
// line's value; both end the program on a file they cannot use. AppDir, FileDir, BackPcDir and
// NKdbH written with a drive letter become the folder the letter stands for; a letter the table
// does not hold ends the program with run-time error 76.
void INI_PATH();
void INI_VALUE(std::string &line);
// The folder a setting names, on this system: a drive letter ("F:", "F:\DCIM") is looked up in
// the letter table; other text is a path as it stands. A letter the table does not hold throws
// run-time error 76 (path not found).
std::filesystem::path SettingFolder(const std::string &setting);
// The six settings in the form the file holds them: a folder setting written with a drive letter
// ("E:\写真") keeps it, though the shared value is the folder the letter stands for.
IniSettings CurrentIniSettings();
// The one writer of Morlake.ini while the program runs: it writes `settings` to the file in AppDir
// and only then takes them over into the shared values. A failed write (see WriteIniFile) throws
// and changes neither the file nor the values.
void SaveIniSettings(const IniSettings &settings);

// ---- databases ----
void DB_OPEN();
void QC_DB_USE();
void QC_DB_OPEN();
void DB_CLOSE();

// ---- the common error box ----
// Shows "実行時エラー <number>: <description> " titled ErrProcName, sets the arrow pointer and
// ends the program.
[[noreturn]] void RUN_ERROR(const RunTimeError &err);
// The text of that box, for a window that names an error the same way and goes on.
std::string RunTimeErrorText(const RunTimeError &err);
// The error handler of a procedure: call it from `catch (...)`. It records the label in
// ErrProcName and reports the error in flight through RUN_ERROR.
[[noreturn]] void HandleRunTimeError(const char *label);
// The error in flight as a run-time error; other exceptions get a generic number.
RunTimeError CurrentRunTimeError();

// The guard around every event handler of a window: an error that the handler does not catch
// itself is shown as the standard run-time error message ("実行時エラー '<number>':" and its
// text, program title) and ends the program, as an unhandled error does. Ending the program
// inside the event loop stops the loops (ui::CatchEnding); outside it ui::ProgramEnded passes on.
void RunEventHandler(const std::function<void()> &handler);

// ---- names and file dates ----
void FILE_NAME(std::string &path);
void NAME_CHAR_FIX(std::string &name);
void FILE_DATE(const std::string &path, std::string &date);
void FSO_FILE_NAME(const std::string &path, std::string &name);
void FILE_TIME_SET(const std::string &path, const std::string &date);

// ---- constructor lists and counts ----
// The constructor folders under FileDir and their counts, by the same index; the hub keeps the
// lists it shows.
struct ConstructorFolders {
    std::vector<std::string> CoFolders;
    long CoFolderCount = 0;
    std::vector<long> CoPhotoCounts;
    std::vector<long> WorkCounts;
};
// CoFolders / CoFolderCount: the constructor folders under FileDir, in name order.
void CO_FOLDER_LIST(ConstructorFolders &lists);
// CoPhotoCounts: the files lying directly in each constructor folder.
void CO_PHOTO_COUNT(ConstructorFolders &lists);
// WorkCounts: the work folders of each constructor folder.
void WORK_FOLDER_COUNT(ConstructorFolders &lists);
// Adds to `count` the work folders of CoFolders(index) whose work has a ledger slot; a work
// folder without a register row is named in a message and not counted.
void LEDGER_WORK_COUNT(const ConstructorFolders &lists, long index, long &count);
// The same count, with or without the message; the hub's listings count without it.
void CountLedgerWorks(const ConstructorFolders &lists, long index, long &count, bool reportMissing);

// ---- display items ----
// Turns detail item `itemNo` (1 to 8) of the photograph at `photoPath` into the caption and the
// value to show, by the item's row of 表示項目MS; `value` comes in as the stored item text.
void DISP_ITEM(std::string &caption, std::string &value, const std::string &photoPath, long itemNo);

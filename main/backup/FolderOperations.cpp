/*
 * Carries out the backup window's file and folder procedures on top of the platform file, drive,
 * text and UI layers. Each public procedure passes its work as a lambda to attempt. A RunTimeError
 * is caught there, a handler for that procedure may show a message for chosen error numbers, and
 * the error becomes a FolderResult whose text starts with the procedure's name. Names from outside
 * become paths through below, and each deletion first checks that its path lies under its root.
 * Both roots are read from common on each call.
 */
#include "main/backup/FolderOperations.h"

#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace
{

FolderResult failed(const char *procedure, int number, const std::string &description)
{
    // The text joins procedure, number and description; for example failed("EditFile", 53, "d")
    // gives "EditFile: 実行時エラー 53: d".
    return FolderResult{number, std::string(procedure) + ": 実行時エラー " + std::to_string(number) + ": " +
                                    description};
}

FolderResult failed(const char *procedure, const RunTimeError &e)
{
    return failed(procedure, e.number, e.description);
}

// Runs `op`; a run-time error becomes the procedure's failure after `onError` has shown what the
// error's kind shows.
template <typename Op, typename OnError> FolderResult attempt(const char *procedure, Op op, OnError onError)
{
    // Only RunTimeError is caught, so any other exception reaches the caller unchanged.
    try {
        op();
        return {};
    } catch (const RunTimeError &e) {
        // The handler runs before the result is built, so a message is shown before the failure
        // returns.
        onError(e);
        return failed(procedure, e);
    }
}

// Handler for procedures that show nothing; their failures are still returned.
void noMessage(const RunTimeError &) {}

// The trimmed name as a path below `root`, one component per "\"-separated part; a part that is
// no plain name (empty, "." or "..", a "/") is refused with 5.
BackupPath below(const BackupPath &root, const std::string &name, const char *procedure)
{
    // The whole name is trimmed, not each part, so blanks around a "\" stay in the parts. The
    // error text quotes the untrimmed name.
    const std::string trimmed = text::trim(name);
    BackupPath p = root;
    size_t start = 0;
    while (true) {
        const size_t end = trimmed.find('\\', start);
        // When no "\" is left, the part runs to the end of the string; otherwise its length is end
        // - start.
        const std::string part =
            trimmed.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Each part is checked, including the last one. "X\\Y" or a trailing "\" yields an empty
        // part and fails with 5, while "  X\Y " becomes root/X/Y.
        if (!files::isSafeName(part))
            throw RunTimeError(5, text::vbErrorMessage(5) + " (" + procedure + ": " + name + ")");
        p /= part;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return p;
}

void requireInside(const BackupPath &path, const BackupPath &root)
{
    // Thrown inside attempt's lambda, so the refusal becomes the procedure's failure and nothing
    // is deleted.
    if (!files::isInside(path, root))
        throw RunTimeError(5, text::vbErrorMessage(5) + " (" + path.string() + ")");
}

void copyMissingSourceMessage(const BackupPath &source, const RunTimeError &e)
{
    // Error 76 alone gets a message; any other number is returned without one.
    if (e.number == 76)
        ui::MsgBox("元データがありません (パス名:" + drive::shownPath(source) + ")");
}

FolderResult makeFolder(const char *procedure, const BackupPath &root, const std::string &targetName)
{
    return attempt(
        procedure,
        [&] {
            // A refused name throws 5 here, which the handler below passes over without a message.
            const BackupPath target = below(root, targetName, procedure);
            // An existing folder is not an error and is left as it is.
            if (!files::folderExists(target))
                files::createFolder(target);
        },
        [](const RunTimeError &e) {
            // Only 70 and 58 show the system's description.
            if (e.number == 70 || e.number == 58)
                ui::MsgBox(e.description);
        });
}

} // namespace

BackupPath PhotoRootPath()
{
    return drive::toPath(common.FileDir);
}

BackupPath BackupRootPath()
{
    // BackDir is trimmed before use; FileDir above is not.
    return drive::toPath(text::trim(common.BackDir)) / "Morbeck";
}

bool File_Exists(const BackupPath &path)
{
    return files::fileExists(path);
}

bool Folder_Exists(const BackupPath &path)
{
    return files::folderExists(path);
}

FolderResult File_Delete(const BackupPath &path)
{
    return attempt(
        "File_Delete", [&] { files::deleteFile(path, true); },
        [](const RunTimeError &e) {
            if (e.number == 53)
                ui::MsgBox("ファイルが存在しません");
        });
}

FolderResult EditFile(const BackupPath &path, const std::string &newName)
{
    return attempt(
        "EditFile", [&] { files::rename(path, newName); }, noMessage);
}

FolderResult NewFolder(const std::string &drivePath)
{
    return attempt(
        "NewFolder",
        [&] {
            // A path with no drive letter fails with 68, quoting the untrimmed input.
            const auto letter = drive::driveOf(drive::toPath(text::trim(drivePath)));
            if (!letter)
                throw RunTimeError(68, text::vbErrorMessage(68) + " (" + drivePath + ")");
            // The folder always goes at the drive root, whatever folder drivePath names. Error 58
            // is taken as the folder already being there.
            files::createFolder(drive::root(*letter) / "Morbeck");
        },
        [](const RunTimeError &e) {
            if (e.number == 58)
                ui::MsgBox("既に同名のフォルダが存在");
        });
}

FolderResult EditFolder(const BackupPath &path, const std::string &newName)
{
    // The new name is trimmed here; EditFile passes its name unchanged.
    return attempt(
        "EditFolder", [&] { files::rename(path, text::trim(newName)); }, noMessage);
}

FolderResult Folder_Copy_BCK(const BackupPath &source, const std::string &name)
{
    return attempt(
        "Folder_Copy_BCK",
        [&] { files::copyFolder(source, below(BackupRootPath(), name, "Folder_Copy_BCK")); },
        [&](const RunTimeError &e) { copyMissingSourceMessage(source, e); });
}

FolderResult Folder_Copy_Input(const BackupPath &source, const std::string &name)
{
    return attempt(
        "Folder_Copy_Input",
        [&] { files::copyFolder(source, below(PhotoRootPath(), name, "Folder_Copy_Input")); },
        [&](const RunTimeError &e) { copyMissingSourceMessage(source, e); });
}

FolderResult Folder_Copy_Input_All(const BackupPath &source)
{
    return attempt(
        "Folder_Copy_Input_All", [&] { files::copyFolder(source, PhotoRootPath()); }, noMessage);
}

// The first parameter is ignored.
FolderResult Folder_Make_BCK(const std::string &, const std::string &targetName)
{
    return makeFolder("Folder_Make_BCK", BackupRootPath(), targetName);
}

FolderResult Folder_Make_Input(const std::string &, const std::string &targetName)
{
    return makeFolder("Folder_Make_Input", PhotoRootPath(), targetName);
}

FolderResult Folder_Delete_PC(const BackupPath &path, const std::function<void()> &relistPcSide)
{
    // Set only by the handler, and only for 76; relistPcSide runs after attempt returns, while the
    // result still reports the 76 failure.
    bool gone = false;
    FolderResult r = attempt(
        "Folder_Delete_PC",
        [&] {
            requireInside(path, PhotoRootPath());
            files::deleteFolder(path);
        },
        [&](const RunTimeError &e) { gone = e.number == 76; });
    // An empty relistPcSide is skipped.
    if (gone && relistPcSide)
        relistPcSide();
    return r;
}

FolderResult Folder_Delete_BCK(const BackupPath &path)
{
    return attempt(
        "Folder_Delete_BCK",
        [&] {
            requireInside(path, BackupRootPath());
            files::deleteFolder(path);
        },
        [](const RunTimeError &e) {
            if (e.number == 76)
                ui::MsgBox("選択フォルダが見つかりません。");
        });
}

/*
 * Carries out a plan that CheckInstallation accepted. RunInstallation refuses an unaccepted plan,
 * then either builds a new installation in a hidden sibling folder and renames it into place, or
 * copies only the renewed program files over an existing one. It then registers the engine from
 * the installed copy, writes the font alias file and, if asked, a desktop shortcut. Failures of
 * these three are kept as text in the outcome instead of ending the run, and CompletionMessage
 * turns that outcome into the closing message. Failures while copying are thrown as RunTimeError
 * with a numbered message naming the path.
 */
#include "setup/Installation.h"

#include "platform/RunTimeError.h"
#include "platform/com/ComTypes.h"
#include "platform/fs/ConfigFolder.h"
#include "platform/fs/fs.h"
#include "platform/gdi/FaceAliases.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "setup/DravelM.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace setup
{

namespace
{

[[noreturn]] void Fail(int number, const stdfs::path &p)
{
    // Always throws; the text is the message for the number with the path in brackets.
    throw RunTimeError(number, text::vbErrorMessage(number) + " (" + p.string() + ")");
}

// A hidden folder beside the install folder, private until it is renamed into place.
stdfs::path MakeHiddenSibling(const stdfs::path &appDir)
{
    // For appDir "/home/u/Dravel" the template is "/home/u/.Dravel-XXXXXX"; mkdtemp rewrites the
    // Xs in place, hence tmpl.data(), and makes the folder in the same parent, so the later rename
    // stays inside one folder.
    std::string tmpl = (appDir.parent_path() / ("." + appDir.filename().string() + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        Fail(errno == EACCES || errno == EPERM || errno == EROFS ? 70 : 75, appDir.parent_path());
    return tmpl;
}

// A folder as mkdir would have made it: 0777 less the umask ("normal" attributes).
void SetNormalFolderMode(const stdfs::path &folder)
{
    // The umask can only be read by setting it, so it is set to 0 and restored at once; with umask
    // 022 the folder ends at 0755 instead of mkdtemp's private mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(folder.c_str(), 0777 & ~mask) != 0)
        Fail(75, folder);
}

void CopyProgramFile(const InstallPlan &plan, const char *name, const stdfs::path &into)
{
    // at throws for a name missing from the plan's sources; the copy is then made writable so a
    // later renewal can overwrite it.
    files::copyFile(plan.sources.at(name), into / name);
    files::setReadOnly(into / name, false);
}

void BuildNewInstallation(const InstallPlan &plan, const InstallRequest &request)
{
    // Everything is built inside the hidden folder first, so no half-built folder ever appears at
    // appDir.
    const stdfs::path hidden = MakeHiddenSibling(plan.appDir);
    try {
        files::createFolder(hidden / PhotoRootName);
        files::createFolder(hidden / PhotoRootName / UnsortedBoxName);
        for (const char *name : MediumFileNames)
            CopyProgramFile(plan, name, hidden);
        // The settings name the final appDir, not the hidden path, because they are read only
        // after the rename.
        WriteIniFile(hidden, NewInstallationSettings(plan.appDir, request.intakeDrive, request.backupDrive));
        SetNormalFolderMode(hidden);
        std::error_code ec;
        stdfs::rename(hidden, plan.appDir, ec);
        if (ec)
            Fail(ec.value() == ENOTEMPTY || ec.value() == EEXIST ? 58 : 75, plan.appDir);
    } catch (...) {
        std::error_code ec;
        stdfs::remove_all(hidden, ec);
        throw;
    }
}

void RenewProgramFiles(const InstallPlan &plan)
{
    // Only RenewedFileNames are copied; the settings file, database and photos stay as they are.
    for (const char *name : RenewedFileNames)
        CopyProgramFile(plan, name, plan.appDir);
}

// One file of this system's own, replaced whole by every installation: it never stands twice,
// and the user's own fontconfig settings beside it are neither read nor touched.
void WriteFaceAliases()
{
    const stdfs::path file = FaceAliasFile();
    std::error_code ec;
    stdfs::create_directories(file.parent_path(), ec);
    if (ec)
        Fail(75, file.parent_path());
    // The whole alias configuration replaces the file, so repeated installations never add a
    // second copy.
    files::replaceFile(file, gdi::FaceAliasConfig());
}

} // namespace

// For appDir "/opt/Dravel", intake 'D' and backup 'E': DatDir "D:", BackDir "E:", FileDir is
// appDir joined with PhotoRootName.
IniSettings NewInstallationSettings(const stdfs::path &appDir, char intakeDrive, char backupDrive)
{
    IniSettings settings;
    settings.AppDir = appDir.string();
    settings.DatDir = std::string(1, intakeDrive) + ":";
    settings.FileDir = (appDir / PhotoRootName).string();
    settings.BackDir = std::string(1, backupDrive) + ":";
    return settings;
}

InstallOutcome RunInstallation(const InstallPlan &plan, const InstallRequest &request)
{
    // A refused plan is thrown as number 5 with its own reason.
    if (!plan.accepted)
        throw RunTimeError(5, plan.refusal);
    if (plan.kind == InstallKind::New)
        BuildNewInstallation(plan, request);
    else
        RenewProgramFiles(plan);

    InstallOutcome outcome;
    outcome.appDir = plan.appDir;
    outcome.kind = plan.kind;
    // The engine enters its own classes, through the code regsvr runs, with the path it was
    // loaded from: the installed copy, never the medium's.
    outcome.engineRegistered = SUCCEEDED(
        RegisterServerLibrary((plan.appDir / EngineFileName).string(), false, &outcome.engineFailure));
    // A font alias failure only loses the message text kept here; the installation still counts as
    // done.
    try {
        WriteFaceAliases();
    } catch (const std::exception &e) {
        outcome.faceAliasFailure = e.what();
    }
    if (request.shortcut) {
        try {
            // An empty desktop in the request falls back to the shell's desktop folder.
            const stdfs::path desktop = request.desktop.empty() ? shell::DesktopFolder() : request.desktop;
            DravelM::Create_Shortcut((desktop / LauncherFileName).string(),
                                     (plan.appDir / IconFileName).string(), "", plan.appDir.string(), "",
                                     (plan.appDir / ProgramFileName).string());
            outcome.launcherWritten = true;
        } catch (const std::exception &e) {
            outcome.launcherFailure = e.what();
        }
    }
    return outcome;
}

stdfs::path FaceAliasFile()
{
    // A file under the user's fontconfig conf.d folder, where fontconfig picks up extra
    // configuration.
    return files::ConfigHome() / "fontconfig" / "conf.d" / FaceAliasFileName;
}

std::string CompletionMessage(const InstallOutcome &outcome)
{
    // Each failed extra step adds one line, so an outcome with no failures gives only the first
    // line.
    std::string message = "INIファイル設定が完了しました";
    if (outcome.kind == InstallKind::Renewal)
        message +=
            "\n（プログラムファイルだけを更新しました。データベース、INIファイル、写真はそのままです）";
    if (!outcome.engineFailure.empty())
        message += "\n帳票エンジンを登録できませんでした（印刷はできません）: " + outcome.engineFailure;
    if (!outcome.faceAliasFailure.empty())
        message +=
            "\nフォントの設定を書き込めませんでした（ほかのプログラムでは列の幅と行の高さが変わります）: " +
            outcome.faceAliasFailure;
    if (!outcome.launcherFailure.empty())
        message += "\nデスクトップのショートカットは作成できませんでした: " + outcome.launcherFailure;
    return message;
}

} // namespace setup

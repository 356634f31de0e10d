/*
 * Checks an install request before anything is written and turns it into a plan that is either
 * refused with a Japanese message or accepted as a new installation or a renewal.
 * CheckInstallation runs its checks in a fixed order: each program file on the medium, the two
 * drive letters, the install folder's existence and writability, whether its paths fit the
 * settings file, and last what already stands at the target. The first check that fails returns a
 * plan holding only the refusal text. The helpers in the anonymous namespace each answer one of
 * these questions.
 */
#include "setup/Installation.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <cctype>

namespace setup
{

namespace
{

// Every early return in CheckInstallation goes through here, so a refused plan carries the reason
// and nothing else.
InstallPlan Refuse(std::string why)
{
    InstallPlan plan;
    plan.refusal = std::move(why);
    return plan;
}

bool Writable(const stdfs::path &folder)
{
    // files::checkWritable reports failure by throwing RunTimeError; it becomes false so each
    // caller can choose its own refusal text.
    try {
        files::checkWritable(folder);
        return true;
    } catch (const RunTimeError &) {
        return false;
    }
}

// Why the folder cannot stand in the settings file, whose lines the program reads as CP932
// text, one value a line, trimmed; empty when it can.
std::string IniObstacle(const std::string &value)
{
    if (value.find_first_of("\r\n") != std::string::npos)
        return "改行を含んでいます";
    if (!text::fitsCp932(value))
        return "シフトJISで表せない文字を含んでいます";
    if (text::trim(value) != value)
        return "前後に空白があります";
    return {};
}

// An earlier installation leaves its settings file, its database or its photo root.
bool HoldsInstallation(const stdfs::path &appDir)
{
    return files::fileExists(appDir / IniFileName) || files::fileExists(appDir / DatabaseFileName) ||
           files::folderExists(appDir / PhotoRootName);
}

bool IsEmptyFolder(const stdfs::path &folder)
{
    std::error_code ec;
    // The one error code runs through both calls; a folder that cannot be listed counts as not
    // empty and so meets the stricter test in CheckInstallation.
    return stdfs::is_directory(folder, ec) && stdfs::is_empty(folder, ec) && !ec;
}

} // namespace

InstallPlan CheckInstallation(const InstallRequest &request)
{
    std::map<std::string, stdfs::path> sources;
    for (const char *name : MediumFileNames) {
        const stdfs::path found = files::resolve(request.medium / name);
        std::error_code ec;
        // A missing name, or a folder under that name, refuses the request and names the file and
        // the medium.
        if (!stdfs::is_regular_file(found, ec))
            return Refuse(std::string("インストール元に ") + name + " がありません。\n" +
                          request.medium.string());
        sources[name] = found;
    }

    // Both letters must be alphabetic, so a zero char (no drive chosen) fails; the cast keeps
    // isalpha defined for bytes above 127.
    for (char letter : {request.backupDrive, request.intakeDrive})
        if (!std::isalpha(static_cast<unsigned char>(letter)))
            return Refuse("バックアップ先と写真取込先のドライブを選んでください。");

    std::error_code ec;
    // Normalising drops "." and ".." parts before the path is joined or shown, e.g. "/opt/a/../b"
    // becomes "/opt/b".
    const stdfs::path installPath = stdfs::absolute(request.installPath, ec).lexically_normal();
    if (ec || !stdfs::is_directory(installPath, ec))
        return Refuse("インストール先のフォルダがありません。\n" + request.installPath.string());
    if (!Writable(installPath))
        return Refuse("インストール先に書き込めません。\n" + installPath.string());

    // The settings file names the install folder and its photo root.
    const stdfs::path appDir = installPath / InstallFolderName;
    for (const stdfs::path &value : {appDir, appDir / PhotoRootName})
        if (const std::string obstacle = IniObstacle(value.string()); !obstacle.empty())
            return Refuse("インストール先のパスをINIファイルに書けません（" + obstacle + "）。\n" +
                          installPath.string());

    InstallPlan plan;
    plan.sources = std::move(sources);
    plan.appDir = appDir;
    const stdfs::path existing = files::resolve(appDir);
    // symlink_status makes a dangling link count as present, so it is refused instead of being
    // taken as a free target.
    if (stdfs::exists(stdfs::symlink_status(existing, ec)) && !IsEmptyFolder(existing)) {
        if (!stdfs::is_directory(existing, ec) || !HoldsInstallation(existing))
            return Refuse(
                existing.string() +
                " はインストール済みのフォルダではありません。\n別のインストール先を指定してください。");
        if (!Writable(existing))
            return Refuse("インストール先に書き込めません。\n" + existing.string());
        plan.kind = InstallKind::Renewal;
        // A renewal writes into the resolved folder, the one a link points to.
        plan.appDir = existing;
    }
    // A missing or empty target keeps the plan's initial kind and the unresolved appDir.
    plan.accepted = true;
    return plan;
}

} // namespace setup

// The import pipeline and the source folder kept in Morlake.ini.
#include "main/intake/PhotoImport.h"

#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/intake/ResizeModule.h"
#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <filesystem>
#include <set>

namespace intake
{
namespace
{

// The folder is rebuilt from common.AppDir on every call, so the copy, the conversion and the
// removal of one import all name the same RESIZE.
std::filesystem::path ResizeFolder()
{
    return std::filesystem::path(common.AppDir) / "RESIZE";
}

// RESIZE is removed only as AppDir's own folder: a link of that name is removed itself, never
// followed to wherever it points.
void RemoveResizeFolder()
{
    const std::filesystem::path dir = ResizeFolder();
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(dir, ec);
    // A RESIZE that is already gone, or whose status cannot be read, is left alone without an
    // error.
    if (ec || status.type() == std::filesystem::file_type::not_found)
        return;
    if (status.type() == std::filesystem::file_type::directory)
        std::filesystem::remove_all(dir, ec);
    else
        std::filesystem::remove(dir, ec);
    // A failure throws: at the start of an import this stops it before anything is copied, and the
    // guard's own removal swallows the same error.
    if (ec)
        throw RunTimeError(75, "RESIZE: " + ec.message());
}

// Each item gets a line break in front of it, so {"a", "b"} gives "\na\nb", which puts one item
// per line under the message it is appended to; an empty list adds nothing.
std::string Lines(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items)
        text += "\n" + item;
    return text;
}

bool RowExists(long sno, long kno, const std::string &name)
{
    return photos::HasPhotoRow(*common.PhotoDb, sno, kno, name);
}

// `converted` stays the name written in RESIZE, while `target` can change when a clash is settled;
// `replaces` marks a target file the user chose to replace.
struct Filing {
    std::string converted; // name in RESIZE
    std::string target;    // name in the target folder
    bool replaces = false;
};

} // namespace

void SplitTargetFolder(const std::string &target, std::string &constructor, std::string &work)
{
    const std::string trimmed = text::trim(target);
    // The split is at the last backslash of the trimmed text: "A\B" gives constructor "A" and work
    // "B", and "A\" gives "A" and an empty work.
    const auto slash = trimmed.rfind('\\');
    if (slash == std::string::npos) {
        constructor = target;
        work.clear();
        return;
    }
    constructor = trimmed.substr(0, slash);
    work = trimmed.substr(slash + 1);
}

ImportResult ImportPhotos(const std::string &sourceFolder, const std::vector<std::string> &selected,
                          const std::string &importTarget)
{
    // `filed` stays false on every early return, which tells the caller the pipeline never reached
    // the target.
    ImportResult result;
    ui::Hourglass();
    // The destructor runs on every return and on any exception: it removes RESIZE and puts the
    // arrow pointer back.
    struct ArrowOnReturn {
        ~ArrowOnReturn()
        {
            try {
                RemoveResizeFolder();
            } catch (const RunTimeError &) {
                // A RESIZE that cannot be removed now is removed by the next import.
            }
            ui::SetScreenMousePointer(ui::vbArrow);
        }
    } arrowOnReturn;

    std::vector<std::string> problems; // "name: reason", one message at the end
    // A RESIZE left over from an earlier import is removed first, because the conversion lists the
    // whole folder and would otherwise take old files in.
    RemoveResizeFolder();
    files::createFolder(ResizeFolder());
    for (const std::string &name : selected) {
        try {
            files::copyFile(std::filesystem::path(sourceFolder) / name, ResizeFolder() / name);
        } catch (const RunTimeError &e) {
            // The line names the file already; the error's own text would add its path as
            // this system writes it.
            problems.push_back(name + ": " + text::vbErrorMessage(e.number));
        }
    }
    // The conversion runs in place in RESIZE, and report.taken names each output as it was written
    // there.
    const ConversionReport report = ResizePhotosInFolder(ResizeFolder());
    for (const RefusedPhoto &r : report.refused)
        problems.push_back(r.source + ": " + r.reason);
    if (report.taken.empty()) {
        ui::MsgBox("取り込める写真がありません。" + Lines(problems));
        return result;
    }

    SplitTargetFolder(importTarget, result.constructor, result.work);
    long sno = 0, kno = 0;
    {
        // With no work, the constructor's rows are read and kno is 0; with a work, kno comes from
        // that row.
        auto rs = result.work.empty() ? reg::ConstructorRows(*common.PhotoDb, result.constructor)
                                      : reg::FindRow(*common.PhotoDb, result.constructor, result.work);
        if (rs->Eof()) {
            ui::MsgBox(importTarget + " は登録されていません。写真は取り込まれませんでした。");
            return result;
        }
        sno = rs->Fields("sno").AsLong();
        kno = result.work.empty() ? 0 : rs->Fields("kno").AsLong();
    }
    std::filesystem::path targetDir = std::filesystem::path(common.FileDir) / result.constructor;
    if (!result.work.empty())
        targetDir /= result.work;
    // A constructor or work that fails files::isSafeName is reported as a missing folder, so the
    // copy below is never attempted.
    if (!files::isSafeName(result.constructor) || (!result.work.empty() && !files::isSafeName(result.work)) ||
        !files::folderExists(targetDir)) {
        ui::MsgBox(importTarget + " のフォルダがありません。写真は取り込まれませんでした。");
        return result;
    }

    // Names the target already holds, letter case ignored as the photo tree is everywhere.
    std::set<std::string> present;
    for (const std::string &name : files::listFiles(targetDir, "*", true))
        present.insert(files::foldedName(name));
    std::vector<Filing> filings;
    std::vector<std::string> clashing;
    for (const ConvertedPhoto &photo : report.taken) {
        // Every photograph starts under its converted name and does not replace anything.
        filings.push_back({photo.output, photo.output, false});
        if (present.count(files::foldedName(photo.output)))
            clashing.push_back(photo.output);
    }
    if (!clashing.empty()) {
        const bool replace = ui::MsgBox("読込先に同じ名前の写真があります。置き換えますか？" +
                                            Lines(clashing) + "\n（いいえ：別の名前で読み込みます）",
                                        ui::vbYesNo, "読込先確認") == ui::vbYes;
        // The set holds both present files and every planned target, so a clashing a.jpg cannot be
        // given a name that another new photograph already carries.
        std::set<std::string> taken = present;
        for (const Filing &f : filings)
            taken.insert(files::foldedName(f.target));
        for (Filing &f : filings) {
            if (!present.count(files::foldedName(f.target)))
                continue;
            if (replace) {
                f.replaces = true;
                // The existing file's name is taken as the folder stores it, so the replacement
                // lands on that file and its row.
                f.target = files::storedName(targetDir / f.target);
            } else {
                f.target = files::freeName(f.target, taken);
                // The chosen name is added at once, so a later clash cannot be given the same
                // name.
                taken.insert(files::foldedName(f.target));
            }
        }
    }

    for (const Filing &f : filings) {
        try {
            files::copyFile(ResizeFolder() / f.converted, targetDir / f.target);
        } catch (const RunTimeError &e) {
            problems.push_back(f.target + ": " + text::vbErrorMessage(e.number));
            continue;
        }
        try {
            // A row is added for a new file, or for a replaced file that has no row; a replaced
            // file that has a row keeps it and its items.
            if (!f.replaces || !RowExists(sno, kno, f.target))
                photos::AddEmptyPhotoRow(*common.PhotoDb, sno, kno, f.target, db::dbFailOnError);
        } catch (const RunTimeError &) {
            // No photograph without its row: a new file goes again; a replaced one had its row.
            if (!f.replaces) {
                std::error_code ec;
                // The new file is taken back out so that no file is left without a row; a failure
                // to remove it is ignored.
                std::filesystem::remove(targetDir / f.target, ec);
            }
            problems.push_back(f.target + ": 写真の記録を書き込めません");
            continue;
        }
        result.names.push_back(f.target);
    }
    // This is set even when every copy in the loop failed; those failures are reported in the
    // message.
    result.filed = true;
    if (!problems.empty())
        ui::MsgBox("次の写真は取り込まれませんでした。" + Lines(problems));
    return result;
}

// True when the setting (a drive letter's form included) names `folder`.
static bool NamesFolder(const std::string &setting, const std::string &folder)
{
    try {
        // Any error while resolving the setting counts as another folder, so the folder is
        // written.
        return files::isSameFolder(SettingFolder(setting), folder);
    } catch (const RunTimeError &) {
        return false;
    }
}

void RememberSourceFolder(const std::string &folder)
{
    IniSettings settings = CurrentIniSettings();
    // An exact string match returns before any filesystem check is made.
    if (settings.DatDir == folder || NamesFolder(settings.DatDir, folder))
        return;
    if (!FitsIniFile(folder)) {
        ui::MsgBox("読込元のフォルダ名を設定ファイルに保存できません。\n" + drive::shownPath(folder));
        return;
    }
    // Only DatDir changes; the other settings are written back as CurrentIniSettings returned
    // them.
    settings.DatDir = folder;
    SaveIniSettings(settings);
}

} // namespace intake

// The detail window's save.
#include "main/intake/DetailPreserve.h"

#include "main/core/PhotoTables.h"
#include "main/core/common.h"
#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QDateTime>

namespace intake
{
namespace
{

// These characters are refused in the new name even when the name is not being changed; the
// message below lists the same set.
constexpr std::string_view ForbiddenCharacters = "\\?,!;:><*|/";

bool EndsWithJpg(const std::string &name)
{
    // Only ".jpg" or ".JPG" pass, so a mixed-case ending such as ".Jpg" refuses the rename.
    return name.size() >= 4 &&
           (name.compare(name.size() - 4, 4, ".jpg") == 0 || name.compare(name.size() - 4, 4, ".JPG") == 0);
}

} // namespace

std::string UnstorableCharacterMessage(const std::string &item)
{
    // Empty when every character fits CP932; otherwise the message names the first one that does
    // not, with its code point name.
    const std::string bad = text::firstOutsideCp932(item);
    if (bad.empty())
        return {};
    return "「" + bad + "」(" + text::codePointName(bad) + ")は登録できない文字です。";
}

bool Detail_Preserve(const PhotoDetailEdit &edit, std::string &savedName)
{
    // savedName stays the stored name unless a rename is committed.
    savedName = edit.storedName;
    const std::string newName = text::trim(edit.fileName);
    const std::string oldName = text::trim(edit.storedName);
    // A rename is tried only when the grid changed and the trimmed names differ.
    bool renaming = edit.gridChanged && newName != oldName;

    // Every check before anything is written.
    if (newName.find_first_of(ForbiddenCharacters) != std::string::npos) {
        ui::MsgBox("'\\''?''!'';'':''>''<''*''/''|'','を含んだファイル名は登録できません。");
        return false;
    }
    // A name the file cannot take leaves the name as it is; the rest of the save goes on, so the
    // items typed with it are not lost.
    std::string renameRefusal;
    if (renaming) {
        if (!EndsWithJpg(newName) || !files::isSafeName(newName) || !text::fitsCp932(newName))
            renameRefusal = "ファイル名の変更ができませんでした。";
        // Another file of that name (letter case aside) would be replaced by the rename.
        else if (files::fileExists(edit.folder / newName) &&
                 text::trim(files::storedName(edit.folder / newName)) != oldName)
            renameRefusal = newName + " は既にあります。ファイル名の変更ができませんでした。";
        // A refused rename only turns renaming off; its message is shown after the items are
        // saved.
        renaming = renameRefusal.empty();
    }
    // Only edited items are checked, and the first one with an unstorable character stops the save
    // before anything is written.
    for (std::size_t i = 0; i < edit.items.size(); ++i) {
        if (!edit.itemEdited[i])
            continue;
        if (const std::string refusal = UnstorableCharacterMessage(edit.items[i]); !refusal.empty()) {
            ui::MsgBox(refusal);
            return false;
        }
    }

    ui::Hourglass();
    // The destructor puts the arrow back on every return from here on, failures included.
    struct ArrowOnReturn {
        ~ArrowOnReturn() { ui::SetScreenMousePointer(ui::vbArrow); }
    } arrowOnReturn;
    const std::filesystem::path oldFile = edit.folder / oldName;
    std::string originalDate;
    // The file's date is read before anything is written, so it can be put back after the picture
    // is saved.
    FILE_DATE(oldFile.string(), originalDate);

    if (edit.gridChanged)
        try {
            // The item writes and the register rename are committed together, and only after all
            // of them succeed.
            db::Transaction transaction(*common.PhotoDb);
            for (std::size_t i = 0; i < edit.items.size(); ++i)
                if (edit.itemEdited[i])
                    photos::PutPhotoItem(*common.PhotoDb, edit.sno, edit.kno, edit.storedName,
                                         static_cast<int>(i + 1), edit.items[i]);
            if (renaming) {
                // The file is renamed first; if the register rename or the commit throws, the file
                // gets its old name back and the error goes to the outer catch.
                files::rename(oldFile, newName);
                try {
                    photos::RenamePhoto(*common.PhotoDb, edit.sno, edit.kno, edit.storedName, newName);
                    transaction.Commit();
                } catch (...) {
                    files::rename(edit.folder / newName, oldName);
                    throw;
                }
                savedName = newName;
            } else {
                transaction.Commit();
            }
        } catch (const RunTimeError &err) {
            // Only RunTimeError is caught here; the save reports failure and the picture is not
            // written.
            ui::MsgBox("保存できませんでした。\n実行時エラー " + std::to_string(err.number) + ": " +
                       err.description);
            return false;
        }
    if (!renameRefusal.empty())
        ui::MsgBox(renameRefusal);

    // After a rename this is the new name, so the picture and dates go to the renamed file.
    const std::filesystem::path file = edit.folder / text::trim(savedName);
    if (edit.pictureChanged) {
        std::string error;
        // A failed picture write is reported, but the save still returns true.
        if (!imaging::SaveJpeg(edit.picture, file.string(), error))
            ui::MsgBox("写真を保存できませんでした。\n" + error);
    }
    // The date read earlier is restored after the write, and the typed date replaces it only when
    // the grid changed and the date differs.
    FILE_TIME_SET(file.string(), originalDate);
    if (edit.gridChanged && edit.fileDate != originalDate)
        SetFileDate(file, edit.fileDate);
    return true;
}

void SetFileDate(const std::filesystem::path &file, const std::string &date)
{
    // An empty date leaves the file's time as it was restored.
    if (date.empty())
        return;
    // A date that does not parse gets a message and the file is left unchanged.
    const auto day = text::parseDate(date);
    if (!day) {
        ui::MsgBox("正しい日付を入力してください。", ui::vbExclamation);
        return;
    }
    // The day comes from the typed date and the time of day from now.
    const QTime now = QTime::currentTime();
    try {
        // Set through a handle opened for writing, as for FILE_TIME_SET: a read-only file refuses.
        if (files::isReadOnly(file))
            throw RunTimeError(70, file.string());
        files::setLastWriteTime(file, {day->date, now.hour(), now.minute(), now.second()});
    } catch (const RunTimeError &err) {
        char code[16];
        // The code is shown in hexadecimal, so error 70 appears as "46".
        std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(err.number));
        ui::MsgBox(std::string("APIエラーコード = ") + code + "\r\n");
    }
}

} // namespace intake

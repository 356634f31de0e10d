/*
 * Shared steps of the two take-over windows: the folder test, deletion of a folder inside the
 * photo root only, folder creation with its failure shown, an entry's name made a folder name, the
 * overwrite question, and one register transaction per entry. The windows call them per entry in
 * that order (name, question, delete, make), and only then change the register inside
 * InOneTransaction, so a failed folder step leaves the register as it was.
 */
#include "main/takeover/TakeOver.h"

#include "main/core/ConstructorNames.h"
#include "main/core/InstallationLock.h"
#include "main/core/common.h"
#include "main/takeover/frmUpdate.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace
{

bool HasControlCharacter(const std::string &name)
{
    // Bytes are read as unsigned char, so the bytes of multibyte text (0x80 and above) never
    // count; a tab (0x09) or DEL (0x7f) does.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Only RunTimeError is caught; false here stops the caller before any register change.
bool MakeFolder(const std::filesystem::path &path)
{
    try {
        files::createFolder(path);
        return true;
    } catch (const RunTimeError &e) {
        // Permission denied and an existing folder show the error's own text; anything else is
        // said too, since the entry's rows are then left as they are.
        if (e.number == 70 || e.number == 58)
            ui::MsgBox(e.description);
        else
            ui::MsgBox("フォルダ " + path.filename().string() + " を作成できません。(" +
                       std::to_string(e.number) + ": " + e.description + ")");
        return false;
    }
}

} // namespace

bool FolderExists(const std::string &path)
{
    return files::folderExists(path);
}

bool Folder_Delete(const std::string &path, const char *label)
{
    const std::filesystem::path target(path);
    // Both tests run before the lock is taken, so a refused path never touches the lock.
    if (!files::isInside(target, common.FileDir) || !files::isSafeName(target.filename().string())) {
        ui::MsgBox(path + " は写真フォルダの外にあるため削除しません。");
        return false;
    }
    // The lock lives to the end of the function and so covers the deletion only.
    const InstallationLock lock;
    if (!lock.Held())
        return false;
    try {
        files::deleteFolder(target, false);
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError(label);
    }
    return true;
}

bool CreateImportFolder(const std::string &name)
{
    // ConstructorFolderPath gives an empty path for a name that cannot be a folder directly under
    // the root.
    const auto path = ConstructorFolderPath(name);
    if (path.empty()) {
        ui::MsgBox(ForbiddenNameMessage);
        return false;
    }
    return MakeFolder(path);
}

bool CreateImportFolder(const std::string &name, const std::string &coFolder)
{
    const auto co = ConstructorFolderPath(coFolder);
    // The constructor name and the work name are both checked, since either could lead elsewhere.
    if (co.empty() || !files::isSafeName(name)) {
        ui::MsgBox(ForbiddenNameMessage);
        return false;
    }
    return MakeFolder(co / name);
}

std::string TakeOverFolderName(const std::string &first, const std::string &second)
{
    std::string name = first + second;
    NAME_CHAR_FIX(name);
    if (name.empty() || HasForbiddenCharacter(name) || HasControlCharacter(name)) {
        // The message shows the two parts as received, before NAME_CHAR_FIX changed them.
        ui::MsgBox("「" + first + second + "」はフォルダ名にできないため読み込みません。");
        return {};
    }
    return name;
}

bool AskOverwrite(const std::string &coFolder, const std::string &workFolder, long &answer)
{
    // An earlier "overwrite all" (1) answers yes without a question.
    if (answer == 1)
        return true;
    frmUpdate question;
    question.lblSekou->setText(QString::fromStdString(coFolder));
    question.lblGenba->setText(QString::fromStdString(workFolder));
    // The arrow is shown only while the question waits; the take-over goes on under the hourglass.
    ui::Arrow();
    ui::ShowModal(question);
    ui::Hourglass();
    // Closed without an answer: nothing is deleted.
    if (question.OverwriteAnswer == -1)
        return false;
    answer = question.OverwriteAnswer;
    // Answer 0 gives true and the next entry is asked again; 1 gives true and no later entry is
    // asked; 2 gives false.
    return answer != 2;
}

bool InOneTransaction(const std::string &entry, const std::function<void()> &changes)
{
    try {
        // If changes() throws, Commit is never reached; an error other than RunTimeError is not
        // caught here.
        db::Transaction transaction(*common.PhotoDb);
        changes();
        transaction.Commit();
        return true;
    } catch (const RunTimeError &e) {
        ui::MsgBox(entry + " の登録を変更できませんでした。(" + std::to_string(e.number) + ": " +
                   e.description + ")");
        return false;
    }
}

std::string TakeOverToday()
{
    return text::formatYyyymmdd(text::today());
}

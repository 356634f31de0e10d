// Moving the strip's selected photographs to the work, constructor or box dropped on. Per
// photograph: the rows change in one transaction, the file is copied in place beside its target
// before that commits, and the source goes last; a failure leaves the photograph whole where it
// was and is named, and the photographs after it stay where they are. A photograph without its
// detail row (写真詳細DT) is such a stop: it would arrive with no row, so it is named and it and
// the later ones stay.
//
// Where the drop asks or refuses more than a bare move would, for safety:
// - "同じファイル名が存在します。上書きしてもよろしいですか？" is asked when the target holds a file
//   of that name even without a row, not only for a row: a file is never overwritten unasked.
// - A target without a register row (the root) is refused with a message before anything
//   moves, instead of stopping silently at the first photograph.
// - The same place is recognised by its key, not its text: a same-named work of another
//   constructor is another place and receives the photographs.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <algorithm>

namespace
{

// The register row of a drop target key; false for the root or a key without one.
bool TargetRow(const std::string &key, long &sno, long &kno)
{
    if (key.empty() || key == editor::RootKey)
        return false;
    const auto backslash = key.find('\\');
    return backslash == std::string::npos ? reg::FindNumbers(*common.PhotoDb, key, {}, sno, kno)
                                          : reg::FindNumbers(*common.PhotoDb, key.substr(0, backslash),
                                                             key.substr(backslash + 1), sno, kno);
}

} // namespace

void frmKesmarDat::TreeView1_DragDrop()
{
    if (pages_.LedgerDirty == 1) {
        const std::string &open = pages_.OpenWork;
        if (ui::MsgBox(open + "の台帳内容が変更されています。保存してもよろしいですか？", ui::vbOKCancel,
                       open + "の保存") != ui::vbOK)
            return;
        pages_.LedgerDirty = 0;
        long mode = 2;
        pages_.SaveLedger(mode);
        pages_.SaveOpenWork = 0;
    }
    const std::string target = tree_.TreeView1->DropHighlight();
    if (target.empty()) {
        ui::MsgBox("正しい移動先を指定してください。");
        return;
    }
    if (ui::MsgBox(tree_.TreeView1->NodeText(target) + "へ移動してもよろしいですか？", ui::vbOKCancel) !=
        ui::vbOK)
        return;
    // Keys, not texts: a same-named work of another constructor is another place.
    if (target == openedKey_)
        return;
    long tsno = 0, tkno = 0;
    if (!TargetRow(target, tsno, tkno)) {
        ui::MsgBox("移動先が登録されていないため、写真は移動できません。");
        return;
    }
    const long n =
        std::min<long>(strip_.filGazou.ListCount(), static_cast<long>(selection_.SelectFlags.size()));
    for (long i = 0; i < n; ++i) {
        long inLedger = 0;
        if (selection_.SelectFlags[i] == 1)
            strip_.IsInLedger(inLedger, i, 0);
        if (inLedger == 1) {
            ui::MsgBox("台帳に登録された画像があります。");
            return;
        }
    }
    const std::vector<std::string> entries = strip_.filGazou.Files;
    for (long i = 0; i < n; ++i)
        if (selection_.SelectFlags[i] == 1 && !MoveOnePhoto(entries[i], target, tsno, tkno))
            break;
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    LedgerPages::StampUpdateDate(Caption(), work);
    RefreshWorkList();
    strip_.SizeSelectFlags(true);
    strip_.LoadWorkStrip(strip_.StripPage - 1);
    strip_.ShowStripPageLabel();
}

// False when the photograph could not be moved (it stays whole at the source) or its source
// could not be deleted (then it is in both folders, its row at the target); the user is told.
bool frmKesmarDat::MoveOnePhoto(const std::string &file, const std::string &targetKey, long tsno, long tkno)
{
    const std::string from = strip_.filGazou.Path + "/" + file;
    const std::string to = WorkTree::FolderOfKey(targetKey) + "/" + file;
    auto failed = [&](const std::string &why) {
        ui::MsgBox(file + "を移動できませんでした。元の場所に残っています。\r\n" + why,
                   ui::vbOKOnly | ui::vbExclamation);
        return false;
    };
    if (!files::isSafeName(file) || file.find_first_of("*?") != std::string::npos ||
        !files::isInside(from, common.FileDir) || !files::isInside(to, common.FileDir))
        return failed("");

    std::string work;
    long found = 0, ssno = 0, skno = 0;
    SplitSelectedWork(work, found);
    const bool sourceRegistered =
        reg::FindNumbers(*common.PhotoDb, Caption(), found == 1 ? work : "", ssno, skno);
    std::vector<db::Value> items;
    bool sourceRow = false;
    if (sourceRegistered) {
        auto rs = photos::PhotoRow(*common.PhotoDb, ssno, skno, file);
        if (!rs->Eof()) {
            sourceRow = true;
            for (int k = 1; k <= 8; ++k) {
                const db::Field field = rs->Fields("項目" + std::to_string(k));
                items.emplace_back(field.IsNull() ? std::string() : text::trim(field.AsText()));
            }
        }
    }
    if (!sourceRow)
        return failed("この写真の情報（写真詳細DT）がありません。");
    const bool targetRow = photos::HasPhotoRow(*common.PhotoDb, tsno, tkno, file);
    const bool targetFile = files::fileExists(to);
    if ((targetRow || targetFile) && ui::MsgBox("同じファイル名が存在します。上書きしてもよろしいですか？",
                                                ui::vbOKCancel, file) != ui::vbOK)
        return true;

    bool copied = false;
    try {
        db::Transaction transaction(*common.PhotoDb);
        if (targetRow) {
            photos::PutPhotoItems(*common.PhotoDb, tsno, tkno, file, items);
        } else {
            db::Params values = items;
            values.insert(values.begin(), {tsno, tkno, file});
            photos::AddPhotoRowValues(*common.PhotoDb, values);
        }
        photos::DeletePhotoRow(*common.PhotoDb, ssno, skno, file, db::dbFailOnError);
        files::copyFile(from, to, true);
        copied = true;
        transaction.Commit();
    } catch (const RunTimeError &err) {
        if (copied && !targetFile) {
            try {
                files::deleteFile(to);
            } catch (const RunTimeError &) {
            }
        }
        return failed(err.description);
    }
    try {
        files::deleteFile(from);
    } catch (const RunTimeError &err) {
        ui::MsgBox(file + "は移動先に写しましたが、元のファイルを削除できませんでした。\r\n" +
                       err.description,
                   ui::vbOKOnly | ui::vbExclamation);
        return false;
    }
    return true;
}

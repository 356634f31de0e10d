// Entering a strip photograph's shooting date: its file's last-write day, set with Enter.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/PhotoStrip.h"

#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QLabel>

void PhotoStrip::OpenDateEdit(int c)
{
    if (ImportStripMode != 0 || StripFiles[c].empty())
        return;
    DateEditing = 1;
    editingCell_ = c;
    DateBeforeEdit = imDate[c]->Value();
    imDate[c]->show();
    LblGazou[c]->hide();
    imDate[c]->setFocus(Qt::OtherFocusReason);
}

// The new day is read back from the file: FILE_TIME_SET gives no word when it cannot set it,
// and a date shown but never stored would be lost at the next listing.
void PhotoStrip::CommitDate(int c)
{
    ui::DateBox &box = *imDate[c];
    if (box.InvalidEntry()) {
        ui::MsgBox("正しい日付を入力してください");
        box.SetValue(DateBeforeEdit);
        box.setFocus(Qt::OtherFocusReason);
        return;
    }
    const long e = (StripPage - 1) * 10 + c;
    if (e < 0 || e >= filGazou.ListCount())
        return;
    const std::string file = filGazou.Files[e];
    const std::string path = filGazou.Path + "/" + file;
    const std::string typed = box.Value();
    if (text::cDate(typed).date != text::cDate(DateBeforeEdit).date) {
        FILE_TIME_SET(path, typed);
        std::string stored;
        try {
            FILE_DATE(path, stored);
        } catch (const RunTimeError &) {
            stored.clear();
        }
        if (stored != text::formatSlashed(text::cDate(typed).date)) {
            ui::MsgBox("ファイルの日付を変更できませんでした。" + file, ui::vbOKOnly | ui::vbExclamation);
            box.SetValue(DateBeforeEdit);
            LblGazou[c]->setText(editor::ToQt(DateBeforeEdit));
            LblGazou[c]->show();
            DateEditing = 0;
            editingCell_ = -1;
            box.hide();
            return;
        }
    }
    hooks_.dateChanged(file);
    LblGazou[c]->setText(editor::ToQt(typed));
    LblGazou[c]->show();
    DateBeforeEdit = typed;
    DateEditing = 0;
    editingCell_ = -1;
    box.hide();
}

void PhotoStrip::LeaveDate(int c)
{
    if (DateEditing != 1 || editingCell_ != c)
        return;
    ui::DateBox &box = *imDate[c];
    if (box.InvalidEntry()) {
        ui::MsgBox("正しい日付を入力してください");
        box.SetValue(DateBeforeEdit);
        box.setFocus(Qt::OtherFocusReason);
        return;
    }
    LblGazou[c]->setText(editor::ToQt(DateBeforeEdit));
    LblGazou[c]->show();
    box.SetValue(DateBeforeEdit);
    box.hide();
    DateEditing = 0;
    editingCell_ = -1;
}

// Whatever cell is pressed, the cell being edited is the one put back (the press used to
// restore the pressed cell's label with the edited cell's date).
bool PhotoStrip::CloseEditOnPress(int)
{
    const int c = editingCell_;
    if (c < 0) {
        DateEditing = 0;
        return true;
    }
    ui::DateBox &box = *imDate[c];
    const bool valid = !box.InvalidEntry();
    if (!valid)
        ui::MsgBox("正しい日付を入力してください");
    box.SetValue(DateBeforeEdit);
    LblGazou[c]->setText(editor::ToQt(DateBeforeEdit));
    LblGazou[c]->show();
    DateEditing = 0;
    editingCell_ = -1;
    box.hide();
    return valid;
}

#include "main/hub/frmInEditCo.h"

#include "main/core/ConstructorNames.h"
#include "main/core/InstallationLock.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/hub/frmInNewCo.h"
#include "main/hub/frmSelectCo.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

frmInEditCo::frmInEditCo(const std::string &editCoName, QWidget *parent)
    : RegisterDialog(parent, "frmInEditCo", "施工者名"), EditCoName(editCoName)
{
    imSekou = nameBox_;
    imFurigana = readingBox_;
    Toolbar1->AddButton("OK", "変更");
    Toolbar1->AddButton("END", "終了");
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] {
            if (key == "OK")
                RenameConstructor();
            else if (key == "END")
                reject();
        });
    };
}

void frmInEditCo::Form_Load()
{
    if (ui::PrevInstance())
        return;
    ui::PlaceAtOneThird(*this);
    ui::Grid &grid = *SelectCoWindow().SS;
    grid.SetCol(7);
    grid.SetRow(grid.ActiveRow());
    const std::string sno = grid.Text();
    if (sno.empty()) {
        frmInNewCo window(this);
        ui::ShowModal(window);
        return;
    }
    auto rs = reg::RowsOfNumber(*common.PhotoDb, text::cLng(sno));
    if (rs->Eof()) {
        ui::MsgBox("エラー");
        return;
    }
    sno_ = rs->Fields("sno").AsLong();
    // A name that is not UTF-8 on disk is offered decoded; the folder is still found by its bytes.
    const std::string name = ReadableFolderName(rs->Fields("施工者フォルダ名").AsText());
    setWindowTitle(QString::fromStdString(name + "の名称変更"));
    imSekou->SetText(name);
    imFurigana->SetText(ShownReading(rs->Fields("ふりがな").AsText()));
}

void frmInEditCo::RenameConstructor()
{
    std::string name = text::trim(imSekou->Text());
    if (name.empty()) {
        ui::MsgBox("施工者名を入力してください。");
        return;
    }
    if (imFurigana->Text().empty()) {
        ui::MsgBox("施工者名のﾌﾘｶﾞﾅを入力してください");
        return;
    }
    if (HasForbiddenCharacter(name) || ConstructorFolderPath(EditCoName).empty()) {
        ui::MsgBox(ForbiddenNameMessage);
        return;
    }
    if (const std::string refusal = Cp932RefusalMessage(name); !refusal.empty()) {
        ui::MsgBox(refusal);
        return;
    }
    if (IsTooLongForFolder(name)) {
        ui::MsgBox(TooLongNameMessage);
        return;
    }
    if (IsNumberOnly(name)) {
        ui::MsgBox("数字のみのフォルダ名に変更できません。");
        return;
    }
    // The present folder counts too: keeping the name and changing only the reading is refused.
    if (ConstructorFolderExists(name)) {
        ui::MsgBox("同じフォルダ名が存在します。");
        return;
    }
    // Rows left under the new name (a constructor whose folder alone was deleted) refuse it
    // before the folder changes, so folder and rows never part.
    // Names compare byte for byte: rows of "ABC " or "kato" do not hold "ABC" or "KATO".
    if (!reg::ConstructorRows(*common.PhotoDb, name)->Eof()) {
        ui::MsgBox(name + "は存在します。別の名前で登録してください。");
        return;
    }
    // The constructor is the hub row's sno under its folder name exactly as on disk; if either
    // went meanwhile, nothing is renamed.
    std::string oldName = EditCoName;
    if (!files::folderExistsExact(ConstructorFolderPath(oldName))) {
        ui::MsgBox(MissingFolderMessage);
        return;
    }
    if (!reg::IsConstructorNamed(*common.PhotoDb, sno_, oldName)) {
        ui::MsgBox(MissingRowMessage);
        return;
    }

    const InstallationLock lock;
    if (!lock.Held())
        return;
    EditFolder(oldName, name);
    bool renamed = false;
    try {
        renamed =
            reg::RenameConstructor(*common.PhotoDb, sno_, oldName, name, StoredReading(imFurigana->Text()),
                                   text::formatYyyymmdd(text::today()));
    } catch (...) {
        // The rows kept the old name: so does the folder.
        EditFolder(name, oldName);
        throw;
    }
    if (!renamed) {
        EditFolder(name, oldName);
        ui::MsgBox(MissingRowMessage);
        return;
    }
    SelectCoWindow().ListFolders();
    accept();
}

void frmInEditCo::EditFolder(std::string &oldName, std::string &newName)
{
    // Exactly this folder: "ABC " or "kato" never reaches "ABC" or "KATO".
    files::renameExact(ConstructorFolderPath(oldName), newName);
}

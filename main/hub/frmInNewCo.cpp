#include "main/hub/frmInNewCo.h"

#include "main/core/ConstructorNames.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/hub/frmSelectCo.h"
#include "main/takeover/frmInputCo.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

frmInNewCo::frmInNewCo(QWidget *parent) : RegisterDialog(parent, "frmInNewCo", "施工者名")
{
    setWindowTitle(QString::fromUtf8("新規業者名入力"));
    imSekou = nameBox_;
    imFurigana = readingBox_;
    Toolbar1->AddButton("OK", "確定");
    Toolbar1->AddButton("INPUT", "読込", "外部データの読込");
    Toolbar1->AddButton("END", "終了", "終了します");
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
}

void frmInNewCo::Form_Load()
{
    if (ui::PrevInstance())
        return;
    ui::PlaceAtOneThird(*this);
    // Taking constructors over needs the quality-management database's folder.
    Toolbar1->SetButtonEnabled("INPUT", !common.NKdbH.empty());
}

void frmInNewCo::Toolbar1_ButtonClick(const std::string &key)
{
    if (key == "OK")
        RegisterConstructor();
    else if (key == "END")
        reject();
    else if (key == "INPUT") {
        QC_DB_USE();
        frmInputCo takeOver(this);
        ui::ShowModal(takeOver);
        if (takeOver.TakeOverDone == 1)
            accept();
    }
}

void frmInNewCo::RegisterConstructor()
{
    std::string name = text::trim(imSekou->Text());
    // A name of blanks only is refused as an empty one.
    if (name.empty()) {
        ui::MsgBox("新規施工者名を入力してください。");
        return;
    }
    if (imFurigana->Text().empty()) {
        ui::MsgBox("新規施工者名のﾌﾘｶﾞﾅを入力してください");
        return;
    }
    if (HasForbiddenCharacter(name)) {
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
    // A link of that name leading out of the photo root is no place for a folder either.
    if (ConstructorFolderPath(name).empty()) {
        ui::MsgBox(ForbiddenNameMessage);
        return;
    }
    if (IsNumberOnly(name)) {
        ui::MsgBox("数字のみのフォルダ名は作成できません。");
        return;
    }
    if (ConstructorFolderExists(name)) {
        ui::MsgBox("同じフォルダ名が存在します。");
        return;
    }
    // The register is asked before the folder is made, so that a refusal leaves nothing behind.
    if (!reg::ConstructorRows(*common.PhotoDb, name)->Eof()) {
        ui::MsgBox(name + "は存在します。別の名前で登録してください。");
        return;
    }

    NewFolder(name);
    try {
        const std::string today = text::formatYyyymmdd(text::today());
        reg::Row added;
        added.sno = reg::NextConstructorNumber(*common.PhotoDb);
        added.constructor = name;
        added.created = added.updated = today;
        added.reading = StoredReading(imFurigana->Text());
        reg::AddRow(*common.PhotoDb, added, db::dbFailOnError);
    } catch (...) {
        // No folder without its row: the folder was made a moment ago and is still empty.
        std::error_code ignored;
        std::filesystem::remove(ConstructorFolderPath(name), ignored);
        throw;
    }
    imSekou->SetText("");
    SelectCoWindow().ListFolders();
    accept();
}

void frmInNewCo::NewFolder(std::string &name)
{
    // Made in the photo root itself, so that no name can collide with the program's own files.
    // Exactly this name: a folder differing only in case is another constructor's.
    files::createFolderExact(ConstructorFolderPath(name));
}

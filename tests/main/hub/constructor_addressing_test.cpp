// The hub acts on the constructor the user chose, by its register number and its folder name
// exactly as on disk: folders that differ only in a trailing blank, in letter case or in their
// encoding stay apart in the listing, in deletion and in renaming; names that cannot be a folder
// or cannot be written in CP932 are refused before anything changes.
#include "main/hub/frmInEditCo.h"
#include "main/hub/frmInNewCo.h"
#include "main/hub/frmSelectCo.h"

#include "tests/main/core/TestInstallation.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QDialog>

#include <algorithm>

namespace
{

class Addressing : public TestInstallation
{
  protected:
    void TearDown() override
    {
        // The hub window is unloaded before the installation's own teardown runs.
        UnloadSelectCoWindow();
        TestInstallation::TearDown();
    }

    // A constructor with a work (two photographs and a ledger slot), a photograph not yet in a
    // work, and its register rows.
    void MakeConstructor(long sno, const std::string &name)
    {
        // This gives the constructor two rows in 管理情報MS, its own and the work's. There is a ledger
        // slot for P1.jpg, two photographs in the work folder and one directly in the constructor
        // folder.
        AddConstructorRow(sno, name, "あ");
        AddWorkRow(sno, 1, name, "工事");
        AddLedgerSlot(sno, 1, 1, "P1.jpg");
        MakeFolder(name + "/工事", 2);
        MakeFolder(name, 1);
    }

    // Back to an empty photo root and register (the unsorted box stays), hub closed.
    void Reset()
    {
        UnloadSelectCoWindow();
        // Everything under the photo root goes except 未整理BOX. Only register rows with sno >= 0 are
        // deleted, so rows with a negative sno stay.
        for (const auto &entry : std::filesystem::directory_iterator(photoRoot()))
            if (entry.path().filename() != "未整理BOX")
                std::filesystem::remove_all(entry.path());
        common.PhotoDb->Execute("delete from 管理情報MS where sno >= 0");
        common.PhotoDb->Execute("delete from アルバムDT");
    }

    frmSelectCo &Open()
    {
        frmSelectCo &hub = SelectCoWindow();
        hub.show();
        return hub;
    }
    static std::string Cell(frmSelectCo &hub, int col, int row)
    {
        hub.SS->SetCol(col);
        hub.SS->SetRow(row);
        return hub.SS->Text();
    }
    static std::vector<std::string> Names(frmSelectCo &hub)
    {
        std::vector<std::string> names;
        for (int row = 1; row <= hub.SS->DataRowCnt(); ++row)
            names.push_back(Cell(hub, 1, row));
        return names;
    }
    // The grid row that shows `shown`; 0 when none does.
    static int RowOf(frmSelectCo &hub, const std::string &shown)
    {
        const std::vector<std::string> names = Names(hub);
        const auto found = std::find(names.begin(), names.end(), shown);
        // Rows are numbered from 1, matching the grid, so 0 can mean "not listed".
        return found == names.end() ? 0 : int(found - names.begin()) + 1;
    }
    static void Choose(frmSelectCo &hub, int row)
    {
        hub.SS->SetCol(1);
        hub.SS->SetRow(row);
        hub.SS->SetActiveCell();
    }
    // Renames the constructor of grid row `row` through EditCo; returns the messages shown.
    std::vector<std::string> Rename(frmSelectCo &hub, int row, const std::string &newName)
    {
        // The earlier calls are cleared so that Texts returns only the boxes this rename shows.
        ui::ClearMsgBoxCalls();
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        // When EditCo opens the edit dialog modally, the responder fills in both fields and
        // presses OK.
        ui::ScopedModalResponder windows([&](QDialog &window) {
            auto &dialog = dynamic_cast<frmInEditCo &>(window);
            dialog.imSekou->SetText(newName);
            dialog.imFurigana->SetText("ｼﾝ");
            dialog.Toolbar1->Click("OK");
        });
        Choose(hub, row);
        hub.Toolbar1->Click("EditCo");
        return Texts();
    }
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const auto &call : ui::MsgBoxCalls())
            texts.push_back(call.text);
        return texts;
    }

    // What belongs to one constructor folder: its files (relative paths) and its register rows.
    struct Holding {
        std::vector<std::string> files;
        // This counts the 管理情報MS rows whose folder name equals the folder byte for byte. Because
        // of "collate binary", "kato" never counts KATO's rows, even on a register that ignores
        // case.
        long rows = 0;
        bool operator==(const Holding &) const = default;
    };
    Holding HoldingOf(const std::string &folder)
    {
        Holding h;
        const auto dir = photoRoot() / folder;
        if (std::filesystem::is_directory(dir))
            for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
                h.files.push_back(std::filesystem::relative(entry.path(), dir).string());
        // The files are sorted because the directory iteration order is unspecified, and Holding
        // compares them as a vector.
        std::sort(h.files.begin(), h.files.end());
        auto rs = common.PhotoDb->OpenRecordset(
            "select count(*) as n from 管理情報MS where 施工者フォルダ名 = ? collate binary", {folder});
        h.rows = rs->Fields("n").AsLong();
        return h;
    }
};


TEST_F(Addressing, TwinFoldersAreListedDeletedAndRenamedApart)
{
    // The pairs differ by a trailing blank (listed with "␣"), by case, and by case on a register
    // whose name column ignores case. Each member of a pair is deleted and renamed in turn.
    struct Twins {
        const char *first, *second, *shownSecond;
        bool oldDatabase;
    } cases[] = {
        {"ABC", "ABC ", "ABC␣", false},
        {"kato", "KATO", "KATO", false},
        {"kato", "KATO", "KATO", true}, // the register's name column still ignores case
    };
    for (const Twins &c : cases) {
        for (int target = 0; target < 2; ++target) {
            for (const bool rename : {false, true}) {
                SCOPED_TRACE(std::string(c.second) + (c.oldDatabase ? " (old database)" : "") + " target " +
                             std::to_string(target) + (rename ? " rename" : " delete"));
                Reset();
                if (c.oldDatabase)
                    MakeRegisterIgnoreCase();
                MakeConstructor(0, c.first);
                MakeConstructor(1, c.second);
                frmSelectCo &hub = Open();
                std::vector<std::string> names = Names(hub);
                std::sort(names.begin(), names.end());
                // Both lists are sorted because the hub's listing order is not what this test
                // checks.
                std::vector<std::string> expected{c.first, c.shownSecond};
                std::sort(expected.begin(), expected.end());
                ASSERT_EQ(names, expected);

                const std::string chosen = target == 0 ? c.first : c.second;
                const std::string kept = target == 0 ? c.second : c.first;
                const int row = RowOf(hub, target == 0 ? c.first : c.shownSecond);
                // Column 7 shows sno. MakeConstructor gave the first folder 0 and the second 1, so
                // the chosen row must show the target's number.
                EXPECT_EQ(Cell(hub, 7, row), std::to_string(target)) << "each folder its own register row";
                const Holding keptBefore = HoldingOf(kept);
                const Holding chosenBefore = HoldingOf(chosen);
                // The kept folder has two rows: its constructor row and its work row.
                ASSERT_EQ(keptBefore.rows, 2);

                if (rename) {
                    // A rename shows no box and moves the files and both rows under 新名.
                    EXPECT_TRUE(Rename(hub, row, "新名").empty());
                    EXPECT_EQ(HoldingOf("新名"), chosenBefore);
                    EXPECT_EQ(Names(hub).size(), 2u);
                } else {
                    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
                    Choose(hub, row);
                    hub.Toolbar1->Click("Del");
                    // The rows stay, as with every deletion; only the folder goes.
                    EXPECT_EQ(HoldingOf(chosen), (Holding{{}, 2}));
                    EXPECT_EQ(Names(hub), std::vector<std::string>{target == 0 ? c.shownSecond : c.first});
                }
                EXPECT_FALSE(std::filesystem::exists(photoRoot() / chosen));
                // In every case the other twin keeps its files and rows.
                EXPECT_EQ(HoldingOf(kept), keptBefore);
            }
        }
    }
}

TEST_F(Addressing, FolderNamesThatAreNotUtf8AreShownReadablyAndKeepTheirRows)
{
    const std::string cp932 = text::toCp932("山田建設"); // as unpacked from a Windows archive
    const std::string undecodable = "\xFF"
                                    "組"; // neither UTF-8 nor CP932
    MakeFolder(cp932 + "/工事", 2);
    MakeFolder(undecodable, 1);
    MakeFolder("山田建設", 1); // the same name in UTF-8: another folder
    frmSelectCo &hub = Open();
    // The CP932 folder is listed decoded, so it looks the same as the UTF-8 folder. The
    // undecodable byte is listed in its escaped form.
    EXPECT_EQ(Names(hub), (std::vector<std::string>{"山田建設", "山田建設", "\\xFF組"}));
    EXPECT_EQ(HoldingOf(cp932).rows, 1) << "registered under its bytes";

    // The work's row, as the editor would add it, moves with the rename.
    const long sno =
        common.PhotoDb
            ->OpenRecordset("select sno from 管理情報MS where 施工者フォルダ名 = ? collate binary", {cp932})
            ->Fields("sno")
            .AsLong();
    AddWorkRow(sno, 1, cp932, "工事");
    // The CP932 and UTF-8 rows show the same text, so the row is chosen by the sno in column 7.
    for (int row = 1; row <= hub.SS->DataRowCnt(); ++row)
        if (Cell(hub, 7, row) == std::to_string(sno))
            Choose(hub, row);
    const Holding before = HoldingOf(cp932);

    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    std::string offered;
    {
        ui::ScopedModalResponder windows([&](QDialog &window) {
            auto &dialog = dynamic_cast<frmInEditCo &>(window);
            // The dialog offers the decoded name and uses it in its title.
            offered = dialog.imSekou->Text();
            EXPECT_EQ(dialog.windowTitle().toStdString(), "山田建設の名称変更");
            dialog.imSekou->SetText("山田組");
            dialog.imFurigana->SetText("ﾔﾏﾀﾞ");
            dialog.Toolbar1->Click("OK");
        });
        hub.Toolbar1->Click("EditCo");
    }
    EXPECT_EQ(offered, "山田建設");
    // Both rows and the files move under 山田組, and the CP932 folder is gone.
    EXPECT_EQ(HoldingOf("山田組"), before);
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / cp932));
    EXPECT_EQ(HoldingOf("山田建設").files, std::vector<std::string>{"P1.jpg"}) << "the UTF-8 twin untouched";
    // Listed again, nothing is registered anew.
    hub.TabStrip1->ClickTab(1);
    auto constructors = common.PhotoDb->OpenRecordset("select count(*) as n from 管理情報MS where kno = 0");
    // A relisting that registered any folder again would raise this count above 4.
    EXPECT_EQ(constructors->Fields("n").AsLong(), 4);

    // The undecodable one is deleted alone.
    Choose(hub, RowOf(hub, "\\xFF組"));
    hub.Toolbar1->Click("Del");
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / undecodable));
    EXPECT_EQ(Names(hub), (std::vector<std::string>{"山田建設", "山田組"}));
    // Only one box is shown, the delete question, which the responder answers OK.
    EXPECT_TRUE(ui::MsgBoxCalls().size() == 1u) << "only the delete question";
}

TEST_F(Addressing, NamesNoFolderOrCodePageCanHoldAreRefusedWithNothingMade)
{
    MakeConstructor(0, "山田建設");
    std::string tooLong;
    // Each "長" is 3 bytes in UTF-8, so 86 of them make 258 bytes.
    for (int i = 0; i < 86; ++i) // 258 bytes in UTF-8; a folder name holds 255
        tooLong += "長";
    struct {
        std::string name, message;
    } cases[] = {
        {tooLong, "業者名が長すぎるため、フォルダを作成できません。"},
        {"𠮷野家", "'𠮷'を含んだ業者名は登録できません。"},
        {"山田😀組", "'😀'を含んだ業者名は登録できません。"},
    };
    frmSelectCo &hub = Open();
    const Holding before = HoldingOf("山田建設");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        {
            // Each name is tried both as a new constructor and as a rename of row 1. Both must
            // show the same single message.
            frmInNewCo dialog;
            dialog.show();
            dialog.imSekou->SetText(c.name);
            dialog.imFurigana->SetText("ｱ");
            ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
            dialog.Toolbar1->Click("OK");
            EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
        }
        EXPECT_EQ(Rename(hub, 1, c.name), std::vector<std::string>{c.message});
    }
    // Afterwards the photo root holds only the original two folders, and the register still has 3
    // rows.
    EXPECT_EQ(files::listFolders(photoRoot()), (std::vector<std::string>{"山田建設", "未整理BOX"}));
    EXPECT_EQ(HoldingOf("山田建設"), before);
    auto rs = common.PhotoDb->OpenRecordset("select count(*) as n from 管理情報MS");
    EXPECT_EQ(rs->Fields("n").AsLong(), 3);

    // A name that fits the folder by a byte still does.
    EXPECT_TRUE(Rename(hub, 1, tooLong.substr(0, 255)).empty());
    EXPECT_EQ(HoldingOf(tooLong.substr(0, 255)), before);
}

TEST_F(Addressing, ANewConstructorMayDifferFromAnotherOnlyInCase)
{
    MakeConstructor(0, "kato");
    frmInNewCo dialog;
    dialog.show();
    dialog.imSekou->SetText("KATO");
    dialog.imFurigana->SetText("ｶﾄｳ");
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    dialog.Toolbar1->Click("OK");
    EXPECT_TRUE(ui::MsgBoxCalls().empty());
    // The new KATO gets an empty folder and one row, and kato keeps its two rows.
    EXPECT_EQ(HoldingOf("KATO"), (Holding{{}, 1}));
    EXPECT_EQ(HoldingOf("kato").rows, 2);
    // The unsorted box is reserved in every spelling.
    frmInNewCo again;
    again.show();
    // A lower-case spelling of the unsorted box is still refused. The responder from above answers
    // its box, and no earlier box was recorded, so Texts holds only this one.
    again.imSekou->SetText("未整理box");
    again.imFurigana->SetText("ﾐ");
    again.Toolbar1->Click("OK");
    EXPECT_EQ(Texts(), std::vector<std::string>{"同じフォルダ名が存在します。"});
}

TEST_F(Addressing, ARenameThatReachesNoRowChangesNothing)
{
    MakeConstructor(0, "山田建設");
    frmSelectCo &hub = Open();
    const Holding before = HoldingOf("山田建設");
    // The row vanishes while the dialog is open: refused before the folder changes.
    {
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedModalResponder windows([&](QDialog &window) {
            auto &dialog = dynamic_cast<frmInEditCo &>(window);
            // The row's folder name is changed while the dialog is open, so OK finds no row. It is
            // put back afterwards so HoldingOf can compare the original rows.
            common.PhotoDb->Execute(
                "update 管理情報MS set 施工者フォルダ名 = '他' where sno = 0 and kno = 0");
            dialog.imSekou->SetText("鈴木組");
            dialog.imFurigana->SetText("ｽｽﾞｷ");
            dialog.Toolbar1->Click("OK");
            common.PhotoDb->Execute(
                "update 管理情報MS set 施工者フォルダ名 = '山田建設' where sno = 0 and kno = 0");
        });
        Choose(hub, 1);
        hub.Toolbar1->Click("EditCo");
        EXPECT_EQ(Texts(), std::vector<std::string>{"選択された業者の登録データが見つかりません。"});
    }
    EXPECT_EQ(HoldingOf("山田建設"), before);
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "鈴木組"));

    // An update that changes no row (a trigger skips it) is undone, folder included.
    common.PhotoDb->Execute(
        "create trigger skip before update on 管理情報MS begin select raise(ignore); end");
    EXPECT_EQ(Rename(hub, 1, "鈴木組"),
              std::vector<std::string>{"選択された業者の登録データが見つかりません。"});
    EXPECT_EQ(HoldingOf("山田建設"), before);
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "鈴木組"));
}

TEST_F(Addressing, AFolderGoneSinceTheListingIsNotTakenForItsTwin)
{
    MakeConstructor(0, "kato");
    MakeConstructor(1, "KATO");
    frmSelectCo &hub = Open();
    const Holding twin = HoldingOf("KATO");
    // The listed kato is gone, and deleting it must report the missing folder, not reach KATO. The
    // listing is then expected to show KATO alone.
    std::filesystem::remove_all(photoRoot() / "kato"); // removed outside the program
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Choose(hub, RowOf(hub, "kato"));
    hub.Toolbar1->Click("Del");
    EXPECT_EQ(Texts(), std::vector<std::string>{"選択された業者のフォルダが見つかりません。"});
    EXPECT_EQ(HoldingOf("KATO"), twin);
    EXPECT_EQ(Names(hub), std::vector<std::string>{"KATO"});
}

TEST_F(Addressing, PrintNeedsAChosenConstructorAndTakesItsExactName)
{
    MakeConstructor(0, "ABC ");
    frmSelectCo &hub = Open();
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Row 4 lists no constructor here. PRT must show the no-selection message with no icon.
    Choose(hub, 4);
    hub.Toolbar1->Click("PRT");
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "業者選択されていません。");
    EXPECT_EQ(ui::MsgBoxCalls()[0].icon, 0);

    // The responder does nothing and records that frmPrt was shown. CurrentConstructor must keep
    // the trailing blank of "ABC ".
    ui::ScopedModalResponder shown([](QDialog &) {});
    Choose(hub, 1);
    hub.Toolbar1->Click("PRT");
    EXPECT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(common.CurrentConstructor, "ABC ");
    EXPECT_EQ(shown.Shown(), std::vector<std::string>{"frmPrt"});
}

} // namespace

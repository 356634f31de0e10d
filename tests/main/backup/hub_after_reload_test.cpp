// The hub after the backup window changed the constructors: it lists them anew whenever it is
// active again, and a row listed before a full reload opens, prints, renames or deletes nothing
// when its number now names another constructor or none: the list is shown anew with a message.
#include "main/core/ConstructorNames.h"
#include "tests/support/ClickThrough.h"

#include "OperationsFixture.h"

#include <QApplication>
#include <QDialog>

namespace
{

class HubAfterReload : public OperationsTest
{
  protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        // 甲 (sno 7) and 乙 (sno 8), both backed up.
        Koh();
        AddConstructorRow(8, "乙", "おつ");
        Photo("乙/現場/R1.jpg", "r", 4);
        AddWorkRow(8, 1, "乙", "現場");
        View(false);
        Select(*Open().Listing().SS1, {"甲", "乙"});
        EXPECT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
        delete BackupWindow();
    }

    static std::vector<std::string> Names(frmSelectCo &hub)
    {
        std::vector<std::string> names;
        for (int row = 1; row <= hub.SS->DataRowCnt(); ++row) {
            hub.SS->SetCol(1);
            hub.SS->SetRow(row);
            names.push_back(hub.SS->Text());
        }
        return names;
    }
    static int RowOf(frmSelectCo &hub, const std::string &name)
    {
        const std::vector<std::string> names = Names(hub);
        return int(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
    }

    // Since the backup, 乙 was renamed 丙 on the computer and 丁 (sno 9) was registered; the hub
    // lists 甲, 丙 and 丁. Then the backup window's full reload: 乙 is back under sno 8, with its
    // photographs, and 丙 and 丁 are gone. When `activatedBefore`, the hub was made the active
    // window before the reload and stays so: its rows are stale when it is clicked.
    frmSelectCo &ReloadedUnderTheHub(bool activatedBefore)
    {
        files::renameExact(photoRoot() / "乙", "丙");
        common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '丙' where sno = 8");
        AddConstructorRow(9, "丁", "てい");
        MakeFolder("丁", 1);
        frmSelectCo &hub = SelectCoWindow();
        hub.show();
        hub.TabStrip1->ClickTab(1);
        EXPECT_EQ(Names(hub), (std::vector<std::string>{"丁", "丙", "甲"}));

        EXPECT_EQ(clickthrough::PressToolbarButton(hub, *hub.Toolbar1, "Bck"), "");
        if (activatedBefore) {
            // The hub stays the active window while the reload runs: nothing lists it anew.
            hub.activateWindow();
            QApplication::processEvents();
        }
        ui::ClearMsgBoxCalls();
        answers_.clear();
        int key = ui::vbKeyReturn, shift = ui::vbShiftMask;
        Open().imText2_KeyDown(key, shift);
        EXPECT_EQ(Texts().back(), "データベース復元作業が完了しました");
        ui::ClearMsgBoxCalls();
        return hub;
    }
};

TEST_F(HubAfterReload, TheHubListsAnewWhenActiveAgain)
{
    frmSelectCo &hub = ReloadedUnderTheHub(false);
    frmBck &backup = Open();
    EXPECT_EQ(clickthrough::PressToolbarButton(backup, *backup.Toolbar1, "END"), "");
    hub.Form_Activate();
    EXPECT_EQ(Names(hub), (std::vector<std::string>{"乙", "甲"}));
}

// A click on the hub between the backup window's steps: 本体削除 of 乙, the hub, 読込 of 乙, the
// hub, the backup window and its 終了. Each time it is seen the hub lists what the last step did,
// however often it was seen before.
TEST_F(HubAfterReload, TheHubListsWhatEachStepChangedWheneverItIsSeen)
{
    frmSelectCo &hub = SelectCoWindow();
    hub.show();
    hub.TabStrip1->ClickTab(1);
    EXPECT_EQ(clickthrough::PressToolbarButton(hub, *hub.Toolbar1, "Bck"), "");
    frmBck &backup = Open();
    const auto seeHub = [&] {
        hub.activateWindow();
        QApplication::processEvents();
        EXPECT_TRUE(hub.isActiveWindow());
        return Names(hub);
    };
    Select(*backup.Listing().SS1, {"乙"});
    Press("DELETE");
    EXPECT_EQ(seeHub(), std::vector<std::string>{"甲"});
    Select(*backup.Listing().SS2, {"乙"});
    EXPECT_EQ(Press("INPUT").back(), "読込が完了しました");
    EXPECT_EQ(seeHub(), (std::vector<std::string>{"乙", "甲"}));
    Select(*backup.Listing().SS1, {"乙"});
    Press("DELETE");
    EXPECT_EQ(clickthrough::PressToolbarButton(backup, *backup.Toolbar1, "END"), "");
    EXPECT_EQ(Names(hub), std::vector<std::string>{"甲"});
}

TEST_F(HubAfterReload, AStaleRowActsOnNothing)
{
    const std::map<std::string, std::function<void(frmSelectCo &, int)>> actions = {
        {"double click", [](frmSelectCo &hub, int row) { hub.SS->onDblClick(1, row); }},
        {"Enter",
         [](frmSelectCo &hub, int row) {
             hub.SS->SetCol(1);
             hub.SS->SetRow(row);
             hub.SS->SetActiveCell();
             int key = ui::vbKeyReturn, shift = 0;
             hub.SS->onKeyDown(key, shift);
         }},
        {"EDIT", nullptr},
        {"PRT", nullptr},
        {"EditCo", nullptr},
        {"Del", nullptr},
    };
    ui::ScopedEndProgramTestMode noEnding;
    for (const auto &[action, run] : actions) {
        // 丙's number is 乙's again; 丁's names no constructor.
        for (const char *stale : {"丙", "丁"}) {
            SCOPED_TRACE(action + " on " + stale);
            frmSelectCo &hub = ReloadedUnderTheHub(true);
            const auto photographs = Tree(photoRoot());
            const int row = RowOf(hub, stale);
            ui::ScopedModalResponder windows([](QDialog &) {});
            EXPECT_NO_THROW({
                if (run) {
                    run(hub, row);
                } else {
                    hub.SS->SetCol(1);
                    hub.SS->SetRow(row);
                    hub.SS->SetActiveCell();
                    EXPECT_EQ(clickthrough::PressToolbarButton(hub, *hub.Toolbar1, action), "");
                }
            });
            EXPECT_EQ(Texts(), std::vector<std::string>{MissingRowMessage});
            EXPECT_EQ(windows.Shown(), std::vector<std::string>{});
            EXPECT_EQ(Tree(photoRoot()), photographs);
            EXPECT_EQ(Names(hub), (std::vector<std::string>{"乙", "甲"}));
            delete BackupWindow();
            UnloadSelectCoWindow();
        }
    }
}

} // namespace

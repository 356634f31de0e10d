// The display-item settings window: what it opens with, what 確定 stores, and that leaving
// without it stores nothing.
#include "main/core/frmMS.h"

#include "TestInstallation.h"

#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace
{

// One row of 表示項目MS: 項目名, タイトル表示, 内容表示, 属性FLG, データ非表示 (-1 for Null).
using ItemRow = std::tuple<std::string, long, long, long, long>;

// This fixture reads and writes the installation's 表示項目MS table through common.PhotoDb and drives
// frmMS the way its openers do.
class frmMSWindow : public TestInstallation
{
  protected:
    std::vector<ItemRow> StoredRows()
    {
        std::vector<ItemRow> rows;
        // A Null flag becomes -1, so a Null and a stored 0 compare as different rows.
        auto flag = [](const db::Field &f) { return f.IsNull() ? -1L : long(f.AsLong()); };
        const auto rs = common.PhotoDb->OpenRecordset("select * from 表示項目MS order by 行番号");
        for (; !rs->Eof(); rs->MoveNext())
            rows.emplace_back(rs->Fields("項目名").AsText(), flag(rs->Fields("タイトル表示")),
                              flag(rs->Fields("内容表示")), flag(rs->Fields("属性FLG")),
                              flag(rs->Fields("データ非表示")));
        return rows;
    }

    // Opens a fresh window modally as its openers do and lets `drive` act in it.
    int Open(const std::function<void(frmMS &)> &drive)
    {
        // When ShowModal shows the window, the responder hands it to drive. The static_cast holds
        // because only frmMS is opened here, and the check below requires exactly one window named
        // frmMS.
        ui::ScopedModalResponder responder([&](QDialog &window) { drive(static_cast<frmMS &>(window)); });
        frmMS window;
        // The result is the dialog's code, Accepted or Rejected, which the tests compare.
        const int result = ui::ShowModal(window);
        EXPECT_EQ(responder.Shown(), std::vector<std::string>{"frmMS"});
        return result;
    }

    static std::string Cell(frmMS &w, int col, int row)
    {
        // The grid reads and writes its current cell, so the column and the row must be set before
        // Text or SetText. Row 0 holds the headers checked in the first test.
        w.SS->SetCol(col);
        w.SS->SetRow(row);
        return w.SS->Text();
    }
    static void Put(frmMS &w, int col, int row, const std::string &text)
    {
        w.SS->SetCol(col);
        w.SS->SetRow(row);
        w.SS->SetText(text);
    }
    static std::vector<std::string> GridRow(frmMS &w, int row)
    {
        std::vector<std::string> cells;
        // Columns 1 to 5 are 項目名, ﾀｲﾄﾙ, 詳細, 未ﾃﾞｰﾀ非表示 and 区分, as the header row shows.
        for (int col = 1; col <= 5; ++col)
            cells.push_back(Cell(w, col, row));
        return cells;
    }
};

using Cells = std::vector<std::string>;

TEST_F(frmMSWindow, OpensWithTheStoredRowsStripedAndTheLayout)
{
    // Row 6 gets a padded name, kind 7 and a Null データ非表示. The grid is expected to show it as "内容",
    // "通常" and "0".
    common.PhotoDb->Execute(
        "update 表示項目MS set 項目名 = '  内容 ', 属性FLG = 7, データ非表示 = null where 行番号 = 6");
    Open([&](frmMS &w) {
        EXPECT_EQ(w.windowTitle().toStdString(), "項目マスタ");
        EXPECT_EQ(w.Toolbar1->Keys(), (std::vector<std::string>{"KAKUTEI", "END"}));
        EXPECT_EQ(w.Toolbar1->Caption("KAKUTEI"), "確定");
        EXPECT_EQ(w.Toolbar1->Caption("END"), "終了");
        EXPECT_EQ(w.checkMS->text().toStdString(), "台帳上部に業者、現場名を表示する");
        EXPECT_EQ(w.checkMS1->text().toStdString(), "台帳罫線を出力しない");
        EXPECT_EQ((Cells{Cell(w, 1, 0), Cell(w, 2, 0), Cell(w, 3, 0), Cell(w, 4, 0), Cell(w, 5, 0)}),
                  (Cells{"項目名", "ﾀｲﾄﾙ", "詳細", "未ﾃﾞｰﾀ非表示", "区分"}));

        EXPECT_EQ(GridRow(w, 1), (Cells{"工事名", "1", "1", "0", "現場名"}));
        EXPECT_EQ(GridRow(w, 2), (Cells{"撮影日", "1", "1", "0", "日付(和暦)"}));
        EXPECT_EQ(GridRow(w, 6), (Cells{"内容", "1", "1", "0", "通常"})); // kind 7 shows as 通常
        EXPECT_EQ(GridRow(w, 7), (Cells{"備考", "1", "1", "1", "通常"}));
        EXPECT_EQ(GridRow(w, 8), (Cells{"ファイル名", "1", "0", "0", "ファイル名"}));

        w.SS->SetCol(1);
        std::vector<std::uint32_t> colours;
        for (int row = 1; row <= 8; ++row) {
            w.SS->SetRow(row);
            colours.push_back(w.SS->BackColor());
        }
        // The rows are striped: odd rows share one colour that is not white, and even rows are
        // 0xFFFFFF. For example, row 2 must be white and row 3 must equal row 1.
        EXPECT_NE(colours[0], 0xFFFFFFu);
        for (int row = 1; row <= 8; ++row)
            EXPECT_EQ(colours[row - 1], row % 2 == 0 ? 0xFFFFFFu : colours[0]) << "row " << row;
    });
}

TEST_F(frmMSWindow, CheckBoxesShowThePrintOptions)
{
    struct Case {
        long headerNames, noRules;
        bool checkMS, checkMS1;
    } cases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true}};
    for (const Case &c : cases) {
        // All four combinations of the two stored options are tried. A value of 1 must show as a
        // checked box.
        common.PrintHeaderNames = c.headerNames;
        common.PrintNoRules = c.noRules;
        Open([&](frmMS &w) {
            EXPECT_EQ(w.checkMS->isChecked(), c.checkMS);
            EXPECT_EQ(w.checkMS1->isChecked(), c.checkMS1);
        });
    }
}

TEST_F(frmMSWindow, ConfirmWritesAllEightRowsAndTheOptions)
{
    common.PhotoDb->Execute("update 表示項目MS set 項目名 = '  内容 ', 属性FLG = 7 where 行番号 = 6");
    // Starting from 1 lets the test see the greyed checkMS1 saved as 0.
    common.PrintNoRules = 1;
    const int result = Open([&](frmMS &w) {
        // Traced against the expected table, the kinds are stored as 通常 0, 日付(和暦) 2, ファイル名 3 and
        // 施工者名 4. So row 1 gets 3 and row 5 gets 4. Row 2's blank title stores 0 and its "1"
        // stores データ非表示 1.
        Put(w, 5, 1, "ファイル名");
        Put(w, 2, 2, "");
        Put(w, 4, 2, "1");
        Put(w, 1, 3, "  O'Brien's 工種  ");
        Put(w, 3, 4, "0");
        Put(w, 5, 5, "施工者名");
        w.checkMS->setChecked(true);
        w.checkMS1->setTristate(true);
        w.checkMS1->setCheckState(Qt::PartiallyChecked); // greyed counts as off
        w.Toolbar1->Click("KAKUTEI");
        // After 確定 the window is hidden and the result is Accepted.
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(common.PrintHeaderNames, 1);
    EXPECT_EQ(common.PrintNoRules, 0);
    EXPECT_EQ(StoredRows(), (std::vector<ItemRow>{
                                {"工事名", 1, 1, 3, 0},
                                {"撮影日", 0, 1, 2, 1},
                                {"O'Brien's 工種", 1, 1, 0, 0}, // stored as typed, trimmed
                                {"種別", 1, 0, 0, 0},
                                {"撮影箇所", 1, 1, 4, 0},
                                {"内容", 1, 1, 0, 0}, // kind 7 comes back as 0
                                {"備考", 1, 1, 0, 1},
                                {"ファイル名", 1, 0, 3, 0},
                            }));
}

TEST_F(frmMSWindow, ConfirmKeepsACaptionStillBeingTyped)
{
    Open([&](frmMS &w) {
        w.SS->SetCol(1);
        w.SS->SetRow(4);
        // SS rows and columns start at 1, but the table model starts at 0, so cell (column 1, row
        // 4) is model index (3, 0). F2 opens its line editor.
        w.SS->SetActiveCell();
        QTest::keyClick(&w.SS->table(), Qt::Key_F2);
        auto *editor =
            qobject_cast<QLineEdit *>(w.SS->table().indexWidget(w.SS->table().model()->index(3, 0)));
        ASSERT_NE(editor, nullptr);
        // The text is typed into the editor only and not yet committed. 確定 is still expected to
        // store it as the fourth row's name.
        editor->setText("杭種別");
        w.Toolbar1->Click("KAKUTEI");
    });
    EXPECT_EQ(std::get<0>(StoredRows()[3]), "杭種別");
}

TEST_F(frmMSWindow, LeavingWithoutConfirmChangesNothing)
{
    common.PrintHeaderNames = 1;
    const auto before = StoredRows();
    // Both ways out are tried: the 終了 button and the window's close box.
    for (const bool byCloseBox : {false, true}) {
        SCOPED_TRACE(byCloseBox ? "close box" : "終了");
        const int result = Open([&](frmMS &w) {
            Put(w, 1, 1, "変更");
            Put(w, 2, 1, "0");
            Put(w, 5, 1, "通常");
            w.checkMS->setChecked(false);
            w.checkMS1->setChecked(true);
            if (byCloseBox)
                w.close();
            else
                w.Toolbar1->Click("END");
            EXPECT_FALSE(w.isVisible());
        });
        // Leaving without 確定 must give Rejected and keep the rows and both options as they were.
        // Reopening must show row 1 as stored, not the discarded edit.
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(StoredRows(), before);
        EXPECT_EQ(common.PrintHeaderNames, 1);
        EXPECT_EQ(common.PrintNoRules, 0);
        Open([&](frmMS &w) { EXPECT_EQ(GridRow(w, 1), (Cells{"工事名", "1", "1", "0", "現場名"})); });
    }
}

TEST_F(frmMSWindow, FailedSaveLeavesEveryRowAsItWas)
{
    // The trigger aborts any update of row 5, so the save fails after earlier rows may already
    // have been written. The test expects every row unchanged afterwards.
    common.PhotoDb->Execute("create trigger refuse_five before update on 表示項目MS when new.行番号 = 5 "
                            "begin select raise(abort, 'refused'); end");
    const auto before = StoredRows();
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // In end-program test mode, ending the program throws ui::ProgramEnded instead of exiting,
    // which is why EXPECT_THROW can observe it.
    ui::ScopedEndProgramTestMode endMode;
    EXPECT_THROW(Open([&](frmMS &w) {
                     for (int row = 1; row <= 8; ++row)
                         Put(w, 1, row, "変更");
                     w.Toolbar1->Click("KAKUTEI");
                 }),
                 ui::ProgramEnded);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    // An rfind at position 0 that returns 0 is a starts-with check.
    EXPECT_EQ(ui::MsgBoxCalls()[0].text.rfind("実行時エラー '", 0), 0u);
    EXPECT_EQ(StoredRows(), before);
}

TEST_F(frmMSWindow, AMissingRowIsReportedAndNothingIsSaved)
{
    // With row 5 gone, 確定 must report it, leave the window open and write nothing. That includes
    // the option, so PrintHeaderNames stays 0 although checkMS was checked.
    common.PhotoDb->Execute("delete from 表示項目MS where 行番号 = 5");
    const auto before = StoredRows();
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    bool stayedOpen = false;
    Open([&](frmMS &w) {
        Put(w, 1, 1, "変更");
        w.checkMS->setCheckState(Qt::Checked);
        w.Toolbar1->Click("KAKUTEI");
        stayedOpen = w.isVisible();
    });
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "表示項目の登録データが見つかりません。");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(StoredRows(), before);
    EXPECT_EQ(common.PrintHeaderNames, 0);
}

} // namespace

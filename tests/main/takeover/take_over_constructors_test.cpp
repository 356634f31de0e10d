// Taking constructors over from the quality-management database: the list, its filter and
// order, each case of a take-over with each answer to the overwrite question, and the checks that
// keep photographs from being deleted by surprise.
#include "main/core/ConstructorNames.h"
#include "main/hub/frmInNewCo.h"
#include "main/takeover/TakeOver.h"
#include "main/takeover/frmInputCo.h"
#include "main/takeover/frmUpdate.h"

#include "TakeOverTesting.h"
#include "tests/support/ClickThrough.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <algorithm>

using dbtest::QualityKind;

namespace
{

class TakeOverConstructors : public TakeOverInstallation
{
  protected:
    void SetUp() override
    {
        TakeOverInstallation::SetUp();
        frmInputCo::ListSortDesc = 0;
    }

    static std::vector<std::string> Listed(frmInputCo &w) { return TakeOverInstallation::Listed(*w.SS); }
    static void Select(frmInputCo &w, std::initializer_list<int> codes)
    {
        TakeOverInstallation::Select(*w.SS, 2, codes);
    }

    // Opens the window, selects the codes, presses INPUT answering every overwrite question
    // with `answer` (0 はい, 1 すべて上書き, 2 いいえ); returns the messages and records the
    // folders asked about.
    std::vector<std::string> TakeOver(std::initializer_list<int> codes, int answer = 0)
    {
        frmInputCo w;
        w.show();
        Select(w, codes);
        ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedModalResponder questions([&](QDialog &d) {
            auto &question = dynamic_cast<frmUpdate &>(d);
            asked.push_back(question.lblSekou->text().toStdString());
            question.cmdUpdate[static_cast<size_t>(answer)]->click();
        });
        w.Toolbar1->Click("INPUT");
        EXPECT_FALSE(w.isVisible());
        takeOverDone = w.TakeOverDone;
        overwriteAnswer = w.OverwriteAnswer;
        return Messages();
    }

    // A constructor made here (code 0) with one work, two photographs and their rows.
    void MakeConstructorWithPhotos(long sno, const std::string &folder)
    {
        AddConstructorRow(sno, folder, "");
        AddWorkRow(sno, 1, folder, "工事A");
        MakeFolder(folder + "/工事A", 2);
        AddLedgerSlot(sno, 1, 1, "P1.jpg");
        common.PhotoDb->Execute("insert into 写真詳細DT values(?,1,'P1.jpg','','','','','','','','')", {sno});
    }

    std::vector<std::string> asked;
    long takeOverDone = -1, overwriteAnswer = -1; // the last take-over window's, as it closed
    const std::string today = text::formatYyyymmdd(text::today());
};

TEST_F(TakeOverConstructors, TheListFilterAndOrder)
{
    frmInputCo w;
    w.show();
    EXPECT_EQ(w.windowTitle().toStdString(), "業者外部読込画面");
    EXPECT_EQ(w.TakeOverDone, 0);
    // Ascending reading; a missing reading first, as Jet orders Null.
    auto listed = Listed(w);
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_EQ(listed.front(), "東/西建設～支店|4");
    EXPECT_EQ(listed[1], "①建設本社|1");
    EXPECT_EQ(listed[2], "O'Brien組|3");
    EXPECT_EQ(listed[3], "髙橋工務店|2");
    EXPECT_EQ(listed.back(), "..|5"); // the half-width reading sorts after the full-width ones

    // Only the header of column 1 turns the order; the order is kept for the next opening.
    w.SS->onDblClick(1, 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Listed(w).front(), "..|5");
    EXPECT_EQ(Listed(w).back(), "東/西建設～支店|4");
    w.close();
    {
        frmInputCo again;
        again.show();
        EXPECT_EQ(Listed(again).front(), "..|5");
        // A filter lists in ascending order again: blanks list every row that has a reading,
        // a quote is only a character, * stays a wildcard.
        again.imYomigana->SetText("  ");
        EXPECT_EQ(Listed(again).size(), 6u);
        EXPECT_EQ(Listed(again).front(), "①建設本社|1");
        again.imYomigana->SetText("た");
        EXPECT_EQ(Listed(again), (std::vector<std::string>{"髙橋工務店|2"}));
        again.imYomigana->SetText("'");
        EXPECT_TRUE(Listed(again).empty());
        again.imYomigana->SetText("*ん");
        EXPECT_EQ(Listed(again).size(), 4u);
        // A reading is found in whatever kana and width it was typed or kept: ﾄﾞｯﾄ by "ど",
        // たかはし by "タカ" and "ﾀｶ".
        for (const char *typed : {"ど", "ドッ", "ﾄﾞｯﾄ"}) {
            again.imYomigana->SetText(typed);
            EXPECT_EQ(Listed(again), (std::vector<std::string>{"..|5"})) << typed;
        }
        for (const char *typed : {"タカ", "ﾀｶ"}) {
            again.imYomigana->SetText(typed);
            EXPECT_EQ(Listed(again), (std::vector<std::string>{"髙橋工務店|2"})) << typed;
        }
    }
    EXPECT_EQ(frmInputCo::ListSortDesc, 0);

    // The header of column 2 starts a take-over, here of nothing, and closes the window.
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    frmInputCo third;
    third.show();
    third.SS->onDblClick(2, 0);
    EXPECT_FALSE(third.isVisible());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"読込を行う業者を選択してください"}));
}

TEST_F(TakeOverConstructors, NothingSelectedOrEndLeavesTheNewConstructorDialogOpen)
{
    frmInNewCo dialog;
    dialog.show();
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    int press = 0;
    ui::ScopedModalResponder windows([&](QDialog &d) {
        auto &w = dynamic_cast<frmInputCo &>(d);
        EXPECT_EQ(Listed(w).size(), 7u) << "opened on the quality database";
        w.Toolbar1->Click(press++ == 0 ? "INPUT" : "END");
        takeOverDone = w.TakeOverDone;
    });
    dialog.Toolbar1->Click("INPUT");
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "読込を行う業者を選択してください");
    EXPECT_EQ(takeOverDone, 0);
    EXPECT_TRUE(dialog.isVisible());
    dialog.Toolbar1->Click("INPUT");
    EXPECT_TRUE(dialog.isVisible());

    // A take-over that runs to its end closes the dialog.
    ui::ScopedModalResponder takeOver([&](QDialog &d) {
        auto &w = dynamic_cast<frmInputCo &>(d);
        Select(w, {6});
        w.SS->onDblClick(2, 3); // a data cell: takes the selection over
        takeOverDone = w.TakeOverDone;
    });
    dialog.Toolbar1->Click("INPUT");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(takeOverDone, 1);
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "Plain CoLtd"));
}

TEST_F(TakeOverConstructors, NewConstructorsGetFolderAndRow)
{
    const std::string box = Register().at(0);
    const auto messages = TakeOver({1, 3, 4, 5, 7});
    // ".." can be no folder: named and skipped; the others go on.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(".."), std::string::npos);
    EXPECT_EQ(takeOverDone, 1);
    EXPECT_EQ(overwriteAnswer, 0);
    EXPECT_TRUE(asked.empty());
    // In list order, the first constructor beside the unsorted box gets 0; a slash becomes "%";
    // a missing reading is stored empty; readings are stored as full-width hiragana.
    EXPECT_EQ(Register(), (std::vector<std::string>{
                              box,
                              "0|0|4|東%西建設～支店|0||" + today + "|" + today + "|1|",
                              "1|0|1|①建設本社|0||" + today + "|" + today + "|1|いちけんせつ",
                              "2|0|3|O'Brien組|0||" + today + "|" + today + "|1|おぶらいえん",
                              "3|0|7|Mixed 建設K.K.|0||" + today + "|" + today + "|1|みっくす",
                          }));
    for (const char *folder : {"①建設本社", "O'Brien組", "東%西建設～支店", "Mixed 建設K.K."})
        EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / folder)) << folder;
}

TEST_F(TakeOverConstructors, AnExistingFolderIsOverwrittenOnlyWhenTheUserSaysSo)
{
    MakeConstructorWithPhotos(0, "①建設本社");
    MakeConstructorWithPhotos(1, "Plain CoLtd");
    const auto before = Register();

    EXPECT_TRUE(TakeOver({1, 6}, 2).empty()); // いいえ to both
    EXPECT_EQ(asked, (std::vector<std::string>{"①建設本社", "Plain CoLtd"}));
    EXPECT_EQ(Register(), before);
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "①建設本社/工事A/P1.jpg"));
    EXPECT_EQ(takeOverDone, 1) << "ran to its end, every entry skipped";

    asked.clear();
    EXPECT_TRUE(TakeOver({1, 6}, 1).empty()); // すべて上書き: asked once
    EXPECT_EQ(asked, (std::vector<std::string>{"①建設本社"}));
    for (long sno : {0, 1}) {
        EXPECT_EQ(Count("select * from 管理情報MS where sno = ?", {sno}), 1) << "works deleted";
        EXPECT_EQ(Count("select * from 写真詳細DT where sno = ?", {sno}), 0);
        EXPECT_EQ(Count("select * from アルバムDT where sno = ?", {sno}), 0);
    }
    // The constructor's own row keeps its sno and creation date and is now linked.
    auto rs = common.PhotoDb->OpenRecordset("select * from 管理情報MS where sno = 0");
    EXPECT_EQ(rs->Fields("品管施工者コード").AsLong(), 1);
    EXPECT_EQ(rs->Fields("作成日付").AsText(), "20240101");
    EXPECT_EQ(rs->Fields("更新日付").AsText(), today);
    EXPECT_EQ(rs->Fields("連動FLG").AsLong(), 1);
    EXPECT_EQ(rs->Fields("ふりがな").AsText(), "いちけんせつ");
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "①建設本社"));
    EXPECT_TRUE(std::filesystem::is_empty(photoRoot() / "①建設本社"));

    // The next take-over asks again.
    asked.clear();
    TakeOver({1}, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"①建設本社"}));
}

TEST_F(TakeOverConstructors, AQuestionClosedWithoutAnswerOrAFailedEntryKeepsTheRows)
{
    MakeConstructorWithPhotos(0, "①建設本社");
    MakeConstructorWithPhotos(1, "Plain CoLtd");
    const auto before = Register();
    {
        frmInputCo w;
        w.show();
        Select(w, {1});
        ui::ScopedModalResponder closeBox([](QDialog &) {}); // closed by its close box
        w.Toolbar1->Click("INPUT");
    }
    EXPECT_EQ(Register(), before);
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "①建設本社/工事A/P1.jpg"));

    // The register refuses the first entry's change: its rows stay whole, the next goes on.
    common.PhotoDb->Execute(
        "create trigger refuse before update on 管理情報MS"
        " when new.施工者フォルダ名 = '①建設本社' begin select raise(abort, 'refused'); end");
    const auto messages = TakeOver({1, 6}, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("①建設本社"), std::string::npos);
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 0"), 2) << "works row kept";
    EXPECT_EQ(Count("select * from 写真詳細DT where sno = 0"), 1);
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 1"), 1);
    EXPECT_EQ(Count("select * from 写真詳細DT where sno = 1"), 0);
}

TEST_F(TakeOverConstructors, ADamagedJetFileEndsThroughTheDbOpenBox)
{
    const auto dir = root_ / "qc-damaged";
    std::filesystem::create_directories(dir);
    dbtest::MakeQualityDb(QualityKind::Jet4, dir / "品質管理.mdb");
    std::filesystem::resize_file(dir / "品質管理.mdb", 4096 * 3 + 10);
    common.NKdbH = dir.string();
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedEndProgramTestMode endMode;
    EXPECT_THROW(QC_DB_USE(), ui::ProgramEnded);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].title, "DB_OPEN");
    EXPECT_NE(ui::MsgBoxCalls()[0].text.find("3049"), std::string::npos);
}

TEST_F(TakeOverConstructors, CodeZeroNeverMeansAConstructorMadeHere)
{
    // Constructors made here carry code 0; the other database may hold a constructor 0 too.
    MakeConstructorWithPhotos(0, "自社登録");
    common.QualityDb->Execute("insert into M得意先 values(0, '零', '建設', 'ﾚｲｹﾝｾﾂ', 0)");
    const auto before = Register();
    EXPECT_TRUE(TakeOver({0}).empty());
    EXPECT_TRUE(asked.empty());
    auto rows = Register();
    ASSERT_EQ(rows.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rows.begin()));
    // A new constructor, its half-width reading stored as full-width hiragana.
    EXPECT_EQ(rows.back(), "1|0|0|零建設|0||" + today + "|" + today + "|1|れいけんせつ");
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "自社登録/工事A/P1.jpg"));
}

TEST_F(TakeOverConstructors, NothingIsDeletedWhenTheFolderBelongsToNoOrAnotherConstructor)
{
    // A folder without a register row.
    MakeFolder("①建設本社/工事A", 1);
    // Code 2 is registered to one constructor, while the folder of its name is another's.
    MakeConstructorWithPhotos(0, "髙橋工務店");
    MakeConstructorWithPhotos(1, "旧髙橋");
    common.PhotoDb->Execute(
        "update 管理情報MS set 品管施工者コード = 2, 連動FLG = 1 where sno = 1 and kno = 0");
    const auto before = Register();
    const auto messages = TakeOver({1, 2}, 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("①建設本社"), std::string::npos);
    EXPECT_NE(messages[1].find("旧髙橋"), std::string::npos);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Register(), before);
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "①建設本社/工事A/P1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "髙橋工務店/工事A/P1.jpg"));
}

TEST_F(TakeOverConstructors, ARegisteredCodeMovesToTheNewName)
{
    // Code 2 taken over before under another name, whose folder is gone (B2a) ...
    AddConstructorRow(0, "髙橋旧名", "たかはし");
    AddWorkRow(0, 1, "髙橋旧名", "旧工事");
    common.PhotoDb->Execute("update 管理情報MS set 品管施工者コード = 2, 連動FLG = 1 where sno = 0");
    // ... and code 3 under another name whose folder is there (B2b).
    MakeConstructorWithPhotos(1, "オブライエン旧");
    common.PhotoDb->Execute("update 管理情報MS set 品管施工者コード = 3, 連動FLG = 1 where sno = 1");

    const auto before = Register();
    EXPECT_TRUE(TakeOver({3}, 2).empty());
    EXPECT_EQ(asked, (std::vector<std::string>{"オブライエン旧"})) << "the question names the folder deleted";
    EXPECT_EQ(Register(), before);

    asked.clear();
    EXPECT_TRUE(TakeOver({2, 3}, 0).empty());
    EXPECT_EQ(asked, (std::vector<std::string>{"オブライエン旧"}));
    EXPECT_EQ(Register(), (std::vector<std::string>{
                              before.at(0),
                              "0|0|2|髙橋工務店|0||20240101|" + today + "|1|たかはしこうむてん",
                              "1|0|3|O'Brien組|0||20240101|" + today + "|1|おぶらいえん",
                          }));
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "髙橋工務店"));
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "O'Brien組"));
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "オブライエン旧"));
    EXPECT_EQ(Count("select * from 写真詳細DT where sno = 1"), 0);
    EXPECT_EQ(Count("select * from アルバムDT where sno = 1"), 0);
}

TEST_F(TakeOverConstructors, ACodeGoneFromTheOtherDatabaseIsNamedAndTheRestGoOn)
{
    frmInputCo w;
    w.show();
    Select(w, {1, 6});
    // The other system removes constructor 1 while the list is shown.
    common.QualityDb->Execute("delete from M得意先 where 品管施工者コード = 1");
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    w.Toolbar1->Click("INPUT");
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_NE(ui::MsgBoxCalls()[0].text.find("1"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(photoRoot() / "Plain CoLtd"));
    EXPECT_EQ(w.TakeOverDone, 1);
}

TEST_F(TakeOverConstructors, NamesFromTheOtherDatabaseBecomeSafeFolderNames)
{
    struct Case {
        const char *first, *second, *folder; // "" folder: refused with a message
    };
    const Case cases[] = {
        {" 東/西 ", "建設 ", "東%西 建設"},
        {"a:b", "*?", "a%b%%"},
        {"..", "", ""},
        {".", "", ""},
        {".hidden", "", ""},
        {"", "", ""},
        {"tab\there", "", ""},
        {"O'Brien", "'s", "O'Brien's"},
    };
    for (const auto &c : cases) {
        ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
        EXPECT_EQ(TakeOverFolderName(c.first, c.second), c.folder) << c.first << c.second;
        EXPECT_EQ(ui::MsgBoxCalls().size(), std::string(c.folder).empty() ? 1u : 0u) << c.first;
    }
    // Deletes never reach outside the photo root.
    ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    MakeFolder("keep", 1);
    EXPECT_FALSE(Folder_Delete((photoRoot() / ".." / "photo").string(), "test"));
    EXPECT_FALSE(Folder_Delete(root_.string(), "test"));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "keep" / "P1.jpg"));
}

TEST_F(TakeOverConstructors, TheJetFilesGiveTheSameListAndTakeOver)
{
    std::vector<std::string> results[3];
    const QualityKind kinds[] = {QualityKind::Sqlite, QualityKind::Jet4, QualityKind::Jet3};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(dbtest::KindName(kinds[k]));
        if (k > 0) {
            // Back to an empty register and photo root.
            common.PhotoDb->Execute("delete from 管理情報MS where sno >= 0");
            for (const auto &entry : std::filesystem::directory_iterator(photoRoot()))
                if (entry.path().filename() != "未整理BOX")
                    std::filesystem::remove_all(entry.path());
            UseQualityDb(kinds[k]);
        }
        {
            frmInputCo w;
            w.show();
            results[k] = Listed(w);
        }
        TakeOver({1, 2, 3, 4, 6, 7});
        EXPECT_EQ(RegisterBySqlite3(), Register());
        for (const auto &row : Register())
            results[k].push_back(row);
        std::vector<std::string> folders;
        for (const auto &entry : std::filesystem::directory_iterator(photoRoot()))
            folders.push_back(entry.path().filename().string());
        std::sort(folders.begin(), folders.end());
        results[k].insert(results[k].end(), folders.begin(), folders.end());
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    EXPECT_EQ(results[0].size(), 7u + 7u + 7u);
}

TEST_F(TakeOverConstructors, EveryToolbarButtonAnswersAClickWhereItIsDrawn)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    frmInputCo w;
    const clickthrough::Report report = clickthrough::ClickEveryControl(w);
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    EXPECT_EQ(report.clicked, (std::vector<std::string>{"INPUT", "END"}));
}

} // namespace

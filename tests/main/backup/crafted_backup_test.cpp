// Backups made by someone else: a name that would leave its folder, a control character in a
// name, a second constructor line, a link among the photographs. The restore and the full reload
// refuse them before anything changes and say which file, line or entry; the backup names a link
// on the computer and keeps the previous backup.
#include "main/backup/BackupOperations.h"

#include "OperationsFixture.h"

namespace
{

class CraftedBackup : public OperationsTest
{
  protected:
    std::vector<std::string> Reload()
    {
        ui::ClearMsgBoxCalls();
        int key = ui::vbKeyReturn, shift = ui::vbShiftMask;
        Open().imText2_KeyDown(key, shift);
        return Texts();
    }
    // Replaces the first `from` in the backup's file by `to` (both UTF-8, written as CP932).
    void Craft(const std::string &file, const std::string &from, const std::string &to)
    {
        std::string bytes = Contents(morbeck() / "甲" / file);
        const std::string f = text::toCp932(from);
        ASSERT_NE(bytes.find(f), std::string::npos) << file << ": " << from;
        bytes.replace(bytes.find(f), f.size(), text::toCp932(to));
        files::replaceFile(morbeck() / "甲" / file, bytes);
    }
    // A link to a file outside both trees, among the photographs of 現場1 under `root`.
    std::filesystem::path Link(const std::filesystem::path &root)
    {
        std::ofstream(root_ / "secret") << "not a photograph";
        const auto link = root / "甲/現場1/L.jpg";
        std::filesystem::create_symlink(root_ / "secret", link);
        return link;
    }
};

TEST_F(CraftedBackup, BadNamesAndConstructorLinesAreRefusedNamingFileAndLine)
{
    KohBackedUp();
    const State before = Everything();
    struct Case {
        const char *file, *from, *to, *refusal;
    };
    const Case cases[] = {
        {"Detail.csv", "'P2.jpg'", "'../../P2.jpg'",
         "Detail.csv 4行目: ファイル名として使えない名前があります"},
        {"Detail.csv", "'P2.jpg'", "'..'", "Detail.csv 4行目: ファイル名として使えない名前があります"},
        {"album.csv", "'Q1.jpg'", "'a\\b.jpg'", "album.csv 4行目: ファイル名として使えない名前があります"},
        {"Detail.csv", "'P2.jpg'", "'P2\r\n.jpg'",
         "Detail.csv 4行目: ファイル名として使えない名前があります"},
        {"kanri.csv", "'現場1'", "'現場\r\n1'", "kanri.csv 4行目: フォルダ名として使えない名前があります"},
        {"kanri.csv", "'現場2'", "'現場\t2'", "kanri.csv 5行目: フォルダ名として使えない名前があります"},
        {"kanri.csv", "'甲'", "'甲\n'", "kanri.csv 3行目: フォルダ名として使えない名前があります"},
        {"kanri.csv", "'こう'", "'こ\x1bう'", "kanri.csv 3行目: ふりがなに使えない文字があります"},
        {"kanri.csv", "7,1,", "7,0,", "kanri.csvの業者の行が2行あります"},
    };
    files::copyFolder(morbeck() / "甲", root_ / "good");
    for (const Case &c : cases) {
        std::filesystem::remove_all(morbeck() / "甲");
        files::copyFolder(root_ / "good", morbeck() / "甲");
        Craft(c.file, c.from, c.to);
        const State crafted = Everything();
        const std::vector<std::string> reload = Reload();
        ASSERT_FALSE(reload.empty());
        EXPECT_EQ(reload.back(),
                  std::string("全データ読込を行えませんでした。本体のデータは元のままです。\n甲: ") +
                      c.refusal)
            << c.file << " " << c.to;
        EXPECT_EQ(Differences(Everything(), crafted), "") << c.to;
        // The restore, which takes the number from the register, refuses the same.
        Select(*Open().Listing().SS2, {"甲"});
        EXPECT_EQ(Press("INPUT").back(),
                  std::string("読込できなかったもの、残したものがあります。\n甲: ") + c.refusal)
            << c.to;
        EXPECT_EQ(Differences(Everything(), crafted), "") << c.to;
    }
    std::filesystem::remove_all(morbeck() / "甲");
    files::copyFolder(root_ / "good", morbeck() / "甲");
    EXPECT_EQ(Differences(Everything(), before), "");
}

TEST_F(CraftedBackup, ALinkInTheBackupIsRefusedByRestoreAndReloadNamingIt)
{
    KohBackedUp();
    const auto link = Link(morbeck());
    const State crafted = Everything();
    const std::vector<std::string> reload = Reload();
    ASSERT_FALSE(reload.empty());
    EXPECT_NE(reload.back().find("(リンクなど)"), std::string::npos) << reload.back();
    EXPECT_NE(reload.back().find(link.string()), std::string::npos) << reload.back();
    EXPECT_EQ(Differences(Everything(), crafted), "");

    for (const bool workView : {false, true}) {
        View(workView);
        Select(*Open().Listing().SS2, {workView ? "現場1" : "甲"});
        const std::string last = Press("INPUT").back();
        EXPECT_NE(last.find(link.string()), std::string::npos) << last;
        EXPECT_EQ(Differences(Everything(), crafted), "") << workView;
    }
}

TEST_F(CraftedBackup, ALinkOnTheComputerIsNamedAndThePreviousBackupKept)
{
    KohBackedUp();
    Photo("甲/現場1/P3.jpg", "new", 4);
    const auto link = Link(photoRoot());
    const auto backup = Tree(morbeck());
    for (const bool workView : {false, true}) {
        View(workView);
        Select(*Open().Listing().SS1, {workView ? "現場1" : "甲"});
        const std::string last = Press("HOZON").back();
        EXPECT_NE(last.find("バックアップできなかったものがあります。"), std::string::npos) << last;
        EXPECT_NE(last.find(link.string()), std::string::npos) << last;
        EXPECT_EQ(Tree(morbeck()), backup) << workView;
    }
}

} // namespace

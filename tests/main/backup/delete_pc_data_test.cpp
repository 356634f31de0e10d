// The deletion on the computer: folders gone, rows kept for a restore, the unsorted box emptied
// photograph by photograph, and what could not be deleted named.
#include "main/backup/BackupOperations.h"

#include "OperationsFixture.h"

#include <sys/stat.h>

namespace
{

using DeletePc = OperationsTest;

TEST_F(DeletePc, FoldersGoAndTheirRowsStay)
{
    Koh();
    AddConstructorRow(8, "乙", "おつ");
    MakeFolder("乙", 1);
    const auto rows = Tables();
    View(true);
    // The constructor first, then its work (already gone with it), and a work of another.
    Select(*Open().Listing().SS1, {"甲", "現場1"});
    EXPECT_EQ(Press("DELETE"),
              (std::vector<std::string>{"削除してもよろしいですか？", "本当によろしいですか？"}));
    EXPECT_EQ(files::listFolders(photoRoot()), (std::vector<std::string>{"乙", "未整理BOX"}));
    EXPECT_EQ(Tables(), rows);
    EXPECT_EQ(AllRowsOf(*Open().Listing().SS1).size(), 2u);
    EXPECT_FALSE(ProgressWindow().isVisible());
}

TEST_F(DeletePc, TheUnsortedBoxIsEmptiedAndAPhotographThatStaysKeepsItsRow)
{
    AddConstructorRow(-1, "未整理BOX", "みせいりぼっくす");
    Photo("未整理BOX/a'b.jpg", "a", 1);
    Photo("未整理BOX/keep.JPG", "k", 2);
    Photo("未整理BOX/note.txt", "t", 3);
    AddDetail(-1, 0, "a'b.jpg", "一");
    AddDetail(-1, 0, "keep.JPG", "二");
    AddDetail(-1, 0, "gone.jpg", "三");
    // While the box's folder is read-only no photograph can be deleted, and every row stays.
    View(false);
    ::chmod((photoRoot() / "未整理BOX").c_str(), 0555);
    Select(*Open().Listing().SS1, {"未整理BOX"});
    std::vector<std::string> shown = Press("DELETE");
    ::chmod((photoRoot() / "未整理BOX").c_str(), 0755);
    if (::geteuid() != 0) {
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_TRUE(shown[2].starts_with("削除できなかったものがあります。\n未整理BOX\\a'b.jpg: "))
            << shown[2];
        EXPECT_EQ(Tables().size(), 4u);
    }
    Select(*Open().Listing().SS1, {"未整理BOX"});
    shown = Press("DELETE");
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(files::listFiles(photoRoot() / "未整理BOX"), std::vector<std::string>{"note.txt"});
    auto rs = common.PhotoDb->OpenRecordset("select ファイル名 from 写真詳細DT");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("ファイル名").AsText(), "gone.jpg");
}

} // namespace

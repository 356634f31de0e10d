// The backup window's file and folder procedures, by the kind of failure: what each shows, that
// each returns its failure, and that no name from outside leaves its root.
#include "main/backup/FolderOperations.h"

#include "BackupInstallation.h"

#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"

namespace
{

// Tests the backup window's file and folder procedures on folders set up by the BackupInstallation
// base. Each test calls a procedure and checks whether its FolderResult is true, the number it
// carries and the messages listed by Texts(). A files::FaultPlan makes a chosen operation or write
// fail for as long as its ScopedFaultPlan stays in scope. This shows that a failure on the medium
// comes back as a result and does not end the program. Bad names are fed to every procedure that
// takes a name, to check that nothing is made or removed outside its root.
class FolderOperations : public BackupInstallation
{
};

TEST_F(FolderOperations, FileDeleteForcesReadOnlyAndNamesAMissingFile)
{
    const auto f = MakeFolder("甲", 1) / "P1.jpg";
    // The read-only flag must not stop the first delete; the procedure has to clear it itself.
    files::setReadOnly(f, true);
    EXPECT_TRUE(File_Delete(f));
    EXPECT_FALSE(File_Exists(f));
    // The second delete finds no file, so it returns 53 and shows a single message.
    const FolderResult r = File_Delete(f);
    EXPECT_EQ(r.number, 53);
    EXPECT_EQ(Texts(), std::vector<std::string>{"ファイルが存在しません"});
}

TEST_F(FolderOperations, NewFolderMakesMorbeckAtTheDrivesRootAndRefusesAgain)
{
    // A bare drive name is enough: the folder is made at that drive's root, which morbeck() names.
    EXPECT_TRUE(NewFolder("E:"));
    EXPECT_TRUE(Folder_Exists(morbeck()));
    std::filesystem::remove(morbeck());
    // Any path on the drive names its root.
    std::filesystem::create_directories(card() / "deep" / "er");
    // The deep path is on the same drive, so Morbeck is made at the drive's root again and not
    // under deep/er.
    EXPECT_TRUE(NewFolder((card() / "deep" / "er").string()));
    EXPECT_TRUE(Folder_Exists(morbeck()));
    // Morbeck now exists, so the call returns 58; this is the only message, so the two successes
    // above showed none.
    EXPECT_EQ(NewFolder("E:").number, 58);
    EXPECT_EQ(Texts(), std::vector<std::string>{"既に同名のフォルダが存在"});

    // A medium that refuses the folder: the failure comes back, the program goes on.
    std::filesystem::remove(morbeck());
    files::FaultPlan plan;
    // Only the first file-system operation under the plan fails, and the plan holds until faults
    // leaves scope at the end of the test.
    plan.failOperationAt = 1;
    files::ScopedFaultPlan faults(plan);
    EXPECT_EQ(NewFolder("E:").number, 75);
    EXPECT_FALSE(Folder_Exists(morbeck()));
}

TEST_F(FolderOperations, CopiesUseTheTrimmedNameUnderTheirRootOnly)
{
    std::filesystem::create_directories(morbeck());
    MakeFolder("甲/現場1", 2);
    // The leading and trailing spaces are trimmed off, so the copy lands at morbeck()/甲.
    EXPECT_TRUE(Folder_Copy_BCK(photoRoot() / "甲", " 甲 "));
    EXPECT_TRUE(File_Exists(morbeck() / "甲" / "現場1" / "P2.jpg"));
    EXPECT_TRUE(Folder_Copy_Input(morbeck() / "甲", "乙"));
    EXPECT_TRUE(File_Exists(photoRoot() / "乙" / "現場1" / "P1.jpg"));

    // Each name either leaves the root or names the root itself, so each call returns 5 and shows
    // no message; "../x" would have landed beside Morbeck on the card.
    for (const char *bad : {"..", "../x", "a/b", ""}) {
        EXPECT_EQ(Folder_Copy_BCK(photoRoot() / "甲", bad).number, 5) << bad;
        EXPECT_EQ(Folder_Copy_Input(morbeck() / "甲", bad).number, 5) << bad;
    }
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(std::filesystem::exists(card() / "x"));
}

TEST_F(FolderOperations, CopyWithoutSourceOrBackupRootNamesTheSource)
{
    const auto missing = photoRoot() / "無い";
    // With no source folder the copy returns 76 and names the source in its message.
    EXPECT_EQ(Folder_Copy_BCK(missing, "無い").number, 76);
    MakeFolder("甲");
    // The source exists here, but Morbeck was never made in this test, so the copy still returns
    // 76.
    EXPECT_EQ(Folder_Copy_BCK(photoRoot() / "甲", "甲").number, 76); // no Morbeck yet
    EXPECT_EQ(Folder_Copy_Input(missing, "無い").number, 76);
    // Paths under a lettered drive are shown in the drive form the user chose.
    const std::string message = "元データがありません (パス名:C:\\photo\\無い)";
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{message, "元データがありません (パス名:C:\\photo\\甲)", message}));
}

TEST_F(FolderOperations, ADiskFullDuringACopyIsReturnedNotEnded)
{
    std::filesystem::create_directories(morbeck());
    MakeFolder("甲/現場1", 3);
    files::FaultPlan plan;
    // The second write fails, which is partway through the three photos of the copy.
    plan.failWriteAt = 2;
    files::ScopedFaultPlan faults(plan);
    const FolderResult r = Folder_Copy_BCK(photoRoot() / "甲", "甲");
    // The disk-full failure comes back as 61, with the procedure's name in its description and no
    // message shown.
    EXPECT_EQ(r.number, 61);
    EXPECT_NE(r.description.find("Folder_Copy_BCK"), std::string::npos);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(FolderOperations, MakeIsAPlainCreateIfMissing)
{
    std::filesystem::create_directories(morbeck() / "甲" / "現場1");
    std::ofstream(morbeck() / "甲" / "現場1" / "keep.jpg") << "k";
    // An existing folder is kept as it is, contents included.
    EXPECT_TRUE(Folder_Make_BCK("現場1", "甲\\現場1"));
    EXPECT_EQ(Contents(morbeck() / "甲" / "現場1" / "keep.jpg"), "k");
    // The name is trimmed and its backslash is taken as a separator, so the folder is made under
    // Morbeck and not relative to the current folder.
    EXPECT_TRUE(Folder_Make_BCK("現場2", " 甲\\現場2 "));
    EXPECT_TRUE(Folder_Exists(morbeck() / "甲" / "現場2"));
    EXPECT_FALSE(std::filesystem::exists("現場2")); // nothing left in the current folder
    EXPECT_TRUE(Folder_Make_Input("乙", "乙"));
    EXPECT_TRUE(Folder_Exists(photoRoot() / "乙"));

    // A plain file with the folder's name blocks the make, so the call returns 58 with one
    // message.
    std::ofstream(photoRoot() / "丙") << "a file in the way";
    EXPECT_EQ(Folder_Make_Input("丙", "丙").number, 58);
    EXPECT_EQ(Texts().size(), 1u);
    // A backslash path that climbs out of the root is refused with 5, as the slash forms are.
    EXPECT_EQ(Folder_Make_Input("x", "..\\x").number, 5);
}

TEST_F(FolderOperations, DeletesReportWhatTheyCouldNotDelete)
{
    int relisted = 0;
    const auto work = MakeFolder("甲/現場1", 2);
    files::setReadOnly(work / "P1.jpg", true);
    // The read-only photo makes the delete fail with 70 and stays behind; the callback is passed
    // so the listing can be redrawn.
    EXPECT_EQ(Folder_Delete_PC(photoRoot() / "甲", [&] { ++relisted; }).number, 70);
    EXPECT_TRUE(File_Exists(work / "P1.jpg"));
    EXPECT_EQ(Folder_Delete_PC(photoRoot() / "無い", [&] { ++relisted; }).number, 76);
    // Only one of the two calls above ran the relisting callback.
    EXPECT_EQ(relisted, 1);
    // The photo root itself and the card's root may not be deleted; both return 5 without a
    // message.
    EXPECT_EQ(Folder_Delete_PC(photoRoot(), [&] { ++relisted; }).number, 5);
    EXPECT_EQ(Folder_Delete_PC(card(), [&] { ++relisted; }).number, 5);
    EXPECT_TRUE(Texts().empty());

    std::filesystem::create_directories(morbeck() / "甲");
    EXPECT_TRUE(Folder_Delete_BCK(morbeck() / "甲"));
    // A second delete finds nothing and returns 76; a folder outside Morbeck is refused with 5 and
    // no message, so one message remains.
    EXPECT_EQ(Folder_Delete_BCK(morbeck() / "甲").number, 76);
    EXPECT_EQ(Folder_Delete_BCK(photoRoot() / "甲").number, 5);
    EXPECT_EQ(Texts(), std::vector<std::string>{"選択フォルダが見つかりません。"});
}

TEST_F(FolderOperations, RenamesReturnTheirFailures)
{
    MakeFolder("甲");
    MakeFolder("乙", 1);
    // Renaming onto an existing folder returns 58 silently; a spaced name is trimmed before the
    // rename.
    EXPECT_EQ(EditFolder(photoRoot() / "甲", "乙").number, 58);
    EXPECT_TRUE(EditFolder(photoRoot() / "甲", " 丙 "));
    EXPECT_TRUE(Folder_Exists(photoRoot() / "丙"));
    // A new file name may not leave the file's folder.
    EXPECT_EQ(EditFile(photoRoot() / "乙" / "P1.jpg", "../x.jpg").number, 5);
    EXPECT_TRUE(EditFile(photoRoot() / "乙" / "P1.jpg", "P9.jpg"));
    EXPECT_TRUE(Texts().empty());
}

} // namespace

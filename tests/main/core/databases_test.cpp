// Opening and closing the photo database and the quality-management database.
#include "main/core/common.h"

#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

namespace stdfs = std::filesystem;

class Databases : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        common = CommonValues{};
        common.AppDir = dir_.string();
    }
    void TearDown() override { common = CommonValues{}; }
    void InstallEmptyDatabase(const stdfs::path &to)
    {
        stdfs::copy_file(stdfs::path(KESMAR_BINARY_DIR) / "Photo.mdb", to);
    }
    TempFolder tmp_;
    stdfs::path dir_ = tmp_.path();
};

TEST_F(Databases, OpenFindsThePhotoDatabaseInTheProgramFolder)
{
    InstallEmptyDatabase(dir_ / "photo.MDB"); // names ignore case, as on the original's disks
    DB_OPEN();
    EXPECT_EQ(common.PhotoDbDir, common.AppDir);
    auto rs =
        common.PhotoDb->OpenRecordset("select * from 管理情報MS where 施工者フォルダ名 = ?", {"未整理BOX"});
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("sno").AsLong(), -1);

    DB_CLOSE();
    EXPECT_FALSE(common.PhotoWs);
    EXPECT_FALSE(common.PhotoDb->IsOpen());
}

TEST_F(Databases, AMissingOrBrokenDatabaseEndsThroughTheErrorBox)
{
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "missing");
        if (broken)
            stdfs::copy_file(stdfs::path(KESMAR_SOURCE_DIR) / "CMakeLists.txt", dir_ / "Photo.mdb");
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedEndProgramTestMode endMode;
        EXPECT_THROW(DB_OPEN(), ui::ProgramEnded);
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        EXPECT_EQ(ui::MsgBoxCalls()[0].title, "DB_OPEN");
        EXPECT_EQ(ui::MsgBoxCalls()[0].text.rfind("実行時エラー ", 0), 0u);
    }
    // Opening never makes a database in place of the broken file.
    EXPECT_EQ(stdfs::file_size(dir_ / "Photo.mdb"),
              stdfs::file_size(stdfs::path(KESMAR_SOURCE_DIR) / "CMakeLists.txt"));
}

// The file is found whatever the case of its name, and the box names it as the user sees it on
// disk, not as the program asked for it.
TEST_F(Databases, TheBoxForADatabaseThatCannotBeOpenedNamesTheFileAsItIsOnDisk)
{
    const stdfs::path onDisk = dir_ / "photo.mdb";
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a text file");
        stdfs::remove_all(onDisk);
        if (folder)
            stdfs::create_directory(onDisk);
        else
            stdfs::copy_file(stdfs::path(KESMAR_SOURCE_DIR) / "CMakeLists.txt", onDisk);
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedEndProgramTestMode endMode;
        EXPECT_THROW(DB_OPEN(), ui::ProgramEnded);
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        EXPECT_EQ(ui::MsgBoxCalls()[0].text,
                  "実行時エラー 3343: データベースの形式 '" + onDisk.string() + "' を認識できません。 ");
    }
}

TEST_F(Databases, EachTakeOverOpensTheQualityDatabaseAnew)
{
    common.NKdbH = (dir_ / "qc").string();
    stdfs::create_directories(common.NKdbH);
    InstallEmptyDatabase(stdfs::path(common.NKdbH) / "品質管理.mdb");
    QC_DB_USE();
    auto first = common.QualityDb;
    QC_DB_USE();
    EXPECT_NE(common.QualityDb, first);
    EXPECT_TRUE(common.QualityDb->IsOpen());
    EXPECT_EQ(common.QualityDbDir, common.NKdbH);
}

} // namespace

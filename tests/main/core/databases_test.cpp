// Opening and closing the photo database and the quality-management database.
#include "main/core/common.h"

#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// A damaged page of the register: where it lies decides whether opening finds it or only the first
// query that reads the table does, and either way the error names the database file.
TEST_F(Databases, ADamagedTableNamesTheDatabaseFileWhereverItIsFound)
{
    const stdfs::path onDisk = dir_ / "Photo.mdb";
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "the schema's page" : "the register's page");
        stdfs::remove(onDisk);
        InstallEmptyDatabase(onDisk);
        DB_OPEN();
        const long pageSize = common.PhotoDb->OpenRecordset("pragma page_size")->FieldValue(0).AsLong();
        const long page =
            atOpen ? 1
                   : common.PhotoDb
                         ->OpenRecordset("select rootpage from sqlite_master where name = '管理情報MS'")
                         ->FieldValue(0)
                         .AsLong();
        common.PhotoDb->Close();
        common.PhotoDb.reset();
        common.PhotoWs.reset();
        {
            // The page header's first byte, the kind of page, turned into no kind there is.
            std::fstream file(onDisk, std::ios::in | std::ios::out | std::ios::binary);
            const std::streamoff at = (page - 1) * pageSize + (page == 1 ? 100 : 0);
            file.seekg(at);
            const char kind = static_cast<char>(file.get());
            file.seekp(at);
            file.put(static_cast<char>(~kind));
        }
        const std::string said = "データベース '" + onDisk.string() +
                                 "' "
                                 "を開けません。アプリケーションで認識できないデータベースであるか、またはフ"
                                 "ァイルが破損しています。";
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedEndProgramTestMode endMode;
        if (atOpen) {
            EXPECT_THROW(DB_OPEN(), ui::ProgramEnded);
            ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
            EXPECT_EQ(ui::MsgBoxCalls()[0].text, "実行時エラー 3049: " + said + " ");
            continue;
        }
        DB_OPEN();
        try {
            common.PhotoDb->OpenRecordset("select * from 管理情報MS");
            ADD_FAILURE() << "the damaged page was read";
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 3049);
            EXPECT_EQ(e.description, said);
        }
        common.PhotoDb->Close();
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

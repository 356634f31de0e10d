// A throw-away installation for the main program's tests: a program folder with a fresh
// Photo.mdb open as common.PhotoDb, a photo root with the unsorted box, and the shared values
// reset before and after. Helpers make constructor and work folders with their register rows.
#pragma once

#include "main/core/common.h"

#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class TestInstallation : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root_ / "app");
        std::filesystem::create_directories(root_ / "photo" / "未整理BOX");
        std::filesystem::copy_file(std::filesystem::path(KESMAR_BINARY_DIR) / "Photo.mdb",
                                   root_ / "app" / "Photo.mdb");
        common = CommonValues{};
        common.AppDir = (root_ / "app").string();
        common.FileDir = (root_ / "photo").string();
        common.DatDir = common.FileDir;
        common.BackDir = "D:";
        // Tests run side by side: each claims its own instance lock, so no dialog takes it for
        // a second copy of the program.
        ui::SetInstanceLockPath(root_ / "instance.lock");
        DB_OPEN();
    }
    void TearDown() override { common = CommonValues{}; }

    std::filesystem::path photoRoot() const { return root_ / "photo"; }

    // A folder under the photo root (and its parents) with `files` empty files in it.
    std::filesystem::path MakeFolder(const std::string &relative, int files = 0)
    {
        const auto dir = photoRoot() / relative;
        std::filesystem::create_directories(dir);
        for (int i = 1; i <= files; ++i)
            std::ofstream(dir / ("P" + std::to_string(i) + ".jpg")) << "x";
        return dir;
    }

    // Register rows as the program writes them.
    void AddConstructorRow(long sno, const std::string &folder, const std::string &reading,
                           const std::string &created = "20240101", const std::string &updated = "20240102")
    {
        common.PhotoDb->Execute("insert into 管理情報MS values(?,0,0,?,0,'',?,?,0,?)",
                                {sno, folder, created, updated, reading});
    }
    void AddWorkRow(long sno, long kno, const std::string &folder, const std::string &work)
    {
        common.PhotoDb->Execute("insert into 管理情報MS values(?,?,0,?,0,?,'20240101','20240101',0,'')",
                                {sno, kno, folder, work});
    }
    // The register as a database made before has it: both folder name columns ignore case.
    void MakeRegisterIgnoreCase()
    {
        common.PhotoDb->Execute("drop table 管理情報MS");
        common.PhotoDb->Execute("create table 管理情報MS (sno integer not null, kno integer not null,"
                                " 品管施工者コード integer, 施工者フォルダ名 text collate nocase,"
                                " 品管工事名コード integer, 工事名フォルダ text collate nocase,"
                                " 作成日付 text, 更新日付 text, 連動FLG integer,"
                                " ふりがな text collate nocase, primary key (sno, kno)) without rowid");
        common.PhotoDb->Execute(
            "create index 管理情報MS_フォルダ on 管理情報MS (施工者フォルダ名, 工事名フォルダ)");
    }
    void AddLedgerSlot(long sno, long kno, long pno, const std::string &file)
    {
        common.PhotoDb->Execute("insert into アルバムDT values(?,?,?,?)", {sno, kno, pno, file});
    }

    TempFolder tmp_;
    std::filesystem::path root_ = tmp_.path();
};

// Makes an installation in the folder given with one constructor of 20 works of 100 photographs
// (20 KB each, with their rows), then times the backup of the constructor (the staged copy to
// the backup drive with its CSV files written into the copy, flushed, checked and swapped in)
// and its restore (the CSV files read and checked, the staged copy back, the rows replaced in
// one transaction with the swap). Prints the best of three runs of each, in seconds:
//   backup SECONDS
//   restore SECONDS
//   bench_backup FOLDER      (the trees stay there for the outside tool's run)
#include "main/backup/ExportBackupCsv.h"
#include "main/backup/FolderOperations.h"
#include "main/backup/ImportBackupCsv.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/StagedFolder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace
{

double bestOfThree(const std::function<void()> &run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_backup FOLDER\n");
        return 2;
    }
    const fs::path dir = fs::absolute(argv[1]);
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "photo");
    fs::create_directories(dir / "card" / "Morbeck");
    fs::copy_file(fs::path(KESMAR_BINARY_DIR) / "Photo.mdb", dir / "app" / "Photo.mdb",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "drives.ini") << "E=" << (dir / "card").string() << "\nE.type=fixed\n";
    drive::setTablePath(dir / "drives.ini");
    common.AppDir = (dir / "app").string();
    common.FileDir = (dir / "photo").string();
    common.BackDir = "E:";
    DB_OPEN();

    const std::string constructor = "山田建設";
    const std::string photo(20000, 'j');
    {
        db::Transaction t(*common.PhotoDb);
        common.PhotoDb->Execute(
            "insert into 管理情報MS values(1,0,0,?,0,'','20240101','20240102',0,'やまだ')", {constructor});
        for (long kno = 1; kno <= 20; ++kno) {
            const std::string work = "現場" + std::to_string(100 + kno);
            common.PhotoDb->Execute("insert into 管理情報MS values(1,?,0,?,0,?,'20240101','20240102',0,'')",
                                    {kno, constructor, work});
            const fs::path folder = dir / "photo" / constructor / work;
            fs::create_directories(folder);
            for (long pno = 1; pno <= 100; ++pno) {
                const std::string file = "DSC" + std::to_string(kno * 1000 + pno) + ".jpg";
                std::ofstream(folder / file, std::ios::binary) << photo;
                common.PhotoDb->Execute("insert into アルバムDT values(1,?,?,?)", {kno, pno, file});
                common.PhotoDb->Execute(
                    "insert into 写真詳細DT values(1,?,?,'基礎工事','配筋状況','','','','','','')",
                    {kno, file});
            }
        }
        t.Commit();
    }

    const fs::path source = PhotoRootPath() / constructor;
    const fs::path target = BackupRootPath() / constructor;
    const double backup = bestOfThree([&] {
        files::StagedFolder staged(source, target, "kanri.csv;album.csv;detail.csv");
        if (ExportBackupCsv(1, staged.staging()).status != ExportStatus::Written)
            throw std::runtime_error("export failed");
        staged.commit();
    });
    const double restore = bestOfThree([&] {
        const ConstructorCsv csv = ReadConstructorCsv(target);
        if (!CheckConstructorCsv(csv, 1, constructor, true).empty())
            throw std::runtime_error("refused");
        files::StagedFolder staged(target, source, "kanri.csv;album.csv;detail.csv");
        db::Transaction t(*common.PhotoDb);
        common.PhotoDb->Execute("delete from アルバムDT where sno = 1");
        common.PhotoDb->Execute("delete from 写真詳細DT where sno = 1");
        ImportBackupCsv(1, csv);
        staged.swap();
        t.Commit();
        staged.finish();
    });
    std::printf("backup %.4f\nrestore %.4f\n", backup, restore);
    return 0;
}

// Makes an installation in the folder given with one constructor of 20 works of 100 photographs
// (20 KB each, with their rows), then times the backup of the constructor (the staged copy to
// the backup drive with its CSV files written into the copy, flushed, checked and swapped in)
// and its restore (the CSV files read and checked, the staged copy back, the rows replaced in
// one transaction with the swap), each until it reports, and the removal of the former tree
// that follows the report. Prints the best of three runs of each, in seconds:
//   backup SECONDS
//   restore SECONDS
//   backup-removal SECONDS
//   restore-removal SECONDS
//   bench_backup FOLDER      (the trees stay there for the outside tool's run)
#include "main/backup/ExportBackupCsv.h"
#include "main/backup/FolderOperations.h"
#include "main/backup/ImportBackupCsv.h"
#include "main/core/common.h"

#include "bench/common/BackupInstallation.h"

#include "platform/fs/StagedFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace
{

double secondsOf(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of five runs of `operation`, which reports once its copy is in place and returns
// the former tree; the removal of that tree after the report is timed apart (its median in
// `removal`).
double medianOfFive(const std::function<fs::path()> &operation, double &removal)
{
    // A first run, untimed, so that every timed one replaces a former tree.
    files::removeRetiredTrees({operation()});
    std::vector<double> runs, removals;
    for (int i = 0; i < 5; ++i) {
        fs::path retired;
        runs.push_back(secondsOf([&] { retired = operation(); }));
        if (retired.empty())
            throw std::runtime_error("no former tree");
        removals.push_back(secondsOf([&] { files::removeRetiredTrees({retired}); }));
    }
    std::sort(runs.begin(), runs.end());
    std::sort(removals.begin(), removals.end());
    removal = removals[2];
    return runs[2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_backup FOLDER\n");
        return 2;
    }
    const fs::path dir = fs::absolute(argv[1]);
    MakeBackupInstallation(dir);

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
    double backupRemoval = 0, restoreRemoval = 0;
    const double backup = medianOfFive(
        [&] {
            files::StagedFolder staged(source, target, "kanri.csv;album.csv;detail.csv");
            if (ExportBackupCsv(1, staged.staging()).status != ExportStatus::Written)
                throw std::runtime_error("export failed");
            staged.swap();
            return staged.finishLeavingRetired();
        },
        backupRemoval);
    const double restore = medianOfFive(
        [&] {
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
            return staged.finishLeavingRetired();
        },
        restoreRemoval);
    std::printf("backup %.4f\nrestore %.4f\nbackup-removal %.4f\nrestore-removal %.4f\n", backup, restore,
                backupRemoval, restoreRemoval);
    return 0;
}

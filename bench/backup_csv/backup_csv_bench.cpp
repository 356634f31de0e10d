// Makes an installation in the folder given with one constructor of 200 works and 20,000
// photographs (a ledger slot and a detail row each) and their 200 work folders in the backup,
// then writes its three CSV files with ExportBackupCsv five times and prints the median, min and
// max seconds.
//   bench_backup_csv FOLDER      (the database stays there for the outside tool's run)
#include "main/backup/ExportBackupCsv.h"
#include "main/core/common.h"

#include "bench/common/BackupInstallation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_backup_csv FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute(argv[1]);
    MakeBackupInstallation(dir);

    const std::string constructor = "山田建設";
    {
        db::Transaction t(*common.PhotoDb);
        common.PhotoDb->Execute(
            "insert into 管理情報MS values(1,0,0,?,0,'','20240101','20240102',0,'やまだ')", {constructor});
        for (long kno = 1; kno <= 200; ++kno) {
            const std::string work = "現場" + std::to_string(1000 + kno);
            common.PhotoDb->Execute("insert into 管理情報MS values(1,?,0,?,0,?,'20240101','20240102',0,'')",
                                    {kno, constructor, work});
            fs::create_directories(dir / "card" / "Morbeck" / constructor / work);
            for (long pno = 1; pno <= 100; ++pno) {
                const std::string file = "DSC" + std::to_string(kno * 1000 + pno) + ".jpg";
                common.PhotoDb->Execute("insert into アルバムDT values(1,?,?,?)", {kno, pno, file});
                common.PhotoDb->Execute(
                    "insert into 写真詳細DT values(1,?,?,'基礎工事','配筋状況','','','','','','')",
                    {kno, file});
            }
        }
        t.Commit();
    }

    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const ExportResult r = ExportBackupCsv(1);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r.status != ExportStatus::Written) {
            std::fprintf(stderr, "export failed: %s\n", r.failure.c_str());
            return 1;
        }
        runs.push_back(s);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("%.3f %.3f %.3f\n", runs[2], runs[0], runs[4]);
    DB_CLOSE();
    return 0;
}

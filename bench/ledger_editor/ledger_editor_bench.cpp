// The ledger editor on a large work: opening it by a tree click, paging the strip and the
// ledger through all their pages, saving the full ledger; beside it the same ten thumbnails
// decoded by the imaging layer alone, by an independent decoder (libjpeg-turbo's djpeg -scale
// 1/4, the floor) and by ImageMagick, both timed as whole processes, `ls` of the folder, and the
// sqlite3 tool writing the ledger's rows in one transaction.
//
//   bench_ledger_editor WORKDIR PHOTOS   (prints one line of key=value figures per measurement;
//                                         "-" for a figure whose tool failed)
#include "main/core/common.h"
#include "main/ledger/frmKesmarDat.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "platform/ui/ui.h"

#include "bench/common/Measure.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using bench::Clock;
using bench::PeakKb;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(Clock::time_point from)
{
    return bench::MsSince(from);
}

void Report(const char *name, const std::vector<double> &ms, const std::vector<double> &decodes)
{
    if (std::any_of(ms.begin(), ms.end(), [](double v) { return std::isnan(v); })) {
        std::printf("%s median_ms=- decodes=- runs=%zu\n", name, ms.size());
        return;
    }
    std::printf("%s median_ms=%.3f decodes=%.0f runs=%zu\n", name, Median(ms), Median(decodes), ms.size());
}

// Times `step` `runs` times, with the decodes it started.
void Measure(const char *name, int runs, const std::function<void()> &step)
{
    std::vector<double> ms, decodes;
    for (int i = 0; i < runs; ++i) {
        imaging::ResetDecodeCount();
        const auto start = Clock::now();
        step();
        ms.push_back(Ms(start));
        decodes.push_back(static_cast<double>(imaging::DecodeCount()));
    }
    Report(name, ms, decodes);
}

// The tool's whole run in milliseconds; NaN when it did not start or did not end well.
double RunTool(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess tool;
    const auto start = Clock::now();
    tool.start(program, args);
    if (!input.isEmpty()) {
        tool.write(input);
        tool.closeWriteChannel();
    }
    const bool ended = tool.waitForFinished(600000);
    const double ms = Ms(start);
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0
               ? ms
               : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WORKDIR PHOTOS\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path root = argv[1];
    const int photos = std::atoi(argv[2]);
    const std::string ctor = "ベンチ建設", work = "現場" + std::to_string(photos);
    const fs::path folder = root / "photo" / ctor / work;

    // The work's photographs, 640 x 480 as intake makes them, each a little different.
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        for (int i = 1; i <= photos; ++i) {
            QImage image(640, 480, QImage::Format_RGB888);
            for (int y = 0; y < 480; ++y) {
                uchar *line = image.scanLine(y);
                for (int x = 0; x < 640; ++x) {
                    line[x * 3] = static_cast<uchar>(x + i);
                    line[x * 3 + 1] = static_cast<uchar>(y * 2 + i * 3);
                    line[x * 3 + 2] = static_cast<uchar>((x ^ y) + i * 7);
                }
            }
            char name[32];
            std::snprintf(name, sizeof name, "写真%04d.jpg", i);
            image.save(QString::fromStdString((folder / name).string()), "JPEG", 75);
        }
    }
    fs::create_directories(root / "photo" / "未整理BOX");
    // A work's photographs come in long before it is paged through; a folder changed in the last
    // second is listed afresh on every page change, which is not what a clerk's day looks like.
    QThread::msleep(1100);
    common = CommonValues{};
    common.AppDir = (root / "app").string();
    common.FileDir = (root / "photo").string();
    common.DatDir = common.FileDir;
    ui::SetInstanceLockPath(root / "instance.lock");
    DB_OPEN();
    common.PhotoDb->Execute("delete from アルバムDT");
    common.PhotoDb->Execute("delete from 写真詳細DT");
    common.PhotoDb->Execute("delete from 管理情報MS where sno = 1");
    common.PhotoDb->Execute("insert into 管理情報MS values(1,0,0,?,0,'','20260101','20260101',0,'')", {ctor});
    common.PhotoDb->Execute("insert into 管理情報MS values(1,1,0,?,0,?,'20260101','20260101',0,'')",
                            {ctor, work});
    std::vector<std::string> names;
    for (const auto &name : files::listFiles(folder, "*.jpg"))
        names.push_back(name);
    {
        db::Transaction t(*common.PhotoDb);
        for (const std::string &name : names)
            common.PhotoDb->Execute("insert into 写真詳細DT values(1,1,?,'工種','種別','','','','','','')",
                                    {name});
        for (int pno = 1; pno <= 300; ++pno)
            common.PhotoDb->Execute("insert into アルバムDT values(1,1,?,?)",
                                    {pno, names[static_cast<std::size_t>(pno - 1) % names.size()]});
        t.Commit();
    }

    common.CurrentConstructor = ctor;
    frmKesmarDat editor;
    editor.show();
    const std::string key = ctor + "\\" + work;
    auto click = [&] {
        for (QTreeWidgetItemIterator it(editor.Tree().TreeView1); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toByteArray().toStdString() == key) {
                editor.Tree().TreeView1->scrollToItem(*it);
                QTest::mouseClick(editor.Tree().TreeView1->viewport(), Qt::LeftButton, {},
                                  editor.Tree().TreeView1->visualItemRect(*it).center());
            }
    };
    Measure("open_work_by_click", 9, click);

    const long stripPages = (static_cast<long>(names.size()) + 9) / 10;
    std::vector<double> stripMs, stripDecodes;
    for (long p = 1; p < stripPages; ++p) {
        imaging::ResetDecodeCount();
        const auto start = Clock::now();
        editor.Strip().CmdGazouUp->click();
        stripMs.push_back(Ms(start));
        stripDecodes.push_back(static_cast<double>(imaging::DecodeCount()));
    }
    Report("strip_page_change", stripMs, stripDecodes);

    std::vector<double> pageMs, pageDecodes;
    for (int p = 1; p < 100; ++p) {
        imaging::ResetDecodeCount();
        const auto start = Clock::now();
        editor.Pages().CmdDaichouUp->click();
        pageMs.push_back(Ms(start));
        pageDecodes.push_back(static_cast<double>(imaging::DecodeCount()));
    }
    Report("ledger_page_change", pageMs, pageDecodes);

    Measure("save_full_ledger", 5, [&] {
        editor.Pages().LedgerDirty = 1;
        editor.Toolbar1->Click("Hozon");
    });

    // The same ten thumbnails decoded by the imaging layer alone.
    std::vector<std::string> ten(names.end() - std::min<std::size_t>(10, names.size()), names.end());
    Measure("imaging_10_thumbnails", 9, [&] {
        for (const std::string &name : ten)
            imaging::LoadForDisplay((folder / name).string(), QSize(160, 120));
    });
    // The outside decoders, timed whole, their process starts included (a start measured apart
    // and subtracted came out at or below zero on a busy machine): ImageMagick decodes every
    // photograph of the work in one process, as many as the strip's pages decode here, so that
    // its start weighs on each ten as little as ours does; djpeg decodes one file a process, so
    // the same ten take ten of its starts. Both are given per ten photographs.
    std::vector<fs::path> all;
    for (const std::string &name : names)
        all.push_back(folder / name);
    QStringList convertArgs{"-define", "jpeg:size=160x120"};
    for (const fs::path &f : all)
        convertArgs << QString::fromStdString(f.string());
    convertArgs << "-resize"
                << "160x120!"
                << "null:";
    QStringList djpegArgs{"-c", "for f; do djpeg -scale 1/4 -outfile /dev/null \"$f\" || exit 1; done", "sh"};
    for (const std::string &name : ten)
        djpegArgs << QString::fromStdString((folder / name).string());
    const double perTen = 10.0 / static_cast<double>(std::max<std::size_t>(all.size(), 1));
    std::vector<double> imagemagick, djpeg, ls, sqlite;
    for (int i = 0; i < 5; ++i) {
        imagemagick.push_back(RunTool("convert", convertArgs) * perTen);
        djpeg.push_back(RunTool("sh", djpegArgs));
        ls.push_back(RunTool("ls", {QString::fromStdString(folder.string())}));
    }
    QByteArray script = "begin;\ndelete from アルバムDT where sno = 1 and kno = 1;\n";
    for (int pno = 1; pno <= 300; ++pno)
        script += QString("insert into アルバムDT values(1,1,%1,'%2');\n")
                      .arg(pno)
                      .arg(QString::fromStdString(names[static_cast<std::size_t>(pno - 1) % names.size()]))
                      .toUtf8();
    script += "commit;\n";
    for (int i = 0; i < 5; ++i)
        sqlite.push_back(RunTool("sqlite3", {QString::fromStdString(common.AppDir + "/Photo.mdb")}, script));
    Report("imagemagick_10_thumbnails", imagemagick, {0});
    Report("djpeg_floor_10_thumbnails", djpeg, {0});
    Report("ls_folder", ls, {0});
    Report("sqlite3_300_rows", sqlite, {0});
    std::printf("peak_kb=%ld\n", PeakKb());
    return 0;
}

// The view's import and drawing of page books, timed inside the process.
//   bench_view_draw pages DPI OUT.pdf BOOK...   every book's first sheet imported, laid out and
//                                               drawn to one PDF: seconds for the import, the
//                                               layout and the drawing, and the peak memory
//   bench_view_draw empty BOOK                  writes a book of one empty sheet
//   bench_view_draw dense BOOK [ROWS]           writes a book of ROWS x 50 dense cells (formats,
//                                               merges, borders, fills) on one sheet; 400 rows
//                                               (20,000 cells) unless given
//   bench_view_draw perpage DPI OUT.pdf BOOK    that book drawn: the import, then each page's
//                                               seconds (median and worst), the peak memory at
//                                               the first page and at the last
#include "engine/control/viewer/ControlView.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

#include "bench/common/Measure.h"


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using bench::Clock;
using bench::PeakKb;
using bench::Since;

struct Run {
    view::XlsView view{sheltra::NewFacadeBookReader()};
    std::unique_ptr<view::PrinterAccess> device;
    explicit Run(int dpi) : device(sheltra::NewWholePaperDevice(dpi))
    {
        view.printers = device.get();
        view.hasPrinterSettings = true;
        view.printerName = "bench";
    }
};

std::string FirstSheet(const char *path)
{
    char name[256] = {};
    const int b = ReadBookEntry(path);
    if (b >= 0) {
        GetSheetNameEngine(b, 0, name, sizeof name);
        FreeBook(b);
    }
    return name;
}

int Dense(const char *path, int rows)
{
    const int b = CreateBookEntry(path, 1, 97);
    if (b < 0)
        return 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 50; ++c) {
            if ((r * 7 + c) % 3 == 0)
                PutCellDouble(b, 0, c, r, r * 1.25 + c);
            else
                PutCellString(b, 0, c, r, ("t" + std::to_string(r) + "." + std::to_string(c)).c_str());
        }
    PutBoxLattice(b, 0, 0, 0, 49, rows - 1, 1 | 8 << 8);
    for (int r = 0; r + 2 < rows; r += 4) {
        XfRequest fill;
        ResetXfRequest(&fill);
        fill.backColor = std::int16_t(22 + r % 20);
        fill.pattern = std::int16_t(1 + r % 17);
        ApplyXfToRange(b, 0, 0, r, 49, r, &fill);
        XfRequest merge;
        ResetXfRequest(&merge);
        merge.merge = 1;
        merge.hAlign = 2;
        ApplyXfToRange(b, 0, 2, r + 1, 4, r + 2, &merge);
    }
    const int written = WriteBook(b);
    FreeBook(b);
    return written == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "dense" && (argc == 3 || argc == 4)) {
        const int rows = argc == 4 ? std::atoi(argv[3]) : 400;
        if (rows < 4 || rows > 65536) {
            std::fprintf(stderr, "bench_view_draw: rows from 4 to 65536\n");
            return 64;
        }
        return Dense(argv[2], rows);
    }
    if (mode == "empty" && argc == 3) {
        const int b = CreateBookEntry(argv[2], 1, 97);
        const int written = b >= 0 ? WriteBook(b) : -1;
        if (b >= 0)
            FreeBook(b);
        return written == 0 ? 0 : 1;
    }
    if ((mode != "pages" || argc < 5) && (mode != "perpage" || argc != 5)) {
        std::fprintf(stderr, "usage: bench_view_draw pages DPI OUT.pdf BOOK... | dense BOOK [ROWS] | perpage "
                             "DPI OUT.pdf BOOK\n");
        return 64;
    }
    const int dpi = std::atoi(argv[2]);
    Run run(dpi);
    view::XlsView &view = run.view;

    const auto start = Clock::now();
    view.PrepareOutput(-1);
    view.ClearSheets();
    for (int i = 4; i < argc; ++i)
        view.AddViewSheet(argv[i], FirstSheet(argv[i]), -1, "");
    const double import = Since(start);
    const auto layoutStart = Clock::now();
    view.FinishSheets();
    const double layout = Since(layoutStart);
    const long importPeak = PeakKb();

    gdi::PdfDocument pdf(argv[3], dpi, dpi);
    std::vector<double> pageSeconds;
    long firstPagePeak = 0;
    bool whole = true;
    const auto drawStart = Clock::now();
    for (int page = 1; page <= view.totalPages; ++page) {
        const auto pageStart = Clock::now();
        view.SelectPage(page);
        gdi::Painter dc(
            pdf.StartPage(view.currentSheet->paperWidthPixels, view.currentSheet->paperHeightPixels));
        whole = view.DrawHeadFoot(dc) && whole;
        whole = view.DrawPage(dc, nullptr) && whole;
        pageSeconds.push_back(Since(pageStart));
        if (page == 1)
            firstPagePeak = PeakKb();
    }
    const bool finished = pdf.Finish();
    const double draw = Since(drawStart);
    std::sort(pageSeconds.begin(), pageSeconds.end());
    const double median = pageSeconds.empty() ? 0 : pageSeconds[pageSeconds.size() / 2];
    const double worst = pageSeconds.empty() ? 0 : pageSeconds.back();
    std::printf("pages=%d import=%.6f layout=%.6f draw=%.6f median_page=%.6f worst_page=%.6f "
                "peak_import_kb=%ld peak_first_page_kb=%ld peak_kb=%ld\n",
                view.totalPages, import, layout, draw, median, worst, importPeak, firstPagePeak, PeakKb());
    return whole && finished ? 0 : 1;
}

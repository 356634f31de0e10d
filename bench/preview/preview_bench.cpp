// The preview window painting a ledger-like book, offscreen, timed inside the process.
//   bench_preview book BOOK PAGES      writes a book of PAGES pages through the engine, a sheet a
//                                      page (as the report control makes a page book a page):
//                                      three blocks of eight rows, 16 texts a block (48 a page)
//                                      beside a photograph's place, ruled, with a page header
//   bench_preview run BOOK OUT.pdf PAGES W H
//                                      imports the book into the view, places three photographs a
//                                      page (camera-like JPEGs, canvas chains in the view's
//                                      picture file), writes every page to OUT.pdf through the
//                                      PDF backend at 600 dpi, then in the preview window with a
//                                      client area of W x H: the paint after each page change at
//                                      page fit and at 200 %, and after each change of zoom
//                                      between them; medians and worsts in milliseconds, the
//                                      zoomed paper sizes, the resident memory over the pages
#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/viewer/ControlView.h"
#include "engine/view/PreviewWindow.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/PageSetup.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"
#include "tests/support/MakeJpeg.h"

#include "bench/common/Measure.h"

#include <QApplication>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using bench::Clock;
using bench::MsSince;
using bench::PeakKb;

// Both modes depend on this count: MakeBook lays each block's labels in rows block*kRowsPerBlock
// to block*kRowsPerBlock+7, and Run anchors each block's photograph at that same first row, so the
// two layouts line up only while they share it.
constexpr int kRowsPerBlock = 8;
constexpr int kBlocksPerPage = 3;

// Reads the second field of /proc/self/statm (resident pages) and converts it to KiB. With
// 4096-byte pages the factor is 4, so 25000 resident pages give 100000. If the file cannot be
// read, both fields stay 0 and the result is 0.
long ResidentKb()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Writes PAGES sheets into one book and returns 0 only when WriteBook succeeds. It returns 1 if
// the book cannot be created or written.
int MakeBook(const char *path, int pages)
{
    // One sheet a page, as the report control makes one output page a page.
    const int b = CreateBookEntry(path, pages, 97);
    // Nothing has been allocated yet, so returning here leaves no book to free.
    if (b < 0)
        return 1;
    const char *labels[kRowsPerBlock] = {"工事名",   "工種", "測点", "撮影日",
                                         "撮影箇所", "設計", "実測", "備考"};
    for (int p = 0; p < pages; ++p) {
        PutColWidthEngine(b, p, 0, 0, 3400);
        PutColWidthEngine(b, p, 1, 1, 1000);
        PutColWidthEngine(b, p, 2, 2, 2400);
        SetMargin2Engine(b, p, 15, 15, 18, 15, 8, 8);
        // The header text goes through the same CP932 conversion as every cell string, because the
        // engine takes text in that encoding.
        SetHeaderFooterEngine(b, p, text::toCp932("工事写真台帳").c_str(), nullptr, "&P / &N", 0);
        for (int block = 0; block < kBlocksPerPage; ++block) {
            // Gives row ranges 0-7, 8-15 and 16-23 for blocks 0, 1 and 2.
            const int first = block * kRowsPerBlock;
            for (int i = 0; i < kRowsPerBlock; ++i) {
                const int row = first + i;
                PutRowHeightEngine(b, p, row, 27.0);
                PutCellString(b, p, 1, row, text::toCp932(labels[i]).c_str());
                std::string value;
                // The values vary by page and block so pages are not identical. For p=4 and
                // block=2, case 0 gives "市道5号線…", case 2 gives "No.14+12.5" and case 6 gives "t =
                // 51 mm", since (4+2)%5 is 1.
                switch (i) {
                case 0:
                    value = "市道" + std::to_string(p % 17 + 1) + "号線 舗装補修工事";
                    break;
                case 1:
                    value = "舗装工 表層 (" + std::to_string(block + 1) + ")";
                    break;
                case 2:
                    value = "No." + std::to_string(p * 3 + block) + "+12.5";
                    break;
                case 3:
                    value = "令和6年" + std::to_string(p % 12 + 1) + "月" + std::to_string(block + 10) + "日";
                    break;
                case 4:
                    value = "起点側 左車線 " + std::to_string(block * 20 + p % 20) + " m";
                    break;
                case 5:
                    value = "t = 50 mm";
                    break;
                case 6:
                    value = "t = " + std::to_string(50 + (p + block) % 5) + " mm";
                    break;
                default:
                    value = "監督員立会";
                    break;
                }
                PutCellString(b, p, 2, row, text::toCp932(value).c_str());
            }
            // Rules the label and value columns (1-2) as a lattice and only outlines column 0, the
            // photograph's place, over the same eight rows. Both calls use the same style value.
            PutBoxLattice(b, p, 1, first, 2, first + kRowsPerBlock - 1, 1 | 8 << 8);
            PutBoxOutline(b, p, 0, first, 0, first + kRowsPerBlock - 1, 1 | 8 << 8);
        }
    }
    // The book is freed whether or not the write succeeded.
    const int written = WriteBook(b);
    FreeBook(b);
    return written == 0 ? 0 : 1;
}

// A camera-like picture: soft shapes, texture and noise (a flat picture decodes unusually fast).
std::vector<std::uint8_t> MakePhoto(int width, int height, unsigned seed)
{
    // Each seed gives its own noise sequence and phase, so every photograph in a run differs. Run
    // passes p*3+block as the seed.
    unsigned noise = seed * 2654435761u + 1;
    const double phase = seed % 97 * 0.1;
    // The callback fills one line at a time with three bytes per pixel, as the indexing below
    // shows.
    return MakeJpegOf(width, height, 90, [&](int line, unsigned char *row) {
        const double y = double(line) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            noise = noise * 1103515245u + 12345u;
            // The noise term lies in -12..11 and is added equally to all three channels.
            const int n = int((noise >> 16) % 24) - 12;
            // The sky edge wanders between 0.3 and 0.5 of the height, following a sine across the
            // width.
            const bool sky = y < 0.4 + 0.1 * std::sin(u * 7 + phase);
            const double texture = 30 * std::sin(x * 0.21 + phase) * std::sin(line * 0.17);
            const int r = int(sky ? 120 + 80 * y : 90 + texture + 60 * u) + n;
            const int g = int(sky ? 160 + 60 * y : 85 + texture * 0.8) + n;
            const int b = int(sky ? 220 - 40 * u : 70 + texture * 0.5 + 30 * y) + n;
            // Each channel is clamped to 0..255 before it is narrowed to a byte.
            row[std::size_t(x) * 3] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        }
    });
}

// Milliseconds of one kind of paint, kept so their median and worst can be reported.
struct Series {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    // Sorts in place, which is why it is not const. An even count averages the two middle values,
    // so {3,1,2,4} gives (2+3)/2 = 2.5. An empty series gives 0.
    double Median()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty()      ? 0
               : ms.size() % 2 ? ms[ms.size() / 2]
                               : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    }
    double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// main has already checked that there are exactly seven arguments. The QApplication is made here,
// before any widget.
int Run(int argc, char **argv)
{
    const char *book = argv[2], *pdfPath = argv[3];
    const int pages = std::atoi(argv[4]);
    const int clientWidth = std::atoi(argv[5]), clientHeight = std::atoi(argv[6]);
    QApplication app(argc, argv);

    // The view reads the book through the engine's reader and measures paper with a 600 dpi
    // device. Canvas chains resolve through the local reader, which must stay alive while the view
    // draws.
    view::XlsView view{sheltra::NewFacadeBookReader()};
    const std::unique_ptr<view::PrinterAccess> device = sheltra::NewWholePaperDevice(600);
    view.printers = device.get();
    view.hasPrinterSettings = true;
    view.printerName = "bench";
    sheltra::CanvasChainReader chains;
    view.canvasItems = &chains;

    // The import time covers everything from PrepareOutput through FinishSheets.
    auto start = Clock::now();
    view.PrepareOutput(-1);
    view.ClearSheets();
    // Every sheet of the one book, read once (index 0 opens it, the closing lays the pages out).
    for (int sheet = 0; sheet < pages; ++sheet)
        view.AddViewSheet(book, "Sheet" + std::to_string(sheet + 1), sheet, "");
    view.FinishSheets();
    if (view.totalPages <= 0 || view.sheetCount == 0) {
        std::fprintf(stderr, "bench_preview: the book has no pages\n");
        return 1;
    }
    const double importMs = MsSince(start);

    // Three photographs a page, each in its block's first row, 66 x 49.5 mm from 3 mm in.
    start = Clock::now();
    std::size_t photoBytes = 0;
    // Sheet p gets seeds p*3 to p*3+2, so 10 pages need 30 distinct 1280 x 960 JPEGs. photoBytes
    // totals them for photo_mb.
    for (int p = 0; p < view.sheetCount; ++p)
        for (int block = 0; block < kBlocksPerPage; ++block) {
            view::ViewSheet &sheet = *view.sheets[std::size_t(p)];
            view::CanvasItem item;
            item.code = view::kCanvasDraw;
            item.x = 300, item.y = 300, item.width = 6600, item.height = 4950;
            const auto bytes = MakePhoto(1280, 960, unsigned(p * kBlocksPerPage + block));
            photoBytes += bytes.size();
            item.picture = std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, bytes});
            std::int32_t position = -1;
            // WriteData stores the item in the view's picture file and sets position to its place
            // there. The canvas group added below refers to the picture by that position and by
            // the block's first row.
            if (sheltra::WriteData(item, position, *view.pictureFile) != 0) {
                std::fprintf(stderr, "bench_preview: the picture file refused a photograph\n");
                return 1;
            }
            *sheet.canvasGroups.At(sheet.canvasGroups.Count()) =
                view::CanvasGroup{view::kCanvasDraw, 0, block * kRowsPerBlock, position};
        }
    const double photosMs = MsSince(start);

    view::PreviewWindow window(view);
    window.show();
    // The first resize is a guess; the second adds the gap between the wanted and the actual
    // client size. Wanting 800x600 from a client of 820x610 adds (-20,-10), which yields a W x H
    // client area.
    window.resize(clientWidth + 40, clientHeight + 40);
    window.resize(window.size() + QSize(clientWidth, clientHeight) - window.ClientSize());
    app.processEvents();
    // Page 1 is painted once at page fit before any timing, so the first timed paint is not the
    // window's first paint. The fit paper size is read here as well.
    window.SetZoom(view::kZoomPageFit);
    window.ShowPage(1);
    window.viewport()->repaint();
    // Paper pixels scaled by the effective zoom percent, using integer division. For example, 4961
    // pixels at 15 % gives 744.
    const auto paperSize = [&] {
        return std::to_string(view.currentSheet->paperWidthPixels * view.effectiveZoom / 100) + "x" +
               std::to_string(view.currentSheet->paperHeightPixels * view.effectiveZoom / 100);
    };
    const std::string fitSize = paperSize();

    Series fitPage, zoomTo200, zoomToFit, page200;
    long firstKb = 0, middleKb = 0, lastKb = 0, mostKb = 0;
    // For each page, the page change at fit, the zoom to 200 % and the zoom back are each timed,
    // with repaint() forcing the paint to happen inside the interval. Resident memory is sampled
    // once per page. The middle page is (total+1)/2, which is 4 for both 7 and 8 pages.
    for (int page = 1; page <= view.totalPages; ++page) {
        auto t = Clock::now();
        window.ShowPage(page);
        window.viewport()->repaint();
        fitPage.Add(MsSince(t));
        t = Clock::now();
        window.SetZoom(200);
        window.viewport()->repaint();
        zoomTo200.Add(MsSince(t));
        t = Clock::now();
        window.SetZoom(view::kZoomPageFit);
        window.viewport()->repaint();
        zoomToFit.Add(MsSince(t));
        const long kb = ResidentKb();
        mostKb = std::max(mostKb, kb);
        if (page == 1)
            firstKb = kb;
        if (page == (view.totalPages + 1) / 2)
            middleKb = kb;
        lastKb = kb;
    }
    // The second pass times page changes while staying at 200 %.
    window.SetZoom(200);
    const std::string size200 = paperSize();
    for (int page = 1; page <= view.totalPages; ++page) {
        const auto t = Clock::now();
        window.ShowPage(page);
        window.viewport()->repaint();
        page200.Add(MsSince(t));
        mostKb = std::max(mostKb, ResidentKb());
    }
    // Replaces the first pass's last reading with the one taken after the 200 % pass.
    lastKb = ResidentKb();

    // The same pages on paper, as printing draws them.
    start = Clock::now();
    {
        // The scope closes before pdfMs is taken, so destroying the document is part of the PDF
        // time.
        gdi::PdfDocument pdf(pdfPath, view.dpiX, view.dpiY);
        for (int page = 1; page <= view.totalPages; ++page) {
            // Each PDF page takes the selected sheet's paper size in pixels and is drawn the way
            // printing draws it: header and footer first, then the page.
            view.SelectPage(page);
            gdi::Painter dc(
                pdf.StartPage(view.currentSheet->paperWidthPixels, view.currentSheet->paperHeightPixels));
            view.DrawHeadFoot(dc);
            view.DrawPage(dc, nullptr);
        }
        if (!pdf.Finish()) {
            std::fprintf(stderr, "bench_preview: the PDF could not be written\n");
            return 1;
        }
    }
    const double pdfMs = MsSince(start);

    // Prints one line of key=value pairs. photo_mb is the sum of the JPEG sizes divided by
    // 1048576.
    std::printf("pages=%d import_ms=%.1f photos_ms=%.1f photo_mb=%.1f pdf_ms=%.1f fit_size=%s size200=%s "
                "fit_page_median=%.3f fit_page_worst=%.3f page200_median=%.3f page200_worst=%.3f "
                "zoom200_median=%.3f zoom200_worst=%.3f zoomfit_median=%.3f zoomfit_worst=%.3f "
                "rss_first_kb=%ld rss_middle_kb=%ld rss_last_kb=%ld rss_most_kb=%ld peak_kb=%ld\n",
                view.totalPages, importMs, photosMs, photoBytes / 1048576.0, pdfMs, fitSize.c_str(),
                size200.c_str(), fitPage.Median(), fitPage.Worst(), page200.Median(), page200.Worst(),
                zoomTo200.Median(), zoomTo200.Worst(), zoomToFit.Median(), zoomToFit.Worst(), firstKb,
                middleKb, lastKb, mostKb, PeakKb());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Anything other than "book" with 4 arguments or "run" with 7 falls through to the usage
    // message and exit code 64.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "book" && argc == 4)
        return MakeBook(argv[2], std::atoi(argv[3]));
    if (mode == "run" && argc == 7)
        return Run(argc, argv);
    std::fprintf(stderr, "usage: bench_preview book BOOK PAGES | run BOOK OUT.pdf PAGES WIDTH HEIGHT\n");
    return 64;
}

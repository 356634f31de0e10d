// xlsview [--dpi N] (--pdf FILE | --png DIR) BOOK[:SHEET]... [--picture CELL=JPEG,W,H]
// xlsview --print QUEUE [--pages RANGE] [--copies N] [--collate] BOOK[:SHEET]...
//
// Pages workbooks through the report engine's view, header and footer included, onto a PDF file
// or into one PNG file a page (DIR/page-001.png ...), on a device that prints the whole paper at
// N dots per inch (300 for a PDF, 96 for PNG files unless given); or prints them on a print
// queue as the report control prints (laid out for that queue, one job per run of paper and
// orientation, titled with the first book's name). Without a sheet name every sheet of the book
// is paged, in order. Exit status 0; 1 when a page could not be drawn whole, the output not
// written or the print refused or stopped (the reason on stderr); 2 when no page came out of the
// books; 64 for a wrong command line.
#include "engine/control/ControlView.h"
#include "engine/control/ControlViewPrint.h"
#include "engine/control/ErrorTable.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kUsageStatus = 64;

struct Source {
    std::string path;
    std::vector<std::string> sheets; // code page 932
};

// The sheets of a book in order; empty when it cannot be read.
std::vector<std::string> SheetNames(const std::string &path)
{
    std::vector<std::string> names;
    const int book = ReadBookEntry(path.c_str());
    if (book < 0)
        return names;
    char name[256];
    for (int n = 0; n < 256 && GetSheetNameEngine(book, n, name, sizeof name) == 0; ++n)
        names.emplace_back(name);
    FreeBook(book);
    return names;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: xlsview [--dpi N] (--pdf FILE | --png DIR) BOOK[:SHEET]... "
                 "[--picture CELL=JPEG,W,H]\n"
                 "       xlsview --print QUEUE [--pages RANGE] [--copies N] [--collate] BOOK[:SHEET]...\n");
    return kUsageStatus;
}

// Progress on stderr; nothing asks to stop.
class ShellPrintHost final : public sheltra::PrintHost
{
  public:
    bool ProgressDialog() override { return false; }
    bool Progress(int count, int total) override
    {
        std::fprintf(stderr, "xlsview: printing page %d of %d\n", count, total);
        return false;
    }
    void SetProgressWindow(win::HWND) override {}
};

// Prints the view's pages on the queue through the report control's print path.
int PrintOnQueue(view::XlsView &view, const std::string &queue, const std::string &documentName,
                 const std::string &pages, long copies, bool collate)
{
    // The print path's message boxes (a queue that cannot be opened) go to stderr.
    ui::SetMsgBoxResponder([](const ui::MsgBoxCall &call) {
        std::fprintf(stderr, "xlsview: %s\n", call.text.c_str());
        return ui::vbOK;
    });
    if (collate) {
        view.printerSettings.collate = 1;
        view.printerSettings.fields |= print::kFieldCollate;
    }
    ShellPrintHost host;
    std::string reason;
    const std::string title = text::toCp932(documentName, true);
    const int result = sheltra::PrintView(view, host, title.c_str(), pages.empty() ? nullptr : pages.c_str(),
                                          copies, 0, &reason);
    if (result != 0) {
        std::fprintf(stderr, "xlsview: %s: %s%s%s\n", queue.c_str(),
                     sheltra::ErrorMessageUtf8(result).c_str(), reason.empty() ? "" : ": ", reason.c_str());
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    int dpi = 0;
    std::string pdfPath, pngFolder, queue, pages;
    long copies = 1;
    bool collate = false;
    std::vector<Source> sources;
    std::vector<std::string> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--dpi" || arg == "--pdf" || arg == "--png" || arg == "--picture" || arg == "--print" ||
             arg == "--pages" || arg == "--copies") &&
            i + 1 >= argc)
            return Usage();
        if (arg == "--dpi") {
            dpi = std::atoi(argv[++i]);
            if (dpi < 24 || dpi > 2400)
                return Usage();
        } else if (arg == "--pdf") {
            pdfPath = argv[++i];
        } else if (arg == "--png") {
            pngFolder = argv[++i];
        } else if (arg == "--picture") {
            pictures.push_back(argv[++i]);
        } else if (arg == "--print") {
            queue = argv[++i];
        } else if (arg == "--pages") {
            pages = argv[++i];
        } else if (arg == "--copies") {
            copies = std::atol(argv[++i]);
            if (copies < 1 || copies > 9999)
                return Usage();
        } else if (arg == "--collate") {
            collate = true;
        } else if (arg.starts_with("--")) {
            return Usage();
        } else {
            Source source;
            const std::size_t colon = arg.rfind(':');
            if (std::filesystem::exists(arg) || colon == std::string::npos) {
                source.path = arg;
                source.sheets = SheetNames(arg);
            } else {
                source.path = arg.substr(0, colon);
                source.sheets.push_back(text::toCp932(arg.substr(colon + 1), true));
            }
            sources.push_back(std::move(source));
        }
    }
    const int outputs = int(!pdfPath.empty()) + int(!pngFolder.empty()) + int(!queue.empty());
    if (sources.empty() || outputs != 1 || (queue.empty() && (!pages.empty() || copies != 1 || collate)))
        return Usage();
    if (dpi == 0)
        dpi = pdfPath.empty() ? 96 : 300;
    for (const std::string &picture : pictures)
        std::fprintf(stderr, "xlsview: --picture %s: canvas pictures are not drawn yet\n", picture.c_str());

    view::XlsView view(sheltra::NewFacadeBookReader());
    const std::unique_ptr<view::PrinterAccess> device =
        queue.empty() ? sheltra::NewWholePaperDevice(dpi) : view::NewPrintLayerAccess();
    view.printers = device.get();
    view.hasPrinterSettings = true;
    view.printerName = queue.empty() ? "xlsview" : queue;
    view.printerSettings = print::PrinterSettings{};
    if (!queue.empty() && !print::CurrentSettings(queue, view.printerSettings)) {
        std::fprintf(stderr, "xlsview: %s: %s\n", queue.c_str(), sheltra::ErrorMessageUtf8(213).c_str());
        return 1;
    }
    view.PrepareOutput(-1);
    view.ClearSheets();
    for (const Source &source : sources)
        for (const std::string &sheet : source.sheets)
            view.AddViewSheet(source.path, sheet, -1, "");
    view.FinishSheets();
    if (!view.PictureFileSound()) {
        std::fprintf(stderr, "xlsview: the view's picture file could not be written\n");
        return 1;
    }
    if (view.totalPages == 0) {
        std::fprintf(stderr, "xlsview: no pages\n");
        return 2;
    }

    if (!queue.empty()) {
        const int status =
            PrintOnQueue(view, queue, std::filesystem::path(sources.front().path).filename().string(), pages,
                         copies, collate);
        std::printf("%d pages\n", view.totalPages);
        return status;
    }

    int status = 0;
    std::unique_ptr<gdi::PdfDocument> pdf;
    if (!pdfPath.empty())
        pdf = std::make_unique<gdi::PdfDocument>(pdfPath, dpi, dpi);
    else
        std::filesystem::create_directories(pngFolder);
    for (int page = 1; page <= view.totalPages; ++page) {
        view.SelectPage(page);
        const view::ViewSheet &sheet = *view.currentSheet;
        const int width = std::max(sheet.paperWidthPixels, 1), height = std::max(sheet.paperHeightPixels, 1);
        std::unique_ptr<gdi::ImageSurface> image;
        gdi::Canvas *canvas = nullptr;
        if (pdf) {
            canvas = &pdf->StartPage(width, height);
        } else {
            image = std::make_unique<gdi::ImageSurface>(width, height);
            canvas = &image->Target();
        }
        gdi::Painter dc(*canvas);
        bool whole = view.DrawHeadFoot(dc);
        whole = view.DrawPage(dc, nullptr) && whole;
        if (!whole) {
            std::fprintf(stderr, "xlsview: page %d could not be drawn whole\n", page);
            status = 1;
        }
        if (image) {
            char name[32];
            std::snprintf(name, sizeof name, "page-%03d.png", page);
            if (!image->WritePng((std::filesystem::path(pngFolder) / name).string())) {
                std::fprintf(stderr, "xlsview: %s could not be written\n", name);
                status = 1;
            }
        }
    }
    if (pdf && !pdf->Finish()) {
        std::fprintf(stderr, "xlsview: %s could not be written\n", pdfPath.c_str());
        status = 1;
    }
    std::printf("%d pages\n", view.totalPages);
    return status;
}

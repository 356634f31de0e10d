// xlsview [--dpi N] (--pdf FILE | --png DIR) BOOK[:SHEET]... [--picture CELL=JPEG,W,H]
//
// Pages workbooks through the report engine's view, header and footer included, onto a PDF file
// or into one PNG file a page (DIR/page-001.png ...), on a device that prints the whole paper at
// N dots per inch (300 for a PDF, 96 for PNG files unless given). Without a sheet name every
// sheet of the book is paged, in order. Exit status 0; 1 when a page could not be drawn whole or
// the output not written; 2 when no page came out of the books; 64 for a wrong command line.
#include "engine/control/ControlView.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"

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
    std::fprintf(stderr, "usage: xlsview [--dpi N] (--pdf FILE | --png DIR) BOOK[:SHEET]... "
                         "[--picture CELL=JPEG,W,H]\n");
    return kUsageStatus;
}

} // namespace

int main(int argc, char **argv)
{
    int dpi = 0;
    std::string pdfPath, pngFolder;
    std::vector<Source> sources;
    std::vector<std::string> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--dpi" || arg == "--pdf" || arg == "--png" || arg == "--picture") && i + 1 >= argc)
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
    if (sources.empty() || pdfPath.empty() == pngFolder.empty())
        return Usage();
    if (dpi == 0)
        dpi = pdfPath.empty() ? 96 : 300;
    for (const std::string &picture : pictures)
        std::fprintf(stderr, "xlsview: --picture %s: canvas pictures are not drawn yet\n", picture.c_str());

    view::XlsView view(sheltra::NewFacadeBookReader());
    const std::unique_ptr<view::PrinterAccess> device = sheltra::NewWholePaperDevice(dpi);
    view.printers = device.get();
    view.hasPrinterSettings = true;
    view.printerName = "xlsview";
    view.printerSettings = print::PrinterSettings{};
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

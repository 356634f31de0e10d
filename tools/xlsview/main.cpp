// xlsview [--dpi N] (--pdf FILE | --png DIR) BOOK[:SHEET]... [--picture [SHEET!]CELL=JPEG,W,H]...
// xlsview --print QUEUE [--pages RANGE] [--copies N] [--collate] BOOK[:SHEET]...
//
// Pages workbooks through the report engine's view, header and footer included, onto a PDF file
// or into one PNG file a page (DIR/page-001.png ...), on a device that prints the whole paper at
// N dots per inch (300 for a PDF, 96 for PNG files unless given); or prints them on a print
// queue as the report control prints (laid out for that queue, one job per run of paper and
// orientation, titled with the first book's name). Without a sheet name every sheet of the book
// is paged, in order.
//
// --picture lays a JPEG photograph over the page as a host's canvas does: its top-left corner at
// the top-left corner of CELL, W x H millimetres, above the cells. It belongs to the book named
// before it (the first book when none is), on the sheet named, else on that book's first sheet
// paged. A PDF carries the photograph's own JPEG bytes.
//
// Without a queue the pages are laid out on the paper each sheet's page set-up names (A4 when it
// names none), and the print service is not asked anything.
//
// What reading a book left out (a cell beyond the sheet's last column or row) is noted on stderr.
//
// The pages made (or, printing, the pages sent to the queue) are counted on stdout: "N pages".
//
// Exit status 0, also for a print a stopped queue took and holds: every page is on the queue and
// comes out once it is started, which stderr says with why it was stopped, as the report control
// answers such a print (a script that printed again on a failure would print twice); 1 when a
// page could not be drawn whole, a book reads only in part (a sheet cut short or damaged: what it
// holds is paged), a picture could not be read or placed, the output not written, or the print
// refused, stopped or of pages the books do not have (the reason on stderr, as the report control
// gives it); 2 when a book cannot be read
// or lacks a sheet named (each reason on stderr, nothing written), or no page came out of the
// books; 64 for a wrong command line (a page list that cannot be read among them).
#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/facade/TargetText.h"
#include "engine/control/support/ErrorTable.h"
#include "engine/control/viewer/ControlView.h"
#include "engine/control/viewer/ControlViewPrint.h"
#include "engine/view/PageRange.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/imaging/imaging.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tools/common/BookCause.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{

constexpr int kUsageStatus = 64;
constexpr int kNoPagesStatus = 2;

struct Source {
    std::string path;
    std::vector<std::string> sheets; // code page 932
    bool sheetNamed = false;         // the command line named the sheet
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

// Says on stderr why a book cannot give its pages: 2 when it cannot be read or lacks a sheet
// named, 1 when it reads only in part (what it holds is paged), else 0.
int CheckSource(const Source &source)
{
    const tools::BookCause cause = tools::ReadBookCause(source.path);
    if (cause.fault != kBookSound)
        std::fprintf(stderr, "xlsview: %s: %s\n", source.path.c_str(), cause.why.c_str());
    if (!cause.opens)
        return kNoPagesStatus;
    int status = cause.fault == kBookSound ? 0 : 1;
    if (!source.sheetNamed)
        return status;
    const std::vector<std::string> present = SheetNames(source.path);
    for (const std::string &sheet : source.sheets)
        if (std::find(present.begin(), present.end(), sheet) == present.end()) {
            std::string names;
            for (const std::string &name : present)
                names += (names.empty() ? "\"" : ", \"") + text::fromCp932(name, true) + "\"";
            std::fprintf(stderr, "xlsview: %s: no sheet named \"%s\" (its sheets: %s)\n", source.path.c_str(),
                         text::fromCp932(sheet, true).c_str(), names.c_str());
            status = kNoPagesStatus;
        }
    return status;
}

// One --picture: where it goes and what it shows.
struct Placement {
    std::size_t source = 0; // the book it belongs to
    std::string sheet;      // code page 932; empty: the book's first sheet paged
    int column = 0, row = 0;
    std::string jpeg;
    std::int32_t width = 0, height = 0; // 0.01 mm
    bool placed = false;
};

// "[SHEET!]CELL=JPEG,W,H" with W and H in millimetres, both above 0; none when it is not that.
std::optional<Placement> ParsePlacement(const std::string &text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    Placement placement;
    std::string cell = text.substr(0, equals);
    if (const std::size_t bang = cell.rfind('!'); bang != std::string::npos) {
        if (bang == 0)
            return std::nullopt;
        placement.sheet = text::toCp932(cell.substr(0, bang), true);
        cell.erase(0, bang + 1);
    }
    // One cell in A1 form: no range, variable, name or offset.
    std::size_t next = 0;
    const sheltra::CellRef ref = sheltra::ParseCellRef(cell, next);
    if (cell.empty() || next != std::string::npos || ref.variable || ref.name || ref.x2 != -1 ||
        ref.dx != 0 || ref.dy != 0 || ref.x1 < 0 || ref.y1 < 0 ||
        cell.find_first_of("_:") != std::string::npos)
        return std::nullopt;
    placement.column = ref.x1;
    placement.row = ref.y1;
    // The sizes are the last two fields, so a file name may hold commas.
    const std::string rest = text.substr(equals + 1);
    const std::size_t second = rest.rfind(','), first = second == std::string::npos || second == 0
                                                            ? std::string::npos
                                                            : rest.rfind(',', second - 1);
    if (first == std::string::npos || first == 0)
        return std::nullopt;
    placement.jpeg = rest.substr(0, first);
    const auto millimetres = [](const std::string &field) -> std::optional<std::int32_t> {
        char *end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        // Up to a metre: the canvas keeps hundredths of a millimetre in 32 bits with room to spare.
        if (field.empty() || end != field.c_str() + field.size() || !std::isfinite(value) || value <= 0 ||
            value > 1000)
            return std::nullopt;
        const auto hundredths = std::int32_t(value * 100);
        return hundredths > 0 ? std::optional(hundredths) : std::nullopt;
    };
    const auto width = millimetres(rest.substr(first + 1, second - first - 1));
    const auto height = millimetres(rest.substr(second + 1));
    if (!width || !height)
        return std::nullopt;
    placement.width = *width;
    placement.height = *height;
    return placement;
}

// The photograph's bytes once they pass the strict JPEG check; none (the reason on stderr) when
// the file cannot be read or is no sound JPEG.
std::shared_ptr<gdi::Picture> ReadPhotograph(const Placement &placement)
{
    std::ifstream in(placement.jpeg, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in || bytes.empty()) {
        std::fprintf(stderr, "xlsview: %s: cannot be read\n", placement.jpeg.c_str());
        return nullptr;
    }
    imaging::JpegFacts facts;
    std::string error;
    if (!imaging::CheckJpeg(bytes, facts, error)) {
        std::fprintf(stderr, "xlsview: %s: not a sound JPEG: %s\n", placement.jpeg.c_str(), error.c_str());
        return nullptr;
    }
    return std::make_shared<gdi::Picture>(
        gdi::Picture{gdi::PictureKind::Jpeg, std::move(bytes), placement.width, placement.height});
}

// Appends the photograph to the view's picture file as a canvas picture item of its own group on
// `sheet`, anchored on its cell, as the control stores a host's Draw; false when it cannot.
bool PlacePhotograph(view::XlsView &view, view::ViewSheet &sheet, const Placement &placement)
{
    const std::shared_ptr<gdi::Picture> picture = ReadPhotograph(placement);
    if (!picture)
        return false;
    view::CanvasItem item;
    item.code = view::kCanvasDraw;
    item.width = placement.width;
    item.height = placement.height;
    item.picture = picture;
    std::int32_t position = -1;
    if (!view.pictureFile || sheltra::WriteData(item, position, *view.pictureFile) != 0) {
        std::fprintf(stderr, "xlsview: %s: the view's picture file refused it\n", placement.jpeg.c_str());
        return false;
    }
    ++view.canvasItemCount;
    *sheet.canvasGroups.At(sheet.canvasGroups.Count()) =
        view::CanvasGroup{view::kCanvasDraw, placement.column, placement.row, position};
    return true;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: xlsview [--dpi N] (--pdf FILE | --png DIR) BOOK[:SHEET]... "
                 "[--picture [SHEET!]CELL=JPEG,W,H]...\n"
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

// Prints the view's pages on the queue through the report control's print path; `sent` counts
// the pages sent.
int PrintOnQueue(view::XlsView &view, const std::string &queue, const std::string &documentName,
                 const std::string &pages, long copies, bool collate, int &sent)
{
    // A message box of the print path would go to stderr: no one at a command line answers one.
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
    bool held = false;
    const int result = sheltra::PrintView(view, host, title.c_str(), pages.empty() ? nullptr : pages.c_str(),
                                          copies, 0, &reason, &sent, &held);
    if (held) {
        std::fprintf(stderr, "xlsview: %s: %s\n", queue.c_str(), reason.c_str());
        return 0;
    }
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
    std::vector<Placement> pictures;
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
            std::optional<Placement> placement = ParsePlacement(argv[++i]);
            if (!placement)
                return Usage();
            placement->source = sources.empty() ? 0 : sources.size() - 1;
            pictures.push_back(std::move(*placement));
        } else if (arg == "--print") {
            queue = argv[++i];
        } else if (arg == "--pages") {
            pages = argv[++i];
            if (const view::PageRange range(pages); !range.Valid()) {
                std::fprintf(stderr, "xlsview: --pages \"%s\": %s\n", pages.c_str(), range.Fault().c_str());
                return Usage();
            }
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
                source.sheetNamed = true;
            }
            sources.push_back(std::move(source));
        }
    }
    const int outputs = int(!pdfPath.empty()) + int(!pngFolder.empty()) + int(!queue.empty());
    if (sources.empty() || outputs != 1 || (queue.empty() && (!pages.empty() || copies != 1 || collate)))
        return Usage();
    if (dpi == 0)
        dpi = pdfPath.empty() ? 96 : 300;
    // Every book is checked before anything is written, so that each one that cannot give its
    // pages is named with its reason.
    int status = 0, refused = 0;
    for (const Source &source : sources) {
        const int checked = CheckSource(source);
        if (checked == kNoPagesStatus)
            refused = checked;
        else
            status = std::max(status, checked);
    }
    if (refused != 0)
        return refused;
    SetReadNoteSinkEngine([](const char *note, void *) { std::fprintf(stderr, "xlsview: %s\n", note); },
                          nullptr);

    const std::unique_ptr<view::PrinterAccess> device =
        queue.empty() ? sheltra::NewWholePaperDevice(dpi) : view::NewPrintLayerAccess();
    print::PrinterSettings settings;
    if (!queue.empty() && !print::CurrentSettings(queue, settings)) {
        std::fprintf(stderr, "xlsview: %s: %s\n", queue.c_str(), sheltra::ErrorMessageUtf8(213).c_str());
        return 1;
    }
    view::XlsView view(sheltra::NewFacadeBookReader(), *device, queue.empty() ? "xlsview" : queue, settings);
    sheltra::CanvasChainReader chains;
    view.canvasItems = &chains;
    view.PrepareOutput(-1);
    // The pictures go into the sheets before the import, as a host's canvas items do while the
    // pages are made: the import then counts their cells as used, so a picture past the last
    // filled cell still lands on a page.
    for (std::size_t s = 0; s < sources.size(); ++s)
        for (std::size_t n = 0; n < sources[s].sheets.size(); ++n) {
            view.PrepareOutput(0);
            for (Placement &placement : pictures)
                if (placement.source == s &&
                    (placement.sheet.empty() ? n == 0 : placement.sheet == sources[s].sheets[n]) &&
                    !placement.placed) {
                    placement.placed = true;
                    if (!PlacePhotograph(view, *view.currentSheet, placement))
                        status = 1;
                }
        }
    for (const Placement &placement : pictures)
        if (!placement.placed) {
            std::fprintf(stderr, "xlsview: %s: no sheet paged to place it on\n", placement.jpeg.c_str());
            status = 1;
        }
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
        std::fprintf(stderr, "xlsview: no pages: the sheets paged hold nothing to print\n");
        return kNoPagesStatus;
    }

    if (!queue.empty()) {
        int sent = 0;
        status = std::max(
            status, PrintOnQueue(view, queue, std::filesystem::path(sources.front().path).filename().string(),
                                 pages, copies, collate, sent));
        std::printf("%d pages\n", sent);
        return status;
    }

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

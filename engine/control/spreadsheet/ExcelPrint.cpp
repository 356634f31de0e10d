#include "engine/control/spreadsheet/ExcelPrint.h"

#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/ErrorTable.h"
#include "engine/control/viewer/ControlView.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "engine/control/viewer/ControlViewPrint.h"
#include "engine/view/PageRange.h"
#include "platform/imaging/imaging.h"
#include "platform/text/text.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace sheltra
{

namespace
{

class QuietHost final : public PrintHost
{
  public:
    bool ProgressDialog() override { return false; }
    bool Progress(int, int) override { return false; }
    void SetProgressWindow(win::HWND) override {}
};

// A file of the engine's temporary folder, gone when this goes.
struct TemporaryBook {
    std::string path = MakeTempFileName();
    ~TemporaryBook()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove(path, ignored);
    }
};

void PutU32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
}

// A pasted picture as the page drawing takes it: a photograph keeps its JPEG bytes; a PNG
// becomes a packed 32-bit DIB. None when the bytes are neither.
std::shared_ptr<const gdi::Picture> PictureOf(const excel::PastedPicture &pasted)
{
    const auto &b = pasted.bytes;
    auto picture = std::make_shared<gdi::Picture>();
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        picture->kind = gdi::PictureKind::Jpeg;
        picture->bytes = b;
        return picture;
    }
    const QImage image = imaging::ToRgb32(imaging::ReadPicture(b, "PNG").image);
    if (image.isNull())
        return nullptr;
    const int w = image.width(), h = image.height();
    std::vector<std::uint8_t> dib(40 + std::size_t(w) * std::size_t(h) * 4, 0);
    PutU32(dib, 0, 40);
    PutU32(dib, 4, std::uint32_t(w));
    PutU32(dib, 8, std::uint32_t(h)); // bottom-up
    dib[12] = 1;                      // planes
    dib[14] = 32;                     // bits a pixel
    for (int y = 0; y < h; ++y)
        std::memcpy(dib.data() + 40 + std::size_t(h - 1 - y) * std::size_t(w) * 4, image.constScanLine(y),
                    std::size_t(w) * 4);
    picture->kind = gdi::PictureKind::Dib;
    picture->bytes = std::move(dib);
    return picture;
}

std::int32_t Himetric(double points)
{
    return std::int32_t(std::lround(points * 2540.0 / 72.0));
}

// The pasted pictures as canvas pictures of the view's one sheet, each at its cell: the page
// drawing places them as it places the canvas's photographs. Only those anchored on the pages
// `from`..`to` (1-based) are placed: the others would be carried, unseen, by every page.
bool PlacePictures(view::XlsView &view, const std::vector<excel::PastedPicture> &pictures, long from, long to)
{
    if (view.sheets.empty() || !view.pictureFile)
        return false;
    view::ViewSheet &sheet = *view.sheets.front();
    // The pages span the cells in use; the outermost pages also hold what lies beyond them.
    int lastRow = 0, lastColumn = 0;
    for (int k = 0; k < sheet.pageCount; ++k) {
        lastRow = std::max(lastRow, sheet.pages.At(k)->lastRow);
        lastColumn = std::max(lastColumn, sheet.pages.At(k)->lastColumn);
    }
    const auto printed = [&](const excel::PastedPicture &p) {
        const long row = p.row - 1, column = p.column - 1;
        for (int k = int(from) - 1; k < int(to) && k < sheet.pageCount; ++k) {
            const view::PageSpan &span = *sheet.pages.At(k);
            if (row >= span.firstRow && (row <= span.lastRow || span.lastRow == lastRow) &&
                column >= span.firstColumn && (column <= span.lastColumn || span.lastColumn == lastColumn))
                return true;
        }
        return false;
    };
    auto &groups = sheet.canvasGroups;
    for (const excel::PastedPicture &pasted : pictures) {
        if (!printed(pasted))
            continue;
        view::CanvasItem item;
        item.code = view::kCanvasDraw;
        item.picture = PictureOf(pasted);
        if (!item.picture)
            continue;
        // A picture moved above or left of its cell's corner stays at the corner, as saved.
        item.x = Himetric(std::max(pasted.left, 0.0));
        item.y = Himetric(std::max(pasted.top, 0.0));
        item.width = Himetric(pasted.width);
        item.height = Himetric(pasted.height);
        std::int32_t position = -1;
        if (WriteData(item, position, *view.pictureFile) != 0)
            return false;
        view::CanvasGroup *group = groups.At(groups.Count());
        if (!group)
            return false;
        *group = view::CanvasGroup{};
        group->kind = view::kCanvasDraw;
        group->anchorColumn = int(pasted.column - 1);
        group->anchorRow = int(pasted.row - 1);
        group->chainPosition = position;
    }
    return true;
}

using HeldView = std::unique_ptr<IXlsView, void (*)(IXlsView *)>;

void ReleaseView(IXlsView *view)
{
    if (view)
        view->Release();
}

// A view of its own, held by `held`, on `printer` (CP932; empty: the default one), printing as
// `device` says, with no sheets: the control's view keeps the pages it shows. Null when the printer
// cannot be had, with why in `why` where the view knows (the print service's reason, or that no
// such queue is there).
ControlView *OwnView(const std::string &printer, const std::optional<DeviceValues> &device, HeldView &held,
                     std::string &why)
{
    why.clear();
    ViewService *service = CreateOwnerlessView();
    held = HeldView(service->Interface(), ReleaseView);
    auto *own = dynamic_cast<ControlView *>(service);
    if (!own)
        return nullptr;
    if (!printer.empty()) {
        std::string name = printer;
        if (own->SetPrinter(name.data(), 0) != S_OK) {
            why = own->PrinterUnanswered();
            return nullptr;
        }
    }
    if (!own->HasPrinter()) {
        why = own->PrinterUnanswered();
        return nullptr;
    }
    if (device) {
        own->SetPrintQuality(device->quality);
        own->SetColorMode(device->colour);
        own->SetDuplex(device->duplex);
    }
    own->PrepareOutput(-1);
    own->ClearSheets();
    return own;
}

// A print-out that failed, and why (UTF-8), where the application's failures say it: the thread's
// error information.
HRESULT PrintOutFailed(const std::string &why)
{
    return ReportError(E_FAIL, excel::CLSID_ExcelApplication, u"", WideFromUtf8(why));
}

HRESULT PrintRequest(const excel::PrintRequest &request, const std::string &documentName,
                     const std::optional<DeviceValues> &device, std::string &heldWords)
{
    const std::string sheet = "印刷するシート「" + text::fromCp932(request.sheetName, true) + "」";
    TemporaryBook book;
    if (book.path.empty())
        return PrintOutFailed(sheet + "を書き出す一時ファイルを作れません");
    std::string why;
    if (FAILED(excel::WritePrintBook(request, book.path, &why)))
        return PrintOutFailed(why.empty() ? sheet + "を書き出せません" : why);
    HeldView held(nullptr, ReleaseView);
    std::string unanswered;
    ControlView *own = OwnView(text::toCp932(request.printer, true), device, held, unanswered);
    if (!own)
        return PrintOutFailed(!unanswered.empty() ? unanswered
                              : request.printer.empty()
                                  ? ErrorMessageUtf8(errNotPrinter)
                                  : "プリンタ「" + request.printer + "」が見つかりません");
    own->AddViewSheet(book.path, request.sheetName, -1, view::kAllPages);
    own->FinishSheets();
    view::XlsView &view = own->View();
    const long from = request.from > 0 ? request.from : 1, to = request.to > 0 ? request.to : 9999;
    const std::string pictures = sheet + "の画像を一時ファイルに書き込めません";
    if (view.sheetCount != 1)
        return PrintOutFailed(sheet + "を読み戻せません: " + book.path);
    if (own->SheetsError() != 0)
        return PrintOutFailed(pictures);
    // As the application's print-out does, pages past the sheet's last print nothing and fail
    // nothing: a print that asks for them has printed all there is.
    if (from > view.totalPages)
        return S_OK;
    if (!PlacePictures(view, request.pictures, from, to))
        return PrintOutFailed(pictures);
    own->ShowCanvasItems(true);
    // The pages carry on the output's numbering: the sheet's first page takes the number set and
    // the others follow it, so that the number is 0 or below where the output leaves the sheet's
    // first pages out.
    view.pageNumberShift = request.firstPageNumber ? int(*request.firstPageNumber) - 1 : 0;
    const std::string pages = std::to_string(from) + "-" + std::to_string(to);
    QuietHost host;
    std::string reason;
    bool waits = false;
    const int result = PrintView(view, host, documentName.empty() ? nullptr : documentName.c_str(),
                                 pages.c_str(), request.copies, 0, &reason, nullptr, &waits);
    if (result != 0 && !waits)
        return PrintOutFailed(reason.empty() ? ErrorMessageUtf8(result) : reason);
    if (waits)
        heldWords = reason;
    return S_OK;
}

} // namespace

std::optional<DeviceValues> DeviceValuesOf(ViewService *view)
{
    if (!view)
        return std::nullopt;
    IXlsView *face = view->Interface();
    DeviceValues values;
    if (face->GetPrintQuality(&values.quality) != S_OK || face->GetColorMode(&values.colour) != S_OK ||
        face->GetDuplex(&values.duplex) != S_OK)
        return std::nullopt;
    return values;
}

long PrintedPages(const std::string &path, const std::string &sheetName, const std::string &pageText,
                  const std::string &printer, const std::optional<DeviceValues> &device)
{
    HeldView held(nullptr, ReleaseView);
    std::string unanswered;
    ControlView *own = OwnView(printer, device, held, unanswered);
    if (!own)
        return -1;
    own->AddViewSheet(path, sheetName, -1, pageText);
    own->FinishSheets();
    const view::XlsView &view = own->View();
    return view.sheetCount == 1 ? view.totalPages : -1;
}

excel::PrintService ViewPrintService(std::string documentName, std::optional<DeviceValues> device,
                                     std::string &held)
{
    return [documentName = std::move(documentName), device, &held](const excel::PrintRequest &request) {
        return PrintRequest(request, documentName, device, held);
    };
}

} // namespace sheltra

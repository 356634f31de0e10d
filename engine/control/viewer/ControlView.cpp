/*
 * Connects the view model to the host control. FacadeBookReader answers each of the model's reads
 * by calling an ownerless XlsObject facade and turning its LONG, RECT and C-string outputs into
 * the view's types. WholePaperDevice answers printer questions with a fixed resolution and every
 * paper code the program knows. Page sheets are made lazily: PrepareOutput only counts pages,
 * MakeUnmadeSheets builds them, and Close discards both made and unmade sheets. The property
 * setters that affect printing return RefusedWhilePrinting's error while a print runs.
 */
#include "engine/control/viewer/ControlView.h"
#include "engine/control/canvas/Canvas.h"
#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/ChildGuard.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "engine/control/viewer/ControlViewPrint.h"
#include "engine/view/XlsView.h"
#include "platform/com/ComPtr.h"
#include "platform/win/winqt.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace sheltra
{

namespace
{

// The facade's read-back members as the view asks for them.
class FacadeBookReader final : public view::BookReader
{
  public:
    FacadeBookReader() : facade_(ComPtr<XlsObject>::Adopt(XlsObject::CreateOwnerless())) {}

    int ReadBook(const std::string &path) override { return static_cast<int>(facade_->ReadBookAt(path)); }
    void CloseBook() override { facade_->CloseBook(1); }
    int GetVersion() override
    {
        // This is the result if the facade writes nothing.
        LONG v = 1;
        facade_->GetVersion(&v);
        return static_cast<int>(v);
    }
    int GetSheetNo(const std::string &name) override
    {
        // The result is -1 whenever the facade returns nonzero, whatever n holds. The name is
        // copied because the facade takes a writable pointer.
        LONG n = -1;
        std::string copy = name;
        return facade_->GetSheetNo(copy.data(), &n) == 0 ? static_cast<int>(n) : -1;
    }
    void SheetNo(int sheet) override { facade_->SheetNo(sheet); }
    std::optional<std::array<gdi::Colour, 56>> GetPalette() override
    {
        std::array<std::uint32_t, 56> colours{};
        const int n = facade_->GetPalette(colours.data(), static_cast<int>(colours.size()));
        if (n <= 0)
            return std::nullopt;
        // Entries the record leaves out keep the workbook format's own colours: none of ours.
        std::array<gdi::Colour, 56> palette{};
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = colours[i];
        return palette;
    }
    int GetDateMode() override { return facade_->GetDateMode(); }
    void GetFont(int index, view::FontInfo &font) override
    {
        char name[256] = {};
        // These are seeded from font, so any field the facade leaves unwritten comes back
        // unchanged.
        double points = font.points;
        int colour = font.colour, style = font.style, underline = font.underline;
        facade_->GetFont(index, name, sizeof name, &points, &colour, &style, &underline);
        // strnlen bounds the length by the buffer, in case the name fills it without a NUL.
        font.name.assign(name, strnlen(name, sizeof name));
        font.points = points;
        font.colour = colour;
        font.style = style;
        font.underline = underline;
    }
    void GetHeadFoot(std::string &header, std::string &footer) override
    {
        char h[513] = {}, f[513] = {};
        facade_->GetHeadFoot(h, f);
        header.assign(h, strnlen(h, sizeof h));
        footer.assign(f, strnlen(f, sizeof f));
    }
    void GetAttrCnt(int &xfCount, int &formatCount, int &fontCount) override
    {
        facade_->GetAttrCnt(&xfCount, &formatCount, &fontCount);
    }
    // The facade writes LONG fields straight into attr, so XfAttr's layout must match that LONG
    // sequence. The same holds for ShapeRecord, ShapeAnchor, TextBoxInfo and TextBoxData below.
    void GetAttr(int xf, XfAttr &attr) override { facade_->GetAttr(xf, reinterpret_cast<LONG *>(&attr)); }
    void GetShapeCnt(int &count, int &position) override
    {
        LONG c = 0, p = 0;
        facade_->GetShapeCnt(&c, &p);
        count = static_cast<int>(c);
        position = static_cast<int>(p);
    }
    void GetShapeType(int &type, int &position) override
    {
        // position is both input and output: the facade starts from it and may move it.
        LONG t = 0, p = position;
        facade_->GetShapeType(&t, &p);
        type = static_cast<int>(t);
        position = static_cast<int>(p);
    }
    void GetShapeData(int position, ShapeRecord &shape, ShapeAnchor &anchor) override
    {
        facade_->GetShapeData(position, reinterpret_cast<LONG *>(&shape), reinterpret_cast<LONG *>(&anchor));
    }
    bool GetTextBox(int position, int end, TextBoxInfo &info) override
    {
        return facade_->GetTextBox(position, end, reinterpret_cast<LONG *>(&info)) == 0;
    }
    void GetTextData(int position, TextBoxData &data) override
    {
        facade_->GetTextData(position, reinterpret_cast<LONG *>(&data));
    }
    std::vector<std::vector<std::uint8_t>> GetObjectPresentations(int position, int objectFlag) override
    {
        return facade_->GetObjectPresentations(position, objectFlag);
    }
    void GetPageMode2(int &paperCode, int &scale, int &orientation) override
    {
        facade_->GetPageMode2(&paperCode, &scale, &orientation);
    }
    void GetPaperSize(int &length, int &width, std::string &paperName) override
    {
        LONG l = 0, w = 0;
        char name[256] = {};
        facade_->GetPaperSize(&l, &w, name);
        length = static_cast<int>(l);
        width = static_cast<int>(w);
        paperName.assign(name, strnlen(name, sizeof name));
    }
    void GetMargin(EngineRect &margins, int &header, int &footer) override
    {
        // The margins, header and footer are seeded with the caller's values and converted between
        // the engine's int32_t fields and the platform's RECT and SHORT.
        RECT r{margins.left, margins.top, margins.right, margins.bottom};
        SHORT h = static_cast<SHORT>(header), f = static_cast<SHORT>(footer);
        facade_->GetMargin(&r, &h, &f);
        margins = EngineRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top),
                             static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)};
        header = h;
        footer = f;
    }
    int GetfMCellCnt() override
    {
        LONG n = 0;
        facade_->GetfMCellCnt(&n);
        return static_cast<int>(n);
    }
    void GetfMCellScope(EngineRect *ranges, int count) override
    {
        // count must not be negative: it sizes the vector, and the results are copied field by
        // field from LONG to int32_t.
        std::vector<RECT> rects(static_cast<std::size_t>(count));
        facade_->GetfMCellScope(rects.data(), count);
        for (int i = 0; i < count; ++i)
            ranges[i] =
                EngineRect{static_cast<int32_t>(rects[i].left), static_cast<int32_t>(rects[i].top),
                           static_cast<int32_t>(rects[i].right), static_cast<int32_t>(rects[i].bottom)};
    }
    void GetReadBin(int position, int textCapacity, view::CellRead &cell) override
    {
        // One buffer for every cell, its first byte cleared: a text is written from the start
        // and ends at its NUL (clearing the whole capacity for each cell was most of an import).
        const std::size_t capacity = static_cast<std::size_t>(std::max(textCapacity, 0));
        // The buffer only grows, one byte past the capacity for the terminating NUL; a smaller
        // later capacity reuses it as it is.
        if (textBuffer_.size() < capacity + 1)
            textBuffer_.resize(capacity + 1);
        textBuffer_[0] = '\0';
        LONG next = 0;
        facade_->GetReadBin(&cell.column, &cell.row, &cell.xf, textBuffer_.data(), textCapacity, &cell.type,
                            &cell.number, nullptr, position, &next);
        cell.text.assign(textBuffer_.data(), strnlen(textBuffer_.data(), capacity));
        cell.next = static_cast<int>(next);
    }
    std::string GetFormat(int formatIndex) override
    {
        char code[256] = {};
        facade_->GetFormat(formatIndex, code, sizeof code);
        return std::string(code, strnlen(code, sizeof code));
    }
    int GetColXfNo(int column) override
    {
        LONG v = -1;
        facade_->GetColXfNo(column, &v);
        return static_cast<int>(v);
    }
    int GetColWidth(int column) override
    {
        int v = 0;
        facade_->GetColWidth(column, &v);
        return v;
    }
    double GetRowHeight(int row) override
    {
        double v = 0;
        facade_->GetRowHeight(row, &v);
        return v;
    }
    void GetBreakCnt(int &vertical, int &horizontal) override
    {
        LONG v = 0, h = 0;
        facade_->GetBreakCnt(&v, &h);
        vertical = static_cast<int>(v);
        horizontal = static_cast<int>(h);
    }
    void GetVBreak(std::int32_t *breaks, int count) override
    {
        std::vector<LONG> v(static_cast<std::size_t>(count));
        facade_->GetVBreak(v.data(), count);
        for (int i = 0; i < count; ++i)
            breaks[i] = static_cast<std::int32_t>(v[static_cast<std::size_t>(i)]);
    }
    void GetHBreak(std::int32_t *breaks, int count) override
    {
        std::vector<LONG> v(static_cast<std::size_t>(count));
        facade_->GetHBreak(v.data(), count);
        for (int i = 0; i < count; ++i)
            breaks[i] = static_cast<std::int32_t>(v[static_cast<std::size_t>(i)]);
    }
    void GetSheetMode(int &order, int &centring) override
    {
        // The null pointers skip the five sheet-mode outputs this reader does not need; only order
        // and centring are asked for.
        facade_->GetSheetMode(nullptr, nullptr, nullptr, nullptr, nullptr, &order, &centring);
    }

  private:
    ComPtr<XlsObject> facade_;
    std::vector<char> textBuffer_;
};

class WholePaperDevice final : public view::PrinterAccess
{
  public:
    explicit WholePaperDevice(int dpi) : dpi_(dpi) {}
    bool Facts(const std::string &, const print::PrinterSettings &, view::DeviceFacts &facts) override
    {
        // Both resolutions are dpi_ and the other four fields are zero, whatever printer or
        // settings are asked about.
        facts = view::DeviceFacts{dpi_, dpi_, 0, 0, 0, 0};
        return true;
    }
    std::vector<print::Paper> Papers(const std::string &) override
    {
        std::vector<print::Paper> papers;
        // Every code from 1 to 255 is tried; only codes PaperSizeFromCode knows become papers.
        for (int code = 1; code < 256; ++code) {
            std::int16_t width = 0, length = 0;
            if (PaperSizeFromCode(code, width, length))
                papers.push_back({code, print::StandardPaperName(code), width, length});
        }
        return papers;
    }
    // -1 has every bit set.
    std::int32_t SupportedFields(const std::string &) override { return -1; }
    bool PaperExtents(const std::string &, int &, int &, int &, int &) override { return false; }
    // Every form name maps to 256.
    int FormNumber(const std::string &, const std::string &) override { return 256; }

  private:
    int dpi_;
};

} // namespace

ControlView::ControlView() : model_(std::make_unique<FacadeBookReader>())
{
    model_.owner = this;
    model_.canvasItems = &canvasReader_;
    // Drawing pumps between cells so that the host and the stop button stay alive; they need no
    // more than a pump every few milliseconds, and a pump for every cell took a tenth of the time
    // a printed page takes.
    model_.pumpMessages = [last = std::chrono::steady_clock::time_point{}]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(10))
            return;
        last = now;
        win::PumpMessages();
    };
    // The control's own copies start from the model's defaults, so reading a property before
    // setting it matches the model.
    quality_ = model_.printQuality;
    colorMode_ = model_.colourMode;
    duplex_ = model_.duplex;
    caption_ = u"Vendrake Viewer";
}

ControlView::~ControlView()
{
    Close();
}

void ControlView::PrepareOutput(int page)
{
    // A page number of 0 or more is only counted; for example, pages 0 and 1 leave unmadeSheets_
    // at 2 and no sheet made. A negative page drops the count and goes to the model at once.
    if (page >= 0) {
        ++unmadeSheets_;
        return;
    }
    unmadeSheets_ = 0;
    model_.PrepareOutput(page);
}

void ControlView::DropLastPageSheet()
{
    // An unmade sheet is simply uncounted; only when none is pending does the model drop a made
    // sheet.
    if (unmadeSheets_ > 0)
        --unmadeSheets_;
    else
        model_.DropLastSheet();
}

void ControlView::MakeUnmadeSheets()
{
    // Each pending sheet is made with the model's current sheetCount as its page.
    for (; unmadeSheets_ > 0; --unmadeSheets_)
        model_.PrepareOutput(model_.sheetCount);
}

int ControlView::SheetsError()
{
    // errWrite is returned when PictureFileSound reports false, and 0 otherwise.
    return Model().PictureFileSound() ? 0 : errWrite;
}

// The preview is let go of before the pages it shows: on another thread than the preview's (a host
// releases its control on a worker) it is left to its own thread, which may paint it meanwhile.
void ControlView::Close()
{
    // The dialog is closed only if its handle still maps to a widget.
    if (QWidget *dialog = win::WidgetOfHandle(dialogWindow_))
        dialog->close();
    if (view::PreviewWindow *preview = preview_.data()) {
        // preview_ is cleared before LetGo, so nothing in this object reaches the preview once it
        // is let go.
        preview_ = nullptr;
        preview->LetGo();
    }
    // The clean-up drops every view sheet: the ones not made yet need not be made for it.
    unmadeSheets_ = 0;
    model_.CleanUp();
}

bool ControlView::OverFit()
{
    IXlsOption *option = nullptr;
    VARIANT_BOOL v = 0;
    // The result stays false unless there is an owner, it hands back an option object, and the
    // getter sets a nonzero value.
    if (owner_ && owner_->GetXlsOption(&option) == S_OK && option)
        option->get_OverFit(&v);
    return v != 0;
}

int ControlView::DoubleMode()
{
    LONG v = 0;
    // Without an owner the mode is 0.
    if (owner_)
        owner_->GetDoubleMode(&v);
    return static_cast<int>(v);
}

bool ControlView::ExcelInstalled() const
{
    return excel_ && excel_->DetectExcelVersion() != 0;
}

HRESULT ControlView::ViewPrint(LPSTR DocumentName, LPSTR Page, LONG Copies)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    // The copy count is stored in the model before the print starts, as well as being passed to
    // PrintView.
    Model().copies = static_cast<int>(Copies);
    const std::unique_ptr<PrintHost> host = NewControlPrintHost(owner_);
    // The reason is cleared so that any reason left afterwards belongs to this print.
    printFailureReason_.clear();
    // The open preview's handle is passed when there is one, and 0 otherwise.
    return PrintView(Model(), *host, DocumentName, Page, Copies, preview_ ? win::HandleOfWidget(preview_) : 0,
                     &printFailureReason_, nullptr, &printHeld_);
}

void ControlView::DrawPage(QPainter &painter, int width, int height)
{
    // While a print runs its page and device are the print's: the window waits for the next paint.
    view::XlsView &model = Model();
    if (model.printing || model.sheetCount == 0 || model.currentSheet == nullptr || model.totalPages <= 0 ||
        width <= 0 || height <= 0)
        return;
    // The page is painted on a white surface clipped to the window size. The QImage wraps the
    // surface's memory without copying, which works because the surface outlives the drawImage
    // below.
    gdi::ImageSurface surface(width, height);
    gdi::Painter dc(surface.Target());
    dc.FillRect({0, 0, width, height}, gdi::Brush::Solid(gdi::RgbColour(255, 255, 255)));
    dc.IntersectClipRect({0, 0, width, height});
    model.DrawPage(dc, nullptr);
    const QImage image(surface.Data(), surface.Width(), surface.Height(), surface.Stride(),
                       QImage::Format_RGB32);
    painter.drawImage(0, 0, image);
}

HRESULT ControlView::PutCanvasData(CanvasItem *pdat)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    return StoreCanvasItem(Model(), owner_, pdat);
}

HRESULT ControlView::PutDspInvalidArea(LONG newVal)
{
    Model().dspInvalidArea = static_cast<int>(newVal);
    // The value is also pushed to an open preview, which otherwise would keep its old setting.
    if (preview_)
        preview_->SetShowUnprintable(static_cast<int>(newVal));
    return S_OK;
}

HRESULT ControlView::PutDspMarginArea(LONG newVal)
{
    Model().dspMarginArea = static_cast<int>(newVal);
    if (preview_)
        preview_->SetShowMargins(static_cast<int>(newVal));
    return S_OK;
}

HRESULT ControlView::SetPrintQuality(LONG v)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    quality_ = Model().printQuality = static_cast<int>(v);
    // Only quality triggers a new layout; colour mode and duplex just store their values.
    LayOutAgain();
    return S_OK;
}

HRESULT ControlView::SetColorMode(LONG v)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    colorMode_ = Model().colourMode = static_cast<int>(v);
    return S_OK;
}

HRESULT ControlView::SetDuplex(LONG v)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    duplex_ = Model().duplex = static_cast<int>(v);
    return S_OK;
}

std::unique_ptr<view::BookReader> NewFacadeBookReader()
{
    return std::make_unique<FacadeBookReader>();
}

std::unique_ptr<view::PrinterAccess> NewWholePaperDevice(int dpi)
{
    return std::make_unique<WholePaperDevice>(dpi);
}

ViewService *CreateControlView()
{
    return new ChildGuard<ControlView, IXlsView>;
}

ViewService *CreateOwnerlessView()
{
    return new ChildGuard<Ownerless<ControlView>, IXlsView>;
}

} // namespace sheltra

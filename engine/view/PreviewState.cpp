// The preview's state kept aside while the view prints, and what a drawing in progress holds
// beyond the page model, so that a preview paint nested in a printed page leaves both intact.
#include "engine/view/PreviewState.h"

namespace view
{

// What a drawing in progress holds on the renderer and the view beyond the page model.
// KeepDrawingScratch copies it whole and RestoreDrawingScratch writes it back, so a nested preview
// paint may change any of it.
struct XlsView::DrawingScratch {
    gdi::Painter *dc = nullptr;
    int dpiX = 0, dpiY = 0, scale = 0, logicalDpi = 0, bookFormat = 0, measuring = 0, recording = 0;
    // Kept as BookPalette answers, and handed back through SetBookPalette, so a book without a
    // palette is left without one.
    std::optional<std::array<gdi::Colour, 56>> palette;
    DefaultFont defaultFont;
    const ViewSheet *fontSheet = nullptr;
    int fontDpi = 0;
    std::vector<int> streamLengths;
    bool drawingFailed = false;
    std::string workBuffer;
};

// Copies the sheet's ten paper, margin, header, footer and centring fields. SetGeometry writes the
// same fields back, so a round trip leaves the sheet unchanged.
XlsView::SheetGeometry XlsView::GeometryOf(const ViewSheet &sheet)
{
    SheetGeometry g;
    g.marginLeft = sheet.marginLeftPixels;
    g.marginTop = sheet.marginTopPixels;
    g.marginRight = sheet.marginRightPixels;
    g.marginBottom = sheet.marginBottomPixels;
    g.headerDistance = sheet.headerDistance;
    g.footerDistance = sheet.footerDistance;
    g.paperWidth = sheet.paperWidthPixels;
    g.paperHeight = sheet.paperHeightPixels;
    g.centringX = sheet.centringOffsetX;
    g.centringY = sheet.centringOffsetY;
    return g;
}

void XlsView::SetGeometry(ViewSheet &sheet, const SheetGeometry &g)
{
    sheet.marginLeftPixels = g.marginLeft;
    sheet.marginTopPixels = g.marginTop;
    sheet.marginRightPixels = g.marginRight;
    sheet.marginBottomPixels = g.marginBottom;
    sheet.headerDistance = g.headerDistance;
    sheet.footerDistance = g.footerDistance;
    sheet.paperWidthPixels = g.paperWidth;
    sheet.paperHeightPixels = g.paperHeight;
    sheet.centringOffsetX = g.centringX;
    sheet.centringOffsetY = g.centringY;
}

// Records the view's present zoom, page and sheet as the preview's. With no sheet, the geometry is
// a default SheetGeometry.
void XlsView::SavePreviewState()
{
    savedPreview.effectiveZoom = effectiveZoom;
    savedPreview.pageIndexInSheet = pageIndexInSheet;
    savedPreview.currentPage = currentPage;
    savedPreview.currentSheet = currentSheet;
    savedPreview.geometry = currentSheet != nullptr ? GeometryOf(*currentSheet) : SheetGeometry{};
}

std::unique_ptr<XlsView::DrawingScratch> XlsView::KeepDrawingScratch() const
{
    auto s = std::make_unique<DrawingScratch>();
    s->dc = renderer.CurrentDC();
    s->dpiX = renderer.dpiX;
    s->dpiY = renderer.dpiY;
    s->scale = renderer.scale;
    s->logicalDpi = renderer.logicalDpi;
    s->bookFormat = renderer.bookFormat;
    s->measuring = renderer.measuring;
    s->recording = renderer.recording;
    s->palette = renderer.BookPalette();
    s->defaultFont = renderer.defaultFont;
    s->fontSheet = fontSheet_;
    s->fontDpi = fontDpi_;
    s->streamLengths = streamLengths_;
    s->drawingFailed = drawingFailed_;
    s->workBuffer = workBuffer;
    return s;
}

void XlsView::RestoreDrawingScratch(const DrawingScratch &s)
{
    renderer.HandBackDC(s.dc);
    renderer.SetResolution(s.dpiX, s.dpiY);
    renderer.SetScale(s.scale);
    renderer.SetLogicalDpi(s.logicalDpi);
    renderer.bookFormat = s.bookFormat;
    renderer.SetMeasuring(s.measuring);
    renderer.SetRecording(s.recording);
    renderer.SetBookPalette(s.palette);
    renderer.defaultFont = s.defaultFont;
    fontSheet_ = s.fontSheet;
    fontDpi_ = s.fontDpi;
    streamLengths_ = s.streamLengths;
    drawingFailed_ = s.drawingFailed;
    workBuffer = s.workBuffer;
}

// Outside printing it only binds the view. Otherwise it stores the printing state first, then puts
// the saved preview state in its place.
PreviewStateScope::PreviewStateScope(XlsView &view) : view_(view)
{
    if (!view.printing)
        return;
    active_ = true;
    printing_.effectiveZoom = view.effectiveZoom;
    printing_.pageIndexInSheet = view.pageIndexInSheet;
    printing_.currentPage = view.currentPage;
    printing_.currentSheet = view.currentSheet;
    if (view.currentSheet != nullptr)
        printingSheet_ = XlsView::GeometryOf(*view.currentSheet);
    // Whether the printing page was already prepared; the destructor uses it to decide between
    // recomputing cell rectangles and leaving preparation pending.
    wasPrepared_ = !view.needsPreparing;
    pumpingOff_ = view.noMessagePumping;
    scratch_ = view.KeepDrawingScratch();

    // The preview's paper goes into the preview's own sheet (which need not be the one printing).
    previewSheet_ = view.savedPreview.currentSheet;
    // The preview sheet's geometry before the swap. The destructor puts it back after the
    // preview's own changes have been saved.
    if (previewSheet_ != nullptr) {
        previewSheetBefore_ = XlsView::GeometryOf(*previewSheet_);
        // A saved paper width of 0 or less is not applied, and the sheet keeps its present paper.
        if (view.savedPreview.geometry.paperWidth > 0)
            XlsView::SetGeometry(*previewSheet_, view.savedPreview.geometry);
    }
    view.effectiveZoom = view.savedPreview.effectiveZoom;
    view.pageIndexInSheet = view.savedPreview.pageIndexInSheet;
    view.currentPage = view.savedPreview.currentPage;
    view.currentSheet = view.savedPreview.currentSheet;
    if (view.currentSheet != nullptr) {
        // Both values come from the sheet's scale percent, e.g. scale 80 and zoom 150 give logical
        // DPI 96 x 80 / 100 = 76 and scale 150 x 80 / 100 = 120.
        view.renderer.SetLogicalDpi(96 * view.currentSheet->scale / 100);
        view.renderer.SetScale(view.effectiveZoom * view.currentSheet->scale / 100);
    }
    // Until the scope ends, the view acts as a preview: the page is prepared again for the
    // preview's zoom, and messages are not pumped.
    view.printing = false;
    view.needsPreparing = true;
    view.noMessagePumping = true;
}

PreviewStateScope::~PreviewStateScope()
{
    if (!active_)
        return;
    XlsView &view = view_;
    // This must run before the printing state is written back. It saves whatever the scope
    // changed, including the preview sheet's geometry, as the preview's.
    view.SavePreviewState();
    if (previewSheet_ != nullptr)
        XlsView::SetGeometry(*previewSheet_, previewSheetBefore_);

    view.effectiveZoom = printing_.effectiveZoom;
    view.pageIndexInSheet = printing_.pageIndexInSheet;
    view.currentPage = printing_.currentPage;
    view.currentSheet = printing_.currentSheet;
    // When the printing sheet is also the preview sheet, this second write wins and the printing
    // geometry is what remains.
    if (view.currentSheet != nullptr)
        XlsView::SetGeometry(*view.currentSheet, printingSheet_);
    // The saved scratch includes the device context held before the scope. A set printerDC is then
    // made the renderer's target again.
    view.RestoreDrawingScratch(*scratch_);
    if (view.printerDC != nullptr)
        view.renderer.SetDC(*view.printerDC);
    view.printing = true;
    view.noMessagePumping = pumpingOff_;
    // A page already prepared for the printer gets its cell rectangles back; one still waiting
    // for its preparation keeps waiting, so its centring is still worked out.
    if (wasPrepared_) {
        // The preview paint laid the page out at its own zoom, so the printer's cell rectangles
        // are computed again.
        view.ComputeCellRects();
        view.needsPreparing = false;
    } else {
        view.needsPreparing = true;
    }
}

} // namespace view

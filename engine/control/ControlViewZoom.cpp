// The view's zoom and page, in the preview and, while printing, on the preview's saved state;
// the preview inside a host's window and the viewer dialog.
#include "engine/control/ControlViewObject.h"
#include "engine/control/SheltraEnums.h"
#include "engine/control/ViewerDialog.h"
#include "platform/win/winqt.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace sheltra
{

// Turns a requested zoom into two percents: the one the layout scales by (effective) and the one
// reported back (displayed). A zoom of -1 fits the whole page into the client area, -2 fits its
// width and -3 its height. Any other value is read as a percent at 96 dpi and rescaled to the
// layout's dpi. For example, zoom -1 with an 800 by 600 client and a 1000 by 1400 page gives
// min(80, 42) = 42, and zoom 100 at 192 dpi gives an effective 50 with a displayed 100.
ZoomFit FitZoom(int zoom, int clientWidth, int clientHeight, int paperWidth, int paperHeight, int dpiX)
{
    // A page of no size, or a layout of no resolution, would divide by zero.
    const long long w = std::max(paperWidth, 1), h = std::max(paperHeight, 1);
    // A dpi that is zero or negative falls back to 96.
    const long long dpi = dpiX > 0 ? dpiX : 96;
    ZoomFit fit;
    fit.displayed = std::min(zoom, 600);
    long long s = 0;
    switch (zoom) {
    case -1:
        s = std::min(clientWidth * 100LL / w, clientHeight * 100LL / h);
        break;
    case -2:
        s = clientWidth * 100LL / w;
        break;
    case -3:
        s = clientHeight * 100LL / h;
        break;
    default:
        s = zoom * 96LL / dpi;
        break;
    }
    // A fit into a tiny client, or a zoom of zero or below, still yields at least 1.
    if (s <= 0)
        s = 1;
    // The cap keeps the value within range of an int.
    fit.effective = static_cast<int>(std::min<long long>(s, 1 << 20));
    // For the three fit modes the reported zoom is worked back from the effective one. For
    // example, an effective 42 at 192 dpi is reported as 84.
    if (zoom >= -3 && zoom <= -1)
        fit.displayed = static_cast<int>(fit.effective * dpi / 96);
    return fit;
}

// Printing owns the view's page fields while it runs; the preview's members swap the saved
// preview state in for their work and the printing state back afterwards, so the page being
// printed is never disturbed.
class ControlView::PreviewSwap
{
  public:
    // Nothing is swapped unless printing is running. When it is, the printing fields are kept
    // aside and the saved preview state is loaded in their place.
    explicit PreviewSwap(view::XlsView &v) : v_(v), active_(v.printing)
    {
        if (!active_)
            return;
        printing_ = {v.effectiveZoom, v.pageIndexInSheet, v.currentPage, v.currentSheet};
        needsPreparing_ = v.needsPreparing;
        Load(v.savedPreview);
    }
    // Stores whatever the preview's work left behind as the new saved preview state. It then puts
    // back the printing fields and their needsPreparing flag, so a re-preparation the preview
    // asked for does not leak into the print run.
    ~PreviewSwap()
    {
        if (!active_)
            return;
        v_.savedPreview = {v_.effectiveZoom, v_.pageIndexInSheet, v_.currentPage, v_.currentSheet};
        Load(printing_);
        v_.needsPreparing = needsPreparing_;
    }
    PreviewSwap(const PreviewSwap &) = delete;
    PreviewSwap &operator=(const PreviewSwap &) = delete;

  private:
    void Load(const view::XlsView::PreviewState &s)
    {
        v_.effectiveZoom = s.effectiveZoom;
        v_.pageIndexInSheet = s.pageIndexInSheet;
        v_.currentPage = s.currentPage;
        v_.currentSheet = s.currentSheet;
    }
    view::XlsView &v_;
    bool active_;
    view::XlsView::PreviewState printing_;
    bool needsPreparing_ = true;
};

// Returns without doing anything when there is no current sheet. Otherwise it fits the zoom to the
// preview client and marks the page for preparing only when the effective zoom changes. It then
// centres the zoomed page: a client 800 wide with a page zoomed to 420 gives an origin of 190,
// while a page wider than the client sits at 0.
void ControlView::ApplyZoom(int zoom)
{
    if (!view_.currentSheet)
        return;
    const view::ViewSheet &sheet = *view_.currentSheet;
    int cw = 0, ch = 0;
    PreviewClientSize(cw, ch);
    const ZoomFit fit = FitZoom(zoom, cw, ch, sheet.paperWidthPixels, sheet.paperHeightPixels, view_.dpiX);
    displayedZoom_ = fit.displayed;
    if (fit.effective != view_.effectiveZoom)
        view_.needsPreparing = true;
    // The previous zoom, raised to at least 1, goes to SetPreviewScroll together with the new one.
    const int old = std::max(view_.effectiveZoom, 1);
    view_.effectiveZoom = fit.effective;
    const long long zoomedWidth = 1LL * sheet.paperWidthPixels * fit.effective / 100;
    const long long zoomedHeight = 1LL * sheet.paperHeightPixels * fit.effective / 100;
    pageOriginX_ = static_cast<int>(std::max(0LL, (cw - zoomedWidth) / 2));
    pageOriginY_ = static_cast<int>(std::max(0LL, (ch - zoomedHeight) / 2));
    // The sheet's scale percent sets the renderer's logical dpi (a scale of 100 gives 96) and is
    // also folded into the drawing scale.
    view_.renderer.SetLogicalDpi(sheet.scale * 96 / 100);
    view_.renderer.SetScale(fit.effective * sheet.scale / 100);
    SetPreviewScroll(old, fit.effective, zoomedWidth, zoomedHeight);
}

HRESULT ControlView::SetZoom(LONG newVal)
{
    // A call that arrives while a zoom is being applied returns at once and leaves the stored zoom
    // untouched.
    if (applyingZoom_)
        return S_OK;
    zoom_ = newVal;
    displayedZoom_ = std::min<LONG>(newVal, 600);
    // With no pages the value is only stored, and ApplyZoom is not run.
    if (view_.totalPages == 0)
        return S_OK;
    applyingZoom_ = true;
    {
        PreviewSwap swap(view_);
        ApplyZoom(static_cast<int>(newVal));
    }
    applyingZoom_ = false;
    Invalidate(false);
    return S_OK;
}

// With nothing laid out the number is stored as given. Otherwise it is clamped to the range 1 to
// totalPages (0 becomes 1, and 9 with 5 pages becomes 5), the page is selected, and the stored
// zoom is applied again for the sheet that is now current.
HRESULT ControlView::SetPage(LONG newVal)
{
    if (view_.totalPages == 0 || view_.sheetCount == 0) {
        view_.currentPage = static_cast<int>(newVal);
        return S_OK;
    }
    {
        PreviewSwap swap(view_);
        const int n = static_cast<int>(std::clamp<LONG>(newVal, 1, view_.totalPages));
        view_.SelectPage(n);
        view_.needsPreparing = true;
        if (!applyingZoom_) {
            applyingZoom_ = true;
            ApplyZoom(static_cast<int>(zoom_));
            applyingZoom_ = false;
        }
    }
    Invalidate(false);
    return S_OK;
}

HRESULT ControlView::GetPage(LONG *pVal)
{
    if (view_.sheetCount == 0)
        return Out(pVal, 0);
    // While printing runs, this reports the page the preview shows, which is the saved one, not
    // the page being printed.
    return Out(pVal, view_.printing ? view_.savedPreview.currentPage : view_.currentPage);
}

// Lays the sheets out for the printer again, then re-selects the current page (at least 1) so the
// zoom and the page fields match the new layout.
void ControlView::LayOutAgain()
{
    if (view_.sheetCount == 0)
        return;
    view_.LayoutForPrinter();
    view_.needsPreparing = true;
    if (view_.totalPages > 0)
        SetPage(std::max(view_.currentPage, 1));
}

namespace
{

// A preview is a window: a host that runs no widget application gets an error, not an abort.
bool CanShowWindows()
{
    // True only when the running application object is a QApplication, which can show widgets.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

HRESULT ControlView::ViewWindow(LONG Zoom, HANDLE_PTR hwnd)
{
    if (view_.totalPages == 0)
        return S_OK;
    if (!CanShowWindows())
        return errAppError;
    if (!preview_)
        MakePreview(win::WidgetOfHandle(hwnd));
    SetPreviewScroll(1, 1, 0, 0);
    SetZoom(Zoom);
    const int page = view_.currentPage;
    // SetPage then re-selects the remembered page, clamped to the page range.
    view_.currentPage = 0;
    SetPage(page);
    return S_OK;
}

HRESULT ControlView::ViewDialog(LONG Zoom, LONG x, LONG y, LONG Width, LONG Height, HANDLE_PTR hwnd)
{
    if (view_.totalPages == 0)
        return S_OK;
    if (!CanShowWindows())
        return errAppError;
    RunViewerDialog(
        *this, win::WidgetOfHandle(hwnd), static_cast<int>(Zoom), view_.currentPage,
        {static_cast<int>(x), static_cast<int>(y), static_cast<int>(Width), static_cast<int>(Height)},
        caption_);
    dialogWindow_ = 0;
    return S_OK;
}

} // namespace sheltra

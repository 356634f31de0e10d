// The view's zoom and page, in the preview and, while printing, on the preview's saved state;
// the preview inside a host's window and the viewer dialog.
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "engine/control/viewer/ViewerDialog.h"
#include "engine/view/PreviewState.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace sheltra
{

// A fit mode not yet applied to a window reads back as itself, so that the preview a host opens
// next (its zoom is this one) opens in it.
LONG ControlView::GetZoomPercent()
{
    return preview_ ? preview_->DisplayedZoom() : displayedZoom_;
}

void ControlView::ApplyZoomWithoutWindow(int zoom)
{
    // A fit mode needs a window to fit: without one the drawing zoom stays as it is.
    if (zoom < 0)
        return;
    view::PreviewStateScope preview(Model());
    if (Model().sheetCount == 0 || !Model().currentSheet)
        return;
    const view::ViewSheet &sheet = *Model().currentSheet;
    const view::PreviewZoom fit =
        view::ZoomFor(zoom, 0, 0, sheet.paperWidthPixels, sheet.paperHeightPixels, Model().dpiX);
    displayedZoom_ = fit.displayed;
    if (fit.effective != Model().effectiveZoom)
        Model().needsPreparing = true;
    Model().effectiveZoom = fit.effective;
    Model().renderer.SetLogicalDpi(96 * sheet.scale / 100);
    Model().renderer.SetScale(fit.effective * sheet.scale / 100);
}

HRESULT ControlView::SetZoom(LONG newVal)
{
    zoom_ = newVal;
    if (preview_) {
        preview_->SetZoom(static_cast<int>(newVal));
        KeepPreviewZoom();
        return S_OK;
    }
    Model().zoomSetting = static_cast<int>(newVal);
    displayedZoom_ = std::min<LONG>(newVal, view::kZoomShownAtMost);
    if (Model().totalPages > 0)
        ApplyZoomWithoutWindow(static_cast<int>(newVal));
    return S_OK;
}

HRESULT ControlView::SetPage(LONG newVal)
{
    const int page = static_cast<int>(std::clamp<LONG>(newVal, INT_MIN, INT_MAX));
    if (preview_) {
        preview_->ShowPage(page);
        return S_OK;
    }
    if (Model().totalPages <= 0 || Model().sheetCount == 0) {
        Model().currentPage = page;
        return S_OK;
    }
    {
        view::PreviewStateScope preview(Model());
        Model().SelectPage(std::clamp(page, 1, Model().totalPages));
        Model().needsPreparing = true;
    }
    ApplyZoomWithoutWindow(Model().zoomSetting);
    return S_OK;
}

HRESULT ControlView::GetPage(LONG *pVal)
{
    if (Model().sheetCount == 0)
        return Out(pVal, 0);
    return Out(pVal, Model().printing ? Model().savedPreview.currentPage : Model().currentPage);
}

void ControlView::LayOutAgain()
{
    // While printing, the layout is the print's own (see RefusedWhilePrinting).
    if (Model().sheetCount > 0 && !Model().printing)
        Model().LayoutForPrinter(true);
}

namespace
{

// Keeps the preview window over the whole of the window it was shown in, as that one is resized.
class FillParent final : public QObject
{
  public:
    explicit FillParent(QWidget *child) : QObject(child), child_(child)
    {
        child->parentWidget()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == child_->parentWidget())
            child_->setGeometry(child_->parentWidget()->rect());
        return false;
    }

  private:
    QWidget *child_;
};

} // namespace

// A preview is a window: where this thread can make none (no widget application, or off its
// thread), the host gets an error, not an abort and not a widget of another thread.
HRESULT ControlView::ViewWindow(LONG Zoom, HANDLE_PTR hwnd)
{
    if (Model().totalPages == 0)
        return S_OK;
    if (!ui::CanMakeWindows())
        return errAppError;
    if (!preview_) {
        // A handle that names no window gets no preview: a window of its own would appear
        // where the host never asked for one.
        QWidget *parent = win::WidgetOfHandle(hwnd);
        if (!parent)
            return S_OK;
        preview_ = new view::PreviewWindow(Model(), parent);
        preview_->setGeometry(parent->rect());
        new FillParent(preview_);
        preview_->show();
    }
    preview_->ResetScrollBars();
    SetZoom(Zoom);
    const int page = Model().currentPage;
    Model().currentPage = 0;
    SetPage(page);
    return S_OK;
}

HRESULT ControlView::ViewDialog(LONG Zoom, LONG x, LONG y, LONG Width, LONG Height, HANDLE_PTR hwnd)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    if (Model().totalPages == 0)
        return S_OK;
    if (!ui::CanMakeWindows())
        return errAppError;
    RunViewerDialog(
        *this, win::WidgetOfHandle(hwnd), static_cast<int>(Zoom), Model().currentPage,
        {static_cast<int>(x), static_cast<int>(y), static_cast<int>(Width), static_cast<int>(Height)},
        caption_);
    dialogWindow_ = 0;
    return S_OK;
}

} // namespace sheltra

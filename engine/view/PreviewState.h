// The preview's state while the view prints: the window's zoom and page changes, and its paints,
// act on the preview's own page and leave the printing state as they found it. No Qt.
#pragma once

#include "engine/view/XlsView.h"

#include <memory>

namespace view
{

// While the view prints, puts the preview's saved state (zoom, page, sheet and that sheet's
// paper as the preview laid it out) in place of the printing state for the scope, and at its end
// keeps what changed as the saved preview state and gives the printing state back. Outside
// printing it does nothing.
class PreviewStateScope
{
  public:
    explicit PreviewStateScope(XlsView &view);
    ~PreviewStateScope();
    PreviewStateScope(const PreviewStateScope &) = delete;
    PreviewStateScope &operator=(const PreviewStateScope &) = delete;
    bool Active() const { return active_; }

  private:
    XlsView &view_;
    bool active_ = false;
    XlsView::PreviewState printing_;
    XlsView::SheetGeometry printingSheet_;
    ViewSheet *previewSheet_ = nullptr;
    XlsView::SheetGeometry previewSheetBefore_;
    bool wasPrepared_ = false;
    bool pumpingOff_ = true;
    std::unique_ptr<XlsView::DrawingScratch> scratch_;
};

} // namespace view

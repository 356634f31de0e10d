// The preview window: the view's current page at its zoom on a grey desk, with both scroll bars,
// the printer's unprintable border hatched and the margins dotted when the view says so. The
// page is drawn by the view's own drawing code onto an image surface of platform/gdi, the same
// code that draws the paper, and that image is what the window shows. Holding the left button
// scrolls toward the pointer. Paging and zooming are the view members' (they call in here).
#pragma once

#include "engine/view/PreviewState.h"
#include "engine/view/XlsView.h"
#include "platform/ui/WidgetHandlers.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QPoint>
#include <QTimer>

#include <memory>

namespace view
{

// A scroll bar's request, as the host's scroll messages code it.
enum ScrollCode : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
};

// The zoom settings that fit the paper to the window; any other setting is a percent.
constexpr int kZoomPageFit = -1;
constexpr int kZoomWidthFit = -2;
constexpr int kZoomHeightFit = -3;
// The largest zoom reported to the user.
constexpr int kZoomShownAtMost = 600;

struct PreviewZoom {
    int effective = 100; // a layout pixel v is drawn at v x effective / 100 (at least 1)
    int displayed = 100; // the percent reported to the user
};
// The zoom of a setting for a paper of paperWidth x paperHeight layout pixels (laid out at dpiX)
// in a client area of clientWidth x clientHeight window pixels: a percent means that percent of
// the paper's size at 96 pixels per inch; the fits take the window's share of the paper.
PreviewZoom ZoomFor(int setting, int clientWidth, int clientHeight, int paperWidth, int paperHeight,
                    int dpiX);

// The drag cursors: 0 to 7 arrows from straight up clockwise in steps of 45 degrees, 8 the
// four-way arrow shown over the page; 32 x 32, hot spot 15, 15.
constexpr int kDragCursorCount = 9;
constexpr int kFourWayCursor = 8;
// The arrow (0 to 7) pointing along the pointer's offset (dx, dy) from the window's centre,
// y downward; an offset of 0 counts as 1.
int DragCursorIndex(int dx, int dy);
QCursor DragCursor(int index);

class PreviewWindow final : public QAbstractScrollArea
{
  public:
    // The drag timer's number (the window has no other timer); one tick every 10 ms.
    static constexpr int kDragTimer = 999;
    static constexpr int kDragTickMs = 10;

    // A child of `parent` (none: a window of its own) showing `view`, which outlives it or lets go
    // of it first (LetGo).
    PreviewWindow(XlsView &view, QWidget *parent = nullptr);
    ~PreviewWindow() override;
    XlsView &View() const { return view_; }
    // The view lets go of its window, from any thread: the window is deleted on its own thread
    // (WidgetHandlers) and, until then, its paints and resizes reach the view no more, which may go
    // at once.
    void LetGo();

    // Applies a zoom setting (kZoomPageFit, kZoomWidthFit, kZoomHeightFit or a percent) to the
    // current page: effective zoom, scroll positions scaled to it, page origin, scroll bars;
    // repaints without erasing. Answers the effective zoom. While printing it works on the saved
    // preview state. Does nothing while a zoom is being applied (a resize it causes).
    int SetZoom(int setting);
    // The zoom percent for the user: the setting capped at 600, or what a fit came to.
    int DisplayedZoom() const { return displayed_; }
    // Shows page `page` of the page list, clamped to the pages there are; the zoom setting is
    // applied again so a fit follows the page's paper. While printing it works on the saved
    // preview state.
    void ShowPage(int page);
    // Applies the zoom setting again (fits follow the window's size); nothing before the view has
    // been laid out.
    void Refit();
    // Repaints everything, without erasing.
    void Repaint();
    // The display switches (stored in the view as given); each repaints the whole window.
    void SetShowUnprintable(int value);
    void SetShowMargins(int value);
    // Both bars back to range, page and position 0.
    void ResetScrollBars();

    // Moves a bar by a scroll code (kScroll...); `position` is the thumb's for kScrollThumbTrack.
    // Answers old position minus new. The window's pixels are not moved (see Scroll).
    int ScrollStep(Qt::Orientation bar, int code, int position);
    // ScrollStep, then the window's contents moved by that distance; only the uncovered strip is
    // painted again.
    void Scroll(Qt::Orientation bar, int code, int position);

    // The offset of a page smaller than the window, and the bars' positions.
    QPoint PageOrigin() const { return origin_; }
    QPoint ScrollPosition() const;
    QSize ClientSize() const;

    // Drag scrolling, as the left button starts, ticks and ends it.
    bool Dragging() const { return dragging_; }
    void StartDrag();
    void EndDrag();
    // One tick with the pointer at `pointer` (client coordinates): a twentieth of the offset
    // from the centre inside the window, a tenth outside; the cursor points along the offset.
    void DragTick(QPoint pointer);
    // The cursor shown now: 0 to 8, or -1 for the system's own.
    int CursorIndex() const { return cursorIndex_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void PaintArea(const QRect &area, QPainter &onto);
    void SetBars(int paperWidth, int paperHeight, QPoint position);
    void ShowCursor(int index);

    XlsView &view_;
    int displayed_ = 100;
    QPoint origin_;
    bool applyingZoom_ = false;
    bool movingBars_ = false; // the bars are set by the window itself: no pixels to move
    bool dragging_ = false;
    int cursorIndex_ = kFourWayCursor;
    QTimer dragTimer_;
    ui::WidgetHandlers handlers_; // the paints and resizes, which reach the view
};

} // namespace view

// The picture control: the rubber band in picture pixels, the pointer, the magnifying glass.
#include "platform/ui/PictureView.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

// Builds a mouse event carrying both the widget-local position and its global equivalent, and
// delivers it with sendEvent, which is synchronous, so every handler the view calls has run before
// this returns.
void SendMouse(QWidget &widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Sends one press, a single move and a release at the end point; the move changes no button but
// keeps the pressed one held, as Qt reports a drag, and the release clears it.
void Drag(QWidget &widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(widget, QEvent::MouseButtonPress, from, button, button);
    SendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, button);
    SendMouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

// Black with one white column of picture pixels.
QImage OneWhiteColumn(int column)
{
    // The picture is always 640 by 480, so column must lie in 0..639.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int y = 0; y < picture.height(); ++y)
        picture.setPixelColor(column, y, Qt::white);
    return picture;
}

// Counts only pixels exactly equal to white, so a pixel that scaling blended towards grey does not
// count.
int WhiteInRow(const QImage &image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, y) == Qt::white ? 1 : 0;
    return count;
}

TEST(PictureView, RubberBandStartedByThePressHandlerReportsPicturePixels)
{
    struct Case {
        const char *name;
        QPoint from, to;
        QRect want; // empty: a rectangle that selects nothing
    };
    // The 640 by 480 picture sits in a 320 by 240 view, so each view point covers two picture
    // pixels: (10,15) to (60,55) gives left 20, top 30, width 2×50 = 100 and height 2×40 = 80,
    // whichever way the drag runs. Dragging to (400,300), beyond the view, is cut at the picture:
    // left 600, width 640−600 = 40, top 400, height 480−400 = 80. A drag from the left or top
    // edge, or with no width, is expected to report an empty rectangle rather than none.
    const std::vector<Case> cases = {
        {"down and right", {10, 15}, {60, 55}, {20, 30, 100, 80}},
        {"up and left", {60, 55}, {10, 15}, {20, 30, 100, 80}},
        {"past the far corner", {300, 200}, {400, 300}, {600, 400, 40, 80}},
        {"from the left edge", {0, 15}, {60, 55}, {}},
        {"from the top edge", {10, 0}, {60, 55}, {}},
        {"no width", {10, 15}, {10, 55}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::PictureView view;
        view.resize(320, 240);
        view.SetPicture(OneWhiteColumn(0));
        std::vector<int> presses;
        // The band is switched on inside the press handler, so the same press is expected to start
        // it; the left button reaches the handler as 1.
        view.onMouseDown = [&](int button, int, int, int) {
            presses.push_back(button);
            view.SetRubberBand(true);
        };
        std::vector<QRect> reported;
        view.onRubberBand = [&](const QRect &pixels) { reported.push_back(pixels); };
        Drag(view, c.from, c.to);
        EXPECT_EQ(presses, std::vector<int>{1});
        // ASSERT stops the case before indexing when no rectangle, or more than one, was reported.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], c.want);
    }
}

TEST(PictureView, WithoutTheBandADragReportsNoRectangleAndButtonsReachTheWindow)
{
    ui::PictureView view;
    view.resize(320, 240);
    view.SetPicture(OneWhiteColumn(0));
    int bands = 0;
    view.onRubberBand = [&](const QRect &) { ++bands; };
    std::vector<int> downs, ups;
    view.onMouseDown = [&](int button, int, int, int) { downs.push_back(button); };
    view.onMouseUp = [&](int button, int, int, int) { ups.push_back(button); };
    Drag(view, {10, 10}, {50, 50});
    // A right click without moving must reach both handlers as button 2, after the left drag's 1.
    Drag(view, {20, 20}, {20, 20}, Qt::RightButton);
    EXPECT_EQ(bands, 0);
    EXPECT_EQ(downs, (std::vector<int>{1, 2}));
    EXPECT_EQ(ups, (std::vector<int>{1, 2}));
}

TEST(PictureView, MousePointerValues)
{
    struct Case {
        int pointer;
        bool own;
        Qt::CursorShape shape;
    };
    for (const Case &c :
         {Case{ui::PointerArrow, true, Qt::ArrowCursor}, Case{ui::PointerCross, true, Qt::CrossCursor},
          Case{ui::PointerDefault, false, Qt::ArrowCursor}}) {
        SCOPED_TRACE(c.pointer);
        QWidget window; // a top-level window always keeps a cursor of its own
        // The view is a child of window, which deletes it when the iteration ends.
        ui::PictureView &view = *new ui::PictureView(&window);
        // Setting the cross first makes each case a change away from an owned cursor, so the
        // default case proves the view's own cursor is dropped (WA_SetCursor off) and the arrow
        // comes from the parent.
        view.SetMousePointer(ui::PointerCross);
        view.SetMousePointer(c.pointer);
        EXPECT_EQ(view.MousePointer(), c.pointer);
        EXPECT_EQ(view.testAttribute(Qt::WA_SetCursor), c.own);
        EXPECT_EQ(view.cursor().shape(), c.shape);
    }
}

TEST(PictureView, GlassShowsWhatIsUnderThePointerFourTimesOver)
{
    ui::PictureView view;
    view.resize(640, 480);
    view.SetPicture(OneWhiteColumn(320));
    // View and picture are the same size, so point (320,240) lies on the white column; at four
    // times over, the glass's centre row 75 holds 4 white pixels.
    const QImage glass = view.GlassAt({320, 240});
    EXPECT_EQ(glass.size(), QSize(150, 150));
    EXPECT_EQ(WhiteInRow(glass, 75), 4);
    EXPECT_EQ(glass.pixelColor(75, 75), QColor(Qt::white));

    // On the screen: the glass follows the pointer while it is on, and is gone when it is off.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        view.SetMagnifier(on);
        // Moving the pointer is what places the glass; with it off, grabbed screen row 240 shows
        // only the picture's single white pixel.
        SendMouse(view, QEvent::MouseMove, {320, 240}, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(WhiteInRow(view.grab().toImage(), 240), on ? 4 : 1);
    }
}

} // namespace

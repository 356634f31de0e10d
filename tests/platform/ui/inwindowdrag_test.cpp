// Picture boxes and the in-window drag driven by plain mouse events, as the editor's strip and
// slots use them.
#include "platform/ui/InWindowDrag.h"
#include "platform/ui/PictureBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Builds a mouse event with both the widget-local position and its global counterpart from
// mapToGlobal, and delivers it with sendEvent so the handlers run before Send returns; held is the
// button state after the event, so a press passes LeftButton and a release passes NoButton.
void Send(QWidget *to, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), QPointF(to->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// The back colour is given in Windows order with red in the low byte: 0x80FF80 shows as red 128,
// green 255, blue 128, and RgbColour(128, 128, 255) packs blue into the high byte as 0xFF8080.
TEST(PictureBox, ColoursAreWindowsValuesAndThePictureIsStretchedAndKept)
{
    ui::PictureBox box;
    box.resize(40, 30);
    box.SetBackColor(0x80FF80);
    QImage half(2, 1, QImage::Format_RGB888);
    half.setPixelColor(0, 0, Qt::red);
    half.setPixelColor(1, 0, Qt::blue);
    box.show();
    QImage shown = box.grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(128, 255, 128));

    // The 2×1 picture is stretched over the whole 40×30 box, so the left half is red and the right
    // half blue; grabbing twice checks that the picture is still drawn on a later paint.
    box.SetPicture(half);
    for (int repaint = 0; repaint < 2; ++repaint) {
        shown = box.grab().toImage();
        EXPECT_EQ(shown.pixelColor(2, 28), QColor(Qt::red));
        EXPECT_EQ(shown.pixelColor(37, 1), QColor(Qt::blue));
    }
    // Once the picture is cleared the back colour shows through again.
    box.ClearPicture();
    EXPECT_EQ(box.grab().toImage().pixelColor(37, 1), QColor(128, 255, 128));
    EXPECT_EQ(ui::RgbColour(128, 128, 255), 0xFF8080);
}

TEST(InWindowDrag, TargetsSeeEnterOverLeaveAndTheDropUnderThePointer)
{
    QWidget window;
    window.resize(300, 100);
    ui::PictureBox source(&window), slotA(&window), slotB(&window);
    // Source covers x 0–49, slot A covers 100–149 and slot B covers 200–249, all in the window's
    // coordinates.
    source.setGeometry(0, 0, 50, 50);
    slotA.setGeometry(100, 0, 50, 50);
    slotB.setGeometry(200, 0, 50, 50);
    window.show();

    ui::InWindowDrag drag;
    std::vector<std::string> log;
    // Each target logs its name followed by the state number that the drag passes.
    auto over = [&](const char *name) {
        return [&log, name](QWidget *, QPoint, int state) {
            log.push_back(std::string(name) + std::to_string(state));
        };
    };
    auto dropped = [&](const char *name) {
        return [&log, name](QWidget *, QPoint pos) {
            log.push_back(std::string("drop ") + name + " " + std::to_string(pos.x()));
        };
    };
    drag.AddTarget(&slotA, over("A"), dropped("A"));
    drag.AddTarget(&slotB, over("B"), dropped("B"));
    // The drag starts on the first move made with the left button (1) held, and every move,
    // including that first one, is passed on in global coordinates.
    source.onMouseMove = [&](int button, int, int x, int y) {
        if (button == 1 && !drag.Active())
            drag.Begin(&source);
        drag.Move(source.mapToGlobal(QPoint(x, y)));
    };
    source.onMouseUp = [&](int, int, int x, int y) { drag.End(source.mapToGlobal(QPoint(x, y))); };

    // Trace: x 20 is over no target; x 110 enters A (A0); x 120 stays over A (A2); x 180 leaves A
    // for the gap (A1); x 210 enters B (B0).
    Send(&source, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    // The pressed control keeps the mouse: every move goes to the source.
    for (int x : {20, 110, 120, 180, 210})
        Send(&source, QEvent::MouseMove, {x, 10}, Qt::NoButton, Qt::LeftButton);
    // The drop position is in the target's own coordinates: 215 − 200 = 15.
    Send(&source, QEvent::MouseButtonRelease, {215, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "A2", "A1", "B0", "drop B 15"}));
    EXPECT_FALSE(drag.Active());

    log.clear();
    // Begin is only called from the move handler, so a press and release with no move in between
    // reaches End with no drag begun.
    Send(&source, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    Send(&source, QEvent::MouseButtonRelease, {110, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(log.empty()); // no move, no drag, no drop
}

} // namespace

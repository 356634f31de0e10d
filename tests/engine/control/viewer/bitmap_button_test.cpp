// The picture button: the image of each state, and a click only when the button is released
// over itself while enabled.
#include "engine/control/viewer/BitmapButton.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace sheltra
{
namespace
{

// The steps run in order on one button, so each expected drawn state and command count is
// cumulative: the count stays 0 until the click inside, then holds at 1 through the disabled
// click.
TEST(BitmapButton, StatesAndClicks)
{
    QWidget dialog;
    dialog.resize(200, 100);
    std::vector<int> commands;
    // Each item the button reports is recorded, so the final check expecting exactly {204} proves
    // a single click got through.
    BitmapButton button(&dialog, 204, BitmapButton::MakeStrip("次", {72, 21}),
                        [&](int item) { commands.push_back(item); });
    dialog.show();
    EXPECT_EQ(button.ImageSize(), QSize(72, 21));
    EXPECT_EQ(button.size(), QSize(72, 21));
    // Inside lies within the 72 x 21 button; outside, at x 150, is past its width but still within
    // the 200-wide dialog.
    const QPoint inside(10, 10), outside(150, 10);
    struct Step {
        const char *name;
        std::function<void()> act;
        BitmapButton::State drawn;
        std::size_t commands;
    };
    const Step steps[] = {
        {"pressed", [&] { QTest::mousePress(&button, Qt::LeftButton, {}, inside); }, BitmapButton::Pressed,
         0},
        {"dragged out", [&] { QTest::mouseMove(&button, outside); }, BitmapButton::Normal, 0},
        {"released outside", [&] { QTest::mouseRelease(&button, Qt::LeftButton, {}, outside); },
         BitmapButton::Normal, 0},
        {"clicked", [&] { QTest::mouseClick(&button, Qt::LeftButton, {}, inside); }, BitmapButton::Normal, 1},
        {"disabled", [&] { button.Enable(false); }, BitmapButton::Disabled, 1},
        {"disabled, clicked", [&] { QTest::mouseClick(&button, Qt::LeftButton, {}, inside); },
         BitmapButton::Disabled, 1},
        {"enabled again", [&] { button.Enable(true); }, BitmapButton::Normal, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(button.Drawn(), s.drawn);
        EXPECT_EQ(commands.size(), s.commands);
    }
    EXPECT_EQ(commands, std::vector<int>{204});
    // The four images differ: each state shows.
    const QImage strip = BitmapButton::MakeStrip("次", {72, 21});
    // The strip stacks four 21-pixel bands vertically: 4 x 21 = 84 high.
    ASSERT_EQ(strip.size(), QSize(72, 84));
    // Each pair with a < b is compared once, six comparisons of the bands at a * 21.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(strip.copy(0, a * 21, 72, 21), strip.copy(0, b * 21, 72, 21)) << a << " " << b;
}

} // namespace
} // namespace sheltra

// The colour dialogs: answered by a test responder, and the real window's slider and preview.
#include "platform/ui/ColourDialog.h"
#include "platform/ui/ColourDialogWindow.h"

#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

TEST(ColourDialog, ResponderAnswersWithinTheRangeAndEveryShowingIsRecorded)
{
    // answer is what the responder returns, and want is what ShowColourDialog must give back.
    // Answers outside minimum..maximum come back clamped (250 becomes 100, -250 becomes -100), and
    // an empty answer comes back empty.
    struct Case {
        ui::ColourKind kind;
        const char *title;
        int minimum, maximum;
        std::optional<int> answer, want;
    };
    const std::vector<Case> cases = {
        {ui::ColourKind::Hue, "色相", -180, 180, 30, 30},
        {ui::ColourKind::Saturation, "彩度", -100, 100, std::nullopt, std::nullopt},
        {ui::ColourKind::Brightness, "明度", -100, 100, 250, 100},
        {ui::ColourKind::Contrast, "コントラスト", -100, 100, -250, -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Every case expects exactly one recorded call, so the record starts empty with each
        // responder.
        ui::ScopedColourDialogResponder responder([&](const ui::ColourDialogCall &) { return c.answer; });
        EXPECT_EQ(ui::ShowColourDialog(nullptr, c.kind, c.minimum, c.maximum, {}), c.want);
        ASSERT_EQ(ui::ColourDialogCalls().size(), 1u);
        const ui::ColourDialogCall &call = ui::ColourDialogCalls()[0];
        EXPECT_EQ(call.kind, c.kind);
        // The title follows from the kind alone; the caller passes none.
        EXPECT_EQ(call.title, c.title);
        EXPECT_EQ(call.minimum, c.minimum);
        EXPECT_EQ(call.maximum, c.maximum);
    }
}

TEST(ColourDialog, WindowPreviewsTheSliderValueAndOkOrCancelCloseIt)
{
    for (const bool pressOk : {true, false}) {
        SCOPED_TRACE(pressOk);
        std::vector<int> previewed;
        // The preview picture's red channel is value + 180, so the test can read back the value
        // that was previewed from a pixel.
        ui::detail::ColourDialogWindow window(nullptr, ui::ColourKind::Hue, -180, 180, [&](int value) {
            previewed.push_back(value);
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(value + 180, 0, 0).rgb());
            return picture;
        });
        EXPECT_EQ(window.windowTitle(), QString("色相"));
        EXPECT_EQ(window.Value(), 0);
        // Building the window already previews its starting value 0, once.
        EXPECT_EQ(previewed, std::vector<int>{0});
        // Spin box and slider are linked: setting one moves the other and previews anew. At 40 the
        // red channel is 40 + 180 = 220.
        window.spin->setValue(40);
        EXPECT_EQ(window.slider->value(), 40);
        EXPECT_EQ(window.Preview().pixelColor(0, 0), QColor(220, 0, 0));
        // SetValue clamps 500 to the maximum 180 and updates the spin box too.
        window.SetValue(500);
        EXPECT_EQ(window.Value(), 180);
        EXPECT_EQ(window.spin->value(), 180);
        // Shown first, so isVisible being false afterwards proves that the button closed the
        // window.
        window.show();
        (pressOk ? window.ok : window.cancel)->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), pressOk ? QDialog::Accepted : QDialog::Rejected);
    }
}

} // namespace

// The detail window's picture side: the bars and their texts, the popup menu on the picture, the
// zoom crop, the colour dialogs, the magnifier and the undo, all on one working picture.
#include "main/core/common.h"
#include "main/intake/DetailPicturePanel.h"
#include "platform/imaging/imaging.h"
#include "platform/ui/ColourDialog.h"
#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using intake::DetailPicturePanel;

// A 640x480 picture with a different colour at nearly every pixel, so crops and colour changes
// give pictures that differ from each other; red runs from 0 at x 0 to 255 at x 639.
QImage Gradient()
{
    QImage image(640, 480, QImage::Format_RGB888);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / 639, y * 255 / 479, (x * 7 + y * 3) % 256));
    return image;
}

void SendMouse(QWidget &widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The global position is mapped from the widget's own, as a real click would carry both.
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

struct Panel : ::testing::Test {
    TempFolder dir;
    std::filesystem::path file;
    QImage source = Gradient();
    DetailPicturePanel panel;

    void SetUp() override
    {
        // The shared values are reset so that state from another test cannot change the panel.
        common = CommonValues{};
        file = dir / "photo.png";
        // Saved as PNG, which is lossless, so the loaded picture can equal source pixel for pixel.
        ASSERT_TRUE(source.save(QString::fromStdString(file.string())));
        ASSERT_TRUE(panel.LoadPhotoImage(file));
        panel.ResetBars();
        // A quarter of the picture's size: a control pixel is two picture pixels each way.
        panel.LEAD1->resize(320, 240);
    }
    QImage Shown() const { return panel.Picture().Shown(); }
    void RightClick()
    {
        SendMouse(*panel.LEAD1, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
        SendMouse(*panel.LEAD1, QEvent::MouseButtonRelease, {100, 100}, Qt::RightButton, Qt::NoButton);
    }
    void Choose(const std::string &key)
    {
        // Answers the popup as if the user had picked key, then opens it with a right click.
        ui::ScopedPopupResponder responder([&](const std::vector<ui::PopupItem> &) { return key; });
        RightClick();
    }
    void LeftDrag(QPoint from, QPoint to)
    {
        SendMouse(*panel.LEAD1, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(*panel.LEAD1, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(*panel.LEAD1, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(Panel, BarsShowTheirShiftAndShiftWhatIsShown)
{
    EXPECT_EQ(panel.imBright->text(), QString("明るさ ± 0"));
    EXPECT_EQ(panel.imContrast->text(), QString("ｺﾝﾄﾗｽﾄ ± 0"));
    struct Case {
        int value;
        const char *bright, *contrast;
    };
    // The bars run 0 to 100 with 50 as no shift, so 70 shifts by 20 and 0 by -50; a zero shift
    // reads "± 0".
    for (const Case &c : {Case{0, "明るさ  -50", "ｺﾝﾄﾗｽﾄ  -50"}, Case{70, "明るさ  20", "ｺﾝﾄﾗｽﾄ  20"},
                          Case{100, "明るさ  50", "ｺﾝﾄﾗｽﾄ  50"}, Case{50, "明るさ ± 0", "ｺﾝﾄﾗｽﾄ ± 0"}}) {
        SCOPED_TRACE(c.value);
        panel.HScrBright->setValue(c.value);
        panel.HScrContrast->setValue(c.value);
        EXPECT_EQ(panel.imBright->text(), QString(c.bright));
        EXPECT_EQ(panel.imContrast->text(), QString(c.contrast));
        const int shift = c.value - 50;
        EXPECT_EQ(panel.Picture().BrightnessDelta(), shift);
        EXPECT_EQ(panel.Picture().ContrastDelta(), shift);
        EXPECT_EQ(panel.Picture().Changed(), shift != 0);
        EXPECT_EQ(panel.LEAD1->Picture(), Shown());
    }
    // After the last case puts both bars back at 50, the shown picture equals the source again.
    EXPECT_EQ(Shown(), source);
}

TEST_F(Panel, PopupOpensOnTheRightReleaseAfterARightPress)
{
    ui::ScopedPopupResponder responder([](const std::vector<ui::PopupItem> &) { return std::string(); });
    SendMouse(*panel.LEAD1, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(ui::PopupCalls().empty());
    // The press only notes the right button; the menu waits for the release, which clears the
    // note.
    EXPECT_EQ(panel.RightButtonDown, 1);
    SendMouse(*panel.LEAD1, QEvent::MouseButtonRelease, {100, 100}, Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(ui::PopupCalls().size(), 1u);
    EXPECT_EQ(panel.RightButtonDown, 0);
    std::vector<std::string> captions;
    for (const ui::PopupItem &item : ui::PopupCalls()[0]) {
        captions.push_back(item.caption);
        EXPECT_FALSE(item.checked);
    }
    // Eight items in this order, none checked while neither the magnifier nor zoom mode is on.
    EXPECT_EQ(captions, (std::vector<std::string>{"拡大鏡", "拡大表示", "色相", "彩度", "明度",
                                                  "コントラスト", "元に戻す", "キャンセル"}));

    // A release without its press, and the left button, show nothing.
    SendMouse(*panel.LEAD1, QEvent::MouseButtonRelease, {100, 100}, Qt::RightButton, Qt::NoButton);
    LeftDrag({50, 50}, {50, 50});
    EXPECT_EQ(ui::PopupCalls().size(), 1u);
}

TEST_F(Panel, ZoomCropsTheRectangleDrawnInPicturePixelsAndStaysOn)
{
    LeftDrag({10, 15}, {60, 55}); // zoom mode off: no band
    EXPECT_EQ(Shown(), source);
    EXPECT_EQ(panel.LEAD1->MousePointer(), ui::PointerArrow);

    Choose("opZoom");
    EXPECT_TRUE(panel.op.ItemChecked("opZoom"));
    // At two picture pixels per control pixel, the drag from (10,15) to (60,55) marks (20,30) with
    // size 100x80; that area is cropped and resized to PhotoSize.
    LeftDrag({10, 15}, {60, 55});
    const QImage once =
        imaging::ResizeExact(imaging::Crop(source, QRect(20, 30, 100, 80)), imaging::PhotoSize);
    EXPECT_EQ(Shown(), once);
    EXPECT_EQ(panel.LEAD1->Picture(), once);
    EXPECT_EQ(panel.LEAD1->MousePointer(), ui::PointerDefault);
    EXPECT_TRUE(panel.Picture().Changed());

    // A drag that starts at x 0 is ignored and changes nothing.
    LeftDrag({0, 15}, {60, 55}); // from the left edge: ignored
    EXPECT_EQ(Shown(), once);
    // The same two-to-one scale applies to the zoomed picture, so (160,120)-(320,240) crops
    // (320,240) with size 320x240; zoom mode stays checked afterwards.
    LeftDrag({160, 120}, {320, 240});
    EXPECT_EQ(Shown(),
              imaging::ResizeExact(imaging::Crop(once, QRect(320, 240, 320, 240)), imaging::PhotoSize));
    EXPECT_TRUE(panel.op.ItemChecked("opZoom"));
}

TEST_F(Panel, ColourDialogsChangeTheOnePictureAndACancelChangesNothing)
{
    struct Case {
        const char *key;
        ui::ColourKind kind;
        int minimum, maximum, value;
        QImage (*adjust)(const QImage &, int);
    };
    const std::vector<Case> cases = {
        {"opSikisou", ui::ColourKind::Hue, imaging::HueMin, imaging::HueMax, 120, imaging::AdjustHue},
        {"opSaido", ui::ColourKind::Saturation, imaging::AdjustMin, imaging::AdjustMax, -60,
         imaging::AdjustSaturation},
        {"opColorBrightness", ui::ColourKind::Brightness, imaging::AdjustMin, imaging::AdjustMax, 30,
         imaging::AdjustBrightness},
        {"opColorContrast", ui::ColourKind::Contrast, imaging::AdjustMin, imaging::AdjustMax, 40,
         imaging::AdjustContrast},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // For each kind, Cancel comes first and then OK, with the file reloaded each time, so the
        // check is always against one change from the source.
        for (const bool ok : {false, true}) {
            ASSERT_TRUE(panel.LoadPhotoImage(file));
            ui::ScopedColourDialogResponder responder([&](const ui::ColourDialogCall &) {
                return ok ? std::optional<int>(c.value) : std::nullopt;
            });
            Choose(c.key);
            ASSERT_EQ(ui::ColourDialogCalls().size(), 1u);
            EXPECT_EQ(ui::ColourDialogCalls()[0].kind, c.kind);
            EXPECT_EQ(ui::ColourDialogCalls()[0].minimum, c.minimum);
            EXPECT_EQ(ui::ColourDialogCalls()[0].maximum, c.maximum);
            EXPECT_EQ(Shown(), ok ? c.adjust(source, c.value) : source);
            EXPECT_EQ(panel.LEAD1->Picture(), Shown());
            // Only an accepted dialog marks the picture as changed.
            EXPECT_EQ(panel.Picture().Changed(), ok);
        }
    }

    // With a bar moved, the dialog's change and the bar's shift are both in what is shown.
    ASSERT_TRUE(panel.LoadPhotoImage(file));
    // Value 70 is a brightness shift of 20, applied on top of the dialog's saturation change.
    panel.HScrBright->setValue(70);
    ui::ScopedColourDialogResponder responder([](const ui::ColourDialogCall &) { return -100; });
    Choose("opSaido");
    EXPECT_EQ(Shown(), imaging::AdjustBrightness(imaging::AdjustSaturation(source, -100), 20));
    // The bar still tells the whole shift: back in the middle, only the dialog's change is left.
    panel.HScrBright->setValue(50);
    EXPECT_EQ(Shown(), imaging::AdjustSaturation(source, -100));
}

TEST_F(Panel, MagnifierTogglesWithItsCheckMark)
{
    for (const bool on : {true, false}) {
        // Each choice flips the magnifier, first on and then off again.
        Choose("opZoomPan");
        EXPECT_EQ(panel.LEAD1->Magnifier(), on);
        // The next showing of the menu carries the check mark.
        ui::ScopedPopupResponder look([](const std::vector<ui::PopupItem> &) { return std::string(); });
        RightClick();
        ASSERT_EQ(ui::PopupCalls().size(), 1u);
        // The first menu item, the magnifier, carries the check mark for its current state.
        EXPECT_EQ(ui::PopupCalls()[0][0].checked, on);
    }
}

TEST_F(Panel, UndoReloadsTheFileClearsTheMarksAndKeepsTheBars)
{
    Choose("opZoomPan");
    Choose("opZoom");
    LeftDrag({10, 15}, {60, 55});
    panel.HScrBright->setValue(70);
    ASSERT_NE(Shown(), imaging::AdjustBrightness(source, 20));

    Choose("opReDraw");
    // The undo reloads the file, but the bar still stands at 70, so the reloaded picture is shown
    // brightened by 20.
    EXPECT_EQ(Shown(), imaging::AdjustBrightness(source, 20));
    EXPECT_EQ(panel.imBright->text(), QString("明るさ  20"));
    EXPECT_FALSE(panel.op.ItemChecked("opZoom"));
    EXPECT_FALSE(panel.op.ItemChecked("opZoomPan"));
    EXPECT_FALSE(panel.LEAD1->Magnifier());
    panel.HScrBright->setValue(50);
    EXPECT_EQ(Shown(), source);
    // With the bar back at 50, the picture equals the file again and is no longer marked as
    // changed.
    EXPECT_FALSE(panel.Picture().Changed());
}

TEST_F(Panel, AFileThatCannotBeReadIsSaidAndTheOldPictureStays)
{
    const std::filesystem::path broken = file.parent_path() / "broken.jpg";
    QFile out(QString::fromStdString(broken.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A file whose contents are not a readable picture.
    out.write("\xff\xd8\xff\xe0 not a picture");
    out.close();
    for (const std::filesystem::path &bad : {broken, file.parent_path() / "missing.jpg"}) {
        SCOPED_TRACE(bad.string());
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        EXPECT_FALSE(panel.LoadPhotoImage(bad));
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        // The message names the file that failed, and the picture loaded before it stays shown.
        EXPECT_NE(ui::MsgBoxCalls()[0].text.find(bad.filename().string()), std::string::npos);
        EXPECT_EQ(Shown(), source);
    }
    // The undo still reads the photograph's own file.
    Choose("opZoom");
    LeftDrag({10, 15}, {60, 55});
    Choose("opReDraw");
    EXPECT_EQ(Shown(), source);
}

TEST_F(Panel, ASavedPictureIsUnchangedUntilSomethingChangesAgain)
{
    panel.HScrBright->setValue(70);
    // Saving makes the current picture the new baseline, so it is no longer marked as changed.
    panel.PictureSaved();
    EXPECT_FALSE(panel.Picture().Changed());
    EXPECT_EQ(Shown(), imaging::AdjustBrightness(source, 20));
    panel.HScrBright->setValue(50);
    // Moving the bar back to 50 counts as a change from the saved picture, even though what is
    // shown now equals the file.
    EXPECT_TRUE(panel.Picture().Changed());
    EXPECT_EQ(Shown(), source);
}

} // namespace

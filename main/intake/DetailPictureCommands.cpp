// The picture's mouse handling and the commands of its popup menu.
#include "main/core/common.h"
#include "main/intake/DetailPicturePanel.h"
#include "platform/imaging/imaging.h"
#include "platform/ui/ColourDialog.h"

namespace intake
{

namespace
{

// The switch covers the four kinds; any other value falls through to Hue.
ui::ColourKind DialogKind(WorkingPicture::Colour kind)
{
    switch (kind) {
    case WorkingPicture::Colour::Hue:
        return ui::ColourKind::Hue;
    case WorkingPicture::Colour::Saturation:
        return ui::ColourKind::Saturation;
    case WorkingPicture::Colour::Brightness:
        return ui::ColourKind::Brightness;
    case WorkingPicture::Colour::Contrast:
        return ui::ColourKind::Contrast;
    }
    return ui::ColourKind::Hue;
}

} // namespace

void DetailPicturePanel::LEAD1_MouseDown(int button, int, int, int)
{
    // Every press starts with the rubber band off and the arrow pointer, and only a left press
    // while opZoom is checked arms the rubber band with the cross pointer.
    LEAD1->SetRubberBand(false);
    LEAD1->SetMousePointer(ui::PointerArrow);
    if (button == 1 && op.ItemChecked("opZoom")) {
        LEAD1->SetRubberBand(true);
        LEAD1->SetMousePointer(ui::PointerCross);
    } else if (button == 2) {
        // The flag makes the release pop the menu up only after a right press on the picture.
        RightButtonDown = 1;
    }
}

void DetailPicturePanel::LEAD1_MouseUp(int button, int, int x, int y)
{
    if (button != 2)
        return;
    // Without that press the key stays empty, which RunPopupItem matches to nothing; the flag is
    // cleared before the item runs.
    const std::string chosen =
        RightButtonDown == 1 ? op.Popup(this, LEAD1->mapToGlobal(QPoint(x, y))) : std::string();
    RightButtonDown = 0;
    RunPopupItem(chosen);
}

void DetailPicturePanel::LEAD1_RubberBand(const QRect &picturePixels)
{
    LEAD1->SetMousePointer(ui::PointerDefault);
    // An empty rectangle, as from a click without a drag, leaves the picture as it is, though the
    // pointer is still reset.
    if (picturePixels.isEmpty())
        return;
    // The rectangle is already in picture pixels: no correction for display offsets is needed.
    picture_.ZoomCrop(picturePixels);
    ShowPicture();
}

void DetailPicturePanel::RunPopupItem(const std::string &key)
{
    // opCancel and an empty key match no branch and do nothing.
    if (key == "opZoomPan")
        opZoomPan_Click();
    else if (key == "opZoom")
        opZoom_Click();
    else if (key == "opSikisou")
        ColourCommand(WorkingPicture::Colour::Hue);
    else if (key == "opSaido")
        ColourCommand(WorkingPicture::Colour::Saturation);
    else if (key == "opColorBrightness")
        ColourCommand(WorkingPicture::Colour::Brightness);
    else if (key == "opColorContrast")
        ColourCommand(WorkingPicture::Colour::Contrast);
    else if (key == "opReDraw")
        opReDraw_Click();
}

void DetailPicturePanel::opZoomPan_Click()
{
    // The check mark and the view's magnifier are switched together, so the menu shows the
    // magnifier's state.
    const bool on = !op.ItemChecked("opZoomPan");
    op.SetItemChecked("opZoomPan", on);
    LEAD1->SetMagnifier(on);
}

void DetailPicturePanel::opZoom_Click()
{
    // Only the check mark changes; it takes effect at the next left press in LEAD1_MouseDown.
    op.SetItemChecked("opZoom", !op.ItemChecked("opZoom"));
}

void DetailPicturePanel::ColourCommand(WorkingPicture::Colour kind)
{
    const bool hue = kind == WorkingPicture::Colour::Hue;
    // Hue uses the hue range and the other three kinds use the adjust range; the dialog gets a
    // preview for each value it tries from picture_.WithColour.
    const std::optional<int> value =
        ui::ShowColourDialog(this, DialogKind(kind), hue ? imaging::HueMin : imaging::AdjustMin,
                             hue ? imaging::HueMax : imaging::AdjustMax,
                             [this, kind](int v) { return picture_.WithColour(kind, v); });
    // A closed dialog with no value leaves picture_ without ApplyColour.
    if (!value)
        return;
    picture_.ApplyColour(kind, *value);
    ShowPicture();
}

// The undo reads file_ again, the last file that loaded, so zoom and colour edits are dropped
// while the bar shifts are applied anew.
void DetailPicturePanel::opReDraw_Click()
{
    // LoadPhotoImage takes both check marks off and stops the glass with its mark, so the menu
    // never shows the glass off while it is still on.
    LoadPhotoImage(file_);
}

} // namespace intake

// The picture side of the photo detail window: the photograph with its popup menu (magnifier,
// zoom, the four colour dialogs, undo), the brightness and contrast bars with the texts that show
// their shifts. Everything acts on one working picture, which the window's save writes.
#pragma once

#include "main/intake/WorkingPicture.h"
#include "platform/ui/PictureView.h"
#include "platform/ui/PopupMenu.h"

#include <QWidget>

#include <filesystem>
#include <string>

class QLineEdit;
class QScrollBar;

namespace intake
{

class DetailPicturePanel : public QWidget
{
  public:
    explicit DetailPicturePanel(QWidget *parent = nullptr);

    // Loads the photograph afresh from its file (also the undo): nothing edited, zoom and
    // magnifier off. False, with a message, when the file cannot be read; the old picture stays.
    bool LoadPhotoImage(const std::filesystem::path &file);
    // The bars back at the middle: no shift, texts "明るさ ± 0" and "ｺﾝﾄﾗｽﾄ ± 0".
    void ResetBars();

    // What the window shows and a save writes.
    const WorkingPicture &Picture() const { return picture_; }
    // A save wrote the picture: the next save writes it only when something changes again.
    void PictureSaved();

    // The controls, by the window's names.
    ui::PictureView *LEAD1 = nullptr;
    QScrollBar *HScrBright = nullptr, *HScrContrast = nullptr;
    QLineEdit *imBright = nullptr, *imContrast = nullptr;
    // The picture's popup menu: opZoomPan, opZoom (both with check marks), opSikisou, opSaido,
    // opColorBrightness, opColorContrast, opReDraw, opCancel.
    ui::PopupMenu op;
    // 1 from a right press on the picture until its release brings up the popup.
    long RightButtonDown = 0;

    // The handlers of the picture and its menu.
    void LEAD1_MouseDown(int button, int shift, int x, int y);
    void LEAD1_MouseUp(int button, int shift, int x, int y);
    void LEAD1_RubberBand(const QRect &picturePixels);
    void RunPopupItem(const std::string &key);

  protected:
    WorkingPicture picture_;
    std::filesystem::path file_;

  private:
    void HScrBright_Change();
    void HScrContrast_Change();
    void ShowPicture();
    void opZoomPan_Click();
    void opZoom_Click();
    void ColourCommand(WorkingPicture::Colour kind);
    void opReDraw_Click();
};

} // namespace intake

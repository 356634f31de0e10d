// The picture side of the photo detail window: the photograph with its popup menu (magnifier,
// zoom, the four colour dialogs, undo), the brightness and contrast bars with the texts that show
// their shifts. Everything acts on one working picture, which the window's save writes.
#pragma once

#include "main/intake/WorkingPicture.h"

#include <QWidget>

#include <filesystem>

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

  protected:
    WorkingPicture picture_;
    std::filesystem::path file_;
};

} // namespace intake

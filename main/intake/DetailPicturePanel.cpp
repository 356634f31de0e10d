#include "main/intake/DetailPicturePanel.h"

namespace intake
{

DetailPicturePanel::DetailPicturePanel(QWidget *parent) : QWidget(parent)
{
}

bool DetailPicturePanel::LoadPhotoImage(const std::filesystem::path &file)
{
    QImage image(QString::fromStdString(file.string()));
    if (image.isNull())
        return false;
    file_ = file;
    picture_.Load(image);
    return true;
}

void DetailPicturePanel::ResetBars()
{
    picture_.SetBrightnessDelta(0);
    picture_.SetContrastDelta(0);
}

void DetailPicturePanel::PictureSaved()
{
    picture_.Load(picture_.Shown());
}

} // namespace intake

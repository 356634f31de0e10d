// Saving a scanned picture.
#include "main/intake/ScanIn.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "platform/ui/ui.h"

#include <QDateTime>

#include <filesystem>

bool SCAN_IN(const std::string &folder, std::string &fileName, const QImage &image)
{
    fileName.clear();
    const QImage photo = imaging::ResizeExact(image, imaging::PhotoSize);
    QDateTime moment = QDateTime::currentDateTime();
    std::string name;
    // A name taken by an earlier scan moves on by whole seconds; 24 hours of clashes would mean
    // something else is wrong, and the save then fails below on the last candidate.
    for (int tries = 0; tries < 86400; ++tries, moment = moment.addSecs(1)) {
        name = "スキャナー" + moment.toString("yyyyMMddHHmmss").toStdString() + ".jpg";
        if (!files::fileExists(std::filesystem::path(folder) / name))
            break;
    }
    const std::filesystem::path target = std::filesystem::path(folder) / name;
    std::string error;
    if (!imaging::SaveJpeg(photo, target.string(), error)) {
        ui::MsgBox("LEAD1読込エラー\n" + error);
        return false;
    }
    fileName = name;
    ui::MsgBox("スキャナー読込処理が終了しました");
    return true;
}

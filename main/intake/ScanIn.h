// SCAN_IN: a scanned picture stored in the photograph form under a name made of "スキャナー" and
// the moment of saving.
#pragma once

#include <QImage>

#include <string>

// Stores `image` as folder/"スキャナー"yyyymmddhhmmss".jpg" (640 x 480, 24-bit JPEG) and sets `fileName` to
// that name without the folder, then says "スキャナー読込処理が終了しました". Where the original replaced a
// scan saved in the same second, the next free second is taken, so the name keeps its form. A failed save is
// said
// ("LEAD1読込エラー" with the reason) and answers false with `fileName` empty; the program goes on.
bool SCAN_IN(const std::string &folder, std::string &fileName, const QImage &image);

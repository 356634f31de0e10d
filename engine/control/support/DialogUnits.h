// Dialog units, in which the engine's dialog templates give their sizes and places, turned into
// pixels for a dialog's font: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QString>

namespace sheltra
{

class DialogUnits
{
  public:
    explicit DialogUnits(const QFont &font)
    {
        const QFontMetrics metrics(font);
        const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        baseX_ = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
        baseY_ = metrics.height();
    }
    int X(int units) const { return units * baseX_ / 4; }
    int Y(int units) const { return units * baseY_ / 8; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }

  private:
    int baseX_ = 6, baseY_ = 12;
};

// The font of the engine's dialogs, in which their templates are measured.
inline QFont DialogFont()
{
    return QFont("ＭＳ Ｐゴシック", 9);
}

} // namespace sheltra

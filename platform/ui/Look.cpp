#include "platform/ui/Look.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

namespace ui
{

QFont ProgramFont()
{
    QFont font(ProgramFontFamily, ProgramFontPointSize);
    // A P (proportional) Gothic: no fallback to a monospaced face when asked by style.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void ApplyProgramLook()
{
    // Setting the application font without a class name also drops the per-class fonts a
    // desktop theme may give message boxes, menus or item views, so one font is used throughout.
    QApplication::setFont(ProgramFont());
    // The freedesktop places of icon themes; a desktop's platform theme names them, but not every
    // platform does (the offscreen and minimal ones name none).
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                        QStandardPaths::LocateDirectory))
        if (!paths.contains(dir))
            paths.append(dir);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(PictureTheme);
    // A picture the theme lacks is looked up in the theme every freedesktop desktop has.
    QIcon::setFallbackThemeName("hicolor");
}

} // namespace ui

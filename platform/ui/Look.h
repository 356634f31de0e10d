// The look of the program's windows: the office program its users know drew every window, message
// box and grid in the system's 9-point Japanese UI font and its toolbars with pictures. Here the
// font is IPA P Gothic (the MS fonts map to the IPA fonts) and the pictures come from the Tango
// icon theme (freedesktop icon names).
#pragma once

#include <QFont>

namespace ui
{

// The family and size of the program's font.
inline constexpr const char *ProgramFontFamily = "IPAPGothic";
inline constexpr int ProgramFontPointSize = 9;
// The icon theme the toolbar pictures are taken from.
inline constexpr const char *PictureTheme = "Tango";

QFont ProgramFont();

// Gives the whole application the program's font (every widget, message boxes and grids
// included) and the picture theme. Call once, after the application object is made.
void ApplyProgramLook();

} // namespace ui

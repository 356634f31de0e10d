// The engine's picture resources as images for its windows.
#pragma once

#include <QImage>

#include <string_view>

namespace sheltra
{

// The engine's bitmap (type "BITMAP") or icon ("ICON": its magenta pixels clear) of that number;
// a null image when the engine has none.
QImage ResourcePicture(int id, std::string_view type = "BITMAP");

} // namespace sheltra

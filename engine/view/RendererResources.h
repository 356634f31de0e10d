// The engine's bitmaps that the page renderer draws with, as Windows keeps bitmaps in a module:
// type "BITMAP", each a device-independent bitmap (a 40-byte header, the colour table, the rows
// from the bottom up, each padded to four bytes).
#pragma once

#include "engine/workbook/api/Resources.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace view
{

// The cell fill patterns 4300 to 4305 and 4308 (the thirteen others of the range 4300 to 4319
// are drawn by nothing and are not here); the 48 patterns of drawing objects, 4400 to 4447; the
// 24 textures, 4500 to 4523 (128 x 128 pixels, 256 colours; 17 to 24 repeat 5 to 8 and 1 to 4),
// made by scripts/make-textures.
const wb::ResourceTable &RendererResources();

// An 8 x 8 monochrome bitmap from its rows, top first: "." a pixel of colour-table entry 0 (the
// foreground: black until a pattern colours it), "#" one of entry 1 (the background: white).
std::vector<std::uint8_t> MonochromeDib(const std::array<std::string_view, 8> &rows);

} // namespace view

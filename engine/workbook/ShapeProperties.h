// One shape's OfficeArt property table (an FOPT record inside its shape container) decoded into
// the read-back record: type and flips, text margins, fill, line, arrows, shadow and the picture
// codes the book's BLIP tables give.
#pragma once

#include "engine/workbook/ShapeBlipTables.h"
#include "engine/workbook/api/Shapes.h"

namespace wb
{

// `d` holds `length` bytes of a drawing record; `container` is where the shape's container
// starts. Only the bytes inside `length` are read; fields the table does not name keep their
// defaults (the type's adjustments are set first).
void DecodeProperties(const uint8_t *d, int length, int container, const BlipTables &blips, ShapeRecord &s);

} // namespace wb

// What one canvas item says, as the page drawing reads it: the host's drawing calls over a cell
// (a picture, a line point, a fill, a text, a text rectangle, a shape), read back from the view's
// picture file in the order they were made. The packed record in the file, and the chains that
// hold the records, belong to the control, which hands each item over in this form.
#pragma once

#include "platform/gdi/metafile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wb
{
class FileStream;
}

namespace view
{

// The item codes: the canvas members in their order.
enum CanvasItemCode : std::uint8_t {
    kCanvasDraw = 1,
    kCanvasMoveTo = 2,
    kCanvasLineTo = 3,
    kCanvasFillColor = 4,
    kCanvasFillPattern = 5,
    kCanvasFillTexture = 6,
    kCanvasFillGradation = 7,
    kCanvasTextOut = 8,
    kCanvasTextRect = 9,
    kCanvasTextOut2 = 10,
    kCanvasShape = 11,
};

// Lengths are 1/100 mm from the top-left corner of the item's cell; line weights EMU; colours
// 0x00BBGGRR. A field that the item's code does not name stays as it is here.
struct CanvasItem {
    std::uint8_t code = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t width = 0, height = 0; // Draw, TextRect, Shape

    // Draw: the picture (none when it could not be loaded), drawn behind the cells when `bottom`,
    // repeated across and down (-1: enough to reach the edge of the printable area).
    std::shared_ptr<const gdi::Picture> picture;
    std::uint8_t bottom = 0; // the low byte of the Boolean: True is 255
    std::int32_t repeatX = 1, repeatY = 1;

    // MoveTo (arrow only), LineTo.
    std::int32_t arrow = 0;
    std::int32_t style = 0;
    std::int32_t weight = 0;
    std::int32_t foreColour = 0; // also FillPattern's
    std::int32_t backColour = 0; // also FillPattern's

    // FillColor: colour, translucence. FillPattern: pattern. FillTexture: texture.
    // FillGradation: gradationType, colour1, colour2.
    std::int32_t colour = 0;
    std::int32_t translucence = 0;
    std::int32_t pattern = 0;
    std::int32_t texture = 0;
    std::int32_t gradationType = 0;
    std::int32_t colour1 = 0, colour2 = 0;

    // TextOut, TextOut2: one run of a run stream (font name, size, colour, style, underline, the
    // text in code page 932) and the stream's closing zero.
    std::string runStream;

    // TextRect.
    std::uint8_t horizontal = 0, vertical = 0, fit = 0;
    std::int32_t orientation = 0;

    // Shape (lineWeight EMU, point 1/100 mm).
    std::int32_t shapeType = 0, lineStyle = 0, lineWeight = 0, lineForeColour = 0, lineBackColour = 0;
    std::int32_t angle = 0, point = 0;
};

// Reads the chains of canvas items back from the picture file: the control's, given to the view.
class CanvasItemReader
{
  public:
    virtual ~CanvasItemReader() = default;
    // Reads the item at `position` (a chain header leads to its chain's first item) with its
    // picture, and moves `position` to the next item of the chain, -1 after the last. False, with
    // nothing read, when the record there is damaged: the chain ends.
    virtual bool ReadCanvasItem(wb::FileStream &file, std::int32_t &position, CanvasItem &item) = 0;
};

} // namespace view

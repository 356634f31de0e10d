// Autoshapes and lines of drawing objects: the sheets' own (from the workbook's drawing records)
// and the canvas items' (a record of the same form). A shape's outline is built as a polygon in
// its own frame, turned by its rotation, filled and outlined with the page renderer; shapes that
// look solid (cube, can, bevel, folded corner) are filled face by face in lighter and darker
// tones of their colour. Only the line shape carries arrow heads.
#pragma once

#include "engine/view/PageRenderer.h"
#include "engine/view/ShapeGeometry.h"
#include "engine/view/ViewSheet.h"

namespace view
{

// The shapes drawn, by their OfficeArt record header code (shape type x 16 + 2).
enum ShapeCode : int {
    kShapeRectangle = 18,
    kShapeRoundRectangle = 34,
    kShapeEllipse = 50,
    kShapeDiamond = 66,
    kShapeTriangle = 82,
    kShapeRightTriangle = 98,
    kShapeParallelogram = 114,
    kShapeTrapezoid = 130,
    kShapeHexagon = 146,
    kShapeOctagon = 162,
    kShapePlus = 178,
    kShapeCube = 258,
    kShapeLine = 322,
    kShapePlaque = 338,
    kShapeCan = 354,
    kShapePentagon = 898,
    kShapeFoldedCorner = 1042,
    kShapePictureFrame = 1202,
    kShapeBevel = 1346,
    kShapeLeftBracket = 1362,
    kShapeRightBracket = 1378,
    kShapeLeftBrace = 1394,
    kShapeRightBrace = 1410,
    kShapeBracketPair = 2962,
    kShapeBracePair = 2978,
    kShapeTextBox = 3234,
};

// Draws `shape` on `dc` within `rect` (device pixels; for the line shape its first and second
// corners are the line's start and end), through the renderer, which is handed its own painter
// back afterwards. keepFrame is 1 for canvas items; 0 for the sheet's drawing objects, whose
// frame is taken crosswise when they are turned by about a quarter (45 to 134 or 225 to 314
// degrees), their anchor being the turned shape's box. Other codes draw nothing.
void DrawAutoShape(gdi::Painter &dc, PageRenderer &renderer, const IntRect &rect, const ViewShape &shape,
                   int keepFrame);

// The last step of every closed shape: `points` of the frame at (x, y), w x h, turned by the
// shape's rotation, filled (parts bit 0) in the fill's colour at `brightness` percent and
// outlined (parts bit 1) in the shape's line. A compound outline's fill reaches out under half
// the line's width.
void DrawShapePath(PageRenderer &renderer, int x, int y, int w, int h, const PointList &points,
                   const ViewShape &shape, int parts, int brightness);

// The line from (x, y) to (x + dx, y + dy) with its arrow heads, the line stopping inside them.
void DrawLineShape(PageRenderer &renderer, int x, int y, int dx, int dy, const ViewShape &shape);

// One arrow head of the shape's line with its tip at `tip`, `length` along the line and `width`
// across it (pixels); angle is the line's direction from start to end.
void DrawArrowHead(PageRenderer &renderer, const ViewShape &shape, IntPoint base, IntPoint tip, int length,
                   int width, double angle, bool isEnd);

// The length or width of an arrow head in 1/300 inch: sizeBits are the size byte's width bits
// (bits 4 and 5) or length bits (6 and 7) in place; lineWidth in EMU.
double ArrowHeadSize(int sizeBits, int lineWidth);

} // namespace view

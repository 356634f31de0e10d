// The page renderer: the drawing context through which the view paints every page, on the
// screen's image, on paper and into recordings. It keeps the device's resolution and the
// drawing scale, and offers what the page drawing is built from: the palette of cell colours,
// cell fill patterns and their tiling, cell border and hatch lines with their dash rhythms,
// dots, and fonts with a fall-back face.
//
// Everything is drawn in device pixels through a gdi::Painter (the view sets no mapping of its
// own). Cell colours are palette indexes of the workbook; drawing-object colours are Windows
// colour values (0x00BBGGRR). Lengths in 1/8 point, 1/300 inch or EMU (12700 to the point) are
// turned into pixels with the resolution and scale as each operation says.
//
// Where the operations of other files live: the drawing-object fills and gradients (FillCode,
// FillPolygon, GradientBands, FillGradient) in PageRendererFills.cpp, the autoshapes' lines
// (DrawShapeLine and its geometry) in PageRendererShapes.cpp, cell text (DrawCellText,
// DrawVerticalText) in PageRendererText.cpp; each declares its members here when it is built.
#pragma once

#include "engine/view/DefaultFont.h"
#include "engine/view/IntGeometry.h"
#include "engine/workbook/api/Resources.h"
#include "platform/gdi/gdi.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace view
{

// One line style: a flags word (bit 0 double line, bit 1 slanted dash ends), the width in 1/8
// point (-1: a hair line, width 0), then the dash lengths in 1/8 point, on and off in turn,
// ending with 0; a single -1 instead of dashes is a continuous line. Sixteen integers.
using DashTable = std::array<std::int32_t, 16>;
constexpr std::int32_t kDoubleLine = 1;
constexpr std::int32_t kSlantedEnds = 2;
constexpr std::int32_t kHairWidth = -1;
constexpr std::int32_t kContinuous = -1;

// The cell border styles 1 to 13 by number (the ENUM_LINESTYLE constant shifted right by 24);
// entry 0 stands for lsNone and is never drawn.
extern const std::array<DashTable, 14> BorderDashTable;
constexpr int kHairStyle = 7;

// The lines of the hatched cell patterns.
enum HatchLine : int {
    kHatchThickStraight, // thick horizontal and vertical hatching, 6/8 point
    kHatchThickDiagonal, // 3/8 point
    kHatchThinStraight,  // 2/8 point
    kHatchThinDiagonal,  // 1/8 point
};
extern const std::array<DashTable, 4> HatchLineTable;

// A fill object the renderer made for its caller, who owns it (in place of a GDI brush or
// bitmap released with DeleteObject: it goes with the object).
struct PatternObject {
    enum class Kind : std::uint8_t { None, Brush, Bitmap };
    Kind kind = Kind::None;
    gdi::Brush brush;
    // A bitmap is kept at the resource's size and drawn `factor` times larger: the pixels of an
    // enlarged copy without its memory.
    gdi::Bitmap bitmap;
    int factor = 1;

    explicit operator bool() const { return kind != Kind::None; }
    int Width() const { return bitmap.Width() * factor; }
    int Height() const { return bitmap.Height() * factor; }
};

// A logical font as the renderer makes it: GDI's LOGFONT fields that it sets or reads.
struct LogFont {
    int height = 0; // negative: the em height in pixels
    int width = 0;
    int escapement = 0; // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 1;      // 128: Shift-JIS
    std::string faceName; // code page 932
};

// A font the renderer made, owned by its caller (in place of a font handle to release): the
// logical font and the face that draws it.
struct RenderFont {
    LogFont logFont;
    gdi::FontHandle font;
    explicit operator bool() const { return font != nullptr; }
};

// The arguments of DrawCellText.
struct CellTextRequest {
    std::string_view text; // display text, code page 932, markers included
    IntRect layout;        // where lines break, layout units
    IntRect drawing;       // where lines are placed, device pixels
    int rotation = 0;
    int vertical = 0;
    bool wrap = false;
    int horizontal = 0;
    bool shrink = false;
    int indent = 0;
    IntRect clip;
    int angle = 0;
};

class PageRenderer
{
  public:
    PageRenderer();
    ~PageRenderer();
    PageRenderer(const PageRenderer &) = delete;
    PageRenderer &operator=(const PageRenderer &) = delete;

    // ------------------------------------------------------------------------------- fields
    // 0 for a sheet of an Excel 5/95 book, nonzero for Excel 97 and later: picks the palette.
    int bookFormat = 1;
    int dpiX = 96, dpiY = 96;
    // The effective drawing scale in percent: the view's zoom times the sheet's print scale.
    int scale = 100;
    // The sheet's print scale x 96 / 100; scale x 96 / logicalDpi gives back the plain zoom.
    int logicalDpi = 96;
    // Drawing only to find the extent: no pattern, texture or gradient fills, and every border
    // or hatch line a hair line.
    int measuring = 0;
    // Drawing into a recording (a clip path replaced the clip in GDI; here clips always
    // intersect, which on an unclipped recording is the same).
    int recording = 0;
    // The default text font and the digit width, set by SetDefaultFont.
    DefaultFont defaultFont;
    // Where the bitmaps come from (RendererResources unless a test says otherwise).
    const wb::ResourceTable *resources;

    // ------------------------------------------------------------------------------- set-up
    // Makes the painter current. GDI's preparation (transparent text background, winding fills,
    // half-tone stretching) is how a Painter always draws. Callers that borrow the renderer
    // read CurrentDC first and hand it back afterwards.
    void SetDC(gdi::Painter &dc) { dc_ = &dc; }
    gdi::Painter *CurrentDC() const { return dc_; }
    void SetResolution(int x, int y)
    {
        dpiX = x;
        dpiY = y;
    }
    void SetScale(int percent) { scale = percent; }
    void SetLogicalDpi(int value) { logicalDpi = value; }
    void SetMeasuring(int flag) { measuring = flag; }
    void SetRecording(int flag) { recording = flag; }
    // The zoom the drawing scale stands for: scale x 96 / logicalDpi (a logical resolution that
    // is not positive counts as 96).
    int Zoom() const;
    // ((length / 72) x dpiX / 100) x scale / 12700, unsigned, in that order.
    unsigned EmuToPixels(unsigned length) const;
    // The default font of the view's texts, and the widest digit measured at dpiY.
    void SetDefaultFont(std::string_view faceName, double size, int style, int underline, int unused = 0);

    // ------------------------------------------------------------------------------ colours
    // 65 white; below 0 and from 64 up black; 0 to 63 from the book's palette when the view has
    // handed one over, else from the Excel 97 or Excel 5/95 table by bookFormat (0 to 7 white).
    gdi::Colour PaletteColor(int index) const;
    // Entries 8 to 63 of the book's own palette (its PALETTE record); nothing: the tables again.
    void SetBookPalette(std::optional<std::array<gdi::Colour, 56>> palette) { bookPalette_ = palette; }
    const std::optional<std::array<gdi::Colour, 56>> &BookPalette() const { return bookPalette_; }

    // ------------------------------------------------------------------------ fill patterns
    // The pattern of a bitmap resource in two colours (a monochrome bitmap's entries 0 and 1):
    // a pattern brush for an 8 x 8 bitmap at factor 1, whose origin goes to the painter; else a
    // bitmap `factor` times larger. Nothing when the resource is missing or damaged.
    PatternObject MakePatternObject(int resourceId, int factor, gdi::Colour foreColour,
                                    gdi::Colour backColour);
    // Fills `rect` with a brush, or lays the bitmap (times `factor`) on the grid of its size from
    // logical 0, whole tiles, as far as the clip lets them show.
    void TileFill(const PatternObject &object, const IntRect &rect, int factor);
    // The fill object of an Excel cell pattern (0 to 18): none for 0; a bitmap pattern for the
    // greys and the checkerboard; a solid brush of backIndex's colour for the rest.
    PatternObject CellPatternBrush(int pattern, int foreIndex, int backIndex);
    // One of the two passes of a cell's background: the brush pass fills, the line pass draws
    // the hatching of patterns 5 to 8 and 10 to 16.
    void FillCellPattern(const IntRect &rect, int pattern, int foreIndex, int backIndex, bool brushPass);

    // -------------------------------------------------------------------------------- lines
    // The direction from (x1, y1) to (x2, y2) in radians, 0 to just under 2 pi, y downward.
    static double SegmentAngle(int x1, int y1, int x2, int y2);
    // A line as a chain of filled dashes of `table`'s width and rhythm, in a palette colour.
    // Horizontal and vertical dashes keep one rhythm from device 0, so neighbouring cells'
    // borders continue each other, and only the dashes near the clip are walked.
    void DrawStyledLine(int x1, int y1, int x2, int y2, int colourIndex, const DashTable &table,
                        bool isBorder);
    // A cell border: lineStyle holds the style number in its top byte (style x 2^24); style 0 and
    // unknown styles draw nothing.
    void DrawBorderLine(int x1, int y1, int x2, int y2, int lineStyle, int colourIndex);
    // A filled dot with the painter's current pen and brush.
    void DrawDot(int x, int y, int radius);

    // ------------------------------------------------------ drawing-object fills and lines
    // Colours here are Windows colour values; fill codes and gradient stops: ShapeFills.h.
    // The polygon filled by its fill code: a solid colour, one of the 48 patterns or the 24
    // textures, a gradient or a translucent colour. colour2 is the pattern's background, a
    // gradient's second colour, brightness or preset.
    void FillPolygon(std::span<const IntPoint> points, std::uint32_t fillCode, gdi::Colour colour1,
                     std::uint32_t colour2);
    // Two-colour bands across `rect` from one position (percent) to another, in one of nine
    // layouts, each band one solid colour.
    void GradientBands(const IntRect &rect, int bandType, int fromPercent, int toPercent,
                       gdi::Colour colourFrom, gdi::Colour colourTo);
    // The gradient of a fill code over `rect`.
    void FillGradient(const IntRect &rect, std::uint32_t fillCode, gdi::Colour colour1,
                      std::uint32_t colour2);
    // A polyline (closed when its first and last points are equal) in a drawing object's line
    // style: width in EMU; style bits 0-3 the dash kind, 4-7 the compound type, 8-13 a pattern
    // number (drawn in colour on colour2).
    void DrawShapeLine(std::span<const IntPoint> points, int width, int style, gdi::Colour colour,
                       gdi::Colour colour2);
    // One line of that style on the points themselves, with the dash lengths (EMU, on and off
    // in turn; a single -1 is a continuous line).
    void DrawShapeLine(std::span<const IntPoint> points, int width, int style, gdi::Colour colour,
                       gdi::Colour colour2, std::span<const std::int32_t> dashes);
    // Gives the renderer back the painter it had before a shape borrowed it (none included, so
    // it never keeps a painter that goes away).
    void HandBackDC(gdi::Painter *dc) { dc_ = dc; }

    // -------------------------------------------------------------------------------- fonts
    // The logical font of the face, or of "ＭＳ ゴシック" when the face is not installed; false
    // (and the face's name with nothing else) when neither is.
    bool FindFontFace(std::string_view faceName, LogFont &logFont) const;
    // A font of `points` at dpiY x percent / 100, turned by angleDegrees counter-clockwise;
    // styleFlags bit 0 bold, 1 italic, 2 strike-out. `points` is the size as drawn, zoom
    // included, and is taken as it is: the em is whole pixels, at least one.
    RenderFont CreateRenderFont(std::string_view faceName, double points, int styleFlags, int underline,
                                int angleDegrees, int percent, bool shiftJis) const;
    // DrawCellText on another painter, shrink off: the renderer draws there for the call and
    // comes back to its own painter, neither prepared again.
    void DrawCellTextOn(gdi::Painter &dc, CellTextRequest request)
    {
        request.shrink = false;
        gdi::Painter *own = std::exchange(dc_, &dc);
        struct Back {
            PageRenderer *r;
            gdi::Painter *own;
            ~Back() { r->dc_ = own; }
        } back{this, own};
        DrawCellText(request);
    }
    // ----------------------------------------------------------------------------- cell text
    // Stacked text (rotation 255): columns of upright characters read top to bottom, the first
    // column on the right.
    void DrawVerticalText(const CellTextRequest &request);
    // How far a double-byte character of vertical writing moves in its box of width x height:
    // the small kana and the ideographic full stop and comma sit towards the upper right.
    static IntPoint VerticalGlyphShift(char32_t character, int width, int height);
    // 90 for the brackets, dashes and the long-vowel mark that vertical writing turns by 90
    // degrees; 0 for every other character.
    static int VerticalGlyphTurn(char32_t character);
    // What measures cell text and finds its glyphs (CellTextMeasure.h): the fonts' own metrics
    // unless a test hands over its own.
    void SetTextMeasure(std::shared_ptr<class TextMeasure> measure);
    // A font size as hosts give it, brought into 1 to 409 points (none at all counts as 1).
    static double ClampFontPoints(double points);

  private:
    // Cell text's fonts and measure, kept while they stay the same (CellTextLayout.h).
    std::shared_ptr<struct CellTextState> cellText_;
    // Set while the left part of a split text is drawn: its fill copies are plain characters, so
    // a copy that reads as another fill marker never splits it again (and never recurses).
    bool drawingLeftPart_ = false;
    // The line pass's hatching as one tile of its period, fore colour on back; null where the
    // period is too large to be worth a picture. Tiles and pattern objects are kept by what made
    // them: a page asks for the same few again and again, and paper then holds one picture for
    // all the cells that share one.
    gdi::Bitmap HatchTile(int pattern, int foreIndex, int backIndex);
    std::map<std::tuple<int, gdi::Colour, gdi::Colour, int, int, int, int>, gdi::Bitmap> hatchTiles_;
    std::map<std::tuple<const void *, int, int, gdi::Colour, gdi::Colour>, PatternObject> patternObjects_;
    // A styled line's straight dashes, kept between lines so drawing a border allocates nothing.
    std::vector<gdi::Rect> dashRects_;
    std::vector<std::int32_t> dashRhythm_;
    std::vector<gdi::Point> dashCorners_;
    std::vector<std::uint32_t> dashCounts_;

  public:
    // Lays out and draws one display text (the cell text layout's file defines it).
    void DrawCellText(const CellTextRequest &request);

  private:
    gdi::Painter *dc_ = nullptr;
    std::optional<std::array<gdi::Colour, 56>> bookPalette_;
    std::unique_ptr<gdi::FontMetrics> metrics_;
};

} // namespace view

// The device context a metafile plays into (internal to platform/gdi): GDI's drawing state with
// its mapping from logical units to the painter's coordinates, the object table, the saved
// states, the path being built and the clip; the WMF and EMF readers turn their records into
// calls of it. Coordinates given to it are logical, as doubles.
#pragma once

#include "platform/gdi/metafile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace gdi::mf
{

struct DPoint {
    double x = 0;
    double y = 0;
};

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct XForm {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
XForm Multiply(const XForm &first, const XForm &then);

struct LogPen {
    int style = 0;    // PS_*; 5 draws nothing
    double width = 0; // logical units; 0 or 1: one device pixel
    Colour colour = 0;
};

struct LogBrush {
    int style = 0; // BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, our monochrome pattern 3
    Colour colour = RgbColour(255, 255, 255);
    int hatch = 0;
    std::array<std::uint8_t, 8> rows{}; // a monochrome pattern: clear bits `colour`, set bits `back`
    Colour back = 0;
};

struct LogFont {
    int height = 0; // logical; below 0 the em height, above it the cell height
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 1;  // DEFAULT_CHARSET: the system's, CP932
    std::string face; // UTF-8
};

// A region, known by its bounding box (logical).
struct RegionBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// An object kept only to hold its slot: palettes, colour pattern brushes never selected...
struct OtherObject {
};

using GdiObject = std::variant<std::monostate, LogPen, LogBrush, LogFont, RegionBox, OtherObject>;

// Stock objects of EMF, asked for by index | 0x80000000.
std::optional<GdiObject> StockObject(std::uint32_t index);

// A DIB given as its BITMAPINFO (header and colours) and its pixels apart, as EMF keeps them.
// A null bitmap when damaged or too large.
Bitmap DecodeDibParts(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits);
// The length of a packed DIB's header and colour table (where its pixels start); 0 if damaged.
std::size_t DibInfoSize(std::span<const std::uint8_t> packedDib);
// A pattern brush from a DIB: a monochrome 8 x 8 pattern as such, any other picture as a solid
// brush of its mean colour; none when damaged.
std::optional<LogBrush> PatternBrush(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits);

// Text of a WMF or an ANSI EMF record in the code page of the font's character set, a character
// at a time; `charBytes` gets each character's length in bytes.
std::u32string DecodeText(std::span<const std::uint8_t> bytes, int charset,
                          std::vector<std::size_t> *charBytes = nullptr);

// True for a DIB whose rows run from the bottom up (source rectangles count from its bottom).
bool DibBottomUp(std::span<const std::uint8_t> info);

// The readers: the picture's header and record chain checked whole before anything is drawn.
PlayReport PlayWmf(Painter &painter, std::span<const std::uint8_t> bytes, const Rect &target);
PlayReport PlayEmf(Painter &painter, std::span<const std::uint8_t> bytes, const Rect &target);
// Whether the bytes start as such a picture does (the presentation reader's check).
bool LooksLikeWmf(std::span<const std::uint8_t> bytes);
bool LooksLikeEmf(std::span<const std::uint8_t> bytes);

enum MapMode {
    MM_TEXT = 1,
    MM_LOMETRIC,
    MM_HIMETRIC,
    MM_LOENGLISH,
    MM_HIENGLISH,
    MM_TWIPS,
    MM_ISOTROPIC,
    MM_ANISOTROPIC
};

enum class ArcKind { Arc, Chord, Pie };

class Device
{
  public:
    // `pixelsPerMm`: of the metafile's reference device (for the metric mapping modes).
    Device(Painter &painter, const Rect &target, PlayReport &report);
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // Reference-device pixels to the painter's coordinates: `frame` (device pixels) lands on
    // the target rectangle.
    void SetFrame(double left, double top, double right, double bottom);
    void SetPixelsPerMm(double x, double y);
    // WMF: the viewport is the target rectangle and stays so; the window is the metafile's.
    void FixViewportToTarget();

    // ---- state
    void SetMapMode(int mode);
    void SetWindowOrg(DPoint p);
    void SetWindowExt(DPoint e);
    void SetViewportOrg(DPoint p);
    void SetViewportExt(DPoint e);
    void ScaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void ScaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void OffsetWindowOrg(DPoint d);
    bool WindowExtSet() const { return state_.windowExtSet; }
    void SetWorldTransform(const XForm &x) { state_.world = x; }
    void ModifyWorldTransform(const XForm &x, int mode);
    void SetTextColour(Colour c) { state_.textColour = c; }
    void SetBkColour(Colour c) { state_.bkColour = c; }
    void SetBkMode(int mode) { state_.bkMode = mode; }
    void SetTextAlign(int align) { state_.textAlign = align; }
    void SetArcDirection(int direction) { state_.clockwise = direction == 2; }
    void SetPixel(DPoint p, Colour c);
    void SaveDC();
    void RestoreDC(int which);

    // ---- objects: false when the index is outside the table
    void SetObjectCount(std::size_t count);
    bool PutObject(std::size_t index, GdiObject object);
    bool PutObjectInFirstFree(GdiObject object);
    bool SelectObject(std::size_t index);
    void SelectGiven(const GdiObject &object);
    bool DeleteObject(std::size_t index);

    // ---- drawing
    void MoveTo(DPoint p);
    void LineTo(DPoint p);
    void Polyline(std::span<const DPoint> points);
    // From the current position through the points; the last becomes the current position.
    void PolylineTo(std::span<const DPoint> points);
    // Cubic Béziers: a start point then three points a curve; `to`: from the current position.
    void PolyBezier(std::span<const DPoint> points, bool to);
    void PolyPolyline(std::span<const DPoint> points, std::span<const std::uint32_t> counts);
    void PolyPolygon(std::span<const DPoint> points, std::span<const std::uint32_t> counts);
    void Polygon(std::span<const DPoint> points);
    void Rectangle(double left, double top, double right, double bottom);
    void RoundRect(double left, double top, double right, double bottom, double width, double height);
    void Ellipse(double left, double top, double right, double bottom);
    void Arc(ArcKind kind, double left, double top, double right, double bottom, DPoint start, DPoint end,
             bool to = false);
    // Text at p: characters with their advances (logical, along the baseline; empty: the
    // font's). `opaqueRect`/`clipRect`: ETO_OPAQUE / ETO_CLIPPED with that rectangle.
    void Text(DPoint p, std::u32string_view text, std::span<const double> advances,
              const RegionBox *opaqueRect, const RegionBox *clipRect);
    // A raster operation onto the logical rectangle: with a bitmap, the bitmap (the source
    // rectangle cut out of it first, in its own pixels from the top left); without one, the
    // pattern or solid operations. False when the operation is not drawn.
    bool Blit(const Bitmap &bitmap, double x, double y, double width, double height, int srcX, int srcY,
              int srcWidth, int srcHeight, std::uint32_t rop);
    void FillRegionBox(const RegionBox &box, const LogBrush &brush);

    // ---- clips: rectangles logical; regions in reference-device pixels
    void IntersectClipRect(double left, double top, double right, double bottom);
    void SelectClipRegionBox(const RegionBox *deviceBox, int mode); // null box: the whole picture
    void SelectClipLogicalBox(const RegionBox *box);

    // ---- paths
    void BeginPath();
    void EndPath() { inPath_ = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(int mode);

    const LogBrush &Brush() const { return state_.brush; }
    const LogFont &SelectedFont() const { return state_.font; }

  private:
    struct Figure {
        std::vector<DPoint> points; // the painter's coordinates
        bool closed = false;
    };
    struct ClipItem {
        std::vector<Point> polygon; // empty: the rectangle
        Rect rect;
    };
    struct State {
        int mapMode = MM_TEXT;
        DPoint windowOrg, viewportOrg;
        DPoint windowExt{1, 1}, viewportExt{1, 1};
        bool windowExtSet = false;
        XForm world;
        LogPen pen{0, 0, 0};
        LogBrush brush{};
        LogFont font{};
        Colour textColour = 0, bkColour = RgbColour(255, 255, 255);
        int bkMode = 2; // OPAQUE
        int textAlign = 0;
        bool clockwise = false;
        DPoint position; // logical
        std::vector<ClipItem> clip;
    };

    DPoint ToTarget(DPoint logical) const;
    DPoint PageScale() const;
    // Lengths in the painter's pixels of one logical unit along x and y, and whether the
    // mapping mirrors.
    double UnitX() const;
    double UnitY() const;
    bool Mirrors() const;
    std::vector<DPoint> Mapped(std::span<const DPoint> points) const;
    // Consecutive runs of the points, `counts` long (as far as the points go).
    std::vector<Figure> Figures(std::span<const DPoint> points, std::span<const std::uint32_t> counts,
                                bool closed) const;
    std::vector<DPoint> EllipsePoints(double left, double top, double right, double bottom, double from,
                                      double sweep, bool whole) const;
    void Emit(std::vector<Figure> figures, bool fill, bool stroke);
    void Fill(const std::vector<Figure> &figures, const LogBrush &brush);
    void Stroke(const std::vector<Figure> &figures);
    void ApplyClip();
    void AddClip(ClipItem item);
    gdi::Brush BrushFor(const LogBrush &brush) const;

    Painter &painter_;
    Rect target_;
    PlayReport &report_;
    State state_;
    std::vector<State> saved_;
    std::vector<GdiObject> objects_;
    // Reference-device pixels to the painter's coordinates.
    double frameScaleX_ = 1, frameScaleY_ = 1, frameOffsetX_ = 0, frameOffsetY_ = 0;
    double pixelsPerMmX_ = 96 / 25.4, pixelsPerMmY_ = 96 / 25.4;
    bool viewportFixed_ = false;
    bool inPath_ = false;
    std::vector<Figure> path_;
    bool clipDirty_ = false;
    // Points drawn so far: a picture that asks for more is cut off there (ellipses and curves
    // make up to a few hundred points a record).
    std::uint64_t pointsDrawn_ = 0;
};

} // namespace gdi::mf

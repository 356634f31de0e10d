// Drawing services of the platform, in place of GDI: fonts and their metrics, and painting in
// device pixels onto the screen's image, paper (PDF) or a recording. No Qt: a widget shows an
// `ImageSurface`'s pixels as they are.
//
// Text is measured by the library that draws it (cairo, with fontconfig and FreeType), with
// hinting off, so a measure taken for the screen holds on paper and in PDF and a line breaks
// at the same character everywhere. Face names are the workbook's (the MS faces), mapped to the
// installed IPA families; a face that is not installed falls back to "ＭＳ ゴシック". Text and
// names are UTF-8.
//
// Painting follows GDI's pixel rules, because users hold the printout against the template:
// integer device pixels; fills cover the pixels whose centres lie inside (a rectangle
// [left, right) x [top, bottom)), without antialiasing; a pen is GDI's zero-width pen, one pixel
// wide, each line leaving out its last pixel. Only glyphs and photographs are smoothed. A `Painter`
// keeps the drawing state (origins, pen, brush, clip) and hands finished primitives in device
// pixels to a `Canvas`: cairo's image surface, cairo's PDF surface, or a `Recorder`, whose
// `Recording` can be stored, read back and played onto any canvas with the same pixels.
//
// JPEG pictures: this layer decodes nothing. The caller hands over the file's bytes with pixels
// it decoded through platform/imaging (strict about damage, scaled inside the decoder, behind Qt
// types this layer must not see); the image surface draws the pixels, paper embeds the bytes.
// `Painter::PhotoFor` is where the choice is made: paper gets the bytes alone, undecoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gdi
{

// ---------------------------------------------------------------------------------------- Fonts

// The installed family that draws a face: ＭＳ ゴシック -> IPAGothic, ＭＳ Ｐゴシック -> IPAPGothic,
// ＭＳ 明朝 -> IPAMincho, ＭＳ Ｐ明朝 -> IPAPMincho, their Latin names alike (MappedFaces,
// FaceAliases.h); any other installed family stands for itself; a face that is not installed
// gives the family of the fall-back face.
std::string FontFamilyFor(std::string_view faceName);

// True when fontconfig knows a family of this name (not merely a substitute for it).
bool IsFontInstalled(std::string_view family);

// True when the face is installed under its own name or the IPA family that stands for it.
bool IsFaceInstalled(std::string_view faceName);

struct FontRequest {
    std::string faceName;
    // The em height in device pixels: points x dots per inch / 72.
    double emPixels = 0;
    bool bold = false;
    bool italic = false;
    // Drawn with the glyphs, as GDI's fonts do; measuring ignores them.
    bool underline = false;
    bool strikeOut = false;
    // The baseline's turn in tenths of a degree, counter-clockwise on the page.
    int escapement = 0;
    friend bool operator==(const FontRequest &, const FontRequest &) = default;
};

// Measures text as it will be drawn. One object is used by one thread.
class FontMetrics
{
  public:
    virtual ~FontMetrics() = default;
    // The advance width of the text, in device pixels, unhinted.
    virtual double TextAdvance(const FontRequest &font, std::string_view text) = 0;
};

// Font metrics through cairo.
std::unique_ptr<FontMetrics> NewFontMetrics();

// A font made for drawing glyph runs: the face found once, its glyphs and advances kept as they
// are asked for. Shared and safe to use from several threads.
class Font
{
  public:
    struct Glyph {
        std::uint32_t index = 0; // the face's glyph number (0: the face has none for it)
        double advance = 0;      // along the baseline, device pixels, unhinted
    };
    // The same request answers the same object while anybody holds it.
    static std::shared_ptr<const Font> Get(const FontRequest &request);
    ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    const FontRequest &Request() const { return request_; }
    // Above and below the baseline, device pixels; their sum is the height of a line's cell.
    double Ascent() const;
    double Descent() const;
    Glyph GlyphOf(char32_t character) const;
    double Advance(std::uint32_t glyphIndex) const;

    struct Impl;
    const Impl &Internals() const { return *impl_; }

  private:
    explicit Font(const FontRequest &request);
    FontRequest request_;
    std::unique_ptr<Impl> impl_;
};
using FontHandle = std::shared_ptr<const Font>;

// ------------------------------------------------------------------------------------- Painting

// A Windows colour value: 0x00BBGGRR.
using Colour = std::uint32_t;
constexpr Colour RgbColour(unsigned red, unsigned green, unsigned blue)
{
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}
constexpr unsigned RedOf(Colour c)
{
    return c & 0xFF;
}
constexpr unsigned GreenOf(Colour c)
{
    return (c >> 8) & 0xFF;
}
constexpr unsigned BlueOf(Colour c)
{
    return (c >> 16) & 0xFF;
}

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

// The pixels left <= x < right, top <= y < bottom.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool IsEmpty() const { return left >= right || top >= bottom; }
    friend bool operator==(const Rect &, const Rect &) = default;
};
Rect Intersection(const Rect &a, const Rect &b);

// What a fill paints with. A pattern is 8 x 8 pixels laid from the painter's brush origin: row
// (y - origin.y) mod 8, and in it the bit of column (x - origin.x) mod 8, the high bit being the
// leftmost pixel; a clear bit paints `fore`, a set bit `back` (so a monochrome bitmap's colour
// table entries 0 and 1).
struct Brush {
    enum class Kind : std::uint8_t { Null, Solid, Pattern };
    Kind kind = Kind::Null;
    Colour fore = 0;
    Colour back = 0;
    std::array<std::uint8_t, 8> rows{};

    static Brush Solid(Colour colour) { return {Kind::Solid, colour, 0, {}}; }
    static Brush Pattern(const std::array<std::uint8_t, 8> &rows, Colour fore, Colour back)
    {
        return {Kind::Pattern, fore, back, rows};
    }
    friend bool operator==(const Brush &, const Brush &) = default;
};

// GDI's zero-width pen: lines one device pixel wide at every resolution; or no pen.
struct Pen {
    bool visible = false;
    Colour colour = 0;
    static Pen Solid(Colour colour) { return {true, colour}; }
    friend bool operator==(const Pen &, const Pen &) = default;
};

// An opaque picture, shared and never changed once made. Pixels are 0x00RRGGBB words, rows from
// the top. A JPEG picture also keeps the file's own bytes: paper gets those, so a photograph is
// never decoded and encoded again for print; its pixels (a decode at any size, made by the
// caller through platform/imaging's strict decoder) serve the screen.
class Bitmap
{
  public:
    Bitmap() = default; // none: draws nothing
    Bitmap(int width, int height, std::vector<std::uint32_t> pixels);
    static Bitmap Jpeg(std::vector<std::uint8_t> jpegBytes, int width, int height,
                       std::vector<std::uint32_t> decodedPixels);
    // The JPEG's bytes alone, width x height its header's size: for a canvas that places JPEG
    // bytes (paper); every other canvas draws nothing for it.
    static Bitmap JpegWithoutPixels(std::vector<std::uint8_t> jpegBytes, int width, int height);

    bool IsNull() const { return !data_; }
    int Width() const;
    int Height() const;
    // Null for a JPEG without pixels.
    const std::uint32_t *Pixels() const;
    std::span<const std::uint8_t> JpegBytes() const;
    // Equal for copies of one picture.
    const void *Identity() const { return data_.get(); }

  private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

enum class Scaling : std::uint8_t {
    Nearest, // whole pixels repeated or dropped: enlarged patterns stay exact
    Smooth,  // filtered: photographs
};

// One glyph of a run: the character cell's top-left corner (GDI's reference point), in the
// painter's coordinates; the glyph turns about it with the font's escapement.
struct GlyphPosition {
    std::uint32_t index = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const GlyphPosition &, const GlyphPosition &) = default;
};

// Where a painter's primitives land, in device pixels. Clips nest: PushClip remembers the clip,
// ClipRect and ClipPolygon narrow it, PopClip gives back the one remembered.
class Canvas
{
  public:
    virtual ~Canvas() = default;
    // The device's own area: what is visible without a clip.
    virtual Rect Extent() const = 0;
    // True when a JPEG picture is placed as its own bytes (paper), so it needs no pixels.
    virtual bool PlacesJpegBytes() const { return false; }
    // True where every primitive is kept in a document (paper): a periodic fill, such as a
    // cell's hatching, is then better handed over as one tiled picture than as its many lines.
    virtual bool PrefersTiles() const { return false; }
    // Brush origins are device pixels.
    virtual void FillRect(const Rect &rect, const Brush &brush, Point brushOrigin) = 0;
    // The union of the rectangles, filled at once: a dashed line is one fill, not one per dash.
    virtual void FillRects(std::span<const Rect> rects, const Brush &brush, Point brushOrigin)
    {
        for (const Rect &rect : rects)
            FillRect(rect, brush, brushOrigin);
    }
    // The pixels of `bar` that fall on the dashes of a rhythm laid along its long side (x when
    // `alongX`): lengths on and off in turn, in pixels (an even count, each at least 1),
    // repeating from the device coordinate `anchor`, where an "on" length begins. On paper this
    // is one dashed stroke, not a fill per dash.
    virtual void FillDashes(const Rect &bar, bool alongX, std::span<const std::int32_t> rhythm,
                            std::int64_t anchor, const Brush &brush, Point brushOrigin);
    // Winding rule.
    virtual void FillPolygon(std::span<const Point> points, const Brush &brush, Point brushOrigin) = 0;
    // Several polygons at once: `counts` says how many of `points` each takes.
    virtual void FillPolygons(std::span<const Point> points, std::span<const std::uint32_t> counts,
                              const Brush &brush, Point brushOrigin);
    // Zero-width pen lines from each point to the next, each leaving out its last pixel.
    virtual void Polyline(std::span<const Point> points, Colour colour) = 0;
    // Several polylines at once, split as FillPolygons splits.
    virtual void Polylines(std::span<const Point> points, std::span<const std::uint32_t> counts,
                           Colour colour);
    virtual void DrawBitmap(const Bitmap &bitmap, const Rect &dest, Scaling scaling) = 0;
    // `area` filled with the bitmap drawn tileWidth x tileHeight (nearest pixels) on the grid
    // through `anchor`.
    virtual void TileBitmap(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth,
                            int tileHeight) = 0;
    virtual void DrawGlyphs(const FontHandle &font, Colour colour, std::span<const GlyphPosition> glyphs) = 0;
    virtual void PushClip() = 0;
    virtual void PopClip() = 0;
    virtual void ClipRect(const Rect &rect) = 0;
    virtual void ClipPolygon(std::span<const Point> points) = 0;
};

// GDI's device context over a canvas. Coordinates given to it are logical: a point p lands on
// device pixel p - window origin + viewport origin (GDI's MM_TEXT mapping). Clips only ever
// narrow; Save and Restore bring back the whole state, the clip exactly. One painter is used by
// one thread.
class Painter
{
  public:
    explicit Painter(Canvas &canvas);
    ~Painter(); // gives back every clip still saved
    Painter(const Painter &) = delete;
    Painter &operator=(const Painter &) = delete;

    Canvas &Target() const { return *canvas_; }

    void SetWindowOrigin(Point origin) { state_.window = origin; }
    void SetViewportOrigin(Point origin) { state_.viewport = origin; }
    Point WindowOrigin() const { return state_.window; }
    Point ViewportOrigin() const { return state_.viewport; }
    Point ToDevice(Point p) const;
    Rect ToDevice(const Rect &r) const;
    Point ToLogical(Point p) const;
    Rect ToLogical(const Rect &r) const;

    // The brush origin is in device pixels (GDI's too).
    void SetBrushOrigin(Point deviceOrigin) { state_.brushOrigin = deviceOrigin; }
    Point BrushOrigin() const { return state_.brushOrigin; }
    // Selecting answers what was selected, to be selected back.
    Brush SelectBrush(const Brush &brush);
    Pen SelectPen(const Pen &pen);
    const Brush &CurrentBrush() const { return state_.brush; }
    const Pen &CurrentPen() const { return state_.pen; }

    void FillRect(const Rect &rect, const Brush &brush);
    // Each rectangle as FillRect fills it, in one call to the canvas.
    void FillRects(std::span<const Rect> rects, const Brush &brush);
    // Canvas::FillDashes in logical coordinates: `anchor` is a logical x (or y) where an "on"
    // length of the rhythm begins.
    void FillDashes(const Rect &bar, bool alongX, std::span<const std::int32_t> rhythm, std::int64_t anchor,
                    const Brush &brush);
    // GDI's Rectangle with the current pen and brush: with a pen, the outline on the rectangle's
    // edge pixels and the brush inside; without, the brush over [left, right - 1) x [top,
    // bottom - 1).
    void Rectangle(const Rect &rect);
    // The current brush inside (winding rule), then the current pen round the closed outline.
    void Polygon(std::span<const Point> points);
    // GDI's PolyPolygon: each polygon as Polygon draws it, `counts` saying how many of `points`
    // each takes; one call to the canvas for the fills and one for the outlines.
    void PolyPolygon(std::span<const Point> points, std::span<const std::uint32_t> counts);
    // The current pen through the points, leaving out the last pixel.
    void Polyline(std::span<const Point> points);
    void MoveTo(Point p) { state_.position = p; }
    void LineTo(Point p);
    Point CurrentPosition() const { return state_.position; }
    void StretchBitmap(const Bitmap &bitmap, const Rect &dest, Scaling scaling);
    // A photograph (a JPEG file's bytes) as the picture to stretch smoothly onto rectangles of
    // about `drawnSize` device pixels. On a canvas that places JPEG bytes: the bytes alone, never
    // decoded, sized by `check` (the header's size after a strict look at the whole file; false
    // when it is damaged). Elsewhere: what `decode` makes for at least the drawn size, each way
    // 1 to 16384 pixels (a decode scaled inside the decoder). Null when either fails.
    struct Photo {
        std::span<const std::uint8_t> jpeg;
        std::function<bool(int &width, int &height)> check;
        std::function<Bitmap(int minWidth, int minHeight)> decode;
    };
    Bitmap PhotoFor(const Photo &photo, Point drawnSize) const;
    // `area` filled with copies of the bitmap, each tileWidth x tileHeight, laid on the grid
    // through `anchor` (logical).
    void TileBitmap(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth, int tileHeight);
    // One line of text: one call, one run.
    void DrawGlyphs(const FontHandle &font, Colour colour, std::span<const GlyphPosition> glyphs);

    void IntersectClipRect(const Rect &rect);
    // Winding rule.
    void IntersectClipPolygon(std::span<const Point> points);
    // The smallest rectangle holding what is visible, logical; the device's extent when nothing
    // clips.
    Rect ClipBox() const;
    bool IsClipped() const { return state_.clipped; }
    // False when the rectangle misses the clip box.
    bool RectVisible(const Rect &rect) const;

    void Save();
    // Back to the state of the matching Save; without one, nothing happens.
    void Restore();

  private:
    struct State {
        Point window, viewport, brushOrigin, position;
        Brush brush;
        Pen pen;
        Rect clipBox; // device pixels
        bool clipped = false;
    };
    Canvas *canvas_;
    State state_;
    std::vector<State> saved_;
    // Device copies of what a call hands over, kept so that drawing allocates nothing (a canvas
    // never calls back into its painter).
    std::vector<Rect> deviceRects_;
    std::vector<GlyphPosition> deviceGlyphs_;
};

// `points` cut into the runs `counts` gives; a count past the points' end takes what is left.
std::vector<std::span<const Point>> Split(std::span<const Point> points,
                                          std::span<const std::uint32_t> counts);

// Which pixels a zero-width pen line from `from` towards `to` covers, `to` itself left out: the
// pixel i steps along the longer axis, moved round(i x shorter / longer) along the other (halves
// away from `from`). Each run of pixels on one row or column is handed over as a rectangle; only
// the pixels inside `within` are walked.
void LinePixelRuns(Point from, Point to, const Rect &within, const std::function<void(const Rect &)> &run);
// The smallest rectangle holding that line's pixels.
Rect LinePixelBox(Point from, Point to);

// The screen's picture and PNG files: an image of width x height device pixels.
class ImageSurface
{
  public:
    ImageSurface(int width, int height, Colour background = RgbColour(255, 255, 255));
    ~ImageSurface();
    ImageSurface(const ImageSurface &) = delete;
    ImageSurface &operator=(const ImageSurface &) = delete;

    Canvas &Target();
    int Width() const;
    int Height() const;
    // Rows of 32-bit words 0x00RRGGBB (what Qt calls Format_RGB32), `Stride` bytes apart.
    const std::uint8_t *Data() const;
    int Stride() const;
    Colour PixelAt(int x, int y) const;
    bool WritePng(const std::string &path) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Paper and PDF files: pages drawn in device pixels of a printer's resolution, fonts embedded as
// subsets, JPEG pictures as their own bytes.
class PdfDocument
{
  public:
    using Sink = std::function<bool(const unsigned char *data, std::size_t size)>;
    PdfDocument(const std::string &path, int dpiX, int dpiY);
    PdfDocument(Sink sink, int dpiX, int dpiY);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // Ends the page in progress, if any, and starts one of that many device pixels.
    Canvas &StartPage(int widthPixels, int heightPixels);
    // As above, drawn as on a printer's device context: the canvas's (0, 0) is the top-left
    // corner of `printable` (device pixels of the page), its extent the printable area's size,
    // and nothing lands outside that area.
    Canvas &StartPage(int widthPixels, int heightPixels, const Rect &printable);
    // Ends the last page and the document; false when it could not be written.
    bool Finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A recording: every primitive a painter drew on a `Recorder`, in device pixels, with the
// bounds of what it drew. It plays itself onto any canvas and is stored in a byte format of our
// own (versioned, little-endian); reading checks every count and size against the bytes left,
// so a damaged file is refused, never followed.
class Recording
{
  public:
    Recording();
    ~Recording();
    Recording(Recording &&) noexcept;
    Recording &operator=(Recording &&) noexcept;
    Recording(const Recording &);
    Recording &operator=(const Recording &);

    // False when nothing visible was drawn.
    bool HasBounds() const;
    // Inclusive: the first and last pixel columns and rows drawn on (inside the clip then).
    Rect Bounds() const;
    // Draws everything moved by `offset`, inside the target's clip, which it leaves as it was.
    void Play(Canvas &target, Point offset = {}) const;
    std::vector<std::uint8_t> Store() const;
    static std::optional<Recording> Read(std::span<const std::uint8_t> bytes, std::string *error = nullptr);
    // One line per primitive, for tests and for reading a recording by eye.
    std::string Listing() const;

    struct Impl;

  private:
    friend class Recorder;
    std::unique_ptr<Impl> impl_;
};

class Recorder final : public Canvas
{
  public:
    // The extent answers ClipBox when nothing clips (a metafile's reference device).
    explicit Recorder(Rect extent = {-(1 << 24), -(1 << 24), 1 << 24, 1 << 24});
    ~Recorder() override;
    // What was recorded so far; the recorder starts again empty.
    Recording Take();

    Rect Extent() const override;
    void FillRect(const Rect &rect, const Brush &brush, Point brushOrigin) override;
    void FillPolygon(std::span<const Point> points, const Brush &brush, Point brushOrigin) override;
    void Polyline(std::span<const Point> points, Colour colour) override;
    void DrawBitmap(const Bitmap &bitmap, const Rect &dest, Scaling scaling) override;
    void TileBitmap(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth,
                    int tileHeight) override;
    void DrawGlyphs(const FontHandle &font, Colour colour, std::span<const GlyphPosition> glyphs) override;
    void PushClip() override;
    void PopClip() override;
    void ClipRect(const Rect &rect) override;
    void ClipPolygon(std::span<const Point> points) override;

  private:
    Rect extent_;
    std::unique_ptr<Recording::Impl> impl_;
};

} // namespace gdi

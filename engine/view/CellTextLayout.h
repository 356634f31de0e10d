// What horizontal and stacked cell text share: the display-text markup read within its length,
// the fonts it asks for (made once and kept while they stay the same), characters measured and
// broken into lines, and the glyph runs and underlines they are drawn as. Internal to the view:
// PageRendererText.cpp and PageRendererVerticalText.cpp build on it.
#pragma once

#include "engine/view/CellTextMeasure.h"
#include "engine/view/DisplayText.h"
#include "engine/view/PageRenderer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace view
{

namespace celltext
{

// The font state that markers change: face, size, style bits and underline, and the colour.
struct TextState {
    std::string face; // code page 932
    double size = 0;  // points, 1 to 409
    int style = 0;    // DisplayFontStyle bits
    int underline = 0;
    gdi::Colour colour = 0;
    friend bool operator==(const TextState &, const TextState &) = default;
};

// A font made for cell text with what is measured of it once: the extent of the ten digits,
// and of the ASCII characters as they are asked for.
struct CellFont {
    std::string face;
    double points = 0;
    int style = 0, angle = 0, percent = 0;
    // The device's pixels per inch the font was made for: the same points are other pixels on
    // another device, and a renderer draws for the screen, previews and printers in turn.
    int dpi = 0;
    gdi::FontHandle font;
    TextExtent digits;
    std::array<TextExtent, 128> ascii{};
    std::array<bool, 128> asciiKnown{};
};
using CellFontHandle = std::shared_ptr<CellFont>;

// Per character of a laid-out text.
enum CharFlag : std::uint8_t {
    kCharHidden = 1,      // takes its width, is not drawn
    kCharLineFeed = 2,    // ends its line, is never drawn
    kCharHighBit = 4,     // the first byte has its high bit set
    kCharDoubleByte = 8,  // two bytes in code page 932
    kCharSpace = 16,      // a space or a full-width space: never moved to the next line
    kCharBreakAfter = 32, // a break opportunity (double-byte, or a space after a word)
    kCharSuperscript = 64,
    kCharSubscript = 128,
};

struct Char {
    char32_t code = 0; // what is drawn (0x5C as the yen sign)
    std::int32_t width = 0;
    std::int32_t height = 0; // layout units while breaking, drawing units after
    std::uint32_t state = 0; // index into CellTextLayout::states
    std::uint8_t flags = 0;
    bool Is(std::uint8_t f) const { return (flags & f) != 0; }
};

// A line of horizontal text, or a column of stacked text: characters [first, end).
struct Line {
    std::size_t first = 0, end = 0;
    std::int64_t length = 0;    // along the line: widths (or heights when stacked)
    std::int64_t thickness = 0; // across it: the line's height (or the column's width)
    bool hard = false;          // ended by a line feed
    bool superscript = false, subscript = false;
};

// The markup read character by character. Every marker is read within the text's length: one
// cut off at the end ends the text, and a lead byte that ends it is one character.
class MarkupReader
{
  public:
    enum class Item : std::uint8_t { End, Char, Fill };
    MarkupReader(std::string_view text, const TextState &start) : text_(text), state_(start) {}

    // Reads markers up to the next character (or the fill marker's character) and says which.
    Item Next(const PageRenderer &renderer);
    // Where the character read last starts, its bytes, and whether marker 3 hid it.
    std::size_t At() const { return at_; }
    std::size_t Bytes() const { return bytes_; }
    bool Hidden() const { return hidden_; }
    // Where the fill marker read last stands.
    std::size_t MarkerAt() const { return markerAt_; }
    // Past the character read last.
    std::size_t Position() const { return pos_; }
    const TextState &State() const { return state_; }
    // Whether a marker changed the state since the last call of ClearChanged.
    bool Changed() const { return changed_; }
    void ClearChanged() { changed_ = false; }
    bool NumberMark() const { return numberMark_; }
    std::string_view Text() const { return text_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0, at_ = 0, bytes_ = 0, markerAt_ = 0;
    bool hidden_ = false, numberMark_ = false, changed_ = true;
    TextState state_;
};

// The state as markers that set it, so a part of a text can be drawn as a text of its own.
std::string StateMarkers(const TextState &state);

// The code point a character of the text is drawn as: the backslash is the yen sign, as the
// Shift-JIS set draws it (the IPA faces draw a backslash).
char32_t DrawnCode(std::string_view text, std::size_t at);

} // namespace celltext

// Per renderer: the fonts cell text made, and what measures them.
struct CellTextState {
    std::shared_ptr<TextMeasure> measure;
    std::vector<celltext::CellFontHandle> fonts;

    // The font of that request, made the first time; percent as CreateRenderFont takes it.
    celltext::CellFontHandle Font(const PageRenderer &renderer, const std::string &face, double points,
                                  int style, int angle, int percent);
    TextExtent Extent(celltext::CellFont &font, char32_t code, int bytes);
};

namespace celltext
{

// Measures a text and breaks it into lines (or columns): the first pass of both layouts.
class CellTextLayout
{
  public:
    struct Settings {
        bool stacked = false;  // columns of stacked text: heights along, widths across
        bool breaking = false; // lines break at the available length
        bool wrap = false;     // the last line drops its trailing spaces
        int horizontal = 0;    // the alignment, which a number mark and a fill may change
        std::int64_t available = 0;
        std::int64_t indent = 0; // where each line's running length starts
        // Turned text: the available length follows the line's height (0: it does not).
        int turnDegrees = 0;
        std::int64_t layoutHeight = 0;
        int percent = 96; // the measuring fonts' size, as CreateRenderFont takes it
    };
    CellTextLayout(PageRenderer &renderer, CellTextState &cache, std::string_view text, Settings settings);

    // Measures and breaks up to the end of the text: false. Or up to a fill marker that splits
    // it (General, left or right alignment): true, with SplitText the part to draw first,
    // left-aligned; calling again lays out the rest as a text of its own, right-aligned.
    bool Run();
    const std::string &SplitText() const { return split_; }

    int Horizontal() const { return settings_.horizontal; }
    std::int64_t Available() const { return available_; }
    const TextState &State(std::uint32_t index) const { return states_[index]; }
    CellFont &MeasureFont(std::uint32_t index) { return *measureFonts_[index]; }

    std::vector<Char> chars;
    std::vector<Line> lines;

  private:
    void TakeState();
    TextExtent Measure(std::uint32_t state, char32_t code, int bytes, bool digit);
    void Push(char32_t code, int bytes, bool hidden, bool lineFeed, bool digit, std::uint8_t firstByte);
    bool Fill();
    void Grow(const Char &c);
    void EndLine(std::size_t end, bool hard);
    void StartLine(std::size_t first);

    PageRenderer &renderer_;
    CellTextState &cache_;
    MarkupReader reader_;
    Settings settings_;
    std::vector<TextState> states_;
    std::vector<CellFontHandle> measureFonts_;
    std::string split_;
    std::size_t segmentStart_ = 0; // where the text being laid out starts in the whole text
    TextState segmentState_;
    std::int64_t available_ = 0;
    std::size_t fillCopies_ = 0;
    // The line being built.
    std::size_t next_ = 0, lineFirst_ = 0, breakPoint_ = 0;
    std::int64_t running_ = 0, thickness_ = 0;
    bool hadOpportunity_ = false, seenWord_ = false;
};

// Glyph runs: consecutive characters in one font and colour go to the painter as one run. The
// drawing flushes its runs as it ends; one that ends by an exception leaves the rest undrawn, as
// drawing from a destructor would end the process where the painter throws again.
class GlyphRuns
{
  public:
    explicit GlyphRuns(gdi::Painter &dc) : dc_(dc) {}
    GlyphRuns(const GlyphRuns &) = delete;
    GlyphRuns &operator=(const GlyphRuns &) = delete;
    void Add(const gdi::FontHandle &font, gdi::Colour colour, const gdi::GlyphPosition &glyph);
    void Flush();

  private:
    gdi::Painter &dc_;
    gdi::FontHandle font_;
    gdi::Colour colour_ = 0;
    std::vector<gdi::GlyphPosition> glyphs_;
};

// Underlines: the pieces of consecutive characters that continue each other in a straight
// line are drawn as one line, flushed as the drawing ends (as glyph runs are).
class Underlines
{
  public:
    explicit Underlines(PageRenderer &renderer) : renderer_(renderer) {}
    Underlines(const Underlines &) = delete;
    Underlines &operator=(const Underlines &) = delete;
    // style: 1 a plain line, 33 a double one; width in EMU.
    void Add(gdi::Point from, gdi::Point to, int width, int style, gdi::Colour colour);
    void Flush();

  private:
    PageRenderer &renderer_;
    std::vector<gdi::Point> points_;
    int width_ = 0, style_ = 0;
    gdi::Colour colour_ = 0;
};

// Step sizes of the drawing: trunc(dpi x n x scale / 100 / 300 + 0.9), the gaps between lines
// and columns.
int LineGap(int dpi, int n, int scale);

// A layout length in drawing units: length x scale x 96 / logicalDpi / 100.
std::int64_t ToDrawing(std::int64_t length, int scale, int logicalDpi);

} // namespace celltext
} // namespace view

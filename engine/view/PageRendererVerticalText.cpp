// Stacked cell text: columns of upright characters read top to bottom, the first column on the
// right, with the adjustments of Japanese vertical writing (small kana and punctuation towards
// the upper right, brackets and dashes turned).
#include "engine/view/CellTextLayout.h"

#include <algorithm>
#include <climits>

namespace view
{
namespace
{

using namespace celltext;

// Draws stacked cell text. CellTextLayout breaks the text into columns in layout units. Sizes are
// then turned into drawing units, the columns are placed across the cell and each character is
// drawn upright, centred in its column. Kana and punctuation may be shifted, and brackets and
// dashes use a font turned by 90 degrees. While the layout splits off a fill, each leading part
// goes through DrawCellText first. All drawing shares one clip, and glyph runs and underlines are
// flushed at the end.
enum Horizontal : int { kGeneral, kLeft, kCentre, kRight, kFill, kJustify, kAcrossSelection, kDistributed };
enum Vertical : int { kTop, kMiddle, kBottom, kJustifyLines, kDistributedLines };

// The box no column is narrower than: a full-width square, code page 932 81 A1.
constexpr char32_t kSquare = U'\u25A0';

// Clamps rather than wraps: 3000000000 becomes INT32_MAX, so huge cells give far-off points
// instead of negative ones.
std::int32_t To32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Width is the widest character or font square, length the sum of character heights, left the
// drawing x the column gets, and spacing how many places justified text may be spread.
struct Column {
    std::int64_t width = 0, length = 0, left = 0;
    int spacing = 0;
};

} // namespace

// A full stop or comma moves right by two thirds of its width and up by half its height. A width
// and height of 21 give {14, -10}, since integer division truncates. Small kana move by a seventh;
// everything else stays put.
IntPoint PageRenderer::VerticalGlyphShift(char32_t character, int width, int height)
{
    switch (character) {
    case U'。':
    case U'、':
        return {width * 2 / 3, -height / 2};
    case U'ぁ':
    case U'ぃ':
    case U'ぅ':
    case U'ぇ':
    case U'ぉ':
    case U'ゃ':
    case U'ゅ':
    case U'ょ':
    case U'っ':
    case U'ァ':
    case U'ィ':
    case U'ゥ':
    case U'ェ':
    case U'ォ':
    case U'ャ':
    case U'ュ':
    case U'ョ':
    case U'ッ':
        return {width / 7, -height / 7};
    default:
        return {0, 0};
    }
}

// A nonzero result becomes the font angle, so fontOf picks the turned font list for these
// characters.
int PageRenderer::VerticalGlyphTurn(char32_t character)
{
    switch (character) {
    case U'（':
    case U'）':
    case U'｜':
    case U'「':
    case U'」':
    case U'『':
    case U'』':
    case U'｛':
    case U'｝':
    case U'［':
    case U'］':
    case U'〔':
    case U'〕':
    case U'〈':
    case U'〉':
    case U'《':
    case U'》':
    case U'【':
    case U'】':
    case U'～':
    case U'＝':
    case U'ー':
        return 90;
    default:
        return 0;
    }
}

// Nothing is laid out when the clip is not visible.
void PageRenderer::DrawVerticalText(const CellTextRequest &request)
{
    if (!dc_ || request.text.empty() || !dc_->RectVisible(request.clip))
        return;
    if (!cellText_)
        SetTextMeasure(nullptr);
    CellTextState &cache = *cellText_;
    const int ldpi = logicalDpi > 0 ? logicalDpi : 96;

    CellTextLayout::Settings settings;
    settings.stacked = true;
    settings.breaking = request.wrap || request.horizontal == kJustify ||
                        request.horizontal == kDistributed || request.vertical == kJustifyLines ||
                        request.vertical == kDistributedLines;
    settings.wrap = request.wrap;
    settings.horizontal = request.horizontal;
    settings.available = std::int64_t(request.layout.bottom) - request.layout.top;
    settings.percent = ldpi;
    CellTextLayout layout(*this, cache, request.text, settings);
    // Each split-off part goes through DrawCellText left-aligned, with the request's other fields
    // unchanged.
    while (layout.Run()) {
        CellTextRequest top = request;
        top.text = layout.SplitText();
        top.horizontal = kLeft;
        DrawCellText(top);
    }
    if (layout.lines.empty())
        return;
    std::vector<Char> &chars = layout.chars;
    const std::vector<Line> &lines = layout.lines;
    const std::size_t n = lines.size();

    // Drawing units; each column as wide as its widest character, and never narrower than the
    // square of its fonts.
    std::vector<std::int64_t> squares;
    // A value of -1 marks a text state whose square has not been measured yet, so each state is
    // measured only once.
    for (Char &c : chars) {
        if (squares.size() <= c.state)
            squares.resize(c.state + 1, -1);
        if (squares[c.state] < 0)
            squares[c.state] =
                ToDrawing(cache.Extent(layout.MeasureFont(c.state), kSquare, 2).width, scale, ldpi);
        c.width = To32(ToDrawing(c.width, scale, ldpi));
        c.height = To32(ToDrawing(c.height, scale, ldpi));
    }
    std::vector<Column> columns(n);
    std::int64_t tallest = 0;
    // Line feeds add their height and width but no spacing. Every other character adds one, and a
    // pair with a double-byte character adds one more: three double-byte characters give 3 + 2 =
    // 5.
    for (std::size_t k = 0; k < n; ++k) {
        Column &col = columns[k];
        const Line &line = lines[k];
        const Char *before = nullptr;
        for (std::size_t i = line.first; i < line.end; ++i) {
            const Char &c = chars[i];
            col.length += c.height;
            col.width = std::max<std::int64_t>({col.width, c.width, squares[c.state]});
            if (c.Is(kCharLineFeed))
                continue;
            ++col.spacing;
            if (before && (before->Is(kCharDoubleByte) || c.Is(kCharDoubleByte)))
                ++col.spacing;
            before = &c;
        }
        tallest = std::max(tallest, col.length);
    }

    // The factor is in thousandths. With room 500, ldpi 96 and tallest 800, f = 500 * 96000 / 96 /
    // 800 = 625, so everything is drawn at 62.5%. An f of 0 leaves the text unshrunk.
    int factor = 1000;
    const std::int64_t room = layout.Available() * scale / 100;
    if (request.shrink && tallest > 0 && room * 96 / ldpi < tallest) {
        const std::int64_t f = room * 96000 / ldpi / tallest;
        if (f > 0)
            factor = int(f);
    }
    auto F = [factor](std::int64_t v) { return v * factor / 1000; };

    const std::int64_t L = request.drawing.left, R = request.drawing.right;
    const std::int64_t T = request.drawing.top, B = request.drawing.bottom;
    // Columns stand side by side, so the gap comes from the horizontal resolution.
    const int gap = LineGap(dpiX, 6, scale);
    std::int64_t total = std::int64_t(n - 1) * gap;
    for (const Column &col : columns)
        total += F(col.width);
    const int horizontal = layout.Horizontal();
    std::int64_t start = L;
    if (horizontal == kGeneral || horizontal == kCentre || (horizontal == kDistributed && n == 1))
        start = L + (R - L - total) / 2;
    else if (horizontal == kRight)
        start = R - total;
    // Right to left: a column stands left of all that come after it.
    std::int64_t after = 0;
    // For justified or distributed text, spare width goes to columns by position. With n = 3 and
    // 60 spare, the last column gets 0, the middle one 30 and the first 60, so the first column
    // ends flush right.
    for (std::size_t k = n; k-- > 0;) {
        Column &col = columns[k];
        col.left = start + after;
        if ((horizontal == kJustify || horizontal == kDistributed) && n > 1)
            col.left += (R - L - total) * std::int64_t(n - k - 1) / std::int64_t(n - 1);
        after += F(col.width) + gap;
    }

    dc_->Save();
    dc_->IntersectClipRect(request.clip);
    {
        GlyphRuns runs(*dc_);
        Underlines underlines(*this);
        // The scale is a percentage; at 96 logical dpi and scale 100 the zoom is 1.
        const double zoom = double(scale) * 96 / ldpi / 100;
        // Drawing fonts by text state, upright and turned.
        std::vector<CellFontHandle> fonts[2];
        // Superscript and subscript fonts are half size. The size includes the shrink factor, so
        // glyphs fit the shrunken places.
        auto fontOf = [&](std::uint32_t state, int turn) -> CellFont & {
            std::vector<CellFontHandle> &list = fonts[turn ? 1 : 0];
            if (list.size() <= state)
                list.resize(state + 1);
            if (!list[state]) {
                const TextState &s = layout.State(state);
                double points = s.size;
                if (s.style & (kStyleSuperscript | kStyleSubscript))
                    points /= 2;
                list[state] =
                    cache.Font(*this, s.face, points * zoom * factor / 1000, s.style & 7, turn, ldpi);
            }
            return *list[state];
        };

        for (std::size_t k = 0; k < n; ++k) {
            const Line &line = lines[k];
            const Column &col = columns[k];
            const std::int64_t lengthF = F(col.length);
            // Each column is placed on its own, by its own shrunken length.
            std::int64_t y = T;
            if (request.vertical == kMiddle ||
                (request.vertical == kDistributedLines && line.end - line.first == 1))
                y = T + (B - T - lengthF) / 2;
            else if (request.vertical == kBottom)
                y = B - lengthF;
            // Distributed columns always spread. Justified ones spread except for the last column
            // and columns ending in a hard break.
            const bool spreads = request.vertical == kDistributedLines ||
                                 (request.vertical == kJustifyLines && k + 1 < n && !line.hard);
            const std::int64_t step = spreads ? (B - T - lengthF) / std::max(1, col.spacing) : 0;
            const std::int64_t rightEdge = col.left + F(col.width);

            for (std::size_t i = line.first; i < line.end; ++i) {
                const Char &c = chars[i];
                if (c.Is(kCharLineFeed))
                    continue;
                const int ch = int(F(c.height));
                if (!c.Is(kCharHidden)) {
                    const int turn = c.Is(kCharDoubleByte) ? VerticalGlyphTurn(c.code) : 0;
                    const IntPoint shift = c.Is(kCharDoubleByte)
                                               ? VerticalGlyphShift(c.code, int(F(c.width)), ch)
                                               : IntPoint{0, 0};
                    // The difference is shrunk, so narrow characters stay centred in the shrunken
                    // column.
                    const std::int64_t x = col.left + F((col.width - c.width) / 2) + shift.x;
                    const TextState &state = layout.State(c.state);
                    // While measuring, each character's box is filled solid instead of drawing a
                    // glyph.
                    if (measuring) {
                        dc_->FillRect(
                            {To32(x), To32(y + shift.y), To32(x + F(c.width)), To32(y + shift.y + ch)},
                            gdi::Brush::Solid(0));
                    } else {
                        CellFont &font = fontOf(c.state, turn);
                        // A turned glyph's origin moves right by the character's height.
                        runs.Add(font.font, state.colour,
                                 {cache.measure->GlyphIndex(*font.font, c.code), To32(x + (turn ? ch : 0)),
                                  To32(y + shift.y)});
                    }
                    if (state.underline == 1 || state.underline == 2) {
                        // The cap keeps the doubled width of a double underline within int range.
                        // The underline runs down the column's right edge.
                        const int width = int(std::min<std::int64_t>(F(col.width) * 110, INT32_MAX / 2));
                        underlines.Add({To32(rightEdge), To32(y)}, {To32(rightEdge), To32(y + ch)},
                                       state.underline == 2 ? 2 * width : width,
                                       state.underline == 2 ? 33 : 1, state.colour);
                    }
                }
                // Hidden characters still take their height but never add spread.
                y += ch;
                if (c.Is(kCharHidden))
                    continue;
                const bool nextDouble = i + 1 < line.end && chars[i + 1].Is(kCharDoubleByte);
                // Spread goes after a double-byte or high-bit character and before a double-byte
                // one, matching the spacing count.
                if (step != 0 && (c.Is(kCharDoubleByte | kCharHighBit) || nextDouble))
                    y += step;
            }
        }
        runs.Flush();
        underlines.Flush();
    }
    // Pairs with the Save above, dropping the clip.
    dc_->Restore();
}

} // namespace view

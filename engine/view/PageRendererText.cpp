// Cell text drawn horizontally, turned by a cell's rotation, or turned about its centre (canvas
// texts): lines broken and measured in layout units, then placed in drawing units and drawn as
// glyph runs, one clip for the whole text.
#include "engine/view/CellTextLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace view
{
namespace
{

using namespace celltext;

constexpr double kPi = 3.141592654;

enum Horizontal : int { kGeneral, kLeft, kCentre, kRight, kFill, kJustify, kAcrossSelection, kDistributed };
enum Vertical : int { kTop, kMiddle, kBottom, kJustifyLines, kDistributedLines };

std::int32_t To32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::int32_t Trunc32(double v)
{
    return std::int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// A line in drawing units.
struct Placed {
    std::int64_t width = 0, height = 0;
    int spacing = 0;
};

// Neighbouring pairs with a double-byte character in them, and single-byte characters with the
// high bit set that follow a single-byte one: where justified text may be spread.
int SpacingCount(const std::vector<Char> &chars, const Line &line)
{
    int count = 0;
    const Char *before = nullptr;
    for (std::size_t i = line.first; i < line.end; ++i) {
        const Char &c = chars[i];
        if (c.Is(kCharLineFeed))
            continue;
        if (before) {
            if (before->Is(kCharDoubleByte) || c.Is(kCharDoubleByte))
                ++count;
            else if (c.Is(kCharHighBit))
                ++count;
        }
        before = &c;
    }
    return count;
}

// The drawing's own state: the fonts it made for each text state, the runs and underlines.
class TextPainter
{
  public:
    TextPainter(PageRenderer &r, CellTextState &cache, CellTextLayout &layout, int fontAngle, int factor)
        : r_(r), dc_(*r.CurrentDC()), cache_(cache), layout_(layout), fontAngle_(fontAngle), factor_(factor),
          runs_(dc_), underlines_(r)
    {
        const int dpi = r.logicalDpi > 0 ? r.logicalDpi : 96;
        zoom_ = double(r.scale) * 96 / dpi / 100;
        percent_ = dpi;
        const double e = -fontAngle * kPi / 180;
        along_[0] = std::cos(e);
        along_[1] = -std::sin(e);
        down_[0] = std::sin(e);
        down_[1] = std::cos(e);
    }

    // One character with its cell's top-left corner at `at`, `width` x `height` drawing units
    // after the factor; `underlineAt` and `underlineTo` where its underline runs.
    void Draw(const Char &c, gdi::Point at, int width, int height, gdi::Point underlineAt,
              gdi::Point underlineTo)
    {
        const TextState &state = layout_.State(c.state);
        if (r_.measuring) {
            if (fontAngle_ == 0) {
                dc_.FillRect({at.x, at.y, at.x + width, at.y + height}, gdi::Brush::Solid(0));
            } else {
                const gdi::Point cell[4] = {at, Step(at, width, 0), Step(at, width, height),
                                            Step(at, 0, height)};
                const gdi::Brush brush = dc_.SelectBrush(gdi::Brush::Solid(0));
                const gdi::Pen pen = dc_.SelectPen({});
                dc_.Polygon(cell);
                dc_.SelectBrush(brush);
                dc_.SelectPen(pen);
            }
        } else {
            CellFont &font = DrawFont(c.state);
            runs_.Add(font.font, state.colour, {cache_.measure->GlyphIndex(*font.font, c.code), at.x, at.y});
        }
        if (state.underline == 1 || state.underline == 2) {
            const int width = int(state.size * 1270);
            underlines_.Add(underlineAt, underlineTo, state.underline == 2 ? 2 * width : width,
                            state.underline == 2 ? 33 : 1, state.colour);
        }
    }

    // From a point along the turned baseline and down the turned cell.
    gdi::Point Step(gdi::Point p, double along, double down) const
    {
        return {Trunc32(p.x + along * along_[0] + down * down_[0]),
                Trunc32(p.y + along * along_[1] + down * down_[1])};
    }

    void Flush()
    {
        runs_.Flush();
        underlines_.Flush();
    }

    // Each line is its own glyph run: cairo takes a run spanning lines for one whose glyphs
    // overlap and lays it through a mask of the run's whole box, a pass more over the page.
    void EndLine() { runs_.Flush(); }

  private:
    CellFont &DrawFont(std::uint32_t state)
    {
        if (fonts_.size() <= state)
            fonts_.resize(state + 1);
        if (!fonts_[state]) {
            const TextState &s = layout_.State(state);
            double points = s.size;
            if (s.style & (kStyleSuperscript | kStyleSubscript))
                points = points * 2 / 3;
            // The size the layout measured at, times the zoom and the factor: the glyphs fill
            // the places the layout gave them.
            points = points * zoom_ * factor_ / 1000;
            fonts_[state] = cache_.Font(r_, s.face, points, s.style & 7, fontAngle_, percent_);
        }
        return *fonts_[state];
    }

    PageRenderer &r_;
    gdi::Painter &dc_;
    CellTextState &cache_;
    CellTextLayout &layout_;
    int fontAngle_, factor_;
    double zoom_ = 1;
    int percent_ = 96;
    double along_[2] = {1, 0}, down_[2] = {0, 1};
    std::vector<CellFontHandle> fonts_;
    GlyphRuns runs_;
    Underlines underlines_;
};

} // namespace

void PageRenderer::DrawCellText(const CellTextRequest &request)
{
    if (!dc_ || request.text.empty())
        return;
    if (request.rotation == 255) {
        DrawVerticalText(request);
        return;
    }
    const int rotation = request.rotation >= 1 && request.rotation <= 180 ? request.rotation : 0;
    const int angle = rotation == 0 ? request.angle % 360 : 0;
    const int fontAngle = rotation == 0 ? angle : rotation <= 90 ? -rotation : rotation - 90;
    // Texts turned about their centre go where they reach; all others stay in the clip.
    if (angle == 0 && !dc_->RectVisible(request.clip))
        return;
    if (!cellText_)
        SetTextMeasure(nullptr);
    CellTextState &cache = *cellText_;
    const int ldpi = logicalDpi > 0 ? logicalDpi : 96;
    const double startSize = ClampFontPoints(defaultFont.size);

    CellTextLayout::Settings settings;
    settings.breaking = request.wrap || request.horizontal == kJustify ||
                        request.horizontal == kDistributed || request.vertical == kJustifyLines ||
                        request.vertical == kDistributedLines;
    settings.wrap = request.wrap;
    settings.horizontal = request.horizontal;
    settings.indent = std::int64_t(request.indent) * std::int64_t(dpiX * startSize / 72);
    settings.available = std::int64_t(request.layout.right) - request.layout.left - settings.indent;
    if (rotation) {
        settings.turnDegrees = rotation <= 90 ? rotation : rotation - 90;
        settings.layoutHeight = std::int64_t(request.layout.bottom) - request.layout.top;
    }
    settings.percent = ldpi;
    CellTextLayout layout(*this, cache, request.text, settings);
    while (layout.Run()) {
        // A fill between a left part and a right-aligned rest: the left part with its fill
        // first, on its own.
        if (drawingLeftPart_)
            continue;
        CellTextRequest left = request;
        left.text = layout.SplitText();
        left.horizontal = kLeft;
        drawingLeftPart_ = true;
        try {
            DrawCellText(left);
        } catch (...) {
            drawingLeftPart_ = false;
            throw;
        }
        drawingLeftPart_ = false;
    }
    if (layout.lines.empty())
        return;
    std::vector<Char> &chars = layout.chars;
    const std::vector<Line> &lines = layout.lines;

    int vertical = request.vertical;
    if (lines.size() >= 2 && vertical == kBottom &&
        lines[0].thickness * 4 / 3 >= std::int64_t(request.layout.bottom) - request.layout.top)
        vertical = kTop;

    // Drawing units.
    for (Char &c : chars) {
        c.width = To32(ToDrawing(c.width, scale, ldpi));
        c.height = To32(ToDrawing(c.height, scale, ldpi));
    }
    std::vector<Placed> placed(lines.size());
    std::int64_t widest = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line &line = lines[k];
        Placed &p = placed[k];
        for (std::size_t i = line.first; i < line.end; ++i) {
            const Char &c = chars[i];
            p.width += c.width;
            p.height = std::max<std::int64_t>(p.height, c.Is(kCharSuperscript | kCharSubscript)
                                                            ? std::int64_t(c.height) * 3 / 2
                                                            : c.height);
        }
        const std::int64_t tall = p.height;
        p.height += (line.superscript ? tall * 2 / 10 : 0) + (line.subscript ? tall * 2 / 10 : 0);
        p.spacing = SpacingCount(chars, line);
        widest = std::max(widest, p.width);
    }

    // Shrink: never by dividing by nothing, never to nothing (an indent wider than the cell).
    int factor = 1000;
    const std::int64_t room = layout.Available() * scale / 100;
    if (request.shrink && widest > 0 && room * 96 / ldpi < widest) {
        const std::int64_t f = room * 96000 / ldpi / widest;
        if (f > 0)
            factor = int(f);
    }
    auto F = [factor](std::int64_t v) { return v * factor / 1000; };

    const std::int64_t L = request.drawing.left, R = request.drawing.right;
    const std::int64_t T = request.drawing.top, B = request.drawing.bottom;
    const int gap = LineGap(dpiY, 5, scale);
    const int horizontal = layout.Horizontal();
    const std::int64_t indent =
        std::int64_t(request.indent) * std::int64_t(dpiX * startSize * scale / 100 / 72);

    const bool clipped = angle == 0;
    if (clipped) {
        dc_->Save();
        dc_->IntersectClipRect(request.clip);
    }
    {
        TextPainter painter(*this, cache, layout, fontAngle, factor);

        // Turned text: line offset o, position p along the baseline.
        const double t = (rotation <= 90 ? rotation : 180 - rotation) * kPi / 180;
        const double sinT = std::sin(t), cosT = std::cos(t);
        const std::int64_t Z = layout.Available() * scale / 100 * 96 / ldpi;
        std::int64_t o = 0;

        // Unturned text: the top of the line. The block is as tall as its lines are placed below
        // each other, so a bottom-aligned text ends at the bottom however many lines it has.
        std::int64_t blockF = std::int64_t(lines.size() - 1) * gap;
        for (const Placed &p : placed)
            blockF += F(p.height);
        std::int64_t y = vertical == kMiddle                                  ? T + (B - T - blockF) / 2
                         : vertical == kBottom                                ? B - blockF
                         : vertical == kDistributedLines && lines.size() == 1 ? T + (B - T - blockF) / 2
                                                                              : T;
        const std::int64_t spread =
            (vertical == kJustifyLines || vertical == kDistributedLines) && lines.size() > 1
                ? (B - T - blockF) / std::int64_t(lines.size() - 1)
                : 0;
        const double centreX = double((L + R) / 2), centreY = double((T + B) / 2);
        auto turned = [&](std::int64_t px, std::int64_t py) -> gdi::Point {
            if (angle == 0)
                return {To32(px), To32(py)};
            const double dx = double(px) - centreX, dy = double(py) - centreY;
            const double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx) + angle * kPi / 180;
            return {Trunc32(centreX + std::trunc(r * std::cos(a))),
                    Trunc32(centreY + std::trunc(r * std::sin(a)))};
        };

        for (std::size_t k = 0; k < lines.size(); ++k) {
            const Line &line = lines[k];
            const Placed &p = placed[k];
            if (k > 0) {
                o += F(placed[k - 1].height) + gap;
                y += F(placed[k - 1].height) + gap + spread;
            }
            const std::int64_t W = F(p.width), lineHeight = F(p.height);
            std::int64_t x = L + indent;
            if (horizontal == kCentre || horizontal == kAcrossSelection ||
                (horizontal == kDistributed && p.spacing == 0))
                x = L + indent + (R - L - W) / 2;
            else if (horizontal == kRight)
                x = R - W;
            std::int64_t along = 0;
            if (rotation >= 1 && rotation <= 90)
                along = vertical == kTop ? Z - W : vertical == kMiddle ? (Z - W) / 2 : 0;
            else if (rotation > 90)
                along = vertical == kMiddle ? (Z - W) / 2 : vertical == kBottom ? Z - W : 0;
            const bool spreads =
                horizontal == kDistributed || (horizontal == kJustify && k + 1 < lines.size() && !line.hard);
            // Turned lines spread over their own length, as unturned ones over the cell's width.
            const std::int64_t slack = rotation ? Z - W : R - L - W;
            const std::int64_t step = spreads ? slack / std::max(1, p.spacing) : 0;

            for (std::size_t i = line.first; i < line.end; ++i) {
                const Char &c = chars[i];
                if (c.Is(kCharLineFeed))
                    continue;
                const int cw = int(F(c.width)), ch = int(F(c.height));
                if (rotation == 0) {
                    const std::int64_t offset =
                        c.Is(kCharSuperscript)
                            ? 0
                            : lineHeight - ch -
                                  (line.subscript && !c.Is(kCharSubscript) ? lineHeight * 2 / 10 : 0);
                    if (!c.Is(kCharHidden))
                        painter.Draw(c, turned(x, y + offset), cw, ch, turned(x, y + lineHeight),
                                     turned(x + cw, y + lineHeight));
                    x += cw;
                } else {
                    gdi::Point at;
                    if (rotation <= 90)
                        at = {Trunc32(double(L) + std::trunc(double(o) / sinT) +
                                      std::trunc(cosT * double(along))),
                              Trunc32(double(B) - std::trunc(cosT * double(p.height)) -
                                      std::trunc(sinT * double(along)))};
                    else
                        at = {Trunc32(double(R) - std::trunc(sinT * double(Z)) -
                                      std::trunc(double(F(o)) / cosT) + std::trunc(sinT * double(along))),
                              Trunc32(double(B) - std::trunc(cosT * double(Z)) -
                                      std::trunc(sinT * double(lineHeight)) +
                                      std::trunc(cosT * double(along)))};
                    if (!c.Is(kCharHidden)) {
                        const gdi::Point under = painter.Step(at, 0, double(lineHeight));
                        painter.Draw(c, at, cw, ch, under, painter.Step(under, cw, 0));
                    }
                    along += cw;
                }
                if (c.Is(kCharHidden))
                    continue;
                const bool nextDouble = i + 1 < line.end && chars[i + 1].Is(kCharDoubleByte);
                if (step != 0 && (c.Is(kCharHighBit) || nextDouble)) {
                    x += step;
                    along += step;
                }
            }
            painter.EndLine();
        }
        painter.Flush();
    }
    if (clipped)
        dc_->Restore();
}

} // namespace view

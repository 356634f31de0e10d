// Cell text's markup, fonts, measuring and line breaking, shared by horizontal and stacked text.
#include "engine/view/CellTextLayout.h"

#include "engine/view/DisplayText.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace view
{
namespace
{

// Fonts kept per renderer: a page uses a handful, a sheet of many faces and sizes some dozens.
constexpr std::size_t kMostFonts = 64;
// Fill characters of one call at most: a fill wider than any page is cut here, so a text can
// never make a line of millions of characters.
constexpr std::size_t kMostFillCopies = 1 << 16;

// Measures with the font's own glyph advances, rounded to whole units. Every character's height is
// the font's ascent plus descent, whatever the character.
class FontTextMeasure final : public TextMeasure
{
  public:
    // The byte length argument is not used by this measure.
    TextExtent CharExtent(const gdi::Font &font, char32_t code, int) override
    {
        return {int(std::lround(font.GlyphOf(code).advance)), Height(font)};
    }
    // The ten advances are summed before rounding. Measure divides this width by ten to give every
    // digit one shared width with less rounding loss.
    TextExtent DigitsExtent(const gdi::Font &font) override
    {
        double sum = 0;
        for (char32_t digit = U'0'; digit <= U'9'; ++digit)
            sum += font.GlyphOf(digit).advance;
        return {int(std::lround(sum)), Height(font)};
    }
    std::uint32_t GlyphIndex(const gdi::Font &font, char32_t code) override
    {
        return font.GlyphOf(code).index;
    }

  private:
    static int Height(const gdi::Font &font) { return int(std::lround(font.Ascent() + font.Descent())); }
};

} // namespace

std::shared_ptr<TextMeasure> NewFontTextMeasure()
{
    return std::make_shared<FontTextMeasure>();
}

// The state is made on first use. A null measure falls back to the glyph-advance one.
void PageRenderer::SetTextMeasure(std::shared_ptr<TextMeasure> measure)
{
    if (!cellText_)
        cellText_ = std::make_shared<CellTextState>();
    cellText_->measure = measure ? std::move(measure) : NewFontTextMeasure();
    // What was measured belongs to the measure before.
    cellText_->fonts.clear();
}

// Searches newest first, since the fonts just used are the likeliest to be asked for again. A
// match needs every key, including the renderer's vertical dpi, so a change of dpi makes new
// fonts.
celltext::CellFontHandle CellTextState::Font(const PageRenderer &renderer, const std::string &face,
                                             double points, int style, int angle, int percent)
{
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it) {
        const celltext::CellFont &f = **it;
        if (f.points == points && f.dpi == renderer.dpiY && f.style == style && f.angle == angle &&
            f.percent == percent && f.face == face)
            return *it;
    }
    if (!measure)
        measure = NewFontTextMeasure();
    // At the limit the older half is dropped: with 64 fonts, the first 32 go before the new one is
    // added. A dropped font is made and measured again if asked for later.
    if (fonts.size() >= kMostFonts)
        fonts.erase(fonts.begin(), fonts.begin() + kMostFonts / 2);
    auto made = std::make_shared<celltext::CellFont>();
    made->face = face;
    made->points = points;
    made->style = style;
    made->angle = angle;
    made->percent = percent;
    made->dpi = renderer.dpiY;
    made->font = renderer.CreateRenderFont(face, points, style, 0, angle, percent, false).font;
    // The digits extent is measured once per font. It gives digit widths and the height of line
    // feeds.
    made->digits = measure->DigitsExtent(*made->font);
    fonts.push_back(made);
    return made;
}

// ASCII codes are measured once per font and kept in its table. Other codes go to the measure on
// every call.
TextExtent CellTextState::Extent(celltext::CellFont &font, char32_t code, int bytes)
{
    if (code < 128) {
        if (!font.asciiKnown[code]) {
            font.ascii[code] = measure->CharExtent(*font.font, code, bytes);
            font.asciiKnown[code] = true;
        }
        return font.ascii[code];
    }
    return measure->CharExtent(*font.font, code, bytes);
}

namespace celltext
{

// Steps over markers until a character or fill is reached. Each marker is taken into the state and
// sets Changed. Hidden is reset on each call, so it speaks only for the item just returned.
MarkupReader::Item MarkupReader::Next(const PageRenderer &renderer)
{
    hidden_ = false;
    const std::size_t size = text_.size();
    auto end = [&] {
        pos_ = size;
        return Item::End;
    };
    // The bytes a marker needs after itself, or the end of the text when they are not there.
    auto has = [&](std::size_t n) { return size - pos_ > n; };
    // has(n) holds when more than n bytes remain from the marker, that is, the marker and its n
    // operand bytes fit. A colour marker at size - 5 still has its 4 bytes. A marker cut short
    // ends reading, with pos_ set to the end so that later calls also return End.
    while (pos_ < size) {
        const auto *p = reinterpret_cast<const std::uint8_t *>(text_.data()) + pos_;
        switch (p[0]) {
        // Once seen, the number mark stays set; Run uses it to turn horizontal 0 into 3.
        case kNumberMark:
            numberMark_ = true;
            ++pos_;
            continue;
        // These bytes produce nothing and are skipped.
        case kTextMark:
        case kCarriageReturn:
            ++pos_;
            continue;
        // The character after the marker is returned with Hidden set. At points past the marker.
        case kHiddenChar:
            if (!has(1))
                return end();
            hidden_ = true;
            at_ = pos_ + 1;
            bytes_ = text::cp932CharLength(text_, at_);
            pos_ = at_ + bytes_;
            return Item::Char;
        // MarkerAt is kept so that Fill can cut the text just before the marker.
        case kFillChar:
            if (!has(1))
                return end();
            markerAt_ = pos_;
            at_ = pos_ + 1;
            bytes_ = text::cp932CharLength(text_, at_);
            pos_ = at_ + bytes_;
            return Item::Fill;
        case kColourValue:
            if (!has(4))
                return end();
            // Only the low 24 bits of the little-endian value are kept.
            state_.colour = le::GetU32(p + 1) & 0xFFFFFF;
            changed_ = true;
            pos_ += 5;
            continue;
        case kFontStyle:
            if (!has(1))
                return end();
            state_.style = p[1];
            changed_ = true;
            pos_ += 2;
            continue;
        case kUnderline:
            if (!has(1))
                return end();
            state_.underline = p[1];
            changed_ = true;
            pos_ += 2;
            continue;
        // The face runs to the next NUL. A name with no NUL ends the text.
        case kFontName: {
            const std::size_t nul = text_.find('\0', pos_ + 1);
            if (nul == std::string_view::npos)
                return end();
            state_.face.assign(text_.substr(pos_ + 1, nul - pos_ - 1));
            changed_ = true;
            pos_ = nul + 1;
            continue;
        }
        case kFontSize:
            if (!has(8))
                return end();
            state_.size = PageRenderer::ClampFontPoints(le::GetDouble(p + 1));
            changed_ = true;
            pos_ += 9;
            continue;
        case kPaletteColour:
            if (!has(1))
                return end();
            state_.colour = renderer.PaletteColor(p[1]);
            changed_ = true;
            pos_ += 2;
            continue;
        // Any other byte starts a character whose byte length cp932CharLength gives.
        default:
            at_ = pos_;
            bytes_ = text::cp932CharLength(text_, pos_);
            pos_ += bytes_;
            return Item::Char;
        }
    }
    return Item::End;
}

// Writes markers that rebuild the whole state, so text cut mid-way keeps the look it had at the
// cut. The colour goes as a value rather than a palette marker, since the state holds it already
// resolved.
std::string StateMarkers(const TextState &state)
{
    std::string out;
    out += char(kFontName);
    out += state.face;
    out += '\0';
    std::uint8_t bytes[8];
    le::PutDouble(bytes, state.size);
    out += char(kFontSize);
    out.append(reinterpret_cast<const char *>(bytes), 8);
    out += char(kFontStyle);
    out += char(state.style);
    out += char(kUnderline);
    out += char(state.underline);
    le::PutU32(bytes, state.colour);
    out += char(kColourValue);
    out.append(reinterpret_cast<const char *>(bytes), 4);
    return out;
}

char32_t DrawnCode(std::string_view text, std::size_t at)
{
    // The byte 0x5C is drawn as the yen sign.
    if (text[at] == '\\')
        return U'\u00A5';
    return text::cp932CodePoint(text, at);
}

// dpi × n × scale / 100, over 300, rounded away from zero once the fraction passes 0.1. For
// example, dpi 96, n 2 and scale 100 give b = 192 and 0.64 + 0.9, so 1.
int LineGap(int dpi, int n, int scale)
{
    const std::int64_t b = std::int64_t(dpi) * n * scale / 100;
    return int(b / 300.0 + (b < 0 ? -0.9 : 0.9));
}

// 128 bits keep length × scale × 96 from overflowing. A non-positive dpi counts as 96. For
// example, length 1000, scale 50 and dpi 192 give 4,800,000 / 192 / 100 = 250.
std::int64_t ToDrawing(std::int64_t length, int scale, int logicalDpi)
{
    const __int128 v = __int128(length) * scale * 96 / (logicalDpi > 0 ? logicalDpi : 96) / 100;
    // Far beyond any page either way, and still far from overflowing what is done with it.
    constexpr std::int64_t kFar = std::int64_t(1) << 40;
    return std::int64_t(std::clamp<__int128>(v, -kFar, kFar));
}

// The reader starts from the renderer's default font with its size clamped and colour 0.
// segmentState_ is taken before any marker is read, as the state of the text's start.
CellTextLayout::CellTextLayout(PageRenderer &renderer, CellTextState &cache, std::string_view text,
                               Settings settings)
    : renderer_(renderer), cache_(cache),
      reader_(text, TextState{renderer.defaultFont.faceName,
                              PageRenderer::ClampFontPoints(renderer.defaultFont.size),
                              renderer.defaultFont.style, renderer.defaultFont.underline, 0}),
      settings_(settings), segmentState_(reader_.State()), available_(settings.available)
{
    StartLine(0);
}

// A state is recorded only when markers changed it and it differs from the last one. The first
// call always records one. Superscript and subscript get a smaller font: a 12 point run measures
// at 8 points across, or at 6 when stacked. Only the low three style bits go to the font.
void CellTextLayout::TakeState()
{
    if (!reader_.Changed() && !states_.empty())
        return;
    reader_.ClearChanged();
    const TextState &s = reader_.State();
    if (!states_.empty() && states_.back() == s)
        return;
    states_.push_back(s);
    double points = s.size;
    if (s.style & (kStyleSuperscript | kStyleSubscript))
        points = settings_.stacked ? points / 2 : points * 2 / 3;
    measureFonts_.push_back(cache_.Font(renderer_, s.face, points, s.style & 7, 0, settings_.percent));
}

TextExtent CellTextLayout::Measure(std::uint32_t state, char32_t code, int bytes, bool digit)
{
    CellFont &font = *measureFonts_[state];
    TextExtent e =
        digit ? TextExtent{font.digits.width / 10, font.digits.height} : cache_.Extent(font, code, bytes);
    // Stacked characters get a tenth more height, so 20 becomes 22.
    if (settings_.stacked)
        e.height = int(std::int64_t(e.height) * 11 / 10);
    return e;
}

// The state index is the last recorded one, so TakeState must run before each push.
void CellTextLayout::Push(char32_t code, int bytes, bool hidden, bool lineFeed, bool digit,
                          std::uint8_t firstByte)
{
    Char c;
    c.code = code;
    c.state = std::uint32_t(states_.size() - 1);
    if (lineFeed) {
        // No width; the height of the font, so an empty line takes its room.
        const CellFont &font = *measureFonts_[c.state];
        c.height = settings_.stacked ? int(std::int64_t(font.digits.height) * 11 / 10) : font.digits.height;
    } else {
        const TextExtent e = Measure(c.state, code, bytes, digit);
        c.width = e.width;
        c.height = e.height;
    }
    const bool doubleByte = bytes == 2;
    const bool space = code == U' ' || (doubleByte && code == U'\u3000');
    const int style = states_[c.state].style;
    // Every double-byte character allows a break after it. A space allows one only once a word has
    // been seen, so leading spaces offer no break.
    c.flags = std::uint8_t(
        (hidden ? kCharHidden : 0) | (lineFeed ? kCharLineFeed : 0) | (firstByte & 0x80 ? kCharHighBit : 0) |
        (doubleByte ? kCharDoubleByte : 0) | (space ? kCharSpace : 0) |
        (doubleByte || (space && seenWord_) ? kCharBreakAfter : 0) |
        (style & kStyleSuperscript ? kCharSuperscript : 0) | (style & kStyleSubscript ? kCharSubscript : 0));
    if (!doubleByte && !space && !lineFeed)
        seenWord_ = true;
    chars.push_back(c);
}

// Repeats the fill character as often as it fits in the room left. For example, available 1000,
// 400 taken past the indent and a step of 60 give 10 copies. The total over all calls is capped. A
// zero-width character still steps by 1, so the division is safe.
bool CellTextLayout::Fill()
{
    const std::string_view text = reader_.Text();
    const std::size_t at = reader_.At(), bytes = reader_.Bytes();
    const auto first = static_cast<unsigned char>(text[at]);
    const bool digit = bytes == 1 && first >= '0' && first <= '9';
    const std::uint32_t state = std::uint32_t(states_.size() - 1);
    const char32_t code = DrawnCode(text, at);
    const TextExtent e = Measure(state, code, int(bytes), digit);
    const std::int64_t step = std::max(1, settings_.stacked ? e.height : e.width);
    // The line's running length starts at the indent, which the available length already leaves
    // out: the fill takes the room after the characters alone.
    std::int64_t n = (available_ - (running_ - settings_.indent)) / step;
    n = std::min<std::int64_t>(n, std::int64_t(kMostFillCopies - fillCopies_));
    if (n <= 0)
        return false;
    fillCopies_ += std::size_t(n);
    const int h = settings_.horizontal;
    // For these alignments the text before the marker plus the copies becomes split_, led by state
    // markers unless it starts at the text's start. The layout then restarts after the fill with
    // alignment 3, and Run returns true so the caller can take split_.
    if (h == 0 || h == 1 || h == 3) {
        split_.clear();
        if (segmentStart_ > 0)
            split_ = StateMarkers(segmentState_);
        split_.append(text.substr(segmentStart_, reader_.MarkerAt() - segmentStart_));
        for (std::int64_t i = 0; i < n; ++i)
            split_.append(text.substr(at, bytes));
        segmentStart_ = reader_.Position();
        segmentState_ = reader_.State();
        settings_.horizontal = 3;
        chars.clear();
        lines.clear();
        seenWord_ = false;
        available_ = settings_.available;
        StartLine(0);
        return true;
    }
    for (std::int64_t i = 0; i < n; ++i)
        Push(code, int(bytes), false, false, digit, first);
    return false;
}

// Thickness is the largest height across the line, with superscript and subscript counted at one
// and a half times their height.
void CellTextLayout::Grow(const Char &c)
{
    running_ += settings_.stacked ? c.height : c.width;
    const std::int64_t across = settings_.stacked                         ? c.width
                                : c.Is(kCharSuperscript | kCharSubscript) ? std::int64_t(c.height) * 3 / 2
                                                                          : c.height;
    if (across <= thickness_)
        return;
    thickness_ = across;
    // Turned text gets a new available length from the layout height less the thickness × cos,
    // over sin. At 45 degrees, height 1000 and thickness 100 give about 1314. The clamp guards
    // against sin near zero.
    if (settings_.turnDegrees > 0) {
        const double t = settings_.turnDegrees * 3.141592654 / 180;
        const double length =
            (double(settings_.layoutHeight) - double(thickness_) * std::cos(t)) / std::sin(t);
        available_ = std::int64_t(std::clamp(length, -1e15, 1e15));
    }
}

void CellTextLayout::StartLine(std::size_t first)
{
    lineFirst_ = next_ = breakPoint_ = first;
    running_ = settings_.indent;
    thickness_ = 0;
    hadOpportunity_ = false;
}

// Length and thickness are recounted from the characters. A line ended at an earlier break point
// therefore measures only its own characters, not the running length that went past them.
void CellTextLayout::EndLine(std::size_t end, bool hard)
{
    Line line;
    line.first = lineFirst_;
    line.end = end;
    line.hard = hard;
    for (std::size_t i = line.first; i < end; ++i) {
        const Char &c = chars[i];
        line.length += settings_.stacked ? c.height : c.width;
        const std::int64_t across = settings_.stacked                         ? c.width
                                    : c.Is(kCharSuperscript | kCharSubscript) ? std::int64_t(c.height) * 3 / 2
                                                                              : c.height;
        line.thickness = std::max(line.thickness, across);
        line.superscript |= c.Is(kCharSuperscript);
        line.subscript |= c.Is(kCharSubscript);
    }
    lines.push_back(line);
    StartLine(end);
}

// Characters are read only as the line needs them. After a break, StartLine moves next_ back to
// the break, so characters already pushed past it are laid again on the next line. A true result
// means a fill has split the text; false means the text is laid out.
bool CellTextLayout::Run()
{
    const std::string_view text = reader_.Text();
    for (;;) {
        if (next_ == chars.size()) {
            const MarkupReader::Item item = reader_.Next(renderer_);
            if (reader_.NumberMark() && settings_.horizontal == 0)
                settings_.horizontal = 3;
            if (item == MarkupReader::Item::End)
                break;
            TakeState();
            if (item == MarkupReader::Item::Fill) {
                if (Fill())
                    return true;
                continue;
            }
            const std::size_t at = reader_.At(), bytes = reader_.Bytes();
            const auto first = static_cast<unsigned char>(text[at]);
            Push(DrawnCode(text, at), int(bytes), reader_.Hidden(), bytes == 1 && first == kLineFeed,
                 bytes == 1 && first >= '0' && first <= '9', first);
        }
        const Char &c = chars[next_];
        if (c.Is(kCharLineFeed)) {
            Grow(c);
            EndLine(next_ + 1, true);
            continue;
        }
        const std::int64_t along = running_ + (settings_.stacked ? c.height : c.width);
        // Stacked text overflows on reaching the available length; horizontal text only on passing
        // it.
        const bool over = settings_.stacked ? along >= available_ : along > available_;
        // A break needs breaking on, an overflow, at least one character already on the line, and
        // a non-space. Spaces hang past the end. A double-byte character breaks before itself once
        // an opportunity was seen; otherwise the break falls at breakPoint_.
        if (settings_.breaking && over && next_ > lineFirst_ && !c.Is(kCharSpace)) {
            EndLine(c.Is(kCharDoubleByte) && hadOpportunity_ ? next_ : breakPoint_, false);
            continue;
        }
        Grow(c);
        // Until the first opportunity, the break point follows every character. A first word too
        // long for the line then breaks just before the character that overflows.
        if (c.Is(kCharSpace | kCharDoubleByte) || !hadOpportunity_)
            breakPoint_ = next_ + 1;
        if (c.Is(kCharBreakAfter))
            hadOpportunity_ = true;
        ++next_;
    }
    if (next_ > lineFirst_)
        EndLine(next_, false);
    // With wrap, only the last line drops its trailing spaces, and their length goes with them.
    if (settings_.wrap && !lines.empty()) {
        Line &last = lines.back();
        while (last.end > last.first && chars[last.end - 1].Is(kCharSpace)) {
            --last.end;
            last.length -= settings_.stacked ? chars[last.end].height : chars[last.end].width;
        }
    }
    return false;
}

// Consecutive glyphs of one font and colour form one drawing call. A change draws the run so far,
// and Flush must be called at the end to draw the last run.
void GlyphRuns::Add(const gdi::FontHandle &font, gdi::Colour colour, const gdi::GlyphPosition &glyph)
{
    if (font != font_ || colour != colour_) {
        Flush();
        font_ = font;
        colour_ = colour;
    }
    glyphs_.push_back(glyph);
}

void GlyphRuns::Flush()
{
    if (!glyphs_.empty())
        dc_.DrawGlyphs(font_, colour_, glyphs_);
    glyphs_.clear();
}

// A segment starting where the kept one ends, with the same look and the same direction (cross 0,
// dot ≥ 0), extends it. For example, (0,10)-(50,10) then (50,10)-(80,10) become (0,10)-(80,10).
// Anything else draws the kept line first.
void Underlines::Add(gdi::Point from, gdi::Point to, int width, int style, gdi::Colour colour)
{
    if (points_.size() == 2 && width == width_ && style == style_ && colour == colour_ &&
        points_[1] == from) {
        // Straight on in the same direction: the line grows.
        const gdi::Point a = points_[0], b = points_[1];
        const std::int64_t cross =
            std::int64_t(b.x - a.x) * (to.y - b.y) - std::int64_t(b.y - a.y) * (to.x - b.x);
        const std::int64_t dot =
            std::int64_t(b.x - a.x) * (to.x - b.x) + std::int64_t(b.y - a.y) * (to.y - b.y);
        if (cross == 0 && dot >= 0) {
            points_[1] = to;
            return;
        }
    }
    Flush();
    points_ = {from, to};
    width_ = width;
    style_ = style;
    colour_ = colour;
}

void Underlines::Flush()
{
    // The colour is passed as both the fore and the back colour.
    if (points_.size() == 2)
        renderer_.DrawShapeLine(points_, width_, style_, colour_, colour_);
    points_.clear();
}

} // namespace celltext
} // namespace view

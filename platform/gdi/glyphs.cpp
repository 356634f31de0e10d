// Fonts for drawing: a face found once per request, its glyph numbers and advances kept.
#include "platform/fork/fork.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace gdi
{
namespace
{

// A face drawn this large or larger is a damaged request, not a font: FreeType would be asked
// for glyphs of absurd sizes.
constexpr double kLargestEm = 20000;

// Encodes one code point as UTF-8 in one to four bytes by its range: U+00E9 gives 0xC0 | 3 = 0xC3,
// then 0x80 | 0x29 = 0xA9.
std::string Utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// Ascent and descent as GDI takes them (the OS/2 table's Windows values), and where the
// underline and the strike-out run, from the face's own tables; cairo's extents where the face
// has none.
void ReadFaceMetrics(Font::Impl &impl, double em)
{
    // cairo's extents and fixed fractions of the em are set first, so every field has a value when
    // the face is not FreeType or lacks the tables.
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(impl.upright, &extents);
    impl.ascent = extents.ascent;
    impl.descent = extents.descent;
    impl.underlineOffset = em / 10;
    impl.underlineSize = std::max(1.0, em / 20);
    impl.strikeOffset = -impl.ascent / 3;
    impl.strikeSize = impl.underlineSize;
    if (cairo_scaled_font_get_type(impl.upright) != CAIRO_FONT_TYPE_FT)
        return;
    FT_Face face = cairo_ft_scaled_font_lock_face(impl.upright);
    if (face && face->units_per_EM > 0) {
        // Table values are in font units: at em 20 and 2048 units per em, a winAscent of 1854
        // becomes about 18.1 pixels.
        const double unit = em / face->units_per_EM;
        if (const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            // A face with both Windows values zero keeps cairo's ascent and descent.
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                impl.ascent = os2->usWinAscent * unit;
                impl.descent = os2->usWinDescent * unit;
            }
            if (os2->yStrikeoutSize > 0) {
                impl.strikeSize = os2->yStrikeoutSize * unit;
                // The tables measure upward from the baseline while y here grows downward, hence
                // the sign change.
                impl.strikeOffset = -os2->yStrikeoutPosition * unit;
            }
        }
        if (const auto *post = static_cast<const TT_Postscript *>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
            if (post->underlineThickness > 0) {
                impl.underlineSize = post->underlineThickness * unit;
                // The position is negated the same way, then moved up by half the thickness.
                impl.underlineOffset = -post->underlinePosition * unit - impl.underlineSize / 2;
            }
        }
    }
    // Each lock of the face is matched here, whatever the tables held.
    cairo_ft_scaled_font_unlock_face(impl.upright);
}

using FontKey = std::tuple<std::string, double, bool, bool, bool, bool, int>;

// Takes every request field that changes the face or how it is drawn; two requests equal on all of
// them share one Font.
FontKey KeyOf(const FontRequest &r)
{
    return {r.faceName, r.emPixels, r.bold, r.italic, r.underline, r.strikeOut, r.escapement};
}

} // namespace

Font::Font(const FontRequest &request) : request_(request), impl_(std::make_unique<Impl>())
{
    double em = request.emPixels;
    // A size that is zero, negative or NaN fails this test and becomes 1; sizes above kLargestEm
    // are capped to it.
    if (!(em > 0))
        em = 1;
    em = std::min(em, kLargestEm);
    const std::string family = FontFamilyFor(request.faceName);
    const Drawing drawing;
    impl_->face = cairo_toy_font_face_create(
        family.c_str(), request.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        request.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, em, em);
    cairo_matrix_init_identity(&identity);
    impl_->upright = cairo_scaled_font_create(impl_->face, &size, &identity, UnhintedOptions());
    // Escapement is in tenths of a degree, so 900 turns the text a quarter turn. Whole multiples
    // of 3600 need no separate turned font.
    if (request.escapement % 3600 != 0) {
        const double radians = request.escapement / 10.0 * M_PI / 180;
        impl_->cosine = std::cos(radians);
        impl_->sine = std::sin(radians);
        cairo_matrix_t turned;
        // The rotation uses the negative angle because y grows downward, so a positive escapement
        // turns the text counter-clockwise on the page.
        cairo_matrix_init_rotate(&turned, -radians);
        cairo_matrix_scale(&turned, em, em);
        impl_->turned = cairo_scaled_font_create(impl_->face, &turned, &identity, UnhintedOptions());
    } else {
        // The turned font shares the upright one through an extra reference, which the
        // destructor's second destroy balances.
        impl_->turned = cairo_scaled_font_reference(impl_->upright);
    }
    ReadFaceMetrics(*impl_, em);
}

Font::~Font()
{
    const Drawing drawing;
    // The scaled fonts are released before the face they were made from.
    cairo_scaled_font_destroy(impl_->turned);
    cairo_scaled_font_destroy(impl_->upright);
    cairo_font_face_destroy(impl_->face);
}

namespace
{
std::mutex fontTableLock;
const forks::HeldAcrossForks<std::mutex> fontTableLockAcrossForks{fontTableLock, forks::Rank::fontTable};
} // namespace

std::shared_ptr<const Font> Font::Get(const FontRequest &request)
{
    // Kept while anybody draws with them; a page uses a handful, so the unused ones are let go
    // only when the table has grown.
    static std::map<FontKey, std::shared_ptr<const Font>> fonts;
    // One lock covers the whole table, so lookup, pruning and insertion happen as a single step
    // and two threads asking for the same key get one Font.
    std::lock_guard guard(fontTableLock);
    const FontKey key = KeyOf(request);
    if (auto it = fonts.find(key); it != fonts.end())
        return it->second;
    // At 256 entries, fonts held by nothing but the table are dropped before adding. When every
    // entry is in use, the table grows past 256.
    if (fonts.size() >= 256)
        std::erase_if(fonts, [](const auto &entry) { return entry.second.use_count() == 1; });
    std::shared_ptr<const Font> font(new Font(request));
    fonts.emplace(key, font);
    return font;
}

double Font::Ascent() const
{
    return impl_->ascent;
}

double Font::Descent() const
{
    return impl_->descent;
}

Font::Glyph Font::GlyphOf(char32_t character) const
{
    // Results are cached by character under the font's own lock. A character with no glyph is
    // cached as a default Glyph, so the failed lookup is not repeated.
    std::lock_guard guard(impl_->lock);
    if (auto it = impl_->glyphs.find(character); it != impl_->glyphs.end())
        return it->second;
    Glyph glyph;
    const std::string utf8 = Utf8(character);
    const Drawing drawing;
    cairo_glyph_t *found = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(impl_->upright, 0, 0, utf8.data(), int(utf8.size()), &found, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
        glyph.index = std::uint32_t(found[0].index);
        cairo_text_extents_t extents{};
        cairo_scaled_font_glyph_extents(impl_->upright, found, 1, &extents);
        glyph.advance = extents.x_advance;
        // The advance is also stored by glyph index, so Advance finds it without asking cairo
        // again.
        impl_->advances.emplace(glyph.index, glyph.advance);
    }
    cairo_glyph_free(found);
    impl_->glyphs.emplace(character, glyph);
    return glyph;
}

double Font::Advance(std::uint32_t glyphIndex) const
{
    std::lock_guard guard(impl_->lock);
    // A glyph index not met through GlyphOf is measured with the upright font and then kept.
    if (auto it = impl_->advances.find(glyphIndex); it != impl_->advances.end())
        return it->second;
    cairo_glyph_t glyph{glyphIndex, 0, 0};
    cairo_text_extents_t extents{};
    {
        const Drawing drawing;
        cairo_scaled_font_glyph_extents(impl_->upright, &glyph, 1, &extents);
    }
    impl_->advances.emplace(glyphIndex, extents.x_advance);
    return extents.x_advance;
}

// Returns the cell's four corners as x, y pairs, starting at the glyph's position. Unturned, with
// c 1 and s 0, they are (x, y), (x + advance, y), (x + advance, y + h) and (x, y + h).
std::array<double, 8> GlyphCell(const Font &font, const GlyphPosition &glyph, double advance)
{
    const Font::Impl &f = font.Internals();
    // Along the baseline (c, -s) and down the cell (s, c), y growing downward.
    const double c = f.cosine, s = f.sine, h = f.ascent + f.descent;
    const double x = glyph.x, y = glyph.y;
    return {x,
            y,
            x + advance * c,
            y - advance * s,
            x + advance * c + h * s,
            y - advance * s + h * c,
            x + h * s,
            y + h * c};
}

} // namespace gdi

// Fonts through cairo's font selection, which fontconfig backs.
#include "platform/fork/fork.h"
#include "platform/gdi/FaceAliases.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace gdi
{
namespace
{

// FontFamilyFor passes this face through MappedFamily too, so its mapped family is what stands in
// for a face that is not installed.
constexpr const char *kFallbackFace = "ＭＳ ゴシック";

// A linear, case-sensitive search of MappedFaces. A name not found there is returned unchanged.
std::string MappedFamily(std::string_view faceName)
{
    for (const FaceFamily &m : MappedFaces)
        if (faceName == m.face)
            return std::string(m.family);
    return std::string(faceName);
}

// Equal only at equal lengths, comparing byte by byte through std::tolower.
bool SameFamily(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Asks fontconfig for its best match after its substitutions. The family counts as installed only
// when one of the match's own family names equals the request, so a substitute font does not
// count.
bool QueryInstalled(const std::string &family)
{
    const Drawing drawing;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    bool installed = false;
    if (match != nullptr) {
        // A match lists every name of its family (IPAPGothic, IPA Pゴシック ...).
        FcChar8 *name = nullptr;
        // Checks each family name the match lists until fontconfig answers no further index.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            if (SameFamily(reinterpret_cast<const char *>(name), family))
                installed = true;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return installed;
}

// Measures on a 1 x 1 alpha surface that exists only to give cairo a context, using the unhinted
// options.
class CairoFontMetrics final : public FontMetrics
{
  public:
    CairoFontMetrics()
    {
        const Drawing drawing;
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cr_ = cairo_create(surface_);
        cairo_set_font_options(cr_, UnhintedOptions());
    }
    ~CairoFontMetrics() override
    {
        const Drawing drawing;
        // The context is destroyed before the surface it draws on.
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    CairoFontMetrics(const CairoFontMetrics &) = delete;
    CairoFontMetrics &operator=(const CairoFontMetrics &) = delete;

    double TextAdvance(const FontRequest &font, std::string_view text) override
    {
        // Underline, strike-out and escapement are not passed to cairo, so they never change the
        // measure.
        const std::string family = FontFamilyFor(font.faceName);
        // Copied into a std::string because cairo needs a NUL-terminated string, which a
        // string_view need not be.
        const std::string utf8(text);
        const Drawing drawing;
        cairo_select_font_face(cr_, family.c_str(),
                               font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, font.emPixels);
        cairo_text_extents_t extents{};
        cairo_text_extents(cr_, utf8.c_str(), &extents);
        return extents.x_advance;
    }

  private:
    cairo_surface_t *surface_ = nullptr;
    cairo_t *cr_ = nullptr;
};

} // namespace

cairo_font_options_t *UnhintedOptions()
{
    // Created once on first use and never freed. Every caller shares the same options object.
    static cairo_font_options_t *const options = [] {
        const Drawing drawing;
        cairo_font_options_t *o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        return o;
    }();
    return options;
}

namespace
{
std::mutex installedLock;
// The cache lock is registered with forks::HeldAcrossForks under Rank::installedFonts.
const forks::HeldAcrossForks<std::mutex> installedLockAcrossForks{installedLock, forks::Rank::installedFonts};
} // namespace

bool IsFontInstalled(std::string_view family)
{
    // Asked once per face for every text drawn: the answer is kept for the process.
    static std::map<std::string, bool, std::less<>> known;
    // The fontconfig query runs while the lock is held, so two first questions about the same
    // family query it only once.
    std::lock_guard guard(installedLock);
    if (auto it = known.find(family); it != known.end())
        return it->second;
    const std::string name(family);
    return known.emplace(name, QueryInstalled(name)).first->second;
}

bool IsFaceInstalled(std::string_view faceName)
{
    return IsFontInstalled(MappedFamily(faceName));
}

std::string FontFamilyFor(std::string_view faceName)
{
    std::string family = MappedFamily(faceName);
    if (IsFontInstalled(family))
        return family;
    // The fallback's family is returned without checking whether it is installed.
    return MappedFamily(kFallbackFace);
}

std::unique_ptr<FontMetrics> NewFontMetrics()
{
    return std::make_unique<CairoFontMetrics>();
}

} // namespace gdi

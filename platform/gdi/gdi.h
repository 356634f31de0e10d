// Drawing services of the platform, in place of GDI. So far: fonts, for measuring text.
//
// Text is measured by the library that draws it (cairo, with fontconfig and FreeType), with
// hinting off, so a measure taken for the screen holds on paper and in PDF and a line breaks
// at the same character everywhere. Face names are the workbook's (the MS faces), mapped to the
// installed IPA families; a face that is not installed falls back to "ＭＳ ゴシック". Text and
// names are UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace gdi
{

// The installed family that draws a face: ＭＳ ゴシック -> IPAGothic, ＭＳ Ｐゴシック -> IPAPGothic,
// ＭＳ 明朝 -> IPAMincho, ＭＳ Ｐ明朝 -> IPAPMincho; any other installed family stands for itself;
// a face that is not installed gives the family of the fall-back face.
std::string FontFamilyFor(std::string_view faceName);

// True when fontconfig knows a family of this name (not merely a substitute for it).
bool IsFontInstalled(std::string_view family);

struct FontRequest {
    std::string faceName;
    // The em height in device pixels: points x dots per inch / 72.
    double emPixels = 0;
    bool bold = false;
    bool italic = false;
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

} // namespace gdi

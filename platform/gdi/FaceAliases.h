// The Windows faces that workbooks and the program's windows name, each with the installed IPA
// family that draws it. This is the one list of that mapping: the drawing layer maps a face by it
// (gdi::FontFamilyFor), and the installation gives every other program of the user the same
// mapping as fontconfig aliases, so that an office suite opening a saved ledger sets its text in
// the fonts the template was measured with, at the template's column widths and row heights.
// Header only: the set-up tool and the tests' outside checks use it without the drawing library.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace gdi
{

struct FaceFamily {
    std::string_view face;
    std::string_view family;
};

// A workbook names a face by its Japanese name, or by its Latin one where another program wrote it.
inline constexpr std::array<FaceFamily, 8> MappedFaces{{
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
}};

// MappedFaces as a fontconfig file, whole (for a conf.d folder, or for an <include>): a request
// for a face becomes a request for its family, which then wins over every substitute fontconfig
// knows, as the face itself would on Windows.
inline std::string FaceAliasConfig()
{
    std::string xml = "<?xml version=\"1.0\"?>\n"
                      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      "<fontconfig>\n"
                      "  <description>Kesmar: the Windows faces of its workbooks drawn with the IPA "
                      "fonts</description>\n";
    for (const FaceFamily &m : MappedFaces) {
        xml += "  <match target=\"pattern\">\n    <test name=\"family\"><string>";
        xml += m.face;
        xml += "</string></test>\n    <edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>";
        xml += m.family;
        xml += "</string></edit>\n  </match>\n";
    }
    xml += "</fontconfig>\n";
    return xml;
}

} // namespace gdi

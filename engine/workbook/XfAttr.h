// The cell-format record shared by the engine and the report control: 26 signed 16-bit fields,
// used both as a decoded XF and as a change request.
#pragma once

#include <cstdint>
#include <cstring>

struct XfAttr {
    int16_t font;        // FONT number
    int16_t format;      // number-format index
    int16_t hAlign;      // 0 general .. 8 distributed with the last line justified
    int16_t wrap;        // 0 or 1
    int16_t vAlign;      // 0 top, 1 centre, 2 bottom, 3 justify, 4 distributed
    int16_t orientation; // BIFF5/7 text orientation 0..3
    int16_t topStyle;
    int16_t bottomStyle;
    int16_t leftStyle;
    int16_t rightStyle;
    int16_t topColor;
    int16_t bottomColor;
    int16_t leftColor;
    int16_t rightColor;
    int16_t pattern;       // 0 none, 1 solid, ...
    int16_t patternColor;  // 64 = automatic
    int16_t backColor;     // 65 = none
    int16_t shrink;        // BIFF8
    int16_t merge;         // BIFF8: merge the range
    int16_t diagonal;      // BIFF8: 0 none, 1 down, 2 up, 3 both
    int16_t diagonalStyle; // BIFF8
    int16_t diagonalColor; // BIFF8
    int16_t indent;        // BIFF8, 0..15, only with left alignment
    int16_t rotation;      // BIFF8: 0..180, 255 vertical; a request may give -90..-1
    int16_t locked;
    int16_t hidden;
};
static_assert(sizeof(XfAttr) == 52, "XfAttr is the 52-byte record of the control's interface");

// A request names only what is to change: -1 everywhere, 999 in rotation, means "unchanged".
using XfRequest = XfAttr;

inline constexpr int16_t kRotationUnchanged = 999;

// Sets every field of a request to "unchanged". Answers 0.
inline int ResetXfRequest(XfRequest *request)
{
    std::memset(request, 0xFF, sizeof(XfRequest));
    request->rotation = kRotationUnchanged;
    return 0;
}

inline bool operator==(const XfAttr &a, const XfAttr &b)
{
    return std::memcmp(&a, &b, sizeof(XfAttr)) == 0;
}

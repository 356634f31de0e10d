/*
 * Tests of the XF cell-format code. ResetXfRequest marks every request field unchanged,
 * MergeXfFields lays a request over a base XfAttr, NormalizeXfFields drops what a flavour cannot
 * hold, BuildXfBody and DefaultXfBody write record bodies, and DecodeXfRecord reads a body back.
 * XfFlavour chooses between the BIFF8 and BIFF5/7 layouts. The usual check is roundTrip, which
 * builds a body, decodes it and compares the result with what was built.
 */
#include "engine/workbook/CellFormatRecord.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

// The two flavours differ only in biff8; both give version 97.
const XfFlavour kBiff8{true, 97};
const XfFlavour kBiff5{false, 97};

XfRequest request()
{
    XfRequest r;
    ResetXfRequest(&r);
    return r;
}

unsigned u16(const uint8_t *p)
{
    return p[0] | (p[1] << 8);
}

XfAttr roundTrip(const XfAttr &a, const XfFlavour &f)
{
    // The BIFF8 size is the larger of the two, so the buffer fits either form.
    uint8_t body[kXfBodyBiff8] = {};
    const int length = BuildXfBody(a, f, body);
    XfAttr back = a; // fields the BIFF5/7 form lacks keep their values
    EXPECT_EQ(DecodeXfRecord(body, length, &back, f.biff8), 0);
    return back;
}

TEST(XfRecord, RequestResetMarksEveryFieldUnchanged)
{
    const XfRequest r = request();
    EXPECT_EQ(r.font, -1);
    EXPECT_EQ(r.hidden, -1);
    EXPECT_EQ(r.rotation, kRotationUnchanged);
}

TEST(XfRecord, MergedAttributesSurviveBuildAndDecode)
{
    // The BIFF8 pass adds rotation, diagonal, shrink and merge; the BIFF5/7 pass sets orientation
    // instead.
    for (const XfFlavour &f : {kBiff8, kBiff5}) {
        XfRequest r = request();
        r.font = 6;
        r.format = 177;
        r.hAlign = 8;
        r.wrap = 1;
        r.vAlign = 1;
        r.topStyle = 1;
        r.bottomStyle = 2;
        r.leftStyle = 5;
        r.rightStyle = 7;
        r.topColor = 10;
        r.leftColor = 12;
        r.pattern = 3;
        r.patternColor = 20;
        r.backColor = 30;
        r.locked = 0;
        r.hidden = 1;
        if (f.biff8) {
            r.rotation = 45;
            r.diagonal = 2;
            r.diagonalStyle = 1;
            r.diagonalColor = 9;
            r.shrink = 1;
            r.merge = 1;
        } else {
            r.orientation = 2;
        }
        const XfAttr merged = MergeXfFields(DefaultXfAttr(f), r, 0, f);
        EXPECT_EQ(roundTrip(merged, f), merged) << "biff8=" << f.biff8;
        EXPECT_EQ(merged.hAlign, 8);
        EXPECT_EQ(merged.bottomColor, 64) << "a line without a colour is drawn automatic";
        EXPECT_EQ(merged.rightColor, 64);
    }
}

TEST(XfRecord, DistributedAlignmentIsWrittenAsSevenWithBitSeven)
{
    XfAttr a = DefaultXfAttr(kBiff8);
    a.hAlign = 8;
    uint8_t body[kXfBodyBiff8] = {};
    BuildXfBody(a, kBiff8, body);
    EXPECT_EQ(body[6] & 0x87, 0x87);
}

TEST(XfRecord, FillRequests)
{
    // A colour alone gives a solid fill whose foreground is that colour.
    XfRequest r = request();
    r.backColor = 10;
    // A colour requested with no pattern gets pattern 1.
    const XfAttr solid = MergeXfFields(DefaultXfAttr(kBiff8), r, 1, kBiff8);
    EXPECT_EQ(solid.pattern, 1);
    uint8_t body[kXfBodyBiff8] = {};
    BuildXfBody(solid, kBiff8, body);
    // In the 16-bit field at offset 18, the low 7 bits hold colour 10 and the next 7 bits hold 64.
    EXPECT_EQ(u16(body + 18) & 0x7F, 10u);
    EXPECT_EQ((u16(body + 18) >> 7) & 0x7F, 64u);
    EXPECT_EQ(roundTrip(solid, kBiff8).backColor, 10);

    // backColor 0 removes the fill again.
    XfRequest clear = request();
    clear.backColor = 0;
    // Clearing sets pattern 0 and puts 65 in backColor.
    const XfAttr none = MergeXfFields(solid, clear, 1, kBiff8);
    EXPECT_EQ(none.pattern, 0);
    EXPECT_EQ(none.backColor, 65);
}

TEST(XfRecord, RotationRequests)
{
    struct Case {
        int16_t base, requested, expected;
    };
    // A negative angle becomes 90 plus its size (-45 gives 135, -90 gives 180); 255 and 90 are
    // kept; 200 is not taken, so the base 30 stays, as it does for the unchanged marker.
    const Case cases[] = {
        {0, -45, 135}, {0, 255, 255}, {30, 200, 30}, {30, kRotationUnchanged, 30}, {0, 90, 90}, {0, -90, 180},
    };
    for (const Case &c : cases) {
        XfAttr base = DefaultXfAttr(kBiff8);
        base.rotation = c.base;
        XfRequest r = request();
        r.rotation = c.requested;
        EXPECT_EQ(MergeXfFields(base, r, 1, kBiff8).rotation, c.expected) << c.requested;
    }
    // A cell without a format of its own takes a stored downward rotation as given.
    XfRequest r = request();
    r.rotation = 135;
    EXPECT_EQ(MergeXfFields(DefaultXfAttr(kBiff8), r, 0, kBiff8).rotation, 135);
}

TEST(XfRecord, ProtectionChangesOnlyWhenAsked)
{
    struct Case {
        int16_t baseLocked, baseHidden, reqLocked, reqHidden, locked, hidden;
    };
    // A request value of -1 leaves the base value; 0 and 1 overwrite it.
    const Case cases[] = {
        {0, 1, -1, -1, 0, 1}, // unchanged keeps an unlocked, hidden cell as it is
        {0, 0, 1, -1, 1, 0},  // an explicit lock locks
        {1, 0, 0, -1, 0, 0},  // an explicit unlock unlocks
        {1, 1, -1, 0, 1, 0},  // an explicit 0 shows the formula again
    };
    for (const Case &c : cases) {
        XfAttr base = DefaultXfAttr(kBiff8);
        base.locked = c.baseLocked;
        base.hidden = c.baseHidden;
        XfRequest r = request();
        r.locked = c.reqLocked;
        r.hidden = c.reqHidden;
        const XfAttr out = MergeXfFields(base, r, 1, kBiff8);
        EXPECT_EQ(out.locked, c.locked);
        EXPECT_EQ(out.hidden, c.hidden);
    }
}

TEST(XfRecord, Biff5IndentFallsBackToGeneralAlignment)
{
    XfAttr a = DefaultXfAttr(kBiff5);
    a.hAlign = 1;
    a.indent = 3;
    // In BIFF5/7, an indent with left alignment turns both back to 0.
    NormalizeXfFields(a, kBiff5);
    EXPECT_EQ(a.hAlign, 0);
    EXPECT_EQ(a.indent, 0);

    XfAttr b = DefaultXfAttr(kBiff8);
    b.hAlign = 2;
    b.indent = 3;
    NormalizeXfFields(b, kBiff8);
    // Here the alignment is 2, so only the indent is cleared.
    EXPECT_EQ(b.indent, 0) << "indent needs left alignment";
}

TEST(XfRecord, DiagonalRequestsCombine)
{
    XfAttr base = DefaultXfAttr(kBiff8);
    base.diagonal = 1;
    base.diagonalStyle = 1;
    XfRequest up = request();
    up.diagonal = 2;
    // Diagonal requests are ORed into the base, so 1 and 2 give 3, while an explicit 0 removes all
    // diagonals.
    EXPECT_EQ(MergeXfFields(base, up, 1, kBiff8).diagonal, 3);
    XfRequest off = request();
    off.diagonal = 0;
    EXPECT_EQ(MergeXfFields(base, off, 1, kBiff8).diagonal, 0);
}

TEST(XfRecord, DefaultRecords)
{
    uint8_t body[kXfBodyBiff8] = {};
    // DefaultXfBody returns the body length of the flavour; index 15 is built for BIFF8 and 16 for
    // BIFF5/7.
    ASSERT_EQ(DefaultXfBody(15, kBiff8, body), kXfBodyBiff8);
    EXPECT_EQ(u16(body + 4), 0x0001u);
    EXPECT_EQ(body[6], 0x20);
    EXPECT_EQ(u16(body + 18), 0x20C0u);

    ASSERT_EQ(DefaultXfBody(16, kBiff5, body), kXfBodyBiff5);
    EXPECT_EQ(u16(body), 5u);
    EXPECT_EQ(u16(body + 2), 9u);
    EXPECT_EQ(u16(body + 4), 0xFFF5u);
    EXPECT_EQ(u16(body + 6), 0xF820u);
    EXPECT_EQ(u16(body + 8), 0x20C0u);

    // The same call with version 2002 gives other bytes at 6 and 9.
    DefaultXfBody(3, XfFlavour{true, 2002}, body);
    EXPECT_EQ(body[6], 0x10);
    EXPECT_EQ(body[9], 0xF4);

    uint8_t style[4];
    DefaultStyleBody(5, style);
    EXPECT_EQ(u16(style), 0x8000u);
    EXPECT_EQ(style[3], 0xFF);
}

TEST(XfRecord, ShortBodyIsRefused)
{
    uint8_t body[kXfBodyBiff8] = {};
    XfAttr a = DefaultXfAttr(kBiff8);
    const XfAttr before = a;
    // A body one byte short for either flavour, or a null body, returns -1 and leaves the
    // attribute as it was.
    EXPECT_EQ(DecodeXfRecord(body, kXfBodyBiff8 - 1, &a, true), -1);
    EXPECT_EQ(DecodeXfRecord(body, kXfBodyBiff5 - 1, &a, false), -1);
    EXPECT_EQ(DecodeXfRecord(nullptr, 30, &a, true), -1);
    EXPECT_EQ(a, before);
}

} // namespace
} // namespace KESMAR_UNITY_ID

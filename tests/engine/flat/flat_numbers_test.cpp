// Numbers no book or drawing can hold (not a number, the infinities), given in each number's place
// of every plain function and COM member that takes one: each call fails with 34 and changes
// nothing. A control that was given them all ends with the same saved workbook as a twin that was
// not, after both made the same drawings and settings.
#include "engine/flat/FlatFunctions.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/com/ComPtr.h"
#include "tests/support/LibraryTables.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using Numbers = std::vector<double>;

const double kUnholdable[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};

// A bitmap for a drawing, which takes it over.
SHELTRA_HGDIOBJ Bitmap()
{
    static const std::uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return SheltraGdiBitmapFromPixels(2, 2, pixels, 8);
}

// A plain function whose numbers are the row's: 1 or 0.
struct FlatRow {
    const char *name;
    Numbers given; // numbers it takes as they are
    std::function<int32_t(SHELTRA_HANDLE, const Numbers &)> call;
};

const std::vector<FlatRow> &FlatRows()
{
    static const std::vector<FlatRow> rows = {
        {"SheltraPageAttrSizeFree",
         {100, 150},
         [](auto h, auto &d) { return SheltraPageAttrSizeFree(h, d[0], d[1]); }},
        {"SheltraPageAttrSizeFree2",
         {100, 150},
         [](auto h, auto &d) { return SheltraPageAttrSizeFree2(h, d[0], d[1], ""); }},
        {"SheltraPutValueDouble", {2.5}, [](auto h, auto &d) { return SheltraPutValueDouble(h, d[0]); }},
        {"SheltraPutColWidth", {12}, [](auto h, auto &d) { return SheltraPutColWidth(h, d[0]); }},
        {"SheltraPutRowHeight", {20}, [](auto h, auto &d) { return SheltraPutRowHeight(h, d[0]); }},
        {"SheltraAttrPutFontPoint", {11}, [](auto h, auto &d) { return SheltraAttrPutFontPoint(h, d[0]); }},
        {"SheltraCanvasDraw",
         {1, 1, 10, 10},
         [](auto h, auto &d) {
             const int32_t drawn = SheltraCanvasDraw(h, Bitmap(), d[0], d[1], d[2], d[3], -1, 1, 1);
             SheltraReleasePicture(SheltraGetPicture());
             return drawn;
         }},
        {"SheltraCanvasDraw2",
         {1, 1, 10, 10},
         [](auto h, auto &d) {
             SHELTRA_PICTURE picture = SheltraCanvasDraw2(h, Bitmap(), d[0], d[1], d[2], d[3], -1, 1, 1);
             SheltraReleasePicture(picture);
             return int32_t(picture != nullptr);
         }},
        {"SheltraCanvasMoveTo",
         {1, 1},
         [](auto h, auto &d) { return SheltraCanvasMoveTo(h, d[0], d[1], -1); }},
        {"SheltraCanvasLineTo",
         {2, 2, 0.5},
         [](auto h, auto &d) { return SheltraCanvasLineTo(h, d[0], d[1], -1, d[2], -1, -1, -1); }},
        {"SheltraCanvasTextOut",
         {1, 1, 9},
         [](auto h, auto &d) { return SheltraCanvasTextOut(h, d[0], d[1], "t", nullptr, d[2], -1, -1, -1); }},
        {"SheltraCanvasTextRect",
         {1, 1, 10, 10},
         [](auto h, auto &d) { return SheltraCanvasTextRect(h, d[0], d[1], d[2], d[3], -1, -1, -1, -1); }},
        {"SheltraCanvasTextOut2",
         {9},
         [](auto h, auto &d) { return SheltraCanvasTextOut2(h, "t", nullptr, d[0], -1, -1, -1); }},
        {"SheltraCanvasShape",
         {1, 1, 10, 10, 0.5, 1},
         [](auto h, auto &d) {
             return SheltraCanvasShape(h, d[0], d[1], d[2], d[3], 1, -1, d[4], -1, -1, -1, d[5]);
         }},
    };
    return rows;
}

constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

// The objects whose members take numbers, as a host holds them.
struct Members {
    IXlsCell *cell = nullptr; // the control's own pointers, no reference of ours
    IXlsCanvas *canvas = nullptr;
    IXlsObject *facade = nullptr;
    ComPtr<IXlsAttr> attr;
    ComPtr<IXlsPageAttr> pageAttr;
    explicit Members(ISheltra *c)
    {
        c->GetXlsCell(&cell);
        c->GetXlsCanvas(&canvas);
        c->GetXlsObject(&facade);
        cell->get_Attr(attr.Put());
        ComPtr<IXlsPage> page;
        c->get_Page(page.Put());
        page->get_Attr(pageAttr.Put());
    }
};

HRESULT DrawThrough(const Members &on, const Numbers &d)
{
    ComPtr<IDispatch> picture;
    auto *made = static_cast<IUnknown *>(SheltraOlePicture(Bitmap()));
    made->QueryInterface(IID_IDispatch, picture.PutVoid());
    made->Release();
    const VARIANT missing = MakeMissingArg();
    return on.canvas->Draw(picture.Get(), MakeVariant(d[0]), MakeVariant(d[1]), MakeVariant(d[2]),
                           MakeVariant(d[3]), missing, missing, missing);
}

// A COM member whose numbers are the row's, as a double or a double VARIANT: its result.
struct ComRow {
    const char *name; // interface.member, as the interface tables name it
    Numbers given;
    std::function<HRESULT(const Members &, const Numbers &)> call;
    HRESULT refused = Failure(34); // the facade answers the number itself
};

const std::vector<ComRow> &ComRows()
{
    const VARIANT m = MakeMissingArg();
    static const std::vector<ComRow> rows = {
        {"IXlsCell.ColWidth", {12}, [](auto &on, auto &d) { return on.cell->put_ColWidth(d[0]); }},
        {"IXlsCell.RowHeight", {20}, [](auto &on, auto &d) { return on.cell->put_RowHeight(d[0]); }},
        {"IXlsCell.Value", {2.5}, [](auto &on, auto &d) { return on.cell->put_Value(MakeVariant(d[0])); }},
        {"IXlsAttr.FontPoint", {11}, [](auto &on, auto &d) { return on.attr->put_FontPoint(d[0]); }},
        {"IXlsPageAttr.SizeFree",
         {100, 150},
         [](auto &on, auto &d) { return on.pageAttr->SizeFree(d[0], d[1]); }},
        {"IXlsPageAttr.SizeFree2",
         {100, 150},
         [](auto &on, auto &d) {
             BSTR none = nullptr;
             return on.pageAttr->SizeFree2(d[0], d[1], none);
         }},
        {"IXlsObject.PutColWidth", {12}, [](auto &on, auto &d) { return on.facade->PutColWidth(d[0]); }, 34},
        {"IXlsObject.PutRowHeight",
         {20},
         [](auto &on, auto &d) { return on.facade->PutRowHeight(d[0]); },
         34},
        {"IXlsObject.PutFontPoint",
         {11},
         [](auto &on, auto &d) { return on.facade->PutFontPoint(d[0]); },
         34},
        {"IXlsObject.PutValue",
         {2.5},
         [](auto &on, auto &d) { return on.facade->PutValue(MakeVariant(d[0])); },
         34},
        {"IXlsCanvas.Draw", {1, 1, 10, 10}, DrawThrough},
        {"IXlsCanvas.MoveTo", {1, 1}, [m](auto &on, auto &d) { return on.canvas->MoveTo(d[0], d[1], m); }},
        {"IXlsCanvas.LineTo",
         {2, 2, 0.5},
         [m](auto &on, auto &d) { return on.canvas->LineTo(d[0], d[1], m, MakeVariant(d[2]), m, m, m); }},
        {"IXlsCanvas.TextOut",
         {1, 1, 9},
         [m](auto &on, auto &d) {
             BSTR text = BstrFromUtf8("t");
             const HRESULT r = on.canvas->TextOut(d[0], d[1], text, m, MakeVariant(d[2]), m, m, m);
             SysFreeString(text);
             return r;
         }},
        {"IXlsCanvas.TextRect",
         {1, 1, 10, 10},
         [m](auto &on, auto &d) { return on.canvas->TextRect(d[0], d[1], d[2], d[3], m, m, m, m); }},
        {"IXlsCanvas.TextOut2",
         {9},
         [m](auto &on, auto &d) {
             BSTR text = BstrFromUtf8("t");
             const HRESULT r = on.canvas->TextOut2(text, m, MakeVariant(d[0]), m, m, m);
             SysFreeString(text);
             return r;
         }},
        {"IXlsCanvas.Shape",
         {1, 1, 10, 10, 0.5, 1},
         [m](auto &on, auto &d) {
             return on.canvas->Shape(d[0], d[1], d[2], d[3], MakeVariant(LONG(1)), m, MakeVariant(d[4]), m, m,
                                     m, MakeVariant(d[5]));
         }},
    };
    return rows;
}

class UnholdableNumbers : public ::testing::Test
{
  protected:
    // A control with an output of one page open at B2; `refused` gives it every unholdable
    // number first. Then every row once with its own numbers, and the saved workbook's bytes.
    std::string SavedAfter(bool refused, const char *name)
    {
        SHELTRA_HANDLE h = nullptr;
        EXPECT_EQ(SheltraCreate(0, &h), 1);
        EXPECT_EQ(SheltraStartCreate(h, 97), 1);
        EXPECT_EQ(SheltraPageBegin(h, "S", "1"), 1);
        EXPECT_EQ(SheltraCell(h, "B2", 0, 0), 1);
        const Members on(sheltra::ControlOfHandle(h));
        if (refused)
            GiveEveryUnholdableNumber(h, on);
        for (const FlatRow &row : FlatRows())
            EXPECT_EQ(row.call(h, row.given), 1) << row.name << " " << SheltraGetErrorNo(h);
        for (const ComRow &row : ComRows())
            EXPECT_EQ(row.call(on, row.given), S_OK) << row.name << " " << SheltraGetErrorNo(h);
        // Drawings that take their numbers from the canvas's settings, as the calls before left them.
        EXPECT_EQ(SheltraCanvasLineTo(h, 3, 3, -1, -1, -1, -1, -1), 1);
        EXPECT_EQ(SheltraCanvasTextOut(h, 2, 2, "kept", nullptr, -1, -1, -1, -1), 1);
        EXPECT_EQ(SheltraCanvasTextOut2(h, "kept", nullptr, -1, -1, -1, -1), 1);
        EXPECT_EQ(SheltraCanvasShape(h, 2, 2, 10, 10, -1, -1, -1, -1, -1, -1, -1), 1);
        EXPECT_EQ(SheltraPageEnd(h), 1);
        const std::filesystem::path book = folder_.path() / name;
        EXPECT_EQ(SheltraOutFile(h, book.c_str(), 97), 1) << SheltraGetErrorNo(h);
        EXPECT_EQ(SheltraRelease(h), 1);
        return TempFolder::contents(book);
    }

    void GiveEveryUnholdableNumber(SHELTRA_HANDLE h, const Members &on)
    {
        for (const double odd : kUnholdable) {
            for (const FlatRow &row : FlatRows())
                for (size_t i = 0; i < row.given.size(); ++i) {
                    Numbers d = row.given;
                    d[i] = odd;
                    EXPECT_EQ(row.call(h, d), 0) << row.name << " number " << i << " " << odd;
                    EXPECT_EQ(SheltraGetErrorNo(h), 34) << row.name << " number " << i << " " << odd;
                }
            for (const ComRow &row : ComRows())
                for (size_t i = 0; i < row.given.size(); ++i) {
                    Numbers d = row.given;
                    d[i] = odd;
                    EXPECT_EQ(row.call(on, d), row.refused) << row.name << " number " << i << " " << odd;
                    EXPECT_EQ(SheltraGetErrorNo(h), 34) << row.name << " number " << i << " " << odd;
                }
        }
    }

    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", folder_.path().string()};
};

TEST_F(UnholdableNumbers, EveryNumberTakenRefusesThemAndChangesNothing)
{
    const std::string twin = SavedAfter(false, "twin.xls");
    ASSERT_FALSE(twin.empty());
    EXPECT_TRUE(SavedAfter(true, "given.xls") == twin) << "the workbooks differ";
}

// Numbers beyond the field the book keeps them in (a column's width in hundredths of a character
// as an int, a paper's sides in tenths of a millimetre in 16 bits, a canvas text's size beyond the
// largest font a book keeps, 409 points, a canvas length in hundredths of a millimetre as an int)
// are refused as well, through the plain functions and the COM members alike; the largest that fit
// are taken.
TEST_F(UnholdableNumbers, NumbersBeyondTheFieldsTheBookKeepsThemInAreRefused)
{
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(0, &h), 1);
    ASSERT_EQ(SheltraStartCreate(h, 97), 1);
    ASSERT_EQ(SheltraPageBegin(h, "S", "1"), 1);
    ASSERT_EQ(SheltraCell(h, "B2", 0, 0), 1);
    const Members on(sheltra::ControlOfHandle(h));
    const VARIANT m = MakeMissingArg();
    const auto textOut = [&](double points) {
        BSTR text = BstrFromUtf8("t");
        const HRESULT r = on.canvas->TextOut(1, 1, text, m, MakeVariant(points), m, m, m);
        SysFreeString(text);
        return int32_t(r == S_OK);
    };
    const auto textOut2 = [&](double points) {
        BSTR text = BstrFromUtf8("t");
        const HRESULT r = on.canvas->TextOut2(text, m, MakeVariant(points), m, m, m);
        SysFreeString(text);
        return int32_t(r == S_OK);
    };
    const struct {
        const char *what;
        std::function<int32_t()> call;
        int32_t answer;
    } cases[] = {
        {"width 1e12", [&] { return SheltraPutColWidth(h, 1e12); }, 0},
        {"width -1e12", [&] { return SheltraPutColWidth(h, -1e12); }, 0},
        {"width 300", [&] { return SheltraPutColWidth(h, 300); }, 1},
        {"paper width 3276.8", [&] { return SheltraPageAttrSizeFree(h, 3276.8, 150); }, 0},
        {"paper height -1e300", [&] { return SheltraPageAttrSizeFree2(h, 100, -1e300, ""); }, 0},
        {"paper 3276.7 x 3276.7", [&] { return SheltraPageAttrSizeFree(h, 3276.7, 3276.7); }, 1},
        {"text 1e308 points", [&] { return SheltraCanvasTextOut(h, 1, 1, "t", nullptr, 1e308, -1, -1, -1); },
         0},
        {"text -1e308 points",
         [&] { return SheltraCanvasTextOut(h, 1, 1, "t", nullptr, -1e308, -1, -1, -1); }, 0},
        {"text 409.5 points", [&] { return SheltraCanvasTextOut(h, 1, 1, "t", nullptr, 409.5, -1, -1, -1); },
         0},
        {"text 409 points", [&] { return SheltraCanvasTextOut(h, 1, 1, "t", nullptr, 409, -1, -1, -1); }, 1},
        {"second text 1e308 points",
         [&] { return SheltraCanvasTextOut2(h, "t", nullptr, 1e308, -1, -1, -1); }, 0},
        {"second text 409 points", [&] { return SheltraCanvasTextOut2(h, "t", nullptr, 409, -1, -1, -1); },
         1},
        {"TextOut member, 1e308 points", [&] { return textOut(1e308); }, 0},
        {"TextOut member, 409 points", [&] { return textOut(409); }, 1},
        {"TextOut2 member, 1e308 points", [&] { return textOut2(1e308); }, 0},
        {"TextOut2 member, 409 points", [&] { return textOut2(409); }, 1},
        {"shape 21474837 mm wide",
         [&] { return SheltraCanvasShape(h, 1, 1, 21474837, 10, -1, -1, -1, -1, -1, -1, -1); }, 0},
        {"shape 21474836 mm wide",
         [&] { return SheltraCanvasShape(h, 1, 1, 21474836, 10, -1, -1, -1, -1, -1, -1, -1); }, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), c.answer) << c.what;
        EXPECT_EQ(SheltraGetErrorNo(h), c.answer ? 0 : 34) << c.what;
    }
    EXPECT_EQ(SheltraRelease(h), 1);
}

// The table holds every COM member that takes a number, as the interface tables list them.
TEST_F(UnholdableNumbers, TheTableHoldsEveryMemberThatTakesANumber)
{
    std::set<std::string> taking, rows;
    for (const LibraryTable &t : LibraryTables())
        for (const MemberInfo &m : t.info.members)
            for (const ParamInfo &p : m.params)
                if (p.type == VT_R8)
                    taking.insert(std::string(t.info.name) + "." + m.name);
    for (const ComRow &row : ComRows())
        rows.insert(row.name);
    EXPECT_TRUE(std::includes(rows.begin(), rows.end(), taking.begin(), taking.end()))
        << "a member that takes a number has no row";
}

} // namespace
} // namespace KESMAR_UNITY_ID

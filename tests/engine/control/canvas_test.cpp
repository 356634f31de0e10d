// The canvas: units and sizes, the item each member makes from its arguments and the current
// settings, the refusals that leave every setting alone, pictures given back whatever the view
// answers, the view's groups and chains in the picture file, and a photograph drawn through the
// control reaching a PDF page as its own bytes.
#include "engine/control/canvas/Canvas.h"
#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/typelib/Registration.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/control/viewer/ControlView.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/FileStream.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/com/Variant.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// The value a member returns along with error number n, as these tests compare it: n in the low
// bits under 0xA0000000, so Failure(215) is 0xA00000D7.
constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

// Reads a signed 32-bit little-endian field at byte offset `at` of a record; `at` + 4 must lie
// within the record.
std::int32_t I32(const std::vector<std::uint8_t> &r, int at)
{
    return std::int32_t(le::GetU32(r.data() + at));
}

// ---- arithmetic ------------------------------------------------------------------------------

TEST(CanvasUnits, ScaleModesTruncateTowardZeroAndRefuseWhatDoesNotFit)
{
    // `himetric` is empty where the result cannot be held in 32 bits.
    struct Case {
        std::int32_t mode;
        double value;
        std::optional<std::int32_t> himetric;
    };
    // The cases pin each mode's factor: mode 1 scales by 2540/1440, 2 by 2540/72, 5 by 2540, 7 by
    // 1000, and 0, 3, 4 and 6 by 100. Results truncate toward zero, so -0.019 × 100 = -1.9 gives
    // -1 and 1439 × 2540 / 1440 = 2538.2 gives 2538. 3e7 × 100 overflows 32 bits and NaN has no
    // value, so both are refused.
    const Case cases[] = {
        {6, 0.5, 50},
        {6, 107.95, 10795},
        {1, 1440, 2540},
        {2, 72, 2540},
        {5, 1, 2540},
        {7, 1.5, 1500},
        {3, 2, 200},
        {4, 2, 200},
        {0, 2, 200},
        {6, -0.019, -1},
        {1, 1439, 2538},
        {6, 3e7, std::nullopt},
        {6, -3e7, std::nullopt},
        {6, NAN, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToHimetric(c.mode, c.value), c.himetric) << c.mode << " " << c.value;
    // A weight is given in thousandths of the mode's unit. 500 in mode 6 is half of 36000 EMU, and
    // 1000 in mode 5 is 914400; 2e9 thousandths no longer fit once scaled.
    EXPECT_EQ(WeightToEmu(6, 500), 18000); // half a millimetre
    EXPECT_EQ(WeightToEmu(5, 1000), 914400);
    EXPECT_EQ(WeightToEmu(6, 2000000000), std::nullopt); // beyond 32 bits as EMU
    // 3e6 × 1000 = 3e9 does not fit in 32 bits.
    EXPECT_EQ(Thousandths(0.5), 500);
    EXPECT_EQ(Thousandths(-1.0), -1000);
    EXPECT_EQ(Thousandths(3e6), std::nullopt);
}

TEST(CanvasUnits, PictureSizeKeepsAspectAndRefusesNoSizeOrOverflow)
{
    // `error` 0 means the size was accepted; only then are cx and cy compared.
    struct Case {
        std::int64_t pw, ph;
        std::optional<std::int32_t> width, height;
        int error;
        std::int32_t cx, cy;
    };
    // A missing side follows the picture's aspect. Width 2000 on 1000×500 gives 2000 × 500 / 1000
    // = 1000, and 333 on 1000×300 gives 99.9, cut to 99. A zero side of the picture with a side
    // missing is 215. A height of 2 × 2e9 / 1 = 4e9 needs more than 32 bits and is 34.
    const Case cases[] = {
        {1000, 500, {}, {}, 0, 1000, 500},
        {1000, 500, 2000, {}, 0, 2000, 1000},
        {1000, 500, {}, 250, 0, 500, 250},
        {1000, 300, 333, {}, 0, 333, 99}, // integer division
        {1000, 500, 300, 700, 0, 300, 700},
        {0, 500, 2000, {}, 215, 0, 0},
        {1000, 0, {}, {}, 215, 0, 0},
        {0, 0, 300, 700, 0, 300, 700}, // both given: its own size is not needed
        {1, 2000000000, 2, {}, 34, 0, 0},
    };
    for (const Case &c : cases) {
        const PictureSizing s = SizePicture(c.pw, c.ph, c.width, c.height);
        EXPECT_EQ(s.error, c.error) << c.pw << "x" << c.ph;
        if (!c.error) {
            EXPECT_EQ(std::make_pair(s.cx, s.cy), std::make_pair(c.cx, c.cy)) << c.pw << "x" << c.ph;
        }
    }
}

TEST(CanvasUnits, FontNameIsCutOnACharacter)
{
    // 31 single bytes come first, then a two-byte character in bytes 31 and 32. A 32-byte cut
    // would split it, so the character is dropped whole and 31 bytes remain.
    const std::string name = std::string(31, 'a') + "\x82\xa0" + "bc"; // あ across byte 32
    EXPECT_EQ(CanvasFontName(name), std::string(31, 'a'));
    // With no character to split, the cut is exactly 32 bytes; a shorter name is kept whole.
    EXPECT_EQ(CanvasFontName(std::string(40, 'x')).size(), 32u);
    EXPECT_EQ(CanvasFontName("\x82\x6c\x82\x72"), "\x82\x6c\x82\x72");
}

// ---- the members -----------------------------------------------------------------------------

// The interfaces the system lists in a registry of the test's own, so Draw's walk finds them.
class CanvasRegistry : public ::testing::Test
{
  protected:
    // Both variables point into tmp_, so the registry and temporary files stay inside the test's
    // folder. They are set before Update so that the type library's entries go there.
    void SetUp() override
    {
        ::setenv("KESMAR_REGISTRY", (tmp_ / "registry").c_str(), 1);
        ::setenv("SHELTRA_TEMP_DIR", (tmp_ / "temp").c_str(), 1);
        registry::Update([](registry::Tree &t) {
            RegisterTypeLibrary(t.classesRoot, "/nowhere/libSheltra.so");
            return true;
        });
    }
    // Unset after each test so a later test does not inherit this test's folder.
    void TearDown() override
    {
        ::unsetenv("KESMAR_REGISTRY");
        ::unsetenv("SHELTRA_TEMP_DIR");
    }
    TempFolder tmp_;
};

// A view that keeps each record handed to it and answers as told; a picture item's picture is
// taken out of the table as the view's write would take it.
class ItemView final : public SettingsView
{
  public:
    // Copies the `size` bytes the record claims. With answer 0, a picture item (kind 1) has its
    // picture taken out of the canvas's table by the index in the record, so CanvasPictureCount
    // drops as it would after the view's write. With any other answer the picture stays in the
    // table for the canvas.
    HRESULT PutCanvasData(CanvasItem *item) override
    {
        const auto *b = reinterpret_cast<const std::uint8_t *>(item);
        records.emplace_back(b, b + item->size);
        if (answer == 0 && item->kind == 1)
            pictures.push_back(TakeCanvasPicture(le::GetU32(b + kCanvasPictureIndexOffset)).Detach());
        return answer;
    }
    ~ItemView() override
    {
        for (IPicture *p : pictures)
            if (p)
                p->Release();
    }
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<IPicture *> pictures;
    // Returned by PutCanvasData; a test sets it to make the view refuse.
    HRESULT answer = 0;
};

// An object of a host that offers no picture and does not draw itself.
class Nothing final : public IDispatch
{
  public:
    // Offers only IUnknown and IDispatch, with no picture and no IViewObject, so Draw has nothing
    // to place.
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch)
            return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    // Fixed counts keep this stack object alive however many references the canvas takes and gives
    // back.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
};

// A host's control that draws itself (a red fill of its bounds) and has an extent.
class SelfDrawing final : public IDispatch, public IViewObject, public IOleObject
{
  public:
    // IOleObject is offered only while `hasExtent` is set, so one object covers drawing both with
    // and without an extent. Each interface handed out is counted in `refs`.
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *object = static_cast<IDispatch *>(this);
        else if (iid == IID_IViewObject)
            *object = static_cast<IViewObject *>(this);
        else if (iid == IID_IOleObject && hasExtent)
            *object = static_cast<IOleObject *>(this);
        else
            return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
    // Every call records its bounds. An empty rectangle is recorded but not filled, as in the
    // first call at nothing when there is no extent.
    HRESULT Draw(DWORD, LONG, void *, void *, HDC, HDC dc, const RECTL *bounds, const RECTL *,
                 BOOL (*)(std::uintptr_t), std::uintptr_t) override
    {
        drawnBounds.push_back(*bounds);
        if (bounds->right > bounds->left && bounds->bottom > bounds->top)
            dc->FillRect({bounds->left, bounds->top, bounds->right, bounds->bottom},
                         gdi::Brush::Solid(gdi::RgbColour(255, 0, 0)));
        return S_OK;
    }
    HRESULT SetExtent(DWORD, const SIZEL *e) override
    {
        extent = *e;
        return S_OK;
    }
    HRESULT GetExtent(DWORD, SIZEL *e) override
    {
        *e = extent;
        return S_OK;
    }
    // Starts at 1 for the test's own hold, so a count of 1 after Draw means every reference taken
    // was given back.
    long refs = 1;
    bool hasExtent = false;
    SIZEL extent{0, 0};
    std::vector<RECTL> drawnBounds;
};

// A grey bitmap of 32-bit pixels, `width` × 4 bytes to a row; the caller owns the returned
// picture's reference.
IPicture *BitmapPicture(int width, int height)
{
    const std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), 0x808080);
    return PictureFromGdiObject(SheltraGdiBitmapFromPixels(width, height, pixels.data(), width * 4));
}

class CanvasMembers : public CanvasRegistry
{
  protected:
    void SetUp() override
    {
        CanvasRegistry::SetUp();
        view_ = new ItemView;
        view_->AddRef(); // ours, beside the control's
        // The control is built on this view and an Excel output, and the canvas comes from the
        // control.
        ASSERT_EQ(SheltraControl::CreateWith(view_, CreateExcelOutput(), IID_ISheltra,
                                             reinterpret_cast<void **>(&c_)),
                  S_OK);
        ASSERT_EQ(c_->GetXlsCanvas(&canvas_), S_OK);
    }
    void TearDown() override
    {
        // The control is released first and the test's reference last, so the view outlives the
        // control's use of it.
        c_->Release();
        view_->Release();
        CanvasRegistry::TearDown();
    }
    // -1 is left in place if get_ErrorNo writes nothing.
    LONG ErrorNo()
    {
        LONG n = -1;
        c_->get_ErrorNo(&n);
        return n;
    }
    // The newest record; call it only after a member has stored one.
    const std::vector<std::uint8_t> &Last() const { return view_->records.back(); }

    ISheltra *c_ = nullptr;
    IXlsCanvas *canvas_ = nullptr; // the control's, no reference of ours
    ItemView *view_ = nullptr;
    // A missing argument, passed wherever a member's optional parameter is left out.
    const VARIANT none_ = MakeMissingArg();
};

TEST_F(CanvasMembers, EachMemberMakesItsItemFromArgumentsAndSettings)
{
    const VARIANT n = none_;
    const auto L = [](LONG v) { return MakeVariant(v); };
    const auto D = [](double v) { return MakeVariant(v); };
    // `at` is a byte offset in the record, and `width` is 1 or 4 bytes.
    struct Field {
        int at, width;
        std::int32_t value;
    };
    struct Case {
        const char *what;
        std::function<HRESULT()> call;
        std::uint8_t kind;
        std::int32_t size;
        std::vector<Field> fields;
    };
    // The cases run in order on one canvas and share its settings. A missing argument takes the
    // current setting, which is the default at first, so "LineTo keeps the last settings" sees the
    // style 2, weight 18000 and colour 0xFF set by the case before. In the default mode,
    // coordinates scale by 100: 1.5 becomes 150.
    const std::vector<Case> cases = {
        {"MoveTo defaults",
         [&] { return canvas_->MoveTo(1.5, 2, n); },
         2,
         21,
         {{9, 4, 150}, {13, 4, 200}, {17, 4, 0}}},
        {"LineTo defaults",
         [&] { return canvas_->LineTo(3, 4, n, n, n, n, n); },
         3,
         37,
         {{9, 4, 300}, {13, 4, 400}, {17, 4, 0}, {21, 4, 1}, {25, 4, 0}, {29, 4, 0}, {33, 4, 0xFFFFFF}}},
        {"LineTo half a millimetre",
         [&] { return canvas_->LineTo(0, 0, L(2), D(0.5), L(0xFF), L(-1), L(3)); },
         3,
         37,
         {{17, 4, 3}, {21, 4, 2}, {25, 4, 18000}, {29, 4, 0xFF}, {33, 4, 0xFFFFFF}}},
        {"LineTo keeps the last settings",
         [&] { return canvas_->LineTo(0, 0, n, L(-1), n, n, n); },
         3,
         37,
         {{17, 4, 3}, {21, 4, 2}, {25, 4, 18000}, {29, 4, 0xFF}}},
        {"FillColor defaults", [&] { return canvas_->FillColor(n, n); }, 4, 17, {{9, 4, 0}, {13, 4, 0}}},
        {"FillColor True translucence",
         [&] { return canvas_->FillColor(L(0x00FF00), MakeVariantBool(true)); },
         4,
         17,
         {{9, 4, 0x00FF00}, {13, 4, -1}}},
        {"FillColor -1 keeps", [&] { return canvas_->FillColor(n, L(-1)); }, 4, 17, {{13, 4, -1}}},
        {"FillPattern defaults",
         [&] { return canvas_->FillPattern(n, n, n); },
         5,
         21,
         {{9, 4, 256}, {13, 4, 0}, {17, 4, 0xFFFFFF}}},
        {"FillTexture defaults", [&] { return canvas_->FillTexture(n); }, 6, 13, {{9, 4, 16384}}},
        {"FillGradation given",
         [&] { return canvas_->FillGradation(L(5), L(1), n); },
         7,
         21,
         {{9, 4, 5}, {13, 4, 1}, {17, 4, 0xFFFFFF}}},
        {"TextRect defaults",
         [&] { return canvas_->TextRect(1, 2, 30, 40, n, n, n, n); },
         9,
         32,
         {{9, 4, 100},
          {13, 4, 200},
          {17, 4, 3000},
          {21, 4, 4000},
          {25, 1, 21},
          {26, 1, 0},
          {27, 4, 0},
          {31, 1, 0}}},
        {"TextRect True fit",
         [&] { return canvas_->TextRect(0, 0, 1, 1, L(22), n, n, MakeVariantBool(true)); },
         9,
         32,
         {{25, 1, 22}, {31, 1, 0xFF}}},
        {"Shape defaults",
         [&] { return canvas_->Shape(1, 2, 3, 4, n, n, n, n, n, n, n); },
         11,
         53,
         {{25, 4, 18}, {29, 4, 1}, {33, 4, 0}, {37, 4, 0}, {41, 4, 0xFFFFFF}, {45, 4, 0}, {49, 4, 0}}},
        {"Shape angle -1 is an angle",
         [&] { return canvas_->Shape(0, 0, 1, 1, n, n, D(1.0), n, n, L(-1), D(2.5)); },
         11,
         53,
         {{33, 4, 36000}, {45, 4, -1}, {49, 4, 250}}},
    };
    // Each call must add exactly one record. Its kind is at 0, its size at 5, and each field at
    // its own offset.
    for (const Case &c : cases) {
        const std::size_t before = view_->records.size();
        ASSERT_EQ(c.call(), S_OK) << c.what;
        ASSERT_EQ(view_->records.size(), before + 1) << c.what;
        const std::vector<std::uint8_t> &r = Last();
        EXPECT_EQ(r[0], c.kind) << c.what;
        EXPECT_EQ(I32(r, 5), c.size) << c.what;
        for (const Field &f : c.fields)
            EXPECT_EQ(f.width == 1 ? std::int32_t(r[std::size_t(f.at)]) : I32(r, f.at), f.value)
                << c.what << " at " << f.at;
    }
    // No case failed, so the error number is still 0.
    EXPECT_EQ(ErrorNo(), 0);
}

TEST_F(CanvasMembers, ScaleModeConvertsAndInitializeKeepsIt)
{
    // 96 × 96 pixels.
    IPicture *picture = BitmapPicture(96, 96);
    ASSERT_NE(picture, nullptr);
    // In mode 1, 1440 becomes 2540 and 720 becomes 1270.
    ASSERT_EQ(canvas_->SetScaleMode(1), S_OK); // twips
    // A null object is refused with 215.
    ASSERT_EQ(
        canvas_->Draw(static_cast<IDispatch *>(nullptr), none_, none_, none_, none_, none_, none_, none_),
        Failure(215));
    IDispatch *object = nullptr;
    ASSERT_EQ(picture->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object)), S_OK);
    // Width and height are missing, so the picture's own size of 96 pixels, 2540, is used. The
    // last two arguments are the repeat counts.
    ASSERT_EQ(canvas_->Draw(object, MakeVariant(1440.0), MakeVariant(720.0), none_, none_, none_,
                            MakeVariant(LONG(-1)), MakeVariant(LONG(3))),
              S_OK);
    const std::vector<std::uint8_t> &r = Last();
    EXPECT_EQ(I32(r, 5), 42);
    EXPECT_EQ(I32(r, 9), 2540);
    EXPECT_EQ(I32(r, 13), 1270);
    EXPECT_EQ(I32(r, 17), 2540); // the picture's own size: 96 pixels
    EXPECT_EQ(I32(r, 21), 2540);
    // -1 given for RepeatX is stored as 1.
    EXPECT_EQ(I32(r, 30), 1); // RepeatX -1
    EXPECT_EQ(I32(r, 34), 3);
    ASSERT_EQ(view_->pictures.size(), 1u);
    // The view took out of the table the very picture the object holds, not a copy.
    EXPECT_EQ(view_->pictures[0], picture) << "the item carries the object's own picture";
    // Initialize leaves the scale mode as it was, and in mode 3 an x of 2 becomes 200.
    canvas_->SetScaleMode(3); // no unit of its own: millimetres
    canvas_->Initialize();
    LONG mode = 0;
    canvas_->GetScaleMode(&mode);
    EXPECT_EQ(mode, 3);
    ASSERT_EQ(canvas_->MoveTo(2, 0, none_), S_OK);
    EXPECT_EQ(I32(Last(), 9), 200);
    object->Release();
    picture->Release();
}

TEST_F(CanvasMembers, RefusedArgumentsStoreNothingAndChangeNoSetting)
{
    // Style 4 is set first so that `before` differs from the defaults; a refusal that reset the
    // settings would then show.
    canvas_->LineTo(0, 0, MakeVariant(LONG(4)), none_, none_, none_, none_);
    // CurrentSettings belongs to the control's canvas class, which canvas_ is.
    const XlsCanvas::Settings before = static_cast<XlsCanvas *>(canvas_)->CurrentSettings();
    VARIANT text = MakeVariant(std::string_view("x"));
    Nothing nothing;
    const std::size_t stored = view_->records.size();
    struct Case {
        const char *what;
        std::function<HRESULT()> call;
        ULONG error;
    };
    // Each case fails on one argument, with that argument's error number, while the other
    // arguments are valid; those must not be kept either. A MoveTo x of 3e7 × 100 = 3e9 is past 32
    // bits.
    const std::vector<Case> cases = {
        {"LineTo Style text",
         [&] { return canvas_->LineTo(0, 0, text, none_, none_, none_, MakeVariant(LONG(2))); }, 209},
        {"LineTo Weight text",
         [&] { return canvas_->LineTo(0, 0, MakeVariant(LONG(9)), text, none_, none_, none_); }, 212},
        {"Draw Bottom text",
         [&] { return canvas_->Draw(&nothing, none_, none_, none_, none_, text, none_, none_); }, 210},
        {"TextOut FontName number",
         [&] {
             BSTR t = BstrFromUtf8("a");
             const HRESULT r =
                 canvas_->TextOut(0, 0, t, MakeVariant(LONG(5)), MakeVariant(20.0), none_, none_, none_);
             SysFreeString(t);
             return r;
         },
         211},
        {"MoveTo beyond 32 bits", [&] { return canvas_->MoveTo(3e7, 0, MakeVariant(LONG(7))); }, 34},
        {"Shape Point beyond 32 bits",
         [&] {
             return canvas_->Shape(0, 0, 1, 1, MakeVariant(LONG(1)), none_, none_, none_, none_, none_,
                                   MakeVariant(3e6));
         },
         34},
    };
    for (const Case &c : cases) {
        // Both the return value and the error number left behind must name the refused argument.
        EXPECT_EQ(c.call(), Failure(c.error)) << c.what;
        EXPECT_EQ(ErrorNo(), LONG(c.error)) << c.what;
    }
    // No refused call reached the view.
    EXPECT_EQ(view_->records.size(), stored);
    const XlsCanvas::Settings &after = static_cast<XlsCanvas *>(canvas_)->CurrentSettings();
    EXPECT_EQ(after.lineStyle, before.lineStyle);
    EXPECT_EQ(after.lineArrow, before.lineArrow);
    EXPECT_EQ(after.moveArrow, before.moveArrow);
    EXPECT_EQ(after.text.fontPoint, before.text.fontPoint);
    EXPECT_EQ(after.shapeType, before.shapeType);
    // Frees the string the VARIANT owns.
    VariantClear(&text);
}

TEST_F(CanvasMembers, TextItemsCarryTheTaggedRun)
{
    BSTR abc = BstrFromUtf8("abc");
    VARIANT font = MakeVariant(std::string_view("ＭＳ Ｐゴシック"));
    // The size is missing, so the run takes the default of 10 points and colour 0.
    ASSERT_EQ(canvas_->TextOut(1, 2, abc, font, none_, none_, none_, none_), S_OK);
    std::vector<std::uint8_t> r = Last();
    // 108 = 68 + 39 + 1, with the count at 64 and an x of 1 stored as 100.
    ASSERT_EQ(I32(r, 5), 108);
    EXPECT_EQ(I32(r, 64), 39);
    EXPECT_EQ(I32(r, 9), 100);
    // The name is held in CP932, 15 bytes, and that is what the run carries.
    const std::string msp = text::toCp932("ＭＳ Ｐゴシック");
    ASSERT_EQ(msp.size(), 15u);
    // The run's first 17 bytes are tag 8, the name and its zero; from byte 35 on come the text and
    // its zero.
    const std::string run(r.begin() + 68, r.begin() + 68 + 39);
    EXPECT_EQ(run, CanvasRunStream(msp, 10.0, 0, 0, 0, "abc"));
    EXPECT_EQ(run.substr(0, 17), "\x08" + msp + std::string(1, '\0'));
    EXPECT_EQ(run.substr(35), std::string("abc") + '\0');

    // TextOut2: its own settings, no position, the text after 60.
    ASSERT_EQ(canvas_->TextOut2(abc, none_, MakeVariant(12.0), none_, none_, MakeVariant(LONG(0xFF))), S_OK);
    r = Last();
    EXPECT_EQ(r[0], 10);
    // Size 12 and colour 0xFF are TextOut2's own settings. Its record is 61 + 39 bytes, with the
    // run running from 60 to the byte before the last.
    EXPECT_EQ(I32(r, 5), 61 + 39);
    EXPECT_EQ(std::string(r.begin() + 60, r.end() - 1), CanvasRunStream(msp, 12.0, 0xFF, 0, 0, "abc"));

    // A long name is cut at 32 bytes, on a character.
    VARIANT longName = MakeVariant(std::string_view("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱ")); // 34 bytes
    // The name is 34 bytes; the cut keeps 16 two-byte characters, 32 bytes, and the call still
    // succeeds.
    ASSERT_EQ(canvas_->TextOut(0, 0, abc, longName, none_, none_, none_, none_), S_OK);
    EXPECT_EQ(static_cast<XlsCanvas *>(canvas_)->CurrentSettings().text.fontName.size(), 32u);
    SysFreeString(abc);
    VariantClear(&font);
    VariantClear(&longName);
}

// On a page, a null text stores nothing and leaves the error number as it was; the settings given
// with it stay. (Outside a page it fails with 3, as every drawing call does.)
TEST_F(CanvasMembers, NullTextStoresNothingKeepsItsSettingsAndTheErrorNumber)
{
    // StartCreate and PageBegin open a page, since outside one every drawing call fails with 3.
    ASSERT_EQ(c_->StartCreate(97), S_OK);
    std::string sheet = "S", pages = "1";
    ASSERT_EQ(c_->PageBegin(sheet.data(), pages.data()), S_OK);
    // A Draw with no object sets the error number to 215 first, so the checks below can tell a
    // kept number from a reset one.
    canvas_->Draw(nullptr, none_, none_, none_, none_, none_, none_, none_);
    ASSERT_EQ(ErrorNo(), 215);
    const std::size_t stored = view_->records.size();
    // A null text returns S_OK and stores nothing, yet the size given with it is kept for the next
    // text.
    EXPECT_EQ(canvas_->TextOut(0, 0, nullptr, none_, MakeVariant(14.0), none_, none_, none_), S_OK);
    EXPECT_EQ(canvas_->TextOut2(nullptr, none_, MakeVariant(16.0), none_, none_, none_), S_OK);
    EXPECT_EQ(view_->records.size(), stored);
    EXPECT_EQ(ErrorNo(), 215);
    EXPECT_EQ(static_cast<XlsCanvas *>(canvas_)->CurrentSettings().text.fontPoint, 14.0);
    EXPECT_EQ(static_cast<XlsCanvas *>(canvas_)->CurrentSettings().text2.fontPoint, 16.0);
    EXPECT_EQ(c_->PageEnd(), S_OK);
}

TEST_F(CanvasMembers, DrawFindsThePictureOrDrawsTheObjectOrRefuses)
{
    // The count of pictures in the canvas's table before this test, for comparison once the view
    // refuses.
    const std::size_t heldBefore = CanvasPictureCount();
    const VARIANT w = MakeVariant(20.0), h = MakeVariant(10.0);
    Nothing nothing;
    // The object is neither a picture nor self-drawing, so the result is 215 even with a size
    // given.
    EXPECT_EQ(canvas_->Draw(&nothing, none_, none_, w, h, none_, none_, none_), Failure(215));

    // A picture with no size of its own can only be placed at a size given whole.
    auto sizeless = std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Wmf, {1, 0, 9, 0}});
    IDispatch *unsized = nullptr;
    ASSERT_EQ(gdi::CreatePictureObject(sizeless, IID_IDispatch, reinterpret_cast<void **>(&unsized)), S_OK);
    // A WMF with no size of its own: with only a width the height has no aspect to follow, so 215;
    // with both given, 20 becomes 2000.
    EXPECT_EQ(canvas_->Draw(unsized, none_, none_, w, none_, none_, none_, none_), Failure(215));
    EXPECT_EQ(canvas_->Draw(unsized, none_, none_, w, h, none_, none_, none_), S_OK);
    EXPECT_EQ(I32(Last(), 17), 2000);
    unsized->Release();

    // Drawn into a recording at its bounds; with an extent, Width replaces the extent's width.
    SelfDrawing self;
    // Without IOleObject there is no extent, so the object is drawn once at nothing and again at
    // 20 × 10, which is 2000 × 1000.
    ASSERT_EQ(canvas_->Draw(&self, none_, none_, w, h, none_, none_, none_), S_OK);
    // No extent: drawn at nothing, then again at the given size.
    ASSERT_EQ(self.drawnBounds.size(), 2u);
    // Bounds are in pixels at 96 to the inch: 2000 × 96 / 2540 = 75.
    EXPECT_EQ(self.drawnBounds[1].right, 2000 * 96 / 2540);
    EXPECT_EQ(std::make_pair(I32(Last(), 17), I32(Last(), 21)), std::make_pair(2000, 1000));
    // With an extent of 5000 × 3000, Width replaces only the width. The object is drawn once at
    // 2000 × 3000, and the extent set back on it becomes 2000 wide.
    self.hasExtent = true;
    self.extent = {5000, 3000};
    self.drawnBounds.clear();
    ASSERT_EQ(canvas_->Draw(&self, none_, none_, w, none_, none_, none_, none_), S_OK);
    ASSERT_EQ(self.drawnBounds.size(), 1u);
    EXPECT_EQ(self.drawnBounds[0].right, 2000 * 96 / 2540);
    EXPECT_EQ(self.drawnBounds[0].bottom, 3000 * 96 / 2540);
    EXPECT_EQ(std::make_pair(I32(Last(), 17), I32(Last(), 21)), std::make_pair(2000, 3000));
    EXPECT_EQ(self.extent.cx, 2000);
    SHORT type = 0;
    // The recording reaches the item as an enhanced-metafile picture.
    view_->pictures.back()->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_ENHMETAFILE);
    EXPECT_EQ(self.refs, 1) << "every interface taken from the object was given back";

    // The view refuses: the picture comes back, nothing stays in the table.
    IPicture *picture = BitmapPicture(10, 10);
    // errNotOpen makes the view refuse, and Draw reports it as Failure(3).
    view_->answer = errNotOpen;
    IDispatch *object = nullptr;
    picture->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object));
    EXPECT_EQ(canvas_->Draw(object, none_, none_, none_, none_, none_, none_, none_), Failure(3));
    // The picture the canvas put in its table for the view is taken back when the view refuses.
    EXPECT_EQ(CanvasPictureCount(), heldBefore);
    object->Release();
    // Release returns 0, so no reference the canvas took outlived the refusal.
    EXPECT_EQ(picture->Release(), 0u) << "no reference left behind";
}

TEST(CanvasSlot, HoldsItsOwnReferenceAndForgetsAPictureTheHostGivesBack)
{
    IPicture *first = BitmapPicture(4, 4), *second = BitmapPicture(4, 4);
    // A null handle, and a handle value that no object was made for, both give no picture.
    EXPECT_EQ(PictureFromGdiObject(nullptr), nullptr);
    EXPECT_EQ(PictureFromGdiObject(reinterpret_cast<HGDIOBJ>(std::uintptr_t(0x77))), nullptr);
    // The slot takes a reference of its own.
    PutSlotPicture(first);
    EXPECT_EQ(SlotPicture(), first);
    PutSlotPicture(second); // the slot's reference to the first goes
    // Replacing the picture gave back the slot's reference to `first`, so the test's Release is
    // the last.
    EXPECT_EQ(first->Release(), 0u);
    // After Forget the slot is empty, and the test's Release of `second` is the last, so the slot
    // keeps no reference to it.
    ForgetSlotPicture(second);
    EXPECT_EQ(SlotPicture(), nullptr);
    EXPECT_EQ(second->Release(), 0u);
}

// ---- the view's side -------------------------------------------------------------------------

// The control's view as far as pages, the picture file and paper go: printing draws every page
// onto a PDF file.
class PaperView final : public SettingsView, private view::ViewOwner
{
  public:
    explicit PaperView(fs::path pdf)
        : view(NewFacadeBookReader()), device_(NewWholePaperDevice(150)), pdf_(pdf)
    {
        // The view calls back into this object, reads canvas items through `reader_`, and uses
        // `device_` as its printers.
        view.owner = this;
        view.canvasItems = &reader_;
        view.printers = device_.get();
        view.hasPrinterSettings = true;
        view.printerName = "paper";
    }
    bool HasPrinter() override { return true; }
    void PrepareOutput(int page) override { view.PrepareOutput(page); }
    void ClearSheets() override { view.ClearSheets(); }
    void AddViewSheet(const std::string &path, const std::string &sheet, int index,
                      const std::string &pageText) override
    {
        view.AddViewSheet(path, sheet, index, pageText);
    }
    void FinishSheets() override { view.FinishSheets(); }
    int GetCanvasCount() override { return view.canvasItemCount; }
    void SetOwner(ISheltra *owner) override { owner_ = owner; }
    // StoreCanvasItem hands each item to the view for `owner_`, and the CanvasOnPages tests read
    // it back from the view's picture file and groups.
    HRESULT PutCanvasData(CanvasItem *item) override { return StoreCanvasItem(view, owner_, item); }
    HRESULT ViewPrint(LPSTR, LPSTR, LONG) override
    {
        gdi::PdfDocument pdf(pdf_.string(), 150, 150);
        bool whole = true;
        for (int page = 1; page <= view.totalPages; ++page) {
            view.SelectPage(page);
            // A page of zero size is started at 1 × 1, so StartPage always gets a positive size.
            gdi::Painter dc(pdf.StartPage(std::max(view.currentSheet->paperWidthPixels, 1),
                                          std::max(view.currentSheet->paperHeightPixels, 1)));
            // DrawPage runs before `whole` is tested, so a failed page does not stop later pages
            // from being drawn; `whole` only remembers the failure.
            whole = view.DrawPage(dc, nullptr) && whole;
        }
        // Finish is called before `whole` is tested, so the PDF is always finished. Any failed
        // page, or a failed finish, gives errWrite.
        return pdf.Finish() && whole ? 0 : errWrite;
    }
    view::XlsView view;

  private:
    bool OverFit() override { return false; }
    CanvasChainReader reader_;
    std::unique_ptr<view::PrinterAccess> device_;
    fs::path pdf_;
    ISheltra *owner_ = nullptr;
};

class CanvasOnPages : public CanvasRegistry
{
  protected:
    void SetUp() override
    {
        CanvasRegistry::SetUp();
        // The template is copied so that the control works on a copy in the test's folder.
        fs::copy_file(fs::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls",
                      tmp_ / "Morlake.xls");
        view_ = new PaperView(tmp_ / "out.pdf");
        view_->AddRef();
        ASSERT_EQ(SheltraControl::CreateWith(view_, CreateExcelOutput(), IID_ISheltra,
                                             reinterpret_cast<void **>(&c_)),
                  S_OK);
        ASSERT_EQ(c_->GetXlsCanvas(&canvas_), S_OK);
    }
    void TearDown() override
    {
        c_->Release();
        view_->Release();
        CanvasRegistry::TearDown();
    }
    void BeginPage()
    {
        // Names the copied workbook, opens it, and begins page 1 of the sheet, whose name is
        // passed in CP932.
        BSTR name = BstrFromUtf8((tmp_ / "Morlake.xls").string());
        ASSERT_EQ(c_->put_FileName(name), S_OK);
        SysFreeString(name);
        ASSERT_EQ(c_->StartFile(), S_OK);
        std::string sheet = text::toCp932("台帳"), pages = "1";
        ASSERT_EQ(c_->PageBegin(sheet.data(), pages.data()), S_OK);
    }
    void Cell(const char *name)
    {
        BSTR cell = BstrFromUtf8(name);
        // Asking for a cell makes it the place later canvas items are tied to; the cell object
        // itself is released at once.
        IXlsCell *object = nullptr;
        ASSERT_EQ(c_->get_Cell(cell, none_, none_, &object), S_OK);
        SysFreeString(cell);
        object->Release();
    }
    // The items of the chain at `position`, in order.
    std::vector<view::CanvasItem> Chain(std::int32_t position)
    {
        std::vector<view::CanvasItem> items;
        view::CanvasItem item;
        // ReadData moves `position` along the chain. The loop stops at -1, on a refused item, or
        // after 100 items.
        while (position != -1 && items.size() < 100 && ReadData(item, position, *view_->view.pictureFile))
            items.push_back(item);
        return items;
    }
    ISheltra *c_ = nullptr;
    IXlsCanvas *canvas_ = nullptr;
    PaperView *view_ = nullptr;
    const VARIANT none_ = MakeMissingArg();
};

TEST_F(CanvasOnPages, ItemsOfACellShareAChainAndEveryPictureStartsAGroup)
{
    // Before any output: nothing to tie the item to.
    EXPECT_EQ(canvas_->MoveTo(0, 0, none_), Failure(errNotOpen));
    BeginPage();
    // Items in A1 form one chain, and coming back to A1 later appends to that chain rather than
    // starting a new group.
    Cell("A1");
    ASSERT_EQ(canvas_->MoveTo(1, 1, none_), S_OK);
    ASSERT_EQ(canvas_->LineTo(5, 5, none_, none_, none_, none_, none_), S_OK);
    Cell("C3");
    // C3's MoveTo begins a second line group, and each Draw begins a picture group of its own,
    // even in the same cell.
    ASSERT_EQ(canvas_->MoveTo(2, 2, none_), S_OK);
    IPicture *picture = BitmapPicture(8, 8);
    IDispatch *object = nullptr;
    picture->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object));
    ASSERT_EQ(canvas_->Draw(object, none_, none_, none_, none_, none_, none_, none_), S_OK);
    ASSERT_EQ(canvas_->Draw(object, none_, none_, none_, none_, none_, none_, none_), S_OK);
    Cell("A1");
    ASSERT_EQ(canvas_->LineTo(9, 9, none_, none_, none_, none_, none_), S_OK);
    // A name that is no variable of the sheet: the facade's error, nothing stored.
    Cell("**nosuchname");
    // A name the sheet does not know fails the next drawing call with the facade's error.
    EXPECT_EQ(canvas_->MoveTo(0, 0, none_), Failure(errNotVariable));
    object->Release();
    // Release returns 0: the picture file holds the picture's bytes, and the canvas kept no
    // reference.
    EXPECT_EQ(picture->Release(), 0u) << "the picture file has the picture, the canvas no reference";

    auto &groups = view_->view.currentSheet->canvasGroups;
    ASSERT_EQ(groups.Count(), 4);
    struct Expect {
        int kind, column, row;
        std::vector<std::uint8_t> codes;
    };
    // Kind 2 is a group begun by a MoveTo and kind 1 one begun by a Draw. Groups follow the order
    // they began, and columns and rows count from 0, so C3 is (2, 2).
    const Expect expected[] = {{2, 0, 0, {2, 3, 3}}, {2, 2, 2, {2}}, {1, 2, 2, {1}}, {1, 2, 2, {1}}};
    for (int g = 0; g < 4; ++g) {
        const view::CanvasGroup &group = *groups.At(g);
        EXPECT_EQ(group.kind, expected[g].kind) << g;
        EXPECT_EQ(std::make_pair(group.anchorColumn, group.anchorRow),
                  std::make_pair(expected[g].column, expected[g].row))
            << g;
        std::vector<std::uint8_t> codes;
        for (const view::CanvasItem &item : Chain(group.chainPosition)) {
            codes.push_back(item.code);
            if (item.code == 1) {
                ASSERT_TRUE(item.picture);
                EXPECT_EQ(item.picture->kind, gdi::PictureKind::Dib);
            }
        }
        EXPECT_EQ(codes, expected[g].codes) << g;
    }
    // 2 + 1 + 1 + 1 + 1 stored items plus the refused MoveTo make 7.
    EXPECT_EQ(view_->view.canvasItemCount, 7); // the refused one counted too
}

TEST_F(CanvasOnPages, FileFailuresAreReportedNeverSuccess)
{
    BeginPage();
    Cell("A1");
    // The item written, then read back through the interface as a new copy with its picture.
    IPicture *picture = BitmapPicture(8, 8);
    IDispatch *object = nullptr;
    picture->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object));
    ASSERT_EQ(canvas_->Draw(object, none_, none_, none_, none_, none_, none_, none_), S_OK);
    object->Release();
    picture->Release();
    const LONG chain = view_->view.currentSheet->canvasGroups.At(0)->chainPosition;
    LONG position = chain;
    CanvasItem *copy = nullptr;
    // Reading through the interface gives a new item whose picture sits in the table. The position
    // reaches -1 because the chain holds only this item.
    ASSERT_EQ(canvas_->ReadData(&copy, &position, view_->view.pictureFile.get()), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(+copy->kind, 1); // packed fields: read by value
    EXPECT_EQ(+copy->size, 42);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(CanvasPictureCount(), 1u);
    // FreeCanvasItem gives back the copy's picture, emptying the table again.
    FreeCanvasItem(copy);
    EXPECT_EQ(CanvasPictureCount(), 0u);

    // A damaged record, a position outside the file, a file that cannot be written.
    position = ScratchFileLength(view_->view.pictureFile.get()) + 100;
    // 100 bytes past the end is outside the file, so the read fails with errDontOpen and leaves
    // `copy` null.
    EXPECT_EQ(canvas_->ReadData(&copy, &position, view_->view.pictureFile.get()), HRESULT(errDontOpen));
    EXPECT_EQ(copy, nullptr);
    {
        // 64 bytes of 7 hold no valid record at 0.
        std::ofstream(tmp_ / "junk", std::ios::binary) << std::string(64, '\x07');
        wb::FileStream junk((tmp_ / "junk").string(), wb::OPEN_EXISTING, wb::GENERIC_READ);
        position = 0;
        EXPECT_EQ(canvas_->ReadData(&copy, &position, &junk), HRESULT(errDontOpen));
        // A bare 21-byte MoveTo record, with code 2 at 0 and size 21 at 5. A FileStream that was
        // never opened cannot take it, so the result is errWrite.
        std::vector<std::uint8_t> move(21, 0);
        move[0] = 2;
        le::PutU32(move.data() + 5, 21);
        wb::FileStream closed;
        position = -1;
        EXPECT_EQ(canvas_->WriteData(reinterpret_cast<CanvasItem *>(move.data()), &position, &closed),
                  HRESULT(errWrite));
    }
    // A chain whose header was damaged: the view hands the failure on as the member's error.
    Cell("B2");
    ASSERT_EQ(canvas_->MoveTo(0, 0, none_), S_OK);
    const std::int32_t header = view_->view.currentSheet->canvasGroups.At(1)->chainPosition;
    const std::uint8_t damage = 7;
    // One byte of 7 is written over the first byte of B2's chain header.
    ASSERT_EQ(SeekScratchFile(view_->view.pictureFile.get(), header, 0), 0);
    ASSERT_EQ(WriteScratchFile(view_->view.pictureFile.get(), &damage, 1), 0);
    // Appending to the damaged chain fails with errWrite, and the group keeps its chain position.
    EXPECT_EQ(canvas_->LineTo(1, 1, none_, none_, none_, none_, none_), Failure(errWrite));
    EXPECT_EQ(view_->view.currentSheet->canvasGroups.At(1)->chainPosition, header);
}

TEST_F(CanvasOnPages, PhotographReachesThePdfAsItsOwnBytes)
{
    // The check needs pdfimages to list and extract the PDF's images.
    if (std::system("command -v pdfimages >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const std::vector<std::uint8_t> jpeg = MakeJpeg(320, 240);
    std::ofstream(tmp_ / "photo.jpg", std::ios::binary)
        .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
    IPicture *picture = PictureFromGdiObject(SheltraGdiBitmapFromFile((tmp_ / "photo.jpg").c_str()));
    ASSERT_NE(picture, nullptr);
    BeginPage();
    Cell("**gazou1");
    IDispatch *object = nullptr;
    picture->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&object));
    // The size of 107.95 becomes 10795 in the default mode, as the unit test above pins.
    ASSERT_EQ(canvas_->Draw(object, MakeVariant(0.5), MakeVariant(0.5), MakeVariant(107.95),
                            MakeVariant(83.3), none_, none_, none_),
              S_OK);
    object->Release();
    picture->Release();
    // PageEnd closes the page, and OutDoPrint prints it through PaperView::ViewPrint into out.pdf.
    ASSERT_EQ(c_->PageEnd(), S_OK);
    std::string document = "ledger", pages = "1";
    ASSERT_EQ(c_->OutDoPrint(document.data(), pages.data(), 1), S_OK);
    ASSERT_TRUE(fs::exists(tmp_ / "out.pdf"));
    const std::string list = CommandOutput("pdfimages -list '" + (tmp_ / "out.pdf").string() + "'");
    // pdfimages -list names each image's encoding, and "jpeg" shows the photograph went in as a
    // JPEG.
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
    // -j writes JPEG images out as .jpg files named from the prefix, the first being img-000.jpg.
    ASSERT_EQ(
        std::system(
            ("pdfimages -j '" + (tmp_ / "out.pdf").string() + "' '" + (tmp_ / "img").string() + "'").c_str()),
        0);
    std::ifstream back(tmp_ / "img-000.jpg", std::ios::binary);
    const std::vector<std::uint8_t> embedded{std::istreambuf_iterator<char>(back), {}};
    // Byte equality shows the JPEG was placed in the PDF without being decoded and encoded again.
    EXPECT_EQ(embedded, jpeg) << "the photograph is placed undecoded";
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

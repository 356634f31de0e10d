// The plain functions inside the test process: the argument holder's omission forms, the
// 16-bit Boolean, the text getters' cut, the null-handle rule, the picture slot, and the export
// table against the version script and the header.
#include "engine/flat/FlatArguments.h"
#include "engine/flat/FlatExports.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// One row of the omission table: `make` builds the holder and `vt` is the type it must end up
// with. `number` is checked only when `vt` is VT_I4 or VT_R8; for VT_NULL rows it is ignored.
struct VariantCase {
    const char *what;
    std::function<ArgVariant()> make;
    VARTYPE vt;
    double number; // VT_I4 or VT_R8
};

TEST(Flat, ArgVariantOmitsExactlyMinusOneWhereTheFormSaysSo)
{
    const std::vector<VariantCase> cases = {
        {"omitted", [] { return ArgVariant::Omitted(); }, VT_NULL, 0},
        {"long -1 with omission", [] { return ArgVariant::LongOmit(-1); }, VT_NULL, 0},
        {"long 0 with omission", [] { return ArgVariant::LongOmit(0); }, VT_I4, 0},
        {"long -2 with omission", [] { return ArgVariant::LongOmit(-2); }, VT_I4, -2},
        {"double -1.0 with omission", [] { return ArgVariant::DoubleOmit(-1.0); }, VT_NULL, 0},
        {"double -0.999 with omission", [] { return ArgVariant::DoubleOmit(-0.999); }, VT_R8, -0.999},
        {"double -1.0000001 with omission", [] { return ArgVariant::DoubleOmit(-1.0000001); }, VT_R8,
         -1.0000001},
        {"long -1 given", [] { return ArgVariant::Long(-1); }, VT_I4, -1},
        {"double -1.0 given", [] { return ArgVariant::Double(-1.0); }, VT_R8, -1.0},
        {"double NaN with omission", [] { return ArgVariant::DoubleOmit(std::nan("")); }, VT_R8,
         std::nan("")},
    };
    // The holder is built inside the loop, so each one is destroyed before the next case is made.
    for (const VariantCase &c : cases) {
        const ArgVariant a = c.make();
        EXPECT_EQ(a.get().vt, c.vt) << c.what;
        // VT_NULL rows stop at the type check, and each branch reads the union field that the
        // expected type selects.
        if (c.vt == VT_I4) {
            EXPECT_EQ(a.get().lVal, static_cast<LONG>(c.number)) << c.what;
        } else if (c.vt == VT_R8 && std::isnan(c.number)) {
            // NaN never equals itself, so the NaN row is checked with isnan. It must stay VT_R8
            // because NaN never compares equal to -1.0.
            EXPECT_TRUE(std::isnan(a.get().dblVal)) << c.what;
        } else if (c.vt == VT_R8) {
            EXPECT_EQ(a.get().dblVal, c.number) << c.what;
        }
    }
}

TEST(Flat, ArgVariantTextIsItsOwnWideCopyOfTheAnsiText)
{
    const ArgVariant sheet = ArgVariant::Text("\x91\xe4\x92\xa0"); // 台帳 in CP932
    // This is an ASSERT so that the reads of bstrVal below never happen on a holder of another
    // type.
    ASSERT_EQ(sheet.get().vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(sheet.get().bstrVal), "台帳");
    // The length counts UTF-16 units after the CP932 text is widened, so four input bytes give two
    // units.
    EXPECT_EQ(SysStringLen(sheet.get().bstrVal), 2u);
    // ASCII widens as the conversion would: the backslash and the tilde stay themselves.
    const ArgVariant ascii = ArgVariant::Text("**gazou1 C:\\a~b");
    EXPECT_EQ(std::u16string(ascii.get().bstrVal), u"**gazou1 C:\\a~b");
    // Each ASCII byte widens to one unit, so 15 bytes in give a length of 15.
    EXPECT_EQ(SysStringLen(ascii.get().bstrVal), 15u);
    const ArgVariant empty = ArgVariant::Text("");
    // Empty input still gives an allocated string of length zero. Null input, below, instead gives
    // VT_BSTR with a null pointer.
    ASSERT_NE(empty.get().bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(empty.get().bstrVal), 0u);
    const ArgVariant none = ArgVariant::Text(nullptr);
    EXPECT_EQ(none.get().vt, VT_BSTR);
    EXPECT_EQ(none.get().bstrVal, nullptr);
    // A moved holder leaves nothing behind to free twice.
    ArgVariant moved = ArgVariant::Text("abc");
    const ArgVariant taken(std::move(moved));
    EXPECT_EQ(Utf8FromBstr(taken.get().bstrVal), "abc");
    // The source of the move is left VT_NULL, so its destructor has nothing to free.
    EXPECT_EQ(moved.get().vt, VT_NULL);
}

TEST(Flat, BooleanKeepsOnlyTheLow16Bits)
{
    // The cases trace the cut: 0x10001 keeps 0x0001, giving 1. 65536 and 0x7FFF0000 keep 0, giving
    // false. 0x8000 read as a signed 16-bit value is -32768.
    const std::vector<std::pair<int32_t, VARIANT_BOOL>> cases = {{0, 0},
                                                                 {1, 1},
                                                                 {-1, -1},
                                                                 {65536, 0},
                                                                 {0x10001, 1},
                                                                 {0x7FFF0000, 0},
                                                                 {static_cast<int32_t>(0x8000), -32768}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(BooleanArg(value), expected) << value;
}

TEST(Flat, TextOutIsCutAt255BytesOnACharacterBoundary)
{
    struct Case {
        std::string utf8;
        std::size_t bytes;
    };
    // The expected counts take each 台 as two output bytes, whatever its UTF-8 length. So "a" plus
    // 200 of them stops at 1 + 127 * 2 = 255.
    const std::vector<Case> cases = {
        {std::string(255, 'a'), 255},
        {std::string(300, 'a'), 255},
        {"a" +
             [] {
                 std::string s;
                 for (int i = 0; i < 200; ++i)
                     s += "台";
                 return s;
             }(),
         255}, // 1 + 127 * 2
        {[] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "台";
             return s;
         }(),
         254}, // the 128th character would end at byte 256
        {"", 0},
    };
    for (const Case &c : cases) {
        // The buffer is prefilled with 'x' so the test can see where the copy stopped writing.
        char buffer[400];
        std::memset(buffer, 'x', sizeof buffer);
        BSTR text = BstrFromUtf8(c.utf8);
        CopyTextOut(text, buffer);
        SysFreeString(text);
        // Each case is tagged with the input length rather than the input, since most inputs are
        // hundreds of bytes long.
        EXPECT_EQ(std::strlen(buffer), c.bytes) << c.utf8.size();
        // The NUL sits at index `bytes`, so the byte after it must still be the prefill.
        EXPECT_EQ(buffer[c.bytes + 1], 'x') << "nothing written after the NUL";
    }
    char untouched[4] = "abc";
    // A null string writes nothing at all, not even a NUL.
    CopyTextOut(nullptr, untouched);
    EXPECT_STREQ(untouched, "abc");
}

// A call of each kind of handle function (acting, getting, text getting, canvas) with `h`.
std::vector<std::pair<const char *, std::function<int32_t()>>> HandleCalls(SHELTRA_HANDLE h, char *buffer)
{
    // Every lambda captures `h` and the `buffer` pointer by value. The caller's buffer must
    // therefore outlive each call, and the text getters write into it.
    return {
        {"Release", [=] { return SheltraRelease(h); }},
        {"About", [=] { return SheltraAbout(h); }},
        {"Pos", [=] { return SheltraPos(h, 1, 1, 1, 1); }},
        {"Cell", [=] { return SheltraCell(h, "A1", 0, 0); }},
        {"PutFileName", [=] { return SheltraPutFileName(h, "x"); }},
        {"GetErrorNo", [=] { return SheltraGetErrorNo(h); }},
        {"GetErrorMessage", [=] { return SheltraGetErrorMessage(h, buffer); }},
        {"StartEmbed", [=] { return SheltraStartEmbed(h, nullptr, nullptr); }},
        {"SetOnErrorProc", [=] { return SheltraSetOnErrorProc(h, nullptr, 0); }},
        {"StartFile", [=] { return SheltraStartFile(h); }},
        {"OutPreView", [=] { return SheltraOutPreView(h, -1, -1, -1, -1); }},
        {"OutFile", [=] { return SheltraOutFile(h, "x", -1); }},
        {"OutGetIsPrint", [=] { return SheltraOutGetIsPrint(h); }},
        {"PageBegin", [=] { return SheltraPageBegin(h, "a", "1"); }},
        {"PageAttrMargin", [=] { return SheltraPageAttrMargin(h, 1, 1, 1, 1, 1, 1); }},
        {"OptionGetViewMinimizeBox", [=] { return SheltraOptionGetViewMinimizeBox(h); }},
        {"OptionGetViewCaption", [=] { return SheltraOptionGetViewCaption(h, buffer); }},
        {"OptionSetPrinter", [=] { return SheltraOptionSetPrinter(h, 0, "PDF"); }},
        {"PrinterGetDuplex", [=] { return SheltraPrinterGetDuplex(h); }},
        {"PutValueLong", [=] { return SheltraPutValueLong(h, 1); }},
        {"AttrPutBox", [=] { return SheltraAttrPutBox(h, 1, 1); }},
        {"CanvasDraw", [=] { return SheltraCanvasDraw(h, nullptr, 0, 0, 0, 0, 0, 0, 0); }},
        {"CanvasShape", [=] { return SheltraCanvasShape(h, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1); }},
    };
}

// Every entry of HandleCalls must answer 0 for a null handle, and that includes Release.
TEST(Flat, EveryHandleFunctionGivesZeroForANullHandle)
{
    // "kept" lets the test detect any text getter that writes into the buffer when it fails.
    char buffer[300] = "kept";
    for (const auto &[name, call] : HandleCalls(nullptr, buffer))
        EXPECT_EQ(call(), 0) << name;
    // CanvasDraw2 returns a picture rather than a status, so its refusal is nullptr and it is
    // checked outside the int32 list.
    EXPECT_EQ(SheltraCanvasDraw2(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_STREQ(buffer, "kept");
}

// A handle released, or one never given out, is answered as a null one instead of being called
// through.
TEST(Flat, AHandleNotGivenOutOrReleasedIsAnsweredAsANullOne)
{
    SHELTRA_HANDLE released = nullptr;
    ASSERT_EQ(SheltraCreate(0, &released), 1);
    ASSERT_EQ(SheltraRelease(released), 1);
    // The array's address was never handed out as a handle, so every call must refuse it.
    std::uint64_t unknown[16] = {}; // zeros where a vtable would be
    char buffer[300] = "kept";
    // Both handles go through the whole list, Release included, and every call must give 0.
    for (SHELTRA_HANDLE h : {released, static_cast<SHELTRA_HANDLE>(unknown)}) {
        for (const auto &[name, call] : HandleCalls(h, buffer))
            EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(SheltraCanvasDraw2(h, nullptr, 0, 0, 0, 0, 0, 0, 0), nullptr);
    }
    // Neither refused handle made a text getter write, so the buffer still reads "kept".
    EXPECT_STREQ(buffer, "kept");
    // A handle given out answers until it is released.
    SHELTRA_HANDLE live = nullptr;
    ASSERT_EQ(SheltraCreate(0, &live), 1);
    EXPECT_EQ(SheltraPutFileName(live, "x"), 1);
    EXPECT_EQ(SheltraRelease(live), 1);
    // A second release of the same handle is refused like any released handle.
    EXPECT_EQ(SheltraRelease(live), 0);
}

// A handle keeps its generation: released, it stays dead even when the next control takes its
// place (the same slot, and as often as not the same address), which it would otherwise drive.
TEST(Flat, AReleasedHandleStaysDeadWhenTheNextControlTakesItsPlace)
{
    // The test runs three rounds so that the released handle is checked against more than one
    // successor.
    for (int round = 0; round < 3; ++round) {
        SHELTRA_HANDLE first = nullptr, next = nullptr;
        ASSERT_EQ(SheltraCreate(0, &first), 1);
        ASSERT_EQ(SheltraRelease(first), 1);
        ASSERT_EQ(SheltraCreate(0, &next), 1);
        // The new handle must differ from the released one; the calls through `first` below depend
        // on this to stay refused.
        EXPECT_NE(next, first);
        EXPECT_EQ(SheltraPutFileName(first, "x"), 0);
        EXPECT_EQ(SheltraRelease(first), 0);
        // The successor still works while its predecessor is refused.
        EXPECT_EQ(SheltraPutFileName(next, "x"), 1);
        EXPECT_EQ(SheltraRelease(next), 1);
    }
}

TEST(Flat, WindowHookSeesAndChangesNothing)
{
    EXPECT_EQ(CallWndProc(0, 0, 0), 0);
    // The hook answers 0 even for a negative code, a wide wParam and an lParam above 32 bits.
    EXPECT_EQ(CallWndProc(-1, 0x10000, static_cast<intptr_t>(0x123456789ABCll)), 0);
}

// One control made as a plain host makes it.
class FlatControl : public ::testing::Test
{
  protected:
    // Creation is asserted, so a test body never runs with a null h_.
    void SetUp() override { ASSERT_EQ(SheltraCreate(0, &h_), 1); }
    // Each test must leave h_ alive, because a test that released h_ itself would fail here.
    void TearDown() override { EXPECT_EQ(SheltraRelease(h_), 1); }
    SHELTRA_HANDLE h_ = nullptr;
};

TEST_F(FlatControl, ErrorMessageSizesThenFills)
{
    ASSERT_NE(h_, nullptr);
    EXPECT_EQ(SheltraGetErrorNo(h_), 0);
    // The no-message case shows that a null buffer asks for the size, NUL included.
    EXPECT_EQ(SheltraGetErrorMessage(h_, nullptr), 1); // no message: the NUL alone
    // Nothing embedded: 201.
    EXPECT_EQ(SheltraStartEmbed(h_, nullptr, nullptr), 0);
    EXPECT_EQ(SheltraGetErrorNo(h_), 201);
    // This asks for the size first, with a null buffer, as a caller sizing its buffer would.
    const int32_t size = SheltraGetErrorMessage(h_, nullptr);
    ASSERT_GT(size, 1);
    // Eight spare bytes of 'x' sit past the size, to catch a write beyond it.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 8, 'x');
    EXPECT_EQ(SheltraGetErrorMessage(h_, buffer.data()), size);
    // The returned size counts the NUL, so the text is one byte shorter than the size.
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<std::size_t>(size - 1));
    // The byte at index `size` is still 'x', so nothing was written past the reported size.
    EXPECT_EQ(buffer[static_cast<std::size_t>(size)], 'x');
}

// The error number after an acting or setting function is that call's own: 0 after a success,
// whether or not the member itself reported one. Getters leave it as it was.
TEST_F(FlatControl, ASuccessClearsTheErrorNumberAGetterLeavesIt)
{
    struct Case {
        const char *name;
        std::function<int32_t()> call;
    };
    const std::vector<Case> successes = {
        {"OptionPutOverFit", [&] { return SheltraOptionPutOverFit(h_, 1); }},
        {"OptionPutViewZoom", [&] { return SheltraOptionPutViewZoom(h_, 80); }},
        {"PrinterPutDuplex", [&] { return SheltraPrinterPutDuplex(h_, 2); }},
        {"SetOnErrorProc", [&] { return SheltraSetOnErrorProc(h_, nullptr, 0); }},
        {"PutFileName", [&] { return SheltraPutFileName(h_, "x"); }},
    };
    for (const Case &c : successes) {
        // Each round first sets error 201 with a failing StartEmbed, so the call under test has an
        // error to clear.
        ASSERT_EQ(SheltraStartEmbed(h_, nullptr, nullptr), 0);
        ASSERT_EQ(SheltraGetErrorNo(h_), 201);
        // The results of these getters are ignored; only their effect on the error number is
        // checked.
        SheltraOptionGetOverFit(h_);
        SheltraOptionGetViewZoom(h_);
        EXPECT_EQ(SheltraGetErrorNo(h_), 201) << "a getter keeps it";
        EXPECT_EQ(c.call(), 1) << c.name;
        EXPECT_EQ(SheltraGetErrorNo(h_), 0) << c.name;
        // A message size of 1 means the message is empty, so a success clears the text along with
        // the number.
        EXPECT_EQ(SheltraGetErrorMessage(h_, nullptr), 1) << c.name;
    }
}

// A printer not taken says which and why: no such queue (213), or a name that can be no queue's
// (34). No name at all is the printer the control has.
TEST_F(FlatControl, SetPrinterTellsWhyAPrinterWasNotTaken)
{
    // Ten thousand bytes is well past the 255-byte limit that the expected message states.
    const std::string longName(10000, 'Q');
    struct Case {
        const char *name;
        const char *printer;
        int32_t error;
        const char *message;
    };
    const Case cases[] = {
        {"unknown queue", "NO-SUCH-QUEUE-OF-THE-FLAT-TEST", 213,
         "利用可能なプリンタが存在しません\r\nプリンタ「NO-SUCH-QUEUE-OF-THE-FLAT-TEST」が見つかりません"},
        {"10000 bytes", longName.c_str(), 34,
         "パラメータエラー\r\nプリンタ名 (PrinterName) が 10000 バイトあります: プリンタ名は 255 "
         "バイトまでです"},
        {"no CP932 text", "\x81\x20\xff", 34,
         "パラメータエラー\r\nプリンタ名 (PrinterName) は CP932 の文字列ではありません"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SheltraOptionSetPrinter(h_, 0, c.printer), 0) << c.name;
        EXPECT_EQ(SheltraGetErrorNo(h_), c.error) << c.name;
        char message[300] = {};
        SheltraGetErrorMessage(h_, message);
        // The expected messages are UTF-8 in the source, so they are converted to CP932, which is
        // the form the getter writes.
        EXPECT_EQ(message, text::toCp932(c.message)) << c.name;
    }
    // With no name, the outcome depends on the machine's default printer. The test therefore
    // derives the expected result and error number from print::DefaultPrinter.
    const bool taken = SheltraOptionSetPrinter(h_, 0, nullptr) == 1;
    EXPECT_EQ(taken, !print::DefaultPrinter().empty());
    EXPECT_EQ(SheltraGetErrorNo(h_), taken ? 0 : 213);
}

// A plain host has no error information: the message of a failure says why where the engine
// knows, here what is wrong with the template, and the next success leaves no trace of it.
TEST_F(FlatControl, TheMessageOfAFailureSaysWhyAndASuccessForgetsIt)
{
    const TempFolder folder;
    const std::filesystem::path book = folder.path() / "Broken.xls";
    // The file exists but is not a workbook.
    std::ofstream(book, std::ios::binary) << "not a workbook\n";
    ASSERT_EQ(SheltraPutFileName(h_, book.c_str()), 1);
    // Naming and starting the file both succeed; the broken template is only found at PageBegin.
    ASSERT_EQ(SheltraStartFile(h_), 1);
    EXPECT_EQ(SheltraPageBegin(h_, "Sheet1", "1"), 0);
    // The buffer is sized by first asking with a null buffer.
    std::vector<char> message(static_cast<std::size_t>(SheltraGetErrorMessage(h_, nullptr)));
    SheltraGetErrorMessage(h_, message.data());
    // The message carries the template's full path and the reader's reason, after a fixed first
    // line.
    EXPECT_EQ(text::fromCp932(message.data()), "ファイルがオープンできない\r\n" + book.string() +
                                                   ": not a BIFF5/8 workbook: the file is no compound file");
    // The next setter succeeds, and a message size of 1 shows the failure's text is gone.
    EXPECT_EQ(SheltraOptionPutViewSaveEnable(h_, 1), 1);
    EXPECT_EQ(SheltraGetErrorMessage(h_, nullptr), 1);
}

TEST_F(FlatControl, BooleanGettersAndTheMinimizeBox)
{
    EXPECT_EQ(SheltraOptionPutViewSaveEnable(h_, 1), 1);
    EXPECT_EQ(SheltraOptionGetViewSaveEnable(h_), 1);
    EXPECT_EQ(SheltraOptionPutViewMinimizeBox(h_, 1), 1);
    // The minimize-box getter reports true as -1, while the save-enable getter above reports 1.
    EXPECT_EQ(SheltraOptionGetViewMinimizeBox(h_), -1);
    EXPECT_EQ(SheltraOptionPutViewMinimizeBox(h_, 0), 1);
    EXPECT_EQ(SheltraOptionGetViewMinimizeBox(h_), 0);
    // 65536 is false: only the low 16 bits travel.
    EXPECT_EQ(SheltraOptionPutExcelMode(h_, 1), 1);
    EXPECT_EQ(SheltraOptionGetExcelMode(h_), 1);
    // As the BooleanArg cases show, 65536 has no bits in its low 16 bits, so it is stored as
    // false.
    EXPECT_EQ(SheltraOptionPutExcelMode(h_, 65536), 1);
    EXPECT_EQ(SheltraOptionGetExcelMode(h_), 0);
}

TEST_F(FlatControl, TextGetterCutsALongCaption)
{
    std::string caption;
    for (int i = 0; i < 150; ++i)
        caption += "\x91\xe4"; // 台, 300 bytes
    EXPECT_EQ(SheltraOptionPutViewCaption(h_, caption.c_str()), 1);
    // Sixteen spare bytes of 'x' follow the room for SHELTRA_MAX_TEXT and its NUL.
    char buffer[SHELTRA_MAX_TEXT + 1 + 16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(SheltraOptionGetViewCaption(h_, buffer), 1);
    // As in the CopyTextOut cases, 127 two-byte characters fit and the 128th would pass the limit,
    // giving 254 bytes.
    EXPECT_EQ(std::string(buffer), caption.substr(0, 254));
}

TEST_F(FlatControl, PictureSlotHoldsNoReleasedPicture)
{
    // No gdi object: no picture, and the canvas refuses it with 215.
    EXPECT_EQ(SheltraCanvasDraw(h_, nullptr, -1, -1, -1, -1, -1, 1, 1), 0);
    EXPECT_EQ(SheltraGetErrorNo(h_), 215);
    // The refused drawing left the slot empty.
    EXPECT_EQ(SheltraGetPicture(), nullptr);
    EXPECT_EQ(SheltraOlePicture(nullptr), nullptr);
    // A number that is no GDI object also yields no picture.
    EXPECT_EQ(SheltraOlePicture(reinterpret_cast<SHELTRA_HGDIOBJ>(std::uintptr_t{12345})), nullptr);
    SheltraReleasePicture(nullptr); // nothing happens

    // A drawing lands on a page.
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    ASSERT_EQ(SheltraPageBegin(h_, "S", "1"), 1);
    // This is a 2 by 2 bitmap; the stride of 8 is two pixels of four bytes.
    const std::uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    SHELTRA_HGDIOBJ first = SheltraGdiBitmapFromPixels(2, 2, pixels, 8);
    SHELTRA_HGDIOBJ second = SheltraGdiBitmapFromPixels(2, 2, pixels, 8);
    ASSERT_NE(first, nullptr);
    SHELTRA_PICTURE drawn = SheltraCanvasDraw2(h_, first, -1, -1, -1, -1, -1, 1, 1);
    ASSERT_NE(drawn, nullptr);
    // The slot holds the very picture that CanvasDraw2 handed to the host.
    EXPECT_EQ(SheltraGetPicture(), drawn);
    // The next drawing replaces the slot's picture; the host still holds the first.
    EXPECT_EQ(SheltraCanvasDraw(h_, second, -1, -1, -1, -1, -1, 1, 1), SheltraGetErrorNo(h_) == 0 ? 1 : 0);
    SHELTRA_PICTURE latest = SheltraGetPicture();
    ASSERT_NE(latest, nullptr);
    EXPECT_NE(latest, drawn);
    // The host releases its own first picture, which is no longer the slot's, so the slot must
    // still hold `latest`.
    SheltraReleasePicture(drawn);
    // Releasing the slot's picture empties the slot: it never hands out a released picture.
    SheltraReleasePicture(latest);
    EXPECT_EQ(SheltraGetPicture(), nullptr);
}

TEST_F(FlatControl, StartEmbedTakesTheHostsResourceTableByNameOrNumber)
{
    std::ifstream in(std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls",
                     std::ios::binary);
    // The whole template is read as bytes.
    const std::string book((std::istreambuf_iterator<char>(in)), {});
    // The size check fails here if the template could not be read, rather than at StartEmbed.
    ASSERT_GT(book.size(), 1000u);
    // Both entries hold the same bytes: one is found by name and the other by number 7.
    const SHELTRA_RESOURCE entries[] = {
        {"EXCEL", 0, "\x91\xe4\x92\xa0", book.data(), book.size()}, // 台帳
        {"EXCEL", 7, nullptr, book.data(), book.size()},
    };
    const SHELTRA_RESOURCE_TABLE module{entries, 2};
    EXPECT_EQ(SheltraStartEmbed(h_, &module, "\x91\xe4\x92\xa0"), 1);
    EXPECT_EQ(SheltraPageBegin(h_, "\x91\xe4\x92\xa0", "1"), 1) << SheltraGetErrorNo(h_);
    EXPECT_EQ(SheltraPageEnd(h_), 1);
    EXPECT_EQ(SheltraStartEmbed(h_, &module, SHELTRA_RESOURCE_ID(7)), 1);
    // Number 8 is in no entry, so the call fails with 201.
    EXPECT_EQ(SheltraStartEmbed(h_, &module, SHELTRA_RESOURCE_ID(8)), 0);
    EXPECT_EQ(SheltraGetErrorNo(h_), 201);
    // A name that no entry carries is refused as well.
    EXPECT_EQ(SheltraStartEmbed(h_, &module, "LEDGER"), 0);
}

TEST_F(FlatControl, StartEmbedTakesAnEntryWithASizeAndNoBytesForAMissingResource)
{
    // Each entry gives a size but no bytes.
    const SHELTRA_RESOURCE entries[] = {
        {"EXCEL", 0, "LEDGER", nullptr, 10000},
        {"EXCEL", 7, nullptr, nullptr, 1},
    };
    const SHELTRA_RESOURCE_TABLE module{entries, 2};
    // An entry without bytes is refused with the same 201 as an absent one.
    EXPECT_EQ(SheltraStartEmbed(h_, &module, "LEDGER"), 0);
    EXPECT_EQ(SheltraGetErrorNo(h_), 201);
    EXPECT_EQ(SheltraStartEmbed(h_, &module, SHELTRA_RESOURCE_ID(7)), 0);
    EXPECT_EQ(SheltraGetErrorNo(h_), 201);
}

// ---- the export table ---------------------------------------------------------------------

std::string ReadSource(const char *path)
{
    // Paths are relative to the source tree. An unreadable file gives an empty string, so the set
    // comparisons fail instead of the test crashing.
    std::ifstream in(std::string(KESMAR_SOURCE_DIR) + "/" + path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// This collects the first capture group of every match into a set, so the order and any repeats in
// the text do not matter.
std::set<std::string> Matches(const std::string &text, const std::regex &pattern)
{
    std::set<std::string> names;
    for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i)
        names.insert((*i)[1]);
    return names;
}

TEST(Flat, ExportTableVersionScriptAndHeaderAgree)
{
    std::set<int> ordinals;
    std::set<std::string> names;
    for (const FlatExport &e : FlatExportTable()) {
        ordinals.insert(e.ordinal);
        names.insert(e.name);
    }
    // Names and ordinals are counted separately, so a repeated name or ordinal would show as a
    // count below 117.
    EXPECT_EQ(names.size(), 117u);
    ASSERT_EQ(ordinals.size(), 117u);
    // 117 distinct ordinals from 1 to 117 can only be every number in that range, with no gap.
    EXPECT_EQ(*ordinals.begin(), 1);
    EXPECT_EQ(*ordinals.rbegin(), 117);

    const std::string map = ReadSource("engine/flat/Sheltra.map");
    // Only the part of the map before "local:" lists exported names. If "local:" is absent, find
    // gives npos and the whole map is taken.
    const std::string global = map.substr(0, map.find("local:"));
    // The pattern takes each identifier that ends in a semicolon.
    EXPECT_EQ(Matches(global, std::regex(R"(\b([A-Za-z]\w*);)")), names);

    // The header declares every export but the four COM entries.
    std::set<std::string> flat = names;
    for (const char *com :
         {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        flat.erase(com);
    const std::string header = ReadSource("engine/flat/sheltra_flat.h");
    // The pattern takes each Sheltra or CallWnd name followed directly by an opening parenthesis;
    // SHELTRA_ macros stay out because the match is case-sensitive.
    EXPECT_EQ(Matches(header, std::regex(R"(\b((?:Sheltra|CallWnd)\w+)\()")), flat);
    // And the C program that takes every address names each of them.
    const std::string addresses = ReadSource("tests/engine/flat/flat_addresses.c");
    // In the C program, each export appears after an (Any) cast, and the set of those names must
    // equal the header's.
    EXPECT_EQ(Matches(addresses, std::regex(R"(\(Any\)((?:Sheltra|CallWnd)\w+))")), flat);
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

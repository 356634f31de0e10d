// The workbook facade the control hands out: values of automation objects, breaks, printer values,
// target texts and the read-back, all through the vtable.
#include "tests/engine/control/report/ReportTesting.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using namespace reporttest;

// An automation object with a "Value" property, which may hold another such object.
struct ValueObject final : IDispatch {
    VARIANT value{};
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *o = this;
            return S_OK;
        }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT *n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override
    {
        if (Utf8FromBstr(names[0]) != "Value")
            return DISP_E_UNKNOWNNAME;
        ids[0] = 0;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override
    {
        return VariantCopy(result, &value);
    }
};

TEST(Facade, ObjectValuesBreaksAndPrinterValues)
{
    const TempFolder work;
    Control c;
    IXlsObject *facade = nullptr;
    c->GetXlsObject(&facade);
    const std::string path = (work.path() / "book.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    IXlsCell *cell = nullptr;
    BSTR a1 = B("A1");
    c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(a1);
    // An object's value is followed; one that loops on itself writes nothing and fails as a
    // bad parameter.
    ValueObject inner, looping;
    inner.value = MakeVariant(LONG(12));
    VARIANT object{};
    object.vt = VT_DISPATCH;
    object.pdispVal = &inner;
    EXPECT_EQ(cell->put_Value(object), S_OK);
    looping.value.vt = VT_DISPATCH;
    looping.value.pdispVal = &looping;
    object.pdispVal = &looping;
    EXPECT_EQ(cell->put_Value(object), Failure(34));
    // Breaks: a cell breaks both ways, a whole row only the rows.
    cell->Release();
    BSTR c5 = B("C5");
    c->get_Cell(c5, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(c5);
    EXPECT_EQ(cell->put_Break(VARIANT_TRUE), S_OK);
    cell->Release();
    BSTR row8 = B("8");
    c->get_Cell(row8, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(row8);
    EXPECT_EQ(cell->put_Break(VARIANT_TRUE), S_OK);
    cell->Release();
    ASSERT_EQ(facade->CloseBook(1), 0);
    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    LONG columns = 0, rows = 0;
    facade->GetBreakCnt(&columns, &rows);
    EXPECT_EQ(std::pair(columns, rows), std::pair(LONG(1), LONG(2)));
    LONG breaks[2] = {};
    facade->GetHBreak(breaks, 2);
    EXPECT_EQ(std::pair(breaks[0], breaks[1]), std::pair(LONG(4), LONG(7)));
    facade->CloseBook(0);

    // Printer put: values that are no printer are ignored.
    EXPECT_EQ(c->put_Printer(MakeVariant(LONG(3))), S_OK);
    long target = 0;
    EXPECT_EQ(c->put_Printer(MakeVariantRef(VT_I4, &target)), S_OK);
    object.pdispVal = &inner;
    EXPECT_EQ(c->put_Printer(object), S_OK);
    // The zoom reaches the view.
    c->SetViewZoom(-1);
    LONG zoom = 0;
    c->GetViewZoom(&zoom);
    EXPECT_EQ(zoom, -1); // a fit mode reads back as itself until a preview window fits it
    c->SetViewZoom(150);
    c->GetViewZoom(&zoom);
    EXPECT_EQ(zoom, 150);
    VARIANT_BOOL flags[2] = {0x1234, 0x1234};
    c->GetViewMinimizeBox(&flags[0]);
    EXPECT_EQ(flags[1], 0x1234); // exactly 16 bits written
}

TEST(Facade, TargetTextsAndReadBackThroughTheVtable)
{
    const TempFolder work;
    Control c;
    IXlsObject *facade = nullptr;
    ASSERT_EQ(c->GetXlsObject(&facade), S_OK);
    // Without a book: errNotOpen.
    EXPECT_EQ(facade->PutValue(MakeVariant(LONG(1))), 3);
    const std::string path = (work.path() / "book.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    EXPECT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 200);
    char a1[] = "A1";
    EXPECT_EQ(facade->Cell(a1, 2, 3), 0);
    EXPECT_EQ(facade->PutValue(MakeVariant(LONG(5))), 0);
    LONG x = 0, y = 0;
    EXPECT_EQ(facade->GetCurrentPos(&x, &y), 0);
    EXPECT_EQ(std::pair(x, y), std::pair(LONG(2), LONG(3)));
    EXPECT_EQ(facade->Pos(27, 9, 255, 99), 0);
    EXPECT_EQ(facade->GetCurrentPos(&x, &y), 0);
    EXPECT_EQ(std::pair(x, y), std::pair(LONG(27), LONG(9)));
    // A double-byte reference is a defined name; the book has none.
    std::string kanji = "\x95\x5c"; // 表: its trail byte is "\\" in ASCII
    EXPECT_EQ(facade->Cell(kanji.data(), 0, 0), 0);
    EXPECT_EQ(facade->GetCurrentPos(&x, &y), 32);
    // An over-long target is refused, and nothing is written to the previous one.
    std::string huge(9000, 'A');
    EXPECT_EQ(facade->Cell(huge.data(), 0, 0), 31);
    EXPECT_EQ(facade->PutValue(MakeVariant(LONG(1))), 32);
    // Format over 64 characters: errLength.
    char b2[] = "B2";
    facade->Cell(b2, 0, 0);
    std::string longFormat(65, '0');
    EXPECT_EQ(facade->PutFormat(longFormat.data()), 31);
    char unknown[] = "NOSUCH";
    facade->Cell(unknown, 0, 0);
    EXPECT_EQ(facade->PutFontPoint(9), 32);
    // The in-process text form is refused from a COM caller: nothing written.
    VARIANT raw{};
    raw.vt = 256;
    raw.byref = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(facade->PutValue(raw), 0);
    // The message never runs past the buffer.
    facade->SetErrorNo(207);
    char small[9];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(facade->GetErrorMessage(small, 8), 0);
    EXPECT_LT(std::strlen(small), 8u);
    EXPECT_EQ(facade->CloseBook(1), 0);
    EXPECT_EQ(facade->CloseBook(1), 3);

    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    char sheetName[64] = {};
    EXPECT_EQ(facade->GetSheetName(0, sheetName, sizeof sheetName), 0);
    EXPECT_EQ(facade->GetSheetName(5, sheetName, sizeof sheetName), E_FAIL);
    LONG index = 0;
    char missing[] = "missing";
    EXPECT_EQ(facade->GetSheetNo(missing, &index), 205);
    LONG cx = 0, cy = 0;
    EXPECT_EQ(facade->GetMaxData(&cx, &cy), 0);
    EXPECT_EQ(std::pair(cx, cy), std::pair(LONG(3), LONG(4)));
    int cxi = 0, cyi = 0, xf = 0, type = -1;
    double number = 0;
    char cellText[64];
    LONG next = 0;
    EXPECT_EQ(
        facade->GetReadBin(&cxi, &cyi, &xf, cellText, sizeof cellText, &type, &number, nullptr, 0, &next), 0);
    EXPECT_EQ(std::tuple(cxi, cyi, type, number), std::tuple(2, 3, 2, 5.0));
    EXPECT_EQ(facade->CloseBook(1), 0);
}

// A text getter writes its text and the terminator and nothing past them, whatever size the host
// states: a host that overstates it keeps what lies beyond the text.
TEST(Facade, TextGettersWriteTheTextAndItsTerminatorOnly)
{
    const TempFolder work;
    Control c;
    IXlsObject *facade = nullptr;
    ASSERT_EQ(c->GetXlsObject(&facade), S_OK);
    const std::string path = (work.path() / "book.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    char a1[] = "A1";
    facade->Cell(a1, 0, 0);
    VariantHolder text(MakeVariant("text"));
    EXPECT_EQ(facade->PutValue(text.get()), 0);
    EXPECT_EQ(facade->CloseBook(1), 0);
    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    facade->SetErrorNo(207);
    using Getter = std::function<HRESULT(char *, int)>;
    const std::vector<std::pair<const char *, Getter>> getters = {
        {"GetSheetName", [&](char *text, int size) { return facade->GetSheetName(0, text, size); }},
        {"GetFormat of a built-in code",
         [&](char *text, int size) { return facade->GetFormat(2, text, size); }},
        {"GetFormat of no code", [&](char *text, int size) { return facade->GetFormat(999, text, size); }},
        {"GetFont",
         [&](char *text, int size) {
             double point = 0;
             int colour = 0, style = 0, underline = 0;
             return facade->GetFont(0, text, size, &point, &colour, &style, &underline);
         }},
        {"GetErrorMessage", [&](char *text, int size) { return facade->GetErrorMessage(text, size); }},
        {"GetReadBin",
         [&](char *text, int size) {
             int x = 0, y = 0, xf = 0, type = 0;
             double number = 0;
             LONG next = 0;
             return facade->GetReadBin(&x, &y, &xf, text, size, &type, &number, nullptr, 0, &next);
         }},
    };
    for (const auto &[name, get] : getters) {
        char buffer[256];
        std::memset(buffer, 0x7F, sizeof buffer);
        EXPECT_EQ(get(buffer, sizeof buffer), 0) << name;
        const char *end = static_cast<const char *>(std::memchr(buffer, 0, sizeof buffer));
        ASSERT_NE(end, nullptr) << name;
        EXPECT_TRUE(std::all_of(end + 1, std::cend(buffer), [](char b) { return b == 0x7F; }))
            << name << " wrote past \"" << buffer << "\"";
    }
    EXPECT_EQ(facade->CloseBook(1), 0);
}

TEST(Facade, TextByReferenceIsWrittenAsTextWhateverItBeginsWith)
{
    const TempFolder work;
    Control c;
    IXlsObject *facade = nullptr;
    ASSERT_EQ(c->GetXlsObject(&facade), S_OK);
    const std::string path = (work.path() / "book.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    struct Case {
        const char *cell;
        const char *text;
        bool byReference;
        bool readsAsText;
    };
    const Case cases[] = {
        {"A1", "=1+1", false, false}, // by value: the formula rule other hosts rely on
        {"A2", "=1+1", true, true},
        {"A3", "='x'!A1", true, true},
        {"A4", "", true, false}, // an empty text leaves the cell empty
    };
    for (const Case &k : cases) {
        IXlsCell *cell = nullptr;
        BSTR name = B(k.cell);
        ASSERT_EQ(c->get_Cell(name, MakeMissingArg(), MakeMissingArg(), &cell), S_OK);
        SysFreeString(name);
        BSTR value = B(k.text);
        VARIANT v{};
        if (k.byReference) {
            v.vt = VT_BSTR | VT_BYREF;
            v.pbstrVal = &value;
        } else {
            v.vt = VT_BSTR;
            v.bstrVal = value;
        }
        EXPECT_EQ(cell->put_Value(v), S_OK) << k.cell;
        SysFreeString(value);
        cell->Release();
    }
    ASSERT_EQ(facade->CloseBook(1), 0);
    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    std::map<int, std::pair<int, std::string>> rows; // row -> type, text
    LONG position = 0;
    for (int reads = 0; reads < 100; ++reads) {
        int x = 0, y = 0, xf = 0, type = -1;
        double number = 0;
        char text[64] = {};
        LONG next = 0;
        ASSERT_EQ(
            facade->GetReadBin(&x, &y, &xf, text, sizeof text, &type, &number, nullptr, position, &next), 0);
        rows[y] = {type, text};
        if (next <= 0)
            break;
        position = next;
    }
    for (int i = 0; i < 4; ++i) { // rows from 0
        const bool text = rows.count(i) && rows[i].first == 1 && rows[i].second == cases[i].text;
        EXPECT_EQ(text, cases[i].readsAsText) << cases[i].cell;
    }
    facade->CloseBook(0);
}

} // namespace

// The control's persisted stream byte for byte, its damaged forms, the embedded template
// workbook and its copy, the property bag and the property browsing of ObjectMode.
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/persistence/ControlPersistence.h"
#include "engine/control/support/ControlServices.h"
#include "engine/workbook/api/Resources.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/com/Variant.h"
#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// Builds the control's failure codes as the tests expect them: n sits in the low bits under a
// fixed high mask, so Failure(1) and Failure(201) differ only in n.
constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

using Bytes = std::vector<std::uint8_t>;

// A control as a container holds it: through the control and its embedding interface.
struct Held {
    SheltraControl *control = nullptr;
    ISheltra *c = nullptr;
    IControlEmbedding *e = nullptr;
    Held()
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a constructor.
        EXPECT_EQ(SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&c)), S_OK);
        control = static_cast<SheltraControl *>(c);
        c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&e));
    }
    ~Held()
    {
        e->Release();
        c->Release();
    }
    // Passes UTF-8 to any BSTR setter of ISheltra through a temporary BSTR that is freed straight
    // after the call.
    void Put(HRESULT (ISheltra::*put)(BSTR), const std::string &utf8)
    {
        BSTR b = BstrFromUtf8(utf8);
        (c->*put)(b);
        SysFreeString(b);
    }
    std::string Get(HRESULT (ISheltra::*get)(BSTR *))
    {
        BSTR b = nullptr;
        (c->*get)(&b);
        std::string utf8 = Utf8FromBstr(b);
        SysFreeString(b);
        return utf8;
    }
    // Copies the saved stream out of the task-memory buffer and frees that buffer whatever the
    // result; on failure bytes may be null with size 0, which assigns an empty vector.
    HRESULT Save(Bytes &out)
    {
        std::uint8_t *bytes = nullptr;
        ULONG size = 0;
        const HRESULT hr = e->Save(&bytes, &size);
        out.assign(bytes, bytes + size);
        CoTaskMemFree(bytes);
        return hr;
    }
    HRESULT Load(const Bytes &in) { return e->Load(in.data(), static_cast<ULONG>(in.size())); }
    // The "unset" start value tells a path that was never written apart from an empty one the
    // keeper wrote.
    std::string CopyPath()
    {
        char path[256] = "unset";
        control->TemplateKeeper().GetPersistName(path);
        return path;
    }
};

// Writes a text property as the stream holds it: tag 8, a byte length counting the terminator,
// then UTF-16 units and a zero unit. For u"a.xls" that is 2 + 4 + 10 + 2 = 18 bytes, with a length
// of 12.
void AppendText(Bytes &b, const std::u16string &text)
{
    le::AppendU16(b, 8);
    le::AppendU32(b, static_cast<std::uint32_t>(text.size() * 2 + 2));
    for (char16_t ch : text)
        le::AppendU16(b, ch);
    le::AppendU16(b, 0);
}

// The expected stream for given properties. Versions up to 514 put the two extent values right
// after the version, so the FileName tag sits at offset 12. Version 515 has no extent, and the tag
// moves to offset 4.
Bytes Stream(std::uint32_t version, const std::u16string &fileName, const std::u16string &embedName,
             LONG mode)
{
    Bytes b;
    le::AppendU32(b, version);
    if (version <= 514) {
        le::AppendU32(b, 7937);
        le::AppendU32(b, 5291);
    }
    AppendText(b, fileName);
    AppendText(b, embedName);
    // ObjectMode goes as tag 3 followed by a 4-byte value, which makes it the last 6 bytes of
    // every property-only stream.
    le::AppendU16(b, 3);
    le::AppendU32(b, static_cast<std::uint32_t>(mode));
    return b;
}

Bytes FileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Fills byte i with (i*7+3) mod 256, so i=0 gives 3 and i=37 gives 6. Since 7 is odd the values
// repeat only every 256 bytes, so a copy shifted by any other amount fails the comparison.
Bytes Workbook(std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

TEST(Persistence, StreamWithoutWorkbookIsVersionExtentAndThreeVariants)
{
    Held a;
    EXPECT_EQ(a.e->InitNew(), S_OK);
    a.Put(&ISheltra::put_FileName, "台帳.xls");
    Bytes saved;
    ASSERT_EQ(a.Save(saved), S_OK);
    EXPECT_EQ(saved, Stream(514, u"台帳.xls", u"", 0));
    // Version 4, extent 8, FileName 6 + 14 (six UTF-16 units plus the terminator), empty EmbedName
    // 6 + 2, ObjectMode 6: 44 bytes in total.
    EXPECT_EQ(saved.size(), 4u + 8 + (6 + 14) + (6 + 2) + 6);

    Held b;
    ASSERT_EQ(b.Load(saved), S_OK);
    EXPECT_EQ(b.Get(&ISheltra::get_FileName), "台帳.xls");
    EXPECT_EQ(b.Get(&ISheltra::get_EmbedName), "");
    EXPECT_EQ(b.CopyPath(), "");
    // With no EmbedName there is no template copy, so starting an embedded book fails with 201.
    EXPECT_EQ(b.c->StartEmbed(0, nullptr), Failure(201));
    // The extent came along: the control-mode size.
    b.c->put_ObjectMode(xlomControl);
    SIZEL extent{};
    b.e->GetExtent(&extent);
    EXPECT_EQ(extent.cx, 7937);
    EXPECT_EQ(extent.cy, 5291);
}

TEST(Persistence, EmbeddedWorkbookIsCopiedExactlyAndGoesWithTheControl)
{
    const TempFolder work;
    const Bytes book = Workbook(10000);
    WriteFile(work / "book.xls", book);
    Bytes saved;
    {
        Held a;
        a.e->InitNew();
        a.Put(&ISheltra::put_EmbedName, (work / "book.xls").string());
        ASSERT_EQ(a.Save(saved), S_OK);
    }
    Bytes head = Stream(514, u"", WideFromUtf8((work / "book.xls").string()), 0);
    le::AppendU32(head, 10000);
    // After the properties comes a 4-byte workbook size and then exactly that many bytes of the
    // file.
    ASSERT_EQ(saved.size(), head.size() + 10000);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), saved.begin()));
    EXPECT_TRUE(std::equal(book.begin(), book.end(), saved.end() - 10000));

    // A host's own bytes after the workbook stay out of the copy.
    Bytes longer = saved;
    // Trailing bytes beyond the declared workbook size are accepted and ignored by Load.
    longer.insert(longer.end(), {1, 2, 3, 4});
    std::string copy;
    {
        Held b;
        ASSERT_EQ(b.Load(longer), S_OK);
        copy = b.CopyPath();
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(FileBytes(copy), book);
        EXPECT_EQ(b.c->StartEmbed(0, nullptr), S_OK);
        // A second load replaces the copy and deletes the first.
        ASSERT_EQ(b.Load(saved), S_OK);
        EXPECT_FALSE(fs::exists(copy));
        copy = b.CopyPath();
        EXPECT_EQ(FileBytes(copy), book);
    }
    // Destroying the control deletes its template copy.
    EXPECT_FALSE(fs::exists(copy));
}

TEST(Persistence, DamagedStreamsFailWithoutACopy)
{
    // The full stream: properties, then a 6-byte workbook. The property part is 4 + 8 + 18 + 18 +
    // 6 = 54 bytes, so each n below cuts it inside a field or between fields.
    Bytes whole = Stream(514, u"a.xls", u"b.xls", 0);
    le::AppendU32(whole, 6);
    whole.insert(whole.end(), {'w', 'o', 'r', 'k', 'b', 'k'});
    const Bytes properties = Stream(514, u"a.xls", u"", 0);

    struct Case {
        const char *what;
        Bytes stream;
        HRESULT result;
    };
    std::vector<Case> cases;
    // Every stream that ends early: before the last property, or inside the workbook.
    for (std::size_t n : {0u, 3u, 4u, 11u, 12u, 13u, 17u, 20u, 30u})
        cases.push_back(
            {"short properties", Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), Failure(1)});
    // Cuts of 1 to 6 bytes land inside the workbook body; a cut of 9 also removes part of its size
    // field.
    for (std::size_t cut : {1u, 5u, 6u, 9u})
        cases.push_back(
            {"short workbook", Bytes(whole.begin(), whole.end() - static_cast<long>(cut)), Failure(1)});
    Bytes huge = properties;
    // Bytes 14 and 17 are the low and high bytes of FileName's length, so 12 becomes 0xFF0000F0.
    huge[12 + 2] = 0xF0; // FileName's length far beyond the stream
    huge[12 + 5] = 0xFF;
    cases.push_back({"length beyond the stream", huge, Failure(1)});
    Bytes odd = properties;
    // An odd byte length cannot be split into whole UTF-16 units.
    odd[12 + 2] = 11; // half a character
    cases.push_back({"odd text length", odd, Failure(1)});
    Bytes wrongType = properties;
    // Turns ObjectMode's tag from 3 into the text tag 8.
    wrongType[properties.size() - 6] = 8; // ObjectMode as a text
    cases.push_back({"ObjectMode of another type", wrongType, Failure(1)});
    Bytes nullText = Stream(514, u"", u"", 0);
    // The length field at 14..17 drops from 2 to 0, and the terminator at 18..19 is removed with
    // it: a text with no bytes at all loads as an empty name.
    nullText[14] = 0; // a null FileName: length 0, no characters
    nullText.erase(nullText.begin() + 18, nullText.begin() + 20);
    cases.push_back({"null text", nullText, S_OK});
    // A later version carries no extent.
    cases.push_back({"version 515", Stream(515, u"a.xls", u"", 1), S_OK});

    for (const Case &c : cases) {
        Held h;
        EXPECT_EQ(h.Load(c.stream), c.result) << c.what << " of " << c.stream.size();
        // No case, failing or not, leaves a template copy behind, since none of these streams
        // carries a workbook.
        EXPECT_EQ(h.CopyPath(), "") << c.what;
        if (c.result != S_OK) {
            LONG number = 0;
            // Every failed load also sets the control's error number to 1.
            h.c->get_ErrorNo(&number);
            EXPECT_EQ(number, 1) << c.what;
        }
    }
    Held later;
    ASSERT_EQ(later.Load(Stream(515, u"a.xls", u"", 1)), S_OK);
    ENUM_OBJECTMODE mode = xlomObject;
    later.c->get_ObjectMode(&mode);
    EXPECT_EQ(mode, xlomControl);
    EXPECT_EQ(later.Get(&ISheltra::get_FileName), "a.xls");
}

// A form saved while the embedded workbook is missing (or is a folder) keeps the form: the
// message tells of it, the properties are saved with an empty workbook (size 0), the save
// succeeds, and the stream loads back as the same control without a template copy.
TEST(Persistence, SavingWithAMissingEmbeddedWorkbookTellsAndKeepsTheProperties)
{
    // Answers each message box with OK so the save is not held up, while the call is still
    // recorded for the checks below.
    ui::ScopedMsgBoxResponder responder([](const ui::MsgBoxCall &) { return ui::vbOK; });
    const TempFolder work;
    // One path that does not exist and one that is a folder; both must take the same path through
    // Save.
    for (const std::string &missing : {std::string("/no/such/book.xls"), work.path().string()}) {
        SCOPED_TRACE(missing);
        const std::size_t shown = ui::MsgBoxCalls().size();
        Held a;
        a.e->InitNew();
        a.Put(&ISheltra::put_FileName, "台帳.xls");
        a.Put(&ISheltra::put_EmbedName, missing);
        a.c->put_ObjectMode(xlomControl);
        Bytes saved;
        EXPECT_EQ(a.Save(saved), S_OK);
        LONG number = -1;
        a.c->get_ErrorNo(&number);
        EXPECT_EQ(number, 0);
        Bytes expected = Stream(514, u"台帳.xls", WideFromUtf8(missing), 1);
        // The missing workbook is written as a size of 0 with no bytes after it.
        le::AppendU32(expected, 0);
        EXPECT_EQ(saved, expected);
        ASSERT_EQ(ui::MsgBoxCalls().size(), shown + 1);
        EXPECT_EQ(ui::MsgBoxCalls().back().text,
                  "EmbedNameプロパティに設定した「" + missing + "」のファイルが見つかりません !!");
        EXPECT_EQ(ui::MsgBoxCalls().back().title, "Sheltra : Error");

        Held b;
        ASSERT_EQ(b.Load(saved), S_OK);
        EXPECT_EQ(b.Get(&ISheltra::get_FileName), "台帳.xls");
        EXPECT_EQ(b.Get(&ISheltra::get_EmbedName), missing);
        ENUM_OBJECTMODE mode = xlomObject;
        b.c->get_ObjectMode(&mode);
        EXPECT_EQ(mode, xlomControl);
        EXPECT_EQ(b.CopyPath(), "");
    }
}

TEST(Persistence, ResourceTemplateByNameOrNumber)
{
    const Bytes book = Workbook(300);
    // Two EXCEL entries, one found by name and one by number 7 with only its first 100 bytes, plus
    // an entry of another type that must not be taken as a template.
    const wb::ResourceEntry entries[] = {
        {"EXCEL", 0, "LEDGER", book.data(), book.size()},
        {"EXCEL", 7, nullptr, book.data(), 100},
        {"BITMAP", 0, "OTHER", book.data(), 10},
    };
    const wb::ResourceTable table{entries, 3};
    const HostResources handed(&table);
    const HANDLE_PTR module = handed.Module();
    Held h;
    std::u16string name = u"LEDGER";
    ASSERT_EQ(h.c->StartEmbed(module, name.data()), S_OK);
    const std::string first = h.CopyPath();
    EXPECT_EQ(FileBytes(first), book);
    // An integer in place of the name pointer selects the entry by number, following the Windows
    // resource convention.
    ASSERT_EQ(h.c->StartEmbed(module, reinterpret_cast<LPWSTR>(std::uintptr_t{7})), S_OK);
    // Starting from a new resource deletes the previous copy.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(FileBytes(h.CopyPath()), Bytes(book.begin(), book.begin() + 100));
    std::u16string other = u"OTHER";
    // A name found only under a type other than EXCEL fails with 201 and clears the copy path.
    EXPECT_EQ(h.c->StartEmbed(module, other.data()), Failure(201));
    EXPECT_EQ(h.CopyPath(), "");
}

TEST(Persistence, PropertyBagHoldsTheThreePropertiesAsTexts)
{
    Held a;
    EXPECT_EQ(a.e->WriteProperty(u"FileName", u"台帳.xls"), S_OK);
    EXPECT_EQ(a.e->WriteProperty(u"EmbedName", u"b.xls"), S_OK);
    EXPECT_EQ(a.e->WriteProperty(u"ObjectMode", u"1"), S_OK);
    // The whole text must be a number; a trailing character is rejected rather than read as 1.
    EXPECT_EQ(a.e->WriteProperty(u"ObjectMode", u"1x"), E_INVALIDARG);
    EXPECT_EQ(a.e->WriteProperty(u"Workbook", u"1"), E_INVALIDARG);
    for (const auto &[name, value] : std::vector<std::pair<std::u16string, std::string>>{
             {u"FileName", "台帳.xls"}, {u"EmbedName", "b.xls"}, {u"ObjectMode", "1"}}) {
        BSTR text = nullptr;
        EXPECT_EQ(a.e->ReadProperty(name.c_str(), &text), S_OK);
        EXPECT_EQ(Utf8FromBstr(text), value);
        SysFreeString(text);
    }
    BSTR text = nullptr;
    // An unknown name fails and leaves the output null.
    EXPECT_EQ(a.e->ReadProperty(u"Workbook", &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
}

TEST(Persistence, ObjectModeBrowsingAndThePageOfTheNames)
{
    Held a;
    IPerPropertyBrowsing *b = nullptr;
    ASSERT_EQ(a.c->QueryInterface(IID_IPerPropertyBrowsing, reinterpret_cast<void **>(&b)), S_OK);
    // The non-null start value shows that the refused QueryInterface clears its out pointer.
    void *storage = reinterpret_cast<void *>(1);
    EXPECT_EQ(a.c->QueryInterface(IID_IPersistStorage, &storage), E_NOINTERFACE);
    EXPECT_EQ(storage, nullptr);

    for (const auto &[mode, shown] :
         std::vector<std::pair<LONG, std::string>>{{0, "0 : Object"}, {1, "1 : Control"}, {5, "????"}}) {
        a.c->put_ObjectMode(static_cast<ENUM_OBJECTMODE>(mode));
        BSTR text = nullptr;
        EXPECT_EQ(b->GetDisplayString(102, &text), S_OK);
        EXPECT_EQ(Utf8FromBstr(text), shown);
        SysFreeString(text);
    }
    EXPECT_EQ(b->GetDisplayString(102, nullptr), E_POINTER);
    BSTR none = nullptr;
    EXPECT_EQ(b->GetDisplayString(100, &none), E_NOTIMPL);

    CLSID page = CLSID_Sheltra;
    // Property 102 has no page, and the out CLSID is set to null; property 101 maps to the name
    // page.
    EXPECT_EQ(b->MapPropertyToPage(102, &page), E_NOTIMPL);
    EXPECT_EQ(page, GUID_NULL);
    EXPECT_EQ(b->MapPropertyToPage(101, &page), S_OK);
    EXPECT_EQ(page, CLSID_PropXlsName);
    // Mapping 101 also records it as the property the page is to edit.
    EXPECT_EQ(PropertyToEdit(), 101);

    CALPOLESTR strings{};
    CADWORD cookies{};
    EXPECT_EQ(b->GetPredefinedStrings(102, nullptr, &cookies), E_POINTER);
    EXPECT_EQ(b->GetPredefinedStrings(100, &strings, &cookies), E_NOTIMPL);
    ASSERT_EQ(b->GetPredefinedStrings(102, &strings, &cookies), S_OK);
    ASSERT_EQ(strings.cElems, 2u);
    ASSERT_EQ(cookies.cElems, 2u);
    EXPECT_EQ(Utf8FromWide(strings.pElems[0]), "0 : Object");
    EXPECT_EQ(Utf8FromWide(strings.pElems[1]), "1 : Control");
    EXPECT_EQ(cookies.pElems[0], 0u);
    EXPECT_EQ(cookies.pElems[1], 1u);
    // Each string and both arrays come from task memory and are the caller's to free.
    for (ULONG i = 0; i < strings.cElems; ++i)
        CoTaskMemFree(strings.pElems[i]);
    CoTaskMemFree(strings.pElems);
    CoTaskMemFree(cookies.pElems);

    VARIANT value{};
    EXPECT_EQ(b->GetPredefinedValue(102, 1, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 1);
    EXPECT_EQ(b->GetPredefinedValue(100, 1, &value), E_NOTIMPL);
    b->Release();
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

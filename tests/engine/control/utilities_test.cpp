/*
 * Checks the control's support helpers, each against its expected results: readers that turn an
 * optional VARIANT argument into a LONG, double, flag or BSTR, the table from paper codes to sizes
 * in tenths of a millimetre, copies of resources and predefined names, CP932 text widened to
 * UTF-16, temporary file names, a registry key object over a registry kept in files, and an
 * interface catalog. The PrivateFolders fixture points the registry and the temporary folder into
 * a folder of its own through two environment variables, set before each test body and removed
 * after it. The catalog test relies on that registry, and on the catalog walking the IDs under
 * "Interface" through the object's QueryInterface.
 */
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/WideText.h"
#include "engine/control/typelib/InterfaceCatalog.h"
#include "engine/control/typelib/RegistryKey.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "platform/gdi/picture.h"
#include "platform/print/print.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace KESMAR_UNITY_ID
{
namespace
{

using namespace sheltra;
namespace fs = std::filesystem;

// Outputs start at 77 or -1, so a row whose expected value is unchanged shows that the reader left
// the output alone, as a missing argument and every failure do.
TEST(OptionalArguments, ReadersTable)
{
    float quarter = 0.25f;
    SHORT i2 = -4;
    VARIANT i2ref = MakeVariantRef(VT_I2, &i2);
    VARIANT nested = MakeVariantRef(VT_VARIANT, &i2ref);
    VARIANT cy;
    VariantInit(&cy);
    cy.vt = VT_CY;
    // A currency value is scaled by 10000, so 15000 reads as 1.5.
    cy.cyVal.int64 = 15000;
    VARIANT date;
    VariantInit(&date);
    date.vt = VT_DATE;
    VARIANT ui2;
    VariantInit(&ui2);
    ui2.vt = VT_UI2;
    ui2.uiVal = 65535;
    VariantHolder text(MakeVariant("12"));
    // loopA and loopB refer to each other; the LONG reader must stop following them and answer
    // errVariantLong.
    VARIANT loopA, loopB;
    loopA = MakeVariantRef(VT_VARIANT, &loopB);
    loopB = MakeVariantRef(VT_VARIANT, &loopA);

    struct LongCase {
        const char *what;
        VARIANT arg;
        int error;
        LONG value;
    };
    // Doubles are truncated toward zero (2.9 to 2, -2.9 to -2), true reads as -1, and 1e12 lies
    // outside a LONG, so the reader answers errVariantLong.
    for (const LongCase &c : std::vector<LongCase>{
             {"2.9", MakeVariant(2.9), 0, 2},
             {"-2.9", MakeVariant(-2.9), 0, -2},
             {"true", MakeVariantBool(true), 0, -1},
             {"unsigned short", ui2, 0, 65535},
             {"reference in a reference", nested, 0, -4},
             {"text", text.get(), errVariantLong, 77},
             {"missing", MakeMissingArg(), 0, 77},
             {"double too large", MakeVariant(1e12), errVariantLong, 77},
             {"looping references", loopA, errVariantLong, 77},
         }) {
        SCOPED_TRACE(c.what);
        LONG out = 77;
        EXPECT_EQ(OptionalLongArg(c.arg, out), c.error);
        EXPECT_EQ(out, c.value);
    }

    struct DoubleCase {
        const char *what;
        VARIANT arg;
        int error;
        double value;
    };
    // Unlike the LONG reader, the double reader refuses VT_UI2; it also refuses a date.
    for (const DoubleCase &c : std::vector<DoubleCase>{
             {"currency", cy, 0, 1.5},
             {"float by reference", MakeVariantRef(VT_R4, &quarter), 0, 0.25},
             {"date", date, errVariantDouble, -1},
             {"unsigned short", ui2, errVariantDouble, -1},
         }) {
        SCOPED_TRACE(c.what);
        double out = -1;
        EXPECT_EQ(OptionalDoubleArg(c.arg, out), c.error);
        EXPECT_EQ(out, c.value);
    }

    LONG flag = 5;
    EXPECT_EQ(OptionalBoolArg(MakeVariantBool(true), flag), 0);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(OptionalBoolArg(text.get(), flag), errVariantBool);
    EXPECT_EQ(OptionalBoolArg(ui2, flag), errVariantBool);

    // s starts non-null, so the test sees the missing argument set it to null.
    BSTR s = reinterpret_cast<BSTR>(&flag); // anything but null
    EXPECT_EQ(OptionalStringArg(MakeMissingArg(), s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(OptionalStringArg(MakeVariant(LONG(3)), s), errVariantString);
    BSTR byRef = BstrFromUtf8("台帳");
    EXPECT_EQ(OptionalStringArg(MakeVariantRef(VT_BSTR, &byRef), s), 0);
    EXPECT_EQ(Utf8FromBstr(s), "台帳");
    SysFreeString(s);
    SysFreeString(byRef);
}

// Sizes are width and length in tenths of a millimetre; an unknown code answers false and leaves
// both at -1.
TEST(PaperCodes, Table)
{
    struct Case {
        int code;
        bool known;
        std::int16_t width, length;
    };
    for (const Case &c : std::vector<Case>{{9, true, 2100, 2970},
                                           {7, true, 1842, 2667},  // 7 1/4 in, as the queues give it
                                           {12, true, 2570, 3640}, // B4 as the queues print it (JIS)
                                           {26, true, 8636, 11176},
                                           {43, true, 1000, 1480},
                                           {66, true, 4200, 5940}, // A2: printed on A2, laid out on it
                                           {78, true, 2100, 1480},
                                           {55, false, -1, -1}, // A4 Transverse: no page is laid out by it
                                           {100, false, -1, -1},
                                           {0, false, -1, -1}}) {
        SCOPED_TRACE(c.code);
        std::int16_t w = -1, l = -1;
        EXPECT_EQ(PaperSizeFromCode(c.code, w, l), c.known);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(l, c.length);
    }
}

// One table of papers: a paper a print queue knows by its number is laid out on the size the
// queue prints it on, where the pages are laid out for the whole paper (PDF and PNG output) as
// where they are laid out for the queue. The queues' sizes reach us rounded to half a
// millimetre at worst (a size in points, in millimetres as Qt gives it).
TEST(PaperCodes, EveryPaperAQueueKnowsIsLaidOutOnThePaperItPrintsOn)
{
    int compared = 0;
    for (const std::string &queue : print::Printers()) {
        std::vector<print::Paper> papers;
        if (OwnQueue::IsOwnQueue(queue) || !print::Papers(queue, papers))
            continue;
        for (const print::Paper &paper : papers) {
            // Number 256 is the paper of no standard size, which has no fixed dimensions to
            // compare.
            if (paper.number == 256)
                continue;
            SCOPED_TRACE(queue + ": " + paper.name + " (" + std::to_string(paper.number) + ")");
            std::int16_t width = -1, length = -1;
            EXPECT_TRUE(PaperSizeFromCode(paper.number, width, length));
            // A tolerance of 5 tenths is the half millimetre of rounding described above.
            EXPECT_NEAR(width, paper.width, 5);
            EXPECT_NEAR(length, paper.length, 5);
            ++compared;
        }
    }
    // The test is skipped only when nothing was compared and no PDF queue exists; with that queue
    // present, zero comparisons fail.
    if (compared == 0 && !QueueThere("PDF"))
        GTEST_SKIP() << "no print queue knows a paper by its number here";
    EXPECT_GT(compared, 0) << "the queue PDF is there, yet no queue knew a paper by its number";
}

TEST(Resources, CopiesVersionAndPredefinedNames)
{
    const unsigned char bitmap[] = {1, 2, 3};
    const ResourceEntry entries[] = {{"ExcelFile", 246, nullptr, bitmap, 3},
                                     {"BITMAP", 0, "Named", bitmap, 2}};
    const ResourceTable module{entries, 2};
    // A lookup must match both the ID or name and the type; a wrong type or a wrong ID gives an
    // empty result.
    EXPECT_EQ(*LoadResourceCopy(module, 246, "ExcelFile"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(LoadResourceCopy(module, "Named", "BITMAP")->size(), 2u);
    EXPECT_FALSE(LoadResourceCopy(module, 246, "BITMAP"));
    EXPECT_FALSE(LoadResourceCopy(module, 247, "ExcelFile"));
    // A table without a version entry gives an empty version.
    EXPECT_EQ(GetModuleFileVersion(module), "");
    EXPECT_EQ(GetModuleFileVersion(EngineResources()), "1.0.0.0");

    BSTR name = nullptr;
    ASSERT_TRUE(GetPredefinedName(ObjectModeValues(), 1, &name));
    EXPECT_EQ(Utf8FromBstr(name), "1 : Control");
    SysFreeString(name);
    name = nullptr;
    // Value 5 is not listed, so the lookup fails and leaves name null.
    EXPECT_FALSE(GetPredefinedName(ObjectModeValues(), 5, &name));
    EXPECT_EQ(name, nullptr);
    std::vector<std::u16string> strings;
    std::vector<DWORD> cookies;
    FillPredefinedStrings(ObjectModeValues(), strings, cookies);
    EXPECT_EQ(strings, (std::vector<std::u16string>{u"0 : Object", u"1 : Control"}));
    // Each string's cookie is its value, in the same order.
    EXPECT_EQ(cookies, (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(FormatGuidText(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
}

TEST(WideTexts, NullEmptyAndCp932)
{
    EXPECT_EQ(WideText(nullptr).ToWide(), nullptr);
    WideText empty("");
    // Empty input still gives a buffer, unlike null input.
    ASSERT_NE(empty.ToWide(), nullptr);
    EXPECT_EQ(empty.ToWide()[0], 0);
    const char sjis[] = "\x8e\xca\x90\x5e"; // 写真 in CP932
    WideText photo(sjis);
    EXPECT_EQ(std::u16string(photo.ToWide()), u"写真");
    // The same pointer twice shows the conversion is kept after its first call.
    EXPECT_EQ(photo.ToWide(), photo.ToWide()); // made once
}

class PrivateFolders : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ::setenv("KESMAR_REGISTRY", (dir_ / "registry").c_str(), 1);
        ::setenv("SHELTRA_TEMP_DIR", (dir_ / "temp").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("KESMAR_REGISTRY");
        ::unsetenv("SHELTRA_TEMP_DIR");
    }
    TempFolder tmp_;
    // tmp_ is declared first, so it exists before dir_ takes its path.
    fs::path dir_ = tmp_.path();
};

TEST_F(PrivateFolders, TemporaryFileNamesAreDistinctAndKept)
{
    const std::string first = MakeTempFileName(), second = MakeTempFileName();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(fs::path(first).filename().string().substr(0, 3), "SHR");
    ::setenv("SHELTRA_TEMP_DIR", "/proc/no-such-place", 1);
    // An unusable folder gives an empty name rather than a name for a file that was never made.
    EXPECT_EQ(MakeTempFileName(), ""); // reported, never a stale name
}

TEST_F(PrivateFolders, RegistryKeyPathsEnumerationAndValues)
{
    registry::Update([](registry::Tree &t) {
        registry::Key &office = t.currentUser.Make("Software\\Microsoft\\Office");
        office.Make("B");
        office.Make("A");
        office.values["V"] = std::string("v");
        office.values[""] = std::string(299, 'x'); // 300 bytes with its end
        t.currentUser.Make("Software\\Short").values[""] = std::string(255, 'y');
        return true;
    });
    RegistryKey key(registry::Hive::CurrentUser);
    // Open answers 1 on success; "Office" opens relative to the key already open.
    ASSERT_EQ(key.Open("/Software/Microsoft"), 1);
    ASSERT_EQ(key.Open("Office"), 1);
    EXPECT_EQ(key.Path(), "/Software/Microsoft/Office/");
    // EnumNext(1) restarts the walk; EnumNext(0) then gives sorted subkeys prefixed "/", then the
    // values, with the default value as "".
    key.EnumNext(1);
    std::vector<std::string> names;
    while (const char *name = key.EnumNext(0))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"/A", "/B", "", "V"}));
    EXPECT_EQ(key.QueryString(nullptr), nullptr); // longer than 256 bytes
    EXPECT_STREQ(key.QueryString("v"), "v");
    EXPECT_EQ(key.QueryString("missing"), nullptr);

    ASSERT_EQ(key.Open("/Software/Short"), 1);
    EXPECT_EQ(std::string(key.QueryString(nullptr)), std::string(255, 'y'));
    EXPECT_EQ(key.SetString("Multi", "a\nb=c]"), 1);
    // "multi" finds "Multi", so value names match without case; the newline, "=" and "]" are kept.
    EXPECT_STREQ(key.QueryString("multi"), "a\nb=c]");
    EXPECT_EQ(key.DeleteValue("Multi"), 1);
    EXPECT_EQ(key.DeleteValue("Multi"), 0);

    // Opening a missing key answers 0 but still moves Path there; reads and writes then fail.
    EXPECT_EQ(key.Open("/Nowhere"), 0);
    EXPECT_EQ(key.Path(), "/Nowhere/");
    EXPECT_EQ(key.QueryString(nullptr), nullptr);
    EXPECT_EQ(key.SetString("x", "y"), 0);
}

TEST_F(PrivateFolders, RegistryKeyEnumerationGivesEverySubkeyOfALargeKey)
{
    // More than ten thousand subkeys make sure the walk returns every one, with the value after
    // them all.
    constexpr int kKeys = 10050;
    registry::Update([](registry::Tree &t) {
        registry::Key &many = t.classesRoot.Make("Interface");
        for (int i = 0; i < kKeys; ++i)
            many.Make(std::to_string(100000 + i));
        many.values["last"] = std::string("v");
        return true;
    });
    RegistryKey key(registry::Hive::ClassesRoot);
    ASSERT_EQ(key.Open("/Interface"), 1);
    key.EnumNext(1);
    std::set<std::string> subkeys;
    std::string lastName;
    while (const char *name = key.EnumNext(0)) {
        if (name[0] == '/')
            subkeys.insert(name);
        lastName = name;
    }
    EXPECT_EQ(subkeys.size(), size_t(kKeys));
    EXPECT_EQ(lastName, "last");
}

TEST_F(PrivateFolders, RegistryKeyOfAReadOnlyRegistryOpensForReading)
{
    registry::SetValue(registry::Hive::ClassesRoot, "CLSID", "", "c");
    fs::permissions(dir_ / "registry", fs::perms::owner_read);
    // Where the process may write despite the file mode, the read-only case cannot be set up.
    if (::access((dir_ / "registry").c_str(), W_OK) == 0)
        GTEST_SKIP() << "privileges ignore file modes";
    RegistryKey key(registry::Hive::ClassesRoot);
    ASSERT_EQ(key.Open("/CLSID"), 1);
    EXPECT_TRUE(key.ReadOnly());
    EXPECT_STREQ(key.QueryString(nullptr), "c");
    EXPECT_EQ(key.SetString(nullptr, "d"), 0);
}

// Answers only the IID in answered; AddRef and Release return fixed counts because the object
// lives on the stack.
struct Answers final : IUnknown {
    IID answered;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        *o = iid == answered ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

TEST_F(PrivateFolders, InterfaceCatalogFindsWhatAnObjectAnswers)
{
    registry::Update([](registry::Tree &t) {
        t.classesRoot.Make("Interface\\" + GuidText(IID_IDispatch));
        t.classesRoot.Make("Interface\\" + GuidText(IID_IErrorInfo));
        t.classesRoot.Make("Interface\\not-an-id");
        t.classesRoot.Make("Interface").values["stray"] = std::string("value");
        return true;
    });
    InterfaceCatalog catalog;
    EXPECT_EQ(catalog.Size(), 4u);
    Answers object;
    object.answered = IID_IErrorInfo;
    catalog.SetObject(&object);
    // Next answers 1 at each ID the object gives and 0 at the end; SetObject starts the walk over.
    ASSERT_EQ(catalog.Next(), 1);
    EXPECT_EQ(catalog.CurrentIID(), IID_IErrorInfo);
    EXPECT_EQ(catalog.Next(), 0);
    object.answered = GUID_NULL;
    catalog.SetObject(&object);
    EXPECT_EQ(catalog.Next(), 0);
    // The system's picture interfaces are walked though this registry does not list them.
    object.answered = IID_IPicture;
    catalog.SetObject(&object);
    ASSERT_EQ(catalog.Next(), 1);
    EXPECT_EQ(catalog.CurrentIID(), IID_IPicture);
    EXPECT_EQ(catalog.Next(), 0);
}

} // namespace
} // namespace KESMAR_UNITY_ID

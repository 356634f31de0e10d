// Paths at the control's edge: a host's CP932 name is converted there, once, and the workbook
// engine takes the UTF-8 path as it stands. "ﾃｩ" in CP932 is C3 A9, the UTF-8 bytes of "é": the
// two names reach two different files.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/spreadsheet/ExcelRoad.h"
#include "engine/workbook/api/Workbook.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

const std::string kKanaCp932 = "\xC3\xA9";                // ﾃｩ
const std::string kKanaUtf8 = "\xEF\xBE\x83\xEF\xBD\xA9"; // ﾃｩ
const std::string kLatinUtf8 = "\xC3\xA9";                // é

class ControlPaths : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The page workbooks live in a folder whose name is not ASCII either.
        temp_ = dir_ / (kKanaUtf8 + "temp");
        ::setenv("SHELTRA_TEMP_DIR", temp_.c_str(), 1);
        ASSERT_EQ(SheltraControl::CreateWith(new SettingsView,
                                             new ExcelRoad([](IDispatch **) { return REGDB_E_CLASSNOTREG; }),
                                             IID_ISheltra, reinterpret_cast<void **>(&c_)),
                  S_OK);
        ASSERT_EQ(c_->GetXlsObject(&facade_), S_OK);
        // Two books made through the engine's own road, told apart by their sheet names.
        MakeBook(dir_ / (kKanaUtf8 + ".xls"), "Kana");
        MakeBook(dir_ / (kLatinUtf8 + ".xls"), "Latin");
    }
    void TearDown() override
    {
        c_->Release();
        ::unsetenv("SHELTRA_TEMP_DIR");
    }
    static void MakeBook(const fs::path &path, const char *sheet)
    {
        const int b = CreateBookEntry(path.c_str(), 1, 97);
        ASSERT_GE(b, 0) << path;
        ASSERT_EQ(PutSheetNameEngine(b, 0, sheet), 0);
        ASSERT_EQ(WriteBook(b), 0);
    }
    // The first sheet's name of the book the facade reads under this CP932 name.
    std::string FacadeSheet(const std::string &cp932Path)
    {
        std::string path = cp932Path;
        if (facade_->ReadBook(path.data()) != 0)
            return "(not read)";
        char name[64] = {};
        facade_->GetSheetName(0, name, sizeof name);
        facade_->CloseBook(0);
        return name;
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_))
            if (entry.path() != temp_)
                names.insert(entry.path().filename().string());
        return names;
    }
    TempFolder tmp_;
    fs::path dir_ = tmp_.path(), temp_;
    ISheltra *c_ = nullptr;
    IXlsObject *facade_ = nullptr;
};

TEST_F(ControlPaths, TheFacadeOpensTheFileItsCp932NameNames)
{
    EXPECT_EQ(FacadeSheet(dir_.string() + "/" + kKanaCp932 + ".xls"), "Kana");
    // The same bytes through the engine's road are "é".
    const int b = ReadBookEntry((dir_ / (kLatinUtf8 + ".xls")).c_str());
    ASSERT_GE(b, 0);
    char name[64] = {};
    ASSERT_EQ(GetSheetNameEngine(b, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "Latin");
    EXPECT_EQ(FreeBook(b), 0);

    // A book the facade makes under a CP932 name ("ｱｲ") carries that name on disk.
    std::string made = dir_.string() + "/\xB1\xB2.xls";
    ASSERT_EQ(facade_->CreateBook(made.data(), 97, 1), 0);
    ASSERT_EQ(facade_->CloseBook(1), 0);
    // Bytes that are no CP932 text name no file, not even one with a replacement character.
    std::string bad = dir_.string() + "/\x81\x20.xls";
    EXPECT_NE(facade_->CreateBook(bad.data(), 97, 1), 0);
    EXPECT_NE(facade_->OpenBook(made.data(), bad.data()), 0) << "the output is not opened in its place";
    std::string kanaTemplate = dir_.string() + "/" + kKanaCp932 + ".xls";
    EXPECT_NE(facade_->OpenBook(bad.data(), kanaTemplate.data()), 0) << "nor the template";
    EXPECT_EQ(Names(), (std::set<std::string>{kKanaUtf8 + ".xls", kLatinUtf8 + ".xls",
                                              "\xEF\xBD\xB1\xEF\xBD\xB2.xls"}));
}

TEST_F(ControlPaths, PagesOfAKanaTemplateInAKanaTemporaryFolder)
{
    BSTR name = BstrFromUtf8((dir_ / (kKanaUtf8 + ".xls")).string());
    c_->put_FileName(name);
    SysFreeString(name);
    ASSERT_EQ(c_->StartFile(), S_OK);
    char kana[] = "Kana", latin[] = "Latin", pages[] = "1";
    EXPECT_EQ(c_->PageBegin(latin, pages), Failure(205)) << "the other book's sheet";
    ASSERT_EQ(c_->PageBegin(kana, pages), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    int pageFiles = 0;
    for (const auto &entry : fs::directory_iterator(temp_))
        pageFiles += entry.path().filename().string().starts_with("SHR");
    EXPECT_EQ(pageFiles, 1) << "the page's workbook lies in the temporary folder";

    // "é" is no CP932 text: the template is refused rather than taken for "ﾃｩ".
    name = BstrFromUtf8((dir_ / (kLatinUtf8 + ".xls")).string());
    c_->put_FileName(name);
    SysFreeString(name);
    EXPECT_EQ(c_->StartFile(), Failure(1));
    EXPECT_NE(c_->PageBegin(kana, pages), S_OK);
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

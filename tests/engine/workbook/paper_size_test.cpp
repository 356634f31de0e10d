// Printer settings stored with a sheet: the paper and form asked for reach the PLS record and read
// back; a printer that is not there changes nothing.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/api/PrinterHooks.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;

namespace
{

// A printer "PDF" whose forms stand where Windows numbers its papers (A4 9, B5 (JIS) 13).
void InstallFakePrinter()
{
    // The lister answers only for "PDF" and fills thirteen forms, so a form's index plus one is
    // its paper number: forms[8] gives A4 9 and forms[12] gives B5 (JIS) 13.
    SetPrinterFormLister([](const std::string &printer, std::vector<std::string> &forms) {
        if (printer != "PDF")
            return false;
        forms.assign(13, "other");
        forms[8] = "A4";
        forms[12] = "B5 (JIS)";
        return true;
    });
    // Any printer name other than an empty one or "PDF" is refused; otherwise the device is "PDF"
    // and the mode is 156 bytes, zero except for the four 16-bit words written below.
    SetPrinterSettingsSource([](const std::string &printer, std::string &device, std::vector<uint8_t> &mode) {
        if (!printer.empty() && printer != "PDF")
            return false;
        device = "PDF";
        mode.assign(156, 0);
        wb::PutU16(mode.data() + 32, 0x401);
        wb::PutU16(mode.data() + 36, 156);
        wb::PutU16(mode.data() + 46, 9);
        wb::PutU16(mode.data() + 54, 1);
        return true;
    });
}

} // namespace

class PaperSize : public BookTest
{
  protected:
    void TearDown() override
    {
        // Both hooks go back to null so no later test finds this printer;
        // WithoutAPrinterNothingIsStored checks the state before it installs one.
        SetPrinterFormLister(nullptr);
        SetPrinterSettingsSource(nullptr);
        BookTest::TearDown();
    }
};

TEST_F(PaperSize, FormAndSizeComeBackFromTheWrittenBook)
{
    InstallFakePrinter();
    for (int version : {97, 95}) {
        SCOPED_TRACE(version);
        const std::string path = Path(std::to_string(version) + ".xls");
        const int b = CreateBookEntry(path.c_str(), 1, version);
        ASSERT_GE(b, 0);
        EXPECT_EQ(SetPaperSizeEngine(b, 0, 2570, 1820, "B5 (JIS)", nullptr), 0);
        // An unknown printer is refused, and the read-back below shows that this failure left the
        // B5 (JIS) settings from the call before it in place.
        EXPECT_EQ(SetPaperSizeEngine(b, 0, 0, 0, "A4", "Nowhere"), EngineCode::errParam);
        ASSERT_EQ(WriteBook(b), 0);

        const int r = ReadBookEntry(path.c_str());
        ASSERT_GE(r, 0);
        int16_t length = 0, width = 0;
        char form[65] = {};
        EXPECT_EQ(GetPaperSizeEngine(r, 0, &length, &width, form), 0);
        EXPECT_EQ(length, 2570);
        EXPECT_EQ(width, 1820);
        EXPECT_STREQ(form, "B5 (JIS)") << "the failed call kept the settings";
        int32_t paper = 0, scale = 0, options = 0;
        EngineRect margins{};
        EXPECT_EQ(GetPageModeEngine(r, 0, &paper, &scale, &options, &margins), 0);
        // B5 (JIS) stands at forms[12], so its paper number is 13.
        EXPECT_EQ(paper, 13);
        EXPECT_EQ(options, 2) << "still portrait";
        EXPECT_EQ(FreeBook(r), 0);
        if (HaveXlrd()) {
            bool ok = false;
            coretest::Run("/usr/bin/python3 -c \"import xlrd,sys; xlrd.open_workbook(sys.argv[1], "
                          "formatting_info=True)\" " +
                              path,
                          ok);
            EXPECT_TRUE(ok) << "xlrd opens the book with its PLS";
        }
    }
}

TEST_F(PaperSize, WithoutAPrinterNothingIsStored)
{
    const int b = CreateBookEntry(Path("n.xls").c_str(), 1, 97);
    ASSERT_GE(b, 0);
    // With no lister installed the form is not found and 256 comes back, the same value stored
    // below for a form the printer lacks.
    EXPECT_EQ(FindPrinterForm("PDF", "A4"), 256);
    EXPECT_EQ(SetPaperSizeEngine(b, 0, 0, 0, "A4", nullptr), EngineCode::errParam);
    EXPECT_FALSE(BookAt(b)->sheets[0].hasPrinterSettings);
    EXPECT_EQ(SetPaperSizeEngine(b, 3, 0, 0, "A4", nullptr), EngineCode::errSheetNo);
    InstallFakePrinter();
    // With the printer present an unknown form is still accepted, and the first 16-bit word of the
    // sheet's setup holds 256.
    EXPECT_EQ(SetPaperSizeEngine(b, 0, 0, 0, "Unknown form", nullptr), 0);
    EXPECT_EQ(wb::GetU16(BookAt(b)->sheets[0].setup.data()), 256);
    EXPECT_EQ(AbandonBook(b), 0);
}
} // namespace KESMAR_UNITY_ID

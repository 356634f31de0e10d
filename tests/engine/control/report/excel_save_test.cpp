// A ledger of five pages from the template saved as one workbook through the control's file
// output, with the engine's automation objects doing the spreadsheet application's part; the
// saved book read back by xlrd.
#include "tests/engine/control/report/ReportTesting.h"

namespace
{

using namespace reporttest;

bool AutomationRegistered()
{
    CLSID clsid;
    return SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &clsid));
}

TEST(ExcelSave, FivePagesOfTheLedgerBecomeOneWorkbook)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the automation objects are not registered in this build";
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    const TempFolder work;
    Control c;
    const std::string tmpl = TemplateCopy(work);
    BSTR name = B(tmpl.c_str());
    c->put_FileName(name);
    SysFreeString(name);
    ASSERT_EQ(c->StartFile(), S_OK);
    for (int n = 1; n <= 5; ++n) {
        std::string sheet = "\x91\xe4\x92\xa0", range = "1-100"; // 台帳
        ASSERT_EQ(c->PageBegin(sheet.data(), range.data()), S_OK);
        IXlsCell *cell = nullptr;
        BSTR target = B("**sekou");
        ASSERT_EQ(c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cell), S_OK);
        SysFreeString(target);
        VariantHolder value(MakeVariant("工事 " + std::to_string(n)));
        EXPECT_EQ(cell->put_Value(value.get()), S_OK);
        cell->Release();
        ASSERT_EQ(c->PageEnd(), S_OK);
    }
    const std::string saved = (work / "ledger.xls").string();
    ASSERT_EQ(c->OutFile(const_cast<char *>(saved.c_str()), 97), S_OK) << c.ErrorMessage();
    const std::string script = "import sys, xlrd\n"
                               "b = xlrd.open_workbook(sys.argv[1])\n"
                               "print(b.nsheets)\n"
                               "for s in b.sheets(): print(s.name, s.cell_value(1, 0))\n";
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + saved + "' 2>&1"),
              "5\n台帳 工事 1\n台帳 (2) 工事 2\n台帳 (3) 工事 3\n台帳 (4) 工事 4\n台帳 (5) 工事 5\n");
}

} // namespace

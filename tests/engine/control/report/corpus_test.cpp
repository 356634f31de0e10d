/*
 * Runs each regular file found under the corpus's xls folder through the control as a template.
 * For each one it writes "x" into A1 of the first sheet and ends the page. A page that succeeds
 * has its new temporary files copied into a work folder, and each copy is mapped back to its
 * source workbook. A page that fails must give an error-style result and a nonzero error number.
 * When xlrd is present, a Python script then checks that each copy reads back "x" at A1.
 */
#include "tests/engine/control/report/ReportTesting.h"

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace
{

using namespace reporttest;

// Every workbook of the corpus as template: the first sheet, a value at A1, Page.End. Each
// succeeds with A1 readable by xlrd or fails with an error number; none crashes or hangs.
TEST(Corpus, EveryWorkbookAsTemplate)
{
    const char *override = std::getenv("KESMAR_CORPUS_DIR"); // a checkout outside the usual layout
    const fs::path corpus = fs::path(override ? override : KESMAR_CORPUS_DIR) / "xls";
    // A missing corpus skips the test rather than failing it.
    if (!fs::exists(corpus))
        GTEST_SKIP() << "no corpus";
    const TempFolder work;
    Control c;
    IXlsObject *facade = nullptr;
    c->GetXlsObject(&facade);
    int made = 0, refused = 0;
    std::vector<std::string> copies;
    std::map<std::string, std::string> sources;
    for (const auto &entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        std::string path = entry.path().string();
        // Stays "Sheet1" when the facade cannot read the book; otherwise GetSheetName overwrites
        // it with the first sheet's name, within the 128 bytes.
        char sheet[128] = "Sheet1";
        if (facade->ReadBook(path.data()) == 0) {
            facade->GetSheetName(0, sheet, sizeof sheet);
            facade->CloseBook(0);
        }
        BSTR name = B(path.c_str());
        c->put_FileName(name);
        SysFreeString(name);
        ASSERT_EQ(c->StartFile(), S_OK);
        // Snapshot taken before the page, so the files that are new after PageEnd are the ones
        // this page produced.
        const std::set<std::string> before = TempFiles();
        char pages[] = "1";
        HRESULT hr = c->PageBegin(sheet, pages);
        if (hr == S_OK) {
            IXlsCell *cell = nullptr;
            BSTR a1 = B("A1");
            c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
            SysFreeString(a1);
            VariantHolder value(MakeVariant("x"));
            hr = cell->put_Value(value.get());
            cell->Release();
            // PageEnd runs even when put_Value failed, so the page is closed either way; the
            // put_Value failure is the one reported.
            const HRESULT end = c->PageEnd();
            if (hr == S_OK)
                hr = end;
        }
        if (hr == S_OK) {
            ++made;
            for (const std::string &file : TempFiles())
                if (!before.count(file)) {
                    // Named after the running count, so the third workbook that succeeds gives
                    // "3.xls".
                    const fs::path copy = work.path() / (std::to_string(made) + ".xls");
                    fs::copy_file(file, copy);
                    copies.push_back(copy.string());
                    sources[copy.string()] = path;
                }
        } else {
            ++refused;
            // Only the top four bits are checked: 0xA1234567 passes, E_FAIL (0x80004005) does not.
            EXPECT_EQ(static_cast<ULONG>(hr) & 0xF0000000u, 0xA0000000u) << path;
            EXPECT_GT(c.ErrorNo(), 0) << path;
        }
    }
    std::cout << "corpus: " << made << " made, " << refused << " refused\n";
    EXPECT_GT(made, 0);
    if (!HaveXlrd())
        return;
    // Arguments come in pairs of copy then source; a pair is skipped when xlrd cannot open the
    // source, and each copy whose A1 is not 'x' is printed.
    std::ofstream(work.path() / "a1.py") << "import sys, xlrd\n"
                                            "args = sys.argv[1:]\n"
                                            "for p, source in zip(args[0::2], args[1::2]):\n"
                                            "    try:\n"
                                            "        xlrd.open_workbook(source).sheet_by_index(0)\n"
                                            "    except Exception:\n"
                                            "        continue  # xlrd cannot read the template itself\n"
                                            "    try:\n"
                                            "        s = xlrd.open_workbook(p).sheet_by_index(0)\n"
                                            "        ok = s.cell_value(0, 0) == 'x'\n"
                                            "    except Exception:\n"
                                            "        ok = False\n"
                                            "    if not ok: print(p)\n";
    std::string command = "/usr/bin/python3 '" + (work.path() / "a1.py").string() + "'";
    for (const std::string &copy : copies)
        command += " '" + copy + "' '" + sources[copy] + "'";
    // Stderr is discarded; stdout lines are the failing copies.
    std::istringstream failed(RunCommand(command + " 2>/dev/null"));
    for (std::string copy; std::getline(failed, copy);)
        if (sources.count(copy)) // xlrd's own remarks are passed over
            ADD_FAILURE() << "A1 not read back from the page of " << sources[copy];
}

} // namespace

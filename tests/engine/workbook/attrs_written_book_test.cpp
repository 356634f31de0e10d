// Books filled through the value, format, width, height, break and page-setup operations are
// written and read back by xlrd, an outside reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/FontsFormats.h"
#include "engine/workbook/api/PageSetup.h"
#include "engine/workbook/api/Workbook.h"
#include "tests/engine/workbook/core_test_support.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
namespace
{

// The interpreter both helpers run.
const char *kPython = "/usr/bin/python3";

// Sheet 0 of the workbook as xlrd sees it, one "key value" line each: cells as
// "cell r,c type hex-of-cp932-text-or-number", merged ranges, column widths, row 3's height and
// whether the font of A1 is bold.
std::map<std::string, std::string> readWithXlrd(const std::string &path)
{
    std::map<std::string, std::string> out;
    // formatting_info=True makes xlrd load colinfo_map, rowinfo_map and the XF and font lists that
    // the script reads.
    const std::string script =
        "import sys,xlrd\n"
        "b=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
        "s=b.sheet_by_index(0)\n"
        "for r in range(s.nrows):\n"
        "  for c in range(s.ncols):\n"
        "    v=s.cell(r,c)\n"
        "    if v.ctype==1: print('cell%d,%d'%(r,c),'t'+v.value.encode('cp932','replace').hex())\n"
        "    elif v.ctype==2: print('cell%d,%d'%(r,c),'n%r'%v.value)\n"
        "for m in s.merged_cells: print('merge%d,%d,%d,%d'%m,'1')\n"
        "for c in range(12):\n"
        "  i=s.colinfo_map.get(c)\n"
        "  print('width%d'%c,i.width if i else 'none')\n"
        "print('height3',s.rowinfo_map[3].height if 3 in s.rowinfo_map else 'none')\n"
        "print('bold',b.font_list[b.xf_list[s.cell_xf_index(0,0)].font_index].bold)\n";
    // The script goes inside double quotes and the path inside single quotes; 2>&1 sends error
    // text into the captured output.
    const std::string command = std::string(kPython) + " -c \"" + script + "\" '" + path + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        text.append(buf, n);
    pclose(pipe);
    std::istringstream lines(text);
    std::string key, value;
    // Each output line is read as one whitespace-separated key and value, which is why the script
    // prints no spaces inside a value.
    while (lines >> key >> value)
        out[key] = value;
    // When nothing could be parsed, the raw output is kept under "error" for the test's message.
    if (out.empty())
        out["error"] = text;
    return out;
}

std::string hexOf(const std::string &s)
{
    static const char *digits = "0123456789abcdef";
    // The leading "t" matches the script's marker for text cells, and the digits are lowercase
    // like Python's hex().
    std::string out = "t";
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool xlrdAvailable()
{
    // Needs both the interpreter and a successful import of xlrd.
    return std::filesystem::exists(kPython) &&
           std::system((std::string(kPython) + " -c 'import xlrd' 2>/dev/null").c_str()) == 0;
}

// The page-setup records of the first sheet as the writer put them into the stream.
void checkPageSetupRecords(const std::string &path, bool biff8, const std::string &heading)
{
    // The stream is named "Workbook" in BIFF8 files and "Book" in BIFF5/7 files.
    const auto records = coretest::Records(coretest::ReadStream(path, biff8 ? "Workbook" : "Book"));
    int bofs = 0;
    bool header = false, setup = false, left = false, hBreak = false, vBreak = false;
    for (const coretest::Record &r : records) {
        if (r.opcode == wb::op::kBof)
            ++bofs;
        // The first BOF opens the workbook globals and the second opens sheet 0; records from the
        // third BOF on belong to the next sheet and are skipped.
        if (bofs != 2)
            continue;
        const uint8_t *d = r.body.data();
        if (r.opcode == wb::op::kHeader) {
            header = true;
            // The left, centre and right parts given to SetHeaderFooterEngine, with their &L, &C
            // and &R codes.
            const std::string text = "&LL&C" + heading + "&R&P";
            if (biff8) {
                EXPECT_EQ(d[2], 1) << "a Japanese header is stored as UTF-16";
                // The count is in characters: 15 bytes, less 3 for the three two-byte characters
                // of the heading, gives 12.
                EXPECT_EQ(wb::GetU16(d), text.size() - 3);
            } else {
                // A BIFF5/7 header is a 1-byte length followed by the bytes, so the length byte is
                // skipped.
                EXPECT_EQ(std::string(r.body.begin() + 1, r.body.end()), text);
            }
        } else if (r.opcode == wb::op::kSetup) {
            setup = true;
            // 80 and 3 are the values passed to SetPageMode2Engine.
            EXPECT_EQ(wb::GetU16(d + 2), 80u);
            EXPECT_EQ(wb::GetU16(d + 4), 3u);
            EXPECT_EQ(wb::GetU16(d + 10) & 0x82, 0x80u) << "landscape, first page number used";
            // Margins are stored in inches, and multiplying by 25.4 gives millimetres.
            EXPECT_NEAR(wb::GetDouble(d + 16) * 25.4, 13, 1e-9);
        } else if (r.opcode == wb::op::kLeftMargin) {
            left = true;
            EXPECT_NEAR(wb::GetDouble(d) * 25.4, 10, 1e-9);
        } else if (r.opcode == wb::op::kHorizontalPageBreaks) {
            hBreak = true;
            // A count of 1, then the break's row 10.
            EXPECT_EQ(wb::GetU16(d), 1u);
            EXPECT_EQ(wb::GetU16(d + 2), 10u);
        } else if (r.opcode == wb::op::kVerticalPageBreaks) {
            vBreak = true;
            // d + 2 skips the count to the first break's field.
            EXPECT_EQ(wb::GetU16(d + 2), 3u);
        }
    }
    EXPECT_TRUE(header && setup && left && hBreak && vBreak) << header << setup << left << hBreak << vBreak;
}

TEST(WrittenBook, XlrdReadsWhatTheOperationsPut)
{
    if (!xlrdAvailable())
        GTEST_SKIP() << "xlrd is not available";
    const std::string heading = "\x8c\xa9\x8f\x6f\x82\xb5"; // 見出し
    const std::string longText(10000, 'x');
    const TempFolder tmp;
    for (int version : {97, 95}) {
        // Version 95 writes the BIFF5/7 form; version 97 writes BIFF8.
        const bool biff8 = version != 95;
        const std::string path = tmp / ("written_" + std::to_string(version) + ".xls");
        const int b = CreateBookEntry(path.c_str(), 2, version);
        ASSERT_GE(b, 0);

        ASSERT_EQ(PutCellString(b, 0, 0, 0, heading.c_str()), 0);
        ASSERT_EQ(PutCellLong(b, 0, 1, 0, 42), 0);
        ASSERT_EQ(PutCellDouble(b, 0, 2, 0, 3.25), 0);
        ASSERT_EQ(PutCellLong(b, 0, 4, 0, 600000000), 0);
        // The leading apostrophe keeps "007" as text, which reads back without the apostrophe at
        // (1,0).
        ASSERT_EQ(PutCellString(b, 0, 0, 1, "'007"), 0);
        ASSERT_EQ(PutCellString(b, 0, 0, 2, longText.c_str()), 0);
        // The same text again, which is expected to reuse its shared string.
        ASSERT_EQ(PutCellString(b, 0, 1, 1, heading.c_str()), 0);

        XfRequest bold;
        ResetXfRequest(&bold);
        // The argument order is sheet, first column, first row, last column, last row, so bold
        // covers columns 0 to 2 of row 0, including the A1 that xlrd checks.
        bold.font = static_cast<int16_t>(FindOrAddFont(b, nullptr, -1.0, 0, kFontBold, 0));
        ASSERT_EQ(ApplyXfToRange(b, 0, 0, 0, 2, 0, &bold), 0);
        XfRequest merge;
        ResetXfRequest(&merge);
        merge.merge = 1;
        merge.hAlign = 2;
        // Columns 0 to 2 of rows 5 and 6; xlrd reports this range half-open as 5,7,0,3.
        ASSERT_EQ(ApplyXfToRange(b, 0, 0, 5, 2, 6, &merge), 0);
        ASSERT_EQ(PutCellString(b, 0, 0, 5, "merged"), 0);

        // Columns 0 to 9 get 1000, then 2 to 4 get 1500; column 7 gets 0, which hides it.
        ASSERT_EQ(PutColWidthEngine(b, 0, 0, 9, 1000), 0);
        ASSERT_EQ(PutColWidthEngine(b, 0, 2, 4, 1500), 0);
        ASSERT_EQ(PutColWidthEngine(b, 0, 7, 7, 0), 0);
        // Read back as 600: 30 points at 20 twips per point.
        ASSERT_EQ(PutRowHeightEngine(b, 0, 3, 30.0), 0);
        ASSERT_EQ(PutBreakEngine(b, 0, 2, 3, 10, 1), 0);
        ASSERT_EQ(SetMargin2Engine(b, 0, 10, 10, 30, 30, -1, -1), 0);
        ASSERT_EQ(SetPageMode2Engine(b, 0, 0, 80, -2, -2, 9, -2, 3), 0);
        ASSERT_EQ(SetHeaderFooterEngine(b, 0, "L", heading.c_str(), "&P", 0), 0);
        ASSERT_EQ(WriteBook(b), 0);

        checkPageSetupRecords(path, biff8, heading);
        std::map<std::string, std::string> got = readWithXlrd(path);
        ASSERT_EQ(got.count("error"), 0u) << got["error"];
        EXPECT_EQ(got["cell0,0"], hexOf(heading)) << version;
        EXPECT_EQ(got["cell0,1"], "n42.0");
        EXPECT_EQ(got["cell0,2"], "n3.25");
        EXPECT_EQ(got["cell0,4"], "n600000000.0");
        EXPECT_EQ(got["cell1,0"], hexOf("007"));
        EXPECT_EQ(got["cell1,1"], hexOf(heading)) << "an equal text read back through a shared string";
        // A BIFF5/7 cell holds at most 255 characters, so only the first 255 come back.
        EXPECT_EQ(got["cell2,0"], hexOf(biff8 ? longText : longText.substr(0, 255)));
        EXPECT_EQ(got["cell5,0"], hexOf("merged"));
        EXPECT_EQ(got["bold"], "1");
        if (biff8) {
            EXPECT_EQ(got["merge5,7,0,3"], "1");
        }
        EXPECT_EQ(got["width0"], "2719");
        EXPECT_EQ(got["width2"], "3999");
        EXPECT_EQ(got["width4"], "3999");
        EXPECT_EQ(got["width5"], "2719");
        EXPECT_EQ(got["width7"], "2719") << "hidden, the width kept";
        // Column 10 lies outside every width range and has no COLINFO.
        EXPECT_EQ(got["width10"], "none");
        EXPECT_EQ(got["height3"], "600");
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID

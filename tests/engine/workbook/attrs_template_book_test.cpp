// Attribute operations on a book opened from the photo-ledger template: column widths over the
// template's own COLINFO records, and marker texts in a template book and in another open book.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/Workbook.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using wb::GetU16;

// Each test is skipped by SetUp when this file is absent.
const std::string kTemplate = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";

struct ColumnLook {
    // The three 16-bit fields that follow the first and last column in a COLINFO body, at offsets
    // 4, 6 and 8.
    uint16_t width, xf, options;
    bool operator==(const ColumnLook &o) const
    {
        return width == o.width && xf == o.xf && options == o.options;
    }
};

// What each column's COLINFO says, checking on the way that the records are sorted and that no
// two of them cover one column.
std::vector<std::optional<ColumnLook>> columnLooks(const SheetData &sheet)
{
    // One slot per column; a column that no record covers stays empty.
    std::vector<std::optional<ColumnLook>> looks(256);
    int previousLast = -1;
    for (const RecordEntry *e = sheet.ColInfoList.First(); e != nullptr; e = e->next) {
        const uint8_t *d = e->Data();
        // last is capped at 255, so a record reaching further still indexes inside the vector.
        const int first = GetU16(d), last = std::min<int>(GetU16(d + 2), 255);
        // Each record must start after the last column of the one before, which keeps the records
        // sorted and disjoint.
        EXPECT_GT(first, previousLast) << "COLINFO records overlap or are out of order";
        previousLast = last;
        for (int c = first; c <= last; ++c)
            looks[c] = ColumnLook{GetU16(d + 4), GetU16(d + 6), GetU16(d + 8)};
    }
    return looks;
}

class TemplateBook : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kTemplate))
            GTEST_SKIP() << "no template";
    }
    std::string Path(const char *name) const { return (dir_ / name).string(); }

    TempFolder tmp_;
    // Members are initialised in declaration order, so tmp_ exists before dir_ reads its path.
    std::filesystem::path dir_ = tmp_.path();
};

TEST_F(TemplateBook, ColumnWidthsFollowAColumnByColumnModel)
{
    // The template is opened with a separate output path; a negative result means the book could
    // not be opened.
    const int b = OpenBookEngine(kTemplate.c_str(), Path("widths.xls").c_str());
    ASSERT_GE(b, 0);
    SheetData &sheet = BookAt(b)->sheets[0];
    sheet.standardWidthColumns.fill(0);
    std::vector<std::optional<ColumnLook>> model = columnLooks(sheet);
    const double fontHeight = BookAt(b)->defaultFontHeight;

    // A fixed seed makes every run take the same 300 steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(20261212);
    for (int step = 0; step < 300; ++step) {
        // first and last are drawn separately and may come out reversed; the model loop covers min
        // to max, which holds a reversed range to the same columns.
        int first = static_cast<int>(random() % 256), last = static_cast<int>(random() % 256);
        // Half of the steps use narrow ranges of up to 6 columns, capped at column 255.
        if (random() % 2)
            last = std::min(255, first + static_cast<int>(random() % 6));
        // One step in five asks for width 0; the others ask for 0 to 3999.
        const int width = random() % 5 == 0 ? 0 : static_cast<int>(random() % 4000);
        ASSERT_EQ(PutColWidthEngine(b, 0, first, last, width), 0);
        const int rounded = RoundColumnWidth(width);
        for (int c = std::min(first, last); c <= std::max(first, last); ++c) {
            // A column with no record gets a new one with xf 15 and options 1 for a zero width or
            // 2 otherwise. On a covered column, a nonzero width replaces only the width, while
            // zero sets bit 0 and keeps the old width.
            if (!model[c]) {
                model[c] =
                    ColumnLook{ColumnWidthUnits(rounded, fontHeight), 15, uint16_t(rounded == 0 ? 1 : 2)};
            } else if (rounded != 0) {
                model[c]->width = ColumnWidthUnits(rounded, fontHeight);
            } else {
                model[c]->options |= 1;
            }
        }
        // The whole model is compared after every step, so each split or merge of records must
        // leave every column right.
        ASSERT_EQ(columnLooks(sheet), model) << "after step " << step;
    }
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(TemplateBook, MarkerTextsAreBlankedOnlyInTheTemplateBook)
{
    const int filled = OpenBookEngine(kTemplate.c_str(), Path("filled.xls").c_str());
    ASSERT_GE(filled, 0);
    const int created = CreateBookEntry(Path("created.xls").c_str(), 1, 97);
    ASSERT_GE(created, 0);

    // The same "**" text is expected to leave a BLANK cell in the template book but a LABELSST
    // cell in the newly created book.
    ASSERT_EQ(PutCellString(filled, 0, 30, 200, "**marker"), 0);
    ASSERT_EQ(PutCellString(created, 0, 0, 0, "**marker"), 0);
    EXPECT_EQ(BookAt(filled)->sheets[0].CellList.Last()->opcode, wb::op::kBlank);
    EXPECT_EQ(BookAt(created)->sheets[0].CellList.Last()->opcode, wb::op::kLabelSst);

    EXPECT_EQ(CloseBookEngine(filled), 0);
    // Once the template book is closed, the created book still stores such texts as shared strings
    // and can be written.
    ASSERT_EQ(PutCellString(created, 0, 1, 0, "**after"), 0);
    EXPECT_EQ(BookAt(created)->sheets[0].CellList.Last()->opcode, wb::op::kLabelSst);
    EXPECT_EQ(WriteBook(created), 0);
}

// Texts put into a book made from the template join the template's shared strings; every cell
// reads back as what was put, the template's own title included.
TEST_F(TemplateBook, TextsJoinTheTemplatesSharedStrings)
{
    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no python";
    const std::string out = Path("texts.xls");
    const int b = OpenBookEngine(kTemplate.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    const std::string title = "\x8d\x48 \x8e\x96 \x8e\xca \x90\x5e \x91\xe4 \x92\xa0"; // 工 事 写 真 台 帳
    // The 9000-byte text is longer than one record body can hold, and 40 short texts follow it.
    std::vector<std::string> texts = {title, "\x8c\xa9\x8f\x6f\x82\xb5", "plain", std::string(9000, 'z')};
    for (int i = 0; i < 40; ++i)
        texts.push_back("row " + std::to_string(i));
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(PutCellString(b, 0, 5, 100 + static_cast<int>(i), texts[i].c_str()), 0);
    ASSERT_EQ(CloseBookEngine(b), 0);

    // The script prints cell (0,0), the template's title, and then column 5 from row 100 to the
    // last row, each text re-encoded to CP932 and printed as hex, so the bytes are compared
    // exactly.
    const std::string command =
        "/usr/bin/python3 -c \"import sys,xlrd\n"
        "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "print(s.cell_value(0,0).encode('cp932').hex())\n"
        "for r in range(100,s.nrows): print(s.cell_value(r,5).encode('cp932').hex())\n\" '" +
        out + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        text.append(buf, n);
    // Only a missing xlrd skips the test; any other failure is left to show up as a mismatch.
    if (pclose(pipe) != 0 && text.find("No module named") != std::string::npos)
        GTEST_SKIP() << "xlrd is not available";
    auto hex = [](const std::string &s) {
        static const char *digits = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s)
            h += {digits[c >> 4], digits[c & 15]};
        return h;
    };
    // Expected output: the title from (0,0), then each text in the order it was put.
    std::string expected = hex(title) + "\n";
    for (const std::string &t : texts)
        expected += hex(t) + "\n";
    EXPECT_EQ(text, expected);
}

} // namespace
} // namespace KESMAR_UNITY_ID

// Header and footer codes beside LibreOffice: a book whose sheets carry header and footer codes
// and run over several pages, printed to PDF by LibreOffice; every page's text (pdftotext) holds
// the sections that ExpandHeadFoot gives for that page.
#include "engine/view/HeadFoot.h"
#include "engine/workbook/HeaderSections.h"
#include "engine/workbook/api/Workbook.h"

#include "platform/text/text.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

std::string Output(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// The expansion as printed text: style, font and size markers go.
std::string Printed(const std::string &expanded)
{
    std::string out;
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        const unsigned char c = expanded[i];
        if (c == 6 || c == 7)
            ++i;
        else if (c == 9)
            i += 8;
        else if (c == 8)
            i = expanded.find('\0', i);
        else
            out += char(c);
    }
    return text::fromCp932(out);
}

// pdftotext guesses spaces from the gaps between glyphs, and a proportional face's narrow space
// (IPAPGothic's, where the template's faces are mapped to it) gives "1/5" for "1 / 5": the texts
// are compared without their spaces.
std::string WithoutSpaces(std::string text)
{
    std::erase(text, ' ');
    return text;
}

struct Sheet {
    const char *name;
    const char *rowText; // tells the sheet's pages apart
    int rows;
    const char *header;
    const char *footer;
};

// &P+n (LibreOffice ignores the offset), &q (it drops the letter) and &D (its own date form)
// are left out: those are where the two are meant to differ.
const Sheet kSheets[] = {
    {"工事写真", "photo row", 130, "&L&A&C&P / &N&R&B報告&B", "&Cページ &P"},
    {"Summary", "summary row", 70, "&Lleft &&&Cmiddle", "&L&N pages&RSheet &A"},
};

TEST(HeadFootLibreOffice, EveryPageShowsItsSections)
{
    if (std::system("command -v soffice >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    const TempFolder tmp;
    const auto &dir = tmp.path();
    const std::string book = (dir / "pages.xls").string();
    const int b = CreateBookEntry(book.c_str(), int(std::size(kSheets)), 97);
    ASSERT_GE(b, 0);
    for (int s = 0; s < int(std::size(kSheets)); ++s) {
        const Sheet &sheet = kSheets[s];
        ASSERT_EQ(PutSheetNameEngine(b, s, text::toCp932(sheet.name).c_str()), 0);
        const std::string header = text::toCp932(sheet.header);
        const std::string footer = text::toCp932(sheet.footer);
        const auto hs = SplitHeaderSections(header);
        const auto fs = SplitHeaderSections(footer);
        auto body = [](const std::string &part) { return part.size() >= 2 ? part.substr(2) : part; };
        ASSERT_EQ(SetHeaderFooterEngine(b, s, body(hs.left).c_str(), body(hs.center).c_str(),
                                        body(hs.right).c_str(), 0),
                  0);
        ASSERT_EQ(SetHeaderFooterEngine(b, s, body(fs.left).c_str(), body(fs.center).c_str(),
                                        body(fs.right).c_str(), 1),
                  0);
        for (int r = 0; r < sheet.rows; ++r)
            ASSERT_EQ(PutCellString(b, s, 0, r, (sheet.rowText + (" " + std::to_string(r + 1))).c_str()), 0);
    }
    ASSERT_EQ(WriteBook(b), 0);
    FreeBook(b);

    ASSERT_TRUE(ConvertWithLibreOffice(dir, {"pages.xls"}, "pdf", {.ipaFaces = false}));
    const std::string all = Output("pdftotext -layout '" + (dir / "pages.pdf").string() + "' -");
    std::vector<std::string> pages;
    for (std::size_t start = 0, ff; (ff = all.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(all.substr(start, ff - start));
    ASSERT_GE(pages.size(), 4u) << all;

    // Pages are numbered across the whole output.
    const int count = int(pages.size());
    int checked = 0;
    for (int page = 0; page < count; ++page) {
        const std::string printed = WithoutSpaces(pages[page]);
        const Sheet *sheet = nullptr;
        for (const Sheet &candidate : kSheets)
            if (printed.find(WithoutSpaces(candidate.rowText)) != std::string::npos)
                sheet = &candidate;
        ASSERT_NE(sheet, nullptr) << printed;
        for (const char *text : {sheet->header, sheet->footer})
            for (int section = 0; section < 3; ++section) {
                const std::string want = WithoutSpaces(Printed(view::ExpandHeadFoot(
                    section, page + 1, count, text::toCp932(sheet->name), text::toCp932(text))));
                if (want.empty())
                    continue;
                EXPECT_NE(printed.find(want), std::string::npos)
                    << "page " << page + 1 << " lacks \"" << want << "\":\n"
                    << printed;
                ++checked;
            }
    }
    std::printf("headers and footers: %d sections on %d pages agree with LibreOffice\n", checked, count);
}

} // namespace
} // namespace KESMAR_UNITY_ID

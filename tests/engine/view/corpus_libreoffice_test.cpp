// Corpus books that others wrote, printed to PDF by LibreOffice and by tools/xlsview: the words of
// LibreOffice's print (pdftotext) are in ours. Layout may differ; lost rows, blank pages and wrong
// dates may not.
#include "platform/text/text.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

namespace fs = std::filesystem;

// How often each word of the PDF's text occurs; "###", a number too wide for its column, is left
// out, and so are words without a letter unless `numbers` (number formats read the locale, and
// LibreOffice's General shows more digits than the workbook program's), and words with a
// character that code page 932 lacks (the engine's texts are code page 932: such a character
// prints as "?").
std::map<std::string, int> Words(const fs::path &pdf, bool numbers)
{
    std::map<std::string, int> counts;
    std::istringstream text(CommandOutput("pdftotext -enc UTF-8 '" + pdf.string() + "' - 2>/dev/null"));
    for (std::string word; text >> word;) {
        const bool hashes = word.find_first_not_of('#') == std::string::npos;
        const bool letters =
            std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
        if (!hashes && (numbers || letters) && text::fitsCp932(word))
            ++counts[word];
    }
    return counts;
}

struct CorpusBook {
    const char *path; // under the corpus's xls folder
    bool numbers;
    // Words of LibreOffice's print that ours may lack: LibreOffice carries a text that runs past
    // a page's right edge on to the next page, which ours cuts at the printable edge.
    int carriedOver;
    // Each word counts once, however often LibreOffice prints it: for books with merged areas
    // across a page's edge. LibreOffice draws such an area's whole text on every page the area
    // is on, clipped to the page, and pdftotext reads the clipped part too; ours draws each line
    // on the page it falls on, so a word LibreOffice "prints" twice prints once.
    bool once = false;
};

TEST(CorpusBesideLibreOffice, EveryWordLibreOfficePrintsIsPrinted)
{
    const fs::path corpus = fs::path(KESMAR_CORPUS_DIR) / "xls";
    if (!fs::exists(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    if (!LibreOfficeInstalled() || std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    const std::string xlsview = std::string(KESMAR_BINARY_DIR) + "/tools/xlsview/xlsview";
    const CorpusBook books[] = {
        // Rows that keep the sheet's default height (the ROW record says so instead of a height):
        // the title "... Drivers with Miles" runs past its page.
        {"poi/45322.xls", false, 3},
        // Dates of the 1904 date system.
        {"libxls/dates-1904.xls", true, 0},
        // Texts that begin or end with a TAB.
        {"libxls/whitespace-xls.xls", false, 0},
        // Merged areas across a page's right edge ("Cases" over I9:Q9, "Current Year" over
        // O10:Q10, "Year To Date" over O75:Q75): their texts print where their columns print.
        // LibreOffice's pages are narrower: it cuts texts at their edges that ours prints whole,
        // and pdftotext reads the pieces ("Availab", "plete)", "ssed") as words of their own.
        {"poi/43493.xls", true, 5, true},
        // Merged areas across pages' bottom edges (A149:A152 and the areas beside it, and more in A):
        // each line of their texts prints on the page it falls on. LibreOffice breaks long words in
        // narrow cells elsewhere ("desenvolvim", "Avaliar/imp"), runs words of a wrapped text
        // together, names the file in the footer where ours prints "(FileName)", and gives the
        // pieces of texts it cuts at a page's edge as words of their own.
        {"poi/29982.xls", false, 50, true},
        // The area D3:Q3 across the right edge of the page of columns A to D: its text prints on
        // the pages of its columns, each the part over them. LibreOffice prints today's date in
        // its own form, and the pieces of texts it cuts at a page's edge as words of their own
        // ("UPLO", "shee", "mobile-phone-in").
        {"poi/Basic_Expense_Template_2011.xls", false, 17, true},
    };
    // All books printed by one LibreOffice (a start costs more than the books).
    const TempFolder tmp;
    std::vector<std::string> files;
    for (const CorpusBook &book : books) {
        const fs::path name = fs::path(book.path).filename();
        fs::copy_file(corpus / book.path, tmp.path() / name);
        files.push_back(name.string());
    }
    const ::testing::AssertionResult printed = ConvertWithLibreOffice(tmp.path(), files, "pdf");
    for (const CorpusBook &book : books) {
        SCOPED_TRACE(book.path);
        const fs::path name = fs::path(book.path).filename();
        const fs::path theirs = tmp.path() / fs::path(name).replace_extension(".pdf");
        ASSERT_TRUE(fs::exists(theirs)) << printed.message();
        const fs::path ours = tmp.path() / name.stem().concat("-ours.pdf");
        ASSERT_EQ(std::system(("'" + xlsview + "' --pdf '" + ours.string() + "' '" +
                               (tmp.path() / name).string() + "' >/dev/null")
                                  .c_str()),
                  0);
        const std::map<std::string, int> theirWords = Words(theirs, book.numbers);
        const std::map<std::string, int> ourWords = Words(ours, book.numbers);
        ASSERT_FALSE(theirWords.empty());
        int missing = 0;
        std::string missed;
        for (const auto &[word, count] : theirWords) {
            const auto found = ourWords.find(word);
            const int ours = found == ourWords.end() ? 0 : found->second;
            const int lacking = book.once ? (ours == 0 ? 1 : 0) : count - ours;
            if (lacking > 0) {
                missing += lacking;
                if (missed.size() < 400)
                    missed += " " + word + " x" + std::to_string(lacking);
            }
        }
        EXPECT_LE(missing, book.carriedOver) << "missing:" << missed;
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID

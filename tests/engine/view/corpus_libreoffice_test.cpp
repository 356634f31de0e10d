// Corpus books that others wrote, printed to PDF by LibreOffice and by tools/xlsview: the words of
// LibreOffice's print (pdftotext) are in ours. Layout may differ; lost rows, blank pages and wrong
// dates may not.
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

namespace KESMAR_UNITY_ID
{
namespace
{

namespace fs = std::filesystem;

// How often each word of the PDF's text occurs; "###", a number too wide for its column, is left
// out, and so are words without a letter unless `numbers` (number formats read the locale, and
// LibreOffice's General shows more digits than the workbook program's).
std::map<std::string, int> Words(const fs::path &pdf, bool numbers)
{
    std::map<std::string, int> counts;
    std::istringstream text(CommandOutput("pdftotext -enc UTF-8 '" + pdf.string() + "' - 2>/dev/null"));
    for (std::string word; text >> word;) {
        const bool hashes = word.find_first_not_of('#') == std::string::npos;
        const bool letters =
            std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
        if (!hashes && (numbers || letters))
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
    };
    for (const CorpusBook &book : books) {
        SCOPED_TRACE(book.path);
        const TempFolder tmp;
        const fs::path name = fs::path(book.path).filename();
        fs::copy_file(corpus / book.path, tmp.path() / name);
        ASSERT_TRUE(ConvertWithLibreOffice(tmp.path(), name.string()));
        const fs::path theirs = tmp.path() / name.stem().concat(".pdf");
        const fs::path ours = tmp.path() / "ours.pdf";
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
            const int lacking = count - (found == ourWords.end() ? 0 : found->second);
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

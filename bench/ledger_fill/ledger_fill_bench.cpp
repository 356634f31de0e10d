// Ledger pages the way the report control makes them: for each page, open a copy of the template
// through the engine, put the 53 ledger variables on the sheet "台帳", write the copy.
//   bench_ledger_fill TEMPLATE OUTDIR PAGES
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/ledger_fill/LedgerValues.h"
#include "bench/ledger_fill/Measure.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"

namespace
{

// The values in the engine's text encoding.
std::vector<std::pair<std::string, std::string>> LedgerValuesCp932()
{
    auto v = LedgerValues();
    for (auto &[name, value] : v)
        value = text::toCp932(value);
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_ledger_fill TEMPLATE OUTDIR PAGES\n");
        return 64;
    }
    const std::filesystem::path tmpl = argv[1], dir = argv[2];
    const int pages = std::atoi(argv[3]);
    const auto values = LedgerValuesCp932();

    PageLoopTimer timer;
    for (int page = 0; page < pages; ++page) {
        const std::string out = (dir / ("page" + std::to_string(page) + ".xls")).string();
        const int book = OpenBookEngine(tmpl.c_str(), out.c_str());
        if (book < 0) {
            std::fprintf(stderr, "page %d: OpenBookEngine answered %d\n", page + 1, book);
            return 1;
        }
        for (const auto &[name, value] : values) {
            const int put = PutVariableString(book, 0, name.c_str(), 0, 0, value.c_str());
            if (put < 0) {
                std::fprintf(stderr, "page %d: PutVariableString %s answered %d\n", page + 1, name.c_str(),
                             put);
                return 1;
            }
        }
        const int closed = CloseBookEngine(book);
        if (closed != 0) {
            std::fprintf(stderr, "page %d: CloseBookEngine answered %d\n", page + 1, closed);
            return 1;
        }
    }
    timer.Report(pages);
    return 0;
}

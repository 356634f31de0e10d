// The floor of the ledger-fill benchmark: the template file copied once per page, which every
// page of the engine does before it reads and rewrites the copy.
//   bench_copy_floor TEMPLATE OUTDIR PAGES
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ledger_fill/Measure.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_copy_floor TEMPLATE OUTDIR PAGES\n");
        return 64;
    }
    const std::filesystem::path tmpl = argv[1], dir = argv[2];
    const int pages = std::atoi(argv[3]);
    PageLoopTimer timer;
    for (int page = 0; page < pages; ++page)
        std::filesystem::copy_file(tmpl, dir / ("page" + std::to_string(page) + ".xls"),
                                   std::filesystem::copy_options::overwrite_existing);
    timer.Report(pages);
    return 0;
}

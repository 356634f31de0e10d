// The floor of the ledger-fill benchmark: the template file copied once per page, and each copy
// flushed as many times as the engine flushes each page it writes (counted by bench/ledger_fill/run).
//   bench_copy_floor TEMPLATE OUTDIR PAGES [FLUSHES_PER_PAGE]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ledger_fill/Measure.h"

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: bench_copy_floor TEMPLATE OUTDIR PAGES [FLUSHES_PER_PAGE]\n");
        return 64;
    }
    const std::filesystem::path tmpl = argv[1], dir = argv[2];
    const int pages = std::atoi(argv[3]);
    const int flushes = argc == 5 ? std::atoi(argv[4]) : 0;
    PageLoopTimer timer;
    for (int page = 0; page < pages; ++page) {
        const std::filesystem::path out = dir / ("page" + std::to_string(page) + ".xls");
        std::filesystem::copy_file(tmpl, out, std::filesystem::copy_options::overwrite_existing);
        if (flushes > 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
            for (int i = 0; i < flushes && fd >= 0; ++i)
                static_cast<void>(::fsync(fd));
            if (fd >= 0)
                ::close(fd);
        }
    }
    timer.Report(pages);
    return 0;
}

// The intake conversion in-process: every file of SRC brought into the photograph form in DEST,
// one at a time as the import does. Prints the per-image median and the process's peak memory
// for bench/intake/run.
#include "main/intake/ResizeModule.h"

#include "platform/fs/fs.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_intake SRC DEST\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path source = argv[1], dest = argv[2];
    files::createFolders(dest);
    const std::vector<std::string> names = files::listFiles(source, "*");
    std::vector<double> ms;
    long refused = 0;
    const auto all = std::chrono::steady_clock::now();
    for (const std::string &name : names) {
        const auto start = std::chrono::steady_clock::now();
        const intake::ConversionReport report = intake::ConvertPhotos(source, {name}, dest);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        refused += static_cast<long>(report.refused.size());
    }
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - all).count();
    std::sort(ms.begin(), ms.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ours median_ms=%.3f total_ms=%.1f images=%zu refused=%ld peak_kb=%ld\n",
                ms.empty() ? 0.0 : ms[ms.size() / 2], total, names.size(), refused, usage.ru_maxrss);
    return refused == 0 ? 0 : 1;
}

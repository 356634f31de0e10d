// The intake conversion in-process, as the import runs it: every file of SRC brought into the
// photograph form in DEST by one call (its pool of workers on every hardware thread this process
// may use). Prints the whole run, the mean per image and the process's peak memory for
// bench/intake/run.
#include "main/intake/ResizeModule.h"

#include "platform/fs/fs.h"

#include <QCoreApplication>

#include <sys/resource.h>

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
    const auto start = std::chrono::steady_clock::now();
    const intake::ConversionReport report = intake::ConvertPhotos(source, names, dest);
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ours total_ms=%.1f mean_ms=%.3f images=%zu refused=%zu peak_kb=%ld\n", total,
                names.empty() ? 0.0 : total / double(names.size()), names.size(), report.refused.size(),
                usage.ru_maxrss);
    return report.refused.empty() ? 0 : 1;
}

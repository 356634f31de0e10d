// Writes N cells (20 columns, so a million fit a BIFF8 sheet; numbers and texts; a number format
// and a border per cell) into a new BIFF8 book through the entry points and saves it. Prints
// "cells N seconds S peak_kb K cpu_seconds C" (C: the processor time of the same span).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/workbook/api/Workbook.h"

constexpr int kColumns = 20;

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_write_cells CELLS OUTPUT\n");
        return 64;
    }
    const long cells = std::atol(argv[1]);
    const double startCpu = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int book = CreateBookEntry(argv[2], 1, 97);
    if (book < 0)
        return 1;
    const int format = FindOrAddFormat(book, "#,##0.00");
    XfRequest request;
    ResetXfRequest(&request);
    request.format = int16_t(format);
    request.bottomStyle = 1;
    for (long i = 0; i < cells; ++i) {
        const int row = int(i / kColumns), column = int(i % kColumns);
        if (row >= 65536)
            break;
        const int rc = column % 2
                           ? PutCellString(book, 0, column, row, ("text " + std::to_string(i % 1000)).c_str())
                           : PutCellDouble(book, 0, column, row, double(i) * 1.5);
        if (rc != 0 || ApplyXfToCell(book, 0, column, row, &request) != 0)
            return 1;
    }
    if (WriteBook(book) != 0)
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = ProcessorSeconds() - startCpu;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("cells %ld seconds %.6f peak_kb %ld cpu_seconds %.6f\n", cells, seconds, usage.ru_maxrss,
                cpuSeconds);
    return 0;
}

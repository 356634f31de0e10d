// Reads every cell of each workbook named on the command line through GetReadBinEngine, as the
// view does, timed inside the process. Prints "cells N ms T peak_kb K".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/workbook/api/Workbook.h"

int main(int argc, char **argv)
{
    const auto start = std::chrono::steady_clock::now();
    long cells = 0;
    std::vector<char> text(32768);
    for (int i = 1; i < argc; ++i) {
        const int book = ReadBookEntry(argv[i]);
        if (book < 0)
            continue;
        char name[256];
        for (int sheet = 0; GetSheetNameEngine(book, sheet, name, sizeof name) == 0; ++sheet) {
            int32_t position = 0, column = 0, row = 0, xf = 0, type = 0;
            double number = 0;
            for (;;) {
                position = GetReadBinEngine(book, sheet, &column, &row, &xf, text.data(), int(text.size()),
                                            &type, &number, position);
                if (position < 1)
                    break;
                ++cells;
            }
        }
        FreeBook(book);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("cells %ld ms %.1f peak_kb %ld\n", cells, ms, usage.ru_maxrss);
    return 0;
}

// Reads every cell of each workbook named on the command line through GetReadBinEngine, as the
// view does, timed inside the process. Prints "cells N ms T peak_kb K records R"; with --list
// first, also "file PATH CELLS" for each workbook it reads (bench/readback/run keeps the files both
// sides read). The read-back answers records in file order, and a file may write one cell twice (a
// blank, later its value): CELLS counts each cell once, as a reader that keeps a grid (xlrd) does.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/workbook/api/Workbook.h"

int main(int argc, char **argv)
{
    const bool list = argc > 1 && std::strcmp(argv[1], "--list") == 0;
    const auto start = std::chrono::steady_clock::now();
    long cells = 0, records = 0;
    std::vector<char> text(32768);
    std::vector<uint32_t> places;
    for (int i = list ? 2 : 1; i < argc; ++i) {
        const long before = cells;
        const int book = ReadBookEntry(argv[i]);
        if (book < 0)
            continue;
        char name[256];
        for (int sheet = 0; GetSheetNameEngine(book, sheet, name, sizeof name) == 0; ++sheet) {
            int32_t position = 0, column = 0, row = 0, xf = 0, type = 0;
            double number = 0;
            places.clear();
            bool inOrder = true;
            for (;;) {
                position = GetReadBinEngine(book, sheet, &column, &row, &xf, text.data(), int(text.size()),
                                            &type, &number, position);
                if (position < 1)
                    break;
                const uint32_t place = uint32_t(row) << 8 | uint32_t(column & 0xFF);
                inOrder = inOrder && (places.empty() || place > places.back());
                places.push_back(place);
            }
            records += long(places.size());
            if (!inOrder) {
                std::sort(places.begin(), places.end());
                places.erase(std::unique(places.begin(), places.end()), places.end());
            }
            cells += long(places.size());
        }
        FreeBook(book);
        if (list)
            std::printf("file\t%s\t%ld\n", argv[i], cells - before);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("cells %ld ms %.1f peak_kb %ld records %ld\n", cells, ms, usage.ru_maxrss, records);
    return 0;
}

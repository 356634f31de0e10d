// The sheet names and numbers of a workbook file as the engine reads it back, for tests that
// save one.
#pragma once

#include "engine/workbook/api/Workbook.h"

#include <filesystem>
#include <string>
#include <vector>

// The sheets of the workbook at `book`, in order; "(unreadable)" alone when it cannot be read.
inline std::vector<std::string> SheetsOf(const std::filesystem::path &book)
{
    std::vector<std::string> names;
    const int b = ReadBookEntry(book.c_str());
    if (b < 0)
        return {"(unreadable)"};
    char name[256];
    for (int n = 0; GetSheetNameEngine(b, n, name, sizeof name) >= 0; ++n)
        names.push_back(name);
    FreeBook(b);
    return names;
}

// The numbers of the workbook at `book`, sheet by sheet in the order of their cells; empty when
// it cannot be read.
inline std::vector<double> NumbersOf(const std::filesystem::path &book)
{
    std::vector<double> numbers;
    const int b = ReadBookEntry(book.c_str());
    if (b < 0)
        return numbers;
    char name[256];
    for (int sheet = 0; GetSheetNameEngine(b, sheet, name, sizeof name) >= 0; ++sheet) {
        for (int32_t position = 0;;) {
            int32_t column = 0, row = 0, xf = 0, type = 0;
            double number = 0;
            char text[256];
            position =
                GetReadBinEngine(b, sheet, &column, &row, &xf, text, sizeof text, &type, &number, position);
            if (position <= 1)
                break;
            if (type == kCellNumber)
                numbers.push_back(number);
        }
    }
    FreeBook(b);
    return numbers;
}

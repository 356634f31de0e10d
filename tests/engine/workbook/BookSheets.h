// The sheet names of a workbook file as the engine reads it back, for tests that save one.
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

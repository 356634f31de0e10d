// What stops a workbook file from reading whole, in the engine's own words: the one reading of
// the engine's cause (CheckBookFileEngine) that the tools tell their users.
#pragma once

#include <string>

namespace tools
{

struct BookCause {
    int fault = 0;      // the engine's kBook... value; kBookSound when the book reads whole
    bool opens = false; // the engine reads the book all the same (a sheet cut short): what it holds
    std::string why;    // UTF-8; empty for a sound book
};

BookCause ReadBookCause(const std::string &path);

} // namespace tools

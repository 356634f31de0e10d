// The places of a book's template variables, in the order the template was read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/workbook/BlockList.h"

struct VariablePlace {
    char name[256]; // CP932 marker text, zero-padded
    int32_t column;
    int32_t row;
    int32_t sheet;
    int32_t xf;
    int32_t hasEarlier; // 1 when a place of the same name was recorded before this one
};
static_assert(sizeof(VariablePlace) == 276);

class VariableTable
{
  public:
    // Records a place; -1 when the name has 256 bytes or more, else 0.
    int Add(const std::string &name, int column, int row, int sheet, int xf);
    // Backward search from the cursor (a cursor outside the table starts at the last place).
    // Answers 1 when the place found has an earlier place of the same name, 0 when it is the
    // first, -1 when none is found.
    int FindPlace(const std::string &name, int &cursor, VariablePlace &place) const;
    // The same walk restricted to one sheet; sets found to 1 when it answers a place and leaves
    // the cursor at -1 when it runs out.
    int FindPlaceOnSheet(int sheet, const std::string &name, int &cursor, int &found,
                         VariablePlace &place) const;
    int Count() const { return places_.Count(); }

  private:
    bool Matches(const VariablePlace &place, const std::string &name) const;
    BlockList places_;
};

// True when the first two bytes of the text are "**".
bool IsVariableText(const char *text);
bool IsVariableText(const std::string &text);

// The places of a book's template variables, in the order the template was read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wb
{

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
    [[nodiscard]] int Add(const std::string &name, int column, int row, int sheet, int xf);
    // Backward search from the cursor (a cursor outside the table starts at the last place).
    // Answers 1 when the place found has an earlier place of the same name, 0 when it is the
    // first, -1 when none is found.
    int FindPlace(std::string_view name, int &cursor, VariablePlace &place) const;
    // The same walk restricted to one sheet; sets found to 1 when it answers a place and leaves
    // the cursor at -1 when it runs out.
    int FindPlaceOnSheet(int sheet, std::string_view name, int &cursor, int &found,
                         VariablePlace &place) const;
    int Count() const { return int(places_.size()); }
    // Indices of the places of the name, ascending; null when the name has none. For a fill
    // that visits them all, without an answer made for each.
    const std::vector<int> *PlacesOf(std::string_view name) const;
    int SheetOf(int i) const { return places_[size_t(i)].sheet; }
    int ColumnOf(int i) const { return places_[size_t(i)].column; }
    int RowOf(int i) const { return places_[size_t(i)].row; }

  private:
    // A place as kept: the name outside the fixed-size answer, so that a template of many
    // variables costs a few dozen bytes a place rather than a full answer each.
    struct Kept {
        std::string name;
        int32_t column, row, sheet, xf, hasEarlier;
    };
    // The answer for place i.
    void Answer(size_t i, VariablePlace &place) const;
    std::vector<Kept> places_;
    // Place indices by upper-cased name, so that filling a page does not compare every name.
    // Looked up by a key made on the stack: a page asks for every one of its variables.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, std::vector<int>, KeyHash, std::equal_to<>> byName_;
};

// True when the first two bytes of the text are "**".
bool IsVariableText(const char *text);
bool IsVariableText(const std::string &text);

} // namespace wb

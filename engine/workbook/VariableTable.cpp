/*
 * Keeps every place in a vector in the order Add is called, and beside it a map from the
 * upper-cased name to the indices of that name's places. Add only appends, so each index list
 * stays ascending, which the binary search of the backward walks relies on. An answer is built
 * from a kept place only when a walk returns it.
 */
#include "engine/workbook/VariableTable.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace wb;

bool wb::IsVariableText(const char *text)
{
    return text && text[0] == '*' && text[1] == '*';
}

bool wb::IsVariableText(const std::string &text)
{
    return text.size() >= 2 && text[0] == '*' && text[1] == '*';
}

namespace
{

// Names compare with ASCII letters in either case and end at the first zero byte, as the stored
// zero-padded names do.
std::string NameKey(const std::string &name)
{
    std::string key = name.substr(0, name.find('\0'));
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return key;
}

// Position in the ascending list of the last index not after the cursor; -1 when none.
int LastNotAfter(const std::vector<int> &indices, int cursor)
{
    // Example: indices {1, 4, 7} with cursor 5: upper_bound points at 7 (position 2), so the
    // answer is position 1, index 4; a cursor of 0 answers -1.
    auto it = std::upper_bound(indices.begin(), indices.end(), cursor);
    return int(it - indices.begin()) - 1;
}

} // namespace

int VariableTable::Add(const std::string &name, int column, int row, int sheet, int xf)
{
    // A kept name of at most 255 bytes leaves at least one zero in the 256-byte answer, which
    // Answer zero-fills before copying the name in.
    if (name.size() >= 256)
        return -1;
    // operator[] makes the list before the append; if the append fails, an empty list stays
    // behind, which PlacesOf treats as no places.
    std::vector<int> &same = byName_[NameKey(name)];
    try {
        // hasEarlier is 1 for the second and later places of a name, whatever their sheet.
        places_.push_back(Kept{name, column, row, sheet, xf, same.empty() ? 0 : 1});
    } catch (const std::bad_alloc &) {
        return -1;
    }
    same.push_back(int(places_.size()) - 1);
    return 0;
}

void VariableTable::Answer(size_t i, VariablePlace &place) const
{
    const Kept &kept = places_[i];
    std::memset(place.name, 0, sizeof place.name);
    std::memcpy(place.name, kept.name.data(), kept.name.size());
    place.column = kept.column;
    place.row = kept.row;
    place.sheet = kept.sheet;
    place.xf = kept.xf;
    place.hasEarlier = kept.hasEarlier;
}

const std::vector<int> *VariableTable::PlacesOf(std::string_view name) const
{
    // A name holding a zero byte is never equal to a stored one; no stored name has 256 bytes.
    if (name.find('\0') != std::string_view::npos || name.size() >= 256)
        return nullptr;
    char key[256];
    for (size_t i = 0; i < name.size(); ++i)
        key[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 32) : name[i];
    auto it = byName_.find(std::string_view(key, name.size()));
    return it == byName_.end() || it->second.empty() ? nullptr : &it->second;
}

int VariableTable::FindPlace(std::string_view name, int &cursor, VariablePlace &place) const
{
    const int last = int(places_.size()) - 1;
    if (cursor > last || cursor < 0)
        cursor = last;
    const std::vector<int> *indices = PlacesOf(name);
    const int at = indices ? LastNotAfter(*indices, cursor) : -1;
    if (at < 0) {
        cursor = -1;
        return -1;
    }
    // The cursor is left on the index answered, so a call with it unchanged answers the same place
    // again; the caller steps it below to go on.
    cursor = (*indices)[size_t(at)];
    Answer(size_t(cursor), place);
    return place.hasEarlier == 1 ? 1 : 0;
}

int VariableTable::FindPlaceOnSheet(int sheet, std::string_view name, int &cursor, int &found,
                                    VariablePlace &place) const
{
    const int last = int(places_.size()) - 1;
    if (cursor > last || cursor < 0)
        cursor = last;
    if (const std::vector<int> *indices = PlacesOf(name)) {
        // Positions below the cursor's are tried one by one until a place on the sheet turns up;
        // found is only ever set to 1 here, never cleared.
        for (int at = LastNotAfter(*indices, cursor); at >= 0; --at) {
            const size_t i = size_t((*indices)[size_t(at)]);
            if (places_[i].sheet == sheet) {
                Answer(i, place);
                cursor = int(i);
                found = 1;
                return place.hasEarlier == 1 ? 1 : 0;
            }
        }
    }
    cursor = -1;
    return -1;
}

#include "engine/workbook/VariableTable.h"

#include <cstring>

bool IsVariableText(const char *text)
{
    return text && text[0] == '*' && text[1] == '*';
}

bool IsVariableText(const std::string &text)
{
    return text.size() >= 2 && text[0] == '*' && text[1] == '*';
}

int VariableTable::Add(const std::string &name, int column, int row, int sheet, int xf)
{
    if (name.size() >= 256)
        return -1;
    VariablePlace place{};
    std::memcpy(place.name, name.data(), name.size());
    place.column = column;
    place.row = row;
    place.sheet = sheet;
    place.xf = xf;
    place.hasEarlier = places_.FindNoCase(place.name, 255) >= 0 ? 1 : 0;
    return places_.Append(&place, int(sizeof place)) <= 0 ? 0 : -1;
}

bool VariableTable::Matches(const VariablePlace &place, const std::string &name) const
{
    const size_t length = strnlen(place.name, sizeof place.name);
    return length == name.size() && EqualNoCase(place.name, name.data(), length);
}

int VariableTable::FindPlace(const std::string &name, int &cursor, VariablePlace &place) const
{
    const int last = places_.LastIndex();
    if (cursor > last || cursor < 0)
        cursor = last;
    for (; cursor >= 0; --cursor) {
        places_.Get(cursor, &place);
        if (Matches(place, name))
            return place.hasEarlier == 1 ? 1 : 0;
    }
    return -1;
}

int VariableTable::FindPlaceOnSheet(int sheet, const std::string &name, int &cursor, int &found,
                                    VariablePlace &place) const
{
    const int last = places_.LastIndex();
    if (cursor > last || cursor < 0)
        cursor = last;
    for (; cursor >= 0; --cursor) {
        places_.Get(cursor, &place);
        if (place.sheet == sheet && Matches(place, name)) {
            found = 1;
            return place.hasEarlier == 1 ? 1 : 0;
        }
    }
    cursor = -1;
    return -1;
}

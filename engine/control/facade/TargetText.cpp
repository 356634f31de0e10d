/*
 * Parses the workbook facade's target text one reference at a time, and turns a cell back into A1
 * form. ParseOffsetSuffix reads the first "_[dx:dy]" offset. ParseCellRef applies that offset,
 * sorts the reference into template variable, A1 cell or range, or defined name, and reports where
 * the next reference starts. Callers walk the whole text by adding `next` to their position until
 * it becomes npos. A1Text goes the other way, for Pos.
 */
#include "engine/control/facade/TargetText.h"

#include "platform/text/text.h"

#include <cstdlib>

namespace sheltra
{

namespace
{

// A decimal number after blanks and a sign; reading stops at the first other character.
int LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    // The cap keeps the long from overflowing: further digits are dropped once it is reached, so
    // "1234567890" reads as 123456789.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000)
        value = value * 10 + (text[i++] - '0');
    return static_cast<int>(negative ? -value : value);
}

std::string_view UpToNameEnd(std::string_view text)
{
    std::size_t end = text.find(',');
    if (end == std::string_view::npos)
        end = text.find("_[");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

} // namespace

void ParseOffsetSuffix(std::string_view text, int &dx, int &dy)
{
    dx = dy = 0;
    const std::size_t open = text.find("_[");
    if (open == std::string_view::npos)
        return;
    const std::string_view inside = text.substr(open + 2);
    const std::size_t colon = inside.find(':');
    if (colon == std::string_view::npos)
        return;
    dx = LeadingNumber(inside.substr(0, colon));
    const std::string_view after = inside.substr(colon + 1);
    // dy is read only when a "]" follows the colon, so "_[3:4" gives dx 3 and dy 0.
    dy = after.find(']') == std::string_view::npos ? 0 : LeadingNumber(after);
}

CellRef ParseCellRef(std::string_view rest, std::size_t &next)
{
    CellRef ref;
    ParseOffsetSuffix(rest, ref.dx, ref.dy);
    const std::size_t comma = rest.find(',');
    next = comma == std::string_view::npos ? std::string_view::npos : comma + 1;

    // A variable keeps its "**" and stops at "," or "_[": "**total_[1:2],B3" gives text "**total"
    // and x1 = 1, y1 = 2, the offset alone until the caller finds the variable.
    if (rest.substr(0, 2) == "**") {
        ref.variable = true;
        ref.text = std::string(UpToNameEnd(rest));
        ref.x1 = ref.dx;
        ref.y1 = ref.dy;
        return ref;
    }

    std::string upper(rest);
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');

    long column[2] = {0, 0}, row[2] = {0, 0};
    int corner = 0;
    bool second = false;
    bool seen = false;   // a letter or digit was read
    bool noCell = false; // overflow, or a character no cell reference holds
    // A whole text of exactly two characters whose second is no digit, such as "AB", is not
    // scanned, so it falls through to a defined name.
    const bool scan = !(upper.size() == 2 && !(upper[1] >= '0' && upper[1] <= '9'));
    for (std::size_t i = 0; scan && i < upper.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(upper[i]);
        if (c >= 'A' && c <= 'Z') {
            seen = true;
            // Letters count in base 26 with A as 1: "IV" is 9*26+22 = 256, the last column
            // allowed; "IW" (257) makes the reference a name.
            column[corner] = column[corner] * 26 + (c - 'A' + 1);
            if (column[0] > 256)
                noCell = true;
        } else if (c >= '0' && c <= '9') {
            seen = true;
            row[corner] = row[corner] * 10 + (c - '0');
            if (row[0] > 65536)
                noCell = true;
        }
        if (noCell)
            break;
        if (c == ':') {
            corner = 1;
            second = true;
            column[1] = row[1] = 0;
        } else if (c == ',' || (c == '_' && i + 1 < upper.size() && upper[i + 1] == '[')) {
            break;
        } else if (c == '_' || c == '\\' || text::isCp932LeadByte(c)) {
            noCell = true;
            break;
        }
        // Keep the counters from overflowing on absurd texts; such a reference is no cell.
        if (column[1] > 100000 || row[1] > 10000000) {
            noCell = true;
            break;
        }
    }

    if (noCell || !seen) {
        ref.name = true;
        ref.text = std::string(UpToNameEnd(upper));
        ref.x1 = ref.y1 = -1;
        return ref;
    }
    // Converts from 1-based to 0-based and adds the offset: "B3_[1:2]" gives x1 = 2+1-1 = 2 and y1
    // = 3+2-1 = 4.
    ref.x1 = static_cast<int>(column[0] + ref.dx - 1);
    ref.y1 = static_cast<int>(row[0] + ref.dy - 1);
    if (second) {
        ref.x2 = static_cast<int>(column[1] + ref.dx - 1);
        ref.y2 = static_cast<int>(row[1] + ref.dy - 1);
    }
    return ref;
}

std::string A1Text(int column, int row)
{
    if (column < 0)
        column = 0;
    if (column > 255)
        column = 255;
    std::string text;
    if (column >= 26) {
        // Two letters are used for columns 26 and above: column 27 gives 'A' and then 27 % 26 = 1,
        // 'B', so "AB". Row 0 gives "1".
        text += static_cast<char>('A' + column / 26 - 1);
        column %= 26;
    }
    text += static_cast<char>('A' + column);
    return text + std::to_string(row + 1);
}

} // namespace sheltra

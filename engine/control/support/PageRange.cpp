/*
 * Page-range texts are read two ways here: ReadNumber and PageRange::Next read any text leniently,
 * one comma-ended item at a time from the kept copy, while IsPageList checks the strict form
 * through ReadPageNumber. Contains and Count each rewind first and walk every item through Next,
 * so they drop whatever position an earlier Next left.
 */
#include "engine/control/support/PageRange.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace sheltra
{

namespace
{

// Skips leading whitespace and one sign, then reads the digits that follow and ignores the rest,
// so "12abc" reads 12 and "abc" or "" reads 0.
long ReadNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (value <= LONG_MAX)
            value = value * 10 + (text[i] - '0');
    if (value > LONG_MAX)
        value = LONG_MAX;
    return static_cast<long>(negative ? -value : value);
}

// A page number from 1 at `at`, blanks around it skipped; `at` moves past it.
bool ReadPageNumber(std::string_view text, size_t &at, long &number)
{
    // Only spaces are skipped here, not the other blanks ReadNumber's isspace accepts.
    while (at < text.size() && text[at] == ' ')
        ++at;
    const size_t digits = at;
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        value = std::min<long long>(value * 10 + (text[at] - '0'), LONG_MAX);
    const bool read = at > digits;
    while (at < text.size() && text[at] == ' ')
        ++at;
    number = static_cast<long>(value);
    // A number counts only if a digit was read and it is at least 1, so "0" or "+3" fails; `at`
    // has still moved past any spaces.
    return read && value >= 1;
}

} // namespace

bool IsPageList(std::string_view text)
{
    if (text.empty())
        return true;
    size_t at = 0;
    while (true) {
        long first = 0, last = 0;
        if (!ReadPageNumber(text, at, first))
            return false;
        last = first;
        // The ++at steps past the dash before the second read; "3-1" and "5-" both fail here.
        if (at < text.size() && text[at] == '-' && (!ReadPageNumber(text, ++at, last) || last < first))
            return false;
        if (at == text.size())
            return true;
        // Anything but a comma after an item fails, so "1 2" is refused, and "1," fails on the
        // next pass when no number follows.
        if (text[at++] != ',')
            return false;
    }
}

// With the comma appended, Next finds every item's end the same way; an empty text becomes ","
// whose one empty item reads 0 and ends the list at once.
PageRange::PageRange(std::string_view text) : kept_(std::string(text) + ",") {}

void PageRange::Rewind()
{
    position_ = 0;
}

bool PageRange::Next(long &first, long &last)
{
    const size_t comma = kept_.find(',', position_);
    if (comma == std::string::npos)
        return false;
    const std::string_view item = std::string_view(kept_).substr(position_, comma - position_);
    const size_t dash = item.find('-');
    // The halves read leniently: "5-" gives last 0, and "-5--9" splits at its first dash into ""
    // (0) and "5--9" (5).
    if (dash != std::string_view::npos) {
        first = ReadNumber(item.substr(0, dash));
        last = ReadNumber(item.substr(dash + 1));
    } else {
        const long n = ReadNumber(item);
        // Only a single page 0 ends the list; position_ stays put, so every later Next also
        // answers false.
        if (n == 0)
            return false;
        first = last = n;
    }
    position_ = comma + 1;
    return true;
}

bool PageRange::Contains(long page)
{
    Rewind();
    long first, last;
    while (Next(first, last))
        if (first <= page && page <= last)
            return true;
    return false;
}

std::int64_t PageRange::Count()
{
    Rewind();
    std::int64_t count = 0;
    long first, last;
    while (Next(first, last))
        if (last >= first)
            count += static_cast<std::int64_t>(last) - first + 1;
    return count;
}

} // namespace sheltra

/*
 * Splits a setting file's text into lines and classes each line as Blank, Comment, Section, Pair
 * or Other by its first character, after optional trimming. settingLines finds the line ends and
 * numbers the lines, and readLine classes each one and cuts out its key and value. Every view in
 * the result points into the text passed in, so that text must outlive the lines.
 */
#include "platform/text/text.h"

namespace text
{

namespace
{

std::string_view trimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

SettingLine readLine(std::string_view line, bool trim)
{
    SettingLine out;
    out.text = line;
    const std::string_view t = trim ? trimBlanks(line) : line;
    const auto cut = [trim](std::string_view s) { return trim ? trimBlanks(s) : s; };
    if (t.empty()) {
        out.kind = SettingLine::Blank;
    } else if (t.front() == '#' || t.front() == ';') {
        out.kind = SettingLine::Comment;
    } else if (t.front() == '[') {
        if (t.size() >= 2 && t.back() == ']') {
            out.kind = SettingLine::Section;
            // With trim the name of "[ a ]" is "a"; "[]" gives an empty name.
            out.key = cut(t.substr(1, t.size() - 2));
        } else {
            out.kind = SettingLine::Other;
        }
    } else if (const auto equals = t.find('='); equals != std::string_view::npos) {
        out.kind = SettingLine::Pair;
        // Only the first "=" splits the line, so "a=b=c" has key "a" and value "b=c".
        out.key = cut(t.substr(0, equals));
        out.value = cut(t.substr(equals + 1));
    } else {
        out.kind = SettingLine::Other;
    }
    return out;
}

} // namespace

std::vector<SettingLine> settingLines(std::string_view text, bool trim)
{
    std::vector<SettingLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A final "\n" ends the loop, so "a\n" gives one line and "a\n\n" gives two, the second of
        // them Blank.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(readLine(line, trim));
        // The count after the push is the 1-based number of this line.
        lines.back().number = lines.size();
        start = next;
    }
    return lines;
}

} // namespace text

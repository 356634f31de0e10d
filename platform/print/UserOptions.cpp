#include "platform/print/UserOptions.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace print::detail
{

namespace
{

// libcups reads a line into a buffer of 8 KB, its last byte the string's end.
constexpr std::size_t kLineBytes = 8191;

constexpr std::string_view kSpace = " \t\n\r\f\v";

// The lines of `text` as libcups's reading of a file gives them, one at a time from `at`.
bool NextLine(std::string_view text, std::size_t &at, std::string_view &line)
{
    if (at >= text.size())
        return false;
    const std::size_t start = at;
    while (at < text.size() && at - start < kLineBytes && text[at] != '\n' && text[at] != '\r')
        ++at;
    line = text.substr(start, at - start);
    // Its end: a line feed, a carriage return, or the one after the other.
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n')
        ++at;
    // A line is a C string there: a NUL ends it.
    line = line.substr(0, line.find('\0'));
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The home libcups finds the user's own files in; none for a user the password file does not know.
std::optional<std::string> Home()
{
    if (const char *home = std::getenv("HOME"))
        return home;
    struct passwd entry {
    }, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return found->pw_dir;
}

} // namespace

std::vector<std::string> UserOptionsFiles()
{
    const char *root = std::getenv("CUPS_SERVERROOT");
    std::vector<std::string> files = {std::string(root && *root ? root : "/etc/cups") + "/lpoptions"};
    if (const std::optional<std::string> home = Home())
        files.push_back(*home + "/.cups/lpoptions");
    return files;
}

std::vector<UserOptionsLine> UserOptionsLines(std::string_view text)
{
    std::vector<UserOptionsLine> lines;
    std::size_t at = 0;
    for (std::string_view read; NextLine(text, at, read);) {
        std::string line(read);
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) {
            if (hash > 0 && line[hash - 1] == '\\')
                line.erase(hash - 1, 1);
            else
                line.erase(hash);
        }
        const std::string_view words = Trimmed(line);
        const std::size_t keywordEnd = words.find_first_of(kSpace);
        if (keywordEnd == std::string_view::npos)
            continue;
        const std::string keyword(words.substr(0, keywordEnd));
        const bool isDefault = strcasecmp(keyword.c_str(), "Default") == 0;
        if (!isDefault && strcasecmp(keyword.c_str(), "Dest") != 0)
            continue;
        const std::string_view rest = Trimmed(words.substr(keywordEnd));
        const std::size_t nameEnd = std::min(rest.find_first_of(kSpace), rest.size());
        const std::string_view options =
            nameEnd < rest.size() ? rest.substr(nameEnd + 1) : std::string_view();
        lines.push_back({isDefault, std::string(rest.substr(0, nameEnd)), std::string(options)});
    }
    return lines;
}

std::vector<UserOptionsLine> UserOptions()
{
    std::vector<UserOptionsLine> lines;
    for (const std::string &file : UserOptionsFiles()) {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (UserOptionsLine &line : UserOptionsLines(text))
            lines.push_back(std::move(line));
    }
    return lines;
}

namespace
{

bool SameName(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

bool NamedInUserOptions(const std::vector<UserOptionsLine> &lines, const std::string &printer)
{
    for (const UserOptionsLine &line : lines)
        if (SameName(line.printer, printer))
            return true;
    return false;
}

std::string UserOptionsOf(const std::vector<UserOptionsLine> &lines, const std::string &printer)
{
    const std::size_t slash = printer.find('/');
    const std::string queue = printer.substr(0, slash);
    // An instance's first line copies its queue's options so far; later lines for the queue alone
    // no longer reach it (libcups's cupsAddDest).
    bool instanceMet = slash == std::string::npos;
    std::string options;
    for (const UserOptionsLine &line : lines) {
        const bool ours = SameName(line.printer, printer);
        instanceMet = instanceMet || ours;
        if (ours || (!instanceMet && SameName(line.printer, queue)))
            options += line.options + '\n';
    }
    return options;
}

} // namespace print::detail

/*
 * Turns xlsfill's argument list into an XlsFillRequest. The first argument chooses between the
 * --copy form and the fill form. In the fill form, each argument after TEMPLATE and OUTPUT goes
 * through ParseValue, which adds the marker, refuses empty names and names repeated without regard
 * to case, and appends the pair in command-line order. Parsing stops at the first bad argument and
 * leaves the reason in `error`.
 */
#include "tools/xlsfill/XlsFillArgs.h"

#include <algorithm>
#include <string_view>

namespace
{

constexpr std::string_view kMarker = "**";

bool ParseValue(const std::string &arg, XlsFillRequest &request, std::string &error)
{
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
        error = "\"" + arg + "\" is not NAME=VALUE";
        return false;
    }
    std::string name = arg.substr(0, eq);
    if (!name.starts_with(kMarker))
        name.insert(0, kMarker);
    // Only the marker is left when NAME is empty or is just "**", as in "=5" or "**=5".
    if (name.size() == kMarker.size()) {
        error = "\"" + arg + "\" names no variable";
        return false;
    }
    // Names match without regard to ASCII case, as the engine matches them.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c); });
        return s;
    };
    // Stored names already carry the marker, so "SEKOU=1" after "**sekou=2" is refused as the same
    // variable.
    for (const auto &[known, value] : request.values) {
        if (lower(known) == lower(name)) {
            error = "variable " + name + " is given twice";
            return false;
        }
    }
    // The value starts after the first "=", so "a==b" stores "**a" with "=b", which is a formula.
    request.values.emplace_back(std::move(name), arg.substr(eq + 1));
    return true;
}

} // namespace

bool ParseXlsFillArgs(const std::vector<std::string> &args, XlsFillRequest &request, std::string &error)
{
    // Cleared first so that nothing from an earlier call carries over, including the values the
    // duplicate check compares against.
    request = XlsFillRequest{};
    if (!args.empty() && args[0] == "--copy") {
        if (args.size() != 3) {
            error = "--copy takes exactly INPUT and OUTPUT";
            return false;
        }
        request.copyOnly = true;
        request.input = args[1];
        request.output = args[2];
    } else {
        if (args.size() < 2) {
            error = "TEMPLATE and OUTPUT are required";
            return false;
        }
        if (args[0].starts_with("--") || args[1].starts_with("--")) {
            error = "unknown option " + (args[0].starts_with("--") ? args[0] : args[1]);
            return false;
        }
        request.input = args[0];
        request.output = args[1];
        for (std::size_t i = 2; i < args.size(); ++i)
            if (!ParseValue(args[i], request, error))
                return false;
    }
    if (request.input.empty() || request.output.empty()) {
        error = "an empty file name";
        return false;
    }
    return true;
}

const char *XlsFillUsage()
{
    return "usage: xlsfill TEMPLATE OUTPUT [NAME=VALUE ...]\n"
           "       xlsfill --copy INPUT OUTPUT\n"
           "Puts each VALUE at every place of the template variable NAME (\"**NAME\") on the\n"
           "first sheet that has it (a VALUE starting with \"=\" is a formula) and writes OUTPUT.\n"
           "Exits 0 on success; on an engine failure prints its code and exits with its\n"
           "absolute value (at most 125); 64 for a usage error.\n";
}

#include "platform/print/UserOptions.h"

#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace print::detail
{

std::vector<UserOptionsLine> UserOptions()
{
    std::vector<std::string> files;
    const char *root = std::getenv("CUPS_SERVERROOT");
    files.push_back(std::string(root && *root ? root : "/etc/cups") + "/lpoptions");
    if (const char *home = std::getenv("HOME"); home && *home)
        files.push_back(std::string(home) + "/.cups/lpoptions");
    std::vector<UserOptionsLine> lines;
    for (const std::string &file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string keyword, printer;
            if (!(words >> keyword >> printer))
                continue;
            const bool isDefault = strcasecmp(keyword.c_str(), "Default") == 0;
            if (!isDefault && strcasecmp(keyword.c_str(), "Dest") != 0)
                continue;
            std::string options;
            std::getline(words, options);
            lines.push_back({isDefault, printer, options});
        }
    }
    return lines;
}

std::string UserOptionsOf(const std::vector<UserOptionsLine> &lines, const std::string &printer)
{
    const std::size_t slash = printer.find('/');
    const std::string queue = printer.substr(0, slash);
    const auto named = [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) == 0;
    };
    // An instance's first line copies its queue's options so far; later lines for the queue alone
    // no longer reach it (libcups's cupsAddDest).
    bool instanceMet = slash == std::string::npos;
    std::string options;
    for (const UserOptionsLine &line : lines) {
        const bool ours = named(line.printer, printer);
        instanceMet = instanceMet || ours;
        if (ours || (!instanceMet && named(line.printer, queue)))
            options += line.options + '\n';
    }
    return options;
}

} // namespace print::detail

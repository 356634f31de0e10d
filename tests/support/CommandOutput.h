// What an outside program writes to its standard output, for tests that hand our output to one
// (pdftotext, pdffonts): empty when it could not be started.
#pragma once

#include <cstdio>
#include <string>

inline std::string CommandOutput(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// What an outside program writes to its standard output, for tests that hand our output to one
// (pdftotext, pdffonts): empty when it could not be started.
#pragma once

#include <cstdio>
#include <string>

// `status`, when given, receives what the command's shell answered (pclose), -1 when it could not
// be started.
inline std::string CommandOutput(const std::string &command, int *status = nullptr)
{
    std::string out;
    int answer = -1;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        answer = pclose(p);
    }
    if (status)
        *status = answer;
    return out;
}

// `s` as one word of a shell command, whatever characters it holds.
inline std::string ShellQuoted(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

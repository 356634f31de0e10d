// Command line of xlsfill:
//   xlsfill TEMPLATE OUTPUT [NAME=VALUE ...]   fill template variables and write OUTPUT
//   xlsfill --copy INPUT OUTPUT                 open INPUT as a template, write it unchanged
// NAME is the variable's marker with or without its leading "**" ("sekou" and "**sekou" name
// the same variable); VALUE is everything after the first "=", and a VALUE that itself begins
// with "=" is a formula.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct XlsFillRequest {
    bool copyOnly = false;
    std::string input; // the template (or the workbook to copy)
    std::string output;
    std::vector<std::pair<std::string, std::string>> values; // marker ("**..."), value; UTF-8
};

// Reads the arguments after the program name. On a usage error returns false and says why in
// `error`.
bool ParseXlsFillArgs(const std::vector<std::string> &args, XlsFillRequest &request, std::string &error);

// The usage text printed with a usage error.
const char *XlsFillUsage();

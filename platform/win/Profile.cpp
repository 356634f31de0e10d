#include "platform/win/win.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/ReplacementFile.h"

namespace win
{

namespace
{

std::string Trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool Same(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::vector<std::string> ReadLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; anything else gives nothing.
bool SectionName(const std::string &line, std::string &name)
{
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    name = Trim(t.substr(1, t.size() - 2));
    return true;
}

bool KeyOf(const std::string &line, std::string &key, std::string &value)
{
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return true;
}

std::string PathOf(const std::string &file)
{
    return ProfileFolder() + "/" + file;
}

} // namespace

std::string ProfileFolder()
{
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/kesmar";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/kesmar";
}

int GetProfileInt(const std::string &file, const std::string &section, const std::string &key, int fallback)
{
    std::string current, name, k, v;
    for (const std::string &line : ReadLines(PathOf(file))) {
        if (SectionName(line, name)) {
            current = name;
            continue;
        }
        if (Same(current, section) && KeyOf(line, k, v) && Same(k, key)) {
            char *end = nullptr;
            const long value = std::strtol(v.c_str(), &end, 10);
            return end == v.c_str() ? 0 : static_cast<int>(value);
        }
    }
    return fallback;
}

bool WriteProfileString(const std::string &file, const std::string &section, const std::string &key,
                        const std::string &value)
{
    std::vector<std::string> lines = ReadLines(PathOf(file));
    std::string current, name, k, v;
    bool inSection = false, done = false;
    std::size_t sectionEnd = std::string::npos;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (SectionName(lines[i], name)) {
            if (inSection)
                break;
            inSection = Same(name, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (inSection) {
            if (KeyOf(lines[i], k, v) && Same(k, key)) {
                lines[i] = k + "=" + value;
                done = true;
            } else if (!Trim(lines[i]).empty())
                sectionEnd = i + 1;
        }
    }
    if (!done) {
        if (sectionEnd == std::string::npos) {
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + "=" + value);
    }
    std::error_code ec;
    std::filesystem::create_directories(ProfileFolder(), ec);
    std::string bytes;
    for (const std::string &line : lines)
        bytes += line + "\r\n";
    files::ReplacementFile replacement;
    return replacement.Open(PathOf(file)) && replacement.Write(bytes.data(), bytes.size()) &&
           replacement.Commit();
}

} // namespace win

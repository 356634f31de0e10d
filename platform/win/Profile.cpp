/*
 * Reads and writes settings in files of the profile folder, in the section-and-key layout that
 * text::settingLines splits into lines. Every lookup and every write reads the whole file again,
 * so nothing is cached, and a missing file reads as empty. Section and key names match without
 * regard to case. A write keeps every other line as it was read and changes or inserts one pair.
 * It then ends each line with CR LF and commits the text through a replacement file, but only
 * after Open and Write both succeed.
 */
#include "platform/win/win.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/fs/ConfigFolder.h"
#include "platform/fs/ReplacementFile.h"
#include "platform/text/text.h"

namespace win
{

namespace
{

// Equal only at equal length, so a prefix such as "Font" never matches "FontSize".
bool Same(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A file that cannot be opened reads as an empty string, which holds no sections.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PathOf(const std::string &file)
{
    return ProfileFolder() + "/" + file;
}

} // namespace

std::string ProfileFolder()
{
    return files::ConfigFolder().string();
}

namespace
{
// The key's value as the file holds it; none when the file, the section or the key is missing.
std::optional<std::string> FindValue(const std::string &file, const std::string &section,
                                     const std::string &key)
{
    const std::string content = ReadText(PathOf(file));
    bool inSection = false;
    for (const text::SettingLine &line : text::settingLines(content)) {
        if (line.kind == text::SettingLine::Section) {
            // Each header resets the match, so a section repeated later in the file is searched
            // too, and the first matching pair wins.
            inSection = Same(line.key, section);
            continue;
        }
        if (inSection && line.kind == text::SettingLine::Pair && Same(line.key, key))
            return std::string(line.value);
    }
    return std::nullopt;
}
} // namespace

int GetProfileInt(const std::string &file, const std::string &section, const std::string &key, int fallback)
{
    const std::optional<std::string> v = FindValue(file, section, key);
    if (!v)
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(v->c_str(), &end, 10);
    // Text with no leading digits gives 0 rather than the fallback: "abc" gives 0, and "12px"
    // gives 12.
    return end == v->c_str() ? 0 : static_cast<int>(value);
}

std::string GetProfileString(const std::string &file, const std::string &section, const std::string &key,
                             const std::string &fallback)
{
    return FindValue(file, section, key).value_or(fallback);
}

bool WriteProfileString(const std::string &file, const std::string &section, const std::string &key,
                        const std::string &value)
{
    const std::string content = ReadText(PathOf(file));
    const std::vector<text::SettingLine> read = text::settingLines(content);
    std::vector<std::string> lines;
    for (const text::SettingLine &line : read)
        lines.emplace_back(line.text);
    bool inSection = false, done = false;
    std::size_t sectionEnd = std::string::npos;
    for (std::size_t i = 0; i < read.size() && !done; ++i) {
        if (read[i].kind == text::SettingLine::Section) {
            // Only the first section of that name is edited; the scan stops at the header that
            // follows it.
            if (inSection)
                break;
            inSection = Same(read[i].key, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        // sectionEnd moves past each non-blank line of the section, so a new key lands before the
        // section's trailing blank lines. For "[a]", "x=1", "", "[b]" it is 2, and the pair goes
        // in at index 2.
        if (inSection) {
            if (read[i].kind == text::SettingLine::Pair && Same(read[i].key, key)) {
                lines[i] = std::string(read[i].key) + "=" + value;
                done = true;
            } else if (read[i].kind != text::SettingLine::Blank)
                sectionEnd = i + 1;
        }
    }
    if (!done) {
        // With no such section, a header and then the pair are appended at the end of the file.
        if (sectionEnd == std::string::npos) {
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + "=" + value);
    }
    std::error_code ec;
    // The folder is made if it is missing; an error from this is ignored, and the result rests on
    // the replacement's Open, Write and Commit.
    std::filesystem::create_directories(ProfileFolder(), ec);
    std::string bytes;
    for (const std::string &line : lines)
        bytes += line + "\r\n";
    files::ReplacementFile replacement;
    return replacement.Open(PathOf(file)) && replacement.Write(bytes.data(), bytes.size()) &&
           replacement.Commit();
}

} // namespace win

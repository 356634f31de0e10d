/*
 * Reads the letter table, a settings file that maps drive letters to absolute folders with an
 * optional label and type. The table falls back to a default when the file is missing. Also reads
 * the kernel's mount table and finds the mount holding a path. The table's location comes from an
 * override, then an environment variable, then the config folder. The mount table's location comes
 * from its own override. After parsing, readTable hands the table to addRemovableVolumes, so
 * removable volumes only fill letters and folders the file leaves free.
 */
#include "platform/drive/DriveTable.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/fs/ConfigFolder.h"
#include "platform/text/text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace drive
{
namespace
{

// An empty path means no override, so setting an empty path restores the normal lookup.
std::filesystem::path &tableOverride()
{
    static std::filesystem::path p;
    return p;
}

std::filesystem::path &mountInfoOverride()
{
    static std::filesystem::path p;
    return p;
}

// Matches names ignoring case; "network" gives DriveType::Remote. Any other name gives nullopt,
// which readTable reports as an error.
std::optional<int> typeByName(const std::string &name)
{
    static const std::pair<const char *, DriveType> kNames[] = {
        {"removable", DriveType::Removable}, {"fixed", DriveType::Fixed}, {"network", DriveType::Remote},
        {"cdrom", DriveType::CdRom},         {"ram", DriveType::RamDisk}, {"unknown", DriveType::Unknown},
    };
    for (const auto &[n, t] : kNames)
        if (text::equalsIgnoreCase(name, n))
            return static_cast<int>(t);
    return std::nullopt;
}

// Mount points in the mount table escape blanks, tabs, newlines and "\" as octal.
std::string unescapeMount(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Needs three characters after the backslash. For example, "a\040b" gives 0*64 + 4*8 + 0 =
        // 32, a blank, so the result is "a b".
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Compares whole path elements, so "/mnt/usb" is under "/mnt" but not under "/mnt/us". Empty
// elements of `dir` are skipped.
bool isUnder(const std::filesystem::path &p, const std::filesystem::path &dir)
{
    auto pi = p.begin();
    for (auto di = dir.begin(); di != dir.end(); ++di, ++pi) {
        if (di->empty())
            continue;
        if (pi == p.end() || *pi != *di)
            return false;
    }
    return true;
}

} // namespace

void setTablePath(const std::filesystem::path &p)
{
    tableOverride() = p;
}

std::filesystem::path tablePath()
{
    if (!tableOverride().empty())
        return tableOverride();
    // Taken only when the variable is set and non-empty.
    if (const char *env = std::getenv("KESMAR_DRIVES_INI"); env && *env)
        return env;
    return files::ConfigFolder() / "drives.ini";
}

void setMountInfoPath(const std::filesystem::path &p)
{
    mountInfoOverride() = p;
}

namespace detail
{

std::map<char, Entry> readTable()
{
    const std::filesystem::path file = tablePath();
    std::map<char, Entry> table;
    std::ifstream in(file, std::ios::binary);
    // A file that exists but cannot be opened is error 75. A missing file gives the default table:
    // C at HOME, or at "/" when HOME is unset or empty.
    if (!in) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec))
            throw RunTimeError(75, text::vbErrorMessage(75) + " (" + file.string() + ")");
        const char *home = std::getenv("HOME");
        table['C'] = Entry{home && *home ? home : "/", std::nullopt, {}};
        addRemovableVolumes(table);
        return table;
    }
    // Each parse error is error 75, naming the file and the line number.
    auto bad = [&](int lineNo, const std::string &why) {
        return RunTimeError(75, text::vbErrorMessage(75) + " (" + file.string() + " の " +
                                    std::to_string(lineNo) + " 行目: " + why + ")");
    };
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const text::SettingLine &line : text::settingLines(content)) {
        const int lineNo = static_cast<int>(line.number);
        if (line.kind == text::SettingLine::Blank || line.kind == text::SettingLine::Comment)
            continue;
        if (line.kind != text::SettingLine::Pair)
            throw bad(lineNo, "\"=\" がありません");
        // Typed in a Japanese session, a letter or a folder may come with ideographic blanks.
        std::string key = text::trimWide(line.key);
        std::string value = text::trimWide(line.value);
        // Accepts "C:" as "C", and "C:.label" as "C.label".
        if (key.size() >= 2 && key[1] == ':')
            key.erase(1, 1);
        // isalpha on bytes of 0x80 and above depends on the locale, so only ASCII letters are
        // allowed.
        if (key.empty() || !std::isalpha(static_cast<unsigned char>(key[0])) ||
            static_cast<unsigned char>(key[0]) >= 0x80)
            throw bad(lineNo, "ドライブ文字ではありません");
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        std::string rest = key.substr(1);
        // For example, "D=/media/data" sets the folder, "d.LABEL=Data" the label and
        // "D.type=cdrom" the type. A repeated key takes the later line's value.
        if (rest.empty()) {
            if (value.empty() || !std::filesystem::path(value).is_absolute())
                throw bad(lineNo, "フォルダは絶対パスで指定してください");
            table[letter].root = value;
        } else if (text::equalsIgnoreCase(rest, ".label")) {
            table[letter].label = value;
        } else if (text::equalsIgnoreCase(rest, ".type")) {
            auto type = typeByName(value);
            if (!type)
                throw bad(lineNo, "ドライブの種類が不明です");
            table[letter].type = type;
        } else {
            throw bad(lineNo, "不明な項目です");
        }
    }
    for (auto it = table.begin(); it != table.end();) {
        // A type without a folder names no drive.
        if (it->second.root.empty())
            it = table.erase(it);
        else
            ++it;
    }
    // Added after parsing, so letters and folders named in the file win over removable volumes.
    addRemovableVolumes(table);
    return table;
}

std::vector<Mount> allMounts()
{
    // A file that cannot be opened makes the loop read nothing, giving an empty list.
    const std::filesystem::path file =
        mountInfoOverride().empty() ? std::filesystem::path("/proc/self/mountinfo") : mountInfoOverride();
    std::ifstream in(file);
    std::vector<Mount> mounts;
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional fields] - type source super
        std::istringstream fields(line);
        std::string id, parent, devno, mroot, point;
        // Lines with fewer than five fields are skipped.
        if (!(fields >> id >> parent >> devno >> mroot >> point))
            continue;
        std::string word;
        // The optional fields vary in number. Everything up to the "-" separator is skipped.
        while (fields >> word && word != "-") {
        }
        Mount m;
        if (!(fields >> m.fsType))
            continue;
        // A missing source leaves it empty.
        fields >> m.source;
        m.point = unescapeMount(point);
        m.source = unescapeMount(m.source);
        // A device number that does not parse leaves major and minor at 0.
        std::sscanf(devno.c_str(), "%u:%u", &m.major, &m.minor);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::optional<Mount> mountOf(const std::filesystem::path &p)
{
    std::error_code ec;
    // Resolves links in the part of the path that exists. On an error, the path is only normalized
    // lexically.
    std::filesystem::path target = std::filesystem::weakly_canonical(p, ec);
    if (ec)
        target = p.lexically_normal();
    std::optional<Mount> best;
    size_t bestDepth = 0;
    for (const Mount &m : allMounts()) {
        if (!isUnder(target, m.point))
            continue;
        // Counts path elements: "/" is 1, "/media/usb" is 3 ("/", "media", "usb").
        size_t depth = static_cast<size_t>(std::distance(m.point.begin(), m.point.end()));
        // Later lines stack over earlier ones at the same point.
        if (!best || depth >= bestDepth) {
            best = m;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace detail
} // namespace drive

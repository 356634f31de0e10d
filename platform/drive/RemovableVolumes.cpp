// Letters for removable volumes that the letter table does not name, kept by volume UUID.
#include "platform/drive/DriveTable.h"
#include "platform/drive/drive.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <fstream>
#include <iterator>
#include <set>

namespace drive
{
namespace
{

namespace stdfs = std::filesystem;

// Empty means /dev/disk/by-uuid. Set through setDiskByPaths; byLabelOverride works the same way.
stdfs::path &byUuidOverride()
{
    static stdfs::path p;
    return p;
}

stdfs::path &byLabelOverride()
{
    static stdfs::path p;
    return p;
}

stdfs::path byUuid()
{
    return byUuidOverride().empty() ? stdfs::path("/dev/disk/by-uuid") : byUuidOverride();
}

stdfs::path byLabel()
{
    return byLabelOverride().empty() ? stdfs::path("/dev/disk/by-label") : byLabelOverride();
}

// The name of the link in `dir` that leads to the device `source`; empty when none does.
std::string linkTo(const stdfs::path &dir, const std::string &source)
{
    std::error_code ec;
    // A source that is not a path to a device, such as "tmpfs", fails here and gives an empty
    // name.
    const stdfs::path device = stdfs::canonical(source, ec);
    if (ec)
        return {};
    for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // Each link is resolved, and the first match in directory order wins. Links that fail to
        // resolve are skipped.
        if (stdfs::canonical(it->path(), ec2) == device && !ec2)
            return it->path().filename().string();
    }
    return {};
}

// udev writes blanks and other bytes of a label as "\x20".
std::string unescapeLabel(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // For example, "My\x20Disk" becomes "My Disk". A backslash not followed by "x" and two hex
        // digits is kept as it is.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A missing file reads as empty, giving an empty map. Only pairs whose value is one ASCII letter
// count, upper-cased, and any other line is skipped.
std::map<std::string, char> readGiven()
{
    std::map<std::string, char> given;
    std::ifstream in(removableTablePath(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const text::SettingLine &line : text::settingLines(content)) {
        if (line.kind != text::SettingLine::Pair || line.key.empty() || line.value.size() != 1 ||
            !std::isalpha(static_cast<unsigned char>(line.value[0])))
            continue;
        given[std::string(line.key)] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(line.value[0])));
    }
    return given;
}

// Rewrites the whole file, one "UUID=L" line per volume, sorted by UUID. A failure to create the
// folder is ignored here.
void writeGiven(const std::map<std::string, char> &given)
{
    std::string bytes;
    for (const auto &[uuid, letter] : given)
        bytes += uuid + "=" + std::string(1, letter) + "\n";
    try {
        std::error_code ec;
        stdfs::create_directories(removableTablePath().parent_path(), ec);
        files::replaceFile(removableTablePath(), bytes);
    } catch (const std::exception &) {
        // Not recorded: the volume keeps its letter for this run only.
    }
}

} // namespace

void setDiskByPaths(const stdfs::path &uuids, const stdfs::path &labels)
{
    byUuidOverride() = uuids;
    byLabelOverride() = labels;
}

stdfs::path removableTablePath()
{
    return tablePath().parent_path() / "removable.ini";
}

// Re-reads the table on every call, including the mount scan for removable volumes.
std::string label(char letter)
{
    const auto table = detail::readTable();
    const auto it = table.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    return it == table.end() ? std::string() : it->second.label;
}

namespace detail
{

// The recorded letters are read lazily, only once a removable mount with a UUID needs a letter. A
// new UUID gets the lowest letter from D up that neither the table nor any recorded volume holds,
// present or not. For example, with C in the table and D recorded, a new volume gets E. When D
// through Z are all taken, the volume gets no letter.
void addRemovableVolumes(std::map<char, Entry> &table)
{
    std::set<stdfs::path> named;
    for (const auto &[letter, entry] : table)
        named.insert(entry.root.lexically_normal());
    std::map<std::string, char> given;
    bool readGivenYet = false, changed = false;
    for (const Mount &m : allMounts()) {
        if (mountDriveType(m) != static_cast<int>(DriveType::Removable) ||
            named.count(m.point.lexically_normal()))
            continue;
        const std::string uuid = linkTo(byUuid(), m.source);
        if (uuid.empty())
            continue;
        if (!readGivenYet) {
            given = readGiven();
            readGivenYet = true;
        }
        auto found = given.find(uuid);
        if (found == given.end()) {
            std::set<char> taken;
            for (const auto &[l, e] : table)
                taken.insert(l);
            for (const auto &[u, l] : given)
                taken.insert(l);
            char next = 'D';
            while (next <= 'Z' && taken.count(next))
                ++next;
            if (next > 'Z')
                continue;
            found = given.emplace(uuid, next).first;
            changed = true;
        }
        if (table.count(found->second))
            continue; // the table has since named that letter itself
        table[found->second] = Entry{m.point, static_cast<int>(DriveType::Removable),
                                     unescapeLabel(linkTo(byLabel(), m.source))};
        // Marks the folder as named, so a second mount at the same folder is not added again.
        named.insert(m.point.lexically_normal());
    }
    // The file is written only when a new letter was assigned.
    if (changed)
        writeGiven(given);
}

} // namespace detail
} // namespace drive

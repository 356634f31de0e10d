// Drive letters over the per-user letter table and the mount table.
#include "platform/drive/drive.h"

#include "platform/RunTimeError.h"
#include "platform/drive/DriveTable.h"
#include "platform/fs/FaultPlan.h"
#include "platform/text/text.h"

#include <cctype>
#include <fstream>
#include <sys/statvfs.h>

namespace drive
{
namespace
{

namespace stdfs = std::filesystem;

char upper(char letter)
{
    // std::toupper requires a value representable as unsigned char, so a char above 127 is cast
    // first; otherwise a negative char would be passed.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Reads the table afresh on every call and upper-cases the letter, so 'e' and 'E' find the same
// entry.
std::optional<detail::Entry> entryOf(char letter)
{
    auto table = detail::readTable();
    auto it = table.find(upper(letter));
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

bool readFlag(const stdfs::path &p)
{
    std::ifstream in(p);
    int v = 0;
    // True only when the file opens and its first integer is exactly 1; a missing file or a
    // non-number gives false.
    return in >> v && v == 1;
}

// The block device's "removable" flag; a partition carries it on its parent disk.
bool removableDevice(unsigned major, unsigned minor)
{
    // Major number 0 belongs to mounts with no block device (tmpfs, network file systems), which
    // have no sysfs node to read.
    if (major == 0)
        return false;
    const stdfs::path dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::error_code ec;
    // A whole disk carries "removable" in its own node; a partition's node lacks it, so the parent
    // disk's is read instead.
    if (stdfs::exists(dev / "removable", ec))
        return readFlag(dev / "removable");
    return readFlag(dev / ".." / "removable");
}

DriveType typeOfMount(const detail::Mount &m)
{
    static const char *const kRemote[] = {"nfs", "nfs4", "cifs",      "smb3",  "smbfs",      "ncpfs",
                                          "afs", "ceph", "glusterfs", "davfs", "fuse.sshfs", "fuse.rclone"};
    const std::string &t = m.fsType;
    // File system type is checked before the mount folder and the device flag, so a disc mounted
    // under /media/ is CdRom, not Removable.
    if (t == "iso9660" || t == "udf")
        return DriveType::CdRom;
    if (t == "tmpfs" || t == "ramfs")
        return DriveType::RamDisk;
    for (const char *r : kRemote)
        if (t == r)
            return DriveType::Remote;
    const std::string point = m.point.string();
    // rfind(prefix, 0) == 0 is a prefix test: "/run/media/u/STICK" matches, "/srv/media" does not.
    if (point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0 ||
        removableDevice(m.major, m.minor))
        return DriveType::Removable;
    return DriveType::Fixed;
}

bool isMountPoint(const stdfs::path &p)
{
    auto m = detail::mountOf(p);
    std::error_code ec;
    stdfs::path canonical = stdfs::weakly_canonical(p, ec);
    // True only when the mount's own point is p itself; a plain folder inside a mount gives false.
    return m && !ec && m->point == canonical;
}

} // namespace

int detail::mountDriveType(const detail::Mount &m)
{
    return static_cast<int>(drive::typeOfMount(m));
}

std::vector<char> letters()
{
    std::vector<char> out;
    for (const auto &[letter, entry] : detail::readTable())
        out.push_back(letter);
    return out;
}

stdfs::path root(char letter)
{
    auto e = entryOf(letter);
    return e ? e->root : stdfs::path();
}

std::optional<char> driveOf(const stdfs::path &p)
{
    std::error_code ec;
    // The target and each root are resolved the same way, so a symlinked root still matches paths
    // under its real folder.
    stdfs::path target = stdfs::weakly_canonical(stdfs::absolute(p, ec), ec);
    if (ec)
        return std::nullopt;
    std::optional<char> best;
    size_t bestDepth = 0;
    for (const auto &[letter, entry] : detail::readTable()) {
        stdfs::path r = stdfs::weakly_canonical(entry.root, ec);
        if (ec)
            continue;
        auto ti = target.begin();
        bool inside = true;
        size_t depth = 0;
        // Counts the root's components that match the target's in order; empty components (from a
        // trailing separator) are skipped. With root "/media/u/CARD", the components "/", "media",
        // "u" and "CARD" give depth 4.
        for (auto ri = r.begin(); ri != r.end(); ++ri) {
            if (ri->empty())
                continue;
            if (ti == target.end() || *ti != *ri) {
                inside = false;
                break;
            }
            ++ti;
            ++depth;
        }
        // The strictly deeper root wins, so with C=/home/u (depth 3) and E=/home/u/card (depth 4)
        // a file in card maps to E; on equal depth the letter seen first stays.
        if (inside && (!best || depth > bestDepth)) {
            best = letter;
            bestDepth = depth;
        }
    }
    return best;
}

bool hasLetter(std::string_view windowsPath)
{
    return windowsPath.size() >= 2 && windowsPath[1] == ':' &&
           std::isalpha(static_cast<unsigned char>(windowsPath[0]));
}

stdfs::path toPath(std::string_view windowsPath)
{
    std::string rest(windowsPath);
    stdfs::path base;
    if (hasLetter(windowsPath)) {
        base = root(rest[0]);
        if (base.empty())
            throw RunTimeError(76, text::vbErrorMessage(76) + " (" + std::string(windowsPath) + ")");
        rest.erase(0, 2);
        // Leading separators are dropped so that base / rest appends rather than replacing base
        // with an absolute path: "E:\DCIM\a.jpg" with E=/media/u/CARD gives
        // /media/u/CARD/DCIM/a.jpg.
        while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'))
            rest.erase(0, 1);
    }
    for (char &c : rest)
        if (c == '\\')
            c = '/';
    if (base.empty())
        return stdfs::path(rest);
    return rest.empty() ? base : base / rest;
}

std::string shownPath(const stdfs::path &p)
{
    const std::optional<char> letter = driveOf(p);
    if (!letter)
        return p.string();
    std::error_code ec;
    const stdfs::path target = stdfs::weakly_canonical(stdfs::absolute(p, ec), ec);
    const stdfs::path base = stdfs::weakly_canonical(root(*letter), ec);
    std::string shown = std::string(1, *letter) + ":";
    for (const stdfs::path &part : target.lexically_relative(base))
        if (!part.empty() && part != ".")
            shown += "\\" + part.string();
    return shown == std::string(1, *letter) + ":" ? shown + "\\" : shown;
}

DriveType type(char letter)
{
    auto e = entryOf(letter);
    std::error_code ec;
    if (!e)
        return DriveType::NoRootDir;
    // An explicit ".type" line wins even when the folder does not exist.
    if (e->type)
        return static_cast<DriveType>(*e->type);
    if (!stdfs::is_directory(e->root, ec))
        return DriveType::NoRootDir;
    auto m = detail::mountOf(e->root);
    return m ? typeOfMount(*m) : DriveType::Unknown;
}

bool isReady(char letter)
{
    auto e = entryOf(letter);
    std::error_code ec;
    if (!e || !stdfs::is_directory(e->root, ec) || files::FaultMakesNotReady(e->root))
        return false;
    // A card or disc folder is only ready with a medium mounted on it; an empty mount folder
    // on the system disk is not the drive.
    const std::string r = e->root.string();
    const bool mediaFolder = r.rfind("/media/", 0) == 0 || r.rfind("/run/media/", 0) == 0;
    // An explicit type decides whether a mount is needed; without one, only folders under /media/
    // or /run/media/ need one.
    const bool needsMount = e->type ? (*e->type == static_cast<int>(DriveType::Removable) ||
                                       *e->type == static_cast<int>(DriveType::CdRom))
                                    : mediaFolder;
    return !needsMount || isMountPoint(e->root);
}

std::uint64_t freeBytes(char letter)
{
    auto e = entryOf(letter);
    const std::string name = std::string(1, upper(letter)) + ":";
    if (!e)
        throw RunTimeError(68, text::vbErrorMessage(68) + " (" + name + ")");
    struct statvfs vfs;
    // Readiness is checked first, so an empty card folder gives error 71 instead of the free space
    // of the disk holding that folder.
    if (!isReady(letter) || ::statvfs(e->root.c_str(), &vfs) != 0)
        throw RunTimeError(71, text::vbErrorMessage(71) + " (" + name + ")");
    // f_bavail counts blocks free to unprivileged users and f_frsize is their size: 1000 blocks of
    // 4096 bytes give 4,096,000.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

} // namespace drive

// Drive letters. The program names drives as "X:" (BackDir, DatDir, the drive lists); on this
// platform a per-user table maps each letter to a folder or mount point:
//
//   $XDG_CONFIG_HOME/kesmar/drives.ini   (or ~/.config/kesmar/drives.ini)
//
// overridden by the environment variable KESMAR_DRIVES_INI and, in tests, by setTablePath().
// The file is UTF-8 text with one entry a line:
//
//   C=/home/user            letter = folder or mount point
//   E=/media/user/CARD
//   E.type=removable        optional: removable, fixed, network, cdrom, ram, unknown
//   ; a comment             (also "#"); blank lines are ignored
//
// Without a table file the letter C stands for the user's home folder. The type of a letter
// without a ".type" line comes from the mount that holds its folder (/proc/self/mountinfo).
// The table is read afresh on each call, so an edit applies at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drive
{

// The numbers GetDriveTypeA answered, which the callers compare with.
enum class DriveType : int {
    Unknown = 0,   // the type cannot be told
    NoRootDir = 1, // no such drive
    Removable = 2,
    Fixed = 3,
    Remote = 4, // network
    CdRom = 5,
    RamDisk = 6,
};

// Where the table is read from; an empty path goes back to the default places.
void setTablePath(const std::filesystem::path &p);
std::filesystem::path tablePath();
// Where the mount table is read from (/proc/self/mountinfo unless a test sets another file);
// an empty path goes back to the default.
void setMountInfoPath(const std::filesystem::path &p);

// The letters of the table, upper case, in order. A malformed line of the table throws
// RunTimeError 75 naming the file and the line.
std::vector<char> letters();

// The folder a letter stands for (either case); empty when the table has no such letter.
std::filesystem::path root(char letter);

// The letter whose folder holds `p` (the deepest such folder when several do).
std::optional<char> driveOf(const std::filesystem::path &p);

// A path written the Windows way ("E:\Morbeck\施工者", "E:", "E:Morbeck") as a path on this
// system: the letter becomes its folder and "\" becomes "/". A text without a drive letter only
// has its separators turned. A letter without a table entry throws RunTimeError 76.
std::filesystem::path toPath(std::string_view windowsPath);
// True when the text starts with a drive letter and a colon ("E:", "e:\DCIM").
bool hasLetter(std::string_view windowsPath);

// A path as the user names it: under a letter's folder (the deepest, as driveOf) it is written
// the Windows way, "E:\DCIM\IMG_0001.JPG", "E:\" for the folder itself; any other path is
// given as it stands. Messages show paths this way, in the drive form the user chose.
std::string shownPath(const std::filesystem::path &p);

// The type of the drive (GetDriveTypeA): NoRootDir for a letter without an entry or whose
// folder does not exist.
DriveType type(char letter);

// True when the drive can be used now: its folder exists, and for a removable or CD-ROM drive
// something is mounted there (not the bare folder of an empty card reader).
bool isReady(char letter);

// Bytes free for the user on the drive. RunTimeError 68 (device unavailable) for a letter
// without an entry, 71 (disk not ready) when the drive is not ready.
std::uint64_t freeBytes(char letter);

// ---- removable volumes and labels ------------------------------------------------------------
//
// A removable volume (a card, a stick) mounted at a folder that no letter of the table names gets
// a letter of its own: the one its volume UUID was given before, else the next letter from D that
// is free. The letters given are kept in "removable.ini" beside the letter table ("UUID=E" lines),
// so a card keeps its letter wherever and whenever it is mounted. Such a letter is removable and
// stands for the volume's mount point while it is mounted.

// The text shown beside a letter in the drive lists: a "X.label=" line of the table, else the
// label of the removable volume behind the letter; empty when there is none.
std::string label(char letter);

// Where volume UUIDs and labels are looked up (/dev/disk/by-uuid and /dev/disk/by-label unless a
// test sets other folders); empty paths go back to the defaults.
void setDiskByPaths(const std::filesystem::path &byUuid, const std::filesystem::path &byLabel);

// The record of the letters given to removable volumes.
std::filesystem::path removableTablePath();

} // namespace drive

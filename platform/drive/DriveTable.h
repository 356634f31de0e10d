// The letter table and the mount table behind drive.h. Private to the layer.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drive::detail
{

struct Entry {
    std::filesystem::path root;
    std::optional<int> type; // a DriveType given by the table
    std::string label;       // shown beside the letter in the drive lists
};

// The table as it stands in its file now (the default table when there is no file).
std::map<char, Entry> readTable();

struct Mount {
    std::filesystem::path point;
    std::string fsType;
    std::string source;
    unsigned major = 0;
    unsigned minor = 0;
};

// The mount that holds `p` (the deepest mount point above it); nullopt when the mount table
// cannot be read.
std::optional<Mount> mountOf(const std::filesystem::path &p);

// Every mount of the mount table, in its order; empty when it cannot be read.
std::vector<Mount> allMounts();

// The drive type a mount has by its file system, place and device.
int mountDriveType(const Mount &m);

// Adds to `table` the removable volumes mounted at a folder that no letter names, each under the
// letter its volume UUID was given before or the next free one (recorded beside the letter table).
void addRemovableVolumes(std::map<char, Entry> &table);

} // namespace drive::detail

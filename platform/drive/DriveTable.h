// The letter table and the mount table behind drive.h. Private to the layer.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace drive::detail
{

struct Entry {
    std::filesystem::path root;
    std::optional<int> type; // a DriveType given by the table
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

} // namespace drive::detail

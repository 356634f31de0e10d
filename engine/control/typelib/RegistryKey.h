// The engine's view of the registry: keys named by '/'-separated paths below a root, opened one
// at a time. A path beginning with '/' counts from the root; any other path from the key opened
// before. A key of a registry this process cannot change opens for reading.
#pragma once

#include "platform/registry/registry.h"

#include <string>
#include <vector>

namespace sheltra
{

class RegistryKey
{
  public:
    explicit RegistryKey(registry::Hive root);

    int SetRoot(registry::Hive root);
    int Open(const char *path);
    // reset nonzero: back to the first name, answers null. Otherwise every subkey as "/" and
    // its name, then every value name, then null. The text lives until the next call.
    const char *EnumNext(int reset);
    // The value (null name: the default value) as up to 256 bytes, or null when no key is open,
    // there is no such value or it is longer. Numbers come back as their four bytes.
    const char *QueryString(const char *name);
    int SetString(const char *name, const char *text);
    int DeleteValue(const char *name);
    void Close();

    const std::string &Path() const { return path_; }
    bool ReadOnly() const { return readOnly_; }

  private:
    std::string KeyPath() const; // the open key as a registry path ("A\B")

    registry::Hive root_;
    bool rootSet_ = true;
    bool open_ = false;
    bool readOnly_ = false;
    std::string path_;
    std::vector<std::string> names_; // what the enumeration walks, taken when it starts
    std::size_t position_ = 0;
    char value_[257] = {};
};

} // namespace sheltra

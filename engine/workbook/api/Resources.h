// A module's compiled resources, as Windows keeps them in a module: entries found by type and by
// name or number. The view's bitmaps and the control's version block are such tables.
// Like the printer hooks' header this one is C++: only C++ layers of this program hold tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace wb
{

// One resource; a table is an array of them.
struct ResourceEntry {
    const char *type;
    int id;           // used when name is null
    const char *name; // or null
    const void *data;
    std::size_t size;
};
struct ResourceTable {
    const ResourceEntry *entries;
    std::size_t count;
};
struct ResourceName {
    ResourceName(int id) : id(id) {}
    ResourceName(const char *name) : name(name) {}
    int id = 0;
    const char *name = nullptr;
};
// A copy of the resource's bytes; nothing when the module has no such resource, or its entry has
// no data but a size above 0.
std::optional<std::vector<std::uint8_t>> LoadResourceCopy(const ResourceTable &module, ResourceName name,
                                                          std::string_view type);

} // namespace wb

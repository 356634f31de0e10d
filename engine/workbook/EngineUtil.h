// Small services of the report engine that the workbook engine and the view call: the chunked
// file copy, the empty operation run before a book is made, and copies of a module's compiled
// resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb
{

// Copies source to target in chunks of 65536 bytes and answers 1, or 0 when the source cannot
// be read or the target cannot be written. The copy goes to a new file beside the target that
// is renamed over it only when complete, so a failed copy leaves the target as it was. The
// copy is an ordinary file (read and write for its owner, as the umask allows). Paths are
// file-system paths (UTF-8).
int CopyFileChunked(const std::string &source, const std::string &target);
// Writes `size` bytes as the file `target` the way CopyFileChunked writes its copy: 1 or 0.
int WriteFileCopy(const std::string &target, const uint8_t *data, size_t size);

// Called first when a book is created, read or opened for writing; it does nothing.
void EngineNop();

// A module's compiled resources, found by type and by name or number.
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
// A copy of the resource's bytes; nothing when the module has no such resource.
std::optional<std::vector<std::uint8_t>> LoadResourceCopy(const ResourceTable &module, ResourceName name,
                                                          std::string_view type);

} // namespace wb

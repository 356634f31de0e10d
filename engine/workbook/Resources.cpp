// The look-up in a module's resource table.
#include "engine/workbook/api/Resources.h"

#include <cstring>

std::optional<std::vector<std::uint8_t>> wb::LoadResourceCopy(const ResourceTable &module, ResourceName name,
                                                              std::string_view type)
{
    for (std::size_t i = 0; i < module.count; ++i) {
        const ResourceEntry &e = module.entries[i];
        if (!e.type || type != e.type)
            continue;
        const bool match =
            name.name ? (e.name && std::strcmp(e.name, name.name) == 0) : (!e.name && e.id == name.id);
        if (match) {
            // A host's entry with a size and no bytes holds nothing to copy.
            if (!e.data && e.size > 0)
                return std::nullopt;
            const auto *bytes = static_cast<const std::uint8_t *>(e.data);
            return std::vector<std::uint8_t>(bytes, bytes + e.size);
        }
    }
    return std::nullopt;
}

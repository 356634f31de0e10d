// The library's exported names with their ordinals.
#pragma once

#include <span>

namespace sheltra
{

struct FlatExport {
    int ordinal;
    const char *name;
};

std::span<const FlatExport> FlatExportTable();

} // namespace sheltra

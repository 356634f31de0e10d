// Fuzz target of the control's target-text reader: every reference of an arbitrary text is read
// as the facade reads it, offsets and CP932 bytes included, and the A1 text of what it gives is
// made again.
#include "engine/control/facade/TargetText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::size_t at = 0;
    for (int guard = 0; at != std::string_view::npos && at <= text.size() && guard < 100000; ++guard) {
        std::size_t next = 0;
        const sheltra::CellRef ref = sheltra::ParseCellRef(text.substr(at), next);
        if (!ref.variable && !ref.name)
            (void)sheltra::A1Text(ref.x1, ref.y1);
        if (next == std::string_view::npos)
            break;
        at += next;
    }
    return 0;
}

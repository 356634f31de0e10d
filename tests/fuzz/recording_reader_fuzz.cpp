// Fuzz target of the drawing layer's recording reader: any bytes are either refused or read into
// a recording that plays onto a recorder, lists itself, and stores back to the very same bytes.
#include "platform/gdi/gdi.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto recording = gdi::Recording::Read(std::span(data, size));
    if (!recording)
        return 0;
    gdi::Recorder sink;
    recording->Play(sink, {3, -7});
    (void)recording->Listing();
    const auto stored = recording->Store();
    if (!std::equal(stored.begin(), stored.end(), data, data + size) || stored.size() != size)
        std::abort();
    const auto played = sink.Take();
    if (!gdi::Recording::Read(played.Store()))
        std::abort();
    return 0;
}

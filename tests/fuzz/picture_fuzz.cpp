// Fuzz target of the picture player: any bytes, as an embedded object's presentation stream and
// as a WMF, an EMF and a DIB, are refused or played onto a recorder, within bounded time and
// memory, and what was recorded stores and reads back.
#include "platform/gdi/metafile.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace
{

void Play(gdi::PictureKind kind, std::span<const std::uint8_t> bytes)
{
    gdi::Recorder sink({0, 0, 400, 300});
    {
        gdi::Painter painter(sink);
        const auto report = gdi::PlayPicture(painter, kind, bytes, {10, 20, 330, 260});
        if (report.skipped > report.records || painter.IsClipped())
            std::abort();
    }
    const auto recording = sink.Take();
    if (!gdi::Recording::Read(recording.Store()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto picture = gdi::ParsePresentationStream(bytes))
        Play(picture->kind, picture->bytes);
    (void)gdi::PictureFromPresentations({std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    Play(gdi::PictureKind::Wmf, bytes);
    Play(gdi::PictureKind::Emf, bytes);
    Play(gdi::PictureKind::Dib, bytes);
    return 0;
}

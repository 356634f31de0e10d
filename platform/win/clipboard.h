// The picture clipboard of this process. The engine hands pictures to the automation objects
// that paste them (and takes the toolbar image) through a clipboard, as it did through the
// system's; this one lives in the process only, so a save that puts each photograph on it never
// replaces what the user copied in another program. Qt-free; one board per thread of the process
// (it lives in the shared platform_win library): a thread pastes what it copied itself.
//
// Only pictures travel here. A picture keeps the bytes it came with: a JPEG stays its file's
// JPEG bytes, so a photograph pasted into a workbook is the same JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace win
{

// The clipboard formats a picture is put on as. The numbers of the Windows formats are kept for
// those that had one (CF_BITMAP 2 carried as a packed DIB, CF_METAFILEPICT 3, CF_ENHMETAFILE 14).
enum class ClipFormat : std::uint16_t {
    Bitmap = 2,       // a packed DIB: the BITMAPINFO, its colours, then the pixels
    MetafilePict = 3, // a Windows metafile; its size is the picture's extent
    EnhMetafile = 14, // an enhanced metafile
    Jpeg = 0xC001,    // a JPEG file's bytes
    Png = 0xC002,     // a PNG file's bytes
};

struct ClipPicture {
    ClipFormat format = ClipFormat::Bitmap;
    std::vector<std::uint8_t> bytes;
    // The picture's size in hundredths of a millimetre (0 when not known).
    std::int32_t widthHimetric = 0;
    std::int32_t heightHimetric = 0;
};

// Empties the clipboard and puts the picture on it.
void SetClipboardPicture(ClipPicture picture);
// The picture on the clipboard, none when it is empty.
std::optional<ClipPicture> GetClipboardPicture();
void EmptyClipboard();
// Counts every change of the clipboard, so a reader can tell whether anything was put on since.
std::uint64_t ClipboardSequenceNumber();

} // namespace win

// What the canvas and the view share beyond IXlsCanvas and IXlsView: the packed item that travels
// between them, the table of pictures that picture items refer to while in memory, and the
// canvas's arithmetic (units, sizes, the tagged text), kept apart so that tests can hold it
// against its rules.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"
#include "platform/gdi/picture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One canvas item as it travels from the canvas to the view: the record as the picture file keeps
// it (canvas records), `size` bytes from `kind` on. A picture item's last four bytes hold an
// index into the canvas picture table, never a pointer: the record keeps its 42 bytes on a
// 64-bit system.
#pragma pack(push, 1)
struct CanvasItem {
    std::uint8_t kind;
    std::int32_t link;
    std::int32_t size;
};
#pragma pack(pop)
static_assert(sizeof(CanvasItem) == 9);

namespace view
{
class XlsView;
}
struct ISheltra;

namespace sheltra
{

inline constexpr int kCanvasPictureIndexOffset = 38;

// The view's side of every drawing member (IXlsView::PutCanvasData): ties the item to the
// current cell of the current output sheet and appends it to that cell's chain in the picture
// file, or to a new chain (a picture always starts its own). An error number: 3 without an open
// output sheet, the facade's error without a current cell, the canvas's when the write fails.
LONG StoreCanvasItem(view::XlsView &view, ISheltra *owner, CanvasItem *item);
// Whether the control has a page open, which every drawing call needs.
bool CanvasPageOpen(ISheltra *owner);

// The pictures of picture items in memory. Holding takes a reference and answers the index (0
// only when the table is full, which no run of the engine reaches); taking hands that reference
// to the caller and frees the index, so each picture is given back exactly once.
std::uint32_t HoldCanvasPicture(IPicture *picture);
ComPtr<IPicture> TakeCanvasPicture(std::uint32_t index);
std::size_t CanvasPictureCount();

// A picture object owning the gdi object (bitmaps, metafiles and recordings as their picture
// types); null for a null handle or one that names no object, which Draw then answers with 215.
IPicture *PictureFromGdiObject(HGDIOBJ object);

// The flat functions' picture slot, one per thread: the last picture made for a canvas draw on the
// calling thread. The slot holds a
// reference of its own, given back when another picture replaces it, or when the host gives
// back the picture it holds (ForgetSlotPicture, before the host's own release), so the slot
// never names a freed picture.
void PutSlotPicture(IPicture *picture);
IPicture *SlotPicture(); // no reference for the caller
void ForgetSlotPicture(IPicture *picture);

// A copy of an item made by IXlsCanvas::ReadData, freed with its picture.
void FreeCanvasItem(CanvasItem *item);

// A length in the scale mode's unit as hundredths of a millimetre, truncated toward zero; none
// when it does not fit 32 bits (or is not a number).
std::optional<std::int32_t> ToHimetric(std::int32_t scaleMode, double value);
// A line weight kept in thousandths of a scale unit, as EMU (914400 an inch) in the item; none
// when it does not fit 32 bits.
std::optional<std::int32_t> WeightToEmu(std::int32_t scaleMode, std::int32_t thousandths);
// trunc(value x 1000), the form in which weights and points are kept; none when it does not fit.
std::optional<std::int32_t> Thousandths(double value);

// The size a picture is placed at, in hundredths of a millimetre, from its own size (pw, ph) and
// the converted Width and Height when given: the aspect kept for the one not given.
struct PictureSizing {
    int error = 0; // 215: the picture has no size to keep; 34: a result beyond 32 bits
    std::int32_t cx = 0, cy = 0;
};
PictureSizing SizePicture(std::int64_t pw, std::int64_t ph, std::optional<std::int32_t> width,
                          std::optional<std::int32_t> height);

// The font name as the setting keeps it: at most 32 bytes of code page 932, cut on a character.
std::string CanvasFontName(std::string_view cp932);
// The tagged part of a text item: font name, point size, colour, style, underline, then the text
// (all code page 932), each field after its tag byte, names and the text with their NUL.
std::string CanvasRunStream(std::string_view fontName, double points, std::int32_t colour, std::uint8_t style,
                            std::uint8_t underline, std::string_view text);

} // namespace sheltra

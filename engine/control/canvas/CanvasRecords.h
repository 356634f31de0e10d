// The canvas items in the view's picture file: each drawing call over a cell as one packed record
// (`CanvasItem`), the records of one cell linked into a chain that begins with a
// `CanvasChainHeader`, and a picture item's picture right after it in its stored form, read and
// written through a `PictureStream`.
//
// Records are little-endian and unpadded. Every record begins with its code (1 to 11; a chain
// header's first byte is 0), the file position of the next record of its chain (-1 for the last)
// and its own size. Records are only ever appended, so within a chain every link points further
// into the file: reading back checks that, and every size, count and position against the file,
// so a damaged file ends a chain instead of being followed.
//
// The picture file is the view's scratch file; every write answers 0 or a negative engine code:
// the scratch file's own, errParam for an item that cannot be stored (an unknown code, a record or
// picture beyond 32-bit positions), errNoData for a chain that is not there or is damaged.
#pragma once

#include "engine/view/CanvasItem.h"
#include "engine/workbook/api/ScratchFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sheltra
{

// Offsets of the fields every record begins with.
inline constexpr int kCanvasItemLinkOffset = 1;
inline constexpr int kCanvasItemSizeOffset = 5;
// The picture data position of a picture item.
inline constexpr int kCanvasPicturePositionOffset = 25;

// The size of an item's record: fixed by its code, the text items' grown by their tagged part;
// 0 for an unknown code.
std::int32_t CanvasItemSize(const view::CanvasItem &item);
// The record of an item, its link -1 and its picture data position 0 (the writer sets them).
std::vector<std::uint8_t> PackCanvasItem(const view::CanvasItem &item);
// The fields of a record without its picture; none when the code is unknown or the record's size
// is not what its code makes it.
std::optional<view::CanvasItem> UnpackCanvasItem(std::span<const std::uint8_t> record);

struct CanvasChainHeader {
    static constexpr int kSize = 13;
    std::int32_t firstItem = 0;
    std::int32_t reserved = 0;
    std::int32_t lastItem = 0;
    std::vector<std::uint8_t> Pack() const;
    // From the 13 bytes at a chain's position; none unless the first byte is 0.
    static std::optional<CanvasChainHeader> Unpack(std::span<const std::uint8_t> bytes);
};

// A stream inside the picture file at a start position: a 4-byte length L, then L bytes. Made at
// a position it reads L there, or writes a zero length when there are not 4 bytes to read. Its
// own position 0 is the start, so it begins at 4. Seeking from the end counts back from the end
// of the L bytes.
class PictureStream
{
  public:
    PictureStream(FileStream &file, std::int32_t start);
    // The length read or written so far, and whether it could be read or written at all.
    std::int32_t Length() const { return length_; }
    bool IsSound() const { return sound_; }
    // Reads up to `count` bytes at the current position; `got` is what was read.
    int Read(void *buffer, int count, int &got);
    // Writes at the current position and adds `count` to the length.
    int Write(const void *data, int count);
    // Origin 0 from the start, 1 from the current position, 2 from the end of the data; the new
    // position, relative to the start, in `position`.
    int Seek(std::int32_t offset, int origin, std::int32_t &position);
    // Goes back to the start and writes the length there.
    int Finish();

  private:
    FileStream &file_;
    std::int32_t start_;
    std::int32_t length_ = 0;
    bool sound_ = true;
};

// Appends an item (with its picture, stored after it) to the chain at `position`, or to a new
// chain at the end of the file when `position` is -1; `position` is then the chain's. A write the
// file refuses is reported.
int WriteData(const view::CanvasItem &item, std::int32_t &position, FileStream &file);

// Reads the item at `position` (a chain header leads to its first item), loads a picture item's
// picture from its stored bytes (none when that fails), and moves `position` to the chain's next
// item, -1 after the last. False, with `item` and `position` unchanged, when the record there is
// damaged.
bool ReadData(view::CanvasItem &item, std::int32_t &position, FileStream &file);

// The reader the view is given.
class CanvasChainReader final : public view::CanvasItemReader
{
  public:
    bool ReadCanvasItem(FileStream &file, std::int32_t &position, view::CanvasItem &item) override
    {
        return ReadData(item, position, file);
    }
};

} // namespace sheltra

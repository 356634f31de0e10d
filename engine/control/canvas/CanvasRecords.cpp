// The canvas records: packing, the chains in the picture file, the picture stream.
#include "engine/control/canvas/CanvasRecords.h"
#include "engine/workbook/api/EngineErrors.h"

#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <limits>

namespace sheltra
{
namespace
{

using view::CanvasItem;

// Where the tagged part of the two text items lies, and the byte after it that their size counts.
constexpr int kTextOutCountOffset = 64;
constexpr int kTextOut2CountOffset = 56;
// Each text item's fixed size is its count offset, the 4 count bytes and one trailing byte: 64 + 4
// + 1 = 69 and 56 + 4 + 1 = 61. The tagged part sits between the count and that byte, which
// PackCanvasItem leaves at 0.
constexpr std::int32_t kTextOutFixed = 69;
constexpr std::int32_t kTextOut2Fixed = 61;

// The record size for each code, also used as the test for a known code: 0 means a code neither
// the packer nor the unpacker handles, and both then refuse the item.
std::int32_t FixedSize(std::uint8_t code)
{
    switch (code) {
    case view::kCanvasDraw:
        return 42;
    case view::kCanvasMoveTo:
        return 21;
    case view::kCanvasLineTo:
        return 37;
    case view::kCanvasFillColor:
        return 17;
    case view::kCanvasFillPattern:
        return 21;
    case view::kCanvasFillTexture:
        return 13;
    case view::kCanvasFillGradation:
        return 21;
    case view::kCanvasTextOut:
        return kTextOutFixed;
    case view::kCanvasTextRect:
        return 32;
    case view::kCanvasTextOut2:
        return kTextOut2Fixed;
    case view::kCanvasShape:
        return 53;
    default:
        return 0;
    }
}

bool IsText(std::uint8_t code)
{
    return code == view::kCanvasTextOut || code == view::kCanvasTextOut2;
}

// Writes fields into a record buffer at byte offsets, 32-bit values little-endian; there is no
// bounds check, so every offset used must lie inside the size CanvasItemSize gave the buffer.
class Fields
{
  public:
    explicit Fields(std::vector<std::uint8_t> &bytes) : bytes_(bytes) {}
    void I32(int at, std::int32_t v) { le::PutU32(bytes_.data() + at, std::uint32_t(v)); }
    void U8(int at, std::uint8_t v) { bytes_[std::size_t(at)] = v; }

  private:
    std::vector<std::uint8_t> &bytes_;
};

// Reads a signed little-endian 32-bit field; callers check the span's length first.
std::int32_t I32(std::span<const std::uint8_t> r, int at)
{
    return std::int32_t(le::GetU32(r.data() + at));
}

// True only when the position is not negative, the seek and the read both succeed and all count
// bytes came back; a short read at the end of the file is false.
bool ReadExactly(FileStream &file, std::int32_t position, void *buffer, int count)
{
    int got = 0;
    return position >= 0 && SeekScratchFile(&file, position, 0) == 0 &&
           ReadScratchFile(&file, buffer, count, &got) == 0 && got == count;
}

// Answers the seek's error if it fails, otherwise the write's result, so 0 means the whole span
// was written at that position.
int WriteAt(FileStream &file, std::int32_t position, std::span<const std::uint8_t> bytes)
{
    if (const int r = SeekScratchFile(&file, position, 0))
        return r;
    return WriteScratchFile(&file, bytes.data(), int(bytes.size()));
}

} // namespace

std::int32_t CanvasItemSize(const CanvasItem &item)
{
    const std::int32_t fixed = FixedSize(item.code);
    if (!fixed || !IsText(item.code))
        return fixed;
    // The tagged part is added only for text items; a part so large that the total would pass
    // INT32_MAX answers 0, which callers treat as an item that cannot be stored. Example: a
    // TextOut with a 20-byte part is 69 + 20 = 89 bytes.
    if (item.runStream.size() > std::size_t(std::numeric_limits<std::int32_t>::max() - fixed))
        return 0;
    return fixed + std::int32_t(item.runStream.size());
}

std::vector<std::uint8_t> PackCanvasItem(const CanvasItem &item)
{
    const std::int32_t size = CanvasItemSize(item);
    if (!size)
        return {};
    // The buffer starts zeroed, so every field a code does not set stays 0, including a Draw
    // item's picture position at 25 and the trailing byte of the text items.
    std::vector<std::uint8_t> bytes(std::size_t(size), 0);
    Fields f(bytes);
    f.U8(0, item.code);
    // A fresh record ends its chain; WriteData patches this link when a later item is appended
    // after it.
    f.I32(kCanvasItemLinkOffset, -1);
    f.I32(kCanvasItemSizeOffset, size);
    switch (item.code) {
    case view::kCanvasDraw:
        f.I32(9, item.x), f.I32(13, item.y), f.I32(17, item.width), f.I32(21, item.height);
        f.U8(29, item.bottom);
        f.I32(30, item.repeatX), f.I32(34, item.repeatY);
        break;
    case view::kCanvasMoveTo:
        f.I32(9, item.x), f.I32(13, item.y), f.I32(17, item.arrow);
        break;
    case view::kCanvasLineTo:
        f.I32(9, item.x), f.I32(13, item.y), f.I32(17, item.arrow), f.I32(21, item.style);
        f.I32(25, item.weight), f.I32(29, item.foreColour), f.I32(33, item.backColour);
        break;
    case view::kCanvasFillColor:
        f.I32(9, item.colour), f.I32(13, item.translucence);
        break;
    case view::kCanvasFillPattern:
        f.I32(9, item.pattern), f.I32(13, item.foreColour), f.I32(17, item.backColour);
        break;
    case view::kCanvasFillTexture:
        f.I32(9, item.texture);
        break;
    case view::kCanvasFillGradation:
        f.I32(9, item.gradationType), f.I32(13, item.colour1), f.I32(17, item.colour2);
        break;
    case view::kCanvasTextOut:
    case view::kCanvasTextOut2: {
        const bool textOut = item.code == view::kCanvasTextOut;
        const int countAt = textOut ? kTextOutCountOffset : kTextOut2CountOffset;
        // Only TextOut carries a position; a TextOut2 record keeps bytes 9 to 55 zero.
        if (textOut)
            f.I32(9, item.x), f.I32(13, item.y);
        f.I32(countAt, std::int32_t(item.runStream.size()));
        // The part goes right after its count, at 68 or 60, and ends one byte before the record's
        // end.
        std::copy(item.runStream.begin(), item.runStream.end(), bytes.begin() + countAt + 4);
        break;
    }
    case view::kCanvasTextRect:
        f.I32(9, item.x), f.I32(13, item.y), f.I32(17, item.width), f.I32(21, item.height);
        f.U8(25, item.horizontal), f.U8(26, item.vertical), f.I32(27, item.orientation), f.U8(31, item.fit);
        break;
    case view::kCanvasShape:
        f.I32(9, item.x), f.I32(13, item.y), f.I32(17, item.width), f.I32(21, item.height);
        f.I32(25, item.shapeType), f.I32(29, item.lineStyle), f.I32(33, item.lineWeight);
        f.I32(37, item.lineForeColour), f.I32(41, item.lineBackColour), f.I32(45, item.angle);
        f.I32(49, item.point);
        break;
    }
    return bytes;
}

std::optional<CanvasItem> UnpackCanvasItem(std::span<const std::uint8_t> r)
{
    // Fewer than 9 bytes cannot hold the code, link and size that every record begins with.
    if (r.size() < 9)
        return std::nullopt;
    CanvasItem item;
    item.code = r[0];
    const std::int32_t fixed = FixedSize(item.code);
    // The record's own size field must match the span it came in, so a record read with a wrong
    // length is rejected rather than misparsed.
    if (!fixed || I32(r, kCanvasItemSizeOffset) != std::int32_t(r.size()) || std::int32_t(r.size()) < fixed)
        return std::nullopt;
    if (IsText(item.code)) {
        const bool textOut = item.code == view::kCanvasTextOut;
        const int countAt = textOut ? kTextOutCountOffset : kTextOut2CountOffset;
        const std::int64_t n = I32(r, countAt);
        // The count must account for exactly the bytes past the fixed part: an 89-byte TextOut
        // needs a count of 20. The 64-bit subtraction cannot wrap.
        if (n < 0 || n != std::int64_t(r.size()) - fixed)
            return std::nullopt;
        if (textOut)
            item.x = I32(r, 9), item.y = I32(r, 13);
        const auto *text = reinterpret_cast<const char *>(r.data() + countAt + 4);
        item.runStream.assign(text, std::size_t(n));
        return item;
    }
    // Non-text items have no variable part, so any extra or missing byte is damage.
    if (std::int32_t(r.size()) != fixed)
        return std::nullopt;
    // The link is not read here, and a Draw item's picture position is left to ReadData, which
    // alone has the file.
    switch (item.code) {
    case view::kCanvasDraw:
        item.x = I32(r, 9), item.y = I32(r, 13), item.width = I32(r, 17), item.height = I32(r, 21);
        item.bottom = r[29];
        item.repeatX = I32(r, 30), item.repeatY = I32(r, 34);
        break;
    case view::kCanvasMoveTo:
        item.x = I32(r, 9), item.y = I32(r, 13), item.arrow = I32(r, 17);
        break;
    case view::kCanvasLineTo:
        item.x = I32(r, 9), item.y = I32(r, 13), item.arrow = I32(r, 17), item.style = I32(r, 21);
        item.weight = I32(r, 25), item.foreColour = I32(r, 29), item.backColour = I32(r, 33);
        break;
    case view::kCanvasFillColor:
        item.colour = I32(r, 9), item.translucence = I32(r, 13);
        break;
    case view::kCanvasFillPattern:
        item.pattern = I32(r, 9), item.foreColour = I32(r, 13), item.backColour = I32(r, 17);
        break;
    case view::kCanvasFillTexture:
        item.texture = I32(r, 9);
        break;
    case view::kCanvasFillGradation:
        item.gradationType = I32(r, 9), item.colour1 = I32(r, 13), item.colour2 = I32(r, 17);
        break;
    case view::kCanvasTextRect:
        item.x = I32(r, 9), item.y = I32(r, 13), item.width = I32(r, 17), item.height = I32(r, 21);
        item.horizontal = r[25], item.vertical = r[26], item.orientation = I32(r, 27), item.fit = r[31];
        break;
    case view::kCanvasShape:
        item.x = I32(r, 9), item.y = I32(r, 13), item.width = I32(r, 17), item.height = I32(r, 21);
        item.shapeType = I32(r, 25), item.lineStyle = I32(r, 29), item.lineWeight = I32(r, 33);
        item.lineForeColour = I32(r, 37), item.lineBackColour = I32(r, 41), item.angle = I32(r, 45);
        item.point = I32(r, 49);
        break;
    }
    return item;
}

std::vector<std::uint8_t> CanvasChainHeader::Pack() const
{
    std::vector<std::uint8_t> bytes(kSize, 0);
    // Byte 0 stays 0, which is how Unpack and ReadData tell a header from an item record.
    le::PutU32(bytes.data() + 1, std::uint32_t(firstItem));
    le::PutU32(bytes.data() + 5, std::uint32_t(reserved));
    le::PutU32(bytes.data() + 9, std::uint32_t(lastItem));
    return bytes;
}

std::optional<CanvasChainHeader> CanvasChainHeader::Unpack(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < std::size_t(kSize) || bytes[0] != 0)
        return std::nullopt;
    return CanvasChainHeader{I32(bytes, 1), I32(bytes, 5), I32(bytes, 9)};
}

// ------------------------------------------------------------------------------- PictureStream

PictureStream::PictureStream(FileStream &file, std::int32_t start) : file_(file), start_(start)
{
    std::uint8_t length[4];
    // When the length can be read the stream already exists; a negative stored length marks the
    // stream unsound and is treated as empty.
    if (ReadExactly(file_, start_, length, 4)) {
        length_ = std::int32_t(le::GetU32(length));
        sound_ = length_ >= 0;
        if (!sound_)
            length_ = 0;
    } else {
        // With fewer than 4 bytes at the start, as when WriteData opens a stream at the end of the
        // file, a zero length is written so the length field exists before any data.
        const std::uint8_t zero[4] = {};
        sound_ = SeekScratchFile(&file_, start_, 0) == 0 && WriteScratchFile(&file_, zero, 4) == 0;
    }
    (void)SeekScratchFile(&file_, start_ + 4, 0);
}

int PictureStream::Read(void *buffer, int count, int &got)
{
    return ReadScratchFile(&file_, buffer, count, &got);
}

int PictureStream::Write(const void *data, int count)
{
    // Refuses a negative count or one that would carry the length past INT32_MAX, so length_ stays
    // a valid 32-bit size.
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max() - length_)
        return EngineCode::errParam;
    const int r = WriteScratchFile(&file_, data, count);
    // The length grows only on a successful write.
    if (r == 0)
        length_ += count;
    return r;
}

int PictureStream::Seek(std::int32_t offset, int origin, std::int32_t &position)
{
    // Computed in 64 bits so that start plus offset cannot wrap before the range check below.
    std::int64_t target;
    switch (origin) {
    case 0:
        target = std::int64_t(start_) + offset;
        break;
    case 1:
        target = std::int64_t(ScratchFilePosition(&file_)) + offset;
        break;
    case 2:
        // From the end, a positive offset moves backward: start 100, length 50, offset 10 gives
        // 100 + 4 + 50 - 10 = 154 - 10 = 144, stream position 44.
        target = std::int64_t(start_) + 4 + length_ - offset;
        break;
    default:
        return EngineCode::errParam;
    }
    if (target < 0 || target > std::numeric_limits<std::int32_t>::max())
        return EngineCode::errParam;
    const int r = SeekScratchFile(&file_, std::int32_t(target), 0);
    // The position is answered even when the seek failed, taken from wherever the file now stands.
    position = ScratchFilePosition(&file_) - start_;
    return r;
}

int PictureStream::Finish()
{
    std::uint8_t length[4];
    // Finish must follow the last Write, since only then does length_ hold the full data length.
    le::PutU32(length, std::uint32_t(length_));
    return WriteAt(file_, start_, length);
}

// ------------------------------------------------------------------------------ WriteData, ReadData

int WriteData(const CanvasItem &item, std::int32_t &position, FileStream &file)
{
    // An unknown code or an oversized text item packs to nothing and is refused before anything is
    // written.
    std::vector<std::uint8_t> record = PackCanvasItem(item);
    if (record.empty())
        return EngineCode::errParam;
    std::int32_t chain = position;
    CanvasChainHeader header;
    // A new chain: a placeholder header goes at the end of the file and the item will follow it
    // directly, so its first item is the length after the header. Example: on an empty file the
    // header takes bytes 0 to 12 and firstItem is 13.
    if (chain == -1) {
        chain = ScratchFileLength(&file);
        if (const int r = WriteAt(file, chain, header.Pack()))
            return r;
        header.firstItem = ScratchFileLength(&file);
    } else {
        std::uint8_t bytes[CanvasChainHeader::kSize];
        if (!ReadExactly(file, chain, bytes, CanvasChainHeader::kSize))
            return EngineCode::errNoData;
        const auto read = CanvasChainHeader::Unpack(bytes);
        // The stored last item must lie inside the file, or the link patch below would write
        // beyond it.
        if (!read || read->lastItem < 0 || read->lastItem >= ScratchFileLength(&file))
            return EngineCode::errNoData;
        header = *read;
        std::uint8_t link[4];
        // The new record will be appended at the current end, so the previous last record's link
        // is pointed there before the record exists.
        le::PutU32(link, std::uint32_t(ScratchFileLength(&file)));
        if (const int r = WriteAt(file, header.lastItem + kCanvasItemLinkOffset, link))
            return r;
    }
    const std::int32_t at = ScratchFileLength(&file);
    header.lastItem = at;
    if (item.code == view::kCanvasDraw && item.picture) {
        // The picture stream starts right after the record: a 42-byte Draw record at 13 gives a
        // picture position of 55, its length field at 55 and the stored bytes from 59.
        const std::int64_t dataAt = std::int64_t(at) + std::int64_t(record.size());
        if (dataAt > std::numeric_limits<std::int32_t>::max())
            return EngineCode::errParam;
        le::PutU32(record.data() + kCanvasPicturePositionOffset, std::uint32_t(dataAt));
    }
    if (const int r = WriteAt(file, at, record))
        return r;
    if (item.code == view::kCanvasDraw && item.picture) {
        const std::vector<std::uint8_t> stored = gdi::StorePicture(*item.picture);
        if (stored.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
            return EngineCode::errParam;
        // The stream begins at the file end, so its constructor writes the zero length that Finish
        // later overwrites.
        PictureStream stream(file, ScratchFileLength(&file));
        if (!stream.IsSound())
            return EngineCode::errWrite;
        if (const int r = stream.Write(stored.data(), int(stored.size())))
            return r;
        if (const int r = stream.Finish())
            return r;
    }
    // The header is rewritten last, so its lastItem names the new record only once the record and
    // any picture have been written.
    if (const int r = WriteAt(file, chain, header.Pack()))
        return r;
    // The caller's position changes only on success.
    position = chain;
    return 0;
}

bool ReadData(CanvasItem &item, std::int32_t &position, FileStream &file)
{
    // Every position and size read from the file is checked against this length before use.
    const std::int32_t length = ScratchFileLength(&file);
    std::int32_t at = position;
    std::uint8_t head[CanvasChainHeader::kSize];
    if (at < 0 || at > length - CanvasChainHeader::kSize ||
        !ReadExactly(file, at, head, CanvasChainHeader::kSize))
        return false;
    if (const auto header = CanvasChainHeader::Unpack(head)) {
        // A chain's first item follows its header; a header that leads anywhere else (another
        // header, itself) is damage.
        if (header->firstItem <= at || header->firstItem > length - 9)
            return false;
        at = header->firstItem;
        if (!ReadExactly(file, at, head, 9) || head[0] == 0)
            return false;
    } else if (at > length - 9) {
        return false;
    }
    const std::int32_t size = std::int32_t(le::GetU32(head + kCanvasItemSizeOffset));
    const std::int32_t link = std::int32_t(le::GetU32(head + kCanvasItemLinkOffset));
    // A size below the common 9-byte start or past the file's end is damage.
    if (size < 9 || size > length - at)
        return false;
    // Links must point forward, so a damaged chain cannot loop back on itself.
    if (link != -1 && (link <= at || link > length - 9))
        return false;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(size));
    if (!ReadExactly(file, at, record.data(), size))
        return false;
    auto read = UnpackCanvasItem(record);
    if (!read)
        return false;
    // A Draw record whose picture position, stored length or stored bytes fail a check, or whose
    // bytes do not load as a picture, is still returned, with no picture.
    if (read->code == view::kCanvasDraw) {
        const std::int32_t dataAt = std::int32_t(le::GetU32(record.data() + kCanvasPicturePositionOffset));
        std::uint8_t lengthBytes[4];
        if (dataAt >= at + size && dataAt <= length - 4 && ReadExactly(file, dataAt, lengthBytes, 4)) {
            const std::int32_t stored = std::int32_t(le::GetU32(lengthBytes));
            if (stored >= 0 && stored <= length - dataAt - 4) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stored));
                if (ReadExactly(file, dataAt + 4, bytes.data(), stored))
                    if (auto picture = gdi::ReadStoredPicture(bytes))
                        read->picture = std::make_shared<const gdi::Picture>(std::move(*picture));
            }
        }
    }
    // item and position are assigned only here, so every false return leaves them as they were.
    item = std::move(*read);
    // Moves the caller to the chain's next item; -1 after the last.
    position = link;
    return true;
}

} // namespace sheltra

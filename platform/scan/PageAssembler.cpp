// Turning the device's rows into the page's pixels.
#include "platform/scan/PageAssembler.h"

#include "platform/scan/scan.h"

#include <cstdint>
#include <cstring>

namespace scan::detail
{
namespace
{

// Only Rgb frames interleave three samples per pixel; grey and single-colour frames carry one.
int SamplesPerPixel(FrameKind kind)
{
    return kind == FrameKind::Rgb ? 3 : 1;
}

// Red gives 0, Green gives 1, and any other kind gives 2. It is only used for the three
// single-colour kinds.
int Channel(FrameKind kind)
{
    return kind == FrameKind::Red ? 0 : kind == FrameKind::Green ? 1 : 2;
}

// Sample `index` of a row, brought to 8 bits.
unsigned char Sample(const unsigned char *row, int depth, long index, bool setIsBlack)
{
    // Bits are read most significant first: index 10 is bit 5 of byte 1. A set bit gives 0 in a
    // grey frame and 255 in a colour one. A 16-bit sample keeps its high byte, so 0x1234 becomes
    // 0x12.
    switch (depth) {
    case 1: {
        const bool set = (row[index / 8] >> (7 - index % 8)) & 1;
        return (set != setIsBlack) ? 255 : 0;
    }
    case 16: {
        std::uint16_t value;
        std::memcpy(&value, row + index * 2, 2);
        return static_cast<unsigned char>(value >> 8);
    }
    default:
        return row[index];
    }
}

} // namespace

// Checks run in order: depth, then whether a line can hold its pixels (100 RGB pixels at 8 bits
// need 2400 bits, so at least 300 bytes), then the size cap, with an unknown height counted as one
// line, then agreement with the first frame. Only the first frame allocates the page, 64 rows when
// the height is unknown, filled black so that channels not yet sent stay 0.
bool PageAssembler::BeginFrame(const FrameShape &shape, std::string &error)
{
    if (shape.depth != 1 && shape.depth != 8 && shape.depth != 16) {
        error = "unsupported sample depth " + std::to_string(shape.depth);
        return false;
    }
    const long long neededBits =
        static_cast<long long>(shape.pixelsPerLine) * SamplesPerPixel(shape.kind) * shape.depth;
    if (shape.pixelsPerLine <= 0 || shape.bytesPerLine <= 0 || neededBits > shape.bytesPerLine * 8LL) {
        error = "the device described lines it cannot hold";
        return false;
    }
    const long long lines = shape.lines < 0 ? 1 : shape.lines;
    if (static_cast<long long>(shape.pixelsPerLine) * lines > MaxPagePixels) {
        error = "the page is too large";
        return false;
    }
    // A later frame of unknown height passes the height test; only a known height has to match.
    if (!page_.isNull() &&
        (shape.pixelsPerLine != page_.width() || (shape.lines >= 0 && shape.lines != height_))) {
        error = "the device's frames differ in size";
        return false;
    }
    shape_ = shape;
    row_ = 0;
    partial_.clear();
    if (page_.isNull()) {
        height_ = shape.lines;
        page_ = QImage(shape.pixelsPerLine, shape.lines < 0 ? 64 : shape.lines, QImage::Format_RGB888);
        if (page_.isNull()) {
            error = "the page is too large";
            return false;
        }
        page_.fill(Qt::black);
    }
    return true;
}

void PageAssembler::WriteRow(const unsigned char *src)
{
    // When doubling would pass MaxPagePixels, the row is dropped and row_ does not advance, so
    // EndFrame later reports a short page when the height is known.
    if (height_ >= 0 && row_ >= height_)
        return; // a device sending more than it announced: the extra rows are dropped
    if (row_ >= page_.height()) {
        // Unknown height: the page grows by doubling, so a long page is copied only a few times.
        QImage larger(page_.width(), page_.height() * 2, QImage::Format_RGB888);
        if (larger.isNull() || static_cast<long long>(larger.width()) * larger.height() > MaxPagePixels)
            return;
        larger.fill(Qt::black);
        // Rows are copied one at a time because QImage may pad each scan line beyond width*3
        // bytes.
        for (int y = 0; y < page_.height(); ++y)
            std::memcpy(larger.scanLine(y), page_.constScanLine(y),
                        static_cast<std::size_t>(page_.width()) * 3);
        page_ = std::move(larger);
    }
    unsigned char *out = page_.scanLine(row_);
    const int width = shape_.pixelsPerLine;
    // A grey frame fills all three channels. A single-colour frame writes only its own channel and
    // keeps what earlier frames put in the others.
    switch (shape_.kind) {
    case FrameKind::Gray:
        for (int x = 0; x < width; ++x)
            out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = Sample(src, shape_.depth, x, true);
        break;
    case FrameKind::Rgb:
        for (long i = 0; i < width * 3L; ++i)
            out[i] = Sample(src, shape_.depth, i, false);
        break;
    default: {
        const int c = Channel(shape_.kind);
        for (int x = 0; x < width; ++x)
            out[x * 3 + c] = Sample(src, shape_.depth, x, false);
    }
    }
    ++row_;
}

// partial_ is topped up first. Example: with 300-byte lines, 250 bytes waiting and 100 arriving,
// 50 complete the row and the other 50 become the new partial_. Whole lines are written straight
// from data, without copying.
void PageAssembler::Add(const unsigned char *data, std::size_t size)
{
    const std::size_t line = static_cast<std::size_t>(shape_.bytesPerLine);
    if (!partial_.empty()) {
        const std::size_t take = std::min(size, line - partial_.size());
        partial_.insert(partial_.end(), data, data + take);
        data += take;
        size -= take;
        if (partial_.size() < line)
            return;
        WriteRow(partial_.data());
        partial_.clear();
    }
    for (; size >= line; data += line, size -= line)
        WriteRow(data);
    partial_.assign(data, data + size);
}

// With an unknown height, the first frame's row count becomes height_, and later frames must then
// match it in BeginFrame and here. With a known height only a short frame is an error, because
// extra rows were already dropped.
bool PageAssembler::EndFrame(std::string &error)
{
    if (height_ < 0) {
        if (row_ == 0) {
            error = "the device sent no lines";
            return false;
        }
        height_ = row_;
        return true;
    }
    if (row_ < height_) {
        error = "the device ended the page early";
        return false;
    }
    return true;
}

// A page grown by doubling is cut back to height_. Clearing page_ makes the next BeginFrame start
// a new page.
QImage PageAssembler::TakePage()
{
    QImage page = height_ >= 0 && height_ < page_.height() ? page_.copy(0, 0, page_.width(), height_) : page_;
    page_ = QImage();
    height_ = -1;
    return page;
}

} // namespace scan::detail

// Builds one 24-bit page from the frames a device sends (internal to the layer).
#pragma once

#include <QImage>

#include <cstddef>
#include <string>
#include <vector>

namespace scan::detail
{

enum class FrameKind { Gray, Rgb, Red, Green, Blue };

struct FrameShape {
    FrameKind kind = FrameKind::Gray;
    int depth = 8;        // bits a sample: 1, 8 or 16
    int bytesPerLine = 0; // may exceed what the pixels need (padding at the line's end)
    int pixelsPerLine = 0;
    int lines = -1; // -1 while unknown
};

// Rows may arrive split across reads at any byte; a frame of a three-pass device lands in its own
// channel of the rows the first frame made. A sample of 1 bit is black when set in a grey frame
// and full intensity when set in a colour one; 16-bit samples arrive in the machine's order.
class PageAssembler
{
  public:
    bool BeginFrame(const FrameShape &shape, std::string &error);
    void Add(const unsigned char *data, std::size_t size);
    // A frame must deliver the lines it announced; an unknown height is fixed by the first frame.
    bool EndFrame(std::string &error);
    int RowsDone() const { return row_; }
    const QImage &SoFar() const { return page_; }
    QImage TakePage();

  private:
    void WriteRow(const unsigned char *src);

    FrameShape shape_;
    QImage page_;
    int height_ = -1; // rows of the page once known
    int row_ = 0;     // rows of the current frame written
    std::vector<unsigned char> partial_;
};

} // namespace scan::detail

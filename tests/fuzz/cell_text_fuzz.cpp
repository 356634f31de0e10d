// Fuzz target of the cell text layout: the first 24 bytes choose the rectangles, the turn, the
// alignments, the flags and the renderer's resolution and scales; the rest is the display text,
// markers and all, drawn on a recorder. Any text draws without a fault, and what it draws is a
// recording that stores and reads back.
#include "engine/view/PageRenderer.h"
#include "platform/text/text.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace
{

constexpr std::size_t kHeader = 24;

int Field(const std::uint8_t *p, int range, int offset = 0)
{
    return int((unsigned(p[0]) | unsigned(p[1]) << 8) % unsigned(range)) + offset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kHeader)
        return 0;
    static const std::string face = text::toCp932("ＭＳ Ｐゴシック");
    gdi::Recorder recorder;
    gdi::Painter dc(recorder);
    view::PageRenderer r;
    r.SetDC(dc);
    const int dpi = (data[0] & 1) ? 600 : 96;
    r.SetResolution(dpi, dpi);
    r.SetScale(Field(data + 1, 400, 1));
    r.SetLogicalDpi(Field(data + 3, 200, -4)); // nothing and less included
    r.SetMeasuring(data[0] & 2);
    r.defaultFont.faceName = face;
    r.defaultFont.size = (data[0] & 4) ? 11 : data[5];

    view::CellTextRequest q;
    const int left = Field(data + 6, 400, -50), top = Field(data + 8, 400, -50);
    q.layout = {left, top, left + Field(data + 10, 3000, -20), top + Field(data + 12, 3000, -20)};
    q.drawing = q.layout;
    q.clip = {left - 100, top - 100, left + 3000, top + 3000};
    q.rotation = data[14] >= 200 ? 255 : data[14];
    q.vertical = data[15] % 6;
    q.horizontal = data[16] % 9;
    q.wrap = data[17] & 1;
    q.shrink = data[17] & 2;
    q.indent = (data[17] >> 2) % 16;
    q.angle = (data[17] & 0x40) ? Field(data + 18, 720, -360) : 0;
    q.text = std::string_view(reinterpret_cast<const char *>(data) + kHeader, size - kHeader);
    r.DrawCellText(q);

    const gdi::Recording drawn = recorder.Take();
    if (!gdi::Recording::Read(drawn.Store()))
        std::abort();
    return 0;
}

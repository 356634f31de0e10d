// Fuzz target of the autoshapes: any bytes make a shape record (code, turn, adjusts, frame, line
// with its arrow heads, fill) drawn through a page renderer onto a recorder of a small page, at
// a resolution and zoom the bytes choose. Nothing may crash, read out of bounds, overflow or hang;
// the renderer must get its own painter back.
#include "engine/view/AutoShapes.h"
#include "platform/bytes/LittleEndian.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{

// The bytes taken in order, zeros once they run out.
struct Fields {
    const std::uint8_t *data;
    std::size_t left;
    std::int32_t Next()
    {
        std::uint8_t bytes[4] = {};
        for (std::uint8_t &b : bytes)
            if (left) {
                b = *data++;
                --left;
            }
        return std::int32_t(le::GetU32(bytes));
    }
};

constexpr int kCodes[] = {18,  34,  50,   66,   82,   98,   114,  130,  146,  162,  178,  258,  322, 338,
                          354, 898, 1042, 1202, 1346, 1362, 1378, 1394, 1410, 2962, 2978, 3234, 306};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fields in{data, size};
    const std::uint32_t choice = std::uint32_t(in.Next());
    view::ViewShape shape;
    // Mostly the codes drawn; sometimes any value.
    shape.typeCode = (choice & 0x80) ? int(choice >> 8) : kCodes[(choice >> 8) % std::size(kCodes)];
    shape.rotation = in.Next();
    shape.firstAdjust = in.Next();
    shape.secondAdjust = in.Next();
    view::IntRect rect;
    rect.left = in.Next();
    rect.top = in.Next();
    rect.right = in.Next();
    rect.bottom = in.Next();
    const int keepFrame = choice & 1;
    if (choice & 2) {
        auto line = std::make_unique<view::ShapeLine>();
        line->weight = in.Next();
        line->style = in.Next();
        line->firstColour = in.Next();
        line->secondColour = in.Next();
        const std::uint32_t heads = std::uint32_t(in.Next());
        line->startArrowType = std::uint8_t(heads);
        line->startArrowSize = std::uint8_t(heads >> 8);
        line->endArrowType = std::uint8_t(heads >> 16);
        line->endArrowSize = std::uint8_t(heads >> 24);
        shape.line = std::move(line);
    }
    if (choice & 4) {
        auto fill = std::make_unique<view::ShapeFill>();
        fill->kind = in.Next();
        fill->firstColour = in.Next();
        fill->secondColour = in.Next();
        shape.fill = std::move(fill);
    }
    // Printers reach 2400 dpi and the zoom 10 to 400 %.
    const std::uint32_t device = std::uint32_t(in.Next());
    const int dpi = 1 + int(device % 2400), scale = 10 + int((device >> 16) % 391);

    gdi::Recorder own, page({0, 0, 800, 600});
    gdi::Painter ownDc{own}, pageDc{page};
    view::PageRenderer renderer;
    renderer.SetDC(ownDc);
    renderer.SetResolution(dpi, dpi);
    renderer.SetScale(scale);
    renderer.SetLogicalDpi(96);
    renderer.SetMeasuring((choice & 8) ? 1 : 0);
    view::DrawAutoShape(pageDc, renderer, rect, shape, keepFrame);
    if (renderer.CurrentDC() != &ownDc)
        std::abort();
    (void)page.Take().Listing();
    return 0;
}

// The renderer's bitmaps, made from their rows once.
#include "engine/view/RendererResources.h"

#include "platform/bytes/LittleEndian.h"

#include <iterator>

namespace view
{
namespace
{

// One pattern's resource id and its eight rows of pixels, top row first.
struct PatternRows {
    int id;
    std::array<std::string_view, 8> rows;
};

// The cell patterns: the greys from 75 % foreground down to 3.125 %, and the 2 x 2
// checkerboard.
constexpr PatternRows kCellPatterns[] = {
    {4300, {"...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#.."}},
    {4301, {".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."}},
    {4302, {"##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###", "##.###.#", ".###.###"}},
    {4303, {".###.###", "########", "##.###.#", "########", ".###.###", "########", "##.###.#", "########"}},
    {4304, {".#######", "########", "####.###", "########", ".#######", "########", "####.###", "########"}},
    {4305, {".#######", "########", "########", "########", "####.###", "########", "########", "########"}},
    {4308, {"##..##..", "##..##..", "..##..##", "..##..##", "##..##..", "##..##..", "..##..##", "..##..##"}},
};

} // namespace

// The result is always 80 bytes: the 40-byte header, two four-byte colour entries and eight rows
// of four bytes. Rows go out from the last to the first, as the positive height asks, and a row
// shorter than eight characters leaves its missing pixels at entry 0.
std::vector<std::uint8_t> MonochromeDib(const std::array<std::string_view, 8> &rows)
{
    std::vector<std::uint8_t> dib;
    le::AppendU32(dib, 40); // header size
    le::AppendU32(dib, 8);  // width
    le::AppendU32(dib, 8);  // height: positive, rows from the bottom
    le::AppendU16(dib, 1);  // planes
    le::AppendU16(dib, 1);  // bits per pixel
    le::AppendU32(dib, 0);  // no compression
    le::AppendU32(dib, 32); // image size
    for (int i = 0; i < 4; ++i)
        le::AppendU32(dib, 0); // resolution, colours used and important
    le::AppendU32(dib, 0x000000);
    le::AppendU32(dib, 0xFFFFFF);
    for (int y = 7; y >= 0; --y) {
        std::uint8_t bits = 0;
        for (int x = 0; x < 8; ++x)
            if (x < int(rows[y].size()) && rows[y][x] == '#')
                bits |= std::uint8_t(0x80 >> x);
        // Pixel x sets bit 0x80 >> x, so the leftmost pixel is the high bit; written as a
        // little-endian 32-bit value, the row's byte comes first and three zero bytes pad it, so
        // ".#.#.#.#" gives 55 00 00 00.
        le::AppendU32(dib, bits);
    }
    return dib;
}

const wb::ResourceTable &RendererResources()
{
    // C++ runs this static's construction once, even with concurrent first calls; the entries
    // point into `data`, and both live as long as the program.
    static const struct Made {
        std::vector<std::vector<std::uint8_t>> data;
        std::vector<wb::ResourceEntry> entries;
        Made()
        {
            for (const PatternRows &p : kCellPatterns)
                data.push_back(MonochromeDib(p.rows));
            // Entries are made only after every bitmap is in `data`, so each one's pointer and
            // size come from its finished vector.
            for (std::size_t i = 0; i < std::size(kCellPatterns); ++i)
                entries.push_back({"BITMAP", kCellPatterns[i].id, nullptr, data[i].data(), data[i].size()});
        }
    } made;
    static const wb::ResourceTable table{made.entries.data(), made.entries.size()};
    return table;
}

} // namespace view

// The renderer's bitmaps, made from their rows once.
#include "engine/view/RendererResources.h"

#include "platform/bytes/LittleEndian.h"

#include <iterator>
#include <span>
#include <utility>

namespace view
{
namespace
{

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

constexpr PatternRows kDrawingPatterns[] = {
#include "engine/view/DrawingPatterns.inc"
};

// Textures 17 to 20 are the images of 5 to 8, and 21 to 24 those of 1 to 4.
constexpr int TextureImage(int texture)
{
    return texture <= 16 ? texture : texture <= 20 ? texture - 12 : texture - 20;
}

constexpr std::size_t kBitmapFileHeader = 14;

} // namespace

// The texture files' bytes (TextureFiles.cpp, made by the build from engine/view/textures).
struct EmbeddedFile {
    const std::uint8_t *data;
    std::size_t size;
};
extern const EmbeddedFile kTextureFiles[];
extern const std::size_t kTextureFilesCount;

namespace
{

// A bitmap file's device-independent bitmap: what follows its file header.
std::pair<const std::uint8_t *, std::size_t> DibOfFile(const EmbeddedFile &file)
{
    if (file.size <= kBitmapFileHeader || file.data[0] != 'B' || file.data[1] != 'M')
        return {nullptr, 0};
    return {file.data + kBitmapFileHeader, file.size - kBitmapFileHeader};
}

} // namespace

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
        le::AppendU32(dib, bits);
    }
    return dib;
}

const wb::ResourceTable &RendererResources()
{
    static const struct Made {
        std::vector<std::vector<std::uint8_t>> data;
        std::vector<wb::ResourceEntry> entries;
        Made()
        {
            std::vector<int> ids;
            for (std::span<const PatternRows> patterns : {std::span<const PatternRows>(kCellPatterns),
                                                          std::span<const PatternRows>(kDrawingPatterns)})
                for (const PatternRows &p : patterns) {
                    data.push_back(MonochromeDib(p.rows));
                    ids.push_back(p.id);
                }
            for (std::size_t i = 0; i < data.size(); ++i)
                entries.push_back({"BITMAP", ids[i], nullptr, data[i].data(), data[i].size()});
            for (int texture = 1; texture <= 24; ++texture) {
                const std::size_t image = std::size_t(TextureImage(texture));
                if (image > kTextureFilesCount)
                    continue;
                const auto [dib, size] = DibOfFile(kTextureFiles[image - 1]);
                if (dib)
                    entries.push_back({"BITMAP", 4499 + texture, nullptr, dib, size});
            }
        }
    } made;
    static const wb::ResourceTable table{made.entries.data(), made.entries.size()};
    return table;
}

} // namespace view

// Pages as grey pictures (binary PGM, as `pdftoppm -gray` writes them) and the measure that tells
// whether two renderings of a page are close: both blurred by about a millimetre, the share of
// the inked pixels that differ by more than a quarter of the grey scale, each band of rows
// allowed to move up or down a little.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct Grey {
    int width = 0, height = 0;
    std::vector<int> pixels;
    int At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline bool ReadPgm(const std::filesystem::path &path, Grey &grey)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> grey.width >> grey.height >> maxValue;
    in.get();
    if (!in || magic != "P5" || maxValue != 255)
        return false;
    std::vector<unsigned char> bytes(std::size_t(grey.width) * std::size_t(grey.height));
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    grey.pixels.assign(bytes.begin(), bytes.end());
    return bool(in);
}

inline void WritePgm(const std::filesystem::path &path, const Grey &grey)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << grey.width << " " << grey.height << "\n255\n";
    for (int v : grey.pixels)
        out.put(char(std::clamp(v, 0, 255)));
}

// Keeps the top-left width x height.
inline void Crop(Grey &grey, int width, int height)
{
    std::vector<int> kept;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            kept.push_back(grey.At(x, y));
    grey.width = width;
    grey.height = height;
    grey.pixels = std::move(kept);
}

// One pass of a box blur of radius 2 along rows (or columns), by running sums.
inline Grey BoxPass(const Grey &in, bool alongRows)
{
    Grey out = in;
    const int lines = alongRows ? in.height : in.width, length = alongRows ? in.width : in.height;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) { return alongRows ? in.At(i, line) : in.At(line, i); };
        for (int i = 0; i < length; ++i) {
            int sum = 0, n = 0;
            for (int j = std::max(0, i - 2); j <= std::min(length - 1, i + 2); ++j, ++n)
                sum += at(j);
            const std::size_t index = alongRows ? std::size_t(line) * std::size_t(in.width) + std::size_t(i)
                                                : std::size_t(i) * std::size_t(in.width) + std::size_t(line);
            out.pixels[index] = sum / n;
        }
    }
    return out;
}

// A box blur of radius 2, twice: at 100 dpi about a millimetre, so that a line or a glyph drawn
// a pixel or two from where the other drew it still overlaps it.
inline Grey Blur(const Grey &in)
{
    return BoxPass(BoxPass(BoxPass(BoxPass(in, true), false), true), false);
}

// Pixels differing by more than a quarter of the grey scale after the blur.
constexpr int kInkThreshold = 64;

// The share of `theirs`' and `ours`' inked pixels (after the blur) that differ, the page taken in
// bands of `band` rows, each at the shift of at most `drift` rows (in steps of 2) that fits it
// best. `difference` shows where they differ (dark) for a look.
inline double CompareInk(const Grey &ours, const Grey &theirs, Grey &difference, int band, int drift)
{
    const Grey a = Blur(ours), b = Blur(theirs);
    difference = b;
    std::fill(difference.pixels.begin(), difference.pixels.end(), 255);
    long long differing = 0, inked = 0;
    for (int top = 0; top < b.height; top += band) {
        const int bottom = std::min(top + band, b.height);
        long long best = -1;
        int bestShift = 0;
        for (int shift = -drift; shift <= drift; shift += 2) {
            long long count = 0;
            for (int y = top; y < bottom; ++y) {
                const int from = y + shift;
                for (int x = 0; x < b.width; ++x) {
                    const int ourValue = from >= 0 && from < a.height ? a.At(x, from) : 255;
                    count += std::abs(ourValue - b.At(x, y)) > kInkThreshold ? 1 : 0;
                }
            }
            if (best < 0 || count < best || (count == best && std::abs(shift) < std::abs(bestShift))) {
                best = count;
                bestShift = shift;
            }
        }
        differing += best;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < b.width; ++x) {
                const int from = y + bestShift;
                const int ourValue = from >= 0 && from < a.height ? a.At(x, from) : 255;
                inked += (b.At(x, y) < 255 - kInkThreshold || ourValue < 255 - kInkThreshold) ? 1 : 0;
                difference.pixels[std::size_t(y) * std::size_t(b.width) + std::size_t(x)] =
                    255 - std::min(255, 2 * std::abs(ourValue - b.At(x, y)));
            }
    }
    return inked == 0 ? 0.0 : double(differing) / double(inked);
}

// The same page drawn `dx` pixels to the right (white comes in from the left).
inline Grey MovedRight(const Grey &grey, int dx)
{
    Grey moved = grey;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            moved.pixels[std::size_t(y) * std::size_t(grey.width) + std::size_t(x)] =
                x >= dx ? grey.At(x - dx, y) : 255;
    return moved;
}

// The pages of a PDF as grey pictures at `dpi` by pdftoppm, named `prefix`-N.pgm beside it, in
// page order; empty when pdftoppm failed.
inline std::vector<std::filesystem::path> Rasterise(const std::filesystem::path &pdf,
                                                    const std::string &prefix, double dpi = 100,
                                                    int firstPage = 0, int lastPage = 0)
{
    const std::filesystem::path folder = pdf.parent_path();
    std::string command = "pdftoppm -r " + std::to_string(dpi) + " -gray";
    if (firstPage > 0)
        command += " -f " + std::to_string(firstPage);
    if (lastPage > 0)
        command += " -l " + std::to_string(lastPage);
    command += " '" + pdf.string() + "' '" + (folder / prefix).string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<std::filesystem::path> pages;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix + "-") && entry.path().extension() == ".pgm")
            pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

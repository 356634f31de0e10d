// A page renderer drawing into a recording or onto an image, for the renderer's tests, and the
// ink on an image.
#pragma once

#include "engine/view/PageRenderer.h"

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace renderer_test
{

inline void Setup(view::PageRenderer &r, gdi::Painter &dc, int dpi, int scale, int logicalDpi)
{
    r.SetDC(dc);
    r.SetResolution(dpi, dpi);
    r.SetScale(scale);
    r.SetLogicalDpi(logicalDpi);
}

// The lines of a recording's listing that begin with a word (all of them without one).
inline std::vector<std::string> ListingLines(const gdi::Recording &recording, const std::string &word = "")
{
    std::istringstream listing(recording.Listing());
    std::vector<std::string> lines;
    for (std::string line; std::getline(listing, line);)
        if (word.empty() || line.rfind(word + " ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Draws into a recording; Lines gives its listing's lines that begin with a word.
struct Recorded {
    gdi::Recorder recorder;
    gdi::Painter dc{recorder};
    view::PageRenderer r;

    explicit Recorded(int dpi = 96, int scale = 100, int logicalDpi = 96)
    {
        Setup(r, dc, dpi, scale, logicalDpi);
    }

    std::vector<std::string> Lines(const std::string &word = "")
    {
        return ListingLines(recorder.Take(), word);
    }
};

// The pixels of an image that are not white, from (fromX, fromY) up to (toX, toY), exclusive;
// -1 for the image's own edge.
inline std::set<std::pair<int, int>> Inked(const gdi::ImageSurface &image, int fromX = 0, int fromY = 0,
                                           int toX = -1, int toY = -1)
{
    std::set<std::pair<int, int>> inked;
    for (int y = fromY; y < (toY < 0 ? image.Height() : toY); ++y)
        for (int x = fromX; x < (toX < 0 ? image.Width() : toX); ++x)
            if (image.PixelAt(x, y) != gdi::RgbColour(255, 255, 255))
                inked.insert({x, y});
    return inked;
}

// Draws onto a white image.
struct Drawn {
    gdi::ImageSurface image;
    gdi::Painter dc{image.Target()};
    view::PageRenderer r;

    Drawn(int width, int height, int dpi = 96, int scale = 100, int logicalDpi = 96) : image(width, height)
    {
        Setup(r, dc, dpi, scale, logicalDpi);
    }

    // The pixels that are not white.
    std::set<std::pair<int, int>> Inked(int fromX = 0, int fromY = 0, int toX = -1, int toY = -1) const
    {
        return renderer_test::Inked(image, fromX, fromY, toX, toY);
    }
};

} // namespace renderer_test

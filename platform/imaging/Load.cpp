// Loading pictures for display.
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/imaging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace imaging
{
namespace
{

std::atomic<std::uint64_t> decodes{0};

// The file's bytes, opened by the name's bytes as stored (no text conversion on the way).
bool ReadWhole(const std::string &path, std::vector<unsigned char> &bytes, std::string &error)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file.get())) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

LoadResult LoadForDisplay(const std::string &path, QSize displaySize)
{
    LoadResult result;
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, bytes, result.error))
        return result;
    ++decodes;
    if (detail::LooksLikeJpeg(bytes.data(), bytes.size())) {
        if (!detail::DecodeJpeg(bytes.data(), bytes.size(), displaySize, result.image, result.error))
            result.image = QImage();
        return result;
    }
    if (!result.image.loadFromData(bytes.data(), static_cast<int>(bytes.size())))
        result.error = "not a picture this program can read";
    return result;
}

PaperPicture LoadForPaper(const std::string &path)
{
    PaperPicture picture;
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, bytes, picture.error))
        return picture;
    ++decodes;
    picture.jpeg = detail::LooksLikeJpeg(bytes.data(), bytes.size());
    if (picture.jpeg) {
        detail::JpegHeader header;
        if (!detail::DecodeJpeg(bytes.data(), bytes.size(), QSize(1, 1), picture.image, picture.error,
                                &header))
            picture.image = QImage();
        else
            picture.size = QSize(header.width, header.height);
    } else if (!picture.image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
        picture.error = "not a picture this program can read";
    } else {
        picture.size = picture.image.size();
    }
    if (picture.ok())
        picture.bytes.assign(bytes.begin(), bytes.end());
    return picture;
}

PaperPicture LoadJpegUndecoded(const std::string &path)
{
    PaperPicture picture;
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, bytes, picture.error))
        return picture;
    picture.jpeg = detail::LooksLikeJpeg(bytes.data(), bytes.size());
    JpegFacts facts;
    if (!picture.jpeg) {
        picture.error = "not a JPEG file";
        return picture;
    }
    if (!CheckJpegMarkers(bytes, facts, picture.error))
        return picture;
    picture.size = QSize(facts.width, facts.height);
    picture.bytes.assign(bytes.begin(), bytes.end());
    picture.checked = true;
    return picture;
}

bool CheckJpeg(std::span<const std::uint8_t> bytes, JpegFacts &facts, std::string &error)
{
    ++decodes;
    QImage image;
    detail::JpegHeader header;
    if (!detail::LooksLikeJpeg(bytes.data(), bytes.size())) {
        error = "not a JPEG file";
        return false;
    }
    if (!detail::DecodeJpeg(bytes.data(), bytes.size(), QSize(1, 1), image, error, &header, MaxSourcePixels))
        return false;
    facts = {header.width, header.height, header.components};
    return true;
}

bool DecodeJpegPixels(std::span<const std::uint8_t> bytes, int minWidth, int minHeight, int &width,
                      int &height, std::vector<std::uint32_t> &pixels, std::string &error)
{
    ++decodes;
    QImage image;
    if (!detail::LooksLikeJpeg(bytes.data(), bytes.size())) {
        error = "not a JPEG file";
        return false;
    }
    if (!detail::DecodeJpeg(bytes.data(), bytes.size(), QSize(std::max(minWidth, 1), std::max(minHeight, 1)),
                            image, error, nullptr, MaxSourcePixels))
        return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    width = image.width();
    height = image.height();
    pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
        std::transform(line, line + width, pixels.begin() + std::ptrdiff_t(y) * width,
                       [](std::uint32_t word) { return word & 0xFFFFFFu; });
    }
    return true;
}

std::uint64_t DecodeCount()
{
    return decodes;
}

void ResetDecodeCount()
{
    decodes = 0;
}

} // namespace imaging

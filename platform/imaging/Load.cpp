// Loading pictures for display.
#include "platform/fork/fork.h"
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/imaging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace imaging
{
namespace
{

std::atomic<std::uint64_t> decodes{0};

// JPEG files that passed the strict look in this process. A ledger's build looks at each of its
// photographs as it loads it, and paper, placing the same bytes from the control's own page file,
// would otherwise look at each again: a second decode of every photograph for every print. A
// file is known by its length and two unrelated 64-bit hashes of its bytes (some microseconds
// against the decode's hundreds), so a changed byte is looked at afresh.
class CheckedJpegs
{
  public:
    bool Find(std::span<const std::uint8_t> bytes, JpegFacts &facts)
    {
        const Key key = KeyOf(bytes);
        std::lock_guard hold(lock_);
        const auto it = known_.find(key.first);
        if (it == known_.end() || it->second.size != key.size || it->second.second != key.second)
            return false;
        facts = it->second.facts;
        return true;
    }
    void Add(std::span<const std::uint8_t> bytes, const JpegFacts &facts)
    {
        const Key key = KeyOf(bytes);
        std::lock_guard hold(lock_);
        // Bounded: a long session forgets everything at once and starts again.
        if (known_.size() >= kMostKnown)
            known_.clear();
        known_[key.first] = {key.size, key.second, facts};
    }
    void Clear()
    {
        std::lock_guard hold(lock_);
        known_.clear();
    }

  private:
    static constexpr std::size_t kMostKnown = 1 << 14;
    struct Key {
        std::size_t size;
        std::uint64_t first, second;
    };
    struct Known {
        std::size_t size;
        std::uint64_t second;
        JpegFacts facts;
    };
    static Key KeyOf(std::span<const std::uint8_t> bytes)
    {
        const std::string_view view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        // A multiply-xorshift over 8-byte words, unrelated to the library's string hash.
        std::uint64_t second = 0x9E3779B97F4A7C15ull ^ bytes.size();
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            second = (second ^ word) * 0xFF51AFD7ED558CCDull;
            second ^= second >> 29;
        }
        for (; i < bytes.size(); ++i)
            second = (second ^ bytes[i]) * 0xC4CEB9FE1A85EC53ull;
        return {bytes.size(), std::hash<std::string_view>{}(view), second};
    }
    std::mutex lock_;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks_{lock_, forks::Rank::checkedJpegs};
    std::unordered_map<std::uint64_t, Known> known_;
};

CheckedJpegs &Checked()
{
    static CheckedJpegs checked;
    return checked;
}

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
                                &header)) {
            picture.image = QImage();
        } else {
            picture.size = QSize(header.width, header.height);
            if (std::int64_t(header.width) * header.height <= MaxSourcePixels)
                Checked().Add(bytes, {header.width, header.height, header.components});
        }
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
    if (Checked().Find(bytes, facts))
        return true;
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
    Checked().Add(bytes, facts);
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
    Checked().Clear();
}

} // namespace imaging

// Loading pictures for display.
#include "platform/fork/fork.h"
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/internal.h"

#include <algorithm>
#include <atomic>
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

// The file's bytes, opened by the name's bytes as stored (no text conversion on the way); false
// with `error` and `problem` set.
bool ReadWhole(const std::string &path, detail::SourceBytes &bytes, std::string &error, Problem &problem)
{
    bool tooLarge = false;
    if (bytes.Read(path, error, tooLarge))
        return true;
    problem = tooLarge ? Problem::TooLarge : Problem::ReadFailed;
    return false;
}

std::span<const std::uint8_t> Span(const detail::SourceBytes &bytes)
{
    return {bytes.data(), bytes.size()};
}

} // namespace

LoadResult LoadForDisplay(const std::string &path, QSize displaySize)
{
    LoadResult result;
    detail::SourceBytes bytes;
    if (!ReadWhole(path, bytes, result.error, result.problem))
        return result;
    ++decodes;
    if (detail::LooksLikeJpeg(bytes.data(), bytes.size())) {
        if (!detail::DecodeJpeg(bytes.data(), bytes.size(), displaySize, result.image, result.error)) {
            result.image = QImage();
            result.problem = Problem::Damaged;
        }
        return result;
    }
    return ReadPicture(Span(bytes));
}

PaperPicture LoadForPaper(const std::string &path)
{
    PaperPicture picture;
    detail::SourceBytes bytes;
    if (!ReadWhole(path, bytes, picture.error, picture.problem))
        return picture;
    ++decodes;
    picture.jpeg = detail::LooksLikeJpeg(bytes.data(), bytes.size());
    if (picture.jpeg) {
        detail::JpegHeader header;
        if (!detail::DecodeJpeg(bytes.data(), bytes.size(), QSize(1, 1), picture.image, picture.error,
                                &header)) {
            picture.image = QImage();
            picture.problem = Problem::Damaged;
        } else {
            picture.size = QSize(header.width, header.height);
            if (std::int64_t(header.width) * header.height <= MaxSourcePixels)
                Checked().Add(Span(bytes), {header.width, header.height, header.components});
        }
    } else {
        LoadResult read = ReadPicture(Span(bytes));
        picture.image = std::move(read.image);
        picture.error = std::move(read.error);
        picture.problem = read.problem;
        picture.size = picture.image.size();
    }
    if (picture.ok())
        picture.bytes.assign(bytes.data(), bytes.data() + bytes.size());
    return picture;
}

PaperPicture LoadJpegUndecoded(const std::string &path)
{
    PaperPicture picture;
    detail::SourceBytes bytes;
    if (!ReadWhole(path, bytes, picture.error, picture.problem))
        return picture;
    picture.jpeg = detail::LooksLikeJpeg(bytes.data(), bytes.size());
    JpegFacts facts;
    if (!picture.jpeg) {
        const bool another = detail::QtReadsIt(bytes.data(), bytes.size());
        picture.error = another ? "a picture, but not a JPEG file" : "not a JPEG file";
        picture.problem = another ? Problem::NotJpeg : Problem::NotAPicture;
        return picture;
    }
    if (!CheckJpegMarkers(Span(bytes), facts, picture.error)) {
        picture.problem = Problem::Damaged;
        return picture;
    }
    picture.size = QSize(facts.width, facts.height);
    picture.bytes.assign(bytes.data(), bytes.data() + bytes.size());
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
    // By hand rather than through Qt's converters, which look their thread pool up under a
    // process-wide lock (see internal.h): a page draws its photographs outside the door.
    width = image.width();
    height = image.height();
    pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *rgb = image.constScanLine(y);
        std::uint32_t *word = pixels.data() + std::ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x, rgb += 3)
            word[x] = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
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

// Pictures as 32-bit words: every form a picture can take comes out as Qt's own conversion gives
// it, converted on the calling thread alone.
#include "platform/imaging/imaging.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <vector>

namespace
{

// A picture of random bytes, each row a different stretch of one run of them; a form with a colour
// table gets one of random colours, shorter than the indexes reach where the form has more than two.
QImage RandomPicture(QImage::Format format, int width, int height)
{
    QImage image(width, height, format);
    std::mt19937 random(static_cast<unsigned>(format));
    std::vector<uchar> noise(static_cast<std::size_t>(image.bytesPerLine()) + 256);
    for (uchar &byte : noise)
        byte = static_cast<uchar>(random());
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), noise.data() + y % 256,
                    static_cast<std::size_t>(image.bytesPerLine()));
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
        format == QImage::Format_MonoLSB) {
        QList<QRgb> colours;
        for (int i = 0; i < (format == QImage::Format_Indexed8 ? 200 : 2); ++i)
            colours.push_back(static_cast<QRgb>(random()));
        image.setColorTable(colours);
    }
    return image;
}

// Qt's global thread pool with every one of its threads held until this goes: work handed to the
// pool meanwhile waits, as in a fork's child, which has the pool's books but none of its threads.
class HeldPool
{
  public:
    HeldPool()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        for (int t = 0; t < pool->maxThreadCount(); ++t)
            pool->start([this] {
                std::unique_lock lock(mutex_);
                letGo_.wait(lock, [this] { return gone_; });
            });
    }
    ~HeldPool()
    {
        {
            const std::lock_guard lock(mutex_);
            gone_ = true;
        }
        letGo_.notify_all();
        QThreadPool::globalInstance()->waitForDone();
    }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable letGo_;
    bool gone_ = false;
};

// Every form, on a picture large enough for Qt to split its own conversion over its threads (an
// odd width, so that rows end between words): the same pixels as Qt's conversion, made while
// every thread of Qt's pool is held.
TEST(ImagingRgb32, EveryFormConvertsAsQtConvertsItWithoutQtsThreads)
{
    std::vector<QImage> sources, theirs;
    for (int format = QImage::Format_Mono; format < QImage::NImageFormats; ++format) {
        sources.push_back(RandomPicture(static_cast<QImage::Format>(format), 521, 260));
        theirs.push_back(sources.back().convertToFormat(QImage::Format_RGB32));
    }
    std::vector<QImage> ours;
    std::future<void> converted;
    {
        HeldPool held;
        converted = std::async(std::launch::async, [&] {
            for (const QImage &source : sources)
                ours.push_back(imaging::ToRgb32(source));
        });
        EXPECT_EQ(converted.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the conversion waits on Qt's thread pool";
    }
    converted.get();
    ASSERT_EQ(ours.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(ours[i].format(), QImage::Format_RGB32) << "form " << sources[i].format();
        EXPECT_EQ(ours[i], theirs[i]) << "form " << sources[i].format();
    }
    EXPECT_TRUE(imaging::ToRgb32(QImage()).isNull());
}

} // namespace

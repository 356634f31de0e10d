/*
 * Exercises FileStream, which serves reads and writes through a cache of 8192-byte pages, over
 * either a disk file opened with disposition and access flags or a compound-file stream it does
 * not own. Tests build a file with Pattern and MakeFile, drive Seek, Read and Write, and check
 * Position, Length and the Error code left by each call. RawReadCount and SlotOfPage expose the
 * cache, so the tests can see which slot a page sits in and whether a page came from disk. Dirty
 * pages reach the file when their slot is replaced, at Close, or when the stream goes out of
 * scope, which FileBytes then checks on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/FileStream.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<uint8_t>;

// Byte i is i * 13 plus i >> 13, cut to 8 bits. Since 8192 is a multiple of 256, i * 13 alone
// would give every page the same bytes; the shifted term makes each page differ. For example, byte
// 0 is 0 and byte 8192 is 1, so data from a wrong page shows up.
Bytes Pattern(size_t size)
{
    Bytes v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = uint8_t(i * 13 + (i >> 13));
    return v;
}

// The bytes a read got, or -1 when it failed.
int ReadSome(FileStream &s, void *buffer, int count)
{
    int got = 0;
    // got counts only when the result is Ok; any other result maps to -1, so callers can compare
    // against a byte count directly.
    return s.Read(buffer, count, got) == Result::Ok ? got : -1;
}

Bytes FileBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as raw bytes, independent of FileStream.
    return {std::istreambuf_iterator<char>(in), {}};
}

class FileStreamTest : public ::testing::Test
{
  protected:
    // dir is set from tmp_ in its member initializer, which works because tmp_ is declared, and so
    // constructed, first.
    void SetUp() override { path = (dir / "data.bin").string(); }

    void MakeFile(const Bytes &b)
    {
        // The ofstream closes at the end of this block, so the bytes are on disk before a
        // FileStream opens the path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }

    TempFolder tmp_;
    fs::path dir = tmp_.path();
    std::string path;
};

TEST_F(FileStreamTest, ReadsAcrossPagesAndStopsAtTheEnd)
{
    // Three full pages plus 100 bytes, so the last page is partial.
    const Bytes data = Pattern(3 * 8192 + 100);
    MakeFile(data);
    FileStream s;
    ASSERT_EQ(s.Open(path, OPEN_EXISTING, GENERIC_READ), Result::Ok);
    EXPECT_EQ(s.Length(), int32_t(data.size()));

    // A read that crosses two page boundaries comes from three slots.
    Bytes buf(8192 + 200);
    // Origin 0 counts from the start. Reading 8392 bytes from 8092 takes the last 100 bytes of
    // page 0, all of page 1 and the first 100 of page 2.
    ASSERT_EQ(s.Seek(8192 - 100, 0), Result::Ok);
    ASSERT_EQ(ReadSome(s, buf.data(), int(buf.size())), int(buf.size()));
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + 8192 - 100));
    EXPECT_EQ(s.Error(), 0);

    // Origin 2 counts back from the end: position is length - 4.
    ASSERT_EQ(s.Seek(4, 2), Result::Ok);
    EXPECT_EQ(ReadSome(s, buf.data(), 10), 4) << "cut to the bytes left";
    int got = 1;
    // got starts at 1 so the test proves a failed read resets it to 0.
    EXPECT_EQ(s.Read(buf.data(), 10, got), Result::Truncated);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(s.Error(), FileStream::kErrEndOfData);
}

TEST_F(FileStreamTest, SeekOrigins)
{
    MakeFile(Pattern(1000));
    FileStream s;
    ASSERT_EQ(s.Open(path, OPEN_EXISTING, GENERIC_READ), Result::Ok);
    struct Case {
        int32_t offset;
        int origin;
        Result result;
        int32_t position;
        int error;
    } cases[] = {{10, 0, Result::Ok, 10, 0},   {5, 1, Result::Ok, 15, 0},
                 {0, 2, Result::Ok, 1000, 0},  {100, 2, Result::Ok, 900, 0},
                 {-50, 1, Result::Ok, 850, 0}, {7, 3, Result::BadArgument, 850, FileStream::kErrSeekOrigin}};
    for (const auto &c : cases) {
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.result) << c.offset << "," << c.origin;
        EXPECT_EQ(s.Position(), c.position);
        EXPECT_EQ(s.Error(), c.error);
    }
    EXPECT_EQ(s.Position(), 850) << "a bad origin keeps the position";
    // After Close, every operation answers NotOpen and sets kErrNotOpen rather than touching freed
    // pages.
    s.Close();
    EXPECT_EQ(s.Seek(0, 0), Result::NotOpen);
    EXPECT_EQ(s.Error(), FileStream::kErrNotOpen);
    char c;
    int got = 1;
    EXPECT_EQ(s.Read(&c, 1, got), Result::NotOpen);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(s.Error(), FileStream::kErrNotOpen);
    EXPECT_EQ(s.Write(&c, 1), Result::NotOpen);
    EXPECT_EQ(s.Error(), FileStream::kErrNotOpen);
}

TEST_F(FileStreamTest, WritesReachTheFileAtCloseAndGapsReadAsZeros)
{
    // The 20000 stale bytes reach past offset 5000, so the zeros read there later also prove that
    // CREATE_ALWAYS truncated the file.
    MakeFile(Pattern(20000)); // stale bytes that create-always must drop
    {
        FileStream s;
        ASSERT_EQ(s.Open(path, CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE), Result::Ok)
            << "an existing file is no failure";
        EXPECT_EQ(s.Error(), 0);
        EXPECT_EQ(s.Length(), 0);
        // A count of -1 writes up to the terminator: 4 bytes.
        EXPECT_EQ(s.Write("head", -1), Result::Ok) << "text without its terminator";
        EXPECT_EQ(s.Position(), 4);
        EXPECT_EQ(s.RawReadCount(), 0) << "sequential writing past the end never reads";
        // Seeking past the end and writing extends Length to 30004. The gap between is never
        // written, yet it reads back as zeros and lands on disk as zeros.
        ASSERT_EQ(s.Seek(30000, 0), Result::Ok);
        EXPECT_EQ(s.Write("tail", 4), Result::Ok);
        EXPECT_EQ(s.Length(), 30004);
        ASSERT_EQ(s.Seek(5000, 0), Result::Ok);
        char buf[4] = {1, 1, 1, 1};
        EXPECT_EQ(ReadSome(s, buf, 4), 4);
        EXPECT_EQ(Bytes(buf, buf + 4), Bytes(4, 0));
    }
    Bytes expect(30004, 0);
    std::copy_n("head", 4, expect.begin());
    std::copy_n("tail", 4, expect.begin() + 30000);
    EXPECT_EQ(FileBytes(path), expect);
}

TEST_F(FileStreamTest, SeventeenthPageReplacesSlotZeroAndCachedPagesAreNotReread)
{
    MakeFile(Pattern(20 * 8192));
    FileStream s;
    ASSERT_EQ(s.Open(path, OPEN_EXISTING, GENERIC_READ), Result::Ok);
    char c;
    // Pages 0 to 15 fill the 16 slots in order, page n in slot n.
    for (int page = 0; page < 16; ++page) {
        ASSERT_EQ(s.Seek(page * 8192, 0), Result::Ok);
        ASSERT_EQ(ReadSome(s, &c, 1), 1);
        EXPECT_EQ(s.SlotOfPage(page), page);
    }
    int reads = s.RawReadCount();
    ASSERT_EQ(s.Seek(5 * 8192 + 7, 0), Result::Ok);
    ASSERT_EQ(ReadSome(s, &c, 1), 1);
    // Reading page 5 again must not raise the disk read counter.
    EXPECT_EQ(s.RawReadCount(), reads) << "a cached page is served from its slot";
    ASSERT_EQ(s.Seek(16 * 8192, 0), Result::Ok);
    ASSERT_EQ(ReadSome(s, &c, 1), 1);
    // Page 16 takes slot 0 and page 0 leaves the cache, reported as -1; page 17 then takes slot 1.
    EXPECT_EQ(s.SlotOfPage(16), 0);
    EXPECT_EQ(s.SlotOfPage(0), -1);
    ASSERT_EQ(s.Seek(17 * 8192, 0), Result::Ok);
    ASSERT_EQ(ReadSome(s, &c, 1), 1);
    EXPECT_EQ(s.SlotOfPage(17), 1);
}

// Dirty pages that are replaced are written back, and the data survive many replacements.
TEST_F(FileStreamTest, ReplacedDirtyPagesAreWrittenBack)
{
    // Forty pages plus 5 bytes is far more than 16 slots hold. The 1000-byte chunks straddle page
    // boundaries, since 8192 is no multiple of 1000.
    const Bytes data = Pattern(40 * 8192 + 5);
    {
        FileStream s;
        ASSERT_EQ(s.Open(path, CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE), Result::Ok);
        for (size_t at = 0; at < data.size(); at += 1000)
            ASSERT_EQ(s.Write(data.data() + at, int(std::min<size_t>(1000, data.size() - at))), Result::Ok);
        // Overwrite inside a page that has long left the cache.
        ASSERT_EQ(s.Seek(3, 0), Result::Ok);
        EXPECT_EQ(s.Write("XYZ", 3), Result::Ok);
        Bytes back(data.size());
        ASSERT_EQ(s.Seek(0, 0), Result::Ok);
        ASSERT_EQ(ReadSome(s, back.data(), int(back.size())), int(back.size()));
        Bytes expect = data;
        std::copy_n("XYZ", 3, expect.begin() + 3);
        EXPECT_EQ(back, expect);
    }
    Bytes expect = data;
    std::copy_n("XYZ", 3, expect.begin() + 3);
    // Checked again on disk after the stream went out of scope, so the last dirty pages were
    // flushed too.
    EXPECT_EQ(FileBytes(path), expect);
}

TEST_F(FileStreamTest, OpenFailuresGiveTheFileError)
{
    FileStream s;
    // A missing file gives NotFound with the specific file error.
    EXPECT_EQ(s.Open((dir / "missing.bin").string(), OPEN_EXISTING, GENERIC_READ), Result::NotFound);
    EXPECT_EQ(s.Error(), kFileErrorFileNotFound);
    // CREATE_ALWAYS inside a missing folder also gives NotFound, and the stream stays closed.
    EXPECT_EQ(s.Open((dir / "no" / "such.bin").string(), CREATE_ALWAYS, GENERIC_WRITE), Result::NotFound);
    EXPECT_NE(s.Error(), 0);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.Open(dir.string(), OPEN_EXISTING, GENERIC_READ), Result::IoError) << "a folder is no file";
    // Disposition 9 is no known value and is refused before any open.
    EXPECT_EQ(s.Open(path, 9, GENERIC_READ), Result::BadArgument) << "no such disposition";
    std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open of a FIFO for reading waits for a writer, so this case would hang if the
    // FIFO were opened like a regular file. CompoundFile must refuse it likewise.
    EXPECT_EQ(s.Open(fifo, OPEN_EXISTING, GENERIC_READ), Result::IoError) << "refused, not waited on";
    CompoundFile f;
    EXPECT_NE(f.Open(fifo, false), CfbStatus::Ok);
}

// The stream form writes its pages into the compound file's stream on Close and leaves the
// stream open with its owner.
TEST_F(FileStreamTest, StreamFormWritesIntoTheStreamOnClose)
{
    CompoundFile f;
    ASSERT_EQ(f.Create((dir / "s.cf").string()), CfbStatus::Ok);
    std::unique_ptr<CompoundStream> stream;
    ASSERT_EQ(f.Root()->CreateStream("Workbook", stream), CfbStatus::Ok);
    const Bytes data = Pattern(3 * 8192 + 17);
    {
        // This FileStream borrows the compound stream; the stream stays owned by the unique_ptr
        // and remains usable after Close.
        FileStream s(stream.get());
        EXPECT_TRUE(s.IsOpen());
        EXPECT_EQ(s.Write(data.data(), int(data.size())), Result::Ok);
        s.Close();
        EXPECT_EQ(s.Error(), 0);
    }
    // Close flushed all pages, including the partial fourth, so the stream's size equals the bytes
    // written.
    EXPECT_EQ(stream->Size(), data.size());
    Bytes back(data.size());
    stream->Seek(0, CfbSeek::Begin);
    EXPECT_EQ(stream->Read(back.data(), uint32_t(back.size())), back.size());
    EXPECT_EQ(back, data);

    FileStream again(stream.get());
    // A fresh FileStream over the same stream takes its Length from the stream's size and reads
    // page 2 through the cache.
    EXPECT_EQ(again.Length(), int32_t(data.size()));
    char c = 0;
    ASSERT_EQ(again.Seek(8192 * 2 + 1, 0), Result::Ok);
    EXPECT_EQ(ReadSome(again, &c, 1), 1);
    EXPECT_EQ(uint8_t(c), data[8192 * 2 + 1]);
}

TEST_F(FileStreamTest, NegativePositionsAreRefused)
{
    MakeFile(Pattern(100));
    FileStream s;
    ASSERT_EQ(s.Open(path, OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE), Result::Ok);
    // A seek to a negative position is accepted and kept. Reading there is treated as past the
    // data, writing is refused with kErrWrite, and the length stays 100.
    EXPECT_EQ(s.Seek(-10, 0), Result::Ok);
    EXPECT_EQ(s.Position(), -10);
    char c = 0;
    int got = 1;
    EXPECT_EQ(s.Read(&c, 1, got), Result::Truncated);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(s.Error(), FileStream::kErrEndOfData);
    EXPECT_EQ(s.Write(&c, 1), Result::BadArgument);
    EXPECT_EQ(s.Error(), FileStream::kErrWrite);
    EXPECT_EQ(s.Length(), 100);
}

} // namespace
} // namespace KESMAR_UNITY_ID

// Scratch files through the entry points: what is written anywhere reads back and reaches the
// disk at close, and every failure answers an engine code instead of touching a file.
#include "engine/workbook/api/ScratchFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using Scratch = std::unique_ptr<FileStream, ScratchFileCloser>;

// Bytes depend on the index, and the i >> 12 term shifts them every 4096 bytes; for example i =
// 8192 gives 2 where i = 0 gives 0, so the 8192-byte spans differ from each other.
std::vector<std::uint8_t> Pattern(int size)
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::uint8_t(i * 7 + (i >> 12));
    return v;
}

TEST(ScratchFile, WhatIsWrittenAnywhereReadsBackAndReachesTheDiskAtClose)
{
    TempFolder tmp;
    const std::string path = (tmp.path() / "SHR000001.tmp").string();
    {
        // Leaves text in the file beforehand, so the length check below can show that creating the
        // scratch file empties it.
        std::ofstream(path) << "left by an earlier output";
    }
    // 24587 bytes: three 8192-byte spans plus an 11-byte tail.
    std::vector<std::uint8_t> bytes = Pattern(3 * 8192 + 11);
    {
        Scratch file(CreateScratchFile(path.c_str()));
        ASSERT_EQ(ScratchFileIsOpen(file.get()), 1);
        EXPECT_EQ(ScratchFileLength(file.get()), 0) << "a file already there is emptied";
        ASSERT_EQ(WriteScratchFile(file.get(), bytes.data(), int(bytes.size())), 0);
        EXPECT_EQ(ScratchFileLength(file.get()), int(bytes.size()));
        // A record rewritten in place across a page boundary.
        ASSERT_EQ(SeekScratchFile(file.get(), 8190, 0), 0);
        ASSERT_EQ(WriteScratchFile(file.get(), "abcd", 4), 0);
        // Mirrors the in-place rewrite in the expected bytes, so both the read-back and the
        // on-disk comparison include it.
        std::copy_n("abcd", 4, bytes.begin() + 8190);
        EXPECT_EQ(ScratchFilePosition(file.get()), 8194);

        std::vector<std::uint8_t> back(bytes.size());
        int got = -1;
        ASSERT_EQ(SeekScratchFile(file.get(), 0, 0), 0);
        // Asks for 50 bytes more than the file holds, so the count in got shows the read is cut
        // short.
        ASSERT_EQ(ReadScratchFile(file.get(), back.data(), int(back.size()) + 50, &got), 0);
        EXPECT_EQ(got, int(bytes.size())) << "cut to what the file holds";
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(ReadScratchFile(file.get(), back.data(), 1, &got), -35) << "at the end";
        EXPECT_EQ(got, 0);
        // Origin 2 counts back from the end: 24587 - 11 = 24576, which is 3 * 8192.
        ASSERT_EQ(SeekScratchFile(file.get(), 11, 2), 0);
        EXPECT_EQ(ScratchFilePosition(file.get()), 3 * 8192);
    }
    // The inner block has ended, so the closer has run before the file is read from disk.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> onDisk{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(onDisk, bytes) << "the file stays after close, with every cached page in it";
}

TEST(ScratchFile, FailuresAnswerEngineCodes)
{
    TempFolder tmp;
    // The "gone" folder is never created, so the file cannot be made.
    Scratch lost(CreateScratchFile((tmp.path() / "gone" / "SHR000002.tmp").string().c_str()));
    Scratch none;
    char byte = 0;
    // A stream whose file failed and a null pointer must give the same answers.
    for (FileStream *file : {lost.get(), none.get()}) {
        int got = -1;
        EXPECT_EQ(ScratchFileIsOpen(file), 0);
        EXPECT_EQ(ScratchFileLength(file), 0);
        EXPECT_EQ(WriteScratchFile(file, "x", 1), -3);
        EXPECT_EQ(SeekScratchFile(file, 0, 0), -3);
        EXPECT_EQ(ReadScratchFile(file, &byte, 1, &got), -3);
        EXPECT_EQ(got, 0);
    }
    ASSERT_NE(lost, nullptr) << "a stream is handed out even when its file cannot be made";

    Scratch file(CreateScratchFile((tmp.path() / "SHR000003.tmp").string().c_str()));
    ASSERT_EQ(WriteScratchFile(file.get(), "abc", 3), 0);
    // Origin 3 is refused with -34.
    EXPECT_EQ(SeekScratchFile(file.get(), 1, 3), -34);
    EXPECT_EQ(ScratchFilePosition(file.get()), 3) << "a refused seek keeps the position";
    EXPECT_EQ(WriteScratchFile(file.get(), "abc", -2), -34);
    // The test passes only if closing a null pointer returns.
    CloseScratchFile(nullptr);
}

} // namespace
} // namespace KESMAR_UNITY_ID

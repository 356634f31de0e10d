/*
 * Tests how the file layer reads and writes whole files and text lines. Ini lines are written in
 * CP932 with CR LF and read back through a name in another letter case. Reading splits lines on
 * every kind of line end, fails on bytes it cannot decode unless asked to be lenient, and refuses
 * folders, pipes and files over a size limit. replaceFile swaps in new contents while keeping the
 * mode, following a link to its target and leaving no temporary behind. Every failure is checked
 * through its RunTimeError number with errorNumberOf.
 */
#include "platform/fs/fs.h"

#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using Lines = std::vector<std::string>;

TEST(fs_Lines, IniFileInCp932WithCrLf)
{
    TempFolder t;
    const Lines ini = {"AppDir=C:\\Kesmar", "DatDir=D:\\", "FileDir=C:\\写真①",
                       "BackDir=E:",        "BackPcDir=",  "NKdbH=\\\\server\\髙橋～"};
    files::writeLines(t / "Morlake.ini", ini);
    // Every line ends in CR LF, the last one too. Non-ASCII text comes out as the multi-byte
    // sequences written in the expected string.
    EXPECT_EQ(TempFolder::contents(t / "Morlake.ini"),
              "AppDir=C:\\Kesmar\r\nDatDir=D:\\\r\nFileDir=C:\\\x8E\xCA\x90\x5E\x87\x40\r\n"
              "BackDir=E:\r\nBackPcDir=\r\nNKdbH=\\\\server\\\xFB\xFC\x8B\xB4\x81\x60\r\n");
    // Reading through a name in different letter case still finds the file, and the lines come
    // back exactly as they were written.
    EXPECT_EQ(files::readLines(t / "morlake.INI"), ini);
}

// The table covers each line end: CR LF, a bare LF and a bare CR each end a line. A final line end
// adds no empty line, a file holding only "\r\n" gives one empty line, and an empty file gives
// none. Blanks inside a line are kept.
TEST(fs_Lines, LineEndsAndBadBytes)
{
    TempFolder t;
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {"  x = 1  \r\n\xB6\xDE\r\n", {"  x = 1  ", "ｶﾞ"}},
    };
    for (const auto &c : cases) {
        t.file("in.txt", c.bytes);
        EXPECT_EQ(files::readLines(t / "in.txt"), c.lines) << c.bytes;
    }

    t.file("bad.txt", "ok\r\nbad\x85\x40\r\n");
    try {
        files::readLines(t / "bad.txt");
        FAIL();
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, 5);
        EXPECT_NE(e.description.find("2 行目"), std::string::npos) << e.description;
    }
    // With the lenient flag the read goes on, and the bad pair becomes the three bytes shown.
    EXPECT_EQ(files::readLines(t / "bad.txt", true), (Lines{"ok", "bad\xEF\xBF\xBD"}));
    // A file that is not there gives 53.
    EXPECT_EQ(errorNumberOf([&] { files::readLines(t / "none.txt"); }), 53);
}

TEST(fs_Lines, UnwritableCharacterKeepsTheOldFile)
{
    TempFolder t;
    auto f = t.file("Morlake.ini", "AppDir=old\r\n");
    // The emoji has no CP932 form, so the whole write fails with 5 and the old contents stay
    // untouched.
    EXPECT_EQ(errorNumberOf([&] { files::writeLines(f, {"AppDir=new", "FileDir=😀"}); }), 5);
    EXPECT_EQ(TempFolder::contents(f), "AppDir=old\r\n");
    // With the lenient flag each character that cannot be written becomes '?', and the rest is
    // encoded as usual.
    files::writeLines(f, {"'項目😀'"}, true);
    EXPECT_EQ(TempFolder::contents(f), "'\x8D\x80\x96\xDA?'\r\n");
}

TEST(fs_Replace, AtomicReplaceKeepsModeAndLeavesNoTemporary)
{
    TempFolder t;
    auto f = t.file("dir/kanri.csv", "old");
    ::chmod(f.c_str(), 0640);
    // The upper-case path resolves to dir/kanri.csv, and the new file keeps the 0640 mode of the
    // one it replaces.
    files::replaceFile(t / "DIR/KANRI.CSV", "new contents");
    EXPECT_EQ(TempFolder::contents(f), "new contents");
    struct stat st {
    };
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Empty contents still produce a file. A missing parent folder gives 76, and a folder as the
    // target gives 75.
    files::replaceFile(t / "dir/album.csv", "");
    EXPECT_TRUE(std::filesystem::exists(t / "dir/album.csv"));
    EXPECT_EQ(errorNumberOf([&] { files::replaceFile(t / "nodir/x.csv", "x"); }), 76);
    EXPECT_EQ(errorNumberOf([&] { files::replaceFile(t / "dir", "x"); }), 75);

    // Listing the folder afterwards shows that no temporary file is left beside the two csv files.
    std::vector<std::string> all;
    for (auto &e : std::filesystem::directory_iterator(t / "dir"))
        all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"album.csv", "kanri.csv"}));
}

TEST(fs_Replace, ThroughALinkTheTargetIsReplaced)
{
    TempFolder t;
    auto real = t.file("real/Morlake.ini", "old");
    std::filesystem::create_symlink(real, t / "Morlake.ini");
    // The link itself stays a link, and only the file it points to gets the new contents.
    files::replaceFile(t / "Morlake.ini", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(t / "Morlake.ini"));
    EXPECT_EQ(TempFolder::contents(real), "new");
}

TEST(fs_Replace, ReadingRefusesWhatIsNotAFileOfBoundedSize)
{
    TempFolder t;
    auto f = t.file("big.bin", std::string(1000, 'x'));
    // The limit is inclusive: 1000 bytes pass a limit of 1000, while a limit of 999 gives 7.
    EXPECT_EQ(files::readFile(f, 1000).size(), 1000u);
    EXPECT_EQ(errorNumberOf([&] { files::readFile(f, 999); }), 7);
    // A file larger than the caller reads is a fact about the file, told apart from a failure.
    EXPECT_EQ(files::readFileAtMost(f, 1000), std::string(1000, 'x'));
    // readFileAtMost returns nullopt rather than throwing when the file is too large, but a folder
    // still fails with 75.
    EXPECT_EQ(files::readFileAtMost(f, 999), std::nullopt);
    EXPECT_EQ(errorNumberOf([&] { files::readFileAtMost(t.path(), 999); }), 75);
    EXPECT_EQ(errorNumberOf([&] { files::readFile(t.path()); }), 75);
    // A pipe with no writer would block a plain open for ever.
    ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
    // Each reader refuses the pipe with 75 and does not wait on it, while copyFile refuses it with
    // 53.
    EXPECT_EQ(errorNumberOf([&] { files::readFile(t / "pipe"); }), 75);
    EXPECT_EQ(errorNumberOf([&] { files::readLines(t / "pipe"); }), 75);
    EXPECT_EQ(errorNumberOf([&] { files::copyFile(t / "pipe", t / "copy"); }), 53);
}

TEST(fs_Replace, ReadingGivesEveryByteWhateverTheFileSaysOfItsSize)
{
    TempFolder t;
    std::string large(300000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 251);
    const struct {
        std::string name, bytes;
    } cases[] = {{"empty.bin", ""}, {"one.bin", "x"}, {"large.bin", large}};
    for (const auto &c : cases)
        EXPECT_EQ(files::readFile(t.file(c.name, c.bytes)), c.bytes) << c.name;
    // A file whose status says 0 bytes but that holds more is read to its end.
    const std::string status = files::readFile("/proc/self/status");
    // Finding a known field and a final newline shows the text was read to its end, even though
    // the file reports its size as 0.
    EXPECT_NE(status.find("Name:"), std::string::npos);
    EXPECT_EQ(status.back(), '\n');
}

} // namespace

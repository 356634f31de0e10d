// Names and file dates of the shared module.
#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace stdfs = std::filesystem;

// Each case runs FILE_NAME on a copy of the path while every message box is answered OK. The
// result should be the text after the last "\" or "/", with the surrounding blanks dropped. A
// trailing separator gives an empty name and shows no box. A bare name, or one whose only
// separator is its first character, comes back unchanged and shows one box with the text "エラー".
TEST(FileName, TakesTheLastComponentOrSaysError)
{
    struct Case {
        std::string path, expected;
        bool error;
    } cases[] = {
        {"/home/u/Photo/山田建設/写真1.jpg", "写真1.jpg", false},
        {"C:\\Photo\\山田建設\\写真1.jpg", "写真1.jpg", false},
        {"  C:\\Photo\\a.jpg  ", "a.jpg", false},
        {"C:\\Photo\\", "", false},
        {"写真1.jpg", "写真1.jpg", true},
        {"\\写真1.jpg", "\\写真1.jpg", true},
        {"", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The responder is made inside the loop, so the count checked below covers only this
        // case's boxes. For example, the bare-name case must see exactly one box, not one left
        // over from an earlier case.
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        std::string path = c.path;
        FILE_NAME(path);
        EXPECT_EQ(path, c.expected);
        ASSERT_EQ(ui::MsgBoxCalls().size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(ui::MsgBoxCalls()[0].text, "エラー");
        }
    }
}

// Each of the eleven half-width characters in the second case becomes one "%". Their full-width
// forms and the apostrophe pass through unchanged, and only the surrounding blanks are trimmed.
TEST(NameCharFix, TrimsAndReplacesTheElevenHalfWidthCharacters)
{
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"  山田建設  ", "山田建設"},
        {"\\?,!;:><*|/", "%%%%%%%%%%%"},
        {"A/B：Ｃ？", "A%B：Ｃ？"}, // full-width forms pass unchanged
        {"O'Brien's 工事", "O'Brien's 工事"},
    };
    for (const Case &c : cases) {
        std::string name = c.name;
        NAME_CHAR_FIX(name);
        EXPECT_EQ(name, c.expected) << c.name;
    }
}

// Each test gets a new temporary folder holding one one-byte file. tmp_ is declared before dir_,
// so it is constructed first and dir_ can take its path.
class FileDates : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        file_ = (dir_ / "写真.jpg").string();
        std::ofstream(file_) << "x";
    }
    TempFolder tmp_;
    stdfs::path dir_ = tmp_.path();
    std::string file_;
};

TEST_F(FileDates, DateIsTheLocalDayOfTheLastWrite)
{
    // A time one minute before midnight makes the expected day depend on reading the file time in
    // the same local time that wrote it.
    files::setLastWriteTime(file_, text::DateTime{{2026, 3, 31}, 23, 59, 0});
    std::string date;
    FILE_DATE(file_, date);
    EXPECT_EQ(date, "2026/03/31");
}

TEST_F(FileDates, TimeSetWritesLocalMidnight)
{
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // The test expects the date alone to set the time to 00:00:00 local, with no box shown.
    FILE_TIME_SET(file_, "2019/05/01");
    EXPECT_EQ(files::lastWriteTime(file_), (text::DateTime{{2019, 5, 1}, 0, 0, 0}));
    EXPECT_TRUE(ui::MsgBoxCalls().empty());
}

TEST_F(FileDates, TimeSetOnAMissingOrReadOnlyFileChangesNothingAndSaysNothing)
{
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // No box is shown for a missing file, and FILE_TIME_SET must not create it.
    FILE_TIME_SET((dir_ / "ない.jpg").string(), "2019/05/01");
    EXPECT_TRUE(ui::MsgBoxCalls().empty());
    EXPECT_FALSE(stdfs::exists(dir_ / "ない.jpg"));

    // r--r--r--: its owner could change its times, but a file that refuses writing keeps its day.
    const text::DateTime before{{2026, 3, 31}, 23, 59, 0};
    files::setLastWriteTime(file_, before);
    stdfs::permissions(file_,
                       stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read);
    FILE_TIME_SET(file_, "2019/05/01");
    EXPECT_EQ(files::lastWriteTime(file_), before);
    EXPECT_TRUE(ui::MsgBoxCalls().empty());
}

TEST_F(FileDates, TimeSetWithANonDateIsATypeMismatchForTheCaller)
{
    try {
        // The month 13 makes the text no date. FAIL is reached only if no exception is thrown, and
        // the caught error must carry number 13.
        FILE_TIME_SET(file_, "2019/13/45");
        FAIL() << "no error";
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, 13);
    }
}

TEST_F(FileDates, StoredNameKeepsTheCaseOnDisk)
{
    // The file is created in upper case and asked for in lower case. The test expects the spelling
    // that is on disk.
    std::ofstream((dir_ / "IMG_0001.JPG").string()) << "x";
    std::string name;
    FSO_FILE_NAME((dir_ / "img_0001.jpg").string(), name);
    EXPECT_EQ(name, "IMG_0001.JPG");
}

} // namespace

// The settings file's limits: a line far longer than any path, or a file of a megabyte and more,
// is refused at once, before a value of it is used; a long path still fits.
#include "main/core/IniFile.h"
#include "main/core/common.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace stdfs = std::filesystem;

class IniLimits : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        previous_ = stdfs::current_path();
        stdfs::current_path(dir_);
        common = CommonValues{};
    }
    void TearDown() override
    {
        common = CommonValues{};
        stdfs::current_path(previous_);
    }

    TempFolder tmp_;
    stdfs::path dir_ = tmp_.path(), previous_;
};

TEST_F(IniLimits, OverlongLinesAndFilesAreRefusedBeforeTheirValuesAreTaken)
{
    const std::string head = "AppDir=/app\r\nDatDir=/dat\r\nFileDir=/photo\r\nBackDir=E:\r\n";
    const struct {
        const char *what;
        std::string content;
        bool refused;
    } cases[] = {
        {"a megabyte BackPcDir", head + "BackPcDir=" + std::string(1024 * 1024, 'x') + "\r\n", true},
        {"a 40 KB line after the six",
         head + "BackPcDir=\r\nNKdbH=\r\n" + std::string(40 * 1024, 'y') + "\r\n", true},
        {"a 32 KB line without its end", head + "BackPcDir=" + std::string(MaxIniLineBytes, 'z'), true},
        {"a long path", head + "BackPcDir=/" + std::string(4000, 'p') + "\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        common = CommonValues{};
        std::ofstream(dir_ / IniFileName, std::ios::binary) << c.content;
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedEndProgramTestMode endMode;
        bool ended = false;
        try {
            INI_PATH();
        } catch (const ui::ProgramEnded &) {
            ended = true;
        }
        EXPECT_EQ(ended, c.refused);
        if (c.refused) {
            ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
            EXPECT_EQ(ui::MsgBoxCalls()[0].text, "INIファイルの設定が正しくありません");
            EXPECT_LT(common.BackPcDir.size(), 1000u) << "a value of the refused line was taken";
        } else {
            EXPECT_EQ(common.BackPcDir.size(), 4001u);
        }
    }
}

} // namespace

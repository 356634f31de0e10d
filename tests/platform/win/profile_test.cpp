// Profile files in the per-user configuration folder.
#include "platform/win/win.h"

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

// A missing file gives the default; sections and keys match regardless of case, and the file keeps
// the section's first spelling with CRLF line ends.
TEST(Profile, MissingFileSectionsAndKeys)
{
    const TempFolder tmp;
    const fs::path &dir = tmp.path();
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // The profile folder is kesmar under XDG_CONFIG_HOME.
    EXPECT_EQ(win::ProfileFolder(), (dir / "kesmar").string());
    EXPECT_EQ(win::GetProfileInt("Vendrake.ini", "PreView", "Width", 640), 640);
    ASSERT_TRUE(win::WriteProfileString("Vendrake.ini", "PreView", "Width", "800"));
    ASSERT_TRUE(win::WriteProfileString("Vendrake.ini", "UserInfo", "INSTALL", "1"));
    // The lowercase "preview" joins the existing PreView section instead of starting a new one, as
    // the file text below shows.
    ASSERT_TRUE(win::WriteProfileString("Vendrake.ini", "preview", "Height", "600"));
    EXPECT_EQ(win::GetProfileInt("Vendrake.ini", "PREVIEW", "width", 0), 800);
    EXPECT_EQ(win::GetProfileInt("Vendrake.ini", "PreView", "Height", 0), 600);
    std::ifstream in(dir / "kesmar" / "Vendrake.ini");
    std::stringstream text;
    text << in.rdbuf();
    // Sections appear in the order first written, with each key after its section header.
    EXPECT_EQ(text.str(), "[PreView]\r\nWidth=800\r\nHeight=600\r\n[UserInfo]\r\nINSTALL=1\r\n");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Profile, StringValuesComeBackAsTheFileHoldsThem)
{
    const TempFolder tmp;
    ::setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
    EXPECT_EQ(win::GetProfileString("Vendrake.ini", "UserInfo", "INSTALL", "none"), "none");
    const std::string folder = "C:\\\x8e\x9b"; // a CP932 folder name, bytes kept
    // The written bytes must come back byte for byte, even though they are not plain ASCII.
    ASSERT_TRUE(win::WriteProfileString("Vendrake.ini", "UserInfo", "INSTALL", folder));
    EXPECT_EQ(win::GetProfileString("Vendrake.ini", "userinfo", "install", ""), folder);
    // A key is found only in its own section; the same key under another section gives the
    // default.
    EXPECT_EQ(win::GetProfileString("Vendrake.ini", "PreView", "INSTALL", "x"), "x");
    ::unsetenv("XDG_CONFIG_HOME");
}

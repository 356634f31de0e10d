// The desktop folder from user-dirs.dirs, the launcher file as desktop-file-validate reads it,
// and the folder chooser's drives and answers.
#include "platform/shell/FolderChooser.h"
#include "platform/shell/shell.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/ui/FolderDialog.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace
{

namespace stdfs = std::filesystem;

// Each test gets its own temporary folder with home/.config already made, while the three members
// below fix HOME and clear XDG_CONFIG_HOME and XDG_DESKTOP_DIR so that the user's real settings
// never leak into a case.
class shell_Test : public ::testing::Test
{
  protected:
    void SetUp() override { stdfs::create_directories(dir_ / "home" / ".config"); }

    stdfs::path home() const { return dir_ / "home"; }

    TempFolder tmp_;
    // Initialised from tmp_, which works only because tmp_ is declared first; reordering the
    // members would read a folder not yet made.
    stdfs::path dir_ = tmp_.path();
    // HOME points at a path under the temp folder that is never created, so a test that forgets to
    // set HOME cannot reach the real home folder.
    ScopedEnv home_{"HOME", (stdfs::temp_directory_path() / "unused").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv desktop_{"XDG_DESKTOP_DIR", std::nullopt};
};

// The cases cover a $HOME-relative entry, an absolute entry with blanks and leading spaces that
// wins over the environment, escaped quotes, the environment alone, a file without the desktop
// key, and nothing at all, the last two falling back to home/Desktop.
TEST_F(shell_Test, DesktopFolderComesFromUserDirsAndIsMadeWhenMissing)
{
    ::setenv("HOME", home().c_str(), 1);
    struct Case {
        std::optional<std::string> file; // user-dirs.dirs, none when nullopt
        std::optional<std::string> env;  // XDG_DESKTOP_DIR of the environment
        stdfs::path expected;
    };
    const Case cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n", std::nullopt,
         home() / "デスクトップ"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR=\"" + (dir_ / "abs desk").string() + "\"\n",
         "/nowhere", dir_ / "abs desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", std::nullopt, home() / "My \"Desk\""},
        {std::nullopt, (dir_ / "from env").string(), dir_ / "from env"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt, home() / "Desktop"},
        {std::nullopt, std::nullopt, home() / "Desktop"},
    };
    for (const auto &c : cases) {
        // The file is removed first so that a case with no file does not see the previous case's
        // file.
        stdfs::remove(home() / ".config" / "user-dirs.dirs");
        if (c.file)
            std::ofstream(home() / ".config" / "user-dirs.dirs") << *c.file;
        c.env ? ::setenv("XDG_DESKTOP_DIR", c.env->c_str(), 1) : ::unsetenv("XDG_DESKTOP_DIR");
        // Removing the expected folder beforehand makes the is_directory check prove that
        // DesktopFolder creates it.
        stdfs::remove_all(c.expected);
        EXPECT_EQ(shell::DesktopFolder(), c.expected) << c.file.value_or("(no file)");
        EXPECT_TRUE(stdfs::is_directory(c.expected)) << c.expected;
    }
    // XDG_CONFIG_HOME moves the file.
    stdfs::create_directories(dir_ / "cfg");
    // Once XDG_CONFIG_HOME is set, the file is looked for in that folder instead of home/.config.
    std::ofstream(dir_ / "cfg" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
    EXPECT_EQ(shell::DesktopFolder(), home() / "Schreibtisch");
}

TEST_F(shell_Test, DesktopFolderThatCannotBeMadeIsAnError)
{
    ::setenv("HOME", home().c_str(), 1);
    // A regular file on the desktop path makes creating the folder impossible, which must surface
    // as RunTimeError.
    std::ofstream(dir_ / "file") << "x";
    ::setenv("XDG_DESKTOP_DIR", (dir_ / "file" / "Desktop").c_str(), 1);
    EXPECT_THROW(shell::DesktopFolder(), RunTimeError);
}

// Returns the shell's status for desktop-file-validate, with its output discarded; 0 means the
// file was accepted.
int validate(const stdfs::path &file)
{
    const std::string command = "desktop-file-validate '" + file.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str());
}

TEST_F(shell_Test, ExecQuotesAndEscapesByTheDesktopEntryRules)
{
    shell::Launcher l;
    l.name = "Kesmar 写真台帳";
    l.program = "/a b/\"q\"/$x/\\y/100%/`c`/Kesmar";
    l.workingDir = "/a b/\\y";
    l.icon = "/a b/Kesmar.png";
    EXPECT_EQ(shell::LauncherText(l),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kesmar 写真台帳\n"
              "Exec=\"/a b/\\\\\"q\\\\\"/\\\\$x/\\\\\\\\y/100%%/\\\\`c\\\\`/Kesmar\"\n"
              "Path=/a b/\\\\y\n"
              "Icon=/a b/Kesmar.png\n"
              "Terminal=false\n");
}

// Each folder name carries a character that Exec quoting must handle; the file starts with "old"
// and every write must replace it, leave it executable and pass desktop-file-validate.
TEST_F(shell_Test, EveryLauncherWrittenIsValidExecutableAndReplacesTheOldOne)
{
    const char *folders[] = {"plain",    "with blanks", "quote\"d",          "dollar$HOME",
                             "per%cent", "back\\slash", "写真 管理（本社）", "tick`s and 'single'"};
    const stdfs::path desktop = dir_ / "desk";
    stdfs::create_directories(desktop);
    const stdfs::path file = desktop / "dozudazu.desktop";
    std::ofstream(file) << "old";
    for (const char *folder : folders) {
        const stdfs::path installed = dir_ / folder / "Quillon";
        // Fields are given in declaration order, the program and the icon both lying under the
        // installed folder.
        shell::Launcher l{"Kesmar 写真台帳",       "", installed / "Kesmar", "", installed,
                          installed / "Kesmar.png"};
        shell::WriteLauncher(file, l);
        EXPECT_EQ(validate(file), 0) << folder << "\n" << shell::LauncherText(l);
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), shell::LauncherText(l));
        struct stat st {
        };
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR) << folder;
    }
    // Exactly one entry in the desktop folder shows no side files were left by the writes.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(desktop), stdfs::directory_iterator()), 1);
}

TEST_F(shell_Test, LauncherThatCannotBeSavedIsAnError)
{
    const stdfs::path desktop = dir_ / "desk";
    // A folder at the launcher's own path makes the write fail, as does the missing parent folder
    // two lines below, which WriteLauncher must not create.
    stdfs::create_directories(desktop / "dozudazu.desktop"); // a folder in the way
    shell::Launcher l{"K", "", "/p/Kesmar", "", "/p", ""};
    EXPECT_THROW(shell::WriteLauncher(desktop / "dozudazu.desktop", l), RunTimeError);
    EXPECT_THROW(shell::WriteLauncher(dir_ / "missing" / "dozudazu.desktop", l), RunTimeError);
}

TEST_F(shell_Test, ChooserOffersEveryDriveAndReportsCancel)
{
    for (const char *d : {"c", "e"})
        stdfs::create_directories(dir_ / d);
    // drives.ini maps drive letters to the two folders and marks E as removable.
    std::ofstream(dir_ / "drives.ini")
        << "C=" << (dir_ / "c").string() << "\nE=" << (dir_ / "e").string() << "\nE.type=removable\n";
    drive::setTablePath(dir_ / "drives.ini");
    std::optional<std::string> answer = (dir_ / "e").string();
    // The lambda captures answer by reference, so resetting it before the second call makes that
    // call report a cancel as nullopt.
    ui::ScopedFolderDialogResponder responder([&](const ui::FolderDialogCall &) { return answer; });
    EXPECT_EQ(shell::BrowseForFolder(nullptr, "title", "/start"), answer);
    answer.reset();
    EXPECT_EQ(shell::BrowseForFolder(nullptr, "title", "/start"), std::nullopt);
    // Both calls are recorded; the first one's title, start folder and places are checked.
    ASSERT_EQ(ui::FolderDialogCalls().size(), 2u);
    const auto &call = ui::FolderDialogCalls().front();
    EXPECT_EQ(call.title, "title");
    EXPECT_EQ(call.startFolder, "/start");
    // The places follow the table's order with labels built as letter plus colon, the removable
    // drive included.
    ASSERT_EQ(call.places.size(), 2u);
    EXPECT_EQ(call.places[0].label, "C:");
    EXPECT_EQ(call.places[0].path, (dir_ / "c").string());
    EXPECT_EQ(call.places[1].label, "E:");
    // Clearing the table path stops later tests from seeing this table.
    drive::setTablePath({});
}

} // namespace

// The per-user configuration folder that the drive table, the profiles and the registry share.
#include "platform/fs/ConfigFolder.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace
{

// Looks up the current uid in the user database and returns its home folder, or an empty path when
// there is no entry or no home field; the last two cases expect this folder.
std::filesystem::path AccountHome()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// The table checks XDG_CONFIG_HOME first, then HOME, then the account's home. A relative or empty
// value is passed over, so "config" with HOME "/h" gives "/h/.config/kesmar".
TEST(fs_ConfigFolder, FollowsXdgThenHomeThenTheAccountNeverASharedFolder)
{
    const std::string account = AccountHome().string();
    ASSERT_FALSE(account.empty()) << "the test account has an entry in the user database";
    const struct {
        const char *what;
        std::optional<std::string> xdg, home;
        std::string folder;
    } cases[] = {
        {"XDG_CONFIG_HOME", "/x/config", "/h", "/x/config/kesmar"},
        {"a relative XDG_CONFIG_HOME is ignored", "config", "/h", "/h/.config/kesmar"},
        {"an empty XDG_CONFIG_HOME is ignored", "", "/h", "/h/.config/kesmar"},
        {"no XDG_CONFIG_HOME", std::nullopt, "/h", "/h/.config/kesmar"},
        {"no HOME: the account's home", std::nullopt, std::nullopt, account + "/.config/kesmar"},
        {"a relative HOME: the account's home", std::nullopt, "h", account + "/.config/kesmar"},
    };
    // Both variables are set for each case, so no case depends on the values left by the one
    // before.
    for (const auto &c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(files::ConfigFolder(), c.folder) << c.what;
        // In every case ConfigHome is the parent of ConfigFolder; for example "/x/config/kesmar"
        // has the parent "/x/config".
        EXPECT_EQ(files::ConfigHome(), std::filesystem::path(c.folder).parent_path()) << c.what;
    }
}

} // namespace

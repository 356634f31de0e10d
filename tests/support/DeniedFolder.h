// A folder that a test makes one this user cannot read (mode 0: nor list, nor pass through) or
// cannot write (every write permission taken), given its mode back when the test ends so that the
// test's temporary folder can be removed.
//
// Root passes every file mode, so a test that relies on the mode is skipped where it is not
// enforced (SKIP_UNLESS_ENFORCED): the run of the test program as the ordinary user
// (kesmar_test_as_user) is the one that meets it. There the test fails instead: a user the modes do
// not hold (one with CAP_DAC_OVERRIDE, or a run that ended up as root) would else pass the run
// having tested nothing.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

class DeniedFolder
{
  public:
    enum Denied { Reading, Writing };

    static constexpr const char *NotEnforced = "root passes every file mode; run as the ordinary user";

    DeniedFolder(std::filesystem::path folder, Denied denied) : folder_(std::move(folder)), denied_(denied)
    {
        struct stat st = {};
        if (::stat(folder_.c_str(), &st) == 0)
            mode_ = st.st_mode & 07777;
        ::chmod(folder_.c_str(), denied_ == Reading ? 0 : mode_ & ~mode_t(0222));
    }
    ~DeniedFolder() { ::chmod(folder_.c_str(), mode_); }
    DeniedFolder(const DeniedFolder &) = delete;
    DeniedFolder &operator=(const DeniedFolder &) = delete;

    // True when the system holds this process to the mode taken away.
    bool Enforced() const { return ::access(folder_.c_str(), denied_ == Reading ? R_OK : W_OK) != 0; }

    // Whether this is the run as the ordinary user (tests/as-user), which must meet the modes.
    static bool MustBeEnforced() { return std::getenv("KESMAR_AS_USER") != nullptr; }
    static std::string NotEnforcedForTheUser()
    {
        return "the file modes do not hold user " + std::to_string(::geteuid()) +
               " in the run as the ordinary user, which is there to meet them";
    }

  private:
    std::filesystem::path folder_;
    Denied denied_;
    mode_t mode_ = 0755;
};

// Ends the test where `denied` (a DeniedFolder) is not enforced: skipped, or failed in the run as the
// ordinary user.
#define SKIP_UNLESS_ENFORCED(denied)                                                                         \
    do {                                                                                                     \
        if ((denied).Enforced())                                                                             \
            break;                                                                                           \
        if (DeniedFolder::MustBeEnforced())                                                                  \
            GTEST_FAIL() << DeniedFolder::NotEnforcedForTheUser();                                           \
        GTEST_SKIP() << DeniedFolder::NotEnforced;                                                           \
    } while (false)

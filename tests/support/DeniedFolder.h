// A folder that a test makes one this user cannot read (mode 0: nor list, nor pass through) or
// cannot write (every write permission taken), given its mode back when the test ends so that the
// test's temporary folder can be removed.
//
// Root passes every file mode, so a test that relies on the mode asks Enforced() and is skipped
// where it is not (GTEST_SKIP() << DeniedFolder::NotEnforced): the run of the test program as
// the ordinary user (kesmar_test_as_user) is the one that meets it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

  private:
    std::filesystem::path folder_;
    Denied denied_;
    mode_t mode_ = 0755;
};

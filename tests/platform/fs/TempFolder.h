// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include "platform/RunTimeError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

class TempFolder
{
  public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kesmar-fs-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ec;
        // Read-only files of a test must not stop the clean-up.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all,
                std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return root_; }
    std::filesystem::path operator/(const std::string &rel) const { return root_ / rel; }

    // Makes a file (and its folders) with the given bytes.
    std::filesystem::path file(const std::string &rel, const std::string &bytes = "x") const
    {
        auto p = root_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::filesystem::path folder(const std::string &rel) const
    {
        auto p = root_ / rel;
        std::filesystem::create_directories(p);
        return p;
    }
    static std::string contents(const std::filesystem::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path root_;
};

// The run-time error number that `f` raises, or 0 when it raises none.
inline int errorNumberOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const RunTimeError &e) {
        return e.number;
    }
    return 0;
}

// A scratch folder for one test: made fresh and empty under the temporary folder ($TMPDIR),
// removed with everything in it afterwards. Its path is canonical, so a test that compares it
// with what the code under test resolves needs no canonical() of its own. With KESMAR_KEEP_TEMP
// set, the folder of a test that failed is kept (and named) for a look at what it left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

class TempFolder
{
  public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kesmar-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("no temporary folder could be made under " + tmpl);
        root_ = std::filesystem::canonical(tmpl);
    }
    ~TempFolder()
    {
        if (std::getenv("KESMAR_KEEP_TEMP") && ::testing::Test::HasFailure()) {
            std::fprintf(stderr, "kept: %s\n", root_.c_str());
            return;
        }
        std::error_code ec;
        // Read-only files and folders of a test must not stop the clean-up.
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
    std::filesystem::path operator/(const std::filesystem::path &rel) const { return root_ / rel; }

    // Makes a file (and its folders) with the given bytes.
    std::filesystem::path file(const std::filesystem::path &rel, const std::string &bytes = "x") const
    {
        auto p = root_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::filesystem::path folder(const std::filesystem::path &rel) const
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
    // The names in a folder, hidden ones too, in byte order; none for a folder that is not there.
    static std::vector<std::string> entries(const std::filesystem::path &folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path root_;
};

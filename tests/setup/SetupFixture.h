// A set-up medium, an install path and a desktop folder in a temporary folder of their own.
#pragma once

#include "setup/Installation.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class SetupFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char *d : {"medium", "target", "desktop"})
            std::filesystem::create_directories(dir_ / d);
        for (const char *name : setup::MediumFileNames)
            Write(medium() / name, std::string("medium ") + name);
        std::filesystem::permissions(medium() / setup::ProgramFileName, std::filesystem::perms::owner_all);
    }

    std::filesystem::path medium() const { return dir_ / "medium"; }
    std::filesystem::path target() const { return dir_ / "target"; }
    std::filesystem::path desktop() const { return dir_ / "desktop"; }

    setup::InstallRequest Request(const std::filesystem::path &installPath) const
    {
        setup::InstallRequest r;
        r.medium = medium();
        r.installPath = installPath;
        r.intakeDrive = 'F';
        r.backupDrive = 'E';
        r.shortcut = true;
        r.desktop = desktop();
        return r;
    }

    static void Write(const std::filesystem::path &p, const std::string &bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Read(const std::filesystem::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every entry under `folder`, relative, with the bytes of each file: a fingerprint of a tree.
    static std::string Snapshot(const std::filesystem::path &folder)
    {
        std::string out;
        if (!std::filesystem::exists(folder))
            return out;
        std::vector<std::string> lines;
        for (const auto &e : std::filesystem::recursive_directory_iterator(folder)) {
            std::string line = e.path().lexically_relative(folder).string();
            if (e.is_regular_file())
                line += " = " + Read(e.path());
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        for (const auto &l : lines)
            out += l + "\n";
        return out;
    }

    TempFolder tmp_;
    std::filesystem::path dir_ = tmp_.path();
};

// A set-up medium, an install path and a desktop folder in a temporary folder of their own, and
// an empty home there: the user's registry, settings and the engine's temporary folder of a
// test are its own. The medium's engine is a stand-in that registers itself as the engine does.
#pragma once

#include "setup/Installation.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
        std::filesystem::copy_file(STAND_IN_ENGINE, medium() / setup::EngineFileName,
                                   std::filesystem::copy_options::overwrite_existing);

        const std::filesystem::path home = dir_ / "home";
        std::filesystem::create_directories(home);
        SetEnvironment("HOME", home);
        SetEnvironment("XDG_CONFIG_HOME", home / ".config");
        SetEnvironment("KESMAR_REGISTRY", registryFile());
        SetEnvironment("SHELTRA_TEMP_DIR", dir_ / "engine-temp");
    }
    void TearDown() override
    {
        for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
        savedEnvironment_.clear();
    }

    // Set for the test only; TearDown puts back what was there.
    void SetEnvironment(const std::string &name, const std::filesystem::path &value)
    {
        const char *old = std::getenv(name.c_str());
        savedEnvironment_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path registryFile() const { return dir_ / "home" / ".config" / "kesmar" / "registry"; }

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
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

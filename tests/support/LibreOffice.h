// LibreOffice as an outside oracle: a headless conversion through the outside checks' one road to
// it (`xlsprobe.py convert`, tests/tools), with a profile of the test's own (so no user's settings
// or running instance take part) and a time limit, and the Windows faces a workbook names drawn
// with the IPA faces our drawing maps them to, so both sides set text in the same fonts.
#pragma once

#include "platform/gdi/FaceAliases.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// How long one start of LibreOffice may take before a test gives up on it. With two full test
// runs at once on eight cores (load 26) the slowest check that starts it took 28 s, some 10 s a
// start, and no more on two cores beside a full run or with a new profile and no font cache; yet
// checks of two starts ran past 120 s on a two-core CI machine beside another run. A start gets
// 300 s, and the time limit of a check that starts it (KESMAR_OUTSIDE_TIMEOUT in
// cmake/KesmarTesting.cmake) allows for three.
constexpr int kLibreOfficeSeconds = 300;

inline bool LibreOfficeInstalled()
{
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// A fontconfig file in `folder` that adds the aliases the installation gives the user to the
// system's configuration; its path.
inline std::string WriteIpaFontConfig(const std::filesystem::path &folder)
{
    std::ofstream(folder / "faces.conf") << gdi::FaceAliasConfig();
    const std::filesystem::path path = folder / "fonts.conf";
    std::ofstream(path)
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
           "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
           "  <include>"
        << (folder / "faces.conf").string() << "</include>\n</fontconfig>\n";
    return path.string();
}

// How a conversion runs, besides its files and target. Each member has an initializer of its own,
// so that a caller names only what it changes ({.ipaFaces = false}) and GCC's -Wextra stays quiet.
struct LibreOfficeOptions {
    // Where the converted files go, relative to the conversion's folder.
    std::string outdir = ".";
    // The import filter of the files ("CSV:44,34,76"); LibreOffice chooses when empty.
    std::string infilter = "";
    // The Windows faces drawn with the IPA faces (WriteIpaFontConfig); else the system's choice.
    bool ipaFaces = true;
};

// Converts `files` (absolute, or relative to `folder`) to `target` ("pdf", or a filter such as
// "csv:Text - txt - csv (StarCalc):44,34,76"), each start of LibreOffice allowed
// kLibreOfficeSeconds: the first with the profile folder/lo-profile, kept between the test's
// conversions, and a second with a fresh profile for the files the first gave nothing for. Success
// when LibreOffice gave a file for every file; otherwise the failure's message is LibreOffice's
// own answer (its exit status and last words) for each file it gave nothing for, for the check to
// say.
inline ::testing::AssertionResult ConvertWithLibreOffice(const std::filesystem::path &folder,
                                                         const std::vector<std::string> &files,
                                                         const std::string &target = "pdf",
                                                         const LibreOfficeOptions &options = {})
{
    std::string command = "cd " + ShellQuoted(folder.string()) + " && ";
    if (options.ipaFaces)
        command += "FONTCONFIG_FILE=" + ShellQuoted(WriteIpaFontConfig(folder)) + " ";
    command += "/usr/bin/python3 " + ShellQuoted(KESMAR_SOURCE_DIR "/tests/tools/xlsprobe.py") +
               " convert --timeout " + std::to_string(kLibreOfficeSeconds) + " --profile " +
               ShellQuoted((folder / "lo-profile").string());
    if (!options.infilter.empty())
        command += " --infilter " + ShellQuoted(options.infilter);
    command += " " + ShellQuoted(target) + " " + ShellQuoted(options.outdir);
    for (const std::string &file : files)
        command += " " + ShellQuoted(file);
    int status = -1;
    std::string answer = CommandOutput(command + " 2>&1", &status);
    if (status == 0)
        return ::testing::AssertionSuccess();
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return ::testing::AssertionFailure()
           << "LibreOffice converted not every file to " << target << ": " << answer;
}

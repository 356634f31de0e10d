// LibreOffice as an outside oracle: its command with a profile of the test's own (so no user's
// settings or running instance take part) and a time limit, a headless conversion, and the Windows faces a
// workbook names drawn with the IPA faces our drawing maps them to, so both sides set text in the same fonts.
#pragma once

#include "platform/gdi/FaceAliases.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// How long one start of LibreOffice may take before a test gives up on it. With two full test
// runs at once on eight cores (load 26) the slowest check that starts it took 28 s, some 10 s a
// start, and no more on two cores beside a full run or with a new profile and no font cache; yet
// checks of two starts ran past 120 s on a two-core CI machine beside another run. A start gets
// 300 s, and the time limit of a check that starts it (KESMAR_OUTSIDE_TIMEOUT in
// cmake/KesmarTesting.cmake) allows for three.
constexpr int kLibreOfficeSeconds = 300;

// The beginning of a headless soffice command: a profile of the test's own in `profile` (made at
// its first start there, so no user's settings or running office take part), no documents
// restored from an earlier crash, and the start cut off after kLibreOfficeSeconds.
inline std::string SofficeCommand(const std::filesystem::path &profile)
{
    return "timeout " + std::to_string(kLibreOfficeSeconds) + " soffice -env:UserInstallation=file://" +
           profile.string() + " --headless --norestore";
}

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

// Converts `file` in `folder` to `format` ("pdf") next to it; true when soffice ended well. Its
// messages go to convert.log in the folder.
inline bool ConvertWithLibreOffice(const std::filesystem::path &folder, const std::string &file,
                                   const std::string &format = "pdf")
{
    const std::string command = "cd '" + folder.string() + "' && FONTCONFIG_FILE='" +
                                WriteIpaFontConfig(folder) + "' " + SofficeCommand(folder / "lo-profile") +
                                " --convert-to " + format + " '" + file + "' >>convert.log 2>&1";
    return std::system(command.c_str()) == 0;
}

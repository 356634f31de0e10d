// LibreOffice as an outside oracle: a headless conversion with a profile of its own (so no
// user's settings or running instance take part), and the Windows faces a workbook names drawn
// with the IPA faces our drawing maps them to, so both sides set text in the same fonts.
#pragma once

#include "platform/gdi/FaceAliases.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
    const std::string command =
        "cd '" + folder.string() + "' && FONTCONFIG_FILE='" + WriteIpaFontConfig(folder) +
        "' timeout 300 soffice -env:UserInstallation=file://" + (folder / "lo-profile").string() +
        " --headless --convert-to " + format + " '" + file + "' >>convert.log 2>&1";
    return std::system(command.c_str()) == 0;
}

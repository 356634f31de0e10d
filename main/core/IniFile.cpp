#include "main/core/IniFile.h"

#include "main/core/common.h"

#include "platform/fs/fs.h"

#include <filesystem>
#include <vector>

namespace
{

std::vector<std::string> linesOf(const IniSettings &s)
{
    std::vector<std::string> lines = {"AppDir=" + s.AppDir, "DatDir=" + s.DatDir, "FileDir=" + s.FileDir,
                                      "BackDir=" + s.BackDir, "BackPcDir=" + s.BackPcDir};
    if (!s.NKdbH.empty())
        lines.push_back("NKdbH=" + s.NKdbH);
    return lines;
}

} // namespace

IniSettings CurrentIniSettings()
{
    return IniSettings{common.AppDir,  common.DatDir,    common.FileDir,
                       common.BackDir, common.BackPcDir, common.NKdbH};
}

std::string IniFileLines(const IniSettings &settings)
{
    std::string out;
    for (const std::string &line : linesOf(settings))
        out += line + "\r\n";
    return out;
}

void WriteIniFile(const IniSettings &settings)
{
    files::writeLines(std::filesystem::current_path() / "Morlake.ini", linesOf(settings));
}

// The settings file Morlake.ini in the shared values: read once at start, written back by the
// intake's change of source folder and the backup window's change of drive.
#include "main/core/IniFile.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <filesystem>

namespace
{

constexpr const char *SettingsRefused = "INIファイルの設定が正しくありません";

// The shared values of lines 1 to 6, in the order of IniKeys.
std::array<std::string *, 6> SettingValues()
{
    return {&common.AppDir,  &common.DatDir,    &common.FileDir,
            &common.BackDir, &common.BackPcDir, &common.NKdbH};
}

} // namespace

void INI_VALUE(std::string &line)
{
    const std::optional<std::string> value = IniLineValue(line);
    if (!value) {
        ui::MsgBox("IniFileのパス表示エラーです");
        ui::EndProgram();
    }
    line = *value;
}

void INI_PATH()
{
    try {
        const IniFileContents file = ReadIniFile(std::filesystem::current_path() / IniFileName);
        const auto values = SettingValues();
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            std::string line = file.lines[i];
            INI_VALUE(line);
            if (i < values.size())
                *values[i] = text::trim(line);
        }
        // Every line before it was read and checked like any other; this one, as long as a
        // thousand paths, is no setting, and nothing after it is read.
        if (file.tooLong) {
            ui::MsgBox(SettingsRefused);
            ui::EndProgram();
        }
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("INI_PATH");
    }
    if (common.AppDir.empty() || common.DatDir.empty() || common.FileDir.empty() || common.BackDir.empty()) {
        ui::MsgBox(SettingsRefused);
        ui::EndProgram();
    }
}

std::filesystem::path SettingFolder(const std::string &setting)
{
    const std::filesystem::path folder = drive::toPath(text::trim(setting)).lexically_normal();
    // "F:\DCIM\" names the folder "F:\DCIM" names.
    return folder.has_filename() || folder == folder.root_path() ? folder : folder.parent_path();
}

IniSettings CurrentIniSettings()
{
    return IniSettings{common.AppDir,  common.DatDir,    common.FileDir,
                       common.BackDir, common.BackPcDir, common.NKdbH};
}

void SaveIniSettings(const IniSettings &settings)
{
    WriteIniFile(common.AppDir, settings);
    common.AppDir = settings.AppDir;
    common.DatDir = settings.DatDir;
    common.FileDir = settings.FileDir;
    common.BackDir = settings.BackDir;
    common.BackPcDir = settings.BackPcDir;
    common.NKdbH = settings.NKdbH;
}

// The settings file Morlake.ini in the shared values: read once at start, written back by the
// intake's change of source folder and the backup window's change of drive.
#include "main/core/IniFile.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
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

// The folder settings the program uses as paths, whose drive letter is looked up once when the
// file is read. DatDir and BackDir name drives and are looked up where they are used.
constexpr std::array<bool, 6> ResolvedAtRead = {true, false, true, false, true, true};

// Each setting as the file holds it beside the value the program uses, so that a write keeps the
// form the user chose ("E:\写真") for every setting the program did not change.
std::array<std::pair<std::string, std::string>, 6> asWritten;

// The value the program uses for a setting as written. A drive letter the table does not hold
// throws run-time error 76 when `strict`, else the text stays as it is.
std::string UsedValue(const std::string &written, bool resolve, bool strict)
{
    if (!resolve || !drive::hasLetter(written))
        return written;
    try {
        return drive::toPath(written).string();
    } catch (const RunTimeError &) {
        if (strict)
            throw;
        return written;
    }
}

std::array<std::string, 6> UsedValues(const std::array<std::string, 6> &written, bool strict)
{
    std::array<std::string, 6> used;
    for (std::size_t i = 0; i < written.size(); ++i)
        used[i] = UsedValue(written[i], ResolvedAtRead[i], strict);
    return used;
}

void TakeOver(const std::array<std::string, 6> &written, const std::array<std::string, 6> &used)
{
    const auto values = SettingValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        *values[i] = used[i];
        asWritten[i] = {written[i], used[i]};
    }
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
        std::array<std::string, 6> written;
        const auto values = SettingValues();
        for (std::size_t i = 0; i < values.size(); ++i)
            written[i] = *values[i];
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            std::string line = file.lines[i];
            INI_VALUE(line);
            if (i < written.size())
                written[i] = text::trim(line);
        }
        // Every line before it was read and checked like any other; this one, as long as a
        // thousand paths, is no setting, and nothing after it is read.
        if (file.tooLong) {
            ui::MsgBox(SettingsRefused);
            ui::EndProgram();
        }
        TakeOver(written, UsedValues(written, true));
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
    const auto values = SettingValues();
    std::array<std::string, 6> written;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value the program set since (or without) reading the file is written as it stands.
        written[i] = asWritten[i].second == *values[i] ? asWritten[i].first : *values[i];
    }
    return IniSettings{written[0], written[1], written[2], written[3], written[4], written[5]};
}

void SaveIniSettings(const IniSettings &settings)
{
    const std::array<std::string, 6> written = {settings.AppDir,  settings.DatDir,    settings.FileDir,
                                                settings.BackDir, settings.BackPcDir, settings.NKdbH};
    // Writing back a setting the program never used must not fail for a drive unplugged since.
    const std::array<std::string, 6> used = UsedValues(written, false);
    WriteIniFile(common.AppDir, settings);
    TakeOver(written, used);
}

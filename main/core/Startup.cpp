// Start-up: the settings file Morlake.ini and the program's entry.
#include "main/backup/OperationMarker.h"
#include "main/core/common.h"
#include "main/core/frmSelectCo.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <filesystem>

namespace {

// The shared values that lines 1 to 6 of Morlake.ini fill, by position.
std::string *SettingOfLine(long line)
{
    switch (line) {
    case 1: return &common.AppDir;
    case 2: return &common.DatDir;
    case 3: return &common.FileDir;
    case 4: return &common.BackDir;
    case 5: return &common.BackPcDir;
    case 6: return &common.NKdbH;
    default: return nullptr;
    }
}

} // namespace

void INI_VALUE(std::string &line)
{
    const std::string trimmed = text::trim(line);
    if (trimmed.empty())
        return;
    const auto eq = trimmed.find('=');
    if (eq == std::string::npos) {
        ui::MsgBox("IniFileのパス表示エラーです");
        ui::EndProgram();
    }
    line = trimmed.substr(eq + 1);
}

void INI_PATH()
{
    try {
        const std::string iniFile = (std::filesystem::current_path() / "Morlake.ini").string();
        long counter = 1;
        for (std::string line : files::readLines(iniFile)) {
            INI_VALUE(line);
            if (std::string *setting = SettingOfLine(counter))
                *setting = text::trim(line);
            ++counter;
        }
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("INI_PATH");
    }
    if (common.AppDir.empty() || common.DatDir.empty() || common.FileDir.empty() || common.BackDir.empty()) {
        ui::MsgBox("INIファイルの設定が正しくありません");
        ui::EndProgram();
    }
}

void Main()
{
    ui::SetAppTitle(ProgramTitle);
    ui::Hourglass();
    INI_PATH();
    DB_OPEN();
    // A backup, restore or reload broken off by a crash is finished or undone before anything
    // lists the folders it touched.
    RecoverInterruptedOperations();
    try {
        SelectCoWindow().show();
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("Main");
    }
}

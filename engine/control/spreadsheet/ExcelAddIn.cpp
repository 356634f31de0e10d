#include "engine/control/spreadsheet/ExcelAddIn.h"

#include "engine/control/spreadsheet/AddInWaitDialog.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/ErrorTable.h"
#include "engine/control/typelib/RegistryKey.h"
#include "platform/text/text.h"
#include "platform/win/win.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace sheltra
{

namespace
{

constexpr LONG errOther = 50;

// Writes the add-in workbook to a temporary file, opens it in the typed application and runs
// the macro. Answers 0 (also when no application started), 203 or 50; a copy that could not be
// written whole is 50, with why (the file and the system's reason) in the thread's error
// information. The temporary file is gone however it ends, a throw included.
LONG RunAddInMacro(const AddInSource &source, const char *macro, const TypedArg *arg)
{
    const std::string temp = MakeTempFileName();
    const auto removeTemp = [&] {
        std::error_code ec;
        if (!temp.empty())
            std::filesystem::remove(temp, ec);
    };
    LONG result = 0;
    try {
        std::string why;
        if (!WriteAddInCopy(source, temp, why)) {
            // Nothing, or only part of it, to install: no application is started for it.
            result = errOther;
            if (!why.empty())
                ReportError(E_FAIL, CLSID_Sheltra, u"",
                            WideFromUtf8(ErrorMessageUtf8(errOther) + "\r\n" + why));
        } else {
            TypedExcelApp typed;
            typed.Start();
            if (TypedExcelApp::IsRunning())
                result = QuitWhenThrown(typed, [&]() -> LONG {
                    if (FAILED(typed.OpenWorkbook(temp)))
                        return errExcelOpen;
                    typed.RunMacro(macro, arg);
                    return 0;
                });
            typed.Quit();
        }
    } catch (...) {
        removeTemp();
        throw;
    }
    removeTemp();
    return result;
}

void EmptyFirstProductEntry(const char *keyPath)
{
    RegistryKey key(registry::Hive::CurrentUser);
    if (!key.Open(keyPath))
        return;
    for (int n = 0; n <= 98; ++n) {
        char name[16];
        if (n == 0)
            std::snprintf(name, sizeof name, "OPEN");
        else
            std::snprintf(name, sizeof name, "OPEN%d", n);
        const char *value = key.QueryString(name);
        if (!value)
            return;
        if (std::string(value).find("Vendra") != std::string::npos) {
            key.SetString(name, "");
            return;
        }
    }
}

} // namespace

LONG AddInInstall(const char *folder, const AddInSource &source)
{
    const AddInWaitDialog wait;
    const TypedArg path = TypedArg::Text(WideFromUtf8(text::fromCp932(folder ? folder : "", true)));
    // The text is this call's to free, however the macro's road ends.
    struct FreedText {
        const TypedArg &arg;
        ~FreedText() { SysFreeString(arg.value.bstrVal); }
    } freed{path};
    return RunAddInMacro(source, "AddIN_Install", &path);
}

LONG AddInUnInstall(const AddInSource &source)
{
    return RunAddInMacro(source, "AddIN_UnInstall", nullptr);
}

void UnInstall()
{
    const std::string install = text::fromCp932(
        win::GetProfileString("Vendrake.ini", "UserInfo", "INSTALL", "").substr(0, 255), true);
    if (install.empty())
        return;
    const std::string package = install + "\\Lib\\Delphi3\\Sheltra.dpl";
    for (const char *path :
         {"/Software/Borland/Delphi/3.0/Known Packages", "/Software/Borland/Delphi/4.0/Known Packages"}) {
        RegistryKey key(registry::Hive::CurrentUser);
        if (key.Open(path))
            key.DeleteValue(package.c_str());
    }
    EmptyFirstProductEntry("/Software/Microsoft/Excel/7.0/Microsoft Excel");
    EmptyFirstProductEntry("/Software/Microsoft/Office/8.0/Excel/Microsoft Excel");
}

} // namespace sheltra

/*
 * Holds the one shared CommonValues object and turns the exception in flight into a numbered
 * run-time error, which is shown in a box before the program ends. CurrentRunTimeError must be
 * called from inside a catch handler, and HandleRunTimeError and RunEventHandler both rely on it.
 */
#include "main/core/common.h"

#include "platform/ui/ui.h"

#include <exception>
#include <filesystem>
#include <new>
#include <string>

CommonValues common;

RunTimeError CurrentRunTimeError()
{
    try {
        // Rethrowing the active exception lets the handlers below sort it by type.
        throw;
    } catch (const RunTimeError &e) {
        return e;
    } catch (const std::bad_alloc &) {
        return RunTimeError(7, "メモリが不足しています。");
    } catch (const std::filesystem::filesystem_error &e) {
        return RunTimeError(75, std::string("パス名が無効です。") + e.what());
    } catch (const std::exception &e) {
        return RunTimeError(51, std::string("内部エラーです。") + e.what());
    }
}

std::string RunTimeErrorText(const RunTimeError &err)
{
    return "実行時エラー " + std::to_string(err.number) + ": " + err.description + " ";
}

void RUN_ERROR(const RunTimeError &err)
{
    ui::MsgBox(RunTimeErrorText(err), ui::vbOKOnly | ui::vbExclamation, common.ErrProcName);
    ui::Arrow();
    ui::EndProgram();
}

void HandleRunTimeError(const char *label)
{
    RunTimeError err = CurrentRunTimeError();
    // The label is stored before RUN_ERROR because RUN_ERROR titles its box with ErrProcName.
    common.ErrProcName = label;
    RUN_ERROR(err);
}

void RunEventHandler(const std::function<void()> &handler)
{
    ui::CatchEnding([&handler] {
        try {
            handler();
        } catch (const ui::ProgramEnded &) {
            throw;
        } catch (...) {
            const RunTimeError err = CurrentRunTimeError();
            ui::MsgBox("実行時エラー '" + std::to_string(err.number) + "':\r\n\r\n" + err.description,
                       ui::vbOKOnly | ui::vbCritical);
            ui::EndProgram();
        }
    });
}

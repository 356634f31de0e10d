// The application object a host without one gets: the engine makes it on the process's main
// thread only. A first control made on a host's worker thread has its windows answered unseen and
// leaves the application to the main thread; once that worker has ended, a window the main
// thread's control asks for is still shown.
#include "engine/flat/sheltra_flat.h"
#include "platform/text/text.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/ui.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDialog>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

const char *const kLedgerSheet = "\x91\xe4\x92\xa0"; // 台帳

std::string ErrorMessage(SHELTRA_HANDLE h)
{
    std::string text(std::size_t(SheltraGetErrorMessage(h, nullptr)), '\0');
    SheltraGetErrorMessage(h, text.data());
    return text::fromCp932(text.c_str(), true);
}

// A control with one page of the ledger, and its preview's answer: 1 shown, else the error number
// and message.
struct Preview {
    int32_t result = 0;
    int32_t error = 0;
    std::string message;
};
Preview PreviewOfAPage(const std::string &ledger)
{
    Preview preview;
    SHELTRA_HANDLE h = nullptr;
    if (SheltraCreate(0, &h) != 1)
        return {0, -1, "no control"};
    if (SheltraPutFileName(h, ledger.c_str()) == 1 && SheltraStartFile(h) == 1 &&
        SheltraPageBegin(h, kLedgerSheet, "1") == 1 && SheltraPageEnd(h) == 1) {
        preview.result = SheltraOutPreView(h, 0, 0, 640, 480);
        preview.error = SheltraGetErrorNo(h);
        preview.message = ErrorMessage(h);
    } else {
        preview = {0, SheltraGetErrorNo(h), ErrorMessage(h)};
    }
    SheltraRelease(h);
    return preview;
}

// The whole story in a process of its own, where no control was made before: its exit status is
// the number of things that went wrong, each said on stderr.
int FirstControlOnAThreadThatEnds()
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    const std::string ledger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    int wrong = 0;
    const auto expect = [&](bool holds, const std::string &what) {
        if (!holds) {
            std::fprintf(stderr, "wrong: %s\n", what.c_str());
            ++wrong;
        }
    };
    expect(!QCoreApplication::instance(), "an application before the first control");

    Preview worker;
    std::thread([&] { worker = PreviewOfAPage(ledger); }).join();
    expect(worker.result == 0 && worker.error == 206,
           "the worker's preview is refused, nobody can see it: answered " + std::to_string(worker.result) +
               " with " + std::to_string(worker.error) + " " + worker.message);
    expect(!QCoreApplication::instance(), "the worker made the application");

    // The engine takes the tests' offscreen platform for a host nobody sees; this host has someone
    // to answer its windows, the responder, as a host with a display has.
    SHELTRA_HANDLE first = nullptr;
    expect(SheltraCreate(0, &first) == 1, "no control on the main thread");
    SheltraRelease(first);
    expect(QCoreApplication::instance() != nullptr, "no application after a control on the main thread");
    ui::SetUnattended(false);
    expect(!ui::NobodyToAnswer(), "the main thread's windows are answered unseen");
    std::vector<std::string> shown;
    Preview main;
    {
        const ui::ScopedModalResponder responder([](QDialog &window) { window.close(); });
        main = PreviewOfAPage(ledger);
        shown = responder.Shown();
    }
    expect(main.result == 1, "the main thread's preview answered " + std::to_string(main.result) + " with " +
                                 std::to_string(main.error) + " " + main.message);
    expect(shown.size() == 1,
           "the main thread's preview showed " + std::to_string(shown.size()) + " windows");
    return wrong;
}

TEST(HostApplicationDeathTest, AFirstControlOnAThreadThatEndsLeavesTheWindowsToTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(FirstControlOnAThreadThatEnds()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace KESMAR_UNITY_ID

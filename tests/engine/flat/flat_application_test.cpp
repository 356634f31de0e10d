// The application object a host without one gets: the engine makes it on the process's main
// thread only. A first control made on a host's worker thread has its windows answered unseen and
// leaves the application to the main thread; once that worker has ended, a window the main
// thread's control asks for is still shown. Where no window can be made (off the application's
// thread, before there is one, with an application that shows none) the engine makes none: each
// is answered unseen.
#include "engine/control/persistence/PropXlsName.h"
#include "engine/flat/FlatFunctions.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/text/text.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDialog>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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

// ---- every window, where none can be made -----------------------------------------------------

const char *const kRefusingQueue = "PDF-REFUSING";

// What a call answered: its result, and the error number and message it left on its control.
struct Answer {
    std::intptr_t result = 0;
    int32_t error = 0;
    std::string message;
};
Answer AnswerOf(SHELTRA_HANDLE h, std::intptr_t result)
{
    return {result, SheltraGetErrorNo(h), ErrorMessage(h)};
}

// A control with one page of the ledger ended, or null.
SHELTRA_HANDLE ControlWithAPage(const std::string &ledger, SHELTRA_HWND window = 0)
{
    SHELTRA_HANDLE h = nullptr;
    if (SheltraCreate(window, &h) == 1 && SheltraPutFileName(h, ledger.c_str()) == 1 &&
        SheltraStartFile(h) == 1 && SheltraPageBegin(h, kLedgerSheet, "1") == 1 && SheltraPageEnd(h) == 1)
        return h;
    SheltraRelease(h);
    return nullptr;
}

IXlsView *ViewOf(SHELTRA_HANDLE h)
{
    IXlsView *view = nullptr; // lent without a reference
    sheltra::ControlOfHandle(h)->GetXlsView(&view);
    return view;
}

// A member's failure with error number n, as the members a control lends a host answer it.
constexpr std::intptr_t kFailed206 = static_cast<HRESULT>(0xA0000000u | 206);

// A road to a window, and what it answers where nobody can answer one: as the window's cancel
// button (a message box: its default button), the call going on with that answer.
struct WindowRoad {
    const char *window;
    std::function<Answer(SHELTRA_HANDLE)> call;
    std::intptr_t result;
    std::optional<int32_t> error; // none: the call leaves the control's error number alone
    std::string says = {};        // what the message holds
};

// The number of answers that were not the ones wanted, each said on stderr.
int WrongAnswers(const WindowRoad &road, const Answer &got)
{
    if (got.result == road.result && (!road.error || got.error == *road.error) &&
        got.message.find(road.says) != std::string::npos)
        return 0;
    std::fprintf(stderr, "wrong: %s answered %jd with %d %s\n", road.window, std::intmax_t(got.result),
                 got.error, got.message.c_str());
    return 1;
}

// Every road of a control made without a window of the host's, in this order (the print goes to
// the printer the first one chose).
std::vector<WindowRoad> RoadsOfAControl(const std::filesystem::path &folder)
{
    return {
        {"the printer's properties dialog",
         [](SHELTRA_HANDLE h) { return AnswerOf(h, SheltraOptionSetPrinter(h, 1, kRefusingQueue)); }, 1, 0},
        {"the About box", [](SHELTRA_HANDLE h) { return AnswerOf(h, SheltraAbout(h)); }, 0, 0},
        {"the viewer dialog",
         [](SHELTRA_HANDLE h) { return AnswerOf(h, SheltraOutPreView(h, 0, 0, 640, 480)); }, 0, 206,
         "画面がないため、プレビューを表示できません"},
        {"the viewer dialog of the view the control lends",
         [](SHELTRA_HANDLE h) { return AnswerOf(h, ViewOf(h)->ViewDialog(100, 0, 0, 640, 480, 0)); },
         206,
         {}},
        {"the progress box of a print its queue refuses",
         [](SHELTRA_HANDLE h) { return AnswerOf(h, SheltraOutDoPrint(h, "roads", "1", 1)); }, 0, 222,
         std::string("プリンタ「") + kRefusingQueue + "」が印刷を受け付けません"},
        {"the progress box of a save",
         [folder](SHELTRA_HANDLE h) {
             return AnswerOf(h, SheltraOutFile(h, (folder / "roads.xls").c_str(), 97));
         },
         1, 0},
        {"the property page",
         [](SHELTRA_HANDLE h) {
             IPropertyPage *page = nullptr;
             sheltra::PropXlsName::Create(IID_IPropertyPage, reinterpret_cast<void **>(&page));
             IUnknown *edited = sheltra::ControlOfHandle(h);
             page->SetObjects(1, &edited);
             const HRESULT r = page->Activate(nullptr);
             page->Deactivate();
             page->SetObjects(0, nullptr);
             page->Release();
             return AnswerOf(h, r);
         },
         E_UNEXPECTED,
         {}},
        // Last: a host without an application that installs the add-in on the main thread gets one.
        // (This engine carries no add-in workbook to install: 50.)
        {"the add-in's wait box",
         [folder](SHELTRA_HANDLE h) { return AnswerOf(h, SheltraAddInInstall(folder.c_str())); },
         50,
         {}},
    };
}

// Drives every road of `h`: the number of answers that were not the ones wanted, each said on
// stderr.
int WrongAnswersOfEveryRoad(SHELTRA_HANDLE h, const std::filesystem::path &folder)
{
    int wrong = 0;
    for (const WindowRoad &road : RoadsOfAControl(folder))
        wrong += WrongAnswers(road, road.call(h));
    return wrong;
}

// The thread a host calls the engine from where it cannot make windows.
enum class Caller {
    workerOfAHostWithoutAnApplication,
    // The only thread of a child a worker of that host forked: the child's main thread, where no
    // control was made and no application is.
    mainThreadOfAChildForkedByThatWorker,
    mainThreadOfAHostWhoseApplicationShowsNoWindows,
};

// The story in a process of its own: its exit status is the number of things that went wrong.
int EveryRoadOfAControlFrom(Caller caller)
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    const std::string ledger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    if (QCoreApplication::instance()) {
        std::fprintf(stderr, "wrong: an application before the first control\n");
        return 1;
    }
    const auto drive = [&] {
        SHELTRA_HANDLE h = ControlWithAPage(ledger);
        if (!h)
            return 100;
        const int wrong = WrongAnswersOfEveryRoad(h, folder.path());
        SheltraRelease(h);
        return wrong;
    };
    int wrong = 0;
    switch (caller) {
    case Caller::workerOfAHostWithoutAnApplication:
        std::thread([&] { wrong = drive(); }).join();
        break;
    case Caller::mainThreadOfAChildForkedByThatWorker:
        std::thread([&] {
            SHELTRA_HANDLE h = ControlWithAPage(ledger);
            if (!h) {
                wrong = 100;
                return;
            }
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(WrongAnswersOfEveryRoad(h, folder.path()));
            int status = 0;
            wrong = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
                        ? WEXITSTATUS(status)
                        : 101;
            SheltraRelease(h);
        }).join();
        break;
    case Caller::mainThreadOfAHostWhoseApplicationShowsNoWindows: {
        static int argc = 1;
        static char name[] = "host";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // the host's for the rest of the process
        wrong = drive();
        break;
    }
    }
    return wrong;
}

// Each window of a control is answered unseen where no window can be made, its title or text on the
// standard error, and the call goes on with that answer: nothing is made that would abort the host.
TEST(HostApplicationDeathTest, EveryWindowIsAnsweredUnseenWhereNoneCanBeMade)
{
    if (std::system("lpstat -p PDF-REFUSING >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no queue PDF-REFUSING (scripts/cups-queue)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using ::testing::HasSubstr;
    const auto unseen = ::testing::AllOf(HasSubstr(std::string(kRefusingQueue) + " のプロパティ: cancelled"),
                                         HasSubstr("Report: Report"));
    for (const Caller caller :
         {Caller::workerOfAHostWithoutAnApplication, Caller::mainThreadOfAChildForkedByThatWorker,
          Caller::mainThreadOfAHostWhoseApplicationShowsNoWindows}) {
        SCOPED_TRACE(int(caller));
        EXPECT_EXIT(std::_Exit(EveryRoadOfAControlFrom(caller)), ::testing::ExitedWithCode(0), unseen);
    }
}

// Counts the children a window was given.
class ChildrenCounter : public QObject
{
  public:
    std::atomic<int> added{0};

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            ++added;
        return false;
    }
};

// A host with an application whose worker hands the engine the host's windows: the engine makes
// nothing in them (a widget is the application's thread's alone), and each road answers as where
// the control has no window.
TEST(WindowsOfTheHost, AWorkerOfTheHostHasNothingMadeInThem)
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    const std::string ledger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    SHELTRA_HANDLE first = nullptr; // the application is the main thread's
    ASSERT_EQ(SheltraCreate(0, &first), 1);
    SheltraRelease(first);
    QWidget form;
    auto *place = new QWidget(&form);
    ChildrenCounter children;
    form.installEventFilter(&children);
    place->installEventFilter(&children);
    const SHELTRA_HWND formHandle = win::HandleOfWidget(&form), placeHandle = win::HandleOfWidget(place);

    const WindowRoad roads[] = {
        {"the viewer dialog over the host's window",
         [&](SHELTRA_HANDLE h) {
             return AnswerOf(h, ViewOf(h)->ViewDialog(100, 0, 0, 640, 480, formHandle));
         },
         206,
         {}},
        {"the preview in the host's window",
         [&](SHELTRA_HANDLE h) { return AnswerOf(h, ViewOf(h)->ViewWindow(100, placeHandle)); },
         206,
         {}},
        {"the control's window as the host's child",
         [&](SHELTRA_HANDLE h) {
             IControlEmbedding *embedding = nullptr;
             sheltra::ControlOfHandle(h)->QueryInterface(IID_IControlEmbedding,
                                                         reinterpret_cast<void **>(&embedding));
             const HRESULT r = embedding->ActivateInPlace(&form);
             embedding->Release();
             return AnswerOf(h, r);
         },
         E_UNEXPECTED,
         {}},
        {"the control's window in its Parent",
         [&](SHELTRA_HANDLE h) { return AnswerOf(h, sheltra::ControlOfHandle(h)->put_Parent(formHandle)); },
         kFailed206, 206},
        {"the property page in the host's window",
         [&](SHELTRA_HANDLE h) {
             IPropertyPage *page = nullptr;
             sheltra::PropXlsName::Create(IID_IPropertyPage, reinterpret_cast<void **>(&page));
             const HRESULT r = page->Activate(&form);
             page->Deactivate();
             page->Release();
             return AnswerOf(h, r);
         },
         E_UNEXPECTED,
         {}},
        {"a control made in the host's top-level window",
         [&](SHELTRA_HANDLE) {
             SHELTRA_HANDLE owned = nullptr;
             const int32_t made = SheltraCreate(formHandle, &owned);
             const Answer answer = AnswerOf(owned, made);
             SheltraRelease(owned);
             return answer;
         },
         1, 0},
        {"the preview of a control made in the host's child window",
         [&](SHELTRA_HANDLE) {
             SHELTRA_HANDLE placed = ControlWithAPage(ledger, placeHandle);
             const Answer answer = AnswerOf(placed, SheltraOutPreView(placed, -1, -1, -1, -1));
             SheltraRelease(placed);
             return answer;
         },
         0, 206, "画面がないため、プレビューを表示できません"},
    };
    std::vector<Answer> answers;
    std::thread([&] {
        SHELTRA_HANDLE h = ControlWithAPage(ledger);
        // The view's pages are made as a preview is asked for, and that one is refused.
        SheltraOutPreView(h, -1, -1, -1, -1);
        for (const auto &road : roads)
            answers.push_back(road.call(h));
        SheltraRelease(h);
    }).join();
    ASSERT_EQ(answers.size(), std::size(roads));
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(WrongAnswers(roads[i], answers[i]), 0) << roads[i].window;
    EXPECT_EQ(children.added, 0) << "widgets were made in the host's windows off the application's thread";
}

} // namespace
} // namespace KESMAR_UNITY_ID

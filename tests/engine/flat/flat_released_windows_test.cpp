// Windows of a host's form that the host's worker lets go of: controls made in the form on the
// application's thread and released on a worker while that thread goes on with the form leave
// their windows to the application's thread, which alone changes the form's list of children.
#include "engine/flat/sheltra_flat.h"
#include "platform/win/winqt.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// As many as a host's form held whose worker let go of them all while the application's thread went
// on with the form.
constexpr int kControlsInTheForm = 1000;

// Counts the children that leave a window, by the thread they leave it on.
class ChildrenLeaving : public QObject
{
  public:
    std::atomic<int> onItsThread{0}, elsewhere{0};

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildRemoved)
            ++(QThread::currentThread() == watched->thread() ? onItsThread : elsewhere);
        return false;
    }
};

class WindowsOfTheHostsForm : public ::testing::Test
{
  protected:
    // The engine makes the application of a host without one with its first control on the main
    // thread.
    static void MakeTheApplication()
    {
        SHELTRA_HANDLE first = nullptr;
        ASSERT_EQ(SheltraCreate(0, &first), 1);
        SheltraRelease(first);
    }

    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", (folder_.path() / "engine").string()};
};
using WindowsOfTheHostsFormDeathTest = WindowsOfTheHostsForm;

// A host's form holds 1,000 controls made in it (each the owner of a hidden window of its own). A
// worker releases them while the application's thread adds and deletes children of the form and
// handles its events between the releases: no window of the engine leaves the form off the
// application's thread, and each leaves it once that thread handles its events. One more control
// shows its preview in a child window of the form: released on a worker while the application's
// thread handles nothing, its preview stays there until that thread does, and a resize of the
// window meanwhile reaches nothing of the control.
TEST_F(WindowsOfTheHostsForm, AWorkersReleaseLeavesThemToTheApplicationsThread)
{
    MakeTheApplication();
    QWidget form;
    form.resize(320, 200);
    auto *place = new QWidget(&form);
    place->resize(240, 160);
    // Shown, so its children get their resizes, but never painted: Qt paints with threads of its own
    // pool, whose locks ThreadSanitizer does not see inside Qt.
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.setUpdatesEnabled(false);
    form.show();
    std::vector<SHELTRA_HANDLE> controls(kControlsInTheForm);
    for (SHELTRA_HANDLE &h : controls)
        ASSERT_EQ(SheltraCreate(win::HandleOfWidget(&form), &h), 1);
    SHELTRA_HANDLE previewing = nullptr;
    ASSERT_EQ(SheltraCreate(win::HandleOfWidget(place), &previewing), 1);
    const std::string ledger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    ASSERT_EQ(SheltraPutFileName(previewing, ledger.c_str()), 1);
    ASSERT_EQ(SheltraStartFile(previewing), 1);
    ASSERT_EQ(SheltraPageBegin(previewing, "\x91\xe4\x92\xa0", "1"), 1); // 台帳
    ASSERT_EQ(SheltraPageEnd(previewing), 1);
    ASSERT_EQ(SheltraOutPreView(previewing, -1, -1, -1, -1), 1) << SheltraGetErrorNo(previewing);
    ASSERT_EQ(form.children().size(), kControlsInTheForm + 1) << "a window of each control and the place";
    ASSERT_EQ(place->children().size(), 1) << "the preview";
    QCoreApplication::processEvents(); // what showing the form posted is handled before the releases
    ChildrenLeaving leaving;
    form.installEventFilter(&leaving);
    place->installEventFilter(&leaving);

    std::atomic<int> steps{0};
    std::atomic<bool> released{false};
    std::thread worker([&] {
        for (int i = 0; i < kControlsInTheForm; ++i) {
            // Every tenth release waits for a step of the application's thread.
            while (i % 10 == 0 && steps < i / 10)
                std::this_thread::yield();
            EXPECT_EQ(SheltraRelease(controls[size_t(i)]), 1);
        }
        released = true;
    });
    int own = 0; // the children of its own the application's thread deleted
    while (!released) {
        delete new QWidget(&form);
        ++own;
        QCoreApplication::processEvents();
        ++steps;
    }
    worker.join();
    std::thread([&] { EXPECT_EQ(SheltraRelease(previewing), 1); }).join();
    EXPECT_EQ(place->children().size(), 1)
        << "the preview, until the application's thread handles its events";
    place->resize(241, 160);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((form.children().size() > 1 || !place->children().isEmpty()) &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();

    EXPECT_EQ(leaving.elsewhere, 0) << "windows of the engine left the form off the application's thread";
    EXPECT_EQ(leaving.onItsThread - own, kControlsInTheForm + 1) << "windows of the engine left the form";
    EXPECT_EQ(form.children().size(), 1) << "the place alone";
    EXPECT_TRUE(place->children().isEmpty());
}

// A host that ends before its application's thread handles the windows a worker let go of: they
// stay the form's, and the process ends without a fault and, where a leak checker runs, without a
// leak (the form is the host's for the rest of the process).
TEST_F(WindowsOfTheHostsFormDeathTest, AProcessEndsWholeBeforeTheApplicationsThreadTakesThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto endBeforeTakingThem = [] {
        MakeTheApplication();
        static QWidget *const form = new QWidget;
        std::vector<SHELTRA_HANDLE> controls(100);
        for (SHELTRA_HANDLE &h : controls)
            SheltraCreate(win::HandleOfWidget(form), &h);
        std::thread([&] {
            for (SHELTRA_HANDLE h : controls)
                SheltraRelease(h);
        }).join();
        std::exit(form->children().size() == qsizetype(controls.size()) ? 0 : 1);
    };
    EXPECT_EXIT(endBeforeTakingThem(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace KESMAR_UNITY_ID

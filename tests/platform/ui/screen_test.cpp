// The program-wide pointer, window placement and the single-instance test.
#include "platform/ui/ui.h"

#include "tests/support/TempFolder.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// Counts the override cursors stacked on the application by popping them all, then pushes the
// copies back in reverse order of taking, leaving the stack as it was.
int overrideDepth()
{
    int depth = 0;
    std::vector<QCursor> taken;
    while (QGuiApplication::overrideCursor()) {
        taken.push_back(*QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        QGuiApplication::setOverrideCursor(*it);
    return depth;
}

TEST(MousePointer, HourglassIsAStateThatOneArrowUndoes)
{
    // Two hourglasses must not stack: the depth stays 1, so a single Arrow clears it.
    ui::Hourglass();
    ui::Hourglass();
    EXPECT_TRUE(ui::IsHourglass());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(overrideDepth(), 1);

    ui::Arrow();
    EXPECT_FALSE(ui::IsHourglass());
    EXPECT_EQ(ui::ScreenMousePointer(), ui::vbArrow);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Setting the default with no override in place leaves none.
    ui::SetScreenMousePointer(ui::vbDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Placement, CentredOneThirdAndLeftEdgePositions)
{
    struct Case {
        QRect screen;
        QSize window;
        QPoint centred, oneThird, leftEdge;
    };
    // Centred adds half the spare room to the screen's origin; one third puts the top at a third
    // of the spare height; the left edge keeps the screen's x and the centred y. So (1024−400)/2 =
    // 312, (768−300)/2 = 234, (768−300)/3 = 156; odd room rounds down, (800−201)/2 = 299.5 → 299
    // and (600−101)/3 = 166.3 → 166; a second screen adds its x, 1920 + 500 = 2420; negative room
    // gives (800−1000)/2 = −100 and (600−900)/3 = −100.
    const Case cases[] = {
        {{0, 0, 1024, 768}, {400, 300}, {312, 234}, {312, 156}, {0, 234}},
        {{0, 0, 800, 600}, {201, 101}, {299, 249}, {299, 166}, {0, 249}},
        // A second screen to the right of the first keeps its origin.
        {{1920, 0, 1280, 1024}, {280, 124}, {2420, 450}, {2420, 300}, {1920, 450}},
        // A window larger than the screen starts above and left of it, as the formula gives.
        {{0, 0, 800, 600}, {1000, 900}, {-100, -150}, {-100, -100}, {0, -150}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ui::CentredPosition(c.screen, c.window), c.centred);
        EXPECT_EQ(ui::OneThirdPosition(c.screen, c.window), c.oneThird);
        EXPECT_EQ(ui::LeftEdgePosition(c.screen, c.window), c.leftEdge);
    }
}

TEST(Placement, MovesTheWindowOnItsScreen)
{
    QWidget window;
    window.resize(300, 120);
    // Expected positions use the primary screen's whole geometry and the frame size, so the
    // window's frame counts in the placement.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ui::PlaceAtOneThird(window);
    EXPECT_EQ(window.frameGeometry().topLeft(), ui::OneThirdPosition(screen, window.frameGeometry().size()));
    ui::CentreOnScreen(window);
    EXPECT_EQ(window.frameGeometry().topLeft(), ui::CentredPosition(screen, window.frameGeometry().size()));
    ui::PlaceAtLeftEdge(window);
    EXPECT_EQ(window.frameGeometry().topLeft(), ui::LeftEdgePosition(screen, window.frameGeometry().size()));
}

class PrevInstance : public ::testing::Test
{
  protected:
    // Each test locks its own file in a fresh temporary folder.
    void SetUp() override { ui::SetInstanceLockPath(folder_ / "Kesmar.lock"); }
    // Switches to another file before the folder is removed, so the lock path no longer names this
    // test's file.
    void TearDown() override { ui::SetInstanceLockPath(folder_ / "released.lock"); }
    // Holds the lock as another copy of the program would; -1 when it could not.
    int lockAsOtherCopy()
    {
        // Opens or creates the file the program locks and tries an exclusive flock without
        // waiting; if another descriptor holds it, flock fails at once and -1 is returned.
        const int fd = ::open((folder_ / "Kesmar.lock").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // tmp_ is declared before folder_, so it is built first and folder_ can take its path.
    TempFolder tmp_;
    std::filesystem::path folder_ = tmp_.path();
};

TEST_F(PrevInstance, FirstCopyHoldsTheLockAndTheAnswerStaysFixed)
{
    // The first call takes the lock itself, so another copy's attempt then fails.
    EXPECT_FALSE(ui::PrevInstance());
    EXPECT_EQ(lockAsOtherCopy(), -1) << "the first copy must hold the lock";
    EXPECT_FALSE(ui::PrevInstance());
}

TEST_F(PrevInstance, SecondCopySeesTheFirst)
{
    const int other = lockAsOtherCopy();
    ASSERT_GE(other, 0);
    EXPECT_TRUE(ui::PrevInstance());
    ::close(other);
    EXPECT_TRUE(ui::PrevInstance()) << "the answer is taken once, at start";
}

TEST_F(PrevInstance, LockFileLeftByAnEndedCopyDoesNotCount)
{
    // Closing the descriptor drops the flock while the file stays behind.
    const int ended = lockAsOtherCopy();
    ASSERT_GE(ended, 0);
    ::close(ended); // the copy ended: its file stays, its lock is gone
    ASSERT_TRUE(std::filesystem::exists(folder_ / "Kesmar.lock"));
    // Only a held lock counts, not the file's presence.
    EXPECT_FALSE(ui::PrevInstance());
}

TEST(PrevInstanceDefault, LockLivesInAPrivateFolder)
{
    const auto path = ui::InstanceLockPath();
    ASSERT_FALSE(path.empty());
    // The folder of the default lock must grant no rights to group or others.
    const auto perms = std::filesystem::status(path.parent_path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

} // namespace

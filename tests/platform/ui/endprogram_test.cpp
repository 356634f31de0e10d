// Ending the program: one road for the program and its tests. EndProgram unwinds the stack to
// where the program started; inside event loops it stops them and comes out of the outermost.
#include "platform/ui/ui.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Sets its flag when the stack unwinds through it.
struct Unwound {
    bool &flag;
    ~Unwound() { flag = true; }
};

TEST(EndingTheProgram, AtTheStartRunProgramReturnsTheCodeOnceTheStackIsGone)
{
    ui::ScopedEndProgramTestMode testMode;
    bool unwound = false;
    EXPECT_EQ(ui::RunProgram([&] {
                  const Unwound guard{unwound};
                  ui::EndProgram(3);
              }),
              3);
    EXPECT_TRUE(unwound);
    EXPECT_TRUE(ui::ProgramEnding());
}

TEST(EndingTheProgram, WithoutTestModeItThrowsAsWell)
{
    ASSERT_FALSE(ui::EndProgramTestMode());
    try {
        ui::EndProgram(2);
        ADD_FAILURE() << "the program went on after EndProgram";
    } catch (const ui::ProgramEnded &ended) {
        EXPECT_EQ(ended.exitCode, 2);
    }
}

TEST(EndingTheProgram, InANestedLoopStopsEveryLoopAndNothingAfterTheInnerLoopRuns)
{
    ui::ScopedEndProgramTestMode testMode;
    bool unwound = false, wentOn = false;
    // A handler of the outer loop opens a modal loop whose own handler ends the program.
    QTimer::singleShot(0, [&] {
        ui::CatchEnding([&] {
            const Unwound guard{unwound};
            ui::RunEventLoop([] {
                QEventLoop modal;
                QTimer::singleShot(0, [] { ui::CatchEnding([] { ui::EndProgram(4); }); });
                return modal.exec();
            });
            wentOn = true;
        });
    });
    try {
        ui::RunEventLoop([] {
            QEventLoop outer;
            return outer.exec();
        });
        ADD_FAILURE() << "the outer loop went on after the end";
    } catch (const ui::ProgramEnded &ended) {
        EXPECT_EQ(ended.exitCode, 4);
    }
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(wentOn);
}

TEST(EndingTheProgram, FromAnEventHandlerRunProgramReturnsTheCode)
{
    ui::ScopedEndProgramTestMode testMode;
    EXPECT_EQ(
        ui::RunProgram([] { QTimer::singleShot(0, [] { ui::CatchEnding([] { ui::EndProgram(5); }); }); }), 5);
}

} // namespace

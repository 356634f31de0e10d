// The installation's lock: one holder among processes, shared by the holds of one process, told
// to the user when another copy has it, and free again when its holder dies.
#include "main/core/InstallationLock.h"

#include "OtherCopy.h"
#include "TestInstallation.h"

namespace
{

using InstallationLockTest = TestInstallation;

TEST_F(InstallationLockTest, AnotherCopyHoldingItIsToldAndADeadOneLetsGo)
{
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    {
        const InstallationLock outer;
        ASSERT_TRUE(outer.Held());
        // An operation inside another of the same copy holds it too.
        const InstallationLock inner;
        EXPECT_TRUE(inner.Held());
    }
    EXPECT_TRUE(ui::MsgBoxCalls().empty());

    OtherCopyHoldingTheLock other;
    ASSERT_TRUE(other.Held());
    for (const auto mode : {InstallationLock::Mode::Tell, InstallationLock::Mode::Quiet}) {
        ui::ClearMsgBoxCalls();
        const InstallationLock refused(mode);
        EXPECT_FALSE(refused.Held());
        const std::vector<std::string> expected = mode == InstallationLock::Mode::Tell
                                                      ? std::vector<std::string>{InstallationBusyMessage}
                                                      : std::vector<std::string>{};
        std::vector<std::string> texts;
        for (const auto &call : ui::MsgBoxCalls())
            texts.push_back(call.text);
        EXPECT_EQ(texts, expected);
    }
    other.End();
    EXPECT_TRUE(InstallationLock().Held());

    // A program folder where no lock file can be made: said, and nothing is held.
    common.AppDir = (root_ / "gone").string();
    ui::ClearMsgBoxCalls();
    EXPECT_FALSE(InstallationLock().Held());
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_TRUE(ui::MsgBoxCalls()[0].text.starts_with("実行時エラー 76")) << ui::MsgBoxCalls()[0].text;
}

} // namespace

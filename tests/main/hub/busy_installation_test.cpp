// While another copy of the program holds the installation's lock (a backup under way), the
// hub's deletion of a constructor folder says so and leaves the folder.
#include "main/core/InstallationLock.h"
#include "main/hub/frmSelectCo.h"

#include "tests/main/core/TestInstallation.h"

#include <csignal>
#include <sys/wait.h>

namespace
{

class BusyInstallation : public TestInstallation
{
  protected:
    void TearDown() override
    {
        UnloadSelectCoWindow();
        TestInstallation::TearDown();
    }
};

TEST_F(BusyInstallation, TheHubDeletesNoFolderWhileAnotherCopyWorks)
{
    AddConstructorRow(1, "佐藤工務店", "さとう");
    MakeFolder("佐藤工務店/現場A", 2);
    frmSelectCo &hub = SelectCoWindow();
    hub.show();
    hub.SS->SetCol(1);
    hub.SS->SetRow(1);
    hub.SS->SetActiveCell();
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const InstallationLock held(InstallationLock::Mode::Quiet);
        const char c = held.Held() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(1);
        while (true)
            ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    ui::ClearMsgBoxCalls();
    hub.Toolbar1->Click("Del");
    std::vector<std::string> texts;
    for (const auto &call : ui::MsgBoxCalls())
        texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"削除してもよろしいですか?", InstallationBusyMessage}));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "佐藤工務店/現場A"));

    ::kill(other, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ::close(ready[0]);
    ::close(ready[1]);
    hub.SS->SetCol(1);
    hub.SS->SetRow(1);
    hub.SS->SetActiveCell();
    hub.Toolbar1->Click("Del");
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "佐藤工務店"));
}

} // namespace

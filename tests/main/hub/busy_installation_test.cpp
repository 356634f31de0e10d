// While another copy of the program holds the installation's lock (a backup under way), the
// hub's deletion of a constructor folder says so and leaves the folder.
#include "main/core/InstallationLock.h"
#include "main/hub/frmSelectCo.h"

#include "tests/main/core/OtherCopy.h"
#include "tests/main/core/TestInstallation.h"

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

    OtherCopyHoldingTheLock other;
    ASSERT_TRUE(other.Held());
    ui::ClearMsgBoxCalls();
    hub.Toolbar1->Click("Del");
    std::vector<std::string> texts;
    for (const auto &call : ui::MsgBoxCalls())
        texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"削除してもよろしいですか?", InstallationBusyMessage}));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "佐藤工務店/現場A"));

    other.End();
    hub.SS->SetCol(1);
    hub.SS->SetRow(1);
    hub.SS->SetActiveCell();
    hub.Toolbar1->Click("Del");
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "佐藤工務店"));
}

} // namespace

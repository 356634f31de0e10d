// An installation made from the build's set-up medium: the installed program finds every
// library outside the build tree, and its start-up takes the settings written, opens the
// database and lists the unsorted box.
#include "main/core/common.h"
#include "main/core/frmSelectCo.h"

#include "platform/ui/ui.h"
#include "tests/setup/SetupFixture.h"

#include <cstdio>

namespace
{

namespace stdfs = std::filesystem;

class InstalledProgram : public SetupFixture
{
  protected:
    stdfs::path InstallFromTheMedium()
    {
        setup::InstallRequest request = Request(target());
        request.medium = stdfs::path(KESMAR_BINARY_DIR) / "medium";
        const setup::InstallPlan plan = setup::CheckInstallation(request);
        EXPECT_TRUE(plan.accepted) << plan.refusal;
        return setup::RunInstallation(plan, request).appDir;
    }
};

std::string Output(const std::string &command)
{
    std::string out;
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[1024];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

TEST_F(InstalledProgram, FindsEveryLibraryOutsideTheBuildTree)
{
    const stdfs::path app = InstallFromTheMedium();
    const std::string libraries = Output("ldd '" + (app / "Kesmar").string() + "'");
    EXPECT_EQ(libraries.find("not found"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find(KESMAR_BINARY_DIR), std::string::npos) << libraries;
    EXPECT_NE(Output("readelf -d '" + (app / "Kesmar").string() + "'").find("[$ORIGIN]"), std::string::npos);
}

TEST_F(InstalledProgram, StartsWithTheSettingsWrittenAndListsTheUnsortedBox)
{
    const stdfs::path app = InstallFromTheMedium();
    const stdfs::path previous = stdfs::current_path();
    stdfs::current_path(app);
    common = CommonValues{};
    ui::SetInstanceLockPath(dir_ / "instance.lock");
    {
        ui::ScopedMsgBoxResponder noBox([](const ui::MsgBoxCall &call) {
            ADD_FAILURE() << call.text;
            return ui::vbOK;
        });
        ui::ScopedEndProgramTestMode endMode;
        Main();
        EXPECT_TRUE(ui::MsgBoxCalls().empty());
    }
    EXPECT_EQ(common.AppDir, app.string());
    EXPECT_EQ(common.DatDir, "F:");
    EXPECT_EQ(common.FileDir, (app / "Morlake").string());
    EXPECT_EQ(common.BackDir, "E:");
    ASSERT_TRUE(common.PhotoDb);
    EXPECT_EQ(common.CoFolders, std::vector<std::string>{"未整理BOX"});
    // The launcher is named by the program's own title.
    EXPECT_STREQ(setup::ProgramTitle, ::ProgramTitle);
    UnloadSelectCoWindow();
    DB_CLOSE();
    common = CommonValues{};
    stdfs::current_path(previous);
}

} // namespace

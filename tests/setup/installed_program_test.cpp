// An installation made from the build's set-up medium: the installed program and engine find
// our libraries inside the installation and nothing in the build tree, its start-up takes the
// settings written, opens the database and lists the unsorted box, and a host creates the
// installed engine by its class identifier and fills a page of the installed template.
#include "main/core/common.h"
#include "main/hub/Main.h"
#include "main/hub/frmSelectCo.h"

#include "engine/control/typelib/Sheltra.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/setup/SetupFixture.h"

#include <dlfcn.h>

#include <cstdio>
#include <set>

namespace
{

namespace stdfs = std::filesystem;

// Fixture whose tests install into SetupFixture's target folder. InstallFromTheMedium is the
// install step that two of the tests share.
class InstalledProgram : public SetupFixture
{
  protected:
    // Checks the plan, then runs it, and returns the installed application folder. EXPECT rather
    // than ASSERT lets a refused plan still run, so a failure shows the refusal or engine-failure
    // text.
    stdfs::path InstallFromTheMedium()
    {
        setup::InstallRequest request = Request(target());
        // The medium is always the one in the build's binary directory, whatever Request put
        // there.
        request.medium = stdfs::path(KESMAR_BINARY_DIR) / "medium";
        const setup::InstallPlan plan = setup::CheckInstallation(request);
        EXPECT_TRUE(plan.accepted) << plan.refusal;
        const setup::InstallOutcome outcome = setup::RunInstallation(plan, request);
        EXPECT_TRUE(outcome.engineRegistered) << outcome.engineFailure;
        return outcome.appDir;
    }
};

// Reads everything the shell command writes to standard output, 1024 bytes at a time, until fread
// returns 0. A non-zero pclose status fails the test and names the command.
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
    for (const char *binary : {"Kesmar", "libSheltra.so"}) {
        // ldd output must show no unresolved library and no path into the build tree.
        const std::string libraries = Output("ldd '" + (app / binary).string() + "'");
        EXPECT_EQ(libraries.find("not found"), std::string::npos) << libraries;
        EXPECT_EQ(libraries.find(KESMAR_BINARY_DIR), std::string::npos) << libraries;
        // The dynamic section must carry an $ORIGIN search path, so libraries resolve relative to
        // the installed binary's own folder.
        EXPECT_NE(Output("readelf -d '" + (app / binary).string() + "'").find("[$ORIGIN]"), std::string::npos)
            << binary;
        // Our own libraries come from the installation itself, not from wherever else they are.
        std::istringstream lines(libraries);
        int ours = 0;
        // Each ldd line naming libSheltra or a platform library must resolve under the
        // installation's lib folder.
        for (std::string line; std::getline(lines, line);)
            if (line.find("libSheltra") != std::string::npos ||
                line.find("libplatform_") != std::string::npos) {
                ++ours;
                EXPECT_NE(line.find("=> " + app.string() + "/lib"), std::string::npos)
                    << binary << ": " << line;
            }
        // Only libSheltra.so must link at least one of ours; for Kesmar a count of zero passes.
        if (std::string(binary) == "libSheltra.so") {
            EXPECT_GT(ours, 0) << libraries;
        }
    }
}

// Lists the folder named by SHELTRA_TEMP_DIR, skipping .lock files. A missing folder sets the
// error code and yields an empty set rather than throwing.
std::set<stdfs::path> EngineTempFiles()
{
    std::set<stdfs::path> files;
    std::error_code ec;
    for (const auto &entry : stdfs::directory_iterator(std::getenv("SHELTRA_TEMP_DIR"), ec))
        if (entry.path().extension() != ".lock")
            files.insert(entry.path());
    return files;
}

TEST_F(InstalledProgram, InstalledByTheToolIntoAnEmptyHomeCreatesItsEngineAndFillsAPage)
{
    const stdfs::path app = target() / "Quillon";
    // The tool's whole output must be one line naming the Quillon folder under the target.
    EXPECT_EQ(
        Output("'" INSTALL_KESMAR_TOOL "' '" KESMAR_BINARY_DIR "/medium' '" + target().string() + "' E F"),
        "installed " + app.string() + "\n");
    // The registry file of the empty home names the installed library by its absolute path.
    const std::string engine = stdfs::canonical(app / "libSheltra.so").string();
    EXPECT_NE(Read(registryFile()).find("@=s:" + engine + "\n"), std::string::npos) << Read(registryFile());
    EXPECT_EQ(registry::QueryString(registry::Hive::ClassesRoot,
                                    "CLSID\\" + GuidText(CLSID_Sheltra) + "\\InprocServer32", ""),
              engine);

    ISheltra *control = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                               reinterpret_cast<void **>(&control)),
              S_OK);
    // RTLD_NOLOAD only finds a library already loaded, so a non-null handle shows the created
    // control came from the installed file.
    void *loaded = ::dlopen(engine.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << "the control is not the installed engine's";
    if (loaded)
        ::dlclose(loaded); // drops only the reference taken here

    BSTR name = BstrFromUtf8((app / "Morlake.xls").string());
    EXPECT_EQ(control->put_FileName(name), S_OK);
    SysFreeString(name);
    ASSERT_EQ(control->StartFile(), S_OK);
    // Taken after StartFile and before PageBegin, so the new entries found after PageEnd are that
    // page's output alone.
    const std::set<stdfs::path> before = EngineTempFiles();
    // The sheet name is handed to PageBegin in CP932.
    std::string sheet = text::toCp932("台帳");
    char pages[] = "1";
    ASSERT_EQ(control->PageBegin(sheet.data(), pages), S_OK);
    // Writes one cell by the address or name given. A failed get_Cell leaves cell null and skips
    // the write.
    const auto put = [&](const char *target, const VARIANT &value) {
        BSTR where = BstrFromUtf8(target);
        IXlsCell *cell = nullptr;
        EXPECT_EQ(control->get_Cell(where, MakeMissingArg(), MakeMissingArg(), &cell), S_OK) << target;
        SysFreeString(where);
        if (cell) {
            EXPECT_EQ(cell->put_Value(value), S_OK) << target;
            cell->Release();
        }
    };
    VariantHolder work(MakeVariant("駅前道路改良工事"));
    put("**sekou", work.get());
    put("E5", MakeVariant(LONG(42)));
    ASSERT_EQ(control->PageEnd(), S_OK);

    std::vector<stdfs::path> made;
    for (const stdfs::path &file : EngineTempFiles())
        if (!before.count(file))
            made.push_back(file);
    // Exactly one new file must appear. xlrd reads it back at zero-based row 1 column 0 and row 4
    // column 4, where the LONG 42 comes back as the float 42.0.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(
        Output("/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1])."
               "sheet_by_name(u'\\u53f0\\u5e33'); print(s.cell_value(1, 0)); print(s.cell_value(4, 4))\" '" +
               made[0].string() + "'"),
        "駅前道路改良工事\n42.0\n");
    control->Release();
}

TEST_F(InstalledProgram, StartsWithTheSettingsWrittenAndListsTheUnsortedBox)
{
    const stdfs::path app = InstallFromTheMedium();
    // Main starts from the installed folder; the previous working directory is restored at the
    // end.
    const stdfs::path previous = stdfs::current_path();
    stdfs::current_path(app);
    // common is cleared before and after, so values from other tests neither feed Main nor outlive
    // this test.
    common = CommonValues{};
    ui::SetInstanceLockPath(dir_ / "instance.lock");
    {
        // Any message box fails the test with its text and is answered OK, so Main can go on.
        ui::ScopedMsgBoxResponder noBox([](const ui::MsgBoxCall &call) {
            ADD_FAILURE() << call.text;
            return ui::vbOK;
        });
        // Both scoped objects end with this block, before the checks below.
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
    // The window and database Main opened are released before common is cleared.
    UnloadSelectCoWindow();
    DB_CLOSE();
    common = CommonValues{};
    stdfs::current_path(previous);
}

} // namespace

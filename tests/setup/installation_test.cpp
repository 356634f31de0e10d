// The installation steps: a new installation, the renewal of an earlier one, and every refusal
// found before anything is made.
#include "setup/Installation.h"

#include "platform/RunTimeError.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/setup/SetupFixture.h"
#include "tests/setup/StandInEngine.h"
#include "tests/support/CommandOutput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

namespace stdfs = std::filesystem;
using setup::InstallKind;

// Drives the installation steps directly, without the window: first the check, then the run of its
// plan.
class Installation : public SetupFixture
{
  protected:
    setup::InstallOutcome Install(const setup::InstallRequest &request)
    {
        const setup::InstallPlan plan = setup::CheckInstallation(request);
        // A refusal shows up as a test failure that names its reason.
        EXPECT_TRUE(plan.accepted) << plan.refusal;
        return setup::RunInstallation(plan, request);
    }
    std::string Refusal(const setup::InstallRequest &request)
    {
        const setup::InstallPlan plan = setup::CheckInstallation(request);
        EXPECT_FALSE(plan.accepted);
        return plan.refusal;
    }
    // Only the folders the test made: nothing, not even a hidden folder, was left beside them.
    void ExpectNothingMadeIn(const stdfs::path &installPath)
    {
        // On failure, the snapshot lists whatever was left.
        EXPECT_TRUE(stdfs::is_empty(installPath)) << Snapshot(installPath);
        EXPECT_TRUE(stdfs::is_empty(desktop()));
    }
};

// Decodes a file with the system iconv, so CP932 is checked by a converter other than
// text::toCp932. A non-zero exit from pclose fails the test.
std::string ThroughIconv(const stdfs::path &file)
{
    std::string out;
    const std::string command = "iconv -f CP932 -t UTF-8 '" + file.string() + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    // Reads in 512-byte chunks until fread returns 0.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
    return out;
}

TEST_F(Installation, NewInstallationLaysOutTreeFilesSettingsAndLauncher)
{
    // The install path has non-ASCII characters and a space, and they must pass unchanged into the
    // settings file and the launcher.
    const stdfs::path apps = target() / "アプリ 写真";
    stdfs::create_directories(apps);
    const auto outcome = Install(Request(apps));
    const stdfs::path app = apps / "Quillon";
    EXPECT_EQ(outcome.kind, InstallKind::New);
    EXPECT_EQ(outcome.appDir, app);
    EXPECT_TRUE(outcome.launcherWritten);
    EXPECT_TRUE(stdfs::is_directory(app / "Morlake" / "未整理BOX"));
    for (const char *name : {"Morlake.xls", "photo.mdb", "Kesmar", "Kesmar.png"})
        EXPECT_EQ(Read(app / name), std::string("medium ") + name) << name;
    // The installed Kesmar must be executable, not only readable.
    EXPECT_EQ(::access((app / "Kesmar").c_str(), X_OK), 0);

    // The example of the settings file (install path D:\Apps\, intake F:, backup E:) as this
    // system writes it: CP932, CR LF, the five lines every writer of the file writes (no NKdbH
    // line while it is empty), the medium's copy replaced.
    const std::string expected = "AppDir=" + app.string() +
                                 "\r\nDatDir=F:\r\nFileDir=" + (app / "Morlake").string() +
                                 "\r\nBackDir=E:\r\nBackPcDir=\r\n";
    // Compares the exact bytes, and then the text after an independent decoding.
    EXPECT_EQ(Read(app / "Morlake.ini"), text::toCp932(expected));
    EXPECT_EQ(ThroughIconv(app / "Morlake.ini"), expected);

    // Nothing else beside the install folder: the hidden folder it was built in is gone.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(apps), stdfs::directory_iterator()), 1);
    const std::string launcher = Read(desktop() / "dozudazu.desktop");
    // Each line is matched with its line end, so a longer path that starts with this one cannot
    // pass.
    EXPECT_NE(launcher.find("Path=" + app.string() + "\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("Icon=" + (app / "Kesmar.png").string() + "\n"), std::string::npos) << launcher;
    // desktop-file-validate exits 0 only for a launcher it accepts.
    EXPECT_EQ(
        std::system(("desktop-file-validate '" + (desktop() / "dozudazu.desktop").string() + "'").c_str()),
        0);
    EXPECT_EQ(setup::CompletionMessage(outcome), "INIファイル設定が完了しました");
}

TEST_F(Installation, MediumFilesAreFoundIgnoringCaseAndCopiedUnderTheirOwnNames)
{
    // Only the file's case differs from its expected name, so it must still be found and copied
    // under its expected name.
    stdfs::rename(medium() / "photo.mdb", medium() / "PHOTO.MDB");
    Write(medium() / "kesmar", "other case"); // the exact name wins over a case variant
    Install(Request(target()));
    EXPECT_EQ(Read(target() / "Quillon" / "photo.mdb"), "medium photo.mdb");
    EXPECT_FALSE(stdfs::exists(target() / "Quillon" / "PHOTO.MDB"));
    EXPECT_EQ(Read(target() / "Quillon" / "Kesmar"), "medium Kesmar");
}

TEST_F(Installation, NoLauncherUnlessAskedAndAnUnsavableOneLeavesTheInstallationComplete)
{
    auto request = Request(target());
    request.shortcut = false;
    auto outcome = Install(request);
    EXPECT_FALSE(outcome.launcherWritten);
    EXPECT_TRUE(stdfs::is_empty(desktop()));
    EXPECT_EQ(setup::CompletionMessage(outcome), "INIファイル設定が完了しました");

    stdfs::create_directories(dir_ / "t2");
    // A folder at the launcher's path makes writing the launcher fail after everything else is
    // installed.
    stdfs::create_directories(desktop() / "dozudazu.desktop"); // a folder in the launcher's way
    outcome = Install(Request(dir_ / "t2"));
    EXPECT_FALSE(outcome.launcherWritten);
    EXPECT_FALSE(outcome.launcherFailure.empty());
    EXPECT_TRUE(stdfs::exists(dir_ / "t2" / "Quillon" / "Morlake.ini"));
    EXPECT_NE(setup::CompletionMessage(outcome).find("ショートカットは作成できませんでした"),
              std::string::npos);
}

// Each case sets up a single fault. The check must refuse with a message that names the fault, and
// leave the target and desktop unchanged.
TEST_F(Installation, RefusalsNameTheReasonAndMakeNothing)
{
    struct Case {
        const char *what;
        std::function<stdfs::path()> arrange; // returns the install path
        const char *refusalHolds;
    };
    const Case cases[] = {
        {"missing medium file",
         [&] {
             stdfs::remove(medium() / "photo.mdb");
             return target();
         },
         "photo.mdb"},
        {"missing install path", [&] { return target() / "nowhere"; },
         "インストール先のフォルダがありません"},
        {"outside CP932",
         [&] {
             // The settings file is written in CP932, and this emoji has no CP932 form.
             stdfs::create_directories(target() / "写真😀");
             return target() / "写真😀";
         },
         "シフトJIS"},
        {"line break",
         [&] {
             stdfs::create_directories(target() / "a\nb");
             return target() / "a\nb";
         },
         "改行"},
        {"not an installation",
         [&] {
             // A Quillon folder holding files that are not an installation must not be taken for
             // one to renew.
             stdfs::create_directories(target() / "Quillon");
             Write(target() / "Quillon" / "notes.txt", "mine");
             return target();
         },
         "インストール済みのフォルダではありません"},
        {"a file in the way",
         [&] {
             Write(target() / "Quillon", "file");
             return target();
         },
         "インストール済みのフォルダではありません"},
    };
    // Every case starts from an empty target and a complete medium, because earlier cases remove a
    // file or leave folders behind.
    for (const auto &c : cases) {
        stdfs::remove_all(target());
        stdfs::create_directories(target());
        for (const char *name : setup::MediumFileNames)
            Write(medium() / name, std::string("medium ") + name);
        const stdfs::path installPath = c.arrange();
        // The snapshot is taken after arrange and compared after the check, so only what the check
        // itself did would show as a difference.
        const std::string before = Snapshot(target());
        EXPECT_NE(Refusal(Request(installPath)).find(c.refusalHolds), std::string::npos) << c.what;
        EXPECT_EQ(Snapshot(target()), before) << c.what;
        EXPECT_TRUE(stdfs::is_empty(desktop())) << c.what;
    }
}

TEST_F(Installation, NoDriveChosenIsRefused)
{
    auto request = Request(target());
    // '\0' means no backup drive was chosen.
    request.backupDrive = '\0';
    EXPECT_NE(Refusal(request).find("ドライブを選んでください"), std::string::npos);
    EXPECT_TRUE(stdfs::is_empty(target()));
}

TEST_F(Installation, UnwritableTargetIsRefused)
{
    // The super-user may write into any folder whatever its mode; /proc/self is refused to it too.
    stdfs::path locked = target();
    // Running as root, a folder's mode would not stop writes, so a path the kernel refuses to
    // everyone is used instead.
    if (::geteuid() == 0)
        locked = "/proc/self";
    else
        stdfs::permissions(locked, stdfs::perms::owner_read | stdfs::perms::owner_exec);
    EXPECT_NE(Refusal(Request(locked)).find("書き込めません"), std::string::npos);
}

// An existing but empty Quillon folder counts as no installation at all.
TEST_F(Installation, EmptyInstallFolderTakesTheNewInstallation)
{
    stdfs::create_directories(target() / "Quillon");
    EXPECT_EQ(Install(Request(target())).kind, InstallKind::New);
    EXPECT_TRUE(stdfs::exists(target() / "Quillon" / "photo.mdb"));
}

TEST_F(Installation, EarlierInstallationGetsOnlyItsProgramFilesRenewed)
{
    Install(Request(target()));
    const stdfs::path app = target() / "Quillon";
    Write(app / "photo.mdb", "rows of years");
    Write(app / "Morlake.ini", "AppDir=elsewhere\r\n");
    stdfs::create_directories(app / "Morlake" / "山田建設" / "駅前工事");
    Write(app / "Morlake" / "山田建設" / "駅前工事" / "写真1.jpg", "jpeg");
    // Joins the user's database, settings and photo tree into one value that the renewal must
    // leave unchanged.
    const std::string data = Read(app / "photo.mdb") + Read(app / "Morlake.ini") + Snapshot(app / "Morlake");

    for (const char *name : setup::MediumFileNames)
        Write(medium() / name, std::string("new ") + name);
    auto request = Request(target());
    // The intake drive differs from the first installation's, yet the data comparison below
    // expects the settings file left unchanged by the renewal.
    request.intakeDrive = 'G';
    const auto plan = setup::CheckInstallation(request);
    ASSERT_TRUE(plan.accepted) << plan.refusal;
    EXPECT_EQ(plan.kind, InstallKind::Renewal);
    const auto outcome = setup::RunInstallation(plan, request);
    EXPECT_EQ(outcome.kind, InstallKind::Renewal);
    EXPECT_EQ(Read(app / "photo.mdb") + Read(app / "Morlake.ini") + Snapshot(app / "Morlake"), data);
    for (const char *name : {"Morlake.xls", "Kesmar", "Kesmar.png"})
        EXPECT_EQ(Read(app / name), std::string("new ") + name);
    EXPECT_NE(setup::CompletionMessage(outcome).find("プログラムファイルだけを更新しました"),
              std::string::npos);

    // An installation with only its settings file or only its photo root counts as one too.
    stdfs::remove(app / "photo.mdb");
    stdfs::remove_all(app / "Morlake");
    EXPECT_EQ(setup::CheckInstallation(request).kind, InstallKind::Renewal);
}

// Reads the default value of the key, giving "(none)" when there is none.
std::string RegisteredEngine()
{
    return registry::QueryString(registry::Hive::ClassesRoot, StandInEngineKey, "").value_or("(none)");
}

// Returns 0 when the file cannot be examined.
ino_t Inode(const stdfs::path &file)
{
    struct stat st {
    };
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(Installation, TheInstalledEngineIsRegisteredByItsInstalledPathAndAgainOnRenewal)
{
    const auto outcome = Install(Request(target()));
    const stdfs::path app = target() / "Quillon";
    const stdfs::path engine = app / "libSheltra.so";
    EXPECT_TRUE(outcome.engineRegistered) << outcome.engineFailure;
    EXPECT_EQ(outcome.engineFailure, "");
    for (const char *name : setup::LibraryFileNames)
        EXPECT_EQ(Read(app / name), Read(medium() / name)) << name;
    // The installed copy entered itself, not the medium's.
    EXPECT_EQ(RegisteredEngine(), stdfs::canonical(engine).string());
    EXPECT_EQ(setup::CompletionMessage(outcome), "INIファイル設定が完了しました");

    // A renewal enters the engine again (here, into a registry that lost it), and replaces the
    // library by a new file: a program running with the old one loaded keeps it intact.
    const ino_t before = Inode(engine);
    // Removing the registry file shows that the renewal enters the engine anew and does not rely
    // on an entry already there.
    stdfs::remove(registryFile());
    const auto renewal = Install(Request(target()));
    EXPECT_EQ(renewal.kind, InstallKind::Renewal);
    EXPECT_TRUE(renewal.engineRegistered) << renewal.engineFailure;
    EXPECT_EQ(RegisteredEngine(), stdfs::canonical(engine).string());
    // A new inode means the library was replaced by a new file rather than written over in place.
    EXPECT_NE(Inode(engine), before);
}

TEST_F(Installation, AnEngineThatCannotBeRegisteredIsReportedAndTheInstallationStays)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"not a library", [&] { Write(medium() / "libSheltra.so", "not a library"); }},
        {"registry cannot be written",
         [&] {
             Write(dir_ / "plain-file", "x");
             // The registry file would have to live under a plain file, so it cannot be created.
             // TearDown puts the variable back.
             SetEnvironment("KESMAR_REGISTRY", dir_ / "plain-file" / "registry");
         }},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case gets its own install path, so an earlier case's installation cannot make this
        // one a renewal.
        const stdfs::path installPath = dir_ / ("apps" + std::to_string(++n));
        stdfs::create_directories(installPath);
        c.arrange();
        const auto outcome = Install(Request(installPath));
        EXPECT_FALSE(outcome.engineRegistered) << c.what;
        // The failure must name the installed library by its canonical path.
        EXPECT_NE(outcome.engineFailure.find(
                      (stdfs::canonical(installPath) / "Quillon" / "libSheltra.so").string()),
                  std::string::npos)
            << c.what << ": " << outcome.engineFailure;
        // The settings file and the launcher must still be written despite the registration
        // failure.
        EXPECT_TRUE(stdfs::exists(installPath / "Quillon" / "Morlake.ini")) << c.what;
        EXPECT_TRUE(outcome.launcherWritten) << c.what;
        EXPECT_NE(setup::CompletionMessage(outcome).find("帳票エンジンを登録できませんでした"),
                  std::string::npos)
            << c.what;
    }
}

// The family fontconfig gives any program of this user (the test's home) that asks for `face`.
std::string FamilyFontconfigGives(const std::string &face)
{
    // Runs fc-match with the test's HOME and prints only the first family name of the best match.
    return CommandOutput("fc-match -f '%{family[0]}' '" + face + "'");
}

TEST_F(Installation, EveryProgramOfTheUserDrawsTheTemplatesFacesWithTheIpaFonts)
{
    const stdfs::path confd = dir_ / "home" / ".config" / "fontconfig" / "conf.d";
    stdfs::create_directories(confd);
    // A file of the user's own, which the installation must leave unchanged.
    const std::string mine = "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    Write(confd / "10-mine.conf", mine);
    // The full-width and ASCII spellings of each face must map to the same IPA family.
    const struct {
        const char *face;
        const char *family;
    } faces[] = {{"ＭＳ ゴシック", "IPAGothic"},    {"MS Gothic", "IPAGothic"},
                 {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
                 {"ＭＳ 明朝", "IPAMincho"},        {"MS Mincho", "IPAMincho"},
                 {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS PMincho", "IPAPMincho"}};
    // The system alone gives some substitute.
    EXPECT_NE(FamilyFontconfigGives("MS PGothic"), "IPAPGothic");

    // An empty failure text means the alias file was written.
    EXPECT_EQ(Install(Request(target())).faceAliasFailure, "");
    for (const auto &c : faces)
        EXPECT_EQ(FamilyFontconfigGives(c.face), c.family) << c.face;

    // A renewal writes the one file anew: a spoilt copy is mended, none is added, and the user's
    // own settings beside it stay as they are.
    Write(confd / setup::FaceAliasFileName, "spoilt");
    EXPECT_EQ(Install(Request(target())).kind, InstallKind::Renewal);
    EXPECT_EQ(FamilyFontconfigGives("ＭＳ Ｐ明朝"), "IPAPMincho");
    std::vector<std::string> names;
    for (const auto &e : stdfs::directory_iterator(confd))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Exactly two files: the user's own and a single alias file.
    EXPECT_EQ(names, (std::vector<std::string>{"10-mine.conf", setup::FaceAliasFileName}));
    EXPECT_EQ(Read(confd / "10-mine.conf"), mine);

    // A fontconfig folder that cannot be written is told, and leaves the installation whole.
    stdfs::remove_all(dir_ / "home" / ".config" / "fontconfig");
    // A plain file in place of the fontconfig folder means the alias file cannot be written.
    Write(dir_ / "home" / ".config" / "fontconfig", "a file in the folder's place");
    // A fresh install path, so this run is a new installation and not a renewal.
    stdfs::create_directories(dir_ / "t2");
    const auto outcome = Install(Request(dir_ / "t2"));
    EXPECT_FALSE(outcome.faceAliasFailure.empty());
    EXPECT_TRUE(stdfs::exists(dir_ / "t2" / "Quillon" / "Morlake.ini"));
    EXPECT_TRUE(outcome.launcherWritten);
    EXPECT_NE(setup::CompletionMessage(outcome).find("フォントの設定を書き込めませんでした"),
              std::string::npos);
}

TEST_F(Installation, FailureWhileBuildingLeavesNothingBehind)
{
    const auto request = Request(target());
    const auto plan = setup::CheckInstallation(request);
    ASSERT_TRUE(plan.accepted);
    // The check already accepted the plan, so the missing file is found only while copying, which
    // throws.
    stdfs::remove(medium() / "Kesmar.png"); // gone between the check and the copy
    EXPECT_THROW(setup::RunInstallation(plan, request), RunTimeError);
    // The installation is built in a hidden folder, and after the failure that folder is gone too.
    ExpectNothingMadeIn(target());
}

} // namespace

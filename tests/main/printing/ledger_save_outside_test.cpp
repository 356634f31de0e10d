// The ledger saved as a workbook by the report control itself, on real file systems: a drive
// with little room (a small tmpfs), one that is write-protected or missing, an engine folder that
// is full, and a save killed while it writes. Each stands for what a user meets with a card or a
// full disk, so these are outside checks: the small drives are mounted in a private mount
// namespace (`unshare -Urm`), the kills are real SIGKILLs of a second process.
#include "tests/main/core/TestInstallation.h"

#include "main/printing/LedgerBuild.h"

#include "platform/com/com.h"

#include <QWidget>

#include "tests/support/AutomationRegistered.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

extern char **environ;

namespace
{

namespace fs = std::filesystem;

constexpr const char *Constructor = "山田建設";
constexpr const char *Work = "第二 工事";

std::string Contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The entries of a folder, hidden ones too, by name.
std::vector<std::string> Entries(const fs::path &folder)
{
    return TempFolder::entries(folder);
}

// The work's ledger of `photographs` photographs, each a JPEG of its own of `width` x `height`,
// in the installation that the shared values name.
void MakeLedger(int photographs, int width, int height)
{
    common.PhotoDb->Execute("insert into 管理情報MS values(1,0,0,?,0,'','20240101','20240101',0,'やまだ')",
                            {std::string(Constructor)});
    common.PhotoDb->Execute("insert into 管理情報MS values(1,1,0,?,0,?,'20240101','20240101',0,'')",
                            {std::string(Constructor), std::string(Work)});
    const fs::path folder = fs::path(common.FileDir) / Constructor / Work;
    fs::create_directories(folder);
    for (int pno = 1; pno <= photographs; ++pno) {
        const std::string file = "写真" + std::to_string(pno) + ".jpg";
        const auto jpeg = MakeJpegOf(width, height, 90, [&](int y, unsigned char *row) {
            for (int x = 0; x < width; ++x) {
                row[x * 3] = static_cast<unsigned char>((x * 7 + y * 3 + pno * 31) & 0xFF);
                row[x * 3 + 1] = static_cast<unsigned char>((x ^ y) * pno);
                row[x * 3 + 2] = static_cast<unsigned char>(y * 255 / height);
            }
        });
        std::ofstream(folder / file, std::ios::binary)
            .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
        common.PhotoDb->Execute("insert into アルバムDT values(1,1,?,?)", {pno, file});
        common.PhotoDb->Execute("insert into 写真詳細DT values(1,1,?,'','','工種','','','','','')", {file});
    }
}

PrintTarget WholeLedger()
{
    PrintTarget target;
    target.Constructor = Constructor;
    target.Work = Work;
    target.ByNumbers = true;
    target.SnoText = target.KnoText = "1";
    return target;
}

// The messages shown while the whole ledger is built (`save` false: the preview) or saved at
// `path` by the report control, as the review window does.
std::vector<std::string> WithControl(bool save, const std::string &path = {})
{
    std::vector<std::string> shown;
    ui::ScopedMsgBoxResponder answer([&](const ui::MsgBoxCall &call) {
        shown.push_back(call.text);
        return ui::vbOK;
    });
    QWidget host;
    const std::unique_ptr<ReportControl> control = CreateSheltraControl(&host);
    LedgerState state;
    if (save)
        SaveLedgerXls(*control, WholeLedger(), state, path);
    else
        BuildLedgerPreview(*control, WholeLedger(), state);
    return shown;
}

std::vector<std::string> Save(const std::string &path)
{
    return WithControl(true, path);
}

// This test program again, running the tests of `filter` with `environment` added to its own;
// its process id.
pid_t StartSelf(const std::string &filter, const std::map<std::string, std::string> &environment)
{
    std::map<std::string, std::string> merged;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos)
            merged[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto &[name, value] : environment)
        if (value.empty())
            merged.erase(name);
        else
            merged[name] = value;
    std::vector<std::string> entries;
    for (const auto &[name, value] : merged)
        entries.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (std::string &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string(), option = "--gtest_filter=" + filter;
    char *argv[] = {self.data(), option.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

// The exit status of the child, or -1 when it did not exit (it was killed).
int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The engine's folder set to `folder` for the life of the object.
class ScopedEnvFolder
{
  public:
    explicit ScopedEnvFolder(const fs::path &folder) : env_("SHELTRA_TEMP_DIR", folder.string()) {}

  private:
    ScopedEnv env_;
};

class LedgerSaveOutside : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        // The engine's files of this test's saves stay in a folder of its own: the user's private
        // folder is shared with every other engine process of the user on the machine.
        engineFolder_.emplace(root_ / "engine-temp");
        fs::copy_file(fs::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls",
                      fs::path(common.AppDir) / "Morlake.xls");
    }
    void TearDown() override
    {
        engineFolder_.reset();
        TestInstallation::TearDown();
    }

  private:
    std::optional<ScopedEnvFolder> engineFolder_;
};

// The child of the kill test: saves the ledger of the installation its parent made, at the path
// the parent names, and ends. Run on its own it does nothing.
TEST(LedgerSaveChild, SavesTheLedgerItIsGiven)
{
    const char *app = std::getenv("KESMAR_SAVE_APP");
    if (!app)
        GTEST_SKIP() << "run by LedgerSaveOutside.AKilledSave..., which names the installation";
    common = CommonValues{};
    common.AppDir = app;
    common.FileDir = std::getenv("KESMAR_SAVE_PHOTOS");
    DB_OPEN();
    const auto shown = Save(std::getenv("KESMAR_SAVE_TARGET"));
    DB_CLOSE();
    EXPECT_EQ(shown, std::vector<std::string>{"保存しました"});
}

// Whether any entry of `folder` satisfies `test`.
bool AnyEntry(const fs::path &folder, const std::function<bool(const std::string &)> &test)
{
    const auto names = Entries(folder);
    return std::any_of(names.begin(), names.end(), test);
}

// A save killed ten times while it works leaves the target as the old workbook or as the whole
// new one: killed while it builds the pages (at moments of its run), while the engine writes a
// page or the workbook in its folder, and while the workbook is written beside the target. What
// a killed save leaves beside the target is named in a journal, so that the next start removes
// it though it saves elsewhere; what it leaves in the engine's folder ($TMPDIR) is named so that
// the next start and the next save remove it: after them, nothing but the workbook and the
// engine's lock files is left. A save runs about a second, so the test takes some fifteen.
TEST_F(LedgerSaveOutside, AKilledSaveLeavesTheOldOrTheNewWorkbookAndTheNextSaveNothingElse)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the spreadsheet application's objects are not registered in this build";
    MakeLedger(24, 640, 480);
    DB_CLOSE();
    const fs::path out = root_ / "out", tmp = root_ / "tmp", target = out / "台帳.xls";
    const fs::path engine = tmp / ("sheltra-" + std::to_string(::getuid()));
    fs::create_directories(out);
    fs::create_directories(tmp);
    const std::map<std::string, std::string> child = {{"KESMAR_SAVE_APP", common.AppDir},
                                                      {"KESMAR_SAVE_PHOTOS", common.FileDir},
                                                      {"KESMAR_SAVE_TARGET", target.string()},
                                                      {"TMPDIR", tmp.string()},
                                                      {"SHELTRA_TEMP_DIR", ""},
                                                      {"XDG_RUNTIME_DIR", ""}};
    const std::string filter = "LedgerSaveChild.*";
    const std::string old = "the workbook saved before";

    std::ofstream(target) << old;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitFor(StartSelf(filter, child)), 0) << "a save that runs to its end";
    const auto whole = std::chrono::steady_clock::now() - started;
    const std::string saved = Contents(target);
    ASSERT_GT(saved.size(), 1000000u);

    // The moments: a share of a whole save's time, or the first sight of a file being written.
    const auto hidden = [](const std::string &name) { return name.front() == '.'; };
    const auto workbook = [](const std::string &name) { return name.find(".tmp.w") != std::string::npos; };
    const auto hiddenWorkbook = [](const std::string &name) {
        return name.front() == '.' && name.find(".tmp.w") != std::string::npos;
    };
    struct Moment {
        double share; // of a whole save's time; 0: at the sight below
        const fs::path *folder;
        std::function<bool(const std::string &)> sight;
    };
    const Moment moments[] = {
        {0.3, nullptr, {}},   {0.45, nullptr, {}},    {0.6, nullptr, {}},
        {0, &engine, hidden}, {0, &engine, workbook}, {0, &engine, hiddenWorkbook},
        {0.85, nullptr, {}},  {0, &out, hidden},      {0, &out, hidden},
        {0, &out, hidden},
    };
    int leftOld = 0, leftNew = 0, sighted = 0;
    for (const Moment &moment : moments) {
        const int round = int(&moment - moments);
        std::ofstream(target, std::ios::trunc) << old;
        const pid_t pid = StartSelf(filter, child);
        ASSERT_GT(pid, 0);
        if (moment.share > 0) {
            std::this_thread::sleep_for(whole * moment.share);
        } else {
            const auto giveUp = std::chrono::steady_clock::now() + 3 * whole;
            while (std::chrono::steady_clock::now() < giveUp && !AnyEntry(*moment.folder, moment.sight))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            sighted += AnyEntry(*moment.folder, moment.sight);
        }
        ::kill(pid, SIGKILL);
        WaitFor(pid);
        const std::string now = Contents(target);
        EXPECT_TRUE(now == old || now == saved) << "round " << round << ": " << now.size() << " bytes";
        leftOld += now == old;
        leftNew += now == saved;
    }
    std::printf(
        "killed saves: %d left the old workbook, %d the new one; %d of 7 were killed at the sight of a "
        "file being written\n",
        leftOld, leftNew, sighted);

    // The next start, saving elsewhere: nothing of the killed saves stays beside the target,
    // though no save has been to its name since.
    const std::size_t leftBeside = Entries(out).size() - 1;
    std::map<std::string, std::string> elsewhere = child;
    elsewhere["KESMAR_SAVE_TARGET"] = (root_ / "台帳.xls").string();
    ASSERT_EQ(WaitFor(StartSelf(filter, elsewhere)), 0);
    std::printf("the killed saves left %zu files beside the target\n", leftBeside);
    EXPECT_EQ(Entries(out), std::vector<std::string>{"台帳.xls"});

    // The next save.
    ASSERT_EQ(WaitFor(StartSelf(filter, child)), 0);
    EXPECT_EQ(Contents(target), saved);
    EXPECT_EQ(Entries(out), std::vector<std::string>{"台帳.xls"});
    // Besides the engine's folder, only the one Qt makes for itself when no runtime folder is set.
    // The print library copies a queue's printer description into $TMPDIR for the few
    // milliseconds Qt's printer lookup reads it (a name of 13 hex digits); a kill in those
    // milliseconds leaves the copy, whole or still empty: the print library's file, not the save's.
    const auto printerDescriptionCopy = [&](const std::string &name) {
        return name.size() == 13 &&
               std::all_of(name.begin(), name.end(), [](char c) { return std::isxdigit(uint8_t(c)); }) &&
               std::string("*PPD-Adobe").starts_with(Contents(tmp / name).substr(0, 10));
    };
    std::vector<std::string> left = Entries(tmp);
    std::erase_if(left, printerDescriptionCopy);
    const passwd *user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(left, (std::vector<std::string>{"runtime-" + std::string(user->pw_name),
                                              engine.filename().string()}));
    for (const std::string &name : Entries(engine)) {
        EXPECT_TRUE(name.ends_with(".lock")) << name;
    }
}

// A save needs room for its workbook on the target's drive once: a drive with some room more
// than the book (a card) takes it. One that cannot take it stops the save with the reason and
// the folder (missing, write-protected, full), as does an engine folder that is full, and the
// former file stays with nothing beside it. The drives are small tmpfs mounts in a private mount
// namespace: the test runs itself again inside `unshare -Urm`, and is skipped with a notice where
// user namespaces are not allowed.
TEST_F(LedgerSaveOutside, ASaveNeedsRoomForItsWorkbookOnceAndNamesWhatStopsIt)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the spreadsheet application's objects are not registered in this build";
    MakeLedger(3, 400, 300);
    const char *cards = std::getenv("KESMAR_SAVE_CARDS");
    if (!cards) {
        if (std::system("unshare -Urm true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no user namespace here: the small drives are tried in CI";
        const fs::path measured = root_ / "measured.xls";
        ASSERT_EQ(Save(measured.string()), std::vector<std::string>{"保存しました"});
        const std::uintmax_t book = fs::file_size(measured);
        std::printf("the workbook: %ju KB\n", book / 1024);
        // Room for the book and a quarter more, not for it twice; half the book; an engine folder
        // too small for the pages of one ledger page.
        const auto kb = [](std::uintmax_t bytes) { return std::to_string((bytes + 4095) / 4096 * 4) + "k"; };
        const fs::path base = root_ / "cards";
        for (const char *name : {"roomy", "small", "protected", "engine"})
            fs::create_directories(base / name);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string command =
            "unshare -Urm sh -c 'cd \"$0\" && mount -t tmpfs -o size=" + kb(book + book / 4) +
            " tmpfs roomy && mount -t tmpfs -o size=" + kb(book / 2) +
            " tmpfs small && mount -t tmpfs -o size=16k,mode=0700 tmpfs engine && mount -t tmpfs -o size=64k "
            "tmpfs "
            "protected && mount -o remount,ro protected && KESMAR_SAVE_CARDS=\"$0\" exec \"$1\" "
            "--gtest_filter=LedgerSaveOutside.ASaveNeedsRoom*' '" +
            base.string() + "' '" + self + "' >" + (root_ / "inner.log").string() + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << Contents(root_ / "inner.log");
        // What each drive made the save say.
        std::istringstream lines(Contents(root_ / "inner.log"));
        for (std::string line; std::getline(lines, line);)
            if (line.find(" message: ") != std::string::npos)
                std::printf("%s\n", line.c_str());
        return;
    }
    const fs::path base = cards;
    struct Case {
        const char *what;
        fs::path target;
        std::string message; // the start of the text of the error box
        bool engineFull = false;
    };
    const fs::path readOnly = base / "roomy" / "読み取り専用.xls";
    std::ofstream(readOnly) << "kept";
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Case cases[] = {
        {"a card with room for the book once", base / "roomy" / "台帳.xls", "保存しました"},
        {"a missing folder", base / "roomy" / "無い" / "台帳.xls",
         "実行時エラー 76: 保存先のフォルダがありません: " + (base / "roomy" / "無い").string()},
        {"a read-only file", readOnly,
         "実行時エラー 70: 保存先のファイルは読み取り専用です: " + readOnly.string()},
        {"a write-protected card", base / "protected" / "台帳.xls",
         "実行時エラー 70: 保存先のフォルダには書き込めません（書き込み禁止）: " +
             (base / "protected").string()},
        {"a full card", base / "small" / "台帳.xls",
         "実行時エラー 61: 保存先のドライブに空きがありません: " + (base / "small").string() + "（空き "},
        {"a full engine folder", root_ / "台帳.xls",
         "実行時エラー 61: 一時ファイルのフォルダに空きがありません: " + (base / "engine").string() +
             "（空き ",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ScopedEnvFolder> engine =
            c.engineFull ? std::optional<ScopedEnvFolder>(std::in_place, base / "engine") : std::nullopt;
        const std::vector<std::string> before = Entries(c.target.parent_path());
        const std::vector<std::string> shown = Save(c.target.string());
        std::printf("%s message: %s\n", c.what, shown.empty() ? "(nothing)" : shown.back().c_str());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind(c.message, 0), 0u) << shown[0];
        if (c.message != "保存しました") {
            EXPECT_EQ(Entries(c.target.parent_path()), before);
        } else {
            EXPECT_EQ(Entries(c.target.parent_path()),
                      (std::vector<std::string>{"台帳.xls", "読み取り専用.xls"}));
        }
    }
    EXPECT_EQ(Contents(readOnly), "kept");
    // A preview build in a full engine folder says so too.
    const ScopedEnvFolder engine(base / "engine");
    const std::vector<std::string> shown = WithControl(false);
    std::printf("a preview build in a full engine folder message: %s\n",
                shown.empty() ? "(nothing)" : shown.back().c_str());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("台帳を作成できませんでした。\r\n一時ファイルのフォルダに空きがありません: " +
                                 (base / "engine").string(),
                             0),
              0u)
        << shown[0];
}

} // namespace

// The print, preview and save rules of the control with a scripted view and a scripted Excel
// output in place of the ones still to be built.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "platform/com/Variant.h"
#include "platform/ui/ui.h"
#include "tests/support/NodesInPlace.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

struct ScriptedView final : SettingsView {
    bool printer = true;
    HRESULT printResult = 0;
    int copies = 3;
    std::vector<std::string> sheets;
    std::string printedPages;
    LONG printedCopies = 0;
    int dialogs = 0;
    int sheetsError = 0;
    bool HasPrinter() override { return printer; }
    int SheetsError() override { return sheetsError; }
    void ClearSheets() override { sheets.clear(); }
    void AddViewSheet(const std::string &path, const std::string &sheet, int index,
                      const std::string &) override
    {
        sheets.push_back(sheet + "@" + std::to_string(index) + (fs::exists(path) ? "" : "!missing"));
    }
    int GetCopies() override { return copies; }
    HRESULT ViewDialog(LONG, LONG, LONG, LONG, LONG, HANDLE_PTR) override { return ++dialogs, S_OK; }
    HRESULT ViewPrint(LPSTR, LPSTR Page, LONG Copies) override
    {
        printedPages = Page ? Page : "(null)";
        printedCopies = Copies;
        return printResult;
    }
};

struct ScriptedExcel final : ExcelOutput {
    int result = 0;
    int made = 0;
    int printResult = 0;
    int outputs = 0;
    LONG lastType = -1;
    std::string reason;   // why a make fails
    std::string fifoNote; // when set: the save copy is a pipe, its path written into this file
    int MakeExcelFile(const ExcelJob &job, const std::string &) override
    {
        ++made;
        lastType = job.excelFileType;
        if (!fifoNote.empty()) {
            fs::remove(job.saveCopy);
            ::mkfifo(job.saveCopy.c_str(), 0600);
            std::ofstream(fifoNote) << job.saveCopy;
        } else if (result == 0) {
            std::ofstream(job.saveCopy) << "book " << job.excelFileType;
        }
        return result;
    }
    int OutputThroughExcel(const ExcelJob &, const std::string &, bool) override
    {
        ++outputs;
        return printResult;
    }
    std::string FailureReason() const override { return reason; }
};

class OutputRules : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ::setenv("SHELTRA_TEMP_DIR", (dir_ / "temp").c_str(), 1);
        view_ = new ScriptedView;
        excel_ = new ScriptedExcel;
        ASSERT_EQ(SheltraControl::CreateWith(view_, excel_, IID_ISheltra, reinterpret_cast<void **>(&c_)),
                  S_OK);
    }
    void TearDown() override { c_->Release(); }
    void MakePages(int count)
    {
        ASSERT_EQ(c_->StartCreate(97), S_OK);
        for (int i = 0; i < count; ++i) {
            std::string name = "S" + std::to_string(i);
            char pages[] = "1-2";
            ASSERT_EQ(c_->PageBegin(name.data(), pages), S_OK);
            ASSERT_EQ(c_->PageEnd(), S_OK);
        }
    }
    LONG ErrorNo()
    {
        LONG n = -1;
        c_->get_ErrorNo(&n);
        return n;
    }
    TempFolder tmp_;
    fs::path dir_ = tmp_.path();
    ISheltra *c_ = nullptr;
    ScriptedView *view_ = nullptr;
    ScriptedExcel *excel_ = nullptr;
};

TEST_F(OutputRules, PreviewLoadsThePagesOnceAndShowsTheDialog)
{
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), Failure(207));
    MakePages(2);
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), S_OK);
    EXPECT_EQ(view_->sheets, (std::vector<std::string>{"S0@-1", "S1@-1"}));
    view_->sheets.clear();
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), S_OK);
    EXPECT_TRUE(view_->sheets.empty()); // the view is ready already
    EXPECT_EQ(view_->dialogs, 2);
    view_->printer = false;
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), Failure(213));
}

// A page model whose picture file could not be written leaves the view not ready: the next
// preview reads the pages again.
TEST_F(OutputRules, PageModelThatCouldNotBeWrittenFailsWithWriteError)
{
    MakePages(2);
    view_->sheetsError = 5;
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), Failure(5));
    EXPECT_EQ(view_->dialogs, 0);
    char pages[] = "1";
    EXPECT_EQ(c_->OutDoPrint(nullptr, pages, 1), Failure(5));
    view_->sheetsError = 0;
    view_->sheets.clear();
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), S_OK);
    EXPECT_EQ(view_->sheets, (std::vector<std::string>{"S0@-1", "S1@-1"}));
}

TEST_F(OutputRules, ExcelModePreviewReadsTheWorkbookExcelMade)
{
    MakePages(2);
    c_->SetExcelMode(1);
    excel_->result = 203;
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), Failure(203));
    EXPECT_EQ(view_->dialogs, 0);
    excel_->result = 0;
    EXPECT_EQ(c_->OutPreView(0, 0, 640, 480, 100), S_OK);
    EXPECT_EQ(excel_->lastType, 97);
    EXPECT_EQ(view_->sheets, (std::vector<std::string>{"S0@0", "S1@1"}));
    // The same output saved afterwards reuses that workbook.
    const std::string target = (dir_ / "saved.xls").string();
    EXPECT_EQ(c_->OutFile(const_cast<char *>(target.c_str()), 97), S_OK);
    EXPECT_EQ(excel_->made, 2);
}

// A save refused by what stands in the target's place says what it is, and leaves it as it was.
TEST_F(OutputRules, ASaveOntoAFolderOrAReadOnlyFileSaysWhichStandsThere)
{
    MakePages(1);
    const std::filesystem::path folder = dir_ / "folder.xls", readOnly = dir_ / "kept.xls";
    std::filesystem::create_directory(folder);
    std::ofstream(readOnly) << "kept";
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {folder, "保存先と同じ名前のフォルダがあります: "},
        {readOnly, "保存先のファイルは読み取り専用です: "},
    };
    for (const auto &[target, why] : cases) {
        std::string name = target.string();
        EXPECT_EQ(c_->OutFile(name.data(), 97), Failure(214)) << name;
        EXPECT_EQ(TakeErrorDescription(), "ファイルに保存を中止しました\r\n" + why + name);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::filesystem::file_size(readOnly), 4u);
}

// A save aimed at what is no file, a link followed (a pipe nobody reads, a socket's node), is
// refused at once with 214, saying what stands there: it makes nothing, never waits on the pipe,
// and keeps the workbook an earlier save made for the next; each node is the same node afterwards.
TEST_F(OutputRules, ASaveOntoAPipeOrASocketIsRefusedAtOnceAndLeavesItAsItWas)
{
    MakePages(1);
    const fs::path nodes = dir_ / "nodes";
    fs::create_directory(nodes);
    ASSERT_TRUE(MakePipe(nodes / "pipe.xls"));
    ASSERT_TRUE(MakeSocketNode(nodes / "socket.xls"));
    fs::create_symlink(nodes / "pipe.xls", nodes / "to-pipe.xls");
    fs::create_symlink(nodes / "socket.xls", nodes / "to-socket.xls");
    std::vector<NodeAt> before;
    for (const std::string &name : TempFolder::entries(nodes))
        before.emplace_back(nodes / name);
    std::string saved = (dir_ / "saved.xls").string();
    ASSERT_EQ(c_->OutFile(saved.data(), 97), S_OK);
    const std::pair<const char *, std::string> cases[] = {
        {"pipe.xls", "名前付きパイプ"},
        {"to-pipe.xls", "名前付きパイプ"},
        {"socket.xls", "ソケット"},
        {"to-socket.xls", "ソケット"},
    };
    for (const auto &[name, kind] : cases) {
        SCOPED_TRACE(name);
        std::string target = (nodes / name).string();
        LateReader reader(nodes / "pipe.xls", std::chrono::seconds(10));
        EXPECT_EQ(c_->OutFile(target.data(), 95), Failure(214));
        EXPECT_FALSE(reader.Came()) << "the save waited on the pipe";
        EXPECT_EQ(TakeErrorDescription(),
                  "ファイルに保存を中止しました\r\n保存先はファイルではなく、" + kind + "です: " + target);
    }
    std::vector<NodeAt> after;
    for (const std::string &name : TempFolder::entries(nodes))
        after.emplace_back(nodes / name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(c_->OutFile(saved.data(), 97), S_OK);
    EXPECT_EQ(excel_->made, 1);
}

// A save that cannot be made says where and why: a folder that is not there or takes no new file,
// in the system's words, and a save copy the engine's own folder could not take, as the
// application said.
TEST_F(OutputRules, ASaveThatCannotBeMadeNamesTheFolderAndWhy)
{
    MakePages(1);
    const std::pair<std::string, std::string> cases[] = {
        {(dir_ / "missing" / "book.xls").string(),
         "保存先のフォルダがありません: " + (dir_ / "missing").string() + " (No such file or directory)"},
        // A folder where nobody, root included, may make a file.
        {"/sys/book.xls", "保存先のフォルダには書き込めません: /sys (Permission denied)"},
    };
    for (const auto &[target, why] : cases) {
        std::string name = target;
        EXPECT_EQ(c_->OutFile(name.data(), 97), Failure(214)) << name;
        EXPECT_EQ(TakeErrorDescription(), "ファイルに保存を中止しました\r\n" + why);
    }
    excel_->result = 216;
    excel_->reason = "フォルダ「/engine」にブックを書き出せませんでした: No space left on device";
    std::string name = (dir_ / "book.xls").string();
    EXPECT_EQ(c_->OutFile(name.data(), 97), Failure(216));
    EXPECT_EQ(TakeErrorDescription(), "何らかの原因で保存に失敗しました\r\n" + excel_->reason);
    EXPECT_FALSE(fs::exists(name));
}

// Two hosts saving the same name at once each put a whole book there and are told so: neither
// takes the other's book, half written beside the target, for what a killed save left. The first
// host's book comes through a pipe, held half written until the second host has saved.
TEST_F(OutputRules, TwoHostsSavingOneNameBothSaveAWholeBook)
{
    MakePages(1);
    const fs::path target = dir_ / "out" / "book.xls", note = dir_ / "fifo-path";
    fs::create_directories(target.parent_path());
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        excel_->fifoNote = note.string();
        std::string name = target.string();
        ::_exit(c_->OutFile(name.data(), 95) == S_OK ? 0 : 1);
    }
    const auto waitFor = [](const std::function<bool()> &seen) {
        for (int i = 0; i < 1000 && !seen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return seen();
    };
    std::string pipe;
    ASSERT_TRUE(waitFor([&] { return (std::ifstream(note) >> pipe) && !pipe.empty(); }));
    const int feed = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    ASSERT_EQ(::write(feed, "the first ", 10), 10);
    ASSERT_TRUE(waitFor([&] { return TempFolder::entries(target.parent_path()).size() == 1; }))
        << "the first host's book beside the target";

    std::string name = target.string();
    EXPECT_EQ(c_->OutFile(name.data(), 97), S_OK) << TakeErrorDescription();
    EXPECT_EQ(TempFolder::contents(target), "book 97");
    ASSERT_EQ(::write(feed, "host's book", 11), 11);
    ::close(feed);
    int status = -1;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first host's save answered a failure";
    EXPECT_EQ(TempFolder::contents(target), "the first host's book");
    EXPECT_EQ(TempFolder::entries(target.parent_path()), std::vector<std::string>{"book.xls"});
}

// A page list that cannot be read, a count of no copies, or a list that names none of the output's
// pages would print other pages than asked for, or none, and pass for a print: each is refused
// with errParam, saying which argument and why. The list is quoted once, and so is an item of it
// at fault, each cut after 64 bytes of CP932 on a character boundary ("…" says where): a long list
// gives a message of a few hundred bytes, not one of twice its length.
TEST_F(OutputRules, APrintOfUnreadablePagesNoCopiesOrNoPageSaysWhy)
{
    MakePages(1); // "1-2"
    IXlsOut *out = nullptr;
    ASSERT_EQ(c_->get_Out(&out), S_OK);
    const std::string unread = "印刷するページ (Page)";
    const auto times = [](int n, const std::string &text) {
        std::string repeated;
        for (int i = 0; i < n; ++i)
            repeated += text;
        return repeated;
    };
    struct Case {
        std::string page;
        LONG copies;
        bool excel;
        std::string why;
    } cases[] = {
        {"-5--9,abc", 1, false,
         unread + "「-5--9,abc」を読めません: 「-5--9」はページ番号でも「3-5」のような範囲でもありません"},
        {"3-1", 1, false, unread + "「3-1」を読めません: 範囲の始めが終わりより後ろです"},
        {"0", 1, false, unread + "「0」を読めません: ページ番号は 1 から数えます"},
        {"1,,2", 1, false, unread + "「1,,2」を読めません: 空の項目があります"},
        {std::string(100000, 'x'), 1, false,
         unread + "「" + std::string(64, 'x') +
             "…」を読めません: ページ番号でも「3-5」のような範囲でもありません"},
        // "１" takes two bytes: the next one would end past the 64th.
        {"1,x" + times(50000, "１"), 1, false,
         unread + "「1,x" + times(30, "１") + "…」を読めません: 「x" + times(31, "１") +
             "…」はページ番号でも「3-5」のような範囲でもありません"},
        {"1", 0, false, "部数 (Copies) が 0 です: 1 部以上を指定してください"},
        {"1", -3, false, "部数 (Copies) が -3 です: 1 部以上を指定してください"},
        {"9", 1, true, "印刷するページ「9」はありません: 出力は 2 ページです"},
        {times(50000, "9,") + "9", 1, true,
         "印刷するページ「" + times(32, "9,") + "…」はありません: 出力は 2 ページです"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.substr(0, 16) + " x" + std::to_string(c.copies));
        c_->SetExcelMode(c.excel ? 1 : 0);
        view_->printedPages = "(none)";
        VariantHolder page(MakeVariant(c.page.c_str()));
        EXPECT_EQ(out->DoPrint(MakeMissingArg(), page.get(), MakeVariant(c.copies)), Failure(34));
        const std::string described = TakeErrorDescription();
        ASSERT_LT(described.size(), 512u) << described.substr(0, 512);
        EXPECT_EQ(described, "パラメータエラー\r\n" + c.why);
        EXPECT_EQ(view_->printedPages, "(none)");
        EXPECT_EQ(excel_->outputs, 0);
    }
    out->Release();
}

TEST_F(OutputRules, PrintDefaultsAndPrintJobFailures)
{
    MakePages(1);
    EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(view_->printedPages, "1-9999");
    EXPECT_EQ(view_->printedCopies, 3);
    char pages[] = "2";
    EXPECT_EQ(c_->OutDoPrint(nullptr, pages, 2), S_OK);
    EXPECT_EQ(view_->printedPages, "2");
    EXPECT_EQ(view_->printedCopies, 2);
    // A print job that cannot start is a failure the host hears of.
    view_->printResult = 222;
    EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), Failure(222));
    EXPECT_EQ(ErrorNo(), 222);
    VARIANT_BOOL printing = -1;
    c_->OutGetIsPrint(&printing);
    EXPECT_EQ(printing, 0);
    // Through Excel: its stop and abort become the print's.
    c_->SetExcelMode(1);
    excel_->printResult = 214;
    EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), Failure(218));
    excel_->printResult = 216;
    EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), Failure(219));
}

TEST_F(OutputRules, FileMakesTheWorkbookOncePerTypeAndCopiesOnlyAMadeOne)
{
    MakePages(2);
    const std::string target = (dir_ / "saved.xls").string();
    // FileType 0 is the output's own file type.
    ASSERT_EQ(c_->OutFile(const_cast<char *>(target.c_str()), 0), S_OK);
    EXPECT_EQ(excel_->lastType, 97);
    std::ifstream in(target);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "book 97");
    const std::string second = (dir_ / "again.xls").string();
    ASSERT_EQ(c_->OutFile(const_cast<char *>(second.c_str()), 97), S_OK);
    EXPECT_EQ(excel_->made, 1);
    EXPECT_TRUE(fs::exists(second));
    ASSERT_EQ(c_->OutFile(const_cast<char *>(second.c_str()), 95), S_OK);
    EXPECT_EQ(excel_->made, 2);

    // A target that cannot be written: 214, and the save copy goes.
    const std::string unwritable = (dir_ / "no-such-folder" / "x.xls").string();
    EXPECT_EQ(c_->OutFile(const_cast<char *>(unwritable.c_str()), 95), Failure(214));
    ASSERT_EQ(c_->OutFile(const_cast<char *>(second.c_str()), 95), S_OK);
    EXPECT_EQ(excel_->made, 3);

    // Excel failing: the target is not touched.
    excel_->result = 216;
    const std::string third = (dir_ / "third.xls").string();
    EXPECT_EQ(c_->OutFile(const_cast<char *>(third.c_str()), 2000), Failure(216));
    EXPECT_FALSE(fs::exists(third));
}

TEST_F(OutputRules, CancelDeletesThePagesAndTheSaveCopy)
{
    MakePages(1);
    const std::string target = (dir_ / "saved.xls").string();
    ASSERT_EQ(c_->OutFile(const_cast<char *>(target.c_str()), 0), S_OK);
    auto count = [&] {
        std::error_code ec;
        int n = 0;
        for (auto it = fs::directory_iterator(dir_ / "temp", ec); !ec && it != fs::directory_iterator(); ++it)
            n += it->path().filename().string().rfind("SHR", 0) == 0;
        return n;
    };
    EXPECT_EQ(count(), 2); // the page and the save copy
    EXPECT_EQ(c_->OutCancel2(), S_OK);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(c_->OutFile(const_cast<char *>(target.c_str()), 0), Failure(207));
}

TEST_F(OutputRules, AboutAndThePrimaryVerbShowTheVersionBox)
{
    ui::ScopedMsgBoxResponder responder([](const ui::MsgBoxCall &) { return ui::vbOK; });
    EXPECT_EQ(c_->About(), S_OK);
    IControlEmbedding *embedding = nullptr;
    ASSERT_EQ(c_->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
    EXPECT_EQ(embedding->DoVerb(0), S_OK);
    EXPECT_EQ(embedding->DoVerb(1), S_OK);
    embedding->Release();
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].title, "Report");
    EXPECT_EQ(ui::MsgBoxCalls()[0].text.rfind("Report", 0), 0u);
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

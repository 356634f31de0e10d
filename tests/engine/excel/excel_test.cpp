// The spreadsheet application driven by name, as the engine's save and print roads drive it:
// pages opened, copied into one book with their pictures, saved in both formats, printed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/excel/ExcelServer.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/com/DispatchDriver.h"
#include "platform/com/Variant.h"
#include "platform/text/text.h"
#include "platform/win/SaveJournal.h"
#include "platform/win/clipboard.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/NodesInPlace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace
{

namespace fs = std::filesystem;

// Converts UTF-8 text to code page 932. Every engine call in this file takes sheet names and cell
// text in that encoding, and text::fromCp932 reverses it when names are read back.
std::string Ansi(const char *utf8)
{
    return text::toCp932(utf8);
}

// A page as the engine writes them: a title, a value and a merged range on sheet "台帳".
void MakePage(const std::string &path, const char *title, int version = 97)
{
    // Builds the page through the workbook engine API. Each ASSERT ends only this helper on
    // failure, so the caller carries on with a page that may be incomplete and fails later on its
    // own checks. A negative handle from CreateBookEngine means the book could not be made.
    const int b = CreateBookEngine(path.c_str(), 1, version);
    ASSERT_GE(b, 0);
    ASSERT_EQ(PutSheetNameEngine(b, 0, Ansi("台帳").c_str()), 0);
    ASSERT_EQ(PutStringCell(b, 0, 0, 0, Ansi(title).c_str(), 15), 0);
    ASSERT_EQ(PutDoubleCell(b, 0, 2, 4, 12.5, 15), 0);
    ASSERT_EQ(PutColWidthEngine(b, 0, 0, 3, 1500), 0);
    ASSERT_EQ(WriteBook(b), 0);
}

std::vector<uint8_t> Photo(uint8_t seed)
{
    // The bytes start with the JPEG start-of-image marker and end with the end-of-image marker.
    // The 200 filler bytes wrap modulo 256: with seed 1, i = 20 gives 261, stored as 5. A
    // different seed shifts every filler byte, so Photo(1) and Photo(2) never match each other and
    // each can be counted on its own in a saved file.
    std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0};
    for (int i = 0; i < 200; ++i)
        b.push_back(uint8_t(i * 13 + seed));
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

size_t Occurrences(const std::string &haystack, const std::vector<uint8_t> &needle)
{
    size_t n = 0;
    const std::string what(needle.begin(), needle.end());
    // Overlapping matches are counted too, since each search restarts one byte after the previous
    // hit.
    for (size_t at = haystack.find(what); at != std::string::npos; at = haystack.find(what, at + 1))
        ++n;
    return n;
}

// An object reached by name: members called as a late-bound client calls them.
class Obj
{
  public:
    // Takes over one reference from the caller without AddRef and releases it on destruction. A
    // null pointer stands for a member that could not be reached.
    explicit Obj(IDispatch *d = nullptr) : d_(d) {}
    ~Obj()
    {
        if (d_)
            d_->Release();
    }
    Obj(Obj &&o) noexcept : d_(std::exchange(o.d_, nullptr)) {}
    // Moves by swapping, so the object moved from takes the old pointer and releases it when it
    // dies. Declaring the moves deletes the implicit copies, which keeps one release per
    // reference.
    Obj &operator=(Obj &&o) noexcept
    {
        std::swap(d_, o.d_);
        return *this;
    }
    IDispatch *get() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }

    // A member's own failure comes back as its code, as a client reads it from the exception.
    HRESULT Call(const char *name, std::vector<VARIANT> args = {}, VARIANT *result = nullptr)
    {
        DispatchDriver driver(d_);
        const HRESULT hr = driver.Call(name, std::move(args), result);
        // DISP_E_EXCEPTION only says the member raised an exception. The driver's stored scode is
        // what the member itself reported, so tests compare against E_FAIL directly.
        return hr == DISP_E_EXCEPTION ? driver.LastScode() : hr;
    }
    Obj Child(const char *name, std::vector<VARIANT> args = {}, WORD flags = DISPATCH_PROPERTYGET)
    {
        VariantHolder r;
        DispatchDriver driver(d_);
        DISPID id = 0;
        // An unknown name, a failed invocation or a result that is not an object all yield an
        // empty Obj, which tests check through its bool conversion.
        if (FAILED(driver.IdOf(name, id)) || FAILED(driver.InvokeId(id, flags, std::move(args), &r)) ||
            r.get().vt != VT_DISPATCH)
            return Obj();
        IDispatch *d = r.get().pdispVal;
        // The returned Obj gets its own reference, which its destructor releases, separate from
        // whatever the result holder does with its copy.
        d->AddRef();
        return Obj(d);
    }
    long Long(const char *name)
    {
        VariantHolder r;
        // Gives -1 when the get fails. Otherwise it gives lVal as it stands, without checking the
        // result's type.
        if (FAILED(DispatchDriver(d_).Get(name, &r)))
            return -1;
        return r.get().lVal;
    }
    HRESULT Put(const char *name, const VARIANT &v) { return DispatchDriver(d_).Put(name, v); }
    // A method with one named argument, as "Copy" with "After" is called.
    HRESULT CallNamed(const char *name, const char *argument, VARIANT value)
    {
        // The method name and the argument name are resolved in one GetIDsOfNames call. The first
        // id is the method's, the second the named argument's.
        std::u16string n = text::toUtf16(name), a = text::toUtf16(argument);
        LPOLESTR names[2] = {reinterpret_cast<LPOLESTR>(n.data()), reinterpret_cast<LPOLESTR>(a.data())};
        DISPID ids[2] = {};
        if (HRESULT hr = d_->GetIDsOfNames(IID_NULL, names, 2, 0x800, ids); FAILED(hr))
            return hr;
        // One argument, which is also the single named argument, tagged with that argument's id.
        // The value is not cleared here, so a VT_DISPATCH value keeps borrowing the caller's
        // pointer.
        DISPPARAMS params{&value, &ids[1], 1, 1};
        return d_->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }

  private:
    IDispatch *d_;
};

VARIANT I4(long value)
{
    return MakeVariant(LONG(value));
}

// The VARIANT borrows the Obj's pointer without AddRef. The Obj must therefore outlive the call,
// and the VARIANT must never be cleared, or the reference the Obj holds would be released twice.
VARIANT Dispatch(const Obj &o)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = o.get();
    return v;
}

// Shape sizes and offsets are sent as 4-byte floats, the same type the paste test reads Width and
// Height back as.
VARIANT R4(float f)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = f;
    return v;
}

// Every test gets its own application, temporary folder and fake picture clipboard. Members are
// destroyed in reverse order, so the clipboard bytes and the application go before the folder.
class ExcelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        IDispatch *app = nullptr;
        ASSERT_EQ(excel::CreateApplication(IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
        app_ = Obj(app);
        // Serves the fixture's clipboard_ bytes as a 200 by 150 picture to every Paste. While
        // clipboard_ is empty the reader reports no picture, so a Paste has nothing to place.
        excel::SetPictureClipboardReader([this](std::vector<uint8_t> &bytes, double &w, double &h) {
            if (clipboard_.empty())
                return false;
            bytes = clipboard_;
            w = 200;
            h = 150;
            return true;
        });
    }
    void TearDown() override
    {
        // The reader captures this fixture, so both hooks are cleared before the fixture is
        // destroyed. Otherwise a later test would reach a lambda over a destroyed object.
        excel::SetPictureClipboardReader(nullptr);
        excel::SetPrintService(nullptr);
    }
    std::string Path(const std::string &name) const { return (tmp_.path() / name).string(); }

    // The save road: an output book of one placeholder sheet, each page copied behind its last
    // sheet with its pictures pasted and sized, the placeholder deleted, the book saved.
    HRESULT Assemble(const std::vector<std::string> &pages, const std::vector<std::vector<uint8_t>> &photos,
                     const std::string &target, long format)
    {
        // Steps are checked with EXPECT rather than ASSERT, so the assembly carries on and the
        // SaveAs result still reaches the test.
        Obj books = app_.Child("Workbooks");
        Obj out = books.Child("Add", {}, DISPATCH_METHOD);
        EXPECT_TRUE(out);
        Obj sheets = out.Child("Sheets");
        VARIANT one = I4(1);
        Obj first = sheets.Child("Item", {one});
        // The first sheet takes a name unlike the pages' "台帳". It therefore cannot clash with the
        // copies and can be found by name at the end.
        VariantHolder placeholder(MakeVariant("__WorkSheet66234__"));
        EXPECT_EQ(first.Put("Name", placeholder.get()), S_OK);
        // Deletes the sheet at index 2 until only the placeholder is left. A new book has three
        // sheets, so this runs twice.
        for (long n = sheets.Long("Count"); n > 1; --n) {
            VARIANT two = I4(2);
            EXPECT_EQ(sheets.Child("Item", {two}).Call("Delete"), S_OK);
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            VariantHolder path(MakeVariant(pages[i]));
            Obj page = books.Child("Open", {path.get()}, DISPATCH_METHOD);
            if (!page)
                return E_FAIL;
            if (i == 0) {
                // Styles are merged once, from the first page only, before any sheet is copied.
                EXPECT_EQ(out.Child("Styles").Call("Merge", {Dispatch(page)}), S_OK);
            }
            VariantHolder name(MakeVariant("台帳"));
            Obj pageSheet = page.Child("Sheets").Child("Item", {name.get()});
            EXPECT_TRUE(pageSheet);
            // Each copy goes behind the current last sheet, so the pages end up in the order
            // given.
            VARIANT last = I4(sheets.Long("Count"));
            Obj lastSheet = sheets.Child("Item", {last});
            EXPECT_EQ(pageSheet.CallNamed("Copy", "After", Dispatch(lastSheet)), S_OK);
            VARIANT no = MakeVariantBool(false);
            // The page is closed unsaved right after its sheet is copied. Its copy is the last
            // sheet, found again by the new count.
            EXPECT_EQ(page.Call("Close", {no}), S_OK);
            VARIANT t = I4(sheets.Long("Count"));
            Obj copy = sheets.Child("Item", {t});
            for (const auto &photo : photos) {
                // Each Paste reads clipboard_ through the reader installed in SetUp, so this
                // assignment chooses which photograph the next Paste places.
                clipboard_ = photo;
                VARIANT row = I4(3), column = I4(2);
                // Every photograph on this copy is pasted at row 3, column 2.
                EXPECT_EQ(copy.Child("Cells", {row, column}).Call("Select"), S_OK);
                EXPECT_EQ(copy.Call("Paste"), S_OK);
                Obj shapes = copy.Child("Shapes");
                // The newest shape is the last one, so its index is the shape count right after
                // the paste.
                VARIANT m = I4(shapes.Long("Count"));
                Obj shape = shapes.Child("Item", {m}, DISPATCH_METHOD);
                EXPECT_TRUE(shape);
                // The aspect lock is switched off before Height and Width are set separately. The
                // shape ends 80 wide and 60 high, moved 3 right and 4 down.
                EXPECT_EQ(shape.Put("LockAspectRatio", MakeVariantBool(false)), S_OK);
                EXPECT_EQ(shape.Put("Height", R4(60)), S_OK);
                EXPECT_EQ(shape.Put("Width", R4(80)), S_OK);
                EXPECT_EQ(shape.Call("IncrementLeft", {R4(3)}), S_OK);
                EXPECT_EQ(shape.Call("IncrementTop", {R4(4)}), S_OK);
            }
        }
        // The placeholder is deleted by name only once every page has been copied behind it.
        EXPECT_EQ(sheets.Child("Item", {placeholder.get()}).Call("Delete"), S_OK);
        VariantHolder file(MakeVariant(target));
        VARIANT kind = I4(format);
        // The SaveAs result is kept and returned after all books are closed, so tests can check
        // failure codes while the application has no open books.
        const HRESULT hr = out.Call("SaveAs", {file.get(), kind});
        EXPECT_EQ(books.Call("Close"), S_OK);
        return hr;
    }

    TempFolder tmp_;
    Obj app_;
    std::vector<uint8_t> clipboard_;
};

TEST_F(ExcelTest, ApplicationReportsItsVersionAndRefusesUnknownNames)
{
    VariantHolder version;
    ASSERT_EQ(DispatchDriver(app_.get()).Get("Version", &version), S_OK);
    EXPECT_EQ(Utf8FromBstr(version.get().bstrVal), "8.0");
    EXPECT_EQ(app_.Put("DisplayAlerts", MakeVariantBool(false)), S_OK);
    DISPID id = 0;
    EXPECT_EQ(DispatchDriver(app_.get()).IdOf("Visible", id), DISP_E_UNKNOWNNAME);
    Obj books = app_.Child("Workbooks");
    Obj book = books.Child("Add", {}, DISPATCH_METHOD);
    EXPECT_EQ(book.Child("Sheets").Long("Count"), 3);
    EXPECT_EQ(books.Long("Count"), 1);
    VariantHolder missing(MakeVariant(Path("missing.xls")));
    // A missing file gives an empty Obj instead of a book.
    EXPECT_FALSE(books.Child("Open", {missing.get()}, DISPATCH_METHOD));
    // After Quit, the collection object already held reports no books.
    EXPECT_EQ(app_.Call("Quit"), S_OK);
    EXPECT_EQ(books.Long("Count"), 0);
}

TEST_F(ExcelTest, SavedBookHoldsEveryPageAndEachPictureWhereItWasPlaced)
{
    std::vector<std::string> pages;
    for (const char *title : {"一頁", "二頁", "三頁"}) {
        // Each name is numbered by the vector's size before the push, giving page0.xls, page1.xls
        // and page2.xls.
        pages.push_back(Path(std::string("page") + std::to_string(pages.size()) + ".xls"));
        MakePage(pages.back(), title);
    }
    const std::vector<std::vector<uint8_t>> photos = {Photo(1), Photo(2)};
    const std::string out = Path("ledger.xls");
    // Three pages with two photographs each make six pastes, so each photograph should be stored
    // three times.
    ASSERT_EQ(Assemble(pages, photos, out, excel::kNormalFormat), S_OK);
    const std::string bytes = TempFolder::contents(out);
    // Every page shows both photographs, each by the bytes it was pasted with.
    EXPECT_EQ(Occurrences(bytes, photos[0]), 3u);
    EXPECT_EQ(Occurrences(bytes, photos[1]), 3u);
    const int b = ReadBookEngine(out.c_str());
    ASSERT_GE(b, 0);
    std::vector<std::string> names;
    char name[64] = {};
    // Names are read until GetSheetNameEngine returns a negative value past the last sheet.
    for (int i = 0; GetSheetNameEngine(b, i, name, sizeof name) >= 0; ++i)
        names.push_back(text::fromCp932(name));
    // The first copy keeps "台帳" because the placeholder has another name. The second and third
    // clash with it and get " (2)" and " (3)".
    EXPECT_EQ(names, (std::vector<std::string>{"台帳", "台帳 (2)", "台帳 (3)"}));
    FreeBook(b);
    // Only the saved book is left in the folder: no file of the save's own stays behind.
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(tmp_.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ledger.xls", "page0.xls", "page1.xls", "page2.xls"}));
}

TEST_F(ExcelTest, DualFormatSaveHoldsBothStreamsTheSecondWithoutPictures)
{
    const std::string page = Path("page.xls");
    MakePage(page, "写真");
    const std::string out = Path("both.xls");
    ASSERT_EQ(Assemble({page}, {Photo(7)}, out, excel::kDualFormat), S_OK);
    // The dual-format file must still open in the engine.
    const int b = ReadBookEngine(out.c_str());
    ASSERT_GE(b, 0);
    FreeBook(b);
    const std::string bytes = TempFolder::contents(out);
    // The file's directory names both streams (UTF-16), and the photograph is stored once: in
    // the BIFF8 stream only.
    for (const std::string stream : {"Workbook", "Book"}) {
        std::string wide;
        // Each ASCII character followed by a zero byte gives its UTF-16LE form, so "Book" becomes
        // 8 bytes. The two extra zero bytes end the name, so a longer name beginning with it does
        // not count.
        for (char c : stream)
            wide += std::string{c, '\0'};
        EXPECT_NE(bytes.find(wide + std::string(2, '\0')), std::string::npos) << stream;
    }
    // One copy only: the second stream holds no picture.
    EXPECT_EQ(Occurrences(bytes, Photo(7)), 1u);
}

// A save over a book the user keeps for a few readers replaces its bytes, not who may read it.
TEST_F(ExcelTest, SaveOverABookKeepsItsModeAndLeavesNoFileOfItsOwn)
{
    const std::string page = Path("page.xls");
    MakePage(page, "写真");
    const std::string out = Path("kept.xls");
    // Both formats save onto the same target, recreated before each save as a 5-byte file with
    // mode 0640.
    for (const long format : {excel::kNormalFormat, excel::kDualFormat}) {
        SCOPED_TRACE(format);
        std::ofstream(out) << "older";
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
        ASSERT_EQ(Assemble({page}, {Photo(7)}, out, format), S_OK);
        struct stat info {
        };
        ASSERT_EQ(::stat(out.c_str(), &info), 0);
        // Only the permission bits are compared: the save must keep 0640.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_NE(TempFolder::contents(out), "older");
        // Two entries, page.xls and kept.xls: the save leaves nothing of its own beside the
        // target.
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 2);
    }
}

TEST_F(ExcelTest, FailedSaveLeavesTheOldFileAndNothingElse)
{
    const std::string page = Path("page.xls");
    MakePage(page, "写真");
    const std::string out = Path("kept.xls");
    std::ofstream(out) << "older";
    struct Case {
        const char *what;
        std::string target;
        long format;
        std::string why; // what the save says, in the error information
    } cases[] = {
        {"unknown format", out, 56, ""},
        {"missing folder", Path("no/such/folder/book.xls"), excel::kNormalFormat,
         "フォルダ「" + Path("no/such/folder") +
             "」にブックを書き出せませんでした: No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Neither case pastes photographs. Both must fail with E_FAIL, and the unknown-format case
        // aims at the existing file without changing it.
        EXPECT_EQ(Assemble({page}, {}, c.target, c.format), E_FAIL);
        // The description taken after each save must equal the case's why: empty for the unknown
        // format, naming the unwritable folder otherwise.
        EXPECT_EQ(TakeErrorDescription(), c.why);
    }
    // A page that vanished between opening and saving fails the save, not the old file.
    Obj books = app_.Child("Workbooks");
    VariantHolder path(MakeVariant(page));
    Obj opened = books.Child("Open", {path.get()}, DISPATCH_METHOD);
    ASSERT_TRUE(opened);
    // The page's file is deleted while its book stays open, so SaveAs must fail with the book
    // still in memory.
    fs::remove(page);
    VariantHolder file(MakeVariant(out));
    EXPECT_EQ(opened.Call("SaveAs", {file.get()}), E_FAIL);
    // The target keeps its five bytes. The folder holds only kept.xls, since page.xls was deleted.
    EXPECT_EQ(TempFolder::contents(out), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 1);
}

// A save aimed at what is no file (a pipe nobody reads, a socket's node) builds nothing and fails
// saying what stands there, which is the same node afterwards.
TEST_F(ExcelTest, ASaveOntoAPipeOrASocketBuildsNothingAndSaysWhatStandsThere)
{
    const std::string page = Path("page.xls");
    MakePage(page, "写真");
    ASSERT_TRUE(MakePipe(Path("pipe.xls")));
    ASSERT_TRUE(MakeSocketNode(Path("socket.xls")));
    const std::pair<const char *, std::string> cases[] = {{"pipe.xls", "名前付きパイプ"},
                                                          {"socket.xls", "ソケット"}};
    for (const auto &[name, kind] : cases) {
        SCOPED_TRACE(name);
        const std::string target = Path(name);
        // Records the node standing at the target before the save, so the check after it can tell
        // the node was not replaced by a file.
        const NodeAt before(target);
        // A reader on pipe.xls is armed for up to ten seconds in both cases. Came() must stay
        // false, and a failure is reported as the save having waited on the pipe.
        LateReader reader(Path("pipe.xls"), std::chrono::seconds(10));
        EXPECT_EQ(Assemble({page}, {Photo(7)}, target, excel::kDualFormat), E_FAIL);
        EXPECT_FALSE(reader.Came()) << "the save waited on the pipe";
        // The message names the kind of node, named pipe or socket, followed by the full target
        // path.
        EXPECT_EQ(TakeErrorDescription(), "保存先はファイルではなく、" + kind + "です: " + target);
        EXPECT_EQ(NodeAt(target), before);
    }
    // After both cases the folder holds the page and the two nodes, with no file built for either
    // save.
    EXPECT_EQ(TempFolder::entries(tmp_.path()),
              (std::vector<std::string>{"page.xls", "pipe.xls", "socket.xls"}));
}

// A save killed at any moment, in either format, leaves nothing beside its target once the next
// start has cleaned up: every file the save makes there, the workbook writer's own new files
// beside the save's included, is named in a save journal before it is made. The saves run one
// after another in a child process, killed at moments spread over a few saves.
TEST_F(ExcelTest, ASaveKilledAtAnyMomentLeavesNothingAfterTheNextStart)
{
    // Points the engine's temporary folder at a private subfolder while the test runs, keeping its
    // files out of the folder whose entries are checked.
    const ScopedEnv engine("SHELTRA_TEMP_DIR", Path("private"));
    const std::string page = Path("page.xls");
    MakePage(page, "写真");
    const fs::path folder = tmp_.path() / "out";
    fs::create_directory(folder);
    // The target sits alone in its own folder, so any other entry there after cleanup was left by
    // a save.
    const std::string target = (folder / "台帳.xls").string();
    int leftBehind = 0;
    for (int kill = 0; kill < 12; ++kill) {
        // Odd kills use the dual format and even kills the normal one, so each format is killed
        // six times.
        const long format = kill % 2 ? excel::kDualFormat : excel::kNormalFormat;
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        // The child saves in an endless loop and never returns; only the parent's SIGKILL ends it.
        if (saver == 0)
            for (;;)
                Assemble({page}, {Photo(7)}, target, format);
        // Waits 20 + 7 × kill milliseconds, from 20 ms at kill 0 to 97 ms at kill 11, so the kill
        // lands at different points in the run of saves.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * kill));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        // Counts kills that left more than the target before cleanup. This figure is only printed;
        // the check below runs after cleanup.
        leftBehind += TempFolder::entries(folder).size() > 1;
        // Removes what the journals of killed saves name, as the next start would.
        win::RemoveKilledSavesFiles();
        std::vector<std::string> left = TempFolder::entries(folder);
        std::erase(left, "台帳.xls");
        // After cleanup nothing may remain except 台帳.xls, if it exists at all.
        EXPECT_EQ(left, std::vector<std::string>{}) << "killed at " << kill;
    }
    std::printf("%d of 12 kills left files beside the target\n", leftBehind);
}

TEST_F(ExcelTest, CopiesTakeTheLowestFreeNumberAfterSheetsAreDeletedOrRenamed)
{
    const std::string page = Path("page.xls");
    MakePage(page, "一頁");
    Obj books = app_.Child("Workbooks");
    Obj out = books.Child("Add", {}, DISPATCH_METHOD);
    Obj sheets = out.Child("Sheets");
    VariantHolder path(MakeVariant(page));
    Obj opened = books.Child("Open", {path.get()}, DISPATCH_METHOD);
    ASSERT_TRUE(opened);
    VariantHolder ledger(MakeVariant("台帳"));
    Obj source = opened.Child("Sheets").Child("Item", {ledger.get()});
    ASSERT_TRUE(source);
    // sheet finds an output sheet by name. copy puts the source sheet behind the last sheet and
    // returns the name the copy got. rename sets a sheet's name and returns the HRESULT.
    auto sheet = [&](const char *name) {
        VariantHolder n(MakeVariant(name));
        return sheets.Child("Item", {n.get()});
    };
    auto copy = [&] {
        Obj last = sheets.Child("Item", {I4(sheets.Long("Count"))});
        EXPECT_EQ(source.CallNamed("Copy", "After", Dispatch(last)), S_OK);
        VariantHolder name;
        EXPECT_EQ(DispatchDriver(sheets.Child("Item", {I4(sheets.Long("Count"))}).get()).Get("Name", &name),
                  S_OK);
        return Utf8FromBstr(name.get().bstrVal);
    };
    auto rename = [&](const char *from, const char *to) {
        VariantHolder n(MakeVariant(to));
        return sheet(from).Put("Name", n.get());
    };
    // The first copy keeps "台帳", and the next three are numbered 2 to 4.
    for (const char *expected : {"台帳", "台帳 (2)", "台帳 (3)", "台帳 (4)"})
        EXPECT_EQ(copy(), expected);
    // Each step frees or takes names; the copy after it takes the lowest number free.
    struct Step {
        const char *what;
        std::function<HRESULT()> change;
        bool done;
        const char *nextCopy;
    } steps[] = {
        {"delete (2)", [&] { return sheet("台帳 (2)").Call("Delete"); }, true, "台帳 (2)"},
        {"rename (3) away", [&] { return rename("台帳 (3)", "控え"); }, true, "台帳 (3)"},
        {"take a name in use", [&] { return rename("控え", "SHEET1"); }, false, "台帳 (5)"},
        {"rename (4) to its own name", [&] { return rename("台帳 (4)", "台帳 (4)"); }, true, "台帳 (6)"},
        {"rename into the numbers", [&] { return rename("控え", "台帳 (7)"); }, true, "台帳 (8)"},
        {"rename (5) beyond them", [&] { return rename("台帳 (5)", "台帳 (20)"); }, true, "台帳 (5)"},
    };
    // The steps trace as follows. Deleting (2) frees 2, so the copy takes (2). Renaming (3) away
    // frees 3. The refused rename keeps 控え, so with 2, 3 and 4 taken the copy gets 5. Renaming (4)
    // to itself frees nothing, giving 6. 控え becoming (7) makes the next copy 8. Moving (5) to (20)
    // frees 5.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Only success or failure is compared against done, before the name of the next copy is
        // checked.
        EXPECT_EQ(SUCCEEDED(s.change()), s.done);
        EXPECT_EQ(copy(), s.nextCopy);
    }
    EXPECT_EQ(opened.Call("Close", {MakeVariantBool(false)}), S_OK);
}

TEST_F(ExcelTest, PrintOutHandsOneRequestWithEverythingTheSheetWasGiven)
{
    const std::string page = Path("page.xls");
    MakePage(page, "印刷");
    std::vector<excel::PrintRequest> requests;
    Obj books = app_.Child("Workbooks");
    VariantHolder path(MakeVariant(page));
    Obj book = books.Child("Open", {path.get()}, DISPATCH_METHOD);
    Obj sheet = book.Child("Sheets").Child("Item", {I4(1)});
    EXPECT_EQ(sheet.Call("Select", {MakeVariantBool(true)}), S_OK);
    // Paste, PageSetup and PrintOut all go through the active sheet, reached after selecting sheet
    // 1.
    Obj active = book.Child("ActiveSheet");
    // The photograph is pasted at row 2, column 3.
    clipboard_ = Photo(3);
    EXPECT_EQ(active.Child("Cells", {I4(2), I4(3)}).Call("Select"), S_OK);
    EXPECT_EQ(active.Call("Paste"), S_OK);
    Obj setup = active.Child("PageSetup");
    EXPECT_EQ(setup.Put("FirstPageNumber", I4(4)), S_OK);
    VariantHolder header(MakeVariant("&P 頁"));
    EXPECT_EQ(setup.Put("CenterHeader", header.get()), S_OK);
    VariantHolder printer(MakeVariant("cups-pdf"));
    // Without a print service there is nothing to print with.
    EXPECT_EQ(active.Call("PrintOut", {I4(2), I4(3), I4(2), MakeVariantBool(false), printer.get()}), E_FAIL);
    excel::SetPrintService([&](const excel::PrintRequest &r) {
        requests.push_back(r);
        return S_OK;
    });
    // The same five arguments now reach the service as one request. The fields checked below hold
    // them as from 2, to 3, copies 2 and the printer name.
    EXPECT_EQ(active.Call("PrintOut", {I4(2), I4(3), I4(2), MakeVariantBool(false), printer.get()}), S_OK);
    ASSERT_EQ(requests.size(), 1u);
    const excel::PrintRequest &r = requests[0];
    EXPECT_EQ(r.path, page);
    // The sheet is identified by zero-based index: Item 1 becomes 0.
    EXPECT_EQ(r.sheet, 0);
    EXPECT_EQ(r.from, 2);
    EXPECT_EQ(r.to, 3);
    EXPECT_EQ(r.copies, 2);
    EXPECT_EQ(r.firstPageNumber, 4);
    // Index 1 holds the centre header just set. headerFooterSet marks the sections that were
    // given, and index 0 stays unset.
    EXPECT_EQ(r.headersFooters[1], "&P 頁");
    EXPECT_TRUE(r.headerFooterSet[1]);
    EXPECT_FALSE(r.headerFooterSet[0]);
    EXPECT_EQ(r.printer, "cups-pdf");
    // The pasted picture travels in the request with its bytes and the cell (2, 3) it was pasted
    // at. It also stays on the sheet after printing.
    ASSERT_EQ(r.pictures.size(), 1u);
    EXPECT_EQ(r.pictures[0].bytes, Photo(3));
    EXPECT_EQ(r.pictures[0].row, 2);
    EXPECT_EQ(r.pictures[0].column, 3);
    EXPECT_EQ(active.Child("Shapes").Long("Count"), 1);

    // The book the printing reads: the sheet with its number and header, the texts in the
    // engine's code page, the pictures left to the printing.
    const std::string printed = Path("printed.xls");
    ASSERT_EQ(excel::WritePrintBook(r, printed), S_OK);
    const int b = ReadBookEngine(printed.c_str());
    ASSERT_GE(b, 0);
    char name[64] = {};
    ASSERT_GE(GetSheetNameEngine(b, 0, name, sizeof name), 0);
    EXPECT_EQ(text::fromCp932(name), "台帳");
    // The request keeps the sheet name as code page 932 bytes, while its path stays UTF-8.
    EXPECT_EQ(r.sheetName, Ansi("台帳"));
    int32_t orientation = 0, scale = 0, fitWidth = 0, fitHeight = 0, paper = 0, quality = 0, first = 0,
            fit = 0;
    GetPageMode2Engine(b, 0, &orientation, &scale, &fitWidth, &fitHeight, &paper, &quality, &first, &fit);
    EXPECT_EQ(first, 4);
    char head[513] = {}, foot[513] = {};
    ASSERT_EQ(GetHeadFootEngine(b, 0, head, foot), 0);
    // The header is stored with &C before the given text, so the search looks for "&C&P 頁"
    // anywhere in it.
    EXPECT_NE(text::fromCp932(head).find("&C&P 頁"), std::string::npos) << text::fromCp932(head);
    int32_t shapes = -1;
    GetShapeCntEngine(b, 0, &shapes);
    // No shapes: the pictures are not written into this book.
    EXPECT_EQ(shapes, 0);
    FreeBook(b);
}

TEST_F(ExcelTest, PasteTakesTheProcessClipboardWhenNoReaderIsInstalled)
{
    // With no reader installed, Paste takes the process clipboard. It is emptied first, so the
    // first Paste finds nothing.
    excel::SetPictureClipboardReader(nullptr);
    Obj book = app_.Child("Workbooks").Child("Add", {}, DISPATCH_METHOD);
    Obj sheet = book.Child("ActiveSheet");
    win::EmptyClipboard();
    EXPECT_EQ(sheet.Call("Paste"), E_FAIL);
    // A picture the engine cannot place is refused as well.
    win::SetClipboardPicture({win::ClipFormat::EnhMetafile, {1, 2, 3}, 2540, 2540});
    EXPECT_EQ(sheet.Call("Paste"), E_FAIL);
    // Sizes are in hundredths of a millimetre: 5080 is two inches and 2540 one. At 72 points per
    // inch the shape comes out 144 by 72.
    win::SetClipboardPicture({win::ClipFormat::Jpeg, Photo(9), 5080, 2540});
    EXPECT_EQ(sheet.Call("Paste"), S_OK);
    Obj shapes = sheet.Child("Shapes");
    ASSERT_EQ(shapes.Long("Count"), 1);
    Obj shape = shapes.Child("Item", {I4(1)}, DISPATCH_METHOD);
    VariantHolder width, height;
    ASSERT_EQ(DispatchDriver(shape.get()).Get("Width", &width), S_OK);
    ASSERT_EQ(DispatchDriver(shape.get()).Get("Height", &height), S_OK);
    EXPECT_FLOAT_EQ(width.get().fltVal, 144);
    EXPECT_FLOAT_EQ(height.get().fltVal, 72);
    // Emptied again so no picture stays on the process clipboard for later tests.
    win::EmptyClipboard();
}

// Each corpus book the engine opens, taken as a page and saved through the application's objects
// as the save road saves pages: an outside reader finds its first sheet's values in the saved book,
// none lost, none changed. A book the engine refuses is counted and named, never a crash.
TEST_F(ExcelTest, CorpusBooksSavedAsPagesKeepEveryValue)
{
    const fs::path corpus = fs::path(KESMAR_CORPUS_DIR) / "xls";
    // Skipped when the corpus folder is absent.
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file() && entry.path().extension() == ".xls")
            files.push_back(entry.path());
    // Sorted so books are processed and reported in a fixed order.
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> refused;
    Obj books = app_.Child("Workbooks");
    for (const fs::path &file : files) {
        Obj out = books.Child("Add", {}, DISPATCH_METHOD);
        ASSERT_TRUE(out);
        Obj sheets = out.Child("Sheets");
        // This builds the same output book as Assemble. Here the page's first sheet is copied
        // whatever its name, behind sheet 1, the placeholder.
        VariantHolder placeholder(MakeVariant("__WorkSheet66234__"));
        ASSERT_EQ(sheets.Child("Item", {I4(1)}).Put("Name", placeholder.get()), S_OK);
        for (long n = sheets.Long("Count"); n > 1; --n)
            ASSERT_EQ(sheets.Child("Item", {I4(2)}).Call("Delete"), S_OK);
        VariantHolder path(MakeVariant(file.string()));
        Obj page = books.Child("Open", {path.get()}, DISPATCH_METHOD);
        HRESULT hr = E_FAIL;
        if (page) {
            EXPECT_EQ(out.Child("Styles").Call("Merge", {Dispatch(page)}), S_OK);
            Obj first = page.Child("Sheets").Child("Item", {I4(1)});
            ASSERT_TRUE(first) << file;
            ASSERT_EQ(first.CallNamed("Copy", "After", Dispatch(sheets.Child("Item", {I4(1)}))), S_OK)
                << file;
            EXPECT_EQ(page.Call("Close", {MakeVariantBool(false)}), S_OK);
            EXPECT_EQ(sheets.Child("Item", {placeholder.get()}).Call("Delete"), S_OK);
            // Copies are numbered by the count saved so far, so a failed save's name is reused by
            // the next book.
            const std::string target = Path("copy" + std::to_string(saved.size()) + ".xls");
            VariantHolder name(MakeVariant(target));
            hr = out.Call("SaveAs", {name.get(), I4(excel::kNormalFormat)});
            if (hr == S_OK)
                saved.emplace_back(file.string(), target);
        }
        // Only S_OK or E_FAIL are accepted. A refusal is recorded with " (open)" when the book did
        // not open and " (save)" when SaveAs failed.
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << file << " " << hr;
        if (hr != S_OK)
            refused.push_back(fs::relative(file, corpus).string() + (page ? " (save)" : " (open)"));
        // All books are closed after each file, so every iteration starts from an empty
        // collection.
        ASSERT_EQ(books.Call("Close"), S_OK);
    }
    std::string names;
    for (const std::string &r : refused)
        names += "\n  " + r;
    std::printf("%zu corpus books: %zu saved, %zu refused:%s\n", files.size(), saved.size(), refused.size(),
                names.c_str());
    // More than 150 books must have been saved.
    EXPECT_GT(saved.size(), 150u);
    // The read-back needs python3 with the xlrd module. Without it the test is skipped after the
    // saves themselves were checked.
    if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
        GTEST_SKIP() << "no xlrd: the saved books were not read back";
    // One line per saved book: the source path, a tab, then the copy's path.
    std::ofstream list(Path("list.txt"));
    for (const auto &[source, copy] : saved)
        list << source << "\t" << copy << "\n";
    list.close();
    const std::string report =
        CommandOutput("/usr/bin/python3 " KESMAR_SOURCE_DIR "/tests/engine/excel/corpus_values.py '" +
                      Path("list.txt") + "' 2>&1");
    std::printf("%s", report.c_str());
    // The report must say it checked exactly as many books as were saved, with zero bad.
    EXPECT_NE(report.find("checked " + std::to_string(saved.size()) + " bad 0 "), std::string::npos)
        << report;
}

} // namespace

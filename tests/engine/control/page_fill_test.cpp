// The control's page fill on its quick road: page books named in the private folder without a
// file made and deleted per page, the folder looked up once per output and again when it went
// away, view sheets made when the view is first asked for, and ASCII names taken as they are.
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/PageFiles.h"
#include "engine/control/viewer/ControlView.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "platform/com/Variant.h"
#include "platform/text/text.h"
#include "platform/win/win.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

TEST(PageFillText, AsciiIsTakenAsItIsAndEverythingElseConverted)
{
    struct Case {
        const char16_t *text;
        std::string lenient;
        std::optional<std::string> strict;
    };
    const std::string kanji = text::toCp932("台帳");
    const Case cases[] = {
        {u"", "", ""},
        {u"**koumoku11", "**koumoku11", "**koumoku11"},
        {u"A1:B2 \x7f", "A1:B2 \x7f", "A1:B2 \x7f"},
        {u"台帳", kanji, kanji},
        {u"**台帳", "**" + kanji, "**" + kanji},
        // No CP932 character: a value takes "?", a name is refused.
        {u"A\u00e9", "A?", std::nullopt},
        // The text ends at the first NUL, converted or not.
        {u"AB\0C", "AB", "AB"},
        {u"台\0C", text::toCp932("台"), text::toCp932("台")},
    };
    for (const Case &c : cases) {
        const std::string shown = text::fromUtf16(c.text);
        EXPECT_EQ(AnsiLenient(c.text), c.lenient) << shown;
        EXPECT_EQ(AnsiStrict(c.text), c.strict) << shown;
    }
    EXPECT_EQ(AnsiLenient(nullptr), "");
    EXPECT_EQ(AnsiStrict(nullptr), std::optional<std::string>(""));
}

class PageFillFolder : public ::testing::Test
{
  protected:
    void SetUp() override { ::setenv("SHELTRA_TEMP_DIR", private_.c_str(), 1); }
    void TearDown() override { ::unsetenv("SHELTRA_TEMP_DIR"); }
    TempFolder tmp_;
    fs::path private_ = tmp_.path() / "private";
};

TEST_F(PageFillFolder, NamesAreNewPrivateScratchNamesAndNoFileIsMade)
{
    PageFolder folder;
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const std::string name = folder.NewName();
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(fs::path(name).parent_path(), private_);
        // The engine tells its unflushed scratch books by this, and the purge finds leftovers by it.
        EXPECT_TRUE(win::IsPrivateTempFile(name)) << name;
        EXPECT_FALSE(fs::exists(name)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 3u);
    // Another output's folder keeps the process's count going: no name comes twice.
    folder.Forget();
    EXPECT_FALSE(names.contains(folder.NewName()));

    // A place where no folder can be made gives no name.
    std::ofstream(tmp_.path() / "plain") << "a file, not a folder";
    ::setenv("SHELTRA_TEMP_DIR", (tmp_.path() / "plain" / "private").c_str(), 1);
    PageFolder none;
    EXPECT_EQ(none.NewName(), "");
}

TEST_F(PageFillFolder, AFolderThatWentAwayOrWasOpenedToOthersIsLookedUpAgain)
{
    PageFolder folder;
    ASSERT_EQ(fs::path(folder.NewName()).parent_path(), private_);
    fs::remove_all(private_);
    EXPECT_EQ(fs::path(folder.NewName()).parent_path(), private_);
    EXPECT_TRUE(fs::is_directory(private_)) << "made again, as at the first page";

    // Opened to others: the full look-up answers, which never hands out such a folder as it is.
    fs::permissions(private_, fs::perms::all);
    if (!folder.NewName().empty()) {
        EXPECT_EQ(fs::status(private_).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
    }
}

// The control with its own view, filling pages of the ledger template.
class PageFillControl : public PageFillFolder
{
  protected:
    void SetUp() override
    {
        PageFillFolder::SetUp();
        fs::copy_file(fs::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls",
                      tmp_.path() / "Morlake.xls");
        ASSERT_EQ(SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&c_)), S_OK);
        control_ = static_cast<SheltraControl *>(c_);
        ASSERT_EQ(c_->GetXlsCanvas(&canvas_), S_OK);
        BSTR name = BstrFromUtf8((tmp_.path() / "Morlake.xls").string());
        ASSERT_EQ(c_->put_FileName(name), S_OK);
        SysFreeString(name);
    }
    void TearDown() override
    {
        c_->Release();
        PageFillFolder::TearDown();
    }
    HRESULT Begin()
    {
        std::string sheet = text::toCp932("台帳"), pages = "1";
        return c_->PageBegin(sheet.data(), pages.data());
    }
    void Cell(const char *name)
    {
        BSTR cell = BstrFromUtf8(name);
        IXlsCell *object = nullptr;
        ASSERT_EQ(c_->get_Cell(cell, none_, none_, &object), S_OK);
        SysFreeString(cell);
        object->Release();
    }
    // Writes `text` at the cell or variable `name`: the member's result.
    HRESULT PutText(const char *name, const char *text)
    {
        BSTR cell = BstrFromUtf8(name);
        IXlsCell *object = nullptr;
        const HRESULT got = c_->get_Cell(cell, none_, none_, &object);
        SysFreeString(cell);
        if (FAILED(got))
            return got;
        const VARIANT value = MakeVariant(text);
        const HRESULT put = object->put_Value(value);
        VARIANT copy = value;
        VariantClear(&copy);
        object->Release();
        return put;
    }
    // The message of the control's error number alone.
    std::string NumbersMessage() const
    {
        BSTR text = nullptr;
        c_->get_ErrorMessage(&text);
        std::string message = Utf8FromBstr(text);
        SysFreeString(text);
        return message;
    }
    std::set<std::string> PageBooks() const
    {
        std::set<std::string> books;
        if (fs::exists(private_))
            for (const auto &entry : fs::directory_iterator(private_))
                if (entry.path().filename().string().starts_with("SHR") && entry.file_size() > 0)
                    books.insert(entry.path().filename().string());
        return books;
    }
    view::XlsView &Model()
    {
        IXlsView *view = nullptr; // the control's own pointer: no reference of ours
        c_->GetXlsView(&view);
        return static_cast<ControlView *>(view)->View();
    }
    ISheltra *c_ = nullptr;
    SheltraControl *control_ = nullptr;
    IXlsCanvas *canvas_ = nullptr;
    const VARIANT none_ = MakeMissingArg();
};

TEST_F(PageFillControl, APageAfterThePrivateFolderWentAwayIsMadeInTheFolderMadeAgain)
{
    ASSERT_EQ(c_->StartFile(), S_OK);
    ASSERT_EQ(Begin(), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    EXPECT_EQ(PageBooks().size(), 1u);
    fs::remove_all(private_);
    ASSERT_EQ(Begin(), S_OK);
    Cell("**sekou");
    ASSERT_EQ(c_->PageEnd(), S_OK);
    EXPECT_EQ(PageBooks().size(), 1u) << "the second page's book, in the folder made again";
}

TEST_F(PageFillControl, CanvasItemsStayWithTheirPageWhenTheViewSheetsAreMadeLater)
{
    ASSERT_EQ(c_->StartFile(), S_OK);
    for (int page = 1; page <= 3; ++page) {
        ASSERT_EQ(Begin(), S_OK) << page;
        if (page == 2) {
            Cell("A1");
            ASSERT_EQ(canvas_->MoveTo(1, 1, none_), S_OK);
            ASSERT_EQ(canvas_->LineTo(5, 5, none_, none_, none_, none_, none_), S_OK);
            Cell("C3");
            ASSERT_EQ(canvas_->MoveTo(2, 2, none_), S_OK);
        }
        ASSERT_EQ(c_->PageEnd(), S_OK) << page;
    }
    EXPECT_EQ(PageBooks().size(), 3u);
    view::XlsView &view = Model();
    ASSERT_EQ(view.sheetCount, 3);
    EXPECT_EQ(view.sheets[0]->canvasGroups.Count(), 0);
    EXPECT_EQ(view.sheets[1]->canvasGroups.Count(), 2);
    EXPECT_EQ(view.sheets[2]->canvasGroups.Count(), 0);
    EXPECT_EQ(view.currentSheet, view.sheets[2].get()) << "the last page's sheet, as after its Page.Begin";

    // A new output drops the sheets, made or not, and its pages get fresh ones.
    ASSERT_EQ(c_->StartFile(), S_OK);
    ASSERT_EQ(Begin(), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    ASSERT_EQ(Begin(), S_OK);
    Cell("A1");
    ASSERT_EQ(canvas_->MoveTo(1, 1, none_), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    EXPECT_EQ(&Model(), &view);
    EXPECT_EQ(view.sheetCount, 2);
    EXPECT_EQ(view.sheets[0]->canvasGroups.Count(), 0);
    EXPECT_EQ(view.sheets[1]->canvasGroups.Count(), 1);
}

// A private folder the engine refuses (here one others may enter) stops every page, and the
// failure names the folder and what is wrong with it after the number's message.
TEST_F(PageFillControl, APageInAFolderTheEngineRefusesNamesTheFolderAndWhy)
{
    fs::create_directories(private_);
    fs::permissions(private_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(c_->StartFile(), S_OK);
    EXPECT_EQ(Begin(), static_cast<HRESULT>(0xA0000001u));
    const std::string said = TakeErrorDescription();
    EXPECT_EQ(said.rfind("ファイルがオープンできない\r\n一時ファイルのフォルダを使えません: ", 0), 0u)
        << said;
    EXPECT_NE(said.find(private_.string() + " is open to others (mode 0755)"), std::string::npos) << said;
    EXPECT_TRUE(PageBooks().empty());
}

// A damaged template is named with what is wrong with it, in the words xlsview uses, after
// whichever number the failure brought: the book that cannot be opened at Page.Begin, or the
// variable that a sheet cut short no longer holds. A sound template's failures say no more.
TEST_F(PageFillControl, ADamagedTemplateIsNamedWithWhatIsWrongWithIt)
{
    const fs::path book = tmp_.path() / "Morlake.xls";
    std::string bytes;
    {
        std::ifstream in(book, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first worksheet's BOF (BIFF8, worksheet): the record after it gets a length no record has.
    const std::string sheetBof("\x09\x08\x10\x00\x00\x06\x10\x00", 8);
    const std::size_t bof = bytes.find(sheetBof);
    ASSERT_NE(bof, std::string::npos);
    std::string longRecord = bytes;
    longRecord[bof + 22] = longRecord[bof + 23] = '\xFF';
    struct Case {
        const char *name;
        std::string content;
        HRESULT begun;   // a book that opens fails at its first variable
        std::string why; // after the number's message and the template's path
    } cases[] = {
        {"cut short", bytes.substr(0, 6000), static_cast<HRESULT>(0xA0000001u),
         ": truncated: the file ends before the sectors its compound file's tables hold"},
        {"no workbook", "not a workbook\n", static_cast<HRESULT>(0xA0000001u),
         ": not a BIFF5/8 workbook: the file is no compound file"},
        {"a record too long", longRecord, S_OK,
         ": damaged workbook stream: a record at byte 2525 of sheet \"台帳\" claims 65535 bytes, more than "
         "any record holds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(book, std::ios::binary | std::ios::trunc) << c.content;
        ASSERT_EQ(c_->StartFile(), S_OK);
        const HRESULT begun = Begin();
        ASSERT_EQ(begun, c.begun);
        if (begun == S_OK) {
            EXPECT_TRUE(FAILED(PutText("**koumoku11", "x")));
        }
        EXPECT_EQ(TakeErrorDescription(), NumbersMessage() + "\r\n" + book.string() + c.why);
        if (begun == S_OK) {
            EXPECT_EQ(c_->PageEnd(), S_OK);
        }
    }
    std::ofstream(book, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(c_->StartFile(), S_OK);
    ASSERT_EQ(Begin(), S_OK);
    EXPECT_EQ(PutText("**nothing", "x"), static_cast<HRESULT>(0xA0000025u));
    EXPECT_EQ(TakeErrorDescription(), NumbersMessage());
    EXPECT_EQ(c_->PageEnd(), S_OK);
}

// An error procedure that starts another output while it hears a damaged template's failure
// leaves the failure what is wrong with its template, though the new output forgot it.
void StartAnother(LONG *, HANDLE_PTR lParam)
{
    reinterpret_cast<ISheltra *>(lParam)->StartCreate(97);
}

TEST_F(PageFillControl, AHandlerStartingAnotherOutputLeavesTheFailureItsTemplatesFault)
{
    const fs::path book = tmp_.path() / "Morlake.xls";
    std::ofstream(book, std::ios::binary | std::ios::trunc) << "not a workbook\n";
    ASSERT_EQ(c_->StartFile(), S_OK);
    c_->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&StartAnother), reinterpret_cast<HANDLE_PTR>(c_));
    EXPECT_EQ(Begin(), static_cast<HRESULT>(0xA0000001u));
    c_->SetOnErrorProc(0, 0);
    EXPECT_EQ(TakeErrorDescription(), NumbersMessage() + "\r\n" + book.string() +
                                          ": not a BIFF5/8 workbook: the file is no compound file");
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

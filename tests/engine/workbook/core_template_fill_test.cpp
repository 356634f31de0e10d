// A real template (the photo-ledger page made by LibreOffice) opened with an output, filled at
// its variables, closed, and read back by the engine and by xlrd.
#include "tests/engine/workbook/core_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/VariableTable.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/win/win.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;

namespace
{

// Tests skip when this file is absent. SetUp copies it so that no test writes to the checkout's
// own file.
const std::string kTemplate = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";

// Lists every stream of the compound file, except Workbook and Book, with its bytes. A file that
// fails to open gives an empty list. A stream that fails to open keeps its name with no bytes, so
// a comparison still sees it.
std::vector<std::pair<std::string, std::vector<uint8_t>>> OtherStreams(const std::string &path)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    CompoundFile file;
    if (file.Open(path, false) != CfbStatus::Ok)
        return out;
    auto root = file.Root();
    for (const auto &e : root->Elements()) {
        if (e.name == "Workbook" || e.name == "Book")
            continue;
        std::unique_ptr<CompoundStream> s;
        if (root->OpenStream(e.name, s) != CfbStatus::Ok) {
            out.push_back({e.name, {}});
            continue;
        }
        std::vector<uint8_t> bytes(size_t(s->Size()));
        if (!bytes.empty())
            s->Read(bytes.data(), uint32_t(bytes.size()));
        out.push_back({e.name, bytes});
    }
    return out;
}

} // namespace

class CoreTemplateFill : public BookTest
{
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kTemplate))
            GTEST_SKIP() << "template not in the checkout";
        tpl_ = Path("template.xls");
        std::filesystem::copy_file(kTemplate, tpl_);
    }
    std::string tpl_;
};

TEST_F(CoreTemplateFill, VariablesAreFoundOnEverySheetAndBlankedInTheOutput)
{
    const std::string out = Path("page.xls");
    const int b = OpenBookEngine(tpl_.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    BookData *book = BookAt(b);
    ASSERT_NE(book, nullptr);
    // 2 + 3 x (1 + 16) places on each of the two sheets.
    EXPECT_EQ(book->variables->Count(), 2 * 53);
    EXPECT_EQ(book->sheetCount, 2);
    for (int sheet = 0; sheet < 2; ++sheet) {
        // Both sheets carry the same markers at the same cells: **sekou at column 0, row 1, and
        // **shousai38 at column 2, row 28.
        CellPosition at{};
        ASSERT_EQ(FindVariableCell(b, sheet, "**SEKOU", &at), 0) << "names ignore ASCII case";
        EXPECT_EQ(at.column, 0);
        EXPECT_EQ(at.row, 1);
        ASSERT_EQ(FindVariableCell(b, sheet, "**shousai38", &at), 0);
        EXPECT_EQ(at.column, 2);
        EXPECT_EQ(at.row, 28);
    }
    CellPosition at{};
    // A name with one star gets the same -37 as a name the template does not hold.
    EXPECT_EQ(FindVariableCell(b, 0, "*sekou", &at), -37);
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(CoreTemplateFill, FilledPageKeepsEverythingElseAndOtherStreams)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const std::string out = Path("page.xls");
    const int b = OpenBookEngine(tpl_.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    // The output book is in slot b and its template in slot b + 1. Closing the page releases both,
    // as the loop over every slot checks.
    EXPECT_EQ(BookAt(b + 1) != nullptr, true) << "the template's read-only book sits beside it";
    // Strings go in converted to the ANSI code page, and xlrd gives them back as Unicode in the
    // dump.
    const std::string company = Utf8ToAnsi("山田建設株式会社");
    // The value lands in the marker's cell. **sekou was found at column 0, row 1 of sheet 0, so it
    // shows as 0|1|0|1: sheet, row, column, then type 1 for text.
    ASSERT_EQ(PutVariableString(b, 0, "**sekou", 0, 0, company.c_str()), 0);
    ASSERT_EQ(PutVariableString(b, 0, "**genba", 0, 0, "Site A"), 0);
    // A long is written as a number, type 2, so xlrd reads 1234 as 1234.0.
    ASSERT_EQ(PutVariableLong(b, 1, "**koumoku11", 0, 0, 1234), 0);
    ASSERT_EQ(PutVariableDouble(b, 1, "**shousai11", 0, 0, 0.5), 0);
    // The template has two sheets, so sheet 2 has no marker place.
    EXPECT_EQ(PutVariableString(b, 2, "**genba", 0, 0, "x"), -34) << "no place on that sheet";
    EXPECT_EQ(PutVariableString(b, 0, "**nothing", 0, 0, "x"), -37);
    ASSERT_EQ(CloseBookEngine(b), 0);
    for (int i = 0; i < wb::kBookSlots; ++i)
        EXPECT_EQ(BookAt(i), nullptr) << i;

    bool ok = false;
    const std::string dump = XlrdDump(out, ok);
    ASSERT_TRUE(ok) << dump;
    EXPECT_NE(dump.find("name|0|台帳"), std::string::npos) << dump;
    EXPECT_NE(dump.find("name|1|罫線なし"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0|1|0|1|山田建設株式会社"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0|1|1|1|Site A"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1|3|1|2|1234.0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1|3|2|2|0.5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0|0|0|1|工 事 写 真 台 帳"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1|0|0|1|工 事 写 真 台 帳"), std::string::npos) << dump;
    // No ** anywhere in the dump means the unfilled markers on both sheets were blanked too.
    EXPECT_EQ(dump.find("**"), std::string::npos) << "no marker text reaches the output\n" << dump;
    for (int sheet = 0; sheet < 2; ++sheet)
        for (const char *m : {"merged|%d|0|1|0|3", "merged|%d|1|2|1|3", "merged|%d|21|29|0|1"}) {
            char line[64];
            std::snprintf(line, sizeof line, m, sheet);
            EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
        }
    // Streams beside the workbook stream are copied byte for byte.
    EXPECT_EQ(OtherStreams(out), OtherStreams(tpl_));

    const auto records = Records(ReadStream(out, "Workbook"));
    // 0x17 is EXTERNSHEET: the output has one if the template had any, and none otherwise.
    EXPECT_EQ(CountOf(records, 0x17), CountOf(Records(ReadStream(tpl_, "Workbook")), 0x17) > 0 ? 1 : 0)
        << "one EXTERNSHEET at most";
    int globalsBofs = 0;
    // 0x809 is BOF, and type 0x0005 at body offset 2 marks the workbook globals, so exactly one
    // such record means the globals were written once.
    for (const auto &r : records)
        globalsBofs += r.opcode == 0x809 && wb::GetU16(r.body.data() + 2) == 0x0005;
    EXPECT_EQ(globalsBofs, 1) << "the template's header records only";
}

TEST_F(CoreTemplateFill, InPlaceOpeningKeepsMarkersAndWritesBackOverTheTemplate)
{
    // A null output opens in place. The engine fills a working copy named XLC*.tmp in the private
    // temp folder and writes it over the template on close.
    const int b = OpenBookEngine(tpl_.c_str(), nullptr);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(InPlaceMode());
    const std::string working = FileNamesAt(b).outputPath;
    EXPECT_EQ(std::filesystem::path(working).parent_path(), std::filesystem::path(win::PrivateTempFolder()));
    EXPECT_EQ(std::filesystem::path(working).filename().string().substr(0, 3), "XLC");
    EXPECT_EQ(std::filesystem::path(working).extension(), ".tmp");
    // Another process loading the engine while this one fills the copy must not purge it.
    const pid_t other = ::fork();
    if (other == 0) {
        win::LeaveEngineUsers(); // the inherited presence is this process's, not the new one's
        ::_exit(win::JoinEngineUsers() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(status, 0) << "the other process purged";
    EXPECT_TRUE(std::filesystem::exists(working));
    ASSERT_EQ(PutVariableString(b, 0, "**genba", 0, 0, "Changed"), 0);
    // Closing writes the copy over tpl_, deletes the working file and ends in-place mode.
    ASSERT_EQ(CloseBookEngine(b), 0);
    EXPECT_FALSE(InPlaceMode());
    EXPECT_FALSE(std::filesystem::exists(working));

    // The template itself now holds the value, and its other markers are still there.
    const int again = OpenBookEngine(tpl_.c_str(), Path("next.xls").c_str());
    ASSERT_GE(again, 0);
    CellPosition at{};
    // Sheet 0's **genba was filled and is no longer found (-1). Sheet 1's marker and sheet 0's
    // **sekou came back untouched.
    EXPECT_EQ(FindVariableCell(again, 0, "**genba", &at), -1)
        << "filled on sheet 0, still a marker on sheet 1";
    EXPECT_EQ(FindVariableCell(again, 1, "**genba", &at), 0);
    EXPECT_EQ(FindVariableCell(again, 0, "**sekou", &at), 0);
    EXPECT_EQ(CloseBookEngine(again), 0);
}

TEST_F(CoreTemplateFill, ModesDoNotLeakToTheNextBook)
{
    // A failed opening leaves no mode behind.
    EXPECT_EQ(OpenBookEngine(Path("missing.xls").c_str(), Path("o.xls").c_str()), -1);
    EXPECT_FALSE(TemplateFillMode());
    EXPECT_EQ(OpenBookEngine(Path("missing.xls").c_str(), nullptr), -1);
    EXPECT_FALSE(InPlaceMode());

    // An in-place book open beside a filled page does not keep the page's markers.
    const int inPlace = OpenBookEngine(tpl_.c_str(), nullptr);
    ASSERT_GE(inPlace, 0);
    const std::string copy = Path("copy.xls");
    std::filesystem::copy_file(tpl_, copy);
    // A page opened beside the in-place book still finds all 2 * 53 markers. Closing the page
    // turns fill mode off and leaves in-place mode on for the other book.
    const int page = OpenBookEngine(copy.c_str(), Path("page.xls").c_str());
    ASSERT_GE(page, 0);
    EXPECT_EQ(BookAt(page)->variables->Count(), 2 * 53);
    EXPECT_EQ(CloseBookEngine(page), 0);
    EXPECT_TRUE(InPlaceMode());
    EXPECT_FALSE(TemplateFillMode());
    EXPECT_EQ(CloseBookEngine(inPlace), 0);
    EXPECT_FALSE(InPlaceMode());

    // The page's cells hold no marker text.
    const auto records = Records(ReadStream(Path("page.xls"), "Workbook"));
    // 0x204 LABEL records would hold marker text, so the marker cells are expected as 0x201 BLANK
    // or 0xBE MULBLANK records instead.
    EXPECT_EQ(CountOf(records, 0x204), 0);
    int blanks = CountOf(records, 0x201) + CountOf(records, 0xBE);
    EXPECT_GT(blanks, 0);
}

TEST_F(CoreTemplateFill, WorkbookStreamNamedInCapitalsIsRewritten)
{
    // Some writers name the stream "WORKBOOK"; compound-file names ignore case.
    const auto bytes = ReadStream(tpl_, "Workbook");
    ASSERT_FALSE(bytes.empty());
    {
        CompoundFile file;
        ASSERT_EQ(file.Open(tpl_, true), CfbStatus::Ok);
        auto root = file.Root();
        ASSERT_EQ(root->DestroyElement("Workbook"), CfbStatus::Ok);
        std::unique_ptr<CompoundStream> stream;
        ASSERT_EQ(root->CreateStream("WORKBOOK", stream), CfbStatus::Ok);
        stream->Write(bytes.data(), uint32_t(bytes.size()));
        stream.reset();
        ASSERT_EQ(file.Commit(), CfbStatus::Ok);
    }
    const std::string out = Path("page.xls");
    // The engine finds the stream despite its case, and the output carries a workbook stream.
    const int b = OpenBookEngine(tpl_.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    EXPECT_EQ(CloseBookEngine(b), 0);
    EXPECT_FALSE(ReadStream(out, "Workbook").empty());
}
} // namespace KESMAR_UNITY_ID

// Broken and hostile workbooks: every one is refused with a code or read as far as it is sound;
// none crashes, hangs or leaves a book or an output file behind.
#include "tests/engine/workbook/core_test_support.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/workbook/ReadNotes.h"
#include "engine/workbook/VariableTable.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;
using wb::PutU16;
using wb::PutU32;

namespace
{

// A cell record's body: row, column, format, then the rest.
std::vector<uint8_t> CellBody(int row, int column, std::vector<uint8_t> rest)
{
    // Row and column are cut to 16 bits, so the column 32768 used below is stored as it is.
    std::vector<uint8_t> b;
    AppendU16(b, uint16_t(row));
    AppendU16(b, uint16_t(column));
    AppendU16(b, 15);
    for (uint8_t byte : rest)
        b.push_back(byte);
    return b;
}

// The sorted places ("row:column") of every cell the read-back answers on sheet 0.
std::vector<std::string> Places(int book)
{
    std::vector<std::string> places;
    for (const Cell &c : AllCells(book, 0))
        places.push_back(std::to_string(c.row) + ":" + std::to_string(c.column));
    // The strings sort as text, so "16383:0" comes before "1:1" ('6' sorts before ':'); the
    // expected lists are sorted the same way before comparing.
    std::sort(places.begin(), places.end());
    return places;
}

} // namespace

// Each case builds a fresh template, damages its record stream, and checks through ExpectClean
// that the engine's global state is back to empty afterwards.
class CoreBrokenInput : public BookTest
{
  protected:
    // A small BIFF8 template: sheet 0 holds a marker, a number and a merged range.
    std::string MakeTemplate(int version = 97)
    {
        // The same path is rewritten on every call, so each case starts from an undamaged
        // template.
        const std::string path = Path("good.xls");
        const int b = CreateBookEntry(path.c_str(), 2, version);
        EXPECT_EQ(PutCellString(b, 0, 1, 1, "**mark"), 0);
        EXPECT_EQ(PutCellLong(b, 0, 2, 2, 5), 0);
        EXPECT_EQ(WriteBook(b), 0);
        return path;
    }
    // Version 95 keeps its records in a stream named "Book", the others in "Workbook"; every read
    // and replace must use the matching name.
    std::string Stream(int version) const { return version == 95 ? "Book" : "Workbook"; }

    // A refused or failed open must free its book slot and switch off both modes it may have set,
    // or the next case starts with leftovers.
    void ExpectClean()
    {
        for (int i = 0; i < wb::kBookSlots; ++i)
            EXPECT_EQ(BookAt(i), nullptr) << "slot " << i;
        EXPECT_FALSE(TemplateFillMode());
        EXPECT_FALSE(InPlaceMode());
    }
};

TEST_F(CoreBrokenInput, RefusedTemplates)
{
    struct Case {
        const char *what;
        int version;
        std::function<void(std::vector<Record> &)> change;
    } cases[] = {
        {"password-protected", 97,
         [](std::vector<Record> &r) {
             // The 0x2F record goes right after the stream's first record, where the reader meets
             // it before any sheet.
             r.insert(r.begin() + 1, Make(0x2F, {0, 0, 1, 0, 1, 0}));
         }},
        {"EXTERNSHEET beyond its table", 97,
         [](std::vector<Record> &r) {
             // The body does hold all 300 six-byte entries after its 2-byte count, so this refusal
             // rests on the count alone, not on the record's size.
             std::vector<uint8_t> body(2 + 6 * 300, 0);
             PutU16(body.data(), 300);
             r.insert(r.begin() + long(FindIndex(r, 0x85)), Make(0x17, body));
         }},
        {"EXTERNSHEET count beyond its body", 97,
         [](std::vector<Record> &r) {
             // Eight bytes hold the count and one six-byte entry, yet the count claims 50.
             std::vector<uint8_t> body(8, 0);
             PutU16(body.data(), 50);
             r.insert(r.begin() + long(FindIndex(r, 0x85)), Make(0x17, body));
         }},
        {"no sheet", 97,
         [](std::vector<Record> &r) {
             // Removing every 0x85 record leaves the globals naming no sheet at all.
             r.erase(std::remove_if(r.begin(), r.end(), [](const Record &x) { return x.opcode == 0x85; }),
                     r.end());
         }},
        {"BIFF5 password-protected", 95,
         [](std::vector<Record> &r) {
             r.insert(r.begin() + 1, Make(0x2F, {0, 0, 0, 0}));
         }},
    };
    for (const auto &c : cases) {
        const std::string tpl = MakeTemplate(c.version);
        auto records = Records(ReadStream(tpl, Stream(c.version)));
        // The change lambdas index into the records, so an empty list must stop the case first.
        ASSERT_FALSE(records.empty());
        c.change(records);
        ASSERT_TRUE(ReplaceStream(tpl, Stream(c.version), Serialise(records))) << c.what;
        const std::string out = Path("out.xls");
        // Besides answering -1, a refused open must not leave an output file, whether or not it
        // began one.
        EXPECT_EQ(OpenBookEngine(tpl.c_str(), out.c_str()), -1) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
        ExpectClean();
    }
}

TEST_F(CoreBrokenInput, DamagedRecordsAreReadAsFarAsTheyAreSound)
{
    struct Case {
        const char *what;
        std::function<void(std::vector<Record> &)> change;
        // The template holds one marker, so 1 means the damage left it readable and 0 that it was
        // lost with the damaged record.
        int places; // variable places found
    } cases[] = {
        {"LABELSST index beyond the strings",
         [](std::vector<Record> &r) {
             for (auto &x : r)
                 if (x.opcode == 0xFD)
                     PutU32(x.body.data() + 6, 0x7FFFFFF0);
         },
         0},
        {"MULBLANK with its last column before its first",
         [](std::vector<Record> &r) {
             const size_t i = FindIndex(r, 0xD7);
             // Row 1, first column 9, two format words, last column 3: the last column stands
             // before the first, so a column count taken from them would be negative.
             r.insert(r.begin() + long(i), Make(0xBE, {1, 0, 9, 0, 15, 0, 15, 0, 3, 0}));
         },
         1},
        {"SST counts beyond all reason",
         [](std::vector<Record> &r) {
             for (auto &x : r)
                 if (x.opcode == 0xFC)
                     wb::PutU32(x.body.data(), 0xFFFFFFF0);
         },
         1},
        {"MERGEDCELLS count beyond its body",
         [](std::vector<Record> &r) {
             // Room for one 8-byte range after the count, while the count claims 1000.
             std::vector<uint8_t> body(2 + 8, 0);
             PutU16(body.data(), 1000);
             // end() - 1 places it ahead of the stream's final record.
             r.insert(r.end() - 1, Make(0xE5, body));
         },
         1},
        {"page breaks count beyond the body",
         [](std::vector<Record> &r) {
             const size_t i = FindIndex(r, 0x20B);
             // The first word, 0xFFFF, is the count, against a body of six bytes.
             r.insert(r.begin() + long(i) + 1, Make(0x1B, {0xFF, 0xFF, 1, 0, 0, 0}));
         },
         1},
        {"FORMULA too short, shared formula without its base",
         [](std::vector<Record> &r) {
             const size_t i = FindIndex(r, 0xD7);
             // Both inserts go at the same index, so the 27-byte formula below ends up ahead of
             // this 2-byte one, which is too short for even a cell's row and column.
             r.insert(r.begin() + long(i), Make(0x06, {3, 0}));
             std::vector<uint8_t> f(27, 0);
             f[0] = 4;
             f[14] = 0x08;
             f[20] = 5;
             f[22] = 0x01;
             r.insert(r.begin() + long(i), Make(0x06, f));
         },
         1},
        {"text box CONTINUE without a body",
         [](std::vector<Record> &r) {
             const size_t i = FindIndex(r, 0x23E);
             // The CONTINUE right after the 0x1B6 record has an empty body, so a reader expecting
             // the box's text finds none.
             r.insert(r.begin() + long(i), Make(0x1B6, std::vector<uint8_t>(18, 0)));
             r.insert(r.begin() + long(i) + 1, Make(0x3C, {}));
         },
         1},
    };
    for (const auto &c : cases) {
        const std::string tpl = MakeTemplate();
        auto records = Records(ReadStream(tpl, "Workbook"));
        c.change(records);
        ASSERT_TRUE(ReplaceStream(tpl, "Workbook", Serialise(records))) << c.what;
        const int b = OpenBookEngine(tpl.c_str(), Path("out.xls").c_str());
        ASSERT_GE(b, 0) << c.what;
        // variables is reached through the open book, so this is checked before CloseBookEngine
        // frees it.
        EXPECT_EQ(BookAt(b)->variables->Count(), c.places) << c.what;
        EXPECT_EQ(CloseBookEngine(b), 0) << c.what;
        const int r = ReadBookEntry(Path("out.xls").c_str());
        // Besides opening, the copy written from damaged input must itself read back.
        EXPECT_GE(r, 0) << c.what << ": the output reads back";
        if (r >= 0)
            FreeBook(r);
        ExpectClean();
    }
}

TEST_F(CoreBrokenInput, TruncatedAndMisdirectedStreams)
{
    const std::string tpl = MakeTemplate();
    const auto good = ReadStream(tpl, "Workbook");
    // Over 64 bytes, so the two-thirds cut and the middle position below fall inside records.
    ASSERT_GT(good.size(), 64u);
    struct Case {
        const char *what;
        std::vector<uint8_t> stream;
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside a record",
                     std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() * 2 / 3))});
    auto longLength = good;
    // 0xFFFF is the largest 16-bit value, so if these bytes form a record length it reaches past
    // the stream's end.
    const std::size_t middle = good.size() / 2 + 2; // somewhere a length past the end
    longLength[middle] = 0xFF;
    longLength[middle + 1] = 0xFF;
    cases.push_back({"length beyond the stream", longLength});
    auto records = Records(good);
    for (auto &r : records)
        if (r.opcode == 0x85)
            PutU32(r.body.data(), 0x7FFFFFF0);
    cases.push_back({"sheet offsets beyond the stream", Serialise(records, false)});
    auto shared = Records(good);
    for (auto &r : shared)
        if (r.opcode == 0x85)
            wb::PutU32(r.body.data(), 0); // every sheet at one offset
    cases.push_back({"sheets sharing one offset", Serialise(shared, false)});
    for (auto &c : cases) {
        const std::string path = Path("t.xls");
        // The template is copied afresh so damage from an earlier case never carries into the
        // next.
        std::filesystem::copy_file(tpl, path, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(ReplaceStream(path, "Workbook", c.stream)) << c.what;
        const int b = OpenBookEngine(path.c_str(), Path("out.xls").c_str());
        // Opening may succeed or fail here; only a clean close and an empty engine afterwards are
        // required.
        if (b >= 0) {
            EXPECT_EQ(CloseBookEngine(b), 0) << c.what;
        }
        const int r = ReadBookEntry(path.c_str());
        if (r >= 0) {
            EXPECT_EQ(FreeBook(r), 0) << c.what;
        }
        ExpectClean();
    }
}

TEST_F(CoreBrokenInput, NotAWorkbook)
{
    const std::string text = Path("plain.xls");
    FILE *f = fopen(text.c_str(), "w");
    fputs("just text", f);
    fclose(f);
    EXPECT_EQ(OpenBookEngine(text.c_str(), Path("out.xls").c_str()), -1);
    EXPECT_EQ(OpenBookEngine(Path("absent.xls").c_str(), Path("out.xls").c_str()), -1);
    EXPECT_EQ(ReadBookEntry(text.c_str()), -1);
    // A folder that does not exist makes creation fail before any book is kept.
    EXPECT_EQ(CreateBookEntry(Path("no/such/folder/x.xls").c_str(), 1, 97), -1);
    EXPECT_EQ(OpenBookEngine(text.c_str(), nullptr), -1);
    const std::string tpl = MakeTemplate();
    const auto before = ReadStream(tpl, "Workbook");
    // "dir/./good.xls" differs as a string from the template's path but names the same file, so
    // the refusal must compare the files themselves; the template's stream stays as it was.
    EXPECT_EQ(OpenBookEngine(tpl.c_str(), (dir_ / "." / "good.xls").c_str()), -1)
        << "output over its template";
    EXPECT_EQ(ReadStream(tpl, "Workbook"), before);
    EXPECT_FALSE(std::filesystem::exists(Path("out.xls")));
    ExpectClean();
}

TEST_F(CoreBrokenInput, EveryCorpusWorkbookOpensOrIsRefused)
{
    const std::filesystem::path corpus = std::filesystem::path(KESMAR_CORPUS_DIR) / "xls";
    // The corpus lives outside the repository, so the test is skipped where it is absent.
    if (!std::filesystem::exists(corpus))
        GTEST_SKIP() << "no corpus";
    int opened = 0, files = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!e.is_regular_file())
            continue;
        ++files;
        const std::string path = e.path().string();
        const std::string out = Path("out.xls");
        const int b = OpenBookEngine(path.c_str(), out.c_str());
        if (b >= 0) {
            ++opened;
            if (CloseBookEngine(b) == 0) {
                const int r = ReadBookEntry(out.c_str());
                EXPECT_GE(r, 0) << path << ": the written copy reads back";
                if (r >= 0)
                    FreeBook(r);
            } else {
                // Only a book whose visible sheets all lie before its active one stays open.
                EXPECT_NE(BookAt(b), nullptr) << path;
                // AbandonBook releases a book that CloseBookEngine left open, so the slots are
                // empty for ExpectClean.
                EXPECT_EQ(AbandonBook(b), 0) << path;
            }
        }
        // The output is removed so the next file's copy never finds one already in place.
        std::filesystem::remove(out);
        const int r = ReadBookEntry(path.c_str());
        if (r >= 0)
            FreeBook(r);
        ExpectClean();
    }
    // More than half must open, so a reader that refused everything would not pass this test.
    EXPECT_GT(opened, files / 2);
}

TEST_F(CoreBrokenInput, DamagedBytesNeverCrashTheReader)
{
    // Fixed pseudo-random damage: a few bytes of the workbook stream overwritten per round.
    const std::string tpl = MakeTemplate();
    const auto good = ReadStream(tpl, "Workbook");
    ASSERT_FALSE(good.empty());
    // A fixed seed gives the same damage on every run, so a failure repeats exactly.
    uint32_t seed = 987;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // A linear congruential step; dropping the low 8 bits avoids the low bits, which repeat
        // with a short period in such generators.
        return seed >> 8;
    };
    for (int round = 0; round < 60; ++round) {
        auto damaged = good;
        for (int k = 0; k < 16; ++k)
            damaged[next() % damaged.size()] = uint8_t(next());
        const std::string path = Path("d.xls");
        std::filesystem::copy_file(tpl, path, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(ReplaceStream(path, "Workbook", damaged));
        const int b = OpenBookEngine(path.c_str(), Path("out.xls").c_str());
        if (b >= 0) {
            // The write runs on damaged books too, to reach the write path; its result is ignored
            // since the marker may no longer exist.
            PutVariableString(b, 0, "**mark", 0, 0, "v");
            if (CloseBookEngine(b) != 0 && BookAt(b))
                AbandonBook(b);
        }
        const int r = ReadBookEntry(path.c_str());
        if (r >= 0)
            FreeBook(r);
        ExpectClean();
    }
}

// One flipped bit in a cell's column (32768) would make every column up to it part of the sheet,
// thousands of pages of nothing: both readers leave a cell beyond the sheet's last column or row
// out, keep the cells around it and say so once for the sheet.
TEST_F(CoreBrokenInput, CellsBeyondTheSheetAreLeftOutWithANote)
{
    std::vector<std::string> notes;
    // Every note lands in this vector until the sink is reset at the end of the test.
    SetReadNoteSink([&](const std::string &note) { notes.push_back(note); });
    const std::vector<uint8_t> number = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    std::vector<uint8_t> runOver = CellBody(3, 254, {});
    // Cutting to 4 bytes drops CellBody's format word, leaving the row 3 and first column 254 that
    // start a run.
    runOver.resize(4);
    for (int i = 0; i < 4; ++i)
        runOver.insert(runOver.end(), {15, 0, 6, 0, 0, 0});
    // 0x0101 is 257; of 254 to 257 the cells at 254 and 255 stay, and 256 and 257 are the two left
    // out, the first at 256.
    runOver.insert(runOver.end(), {1, 1}); // last column 257
    // The cached result ends in 0xFFFF, and in the case that uses it a 0x207 text record follows
    // the formula; that record holds "**", which must not count as a variable.
    const std::vector<uint8_t> textResult = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 0,
                                             0, 0, 0, 0, 3, 0, 0x1E, 1,    0};
    struct Case {
        const char *what;
        int version;
        std::vector<Record> added; // ahead of the sheet's own cells (1:1 and 2:2)
        std::vector<std::string> kept;
        const char *note; // its end, from the count on
    } cases[] = {
        {"a number at column 32768",
         97,
         {Make(0x203, CellBody(3, 32768, number))},
         {},
         "1 cell beyond the sheet's last column (255) or row (65535) left out, the first at column 32768, "
         "row 3"},
        {"BIFF5: a number at row 16384",
         95,
         {Make(0x203, CellBody(16384, 0, number)), Make(0x203, CellBody(16383, 0, number))},
         {"16383:0"},
         "1 cell beyond the sheet's last column (255) or row (16383) left out, the first at column 0, row "
         "16384"},
        {"a formula with a text result at column 256, its text behind it",
         97,
         {Make(0x06, CellBody(0, 256, textResult)), Make(0x207, {2, 0, 0, '*', '*'}), Make(0x3C, {0, 'x'})},
         {},
         "1 cell beyond the sheet's last column (255) or row (65535) left out, the first at column 256, row "
         "0"},
        {"a run of four numbers from column 254",
         97,
         {Make(0xBD, runOver)},
         {"3:254", "3:255"},
         "2 cells beyond the sheet's last column (255) or row (65535) left out, the first at column 256, row "
         "3"},
        {"a run of blanks from column 300",
         97,
         {Make(0xBE, {3, 0, 0x2C, 1, 15, 0, 15, 0, 0x2D, 1})},
         {},
         "2 cells beyond the sheet's last column (255) or row (65535) left out, the first at column 300, row "
         "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case takes a template named from the first 12 characters of its description, so no
        // two cases share a file.
        const std::string tpl = Path(std::string(c.what).substr(0, 12) + ".xls");
        std::filesystem::copy_file(MakeTemplate(c.version), tpl,
                                   std::filesystem::copy_options::overwrite_existing);
        auto records = Records(ReadStream(tpl, Stream(c.version)));
        // The added records go in front of sheet 0's own cells, so the reader must keep going past
        // the bad ones to find 1:1 and 2:2.
        records.insert(records.begin() + long(CellPlace(records, 0)), c.added.begin(), c.added.end());
        ASSERT_TRUE(ReplaceStream(tpl, Stream(c.version), Serialise(records)));
        std::vector<std::string> places = {"1:1", "2:2"};
        places.insert(places.end(), c.kept.begin(), c.kept.end());
        std::sort(places.begin(), places.end());
        // The expected note starts with the path and the sheet's name; c.note supplies only its
        // end.
        const std::string note = tpl + ": sheet \"Sheet1\": " + c.note;

        // Read back as the view reads a page.
        notes.clear();
        const int read = ReadBookEntry(tpl.c_str());
        ASSERT_GE(read, 0);
        EXPECT_EQ(Places(read), places);
        EXPECT_EQ(notes, std::vector<std::string>{note});
        EXPECT_EQ(FreeBook(read), 0);

        // Copied as a template: the copy holds only the cells on the sheet.
        notes.clear();
        const std::string out = Path("out.xls");
        const int b = OpenBookEngine(tpl.c_str(), out.c_str());
        ASSERT_GE(b, 0);
        // Only the template's "**mark" counts, so a left-out cell contributes no variable even
        // when its text starts with "**".
        EXPECT_EQ(BookAt(b)->variables->Count(), 1) << "the sheet's own marker alone";
        EXPECT_EQ(CloseBookEngine(b), 0);
        EXPECT_EQ(notes, std::vector<std::string>{note});
        const int copy = ReadBookEntry(out.c_str());
        ASSERT_GE(copy, 0);
        EXPECT_EQ(Places(copy), places);
        int32_t columns = 0, rows = 0;
        // At most 256 columns, so the left-out cells did not widen the copy's sheet.
        EXPECT_EQ(GetMaxDataEngine(copy, 0, &columns, &rows), 0);
        EXPECT_LE(columns, 256);
        EXPECT_EQ(FreeBook(copy), 0);
        // Reading the copy adds no note, so the one collected from the copy step is still the only
        // one.
        EXPECT_EQ(notes.size(), 1u) << "the copy is sound";
        ExpectClean();
    }
    // The sink is process-wide, so it is cleared before other tests run.
    SetReadNoteSink(nullptr);
}

// Reading a book answers one code whatever stops it; a tool tells its user which step failed.
TEST_F(CoreBrokenInput, WhyABookCannotBeReadIsNamed)
{
    const std::string tpl = MakeTemplate();
    const auto bytes = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const auto write = [](const std::string &path, const std::vector<uint8_t> &content) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
    };
    const auto records = Records(ReadStream(tpl, "Workbook"));
    // Each damaged case gets its own copy of the template with only its workbook stream replaced.
    const auto withStream = [&](const std::string &name, const std::vector<uint8_t> &stream) {
        const std::string path = Path(name);
        std::filesystem::copy_file(tpl, path, std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(ReplaceStream(path, "Workbook", stream));
        return path;
    };
    struct Case {
        const char *what;
        std::string path;
        int fault;
        bool opens;
        const char *why; // the start of the words
    };
    std::vector<Case> cases;
    // An empty expected prefix equals substr(0, 0) of any text, so this case checks only the code
    // and the opens flag.
    cases.push_back({"a sound book", tpl, kBookSound, true, ""});
    cases.push_back(
        {"no file", Path("absent.xls"), kBookCannotOpen, false, "cannot be opened: file not found"});
    write(Path("text.xls"), std::vector<uint8_t>(600, 'x'));
    cases.push_back({"a text file", Path("text.xls"), kBookNotCompoundFile, false, "not a BIFF5/8 workbook"});
    auto cut = bytes(tpl);
    // The file is cut to a multiple of 512 bytes at about half its length: 5120 bytes would become
    // 512 * 5 = 2560.
    cut.resize(512 * (cut.size() / 1024));
    write(Path("cut.xls"), cut);
    cases.push_back({"cut at a sector", Path("cut.xls"), kBookCutShort, false, "truncated: the file ends"});
    auto misdirected = bytes(tpl);
    // Offset 48 of the compound file header holds the directory's first sector; 0x00FFFFF0 lies
    // far past this small file's last sector.
    PutU32(misdirected.data() + 48, 0x00FFFFF0); // the directory's first sector
    write(Path("misdirected.xls"), misdirected);
    cases.push_back(
        {"a damaged directory chain", Path("misdirected.xls"), kBookDamaged, false, "damaged compound file"});
    {
        CompoundFile other;
        ASSERT_EQ(other.Create(Path("other.doc")), CfbStatus::Ok);
        std::unique_ptr<CompoundStream> stream;
        ASSERT_EQ(other.Root()->CreateStream("WordDocument", stream), CfbStatus::Ok);
        // The stream handle is released before Commit, and the object's scope ends before the file
        // is checked.
        stream.reset();
        ASSERT_EQ(other.Commit(), CfbStatus::Ok);
    }
    cases.push_back({"another program's compound file", Path("other.doc"), kBookNoWorkbookStream, false,
                     "not a BIFF5/8 workbook: the compound file holds no"});
    auto encrypted = records;
    // The same 0x2F record the refused-templates test inserts, again right after the first record.
    encrypted.insert(encrypted.begin() + 1, Make(0x2F, {0, 0, 1, 0, 1, 0}));
    cases.push_back(
        {"encrypted", withStream("encrypted.xls", Serialise(encrypted)), kBookEncrypted, false, "encrypted"});
    auto sheetless = records;
    std::erase_if(sheetless, [](const Record &r) { return r.opcode == 0x85; });
    cases.push_back({"no sheet", withStream("sheetless.xls", Serialise(sheetless)), kBookNoSheets, false,
                     "the workbook stream names no sheet"});
    auto tooLong = Serialise(records);
    // 9000 goes into the second record's length field, which is read before any of its body.
    PutU16(tooLong.data() + records[1].offset + 2, 9000);
    cases.push_back({"a globals record longer than any", withStream("long.xls", tooLong), kBookRecordTooLong,
                     false, "damaged workbook stream: a record at byte "});
    auto shortSheet = Serialise(records);
    // The stream ends 3 bytes into the record two past the first 0x200, inside sheet 0; the reader
    // is still expected to open such a book.
    shortSheet.resize(records[FindIndex(records, 0x200) + 2].offset + 3);
    cases.push_back({"cut inside the first sheet", withStream("short.xls", shortSheet), kBookStreamCutShort,
                     true, "truncated: the workbook stream ends inside sheet \"Sheet1\""});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // -1 is neither 0 nor 1, so the check below fails unless the call sets it.
        int32_t opens = -1;
        char why[512];
        EXPECT_EQ(CheckBookFileEngine(c.path.c_str(), &opens, why, sizeof why), c.fault) << why;
        EXPECT_EQ(opens, c.opens ? 1 : 0);
        EXPECT_EQ(std::string(why).substr(0, std::strlen(c.why)), c.why);
        const int book = ReadBookEntry(c.path.c_str());
        // The checker's answer on whether a book opens must match what ReadBookEntry actually
        // does.
        EXPECT_EQ(book >= 0, c.opens) << "the check agrees with the reader";
        if (book >= 0)
            FreeBook(book);
        ExpectClean();
    }
}
} // namespace KESMAR_UNITY_ID

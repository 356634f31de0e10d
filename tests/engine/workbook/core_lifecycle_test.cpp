// The book table and the lifecycle of books: slots, sheet counts, abandoning and freeing.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;

// The fixture adds nothing to BookTest; each test starts with an empty book table.
class CoreLifecycle : public BookTest
{
};

TEST_F(CoreLifecycle, TableTakesLowestSlotAndRefusesThe33rdBook)
{
    // All 32 slots fill in order, and each create returns the lowest free index.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(CreateBookEntry(Path("b" + std::to_string(i) + ".xls").c_str(), 1, 97), i);
    // A full table refuses every way of getting a slot with -1, and the refused create leaves no
    // file behind.
    EXPECT_EQ(CreateBookEntry(Path("full.xls").c_str(), 1, 97), -1);
    EXPECT_EQ(ReadBookEntry(Path("b0.xls").c_str()), -1);
    EXPECT_EQ(OpenBookEngine(Path("b0.xls").c_str(), Path("o.xls").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(Path("full.xls")));
    ASSERT_EQ(AbandonBook(0), 0);
    ASSERT_EQ(AbandonBook(5), 0);
    // After slots 0 and 5 are abandoned, new books take the lowest free slot first: 0, then 5.
    EXPECT_EQ(CreateBookEntry(Path("again.xls").c_str(), 1, 97), 0);
    EXPECT_EQ(CreateBookEntry(Path("again2.xls").c_str(), 1, 97), 5);
}

TEST_F(CoreLifecycle, IndexOutsideTheTableAndEmptySlots)
{
    struct Case {
        int index;
        int code;
    } cases[] = {{-1, -2}, {32, -2}, {3, -3}};
    for (const auto &c : cases) {
        EXPECT_EQ(WriteBook(c.index), c.code) << c.index;
        EXPECT_EQ(AbandonBook(c.index), c.code) << c.index;
        EXPECT_EQ(FreeBook(c.index), c.code) << c.index;
        EXPECT_EQ(SelectSheetEngine(c.index, 0), c.code) << c.index;
        EXPECT_EQ(PutVariableString(c.index, 0, "**a", 0, 0, "x"), c.code) << c.index;
        // CloseBookEngine reports -2 even for the empty slot 3.
        EXPECT_EQ(CloseBookEngine(c.index), -2) << c.index;
    }
}

TEST_F(CoreLifecycle, SheetCountsAndDefaultsOfNewBooks)
{
    struct Case {
        int count, version, sheets;
        bool biff8;
    } cases[] = {{0, 95, 16, false}, {0, 97, 3, true}, {300, 97, 255, true}, {2, 2002, 2, true}};
    for (const auto &c : cases) {
        const int b = CreateBookEntry(Path("n.xls").c_str(), c.count, c.version);
        ASSERT_GE(b, 0);
        BookData *book = BookAt(b);
        EXPECT_EQ(book->sheetCount, c.sheets);
        EXPECT_EQ(book->Biff8(), c.biff8);
        EXPECT_EQ(book->sheets[0].name, "Sheet1");
        EXPECT_EQ(book->sheets[size_t(c.sheets - 1)].name, "Sheet" + std::to_string(c.sheets));
        // Margins are held in inches: 20 mm is 20 / 25.4 inches, so multiplying by 25.4 gives back
        // the millimetres.
        EXPECT_NEAR(book->sheets[0].margins[0] * 25.4, 20.0, 1e-9);
        EXPECT_NEAR(book->sheets[0].margins[3] * 25.4, 25.0, 1e-9);
        EXPECT_EQ(book->defaultFontHeight, 11.0);
        EXPECT_FALSE(book->FontList.Empty());
        ASSERT_EQ(AbandonBook(b), 0);
    }
    // Counts above 30000 mean "the globals come from a template": only a template copy may use
    // them, a new file would be written without BOF, fonts and formats.
    EXPECT_EQ(CreateBookEngine(Path("t.xls").c_str(), 30003, 97), EngineCode::errParam);
    // A refused create leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("t.xls")));
}

TEST_F(CoreLifecycle, AbandonDeletesTheFileWriteKeepsIt)
{
    const std::string a = Path("a.xls"), w = Path("w.xls");
    const int ba = CreateBookEntry(a.c_str(), 1, 95);
    // The file already exists right after CreateBookEntry, before anything is written.
    ASSERT_TRUE(std::filesystem::exists(a));
    ASSERT_EQ(AbandonBook(ba), 0);
    // Abandoning deletes the file that the create made.
    EXPECT_FALSE(std::filesystem::exists(a));
    const int bw = CreateBookEntry(w.c_str(), 1, 95);
    ASSERT_EQ(WriteBook(bw), 0);
    EXPECT_TRUE(std::filesystem::exists(w));
    // WriteBook also releases the slot.
    EXPECT_EQ(BookAt(bw), nullptr);
}

TEST_F(CoreLifecycle, ReadBookIsReadOnlyUntilFreed)
{
    const std::string path = Path("r.xls");
    const int b = CreateBookEntry(path.c_str(), 3, 97);
    ASSERT_EQ(PutCellString(b, 2, 1, 1, "x"), 0);
    // -6 marks an operation that does not match the book's mode: a read on a writable book here,
    // and a write on a read book further down.
    EXPECT_EQ(SelectReadSheet(b, 0), -6) << "a writable book has no read-back";
    ASSERT_EQ(WriteBook(b), 0);

    const int r = ReadBookEntry(path.c_str());
    ASSERT_GE(r, 0);
    EXPECT_EQ(BookAt(r)->sheetCount, 3);
    EXPECT_EQ(SelectReadSheet(r, 2), 0);
    // The book has three sheets, indexes 0 to 2, so index 3 gives -35.
    EXPECT_EQ(SelectReadSheet(r, 3), -35);
    EXPECT_EQ(PutCellString(r, 0, 0, 0, "y"), -6);
    EXPECT_EQ(PutSheetNameEngine(r, 0, "New"), -6);
    char name[40];
    EXPECT_EQ(GetSheetNameEngine(r, 2, name, sizeof name), 0);
    EXPECT_STREQ(name, "Sheet3");
    EXPECT_EQ(WriteBook(r), 0) << "writing a read book only releases it";
    EXPECT_EQ(BookAt(r), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The WriteBook above already emptied the slot, so FreeBook sees an empty slot.
    EXPECT_EQ(FreeBook(r), -3);
}

TEST_F(CoreLifecycle, OpenWithOutputHoldsTwoSlotsAndClosingEmptiesBoth)
{
    const std::string tpl = Path("tpl.xls");
    const int t = CreateBookEntry(tpl.c_str(), 2, 97);
    ASSERT_EQ(PutCellString(t, 1, 0, 0, "**v"), 0);
    ASSERT_EQ(WriteBook(t), 0);
    const int filler = CreateBookEntry(Path("filler.xls").c_str(), 1, 97);
    // The filler takes slot 0. The opened template then needs two slots: the output in 1 and the
    // template's read-only book in 2.
    ASSERT_EQ(filler, 0);
    const int b = OpenBookEngine(tpl.c_str(), Path("out.xls").c_str());
    EXPECT_EQ(b, 1);
    EXPECT_NE(BookAt(2), nullptr) << "the template's read-only book";
    EXPECT_TRUE(BookAt(2)->readOnly);
    // Closing the output also empties the template's slot, and leaves the unrelated slot 0 alone.
    ASSERT_EQ(CloseBookEngine(b), 0);
    EXPECT_EQ(BookAt(1), nullptr);
    EXPECT_EQ(BookAt(2), nullptr);
    EXPECT_NE(BookAt(0), nullptr);
}

TEST_F(CoreLifecycle, FailedWriteFailsTheClose)
{
    // The output's folder disappears before the close: the commit cannot succeed.
    std::filesystem::create_directories(Path("sub"));
    const std::string tpl = Path("tpl.xls");
    ASSERT_EQ(WriteBook(CreateBookEntry(tpl.c_str(), 1, 97)), 0);
    const int b = OpenBookEngine(tpl.c_str(), Path("sub/out.xls").c_str());
    ASSERT_GE(b, 0);
    std::filesystem::remove_all(Path("sub"));
    // The close fails with -2, yet every slot is emptied and template fill mode is left.
    EXPECT_EQ(CloseBookEngine(b), -2);
    for (int i = 0; i < wb::kBookSlots; ++i)
        EXPECT_EQ(BookAt(i), nullptr);
    EXPECT_FALSE(TemplateFillMode());

    const int c = CreateBookEntry(Path("sub2.xls").c_str(), 1, 95);
    ASSERT_GE(c, 0);
    std::filesystem::remove(Path("sub2.xls"));
    // With a folder standing at the file's path, WriteBook fails with -5.
    std::filesystem::create_directories(Path("sub2.xls")); // a folder where the file should go
    EXPECT_EQ(WriteBook(c), -5);
}
} // namespace KESMAR_UNITY_ID

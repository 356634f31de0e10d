// A writable book in the book table without a file behind it, with the default FONT, FORMAT,
// XF and STYLE records of a new book, for tests of the operations that change a book in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/workbook/BookData.h"
#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/FontsFormatsParts.h"
#include "engine/workbook/StringTable.h"
#include "engine/workbook/XfTable.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/FontsFormats.h"

using namespace wb;

class ScratchBook
{
  public:
    explicit ScratchBook(bool biff8, int sheets = 2, int version = 97)
    {
        auto book = std::make_unique<BookData>();
        book->biff8 = biff8 ? 1 : 0;
        book->version = version;
        book->sheetCount = sheets;
        book->sheets.resize(sheets);
        book->defaultFontName =
            biff8 ? "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e" : "\x96\xbe\x92\xa9";
        book->file = std::make_unique<CompoundBookFile>();
        book->file->strings = std::make_unique<StringTable>();
        EXPECT_EQ(WriteDefaultFonts(biff8, book->FontList), 0);
        EXPECT_EQ(WriteDefaultFormats(biff8, book->FormatList), 0);
        EXPECT_EQ(WriteDefaultXfs(biff8, book->XfList, version), 0);
        EXPECT_EQ(WriteDefaultStyles(book->StyleList), 0);
        index_ = FindFreeSlot();
        PlaceBook(index_, std::move(book));
    }
    ~ScratchBook() { TakeBook(index_); }
    ScratchBook(const ScratchBook &) = delete;
    ScratchBook &operator=(const ScratchBook &) = delete;

    int Index() const { return index_; }
    BookData &Book() const { return *BookAt(index_); }
    SheetData &Sheet(int n = 0) const { return Book().sheets[n]; }

  private:
    int index_ = -1;
};

// One record of a list as a test sees it.
struct ListedRecord {
    uint16_t opcode;
    int row;
    int firstColumn;
    int lastColumn;
    std::vector<uint8_t> data; // the first record's data
};

inline std::vector<ListedRecord> ListRecords(const RecordList &list)
{
    std::vector<ListedRecord> out;
    for (const RecordEntry *e = list.First(); e != nullptr; e = e->next)
        out.push_back({e->opcode, e->Row(), e->FirstColumn(), e->LastColumn(),
                       std::vector<uint8_t>(e->Data(), e->Data() + e->RecordLength())});
    return out;
}

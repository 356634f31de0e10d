// An open workbook: its compound file, the globals as record lists, and its sheets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/workbook/ReadBackState.h"
#include "engine/workbook/RecordList.h"
#include "engine/workbook/SheetData.h"

namespace wb
{

class CompoundBookFile;
class VariableTable;

// Everything of a book but its file, sheets, record lists and tables: plain values, copied as a
// whole when a book is copied.
struct BookSettings {
    int32_t written = 0;
    int32_t readOnly = 0;
    std::string path;
    // The file at `path` was made by this book (a created book's empty file), so that a book
    // released unwritten takes it away; a template's copy reaches its path only when written.
    bool madeFile = true;
    int32_t sheetCount = 0;
    int32_t nextFormatNumber = 176;
    int32_t currentSheet = 0;

    // EXTERNSHEET body kept from the template (count u16 then six-byte entries) and its count.
    std::vector<uint8_t> externSheet;
    int32_t externSheetCount = 0;

    std::string defaultFontName; // CP932
    double defaultFontHeight = 11.0;

    // Images put on sheets since the drawing group was last assembled (FBSE records with their
    // image), in BLIP-store order: they join the store when the book is written, so that a book
    // of many photographs is not rebuilt for each one.
    std::vector<std::vector<uint8_t>> pendingBlips;

    uint16_t activeSheet = 0;
    int32_t projectFlag = 0;

    // Mirrors of the compound file's format: BIFF8 ("Workbook") or BIFF5/7 ("Book"), and the
    // Excel version (97, 2000, 2002) that decides the RECALCID written.
    int32_t biff8 = 0;
    int32_t version = 97;
    bool Biff8() const { return biff8 != 0; }
    int RowLimit() const { return Biff8() ? 65536 : 16384; }
    bool SheetInRange(int sheet) const { return sheet >= 0 && sheet < sheetCount; }
};

struct BookData : BookSettings {
    BookData();
    ~BookData();
    BookData(const BookData &) = delete;
    BookData &operator=(const BookData &) = delete;

    std::unique_ptr<CompoundBookFile> file;
    std::vector<SheetData> sheets; // sheetCount entries
    // Where record bodies are assembled (a formula's); sized by its user when first needed, so
    // that a book made for a page costs no buffer it never uses.
    std::vector<uint8_t> recordBuffer;

    RecordList HeaderList;
    RecordList FontList;
    RecordList FormatList;
    RecordList XfList;
    RecordList XfAttrList; // decoded XF cache (52-byte XfAttr records); never written
    RecordList StyleList;
    RecordList PaletteList;
    RecordList BoundSheetList;
    RecordList NameList;
    RecordList DrawingGroupList;
    RecordList EofList;
    RecordList ExtSstList;
    RecordList UseSelfsList;
    RecordList CountryList;

    // The book's template variables. The record pass fills the table; after that it is only
    // read, so the copies of a kept template share their template's table.
    std::shared_ptr<VariableTable> variables;

    // Read-back caches of a book opened by ReadBook, made when first asked for (a page's book
    // never reads back).
    std::unique_ptr<ReadBackState> readBack;
    ReadBackState &ReadBack()
    {
        if (!readBack)
            readBack = std::make_unique<ReadBackState>();
        return *readBack;
    }

    // The record lists above, for what is done to each of them alike (a book's copy).
    static constexpr RecordList BookData::*kLists[] = {
        &BookData::HeaderList,       &BookData::FontList,       &BookData::FormatList,
        &BookData::XfList,           &BookData::XfAttrList,     &BookData::StyleList,
        &BookData::PaletteList,      &BookData::BoundSheetList, &BookData::NameList,
        &BookData::DrawingGroupList, &BookData::EofList,        &BookData::ExtSstList,
        &BookData::UseSelfsList,     &BookData::CountryList};
};

// A writable book made as an exact copy of `book` (which must hold nothing written since it was
// made) for the file at `path`: the same records, strings, variables (the table shared, as it is
// only read) and settings, ready to be filled and written on its own. Null when memory is short
// or the file's copy fails.
std::unique_ptr<BookData> CopyBook(BookData &book, const std::string &path);

} // namespace wb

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

struct BookData {
    BookData();
    ~BookData();
    BookData(const BookData &) = delete;
    BookData &operator=(const BookData &) = delete;

    std::unique_ptr<CompoundBookFile> file;
    std::vector<SheetData> sheets; // sheetCount entries
    std::vector<uint8_t> recordBuffer = std::vector<uint8_t>(wb::kBookRecordBuffer, 0);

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

    int32_t written = 0;
    int32_t readOnly = 0;
    std::string path;
    int32_t sheetCount = 0;
    int32_t nextFormatNumber = 176;
    int32_t currentSheet = 0;

    // The book's template variables. The table lives exactly as long as the book.
    std::unique_ptr<VariableTable> variables;

    // EXTERNSHEET body kept from the template (count u16 then six-byte entries) and its count.
    std::vector<uint8_t> externSheet;
    int32_t externSheetCount = 0;

    std::string defaultFontName; // CP932
    double defaultFontHeight = 11.0;

    uint16_t activeSheet = 0;
    int32_t projectFlag = 0;

    // Read-back caches of a book opened by ReadBook.
    std::unique_ptr<ReadBackState> readBack = std::make_unique<ReadBackState>();

    // Mirrors of the compound file's format: BIFF8 ("Workbook") or BIFF5/7 ("Book"), and the
    // Excel version (97, 2000, 2002) that decides the RECALCID written.
    int32_t biff8 = 0;
    int32_t version = 97;
    bool Biff8() const { return biff8 != 0; }
    int RowLimit() const { return Biff8() ? 65536 : 16384; }
    bool SheetInRange(int sheet) const { return sheet >= 0 && sheet < sheetCount; }
};

} // namespace wb

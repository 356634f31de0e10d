// One sheet of an open book: its record lists and the settings the writer rebuilds records from.
// In a read-only book only the grid flag, DEFCOLWIDTH, DEFAULTROWHEIGHT, the used range, the
// name and the standard width are set; read-back takes everything else from the stream.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/RecordList.h"

namespace wb
{

// The print options a SETUP option word is split into (restored into it when written).
struct PrintOptions {
    int16_t orientation = 2; // 0 landscape, 2 portrait
    int16_t useFirstPageNumber = 0;
    int16_t notesOn = 0;
    int16_t blackAndWhite = 0;
    int16_t draft = 0;
    int16_t notesMode = 0; // 0 none, 1 at the end of the sheet, 2 as displayed
    int16_t pageOrder = 0;
};

// Everything of a sheet but its record lists: plain values, copied as a whole when a book is
// copied.
struct SheetSettings {
    // Used range as cell keys (row * 256 + column).
    int32_t usedMin = 0x1000000;
    int32_t usedMax = -1;
    void WidenUsedRange(int row, int column);

    // Column and row after the latest value put.
    int32_t nextColumn = 0;
    int32_t nextRow = 0;

    // Set by the writer.
    int32_t streamSize = 0;
    int32_t blockRows = 0;          // rows covered by the cell blocks
    int32_t blockCount = 0;         // DBCELL entries of INDEX
    std::vector<uint8_t> indexBody; // INDEX body; DBCELL offsets patched at write
    size_t boundSheetPosition = 0;  // offset of this sheet's BOF field inside its BOUNDSHEET body

    int16_t gridShown = 1;
    int16_t defColWidth = 8;
    uint16_t defaultRowOptions = 0;
    uint16_t defaultRowHeight = 270; // twips

    std::string name; // CP932 bytes, at most 32 characters
    // The name as the template's BOUNDSHEET stored it and as it read in CP932; written back as
    // stored while the sheet keeps that name.
    std::vector<uint8_t> fileName;
    std::string fileNameAnsi;

    std::array<uint8_t, 34> setup{};
    PrintOptions printOptions;

    // The held MERGEDCELLS body (count u16 then eight-byte ranges) and its range count. It holds
    // at least the held ranges (empty while none is held) and grows when ranges are added, so
    // that the many sheets of copied books carry no full record's room each.
    std::vector<uint8_t> mergeBuffer;
    int32_t mergeCount = 0;
    std::array<uint16_t, 4> lastMergedRange{}; // first row, last row, first column, last column

    int16_t standardWidth = 0;
    // Inches: left, right, top, bottom.
    std::array<double, 4> margins{20 / 25.4, 20 / 25.4, 25 / 25.4, 25 / 25.4};
    uint16_t sheetOptions = 0; // BOUNDSHEET options (bit 0 hidden, bits 8-15 type)

    std::vector<uint8_t> codeName; // CODENAME body; empty: none
    std::array<uint8_t, 34> gcw{}; // GCW body (count u16 and 32 bytes of bits)
    // One flag per column; the 257th tells that a GCW was read.
    std::array<uint8_t, 257> standardWidthColumns{};

    int32_t fitToPage = 0;

    // Page breaks: column positions and row positions.
    std::vector<int32_t> verticalBreaks;
    std::vector<int32_t> horizontalBreaks;

    int16_t printHeaders = 0;
    int16_t printGridlines = 0;
    int16_t hCenter = 0;
    int16_t vCenter = 0;

    uint16_t windowOptions = 0xB4; // WINDOW2 options
    std::array<uint8_t, 10> pane{};

    // One flag per text box (TXO) of the sheet, in record order: 1 holds a template variable.
    // Only the sheet's own text boxes count, not those inside an embedded chart (see
    // IsSheetTextBox).
    std::vector<int32_t> textBoxVariable;

    std::vector<uint8_t> header; // HEADER body; empty: none
    std::vector<uint8_t> footer; // FOOTER body; empty: none
    bool hasPrinterSettings = false;
    std::vector<uint8_t> printerSettings; // PLS body
    bool hasSelection = false;
    std::vector<uint8_t> selection; // SELECTION body

    uint16_t wsBool = 0x4C1;

    // External names used by the formula compiler (at most 255).
    std::vector<std::string> externalNames;
};

struct SheetData : SheetSettings {
    SheetData();

    // Record lists. SheetHeaderList, RowBlockList and DbCellList are built by the writer.
    RecordList SheetHeaderList;
    RecordList ProtectionList;
    RecordList RowList;     // ROW records, keyed (row, first column, last column)
    RecordList ColInfoList; // COLINFO records, keyed (0, first column, last column)
    RecordList RowBlockList;
    RecordList DbCellList;
    RecordList CellList;    // cell records, keyed (row, first column, last column)
    RecordList DrawingList; // drawing records, keyed by sequence number and text-box mark
    RecordList SortList;
    RecordList LinkList;  // kept records, then the closing records added at write
    RecordList MergeList; // flushed MERGEDCELLS records
    RecordList ValidationList;

    // The record lists above, for what is done to each of them alike (a book's copy).
    static constexpr RecordList SheetData::*kLists[] = {
        &SheetData::SheetHeaderList, &SheetData::ProtectionList, &SheetData::RowList,
        &SheetData::ColInfoList,     &SheetData::RowBlockList,   &SheetData::DbCellList,
        &SheetData::CellList,        &SheetData::DrawingList,    &SheetData::SortList,
        &SheetData::LinkList,        &SheetData::MergeList,      &SheetData::ValidationList};
};
// A sheet is its settings and its lists, nothing else: a list added to SheetData belongs in kLists.
static_assert(sizeof(SheetData) == sizeof(SheetSettings) + std::size(SheetData::kLists) * sizeof(RecordList));

// A drawing-list entry that is a TXO of the sheet itself: the template reader marks those (and
// the CONTINUE records of their text) with 1 in the key's middle field, and leaves a chart's own
// TXO records unmarked. Every walk that numbers text boxes counts these alone.
inline bool IsSheetTextBox(const RecordEntry &entry)
{
    return entry.opcode == wb::op::kTxo && entry.FirstColumn() == 1;
}

} // namespace wb

// What the read-back of a book keeps between calls: the cell iterator's run in progress and the
// layout of the sheet last asked about. It lives with its book, so that two books (or two
// sheets read in turn) never mix their answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/workbook/ReadNotes.h"
#include "engine/workbook/ShapeBlipTables.h"

namespace wb
{

// A MULRK or MULBLANK being answered one cell per call.
struct CellRun {
    int32_t sheet = -1;
    int32_t position = -1; // stream position of the run's record
    int32_t nextRecord = 0;
    int32_t row = 0;
    int32_t firstColumn = 0;
    int32_t count = 0;
    int32_t next = 0; // index of the next cell to answer
    bool numbers = false;
    std::array<uint16_t, 256> xf{};
    std::array<uint32_t, 256> rk{};
};

// Column and row layout of one sheet, gathered in one pass over its records.
struct SheetLayout {
    int32_t sheet = -1;
    int32_t standardWidth = 0;        // STANDARDWIDTH, 1/256 character; 0 none
    std::array<int32_t, 256> width{}; // -1: no COLINFO covers the column
    std::array<int32_t, 256> xf{};    // -1: no COLINFO covers the column
    double defaultRowHeight = 13.5;   // points
    // ROW records: row -> points (0 hidden), none for a row of the default height.
    std::unordered_map<int32_t, std::optional<double>> rows;
};

// Where the shape walk of a sheet stands: the object type of the OBJ met last and whether the
// sheet's drawing continues in CONTINUE records.
struct ShapeContext {
    int32_t sheet = -1;
    int32_t lastObjectType = -1;
    bool drawingInContinues = false;
    // The group whose members are being read: its rectangle in its own coordinates, where it
    // stands on the sheet (column x 1024 + offset, row x 256 + offset) and the widths (1/256
    // character) and heights (twips) of the columns and rows it covers.
    bool groupOpen = false;
    int32_t groupBytesLeft = 0;
    int32_t groupLeft = 0, groupTop = 0, groupWidth = 0, groupHeight = 0;
    int32_t groupFirstColumn = 0, groupFirstRow = 0;
    std::vector<int32_t> columnWidths, rowHeights;
    // Groups inside that group, outermost first: each one's rectangle in its own coordinates and
    // where it stands in its parent's (a child anchor), with the bytes of it still to come.
    struct InnerGroup {
        int32_t bytesLeft = 0;
        int32_t left = 0, top = 0, width = 0, height = 0;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    std::vector<InnerGroup> innerGroups;
    BlipTables blips; // texture and pattern codes of the book's pictures
};

struct ReadBackState {
    CellRun run;
    CellsBeyondSheet cellsBeyond; // of the cell walk in progress
    SheetLayout layout;
    ShapeContext shapes;
    void Clear() { *this = ReadBackState{}; }
};

} // namespace wb

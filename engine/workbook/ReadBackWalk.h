// The walk over one sheet of a book opened by ReadBook that every read-back getter shares.
#pragma once

#include <cstdint>

#include "engine/workbook/BookData.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/api/EngineErrors.h"

namespace wb
{

// Book lookup of a read-back getter: 0 with the book; -2, -3; errAction for a book that is
// being built; 1 when the sheet number is not below the sheet count.
int LookupReadSheet(int index, int sheet, BookData *&book);

// Walks sheet `sheet`'s records from its BOF to its EOF, passing over embedded substreams
// (charts) whole. `visit(opcode, length, body, position)` answers true to stop. A record that
// cannot be read ends the walk; answers false then, true otherwise.
template <typename Visit> bool WalkReadSheet(BookData &book, int sheet, Visit visit)
{
    CompoundBookFile &file = *book.file;
    if (sheet < 0 || sheet >= int(file.sheetDirectory.size()))
        return false;
    int32_t position = int32_t(file.sheetDirectory[size_t(sheet)].offset);
    if (file.Seek(position) < 0)
        return false;
    uint16_t opcode = 0, length = 0;
    if (file.ReadRecord(opcode, length) != Result::Ok || opcode != wb::op::kBof)
        return false;
    position += 4 + length;
    int depth = 0;
    while (file.ReadRecord(opcode, length) == Result::Ok) {
        const int32_t at = position;
        position += 4 + length;
        if (opcode == wb::op::kBof) {
            ++depth;
            continue;
        }
        if (opcode == wb::op::kEof) {
            if (depth == 0)
                return true;
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (visit(opcode, length, static_cast<const uint8_t *>(file.recordBuffer.data()), at))
            return true;
    }
    return false;
}

} // namespace wb

// The walk over one sheet of a template: sorts every record of the sheet's substream into the
// book's lists for that sheet, expands shared formulas and records template variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/workbook/BookData.h"
#include "engine/workbook/ReadNotes.h"

namespace wb
{

class CompoundBookFile;

// ANSI text of a BIFF8 string's `count` characters at `p` (flags bit 0: UTF-16LE, else
// Latin-1), clamped to the `available` bytes.
std::string ReadBiff8Chars(const uint8_t *p, int count, uint8_t flags, int available);

// What the second walk keeps of one sheet while it runs.
class SheetReader
{
  public:
    SheetReader(BookData &book, CompoundBookFile &tpl, int sheetIndex);

    // 0, or -40 when a record of the sheet could not be kept (memory short).
    [[nodiscard]] int Run(uint32_t bofOffset);

  private:
    // What one record of the sheet becomes, by its type; every handler takes the same arguments.
    using Handler = void (SheetReader::*)(uint16_t opcode, uint16_t length, const uint8_t *body);

    void CollectShared(uint32_t bofOffset);
    // A record first goes behind a held formula if it belongs there, then the formula is stored,
    // then the record goes to its type's handler (none: it is left out).
    void Record(uint16_t opcode, uint16_t length, const uint8_t *body);
    bool BehindFormula(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Trail(uint16_t opcode, uint16_t length, const uint8_t *body);
    static Handler HandlerFor(uint16_t opcode);

    void Cell(uint16_t opcode, uint16_t length, const uint8_t *body);
    void CellRun(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Formula(uint16_t opcode, uint16_t length, const uint8_t *body);
    void StringAfterFormula(uint16_t length, const uint8_t *body);
    void FlushFormula();
    void Drawing(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Protection(uint16_t opcode, uint16_t length, const uint8_t *body);
    void External(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Row(uint16_t opcode, uint16_t length, const uint8_t *body);
    void ColInfo(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Sorting(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Link(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Validation(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Merged(uint16_t opcode, uint16_t length, const uint8_t *body);
    void SheetWord(uint16_t opcode, uint16_t length, const uint8_t *body);
    void DefaultRowHeight(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Pane(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Margin(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Setup(uint16_t opcode, uint16_t length, const uint8_t *body);
    void KeptWhole(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Gcw(uint16_t opcode, uint16_t length, const uint8_t *body);
    void PageBreaks(uint16_t opcode, uint16_t length, const uint8_t *body);
    void Breaks(std::vector<int32_t> &positions, uint16_t length, const uint8_t *body);
    bool AddVariable(const std::string &text, int column, int row, int xf);

    BookData &book_;
    CompoundBookFile &tpl_;
    SheetData &sheet_;
    int index_;
    bool biff8_;
    std::vector<std::vector<uint8_t>> shared_;
    RecordWrites writes_;

    // The latest FORMULA with the records that must stay behind it (ARRAY, STRING).
    bool formulaHeld_ = false;
    bool waitingForString_ = false;
    std::vector<uint8_t> formula_;
    std::vector<uint8_t> trailer_;
    // What becomes of CONTINUE records met right behind the formula's STRING: they carry the
    // rest of its text and go where the STRING went.
    enum class StringTail { None, Kept, Dropped } stringTail_ = StringTail::None;
    int formulaRow_ = 0, formulaColumn_ = 0;
    // The held formula lies beyond the sheet: it and what stays behind it are left out.
    bool formulaOutside_ = false;
    CellsBeyondSheet cellsBeyond_;
    int rowLimit_;

    int drawingSequence_ = 0;
    bool inChart_ = false;
    int chartDepth_ = 0;
    int continuesAfterTxo_ = 2; // TXO text and runs still to mark
    bool txoTextPending_ = false;
};

} // namespace wb

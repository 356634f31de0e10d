// Turns a book's record lists into its workbook stream: the header records of a new book, the
// page-setup defaults of a new sheet, each sheet's row blocks and leading records, and the
// streaming of every list in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/workbook/BookData.h"
#include "engine/workbook/RecordList.h"
#include "engine/workbook/SheetData.h"

namespace wb
{

// Receives each record in stream order: 0, or nonzero when it could not be written. It refers to
// the caller's callable, which outlives the writing it is handed to, so that each of a page's
// hundreds of records costs one plain call rather than a wrapper's.
class RecordSink
{
  public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RecordSink>>>
    RecordSink(F &&receive) // NOLINT(google-explicit-constructor): takes a lambda in place
        : receiver_(const_cast<void *>(static_cast<const void *>(std::addressof(receive)))),
          call_([](void *receiver, uint16_t opcode, uint16_t length, const uint8_t *data) {
              return int((*static_cast<std::remove_reference_t<F> *>(receiver))(opcode, length, data));
          })
    {
    }
    int operator()(uint16_t opcode, uint16_t length, const uint8_t *data) const
    {
        return call_(receiver_, opcode, length, data);
    }

  private:
    void *receiver_;
    int (*call_)(void *receiver, uint16_t opcode, uint16_t length, const uint8_t *data);
};

// 0, or -40 when a record could not be made (memory short).
[[nodiscard]] int WriteGlobalsHeaderBiff5(RecordList &headerList, int sheetCount);
[[nodiscard]] int WriteGlobalsHeaderBiff8(RecordList &headerList, int sheetCount);
void SetDefaultPageSetup(SheetData &sheet);

// Build the sheet's RowBlockList, DbCellList and SheetHeaderList. 0, or -40 when a record could
// not be made (memory short).
[[nodiscard]] int WriteSheetCellsBiff5(SheetData &sheet);
[[nodiscard]] int WriteSheetCellsBiff8(SheetData &sheet);

// Streams every list in the writer's order; `sst` is the string table's SST list (BIFF8), or
// null. 0, or -5 when any record cannot be written.
int WriteRecordLists(BookData &book, const RecordList *sst, const RecordSink &sink);
int WriteList(const RecordList &list, BookData &book, const RecordSink &sink);
int WriteCellArea(BookData &book, SheetData &sheet, const RecordSink &sink);

// Byte total of the drawing list as written: variable text boxes lose their text and runs.
int32_t DrawingSizeForWrite(const SheetData &sheet, const RecordList &drawingList);
// 1 when a text box's text (the body of its first CONTINUE) trimmed of bytes below 0x21 begins
// with "**".
int IsVariableTextBox(const uint8_t *data, int length);

// The SETUP option word as written: the kept bits with the print options folded back in.
uint16_t SetupOptionsForWrite(const SheetData &sheet);
// True when a margin differs from its default (20 mm left and right, 25 mm top and bottom).
bool MarginDiffers(int which, double inches);

} // namespace wb

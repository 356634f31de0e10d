// Why a workbook file cannot be read, for a tool that tells its user: the steps of reading a book
// (the file, its compound file, the workbook stream, the globals, each sheet's records) checked
// in turn, and the first that fails named. ReadBookEntry itself answers one code for them all.
#pragma once

#include <string>

namespace wb
{

enum class BookFault {
    None,             // a BIFF5/7 or BIFF8 book whose sheets read to their ends
    CannotOpen,       // the file is missing, refused or unreadable
    NotCompoundFile,  // no compound file: no BIFF5/8 workbook (an older Excel file or another kind)
    CutShort,         // a compound file that ends before the sectors its own tables hold
    Damaged,          // a compound file whose tables or workbook stream cannot be followed
    NoWorkbookStream, // a compound file without a "Book" or "Workbook" stream: no BIFF5/8 workbook
    Encrypted,        // a password protects the book: its records are scrambled
    NoSheets,         // the workbook stream names no sheet
    StreamCutShort,   // the workbook stream ends inside its globals or a sheet's records
    RecordTooLong,    // a record claims more bytes than any record holds: reading stops there
};

struct BookCheck {
    BookFault fault = BookFault::None;
    std::string why; // UTF-8 words for the fault, empty for None
    // The book opens all the same: the fault cuts one of its sheets (or the globals behind the
    // sheets) short, and the rest reads.
    bool opens = false;
};

BookCheck CheckBookFile(const std::string &path);

} // namespace wb

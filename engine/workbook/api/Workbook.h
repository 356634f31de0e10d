// Entry points of the workbook engine that the report control and the view call.
// Every operation takes the book index (0..31) first and answers 0, an index, a count or a value
// on success and a negative code on failure (-2 bad index, -3 empty slot, ...).
// Paths are file-system paths in UTF-8, used byte for byte and never converted (a caller with
// CP932 or UTF-16 names converts them at its own edge); texts (names, values, variables) are
// CP932 bytes.
// The entry points and the structs they take are plain C, so a caller in any language links
// against them; everything behind them lives in namespace wb and stays out of these headers
// (PrinterHooks.h and ThreadBooks.h alone are C++: the hooks the view installs, the tables the
// control keeps).
// This folder holds them and nothing else: the view, the control, a tool or a test of the entry
// points includes engine/workbook/api/ alone.
//
// Thread rule: each thread has a table of open books of its own (32 slots, shared by every
// control and view facade of that thread), its own engine-wide modes and its own kept templates.
// A book index names a book of the calling thread's table only: another thread's call with the
// same index reaches its own slot (-3 when empty), never the book. So controls on different
// threads work at the same time without a lock; a book ends with the thread that opened it, or,
// when something keeps the thread's table past the thread's end (ThreadBooks.h), with the table.
// A book's read-back position lives with the book, so books and sheets may be read in turn,
// never at the same time.
#pragma once

#include <stdint.h>

// The other operations the control calls with a book index: engine codes, cell values, cell
// formats, fonts and number formats, columns and rows, page setup.
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/FontsFormats.h"
#include "engine/workbook/api/PageSetup.h"
#include "engine/workbook/api/Pictures.h"
#include "engine/workbook/api/ReadBack.h"
#include "engine/workbook/api/Shapes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Books
int CreateBookEntry(const char *path, int sheetCount, int version);
int ReadBookEntry(const char *path);
int OpenBookEngine(const char *templatePath, const char *outputPath);
int CloseBookEngine(int index);
int WriteBook(int index);
int AbandonBook(int index);
int FreeBook(int index);
// The system's reason (an errno value) the file of the calling thread's book last written by
// WriteBook or CloseBookEngine could not be written for: a full disk or quota, a file size limit,
// a folder refused or gone. 0 when it was written, or failed for another cause.
int WriteRefusalEngine(void);
// Empties the slot of a book (and of the template book opened beside it) without writing,
// closing or removing any file: for a book whose files are another process's to write (a slot a
// fork copied from its parent). 0, -2 or -3.
int DropBookEngine(int index);

// Why a workbook file cannot be read, for a tool that tells its user (ReadBookEntry answers -1
// whatever stops it): the steps of reading a book (the file, its compound file, the workbook
// stream, the globals, each sheet's records) are checked in turn and the first that fails is
// named. Answers the fault; puts the words for it (UTF-8, cut to `size` - 1 bytes on a character
// boundary, empty for a sound book) into `why` when it is not null; sets `opens` to 1 when
// ReadBookEntry reads the book all the same (the fault cuts a sheet short and the rest reads),
// else 0.
enum {
    kBookSound = 0,            // a BIFF5/7 or BIFF8 book whose sheets read to their ends
    kBookCannotOpen = 1,       // the file is missing, refused or unreadable
    kBookNotCompoundFile = 2,  // no compound file: no BIFF5/8 workbook (an older Excel file or another kind)
    kBookCutShort = 3,         // a compound file that ends before the sectors its own tables hold
    kBookDamaged = 4,          // a compound file whose tables or workbook stream cannot be followed
    kBookNoWorkbookStream = 5, // a compound file without a "Book" or "Workbook" stream: no BIFF5/8 workbook
    kBookEncrypted = 6,        // a password protects the book: its records are scrambled
    kBookNoSheets = 7,         // the workbook stream names no sheet
    kBookStreamCutShort = 8,   // the workbook stream ends inside its globals or a sheet's records
    kBookRecordTooLong = 9     // a record claims more bytes than any record holds: reading stops there
};
int CheckBookFileEngine(const char *path, int32_t *opens, char *why, int size);

int CreateBookEngine(const char *path, int sheetCount, int version);
int CreateBookOverCopy(const char *path, int sheetCount, int biff8, int version);
int ReadBookEngine(const char *path);
int OpenTemplateCopy(const char *outputPath, const char *templatePath);
int SelectReadSheet(int index, int sheet);

// Template variables. A variable name is its whole marker text, "**" included.
int PutVariableString(int book, int sheet, const char *name, int dx, int dy, const char *value);
int PutVariableLong(int book, int sheet, const char *name, int dx, int dy, int32_t value);
int PutVariableDouble(int book, int sheet, const char *name, int dx, int dy, double value);
int PutVariableFormula(int book, int sheet, const char *name, int dx, int dy, const char *formula);
int PutVariableTextBox(int book, int sheet, const char *name, const char *text);
typedef struct CellPosition {
    int32_t column;
    int32_t row;
} CellPosition;
int FindVariableCell(int book, int sheet, const char *name, CellPosition *position);
// Walks a sheet's places of a variable backwards from the cursor: 1 a place with earlier places
// of the name, 0 the name's first place, -35 the sheet's places are used up (nothing answered).
int NextVariableCell(int book, int sheet, const char *name, CellPosition *position, int *cursor, int *found);

// Sheets
int PutSheetNameEngine(int book, int sheet, const char *name);
int GetSheetNameEngine(int book, int n, char *buffer, int size);
int DelSheetEngine(int book, int first, int count);
int SelectSheetEngine(int book, int sheet);
int StoreSheetName(int book, int sheet, const char *name);

#ifdef __cplusplus
}
#endif

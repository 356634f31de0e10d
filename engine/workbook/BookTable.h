// The table of open books and the engine-wide modes, one of each per thread.
//
// The table, the modes and every book in it follow the thread rule written in
// engine/workbook/api/Workbook.h: each thread has its own, no lock of the engine's own. Another
// thread reaches a thread's table only to let go of a control's book (api/ThreadBooks.h).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/workbook/BookData.h"

namespace wb
{

// Slot lookup shared by every engine operation: 0 with the book, -2 for an index outside
// 0..31, -3 for an empty slot.
int LookupBook(int index, BookData *&book);
BookData *BookAt(int index); // null when out of range or empty
// The sheet check shared by every entry point that takes a sheet number of a book: 0 when the
// book has that sheet, -4 when not. LookupSheet is LookupBook then CheckSheet, for the entry
// points that check nothing in between.
int CheckSheet(const BookData &book, int sheet);
int LookupSheet(int index, int sheet, BookData *&book);

// Lowest empty slot, or -1 when all 32 are taken.
int FindFreeSlot();
// Lets go of the books another thread handed over (DropBookOf): the entry points that open a book
// call it first, before they set any mode.
void LetGoOfWaitingBooks();
// Puts a book into a free slot; the table owns it from then on.
void PlaceBook(int index, std::unique_ptr<BookData> book);
// Empties a slot and hands its book back (null when empty).
std::unique_ptr<BookData> TakeBook(int index);

// Closes a book's file and empties its slot; a writable book that was not written leaves no
// file behind. 0, -2, -3, or -5 when closing the file failed.
int ReleaseBookSlot(int index);

// Paths kept for books made by OpenBookEngine until CloseBookEngine.
struct BookFileNames {
    bool used = false;
    std::string templatePath;
    std::string outputPath;
    int32_t temporary = 0; // 1: output is a working copy copied back over the template
    int templateBook = -1; // slot of the template's read-only book, -1 when none
};
BookFileNames &FileNamesAt(int index);

// Engine-wide modes (of the calling thread's books). in-place mode keeps variable texts while a template is
// read; the fill mode stores a text beginning with "**" as a blank cell.
bool InPlaceMode();
void SetInPlaceMode(bool on);
bool TemplateFillMode();
void SetTemplateFillMode(bool on);
// The system's reason the file of the last book written could not be written for (an errno
// value), 0 when it was or failed another way: what WriteRefusalEngine answers.
int WriteRefusal();
void NoteWriteRefusal(int error);

} // namespace wb

/* The engine's entry points as a C program sees them: a book made, filled, formatted and
 * written through Workbook.h alone, then read back cell by cell, and a scratch file through
 * ScratchFile.h. Built as C11 without extensions, so anything C++ in the headers stops the
 * build. */
#include "engine/workbook/api/ScratchFile.h"
#include "engine/workbook/api/Workbook.h"

#include <stdio.h>
#include <string.h>

/* Counts failed checks; main turns any count above zero into exit status 1. */
static int failures = 0;

/* Reports a failed check and carries on, so one run lists every failure instead of stopping at the
   first. */
static void expect(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    const char *path = KESMAR_BINARY_DIR "/c_header_test.xls";
    /* Removes any file left by an earlier run, so the read-back below can only find what this run
       writes. */
    remove(path);

    const int book = CreateBookEntry(path, 2, 97);
    expect(book >= 0, "CreateBookEntry answers a book index");
    expect(PutSheetNameEngine(book, 0, "ledger") == 0, "PutSheetNameEngine");
    expect(PutCellString(book, 0, 0, 0, "photo") == 0, "PutCellString");
    expect(PutCellLong(book, 0, 1, 0, 42) == 0, "PutCellLong");
    expect(PutCellDouble(book, 0, 2, 0, 2.5) == 0, "PutCellDouble");
    expect(PutCellFormula(book, 0, 3, 0, "=1+1") == 0, "PutCellFormula");
    /* Sheet index 5 lies outside this book, and the test expects -4 from a cell write there. */
    expect(PutCellLong(book, 5, 0, 0, 1) == -4, "a sheet outside the book is -4");

    XfRequest request;
    /* A reset request is expected to carry font -1 and rotation 999. */
    expect(ResetXfRequest(&request) == 0 && request.font == -1 && request.rotation == 999, "ResetXfRequest");
    /* Asks for a font with kFontBold set; a positive index is expected back. */
    request.font = (int16_t)FindOrAddFont(book, NULL, -1.0, 0, kFontBold, 0);
    expect(request.font > 0, "FindOrAddFont");
    expect(ApplyXfToCell(book, 0, 0, 0, &request) >= 0, "ApplyXfToCell");
    expect(PutBoxOutline(book, 0, 0, 0, 3, 0, 1) == 0, "PutBoxOutline");
    expect(PutColWidthEngine(book, 0, 0, 3, 1500) == 0, "PutColWidthEngine");
    expect(SetMargin2Engine(book, 0, 13, 20, 30, 25, 13, 9) == 0, "SetMargin2Engine");
    expect(WriteBook(book) == 0, "WriteBook");

    const int read = ReadBookEntry(path);
    expect(read >= 0, "ReadBookEntry");
    char name[64] = {0};
    expect(GetSheetNameEngine(read, 0, name, (int)sizeof name) >= 0 && strcmp(name, "ledger") == 0,
           "the sheet name comes back");

    int32_t column = -1, row = -1, xf = -1, type = -1, position = 0;
    double number = 0;
    char text[64];
    int cells = 0, sawText = 0, sawLong = 0;
    /* GetReadBinEngine answers the position to pass on the next call, starting from 0, and the
       loop ends when it answers 0 or less. */
    while ((position = GetReadBinEngine(read, 0, &column, &row, &xf, text, (int)sizeof text, &type, &number,
                                        position)) > 0) {
        ++cells;
        if (column == 0 && type == kCellText && strcmp(text, "photo") == 0)
            sawText = 1;
        /* The integer written with PutCellLong comes back typed kCellNumber as the double 42.0. */
        if (column == 1 && type == kCellNumber && number == 42.0)
            sawLong = 1;
    }
    /* Four cells were written: a string, an integer, a double and a formula. */
    expect(cells == 4, "four cells come back");
    expect(sawText && sawLong, "the text and the integer come back");

    EngineRect margins;
    int16_t header = 0, footer = 0;
    /* 13 is the first margin value given to SetMargin2Engine before the write. */
    expect(GetMarginEngine(read, 0, &margins, &header, &footer) == 0 && margins.left == 13,
           "the margins come back");
    expect(FreeBook(read) == 0, "FreeBook");
    remove(path);

    const char *scratchPath = KESMAR_BINARY_DIR "/c_header_test.tmp";
    FileStream *scratch = CreateScratchFile(scratchPath);
    int got = 0;
    /* After writing "abc", seeking to offset 1 with origin 0 and reading 2 bytes gives "bc"; text
       is reused as the read buffer. */
    expect(WriteScratchFile(scratch, "abc", 3) == 0 && SeekScratchFile(scratch, 1, 0) == 0 &&
               ReadScratchFile(scratch, text, 2, &got) == 0 && got == 2 && memcmp(text, "bc", 2) == 0,
           "a scratch file reads back what was written");
    CloseScratchFile(scratch);
    remove(scratchPath);

    if (failures == 0)
        printf("c_header_test: all passed\n");
    /* A nonzero exit status marks the run as failed for whoever runs the program. */
    return failures == 0 ? 0 : 1;
}

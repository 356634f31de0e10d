"""Reads every cell of each workbook named on the command line with xlrd (blank cells too, as
the engine answers them), timed inside the process. Prints "cells N ms T peak_kb K"; with --list first, also
"file PATH CELLS" for each workbook it reads whole and "partial PATH ..." for one it reads in part."""
import os
import resource
import sys
import time

import xlrd

listing = len(sys.argv) > 1 and sys.argv[1] == "--list"
start = time.perf_counter()
cells = 0
for path in sys.argv[2 if listing else 1:]:
    before = cells
    try:
        book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
    except Exception:  # noqa: BLE001 - files xlrd refuses are skipped
        continue
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for cell in sheet.row(r):
                if cell.ctype != xlrd.XL_CELL_EMPTY:
                    cells += 1
    if listing:
        # xlrd loads worksheets only: a book with other sheets holding cells (charts, dialogs)
        # is named as read in part and left out of the comparison.
        loaded, present = book.nsheets, getattr(book, "_all_sheets_count", book.nsheets)
        if loaded >= present:
            print("file\t%s\t%d" % (path, cells - before))
        else:
            print("partial\t%s\t%d of %d sheets" % (path, loaded, present))
ms = (time.perf_counter() - start) * 1000
print("cells %d ms %.1f peak_kb %d" % (cells, ms, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))

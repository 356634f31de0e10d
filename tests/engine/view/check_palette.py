#!/usr/bin/python3
"""The renderer's palette beside xlrd's: entries 8 to 63 of an Excel 97 book are BIFF8's default
palette (xlrd's excel_default_palette_b8). The Excel 5/95 table is the engine's own and differs
from xlrd's excel_default_palette_b5 in 43 entries (16 is 7F0000 where xlrd has 800000): that
stays so. Exit status 77 when xlrd is missing."""
import subprocess
import sys

try:
    import xlrd.formatting
except ImportError:
    print("xlrd is not installed")
    sys.exit(77)

dump = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=True).stdout.split("\n")
ours = {}
for line in filter(None, dump):
    index, book_format, rgb = line.split()
    ours[(int(index), int(book_format))] = rgb

faults = []
for i, (r, g, b) in enumerate(xlrd.formatting.excel_default_palette_b8, start=8):
    if ours[(i, 1)] != "%02X%02X%02X" % (r, g, b):
        faults.append("entry %d: %s, xlrd %02X%02X%02X" % (i, ours[(i, 1)], r, g, b))
differing = [i for i, (r, g, b) in enumerate(xlrd.formatting.excel_default_palette_b5, start=8)
             if ours[(i, 0)] != "%02X%02X%02X" % (r, g, b)]
if len(differing) != 43 or ours[(16, 0)] != "7F0000":
    faults.append("Excel 5/95 table: %d entries differ from xlrd's (43 expected), entry 16 %s"
                  % (len(differing), ours[(16, 0)]))
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)

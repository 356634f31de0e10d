#!/bin/sh
# A control saved with EmbedName naming a workbook, loaded in another process: the template copy
# is the workbook byte for byte, and a page started from it opens in xlrd.
# persist_check.sh PERSIST-TOOL WORKBOOK WORK-FOLDER
set -eu
tool=$1 workbook=$2 work=$3
# The workbook comes from the corpus, which a checkout may not have beside it.
[ -f "$workbook" ] || { echo "no corpus workbook $workbook: skipped"; exit 77; }
rm -rf "$work"
mkdir -p -m 700 "$work/temp-save" "$work/temp-load"
SHELTRA_TEMP_DIR="$work/temp-save" "$tool" save "$workbook" "$work/stream.bin"
sheet=$(/usr/bin/python3 -c "import sys, xlrd; print(xlrd.open_workbook(sys.argv[1]).sheet_names()[0])" "$workbook")
SHELTRA_TEMP_DIR="$work/temp-load" "$tool" load "$work/stream.bin" "$work/copy.xls" "$sheet" "$work/page.xls"
cmp "$workbook" "$work/copy.xls"
/usr/bin/python3 -c "import sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); print('page sheets', len(b.sheet_names()))" "$work/page.xls"
# Nothing of the loading control is left in its temporary folder but its locks.
left=$(find "$work/temp-load" -type f ! -name '*.lock' | wc -l)
[ "$left" -eq 0 ] || { echo "left behind: $left files"; exit 1; }
rm -rf "$work"
echo "persisted copy identical"

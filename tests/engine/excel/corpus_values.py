# The values of each saved copy beside those of its source, both as xlrd reads them.
#   corpus_values.py LIST   LIST: lines "source<TAB>copy"
# Prints one line per copy that differs ("bad: source: what"), per source xlrd cannot read
# ("unread: source"), then "checked N bad M unread K".
import os
import sys
from concurrent.futures import ProcessPoolExecutor

import xlrd

EMPTY = (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK)


def as_kept(value):
    # The engine keeps texts in code page 932, as every text crossing its interfaces is: a
    # character outside it becomes "?", in the copy as in any page the engine writes.
    if isinstance(value, str):
        return value.encode("cp932", "replace").decode("cp932")
    return value


def values(sheet):
    found = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype not in EMPTY:
                found[(r, c)] = (cell.ctype, as_kept(cell.value))
    return found


def check(pair):
    source, copy = pair
    quiet = open(os.devnull, "w")
    try:
        book = xlrd.open_workbook(copy, logfile=quiet)
        sheet = book.sheet_by_index(0)
    except Exception as e:
        return "bad", source, "the copy does not open: %r" % (e,)
    try:
        original = xlrd.open_workbook(source, logfile=quiet, on_demand=True).sheet_by_name(sheet.name)
        wanted = values(original)
    except Exception:
        return "unread", source, ""
    got = values(sheet)
    lost = sorted(k for k in wanted if k not in got)
    changed = sorted(k for k in wanted if k in got and got[k] != wanted[k])
    extra = sorted(k for k in got if k not in wanted)
    if lost or changed or extra:
        what = []
        for name, keys, show in (("lost", lost, wanted), ("changed", changed, got), ("extra", extra, got)):
            if keys:
                k = keys[0]
                what.append("%d %s, first %s: %r for %r" % (len(keys), name, k, show[k], wanted.get(k)))
        return "bad", source, "; ".join(what)
    return "ok", source, ""


def main():
    pairs = [line.split("\t") for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
    workers = max(1, min(4, len(os.sched_getaffinity(0))))
    counts = {"ok": 0, "bad": 0, "unread": 0}
    with ProcessPoolExecutor(workers) as pool:
        for state, source, what in pool.map(check, pairs, chunksize=8):
            counts[state] += 1
            if state != "ok":
                print("%s: %s: %s" % (state, source, what))
    print("checked %d bad %d unread %d" % (len(pairs), counts["bad"], counts["unread"]))


if __name__ == "__main__":
    main()

"""Reads every workbook of the outside corpus back through `xlsdump` and compares with xlrd.

Usage: check_readback.py [--sanitized] [--verbose] XLSDUMP CORPUS_DIR
Each file must be read or refused with a clean engine code: never a crash, a hang (per-file
timeout) or unbounded memory. Where xlrd (formatting info on) reads the file too, every sheet's
cells (type, value, XF), column widths, formats and hidden flags, row heights, merged ranges and
page breaks are compared. Texts that differ only because code page 932 lacks a character (it
comes back as "?") or holds it under another code point (〜 back as ～), and BIFF5 texts of another
code page, are counted apart, and so are the files of readback_known_differences.txt (where the
engine follows its own reading rule on purpose). Prints the counts; exit status 1 when a file
crashed or hung, or when anything else disagrees.
"""

import concurrent.futures
import os
import re
import resource
import subprocess
import sys

import xlrd

import xlsprobe

MEMORY_LIMIT_MB = 1024
SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")
ERROR_TEXTS = {7: "#DIV/0!", 15: "#VALUE!", 23: "#REF!  ", 29: "#NAME? ", 36: "#NUM!  ", 42: "#N/A   "}
# Characters that come back from code page 932 under another code point.
CP932_TWINS = str.maketrans({"\u301c": "\uff5e", "\u2016": "\u2225", "\u2212": "\uff0d", "\u00a2": "\uffe0",
                             "\u00a3": "\uffe1", "\u00ac": "\uffe2", "\u2014": "\u2015"})


def _limit_memory():
    limit = MEMORY_LIMIT_MB * 1024 * 1024
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def run_dump(xlsdump, path, sanitized):
    env = dict(os.environ)
    timeout, preexec = 30, _limit_memory
    if sanitized:
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""),
                                                     "hard_rss_limit_mb=%d" % MEMORY_LIMIT_MB]))
        timeout, preexec = 180, None
    try:
        proc = subprocess.run([xlsdump, path], capture_output=True, timeout=timeout, env=env, preexec_fn=preexec)
    except subprocess.TimeoutExpired:
        return "hung", None
    err = proc.stderr.decode("utf-8", "replace")
    if proc.returncode < 0 or SANITIZER.search(err):
        return "crashed", err[-400:]
    if proc.returncode != 0:
        return "refused", proc.returncode
    return "read", proc.stdout.decode("utf-8", "replace")


def parse_dump(text):
    sheets = []
    for line in text.splitlines():
        tag, _, rest = line.partition(" ")
        if tag == "sheet":
            sheets.append({"offset": int(rest.split(" ")[1]), "cells": {}, "colxf": {}, "width": {}, "rows": {}, "merge": set(), "hbreak": [],
                           "vbreak": []})
            continue
        if not sheets:
            continue
        s = sheets[-1]
        if tag == "cell":
            row, col, kind, xf, *value = rest.split(" ", 4)
            s["cells"][(int(row), int(col))] = (kind, int(xf), value[0] if value else "")
        elif tag == "colxf":
            c, xf = rest.split()
            s["colxf"][int(c)] = int(xf)
        elif tag == "colwidth":
            c, w = rest.split()
            s["width"][int(c)] = int(w)
        elif tag == "rowheight":
            r, h = rest.split()
            s["rows"][int(r)] = float(h)
        elif tag == "merge":
            s["merge"].add(tuple(int(v) for v in rest.split()))
        elif tag in ("hbreak", "vbreak"):
            s[tag].append(int(rest))
    return sheets


def unescape(text):
    return text.replace("\\n", "\n").replace("\\r", "\r").replace("\\\\", "\\")


def text_agrees(engine, expected, counts):
    if engine == expected:
        return True
    twin = expected.translate(CP932_TWINS)
    if engine == twin:
        counts["cp932 twin"] += 1
        return True
    if len(engine) == len(twin) and all(a == b or a == "?" for a, b in zip(engine, twin)):
        counts["cp932 lacks"] += 1
        return True
    return False


def compare(path, sheets, counts, problems, verbose):
    try:
        book = xlrd.open_workbook(path, formatting_info=True, on_demand=False,
                                  logfile=open(os.devnull, "w"))
    except Exception:  # noqa: BLE001 - xlrd refuses in many ways
        counts["xlrd refuses"] += 1
        return
    counts["compared"] += 1
    biff5_other_page = book.biff_version < 80 and book.encoding not in ("cp932", "shift_jis")
    bad = 0
    # xlrd leaves out chart and macro sheets: sheets are matched by where their BOF stands.
    by_offset = {s["offset"]: s for s in sheets}
    for index, sheet in enumerate(book.sheets()):
        got = by_offset.get(book._sh_abs_posn[index] - book.base)
        if got is None:
            problems.append("%s: sheet %d missing" % (path, index))
            bad += 1
            continue
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                counts["cells"] += 1
                mine = got["cells"].get((r, c))
                if mine is None:
                    bad += 1
                    problems.append("%s!%d (%d,%d): missing, xlrd %r" % (path, index, r, c, cell.value))
                    continue
                kind, xf, value = mine
                ok = xf == cell.xf_index
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    ok = ok and kind == "number" and float(value) == cell.value
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    ok = ok and kind == "text"
                    if ok and not text_agrees(unescape(value), cell.value, counts):
                        if biff5_other_page:
                            counts["biff5 other code page"] += 1
                        else:
                            ok = False
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    ok = ok and kind == "text" and value == ("TRUE " if cell.value else "FALSE")
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    ok = ok and kind == "text" and value == ERROR_TEXTS.get(cell.value, "#NULL! ")
                elif cell.ctype == xlrd.XL_CELL_BLANK:
                    ok = ok and kind == "blank"
                if not ok:
                    bad += 1
                    problems.append("%s!%d (%d,%d): engine %r, xlrd %r xf %d" % (path, index, r, c, mine,
                                                                                  cell.value, cell.xf_index))
        for c, info in sheet.colinfo_map.items():
            if c > 255:
                continue
            width = 0 if info.hidden else info.width
            if got["width"].get(c) != width or got["colxf"].get(c) != info.xf_index:
                bad += 1
                problems.append("%s!%d column %d: engine %r/%r, xlrd %d/%d" % (
                    path, index, c, got["width"].get(c), got["colxf"].get(c), width, info.xf_index))
        for r, info in sheet.rowinfo_map.items():
            if r not in got["rows"]:
                continue
            # A row of the default height (the ROW record's flag) is the sheet's DEFAULTROWHEIGHT
            # tall, 13.5 points without one; xlrd keeps the record's height field as it stands.
            if info.hidden:
                height = 0.0
            elif info.has_default_height:
                height = 13.5 if sheet.default_row_height is None else sheet.default_row_height / 20.0
            else:
                height = info.height / 20.0
            if abs(got["rows"][r] - height) > 0.01:
                bad += 1
                problems.append("%s!%d row %d: engine %r, xlrd %r" % (path, index, r, got["rows"][r], height))
        merged = {(rlo, rhi - 1, clo, chi - 1) for rlo, rhi, clo, chi in sheet.merged_cells}
        if merged != got["merge"]:
            bad += 1
            problems.append("%s!%d merges differ" % (path, index))
        if [b[0] for b in sheet.horizontal_page_breaks] != got["hbreak"] or \
                [b[0] for b in sheet.vertical_page_breaks] != got["vbreak"]:
            bad += 1
            problems.append("%s!%d breaks differ" % (path, index))
    counts["agree" if bad == 0 else "disagree"] += 1


def main(argv):
    sanitized = "--sanitized" in argv
    verbose = "--verbose" in argv
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 2:
        print(__doc__)
        return 64
    xlsdump, corpus = args
    if os.path.isdir(os.path.join(corpus, "xls")):
        corpus = os.path.join(corpus, "xls")
    if not os.path.isdir(corpus):
        print("no corpus at %s" % corpus)
        return 77
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(corpus) for f in names)
    counts = {k: 0 for k in ("read", "refused", "crashed", "hung", "compared", "xlrd refuses", "agree",
                             "disagree", "cells", "cp932 twin", "cp932 lacks", "biff5 other code page")}
    problems = []
    known_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "readback_known_differences.txt")
    known = {line.split()[0] for line in open(known_file, encoding="utf-8")
             if line.strip() and not line.startswith("#")}
    counts["known"] = counts["refused, xlrd reads"] = 0
    # The dumps run on every usable core; each is compared as soon as it is in, while the later
    # ones still run.
    with concurrent.futures.ThreadPoolExecutor(max_workers=xlsprobe.usable_cores()) as pool:
        results = pool.map(lambda f: (f, run_dump(xlsdump, f, sanitized)), files)
        for path, (status, out) in results:
            counts[status] += 1
            if status in ("crashed", "hung"):
                problems.append("%s: %s %s" % (path, status, out or ""))
            if status == "refused":
                try:
                    xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
                    counts["refused, xlrd reads"] += 1
                except Exception:  # noqa: BLE001
                    pass
            if status == "read":
                mine = []
                compare(path, parse_dump(out), counts, mine, verbose)
                if mine and os.path.relpath(path, corpus) in known:
                    counts["known"] += 1
                    print("KNOWN %s" % os.path.relpath(path, corpus))
                else:
                    problems.extend(mine)
    for line in problems[:60 if not verbose else len(problems)]:
        print(line)
    if len(problems) > 60 and not verbose:
        print("... %d more" % (len(problems) - 60))
    print(", ".join("%s %d" % (k, v) for k, v in counts.items()))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

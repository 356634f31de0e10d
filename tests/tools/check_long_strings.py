"""Outside check of shared strings of 32,768 characters and more, on both roads of the engine.

Usage: check_long_strings.py XLSFILL XLSDUMP
A small BIFF8 template, written byte by byte here, holds a 40,000-character shared string split
over CONTINUE records (its last piece in UTF-16), with texts and a template variable behind it.
`xlsdump` must read the template back whole; `xlsfill` fills the variable and writes a book, which
xlrd and `xlsdump` must both read with every text in its place. Exit status 0 when everything
holds, 1 otherwise, 77 when xlrd is missing.
"""

import os
import struct
import subprocess
import sys
import tempfile

from biff5_template import compound_file, rec

LONG = "L" * 39999 + "漢"
TEXTS = ["before", LONG, "after", "**name"]
MAX_BODY = 8224
# xlsdump reads each text into a buffer of 32,768 bytes.
DUMP_LIMIT = 32767


def sst_records(texts):
    """SST and CONTINUE records holding texts, split as Excel splits them: a string header never
    across records, each piece of characters 8-bit when it can be, UTF-16 otherwise, and each
    CONTINUE that goes on with a string starting with that piece's option byte."""
    records = [bytearray(struct.pack("<II", len(texts), len(texts)))]
    for text in texts:
        if len(records[-1]) + 5 > MAX_BODY:
            records.append(bytearray())
        header_at = len(records[-1])
        records[-1] += struct.pack("<HB", len(text), 0)
        done, first = 0, True
        while done < len(text):
            if not first:
                records.append(bytearray(1))
            room = MAX_BODY - len(records[-1])
            piece = text[done:done + room]
            wide = any(ord(c) > 0xFF for c in piece)
            if wide:
                piece = piece[:room // 2]
            records[-1][header_at + 2 if first else 0] = 1 if wide else 0
            records[-1] += piece.encode("utf-16-le" if wide else "latin-1")
            done += len(piece)
            first = False
    return b"".join(rec(0x00FC if i == 0 else 0x003C, bytes(body)) for i, body in enumerate(records))


def font():
    name = "Arial"
    return rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0)
               + struct.pack("<BB", len(name), 0) + name.encode("latin-1"))


def xf(cell):
    kind = 0x0001 if cell else 0xFFF5
    return rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, kind, 0x20, 0, 0, 0, 0, 0, 0x20C0))


def globals_records(sheet_offset):
    out = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6)),
           rec(0x0042, struct.pack("<H", 1200)),
           rec(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x3000, 0x2000, 0x38, 0, 0, 1, 600))]
    out += [font()] * 4
    out += [xf(False)] * 15 + [xf(True)] + [xf(False)] * 5
    out.append(rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF)))
    out.append(rec(0x0085, struct.pack("<IBBBB", sheet_offset, 0, 0, 6, 0) + b"Sheet1"))
    out.append(sst_records(TEXTS))
    out.append(rec(0x000A, b""))
    return b"".join(out)


def sheet_records():
    out = [rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6)),
           rec(0x0200, struct.pack("<IIHHH", 0, len(TEXTS), 0, 1, 0))]
    out += [rec(0x00FD, struct.pack("<HHHI", row, 0, 15, row)) for row in range(len(TEXTS))]
    out.append(rec(0x023E, struct.pack("<HHHIHHI", 0x06B6, 0, 0, 64, 0, 0, 0)))
    out.append(rec(0x000A, b""))
    return b"".join(out)


def make_template(path):
    size = len(globals_records(0))
    with open(path, "wb") as f:
        f.write(compound_file("Workbook", globals_records(size) + sheet_records()))


def dump_texts(xlsdump, path):
    """{(row, column): text} of the first sheet as xlsdump reads it, or an error text."""
    proc = subprocess.run([xlsdump, path], capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        return "xlsdump exited %d: %s" % (proc.returncode, proc.stderr.strip())
    texts, sheet = {}, -1
    for line in proc.stdout.splitlines():
        if line.startswith("sheet "):
            sheet += 1
        elif line.startswith("cell ") and sheet == 0:
            row, col, kind, _, *value = line[5:].split(" ", 4)
            if kind == "text":
                texts[(int(row), int(col))] = value[0] if value else ""
    return texts


def xlrd_texts(path):
    import xlrd
    sheet = xlrd.open_workbook(path, logfile=open(os.devnull, "w")).sheet_by_index(0)
    return {(r, c): sheet.cell_value(r, c) for r in range(sheet.nrows) for c in range(sheet.ncols)
            if sheet.cell_type(r, c) == xlrd.XL_CELL_TEXT}


def main(xlsfill, xlsdump):
    try:
        import xlrd  # noqa: F401
    except ImportError:
        print("xlrd missing: skipped")
        return 77
    failures = []

    def expect(what, got, want):
        if got != want:
            shown = {k: (v[:20] + "... (%d characters)" % len(v)) if len(v) > 40 else v
                     for k, v in (got.items() if isinstance(got, dict) else [])}
            failures.append("%s: %s" % (what, shown or got))

    with tempfile.TemporaryDirectory() as work:
        template = os.path.join(work, "template.xls")
        make_template(template)
        want = {(row, 0): text for row, text in enumerate(TEXTS)}
        expect("xlrd reads the template", xlrd_texts(template), want)
        cut = {k: v[:DUMP_LIMIT] for k, v in want.items()}
        expect("xlsdump reads the template", dump_texts(xlsdump, template), cut)

        out = os.path.join(work, "filled.xls")
        proc = subprocess.run([xlsfill, template, out, "name=filled"], capture_output=True, text=True,
                              timeout=120)
        if proc.returncode != 0:
            failures.append("xlsfill exited %d: %s" % (proc.returncode, proc.stderr.strip()))
        else:
            want[(3, 0)] = "filled"
            expect("xlrd reads the filled book", xlrd_texts(out), want)
            cut = {k: v[:DUMP_LIMIT] for k, v in want.items()}
            expect("xlsdump reads the filled book", dump_texts(xlsdump, out), cut)

    for f in failures:
        print("FAIL:", f)
    print("long shared strings: %d problems" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_long_strings.py XLSFILL XLSDUMP")
    sys.exit(main(sys.argv[1], sys.argv[2]))

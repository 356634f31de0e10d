"""A small BIFF5 (Excel 95) template workbook, written byte by byte.

LibreOffice writes no BIFF5, so the BIFF5 side of the outside checks gets its template from here:
a "Book" stream in a compound file, CP932 texts, fonts, XFs with borders, a number format, a
column width, a row height and an A4 portrait page set-up, with template variables on two sheets
and a third sheet of plain numbers.
"""

import struct

SECTOR = 512
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD

SHEETS = ("台帳", "控え", "データ")
# (row, column, text, xf) of the text cells of the first two sheets.
TEXT_CELLS = {
    "台帳": [(0, 0, "工事写真台帳", 17), (1, 0, "**sekou", 16), (1, 1, "**genba", 16),
            (3, 0, "**koumoku11", 16), (3, 1, "**shousai11", 16), (4, 0, "**koumoku12", 16),
            (4, 1, "**shousai12", 16), (5, 0, "**gazou1", 15), (5, 2, "**shousai11", 16),
            (7, 0, "備考", 15)],
    "控え": [(0, 0, "**sekou", 15), (1, 0, "控え", 15), (2, 1, "**hikae", 16)],
}
NUMBER_CELLS = {"台帳": [(8, 0, 1234.5, 18)],
                "データ": [(r, c, r * 10 + c + 0.25, 18) for r in range(40) for c in range(6)]}


def rec(rtype, body):
    return struct.pack("<HH", rtype, len(body)) + body


def text8(s, wide_count=False):
    raw = s.encode("cp932")
    return (struct.pack("<H", len(raw)) if wide_count else bytes([len(raw)])) + raw


def font(height, bold=False, name="ＭＳ Ｐゴシック"):
    return rec(0x0031, struct.pack("<HHHHHBBBB", height, 0, 0x7FFF, 700 if bold else 400, 0, 0,
                                   0, 128, 0) + text8(name))


def xf(font_index, fmt, cell, align, fill, border):
    kind = 0x0001 if cell else 0xFFF5
    return rec(0x00E0, struct.pack("<HHHHII", font_index, fmt, kind, align, fill, border))


def globals_records(sheet_offsets):
    out = [rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC)),
           rec(0x0042, struct.pack("<H", 932)),
           rec(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x3000, 0x2000, 0x38, 0, 0, 1, 600))]
    out += [font(220)] * 4 + [font(280, bold=True)]           # FONT 0-3, then 5
    out.append(rec(0x041E, struct.pack("<H", 164) + text8("#,##0.0")))
    plain_fill = 64 | (65 << 7)
    style_align = 2 << 4                                     # bottom
    out += [xf(0, 0, False, style_align, plain_fill, 0)] * 15
    out.append(xf(0, 0, True, style_align, plain_fill, 0))   # XF 15, the default cell format
    thin = 1
    border = thin | (thin << 3) | (thin << 6) | (8 << 9) | (8 << 16) | (8 << 23)
    out.append(xf(0, 0, True, style_align | (1 << 3) | (0x3F << 10),
                  plain_fill | (thin << 22) | (8 << 25), border))            # 16 ruled, wrapped
    out.append(xf(4, 0, True, 2 | (1 << 4) | (0x3F << 10), plain_fill, 0))   # 17 title
    out.append(xf(0, 164, True, style_align | (0x3F << 10), plain_fill, 0))  # 18 number
    out.append(rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF)))
    for name, offset in zip(SHEETS, sheet_offsets):
        out.append(rec(0x0085, struct.pack("<IH", offset, 0) + text8(name)))
    out.append(rec(0x000A, b""))
    return b"".join(out)


def sheet_records(name):
    cells = TEXT_CELLS.get(name, [])
    numbers = NUMBER_CELLS.get(name, [])
    rows = [c[0] for c in cells + numbers]
    cols = [c[1] for c in cells + numbers]
    out = [rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0x0DBB, 0x07CC)),
           rec(0x0225, struct.pack("<HH", 0, 270)),                       # DEFAULTROWHEIGHT
           rec(0x0055, struct.pack("<H", 8)),                             # DEFCOLWIDTH
           rec(0x00A1, struct.pack("<HHHHHHHHdd", 9, 100, 1, 1, 1, 0x0002, 300, 300, 0.5, 0.5)
               + struct.pack("<H", 1)),
           rec(0x007D, struct.pack("<HHHHHH", 0, 0, 20 * 256, 15, 0, 0)),
           rec(0x0200, struct.pack("<HHHHH", 0, max(rows) + 1, 0, max(cols) + 1, 0))]
    # A ROW record for every row with cells, as Excel writes them; the first row is taller.
    for r in sorted(set(rows)):
        first = min(c for rr, c in zip(rows, cols) if rr == r)
        last = max(c for rr, c in zip(rows, cols) if rr == r) + 1
        height, flags = (400, 0x0140) if r == 0 else (270, 0x0100)
        out.append(rec(0x0208, struct.pack("<HHHHHHHH", r, first, last, height, 0, 0, flags, 15)))
    for r, c, text, xfi in cells:
        out.append(rec(0x0204, struct.pack("<HHH", r, c, xfi) + text8(text, wide_count=True)))
    for r, c, value, xfi in numbers:
        out.append(rec(0x0203, struct.pack("<HHHd", r, c, xfi, value)))
    out.append(rec(0x023E, struct.pack("<HHHI", 0x06B6, 0, 0, 64)))
    out.append(rec(0x000A, b""))
    return b"".join(out)


def book_stream():
    sheets = [sheet_records(name) for name in SHEETS]
    size = len(globals_records([0] * len(SHEETS)))
    offsets = []
    for body in sheets:
        offsets.append(size)
        size += len(body)
    return globals_records(offsets) + b"".join(sheets)


def compound_file(stream_name, stream):
    """A version-3 compound file holding one stream of at least 4096 bytes (no mini stream)."""
    assert len(stream) >= 4096
    stream_sectors = (len(stream) + SECTOR - 1) // SECTOR
    assert 2 + stream_sectors <= SECTOR // 4
    fat = [FATSECT, END] + [3 + i for i in range(stream_sectors - 1)] + [END]
    fat += [FREE] * (SECTOR // 4 - len(fat))
    header = (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, END, 0, END, 0)
              + struct.pack("<109I", *([0] + [FREE] * 108)))

    def entry(name, kind, child, start, size):
        raw = name.encode("utf-16-le")
        return (raw + b"\0" * (64 - len(raw))
                + struct.pack("<HBB", len(raw) + 2 if name else 0, kind, 1)
                + struct.pack("<III", FREE, FREE, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16
                + struct.pack("<III", start, size, 0))

    directory = (entry("Root Entry", 5, 1, END, 0) + entry(stream_name, 2, FREE, 2, len(stream))
                 + entry("", 0, FREE, 0, 0) * 2)
    body = stream + b"\0" * (stream_sectors * SECTOR - len(stream))
    return header + struct.pack("<128I", *fat) + directory + body


def make(path):
    with open(path, "wb") as f:
        f.write(compound_file("Book", book_stream()))


if __name__ == "__main__":
    import sys
    make(sys.argv[1])

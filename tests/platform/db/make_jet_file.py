#!/usr/bin/env python3
"""Writes a small quality-management database as a real Jet file, or the same rows as SQL.

No packaged tool writes Jet files, so the tests make their own from the published format notes
(mdbtools' HACKING.md): a header page, a page of usage maps, the catalog table on page 2 and,
for each table, its definition page and its data pages. Nothing a reader does not need is
written (no indexes, long values, relationships or properties). The bytes depend only on the
arguments.

  make_jet_file.py jet4 OUT        Jet 4: UCS-2 text, plain or compressed
  make_jet_file.py jet4-large OUT  the same, its tables' page maps kept on pages of their own as
                                   in files too large for a map inside a row
  make_jet_file.py jet3 OUT        Jet 3: text in code page 932
  make_jet_file.py sql OUT         the same tables and rows as an SQLite script

  make_jet_file.py FORM-jet3 OUT   a file of a form real files take that the quality tables do
  make_jet_file.py FORM-jet4 OUT   not show, a table of its own, FORM one of:

  fixed    every column of fixed length, so the rows carry no table of variable columns
  added    rows written before columns were added, holding fewer columns than the table
  moved    a row moved to another page by an update (the first place keeps a pointer to it) and a
           deleted row whose bytes are still on the page
  decimal  Decimal columns of several precisions and scales (Jet 4 only: Jet 3 has no Decimal)
  catalog  the same for the rows of the catalog: a deleted table's row, and a moved one
"""
import decimal
import struct
import sys

BYTE, INTEGER, LONG, DOUBLE, TEXT, OLE, NUMERIC = 0x02, 0x03, 0x04, 0x07, 0x0A, 0x0B, 0x10

# The rows hold what a reader must get right: characters that only CP932 maps (①, 髙, ～),
# a quote, a slash, a name "..", Nulls, a half-width reading, and texts that Jet 4 stores
# compressed (Latin only, Latin mixed with kanji) as well as plain.
TABLES = [
    ("M得意先",
     [("品管施工者コード", LONG), ("品管施工者1", TEXT), ("品管施工者2", TEXT),
      ("品管読み仮名", TEXT), ("区分", INTEGER)],
     [(1, "①建設", "本社", "いちけんせつ", 1),
      (2, "髙橋工務店", None, "たかはしこうむてん", 2),
      (3, "O'Brien", "組", "おぶらいえん", None),
      (4, "東/西建設", "～支店", None, 3),
      (5, "..", None, "ﾄﾞｯﾄ", 0),
      (6, "Plain Co", "Ltd", "ぷれいん", -7),
      (7, "Mixed 建設", "K.K.", "みっくす", 32767)]),
    ("M現場",
     [("品管施工者コード", LONG), ("品管工事名コード", LONG), ("品管工事名1", TEXT),
      ("品管工事名2", TEXT)],
     [(1, 10, "本館", "新築工事"),
      (1, 11, "別館", None),
      (1, 12, "A棟", "改修～外構"),
      (3, 30, "O'Brien邸", "工事"),
      (2, 20, "髙田/東", "①期"),
      (6, 60, "Site", "One")]),
]

# libmdb insists on the properties column of the catalog; every row here leaves it Null.
CATALOG = [("Id", LONG), ("Name", TEXT), ("Type", INTEGER), ("Flags", LONG), ("LvProp", OLE)]


class Format:
    def __init__(self, jet4):
        self.jet4 = jet4
        self.page = 4096 if jet4 else 2048
        self.rows_at = 0x0C if jet4 else 0x08   # number of rows on a data page
        self.map_bytes = 64 if jet4 else 128    # bitmap bytes of a usage map

    def text(self, s):
        if not self.jet4:
            return s.encode("cp932")
        plain = s.encode("utf-16-le")
        packed = compress(s)
        return packed if packed is not None and len(packed) < len(plain) else plain


def compress(s):
    """Jet 4's compressed form: 0xff 0xfe, then single bytes for characters below 0x100 and
    UCS-2 pairs for the others, a 0x00 byte switching between the two."""
    if any(ord(c) > 0xFFFF or (ord(c) & 0xFF) == 0 for c in s):
        return None
    out, packed = bytearray(b"\xff\xfe"), True
    for c in s:
        narrow = ord(c) < 0x100
        if narrow != packed:
            out.append(0)
            packed = narrow
        out += bytes([ord(c)]) if narrow else c.encode("utf-16-le")
    return bytes(out)


def fixed_size(kind):
    return {BYTE: 1, INTEGER: 2, LONG: 4, DOUBLE: 8, NUMERIC: 17}.get(kind, 0)


def decimal_bytes(value, scale):
    """A Decimal: a sign byte (0x80 negative), then the unscaled magnitude in 16 bytes as four
    little-endian 32-bit words, the most significant word first."""
    unscaled = int(decimal.Decimal(value).scaleb(scale))
    magnitude = abs(unscaled).to_bytes(16, "big")
    words = b"".join(magnitude[i:i + 4][::-1] for i in range(0, 16, 4))
    return bytes([0x80 if unscaled < 0 else 0]) + words


def encode_fixed(column, value):
    kind = column[1]
    if kind == NUMERIC:
        return decimal_bytes(value or 0, column[2][1])
    return struct.pack({BYTE: "<B", INTEGER: "<h", LONG: "<i", DOUBLE: "<d"}[kind], value or 0)


def build_row(fmt, columns, values):
    """A row of the first len(values) columns: a row written before the others were added holds
    fewer columns than its table. A table without variable columns gives its rows no table of
    them at all."""
    has_var = any(not fixed_size(c[1]) for c in columns)
    columns = columns[:len(values)]
    pack = (lambda n: struct.pack("<H", n)) if fmt.jet4 else (lambda n: struct.pack("<B", n))
    row = bytearray(pack(len(columns)))
    null_mask = bytearray((len(columns) + 7) // 8)
    for i, v in enumerate(values):
        if v is not None:
            null_mask[i // 8] |= 1 << (i % 8)
    for column, v in zip(columns, values):
        if fixed_size(column[1]):
            row += encode_fixed(column, v)
    starts = []
    for column, v in zip(columns, values):
        if not fixed_size(column[1]):
            starts.append(len(row))
            if v is not None:
                row += fmt.text(v)
    if has_var:
        eod = len(row)
        trailer = bytearray(pack(eod))
        for s in reversed(starts):
            trailer += pack(s)
        trailer += pack(len(starts))
        row += trailer
    row += null_mask
    if not fmt.jet4 and len(row) >= 256:
        raise ValueError("a Jet 3 row this long needs a jump table, which this writer omits")
    return bytes(row)


# The flags in the high bits of a row's offset on its data page.
DELETED_FLAG, MOVED_FLAG = 0x8000, 0x4000


class Deleted:
    """A deleted row: its bytes stay on the page, its offset carries the deleted flag."""
    def __init__(self, values):
        self.values = values


class MovedTo:
    """The first place of a row that an update moved: the row's old space holds a pointer (row
    number, then page number in three bytes) to row `row` of the table's data page `page`."""
    def __init__(self, page, row):
        self.page, self.row = page, row


class MovedHere:
    """Where a moved row lives now. Flagged as deleted, so that a scan of the table meets it
    only through its pointer and not a second time here."""
    def __init__(self, values):
        self.values = values


def data_page(fmt, tdef_page, rows):
    """`rows`: the bytes of each row, or (bytes, flags)."""
    page = bytearray(fmt.page)
    page[0:2] = b"\x01\x01"
    struct.pack_into("<I", page, 4, tdef_page)
    struct.pack_into("<H", page, fmt.rows_at, len(rows))
    end = fmt.page
    for i, r in enumerate(rows):
        r, flags = r if isinstance(r, tuple) else (r, 0)
        start = end - len(r)
        page[start:end] = r
        struct.pack_into("<H", page, fmt.rows_at + 2 + 2 * i, start | flags)
        end = start
    free = end - (fmt.rows_at + 2 + 2 * len(rows))
    if free < 0:
        raise ValueError("rows do not fit on one page")
    struct.pack_into("<H", page, 2, free)
    return bytes(page)


def usage_map(fmt, pages):
    bitmap = bytearray(fmt.map_bytes)
    for p in pages:
        bitmap[p // 8] |= 1 << (p % 8)
    return b"\x00" + struct.pack("<I", 0) + bytes(bitmap)


def indirect_usage_map(fmt, map_page):
    """A map that names the page holding the bitmap of pages 0 to (page size - 4) * 8 - 1."""
    pointers = [map_page] + [0] * (fmt.map_bytes // 4)
    return b"\x01" + b"".join(struct.pack("<I", p) for p in pointers)


def map_page(fmt, pages):
    page = bytearray(fmt.page)
    page[0:2] = b"\x05\x01"
    for p in pages:
        page[4 + p // 8] |= 1 << (p % 8)
    return bytes(page)


def tdef_page(fmt, columns, num_rows, map_pointer, system):
    var_index = 0
    fixed_offset = 0
    entries, names = bytearray(), bytearray()
    for number, column in enumerate(columns):
        name, kind = column[:2]
        size = fixed_size(kind)
        is_fixed = size > 0
        flags = (0x01 if is_fixed else 0) | 0x02
        length = size if is_fixed else (100 if fmt.jet4 else 50)
        if fmt.jet4:
            # Text gives its sort order here, a Decimal its precision and scale.
            misc = 0x409 if not is_fixed else 0
            if kind == NUMERIC:
                misc = column[2][0] | column[2][1] << 8
            e = struct.pack("<BIHHHHHBBIHH", kind, 0, number, 0 if is_fixed else var_index,
                            number, misc, 0, flags,
                            0x01 if not is_fixed else 0, 0, fixed_offset if is_fixed else 0, length)
            encoded = name.encode("utf-16-le")
            names += struct.pack("<H", len(encoded)) + encoded
        else:
            e = struct.pack("<BHHHHHHBHH", kind, number, 0 if is_fixed else var_index, number,
                            0x411 if not is_fixed else 0, 932 if not is_fixed else 0, 0, flags,
                            fixed_offset if is_fixed else 0, length)
            encoded = name.encode("cp932")
            names += struct.pack("<B", len(encoded)) + encoded
        entries += e
        if is_fixed:
            fixed_offset += size
        else:
            var_index += 1
    num_var = var_index
    table_type = 0x53 if system else 0x4E
    if fmt.jet4:
        head = struct.pack("<IIIIB3sI8sBHHHIIII", 0, 0, num_rows, 0, 1, b"\0\0\0", 0, b"\0" * 8,
                           table_type, len(columns), num_var, len(columns), 0, 0, map_pointer,
                           map_pointer)
        assert len(head) == 55
    else:
        head = struct.pack("<IIIBHHHIIII", 0, num_rows, 0, table_type, len(columns), num_var,
                           len(columns), 0, 0, map_pointer, map_pointer)
        assert len(head) == 35
    body = bytearray(head + entries + names + b"\xff\xff")
    struct.pack_into("<I", body, 0, len(body))
    page = bytearray(fmt.page)
    page[0:2] = b"\x02\x01"
    if fmt.jet4:
        struct.pack_into("<H", page, 2, fmt.page - 8 - len(body) - 8)
    else:
        page[2:4] = b"VC"
    page[8:8 + len(body)] = body
    return bytes(page)


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def header_page(fmt):
    page = bytearray(fmt.page)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:19] = b"Standard Jet DB"
    struct.pack_into("<I", page, 0x14, 1 if fmt.jet4 else 0)
    # The block from 0x18 is stored masked with RC4 under a fixed key; unmasked it holds the
    # sort order, the code page and a zero database key (the pages are not encrypted).
    length = 128 if fmt.jet4 else 126
    clear = bytearray(length)
    struct.pack_into("<H", clear, 0x3C - 0x18, 932)
    if fmt.jet4:
        struct.pack_into("<I", clear, 0x6E - 0x18, 0x411)
    else:
        struct.pack_into("<H", clear, 0x3A - 0x18, 0x411)
    page[0x18:0x18 + length] = rc4(struct.pack("<I", 0x6B39DAC7), bytes(clear))
    return bytes(page)


def jet_file(jet4, tables, indirect_maps=False, catalog=lambda rows: [rows]):
    """`tables`: (name, columns, pages), each page a list of rows, a row its values or one of
    Deleted, MovedTo and MovedHere. `catalog` lays the catalog's rows out on its pages."""
    fmt = Format(jet4)
    # page 0 header, 1 usage maps, 2 catalog definition, then its rows, then per table its
    # definition and its data pages.
    tables = [("MSysObjects", CATALOG, None)] + list(tables)
    layout = []
    page = 2
    for name, columns, pages in tables:
        count = len(catalog([None] * (len(tables) - 1))) if pages is None else len(pages)
        layout.append((name, columns, pages, page, list(range(page + 1, page + 1 + count))))
        page += 1 + count
    catalog_rows = catalog([(tdef, name, 1, 0, None) for name, _, _, tdef, _ in layout[1:]])
    extra = []
    if indirect_maps:
        maps = []
        for *_, data in layout:
            maps.append(indirect_usage_map(fmt, page + len(extra)))
            extra.append(map_page(fmt, data))
    else:
        maps = [usage_map(fmt, data) for *_, data in layout]
    pages = [header_page(fmt), data_page(fmt, 0, maps)]
    for index, (name, columns, table_pages, tdef, data) in enumerate(layout):
        table_pages = catalog_rows if table_pages is None else table_pages

        def encode(row):
            if isinstance(row, Deleted):
                return build_row(fmt, columns, row.values), DELETED_FLAG
            if isinstance(row, MovedHere):
                return build_row(fmt, columns, row.values), DELETED_FLAG
            if isinstance(row, MovedTo):
                pointer = struct.pack("<I", data[row.page] << 8 | row.row)
                # The old space stays as long as the row was, past the pointer cleared.
                old = build_row(fmt, columns, table_pages[row.page][row.row].values)
                return pointer + bytes(max(0, len(old) - 4)), MOVED_FLAG
            return build_row(fmt, columns, row)

        live = sum(1 for rows in table_pages for r in rows
                   if not isinstance(r, (Deleted, MovedHere)))
        pointer = (1 << 8) | index
        pages.append(tdef_page(fmt, columns, live, pointer, index == 0))
        for rows in table_pages:
            pages.append(data_page(fmt, tdef, [encode(r) for r in rows]))
    return b"".join(pages + extra)


def quality_tables():
    return [(name, columns, [rows]) for name, columns, rows in TABLES]


# The forms of the further files: per form the tables, and the rows a reader gives (Null kept),
# in the order of the table's scan.
FIXED = ("T固定", [("番号", LONG), ("区分", INTEGER), ("階", BYTE), ("率", DOUBLE)],
         [[(1, 10, 1, 0.5), (2, None, 2, -1.25), (3, -3, None, 1e-3), (None, 4, 255, None)]])

# Columns 3 and 4 were added after the first two rows were written: those rows hold two columns
# and the third row three, so the table's later columns are Null in them.
ADDED = ("T追加", [("番号", LONG), ("名前", TEXT), ("追加番号", LONG), ("追加名", TEXT)],
         [[(1, "旧行"), (2, None), (3, "中間", 30), (4, "新行", 40, "追加済"), (5, None, None, "末尾")]])

# Row 2 grew and moved to the second page; row 3 was deleted.
MOVED = ("T移動", [("番号", LONG), ("名前", TEXT)],
         [[(1, "一行目"), MovedTo(1, 0), Deleted((3, "削除済み")), (4, "四行目")],
          [MovedHere((2, "二行目は長くなって移った")), (5, "五行目")]])

DECIMAL = ("T数値", [("番号", LONG), ("金額", NUMERIC, (18, 4)), ("整数", NUMERIC, (10, 0)),
                      ("小数", NUMERIC, (28, 10)), ("備考", TEXT)],
           [[(1, "12.3456", "3", "0.0000000001", "円"),
             (2, "-0.05", "-7", "-123.456789", None),
             (3, "0", "0", "0", "零"),
             (4, "98765432109.8765", "4294967296", "12345678.9012345678", "大"),
             (5, None, "2147483647", None, "末")]])

# The catalog is a table too: a deleted table's row is still on its page, naming a definition
# page that is no longer one (here the page of usage maps), and the row of the second table was
# moved to the catalog's second page.
CATALOG_FORM = [("T一", [("番号", LONG), ("名前", TEXT)], [[(1, "一")]]),
                ("T二", [("番号", LONG), ("名前", TEXT)], [[(2, "二"), (3, "三")]])]


def catalog_form(rows):
    one, two = rows
    return [[one, MovedTo(1, 0), Deleted((1, "T削除", 1, 0, None))], [MovedHere(two)]]


# Per form: its tables, and how the catalog lays their rows out.
FORMS = {"fixed": ([FIXED], None), "added": ([ADDED], None), "moved": ([MOVED], None),
         "decimal": ([DECIMAL], None), "catalog": (CATALOG_FORM, catalog_form)}


def sql_literal(v):
    if v is None:
        return "NULL"
    if isinstance(v, int):
        return str(v)
    return "'" + v.replace("'", "''") + "'"


def sql_script():
    out = []
    for name, columns, rows in TABLES:
        kinds = {LONG: "INTEGER", INTEGER: "INTEGER", TEXT: "TEXT COLLATE NOCASE"}
        out.append("CREATE TABLE %s (%s);" % (
            name, ", ".join("%s %s" % (c, kinds[k]) for c, k in columns)))
        for r in rows:
            out.append("INSERT INTO %s VALUES (%s);" % (name, ", ".join(sql_literal(v) for v in r)))
    return "\n".join(out) + "\n"


def main(argv):
    kinds = ["jet4", "jet4-large", "jet3", "sql"] + [
        form + "-" + fmt for form in FORMS for fmt in ("jet3", "jet4")
        if not (form == "decimal" and fmt == "jet3")]
    if len(argv) != 3 or argv[1] not in kinds:
        sys.stderr.write(__doc__)
        return 2
    kind = argv[1]
    if kind == "sql":
        with open(argv[2], "w", encoding="utf-8") as f:
            f.write(sql_script())
        return 0
    if kind in ("jet4", "jet4-large", "jet3"):
        data = jet_file(kind != "jet3", quality_tables(), indirect_maps=kind == "jet4-large")
    else:
        form, fmt = kind.rsplit("-", 1)
        tables, catalog = FORMS[form]
        data = jet_file(fmt == "jet4", tables, catalog=catalog or (lambda rows: [rows]))
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

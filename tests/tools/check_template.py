"""Checks the photo-ledger template Morlake.xls against what the ledger printing needs of it.

Usage: check_template.py Morlake.xls
Two sheets "台帳" (ruled) and "罫線なし" (no rules), each with the 53 variables at the same cells,
every variable exactly once; the saved workbook's photograph box of 130.4 x 101 mm, 0.5 mm inside
each "**gazou" cell, fits the rows below it, and the sheet's print scale prints that box as the
preview's 107.95 x 83.3 mm; one A4 portrait page per sheet.
"""

import os
import shutil
import sys
import tempfile

import xlsprobe

SHEETS = ("台帳", "罫線なし")
PHOTO_HEIGHT_MM = 0.5 + 101
SAVED_BOX_MM = (130.4, 101)
PREVIEW_BOX_MM = (107.95, 83.3)
TWIPS_PER_MM = 1440 / 25.4


def variables():
    names = ["**sekou", "**genba"]
    for prefix in ("**koumoku", "**shousai"):
        names += ["%s%d%d" % (prefix, slot, item) for slot in (1, 2, 3) for item in range(1, 9)]
    return names + ["**gazou%d" % slot for slot in (1, 2, 3)]


def layout():
    """Where each variable stands (row, column; 0-based): the header lines in row 2, then per
    slot the photograph box in column A beside eight caption (B) and value (C) rows."""
    cells = {"**sekou": (1, 0), "**genba": (1, 1)}
    for slot in (1, 2, 3):
        top = 3 + 9 * (slot - 1)
        cells["**gazou%d" % slot] = (top, 0)
        for item in range(1, 9):
            cells["**koumoku%d%d" % (slot, item)] = (top + item - 1, 1)
            cells["**shousai%d%d" % (slot, item)] = (top + item - 1, 2)
    return cells


def places(sheet):
    found = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            value = sheet.cell_value(r, c)
            if isinstance(value, str) and value.startswith("**"):
                found.setdefault(value, []).append((r, c))
    return found


def sheet_layout_of(sheet):
    return (sorted(sheet.merged_cells), {c: i.width for c, i in sheet.colinfo_map.items()},
            {r: i.height for r, i in sheet.rowinfo_map.items()})


def row_height_twips(sheet, r):
    info = sheet.rowinfo_map.get(r)
    return info.height if info else sheet.default_row_height


def main(path):
    failures = []
    book = xlsprobe.open_xlrd(path, formatting=True)
    if book.biff_version != 80:
        failures.append("not a BIFF8 workbook (version %s)" % book.biff_version)
    if tuple(book.sheet_names()) != SHEETS:
        failures.append("sheets are %s, want %s" % (book.sheet_names(), list(SHEETS)))
    wanted = variables()
    assert len(wanted) == 53
    layouts = []
    for sheet in book.sheets():
        found = places(sheet)
        missing = [n for n in wanted if n not in found]
        extra = sorted(set(found) - set(wanted))
        doubled = [n for n in wanted if len(found.get(n, [])) > 1]
        if missing or extra or doubled:
            failures.append("%s: missing %s, unknown %s, more than once %s"
                            % (sheet.name, missing, extra, doubled))
        layouts.append({n: found.get(n) for n in wanted})
        moved = ["%s at %s" % (n, found[n][0]) for n, cell in layout().items()
                 if n in found and found[n][0] != cell]
        if moved:
            failures.append("%s: variables away from their cells: %s" % (sheet.name, moved))
        merged = {(r0, c0): r1 for r0, r1, c0, c1 in sheet.merged_cells}
        for slot in (1, 2, 3):
            spot = found.get("**gazou%d" % slot)
            if not spot:
                continue
            r, c = spot[0]
            last = merged.get((r, c), r + 1)
            height = sum(row_height_twips(sheet, row) for row in range(r, last))
            if height < PHOTO_HEIGHT_MM * TWIPS_PER_MM:
                failures.append("%s: photograph box %d is %.1f mm high, the picture needs %.1f"
                                % (sheet.name, slot, height / TWIPS_PER_MM, PHOTO_HEIGHT_MM))
    if len(layouts) == 2 and layouts[0] != layouts[1]:
        failures.append("the two sheets place the variables differently")

    cf = xlsprobe.CompoundFile(open(path, "rb").read())
    for name, own in zip(book.sheet_names(), xlsprobe.sheet_records(cf.streams[cf.workbook_stream_name()])):
        setup = xlsprobe.page_setup(own)
        if setup is None or setup["paper"] != 9 or not setup["portrait"]:
            failures.append("%s: page set-up is %s, want A4 (9) portrait" % (name, setup))
        elif any(abs(saved * setup["scale"] / 100 - preview) > 1
                 for saved, preview in zip(SAVED_BOX_MM, PREVIEW_BOX_MM)):
            failures.append("%s: at %d %% the saved photograph prints at %s mm, not as the preview's %s"
                            % (name, setup["scale"],
                               tuple(round(v * setup["scale"] / 100, 1) for v in SAVED_BOX_MM),
                               PREVIEW_BOX_MM))
        has_breaks = any(rtype in (0x001A, 0x001B) for rtype, _ in own)
        if has_breaks:
            failures.append("%s: has page breaks; the ledger page is one printed page" % name)

    if len(book.sheets()) == 2:
        # The unruled page is the ruled one without its lines and shading.
        ruled_sheet, plain_sheet = book.sheets()
        if xlsprobe.cell_values(book)[SHEETS[0]] != xlsprobe.cell_values(book)[SHEETS[1]]:
            failures.append("the two sheets hold different texts")
        if sheet_layout_of(ruled_sheet) != sheet_layout_of(plain_sheet):
            failures.append("the two sheets differ in column widths, row heights or merged cells")
        formats = xlsprobe.formats_of(book)
        for place, fmt in formats[SHEETS[0]].items():
            other = formats[SHEETS[1]].get(place)
            if other is None or {k: v for k, v in fmt.items() if k not in ("border", "fill")} != \
                    {k: v for k, v in other.items() if k not in ("border", "fill")}:
                failures.append("cell %s is formatted differently on the two sheets" % (place,))
                break
        ruled = [bool(xlsprobe.cell_format(book, s.cell_xf_index(*places(s)["**koumoku11"][0]))
                      ["border"][0]) for s in book.sheets() if "**koumoku11" in places(s)]
        if ruled != [True, False]:
            failures.append("rules by sheet are %s, want ruled then unruled" % ruled)

    if shutil.which("soffice") and shutil.which("pdfinfo"):
        with tempfile.TemporaryDirectory() as out:
            converted = xlsprobe.libreoffice_convert([path], "pdf", out)
            pdf = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".pdf")
            pages = xlsprobe.pdf_pages(pdf) if os.path.exists(pdf) else 0
            if pages != len(SHEETS):
                failures.append("prints on %d pages, want one page per sheet%s" % (pages, converted.why(path)))
    else:
        print("note: soffice or pdfinfo missing, the printed page count is not checked")

    for f in failures:
        print("FAIL:", f)
    print("template %s: %d sheets, %d variables each, %d problems"
          % (path, len(book.sheets()), len(wanted), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_template.py Morlake.xls")
    sys.exit(main(sys.argv[1]))

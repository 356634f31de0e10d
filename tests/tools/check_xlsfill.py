"""Outside checks of the workbooks that xlsfill writes from the photo-ledger template.

Usage: check_xlsfill.py XLSFILL TEMPLATE
Fills every variable of TEMPLATE, and of a small BIFF5 template made by biff5_template.py (and,
separately, copies each with --copy), then reads each output with xlrd, our own compound-file
reader and LibreOffice: the values stand at every place of their variable on the first sheet that
has it, the other places are empty, every other cell, the sheet names, fonts, number formats, cell
formats, merged ranges, column widths, row heights and page set-up are the template's, every
stream but the workbook stream is byte for byte the template's, and LibreOffice prints each output
on as many pages as its template. Exit status 0 when everything holds, 1 otherwise, 77 when xlrd
is missing.
"""

import csv
import os
import struct
import subprocess
import sys
import tempfile

import xlsprobe

LONG_TEXT = "長い説明文" * 700  # long enough that the shared strings spill into CONTINUE records


def FORMULA(result):
    """A formula place: xlrd sees a number cell (the engine stores no computed result and asks
    for calculation on load), LibreOffice shows the result."""
    return ("formula", result)


def matches(expected, got):
    """Whether the xlrd cell got is what expected says of a place."""
    import xlrd
    if expected is None:  # an empty place: no value, or the empty text
        return got is None or got == (xlrd.XL_CELL_TEXT, "")
    if expected[0] == "formula":
        return got is not None and got[0] == xlrd.XL_CELL_NUMBER
    return expected == got


def ledger_values():
    """Variable name (without "**") -> value to put, and the cell xlrd should then read."""
    import xlrd
    text = xlrd.XL_CELL_TEXT
    values = {
        "sekou": ("施工者名:山田建設", (text, "施工者名:山田建設")),
        # CP932 extensions that a plain Shift_JIS table lacks.
        "genba": ("現場名:①髙橋邸～新築", (text, "現場名:①髙橋邸～新築")),
    }
    for slot in (1, 2, 3):
        for item in range(1, 9):
            values["koumoku%d%d" % (slot, item)] = ("項目%d-%d" % (slot, item),
                                                    (text, "項目%d-%d" % (slot, item)))
            values["shousai%d%d" % (slot, item)] = ("内容 %d/%d" % (slot, item),
                                                    (text, "内容 %d/%d" % (slot, item)))
    values["shousai11"] = ("=1+2", FORMULA(3.0))
    values["shousai12"] = ("", None)                      # an empty text leaves the place empty
    values["shousai13"] = ("'0123", (text, "0123"))        # the apostrophe only marks text
    values["shousai14"] = ("12.5", (text, "12.5"))         # values are put as text
    values["shousai38"] = (LONG_TEXT, (text, LONG_TEXT))
    return values


class Checker:
    def __init__(self):
        self.failures = []

    def expect(self, ok, message):
        if not ok:
            self.failures.append(message)
        return ok


def run_xlsfill(xlsfill, args):
    proc = subprocess.run([xlsfill] + args, capture_output=True, text=True, timeout=120)
    return proc.returncode, proc.stderr


def variable_places(sheet):
    places = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            v = sheet.cell_value(r, c)
            if isinstance(v, str) and v.startswith("**"):
                places[(r, c)] = v[2:]
    return places


def sheet_layout(sheet):
    cols = {c: (i.width, i.hidden) for c, i in sheet.colinfo_map.items()}
    rows = {r: (i.height, i.hidden) for r, i in sheet.rowinfo_map.items()}
    return {"merged": sorted(sheet.merged_cells), "cols": cols, "rows": rows,
            "defcolwidth": sheet.defcolwidth, "standardwidth": sheet.standardwidth}


# Page set-up records whose absence means the same as this body: HEADER and FOOTER empty,
# HCENTER, VCENTER, PRINTHEADERS and PRINTGRIDLINES off.
PAGE_DEFAULTS = {0x0014: b"", 0x0015: b"", 0x0083: b"\0\0", 0x0084: b"\0\0", 0x002A: b"\0\0",
                 0x002B: b"\0\0"}


def page_records(own):
    """Decoded page set-up of one sheet: SETUP fields, margins, centring, print flags, header
    and footer, the fit-to-page bit of WSBOOL."""
    out = {}
    for rtype, body in own:
        if rtype == 0x00A1 and len(body) >= 34:
            out["setup"] = struct.unpack_from("<HHHHHHHHdd", body) + (body[32:34],)
        elif rtype in (0x0026, 0x0027, 0x0028, 0x0029) and len(body) == 8:
            out[rtype] = round(struct.unpack("<d", body)[0], 6)
        elif rtype == 0x0081 and len(body) >= 2:
            out["fit to page"] = bool(struct.unpack_from("<H", body)[0] & 0x0100)
        elif rtype in PAGE_DEFAULTS:
            out[rtype] = body
    for rtype, default in PAGE_DEFAULTS.items():
        if out.get(rtype) == default:
            del out[rtype]
    if out.get("fit to page") is False:
        del out["fit to page"]
    return out


def font_set(book):
    return {(f.name, f.height, f.weight, f.italic, f.underline_type, f.struck_out, f.escapement,
             book.colour_map.get(f.colour_index, f.colour_index)) for f in book.font_list}


def compare_with_template(chk, label, tpl_path, out_path, expected):
    """expected: (sheet index, place) -> expected cell for the places that get a value."""
    import xlrd
    try:
        out = xlsprobe.open_xlrd(out_path, formatting=True)
    except Exception as e:  # noqa: BLE001 - any reader failure is the finding
        chk.expect(False, "%s: xlrd cannot read the output: %s" % (label, e))
        return
    tpl = xlsprobe.open_xlrd(tpl_path, formatting=True)
    chk.expect(out.sheet_names() == tpl.sheet_names(),
               "%s: sheets %s, template %s" % (label, out.sheet_names(), tpl.sheet_names()))
    chk.expect(out.biff_version == tpl.biff_version,
               "%s: BIFF version %s, template %s" % (label, out.biff_version, tpl.biff_version))
    missing_fonts = font_set(tpl) - font_set(out)
    chk.expect(not missing_fonts, "%s: fonts lost: %s" % (label, missing_fonts))
    tpl_formats = {f.format_str for f in tpl.format_map.values()}
    out_formats = {f.format_str for f in out.format_map.values()}
    chk.expect(tpl_formats <= out_formats,
               "%s: number formats lost: %s" % (label, tpl_formats - out_formats))

    tpl_values, out_values = xlsprobe.cell_values(tpl), xlsprobe.cell_values(out)
    tpl_formats_by_cell, out_formats_by_cell = xlsprobe.formats_of(tpl), xlsprobe.formats_of(out)
    for index, (ts, name) in enumerate(zip(tpl.sheets(), tpl.sheet_names())):
        if name not in out_values:
            continue
        os_ = out.sheet_by_name(name)
        places = variable_places(ts)
        want = dict(tpl_values[name])
        for place in places:
            want.pop(place)
            if expected.get((index, place)) is not None:
                want[place] = expected[(index, place)]
        got = out_values[name]
        for place in sorted(set(want) | set(got)):
            w, g = want.get(place), got.get(place)
            if not matches(w, g):
                chk.expect(False, "%s: %s!%s is %s, want %s" % (
                    label, name, xlrd.cellname(*place), _short(g), _short(w)))
        tf, of = tpl_formats_by_cell[name], out_formats_by_cell[name]
        for place in sorted(tf):
            chk.expect(of.get(place) == tf[place], "%s: %s!%s format %s, template %s" % (
                label, name, xlrd.cellname(*place), of.get(place), tf[place]))
        extra = sorted(set(of) - set(tf) - set(got))
        chk.expect(not extra, "%s: %s has cell records the template lacks: %s" % (label, name, extra))
        chk.expect(sheet_layout(os_) == sheet_layout(ts), "%s: %s layout %s, template %s" % (
            label, name, sheet_layout(os_), sheet_layout(ts)))

    tpl_cf = xlsprobe.CompoundFile(open(tpl_path, "rb").read())
    try:
        out_cf = xlsprobe.CompoundFile(open(out_path, "rb").read())
    except xlsprobe.CompoundFileError as e:
        chk.expect(False, "%s: our compound-file reader refuses the output: %s" % (label, e))
        return
    wb = tpl_cf.workbook_stream_name()
    chk.expect(set(out_cf.streams) == set(tpl_cf.streams),
               "%s: streams %s, template %s" % (label, sorted(out_cf.streams), sorted(tpl_cf.streams)))
    chk.expect(out_cf.storages == tpl_cf.storages, "%s: storages differ" % label)
    for path, data in tpl_cf.streams.items():
        if path != wb and path in out_cf.streams:
            chk.expect(out_cf.streams[path] == data, "%s: stream %r changed" % (label, path))
    if wb in out_cf.streams:
        tpl_pages = [page_records(o) for o in xlsprobe.sheet_records(tpl_cf.streams[wb])]
        out_pages = [page_records(o) for o in xlsprobe.sheet_records(out_cf.streams[wb])]
        chk.expect(out_pages == tpl_pages, "%s: page set-up %s, template %s"
                   % (label, out_pages, tpl_pages))


def _short(v):
    s = repr(v)
    return s if len(s) < 80 else s[:77] + "..."


def _csv_text(cell):
    if cell is None:
        return ""
    kind, value = cell
    if kind == "formula" or isinstance(value, float):
        return str(int(value)) if value == int(value) else repr(value)
    return value


def check_libreoffice(chk, label, tpl_path, out_path, expected, csv_dir, converted):
    """LibreOffice opens the output and shows on each sheet what we put and what was there.

    csv_dir holds LibreOffice's sheets of the output, converted beforehand (convert_all), whose
    LibreOfficeRun `converted` is; a sheet missing is told with LibreOffice's own answer."""
    tpl = xlsprobe.open_xlrd(tpl_path)
    stem = os.path.splitext(os.path.basename(out_path))[0]
    for index, sheet in enumerate(tpl.sheets()):
        path = os.path.join(csv_dir, "%s-%s.csv" % (stem, sheet.name))
        if not chk.expect(os.path.exists(path), "%s: LibreOffice gave no sheet %s%s"
                          % (label, sheet.name, converted.why(out_path))):
            continue
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        places = variable_places(sheet)
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                if (r, c) in places:
                    want = _csv_text(expected.get((index, (r, c))))
                else:
                    want = _csv_text((None, sheet.cell_value(r, c)) if sheet.cell_value(r, c) != "" else None)
                got = rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
                chk.expect(got == want, "%s: LibreOffice shows %s!R%dC%d as %s, want %s"
                           % (label, sheet.name, r + 1, c + 1, _short(got), _short(want)))


def biff5_values():
    """Values for the BIFF5 template of biff5_template.py (texts there are CP932 bytes)."""
    import xlrd
    text = xlrd.XL_CELL_TEXT
    return {
        "sekou": ("施工者名:山田建設", (text, "施工者名:山田建設")),
        "genba": ("現場名:①髙橋邸", (text, "現場名:①髙橋邸")),
        "koumoku11": ("撮影日", (text, "撮影日")),
        "shousai11": ("=2*3", FORMULA(6.0)),   # two places on the first sheet
        "koumoku12": ("", None),
        "shousai12": ("'007", (text, "007")),
        "hikae": ("控え001", (text, "控え001")),        # only on the second sheet
    }


def expected_places(template, values):
    """(sheet index, place) -> expected xlrd cell for every place of every variable given a
    value, on the first sheet that has the variable; the other places come out empty."""
    book = xlsprobe.open_xlrd(template)
    expected, done = {}, set()
    for index, sheet in enumerate(book.sheets()):
        places = variable_places(sheet)
        for place, name in places.items():
            if name in values and name not in done:
                expected[(index, place)] = values[name][1]
        done |= {name for name in places.values() if name in values}
    return expected


def check_pages(chk, label, tpl_path, out_path, pdf_dir, converted):
    """The output prints on as many pages as the template: the values fit their cells.

    pdf_dir holds LibreOffice's printouts of both, made beforehand (convert_all), whose
    LibreOfficeRun `converted` is."""
    pages = []
    for path in (tpl_path, out_path):
        pdf = os.path.join(pdf_dir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        pages.append(xlsprobe.pdf_pages(pdf) if os.path.exists(pdf) else 0)
    chk.expect(pages[0] == pages[1] and pages[0] > 0,
               "%s: prints on %d pages, the template on %d%s%s"
               % (label, pages[1], pages[0], converted.why(out_path), converted.why(tpl_path)))


def convert_all(outputs, templates, workdir):
    """Every output's sheets as CSV and every output and template printed to PDF, by two
    LibreOffice runs side by side (a LibreOffice start costs more than the files it converts).
    Answers (csv_dir, its LibreOfficeRun) and (pdf_dir, its LibreOfficeRun), a folder None
    without LibreOffice (and the PDF folder without pdfinfo)."""
    import concurrent.futures
    import shutil
    csv_dir, pdf_dir = os.path.join(workdir, "csv"), os.path.join(workdir, "pdf")
    os.makedirs(csv_dir)
    os.makedirs(pdf_dir)
    want_pdf = shutil.which("pdfinfo") is not None
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        sheets_job = pool.submit(xlsprobe.libreoffice_convert, outputs, xlsprobe.CSV_ALL_SHEETS, csv_dir)
        printed_job = (pool.submit(xlsprobe.libreoffice_convert, outputs + templates, "pdf", pdf_dir)
                       if want_pdf else None)
        sheets = sheets_job.result()
        printed = printed_job.result() if printed_job else xlsprobe.LibreOfficeRun(installed=False)
    return (csv_dir if sheets else None, sheets), (pdf_dir if printed else None, printed)


def main(xlsfill, template):
    try:
        import xlrd  # noqa: F401
    except ImportError:
        print("xlrd missing: skipped")
        return 77
    import biff5_template
    chk = Checker()

    with tempfile.TemporaryDirectory() as work:
        template95 = os.path.join(work, "template95.xls")
        biff5_template.make(template95)
        cases = []
        for label, tpl, values in (("fill", template, ledger_values()),
                                   ("fill95", template95, biff5_values())):
            args = ["%s=%s" % (name, v[0]) for name, v in sorted(values.items())]
            cases.append((label, tpl, args, expected_places(tpl, values)))
            cases.append((label.replace("fill", "copy"), tpl, None, {}))
        made = []
        for label, tpl, args, expected in cases:
            out = os.path.join(work, label + ".xls")
            argv = ["--copy", tpl, out] if args is None else [tpl, out] + args
            status, err = run_xlsfill(xlsfill, argv)
            if not chk.expect(status == 0 and os.path.exists(out),
                              "%s: xlsfill exited %d: %s" % (label, status, err.strip())):
                continue
            compare_with_template(chk, label, tpl, out, expected)
            made.append((label, tpl, out, expected))
        outputs, templates = [m[2] for m in made], sorted({m[1] for m in made})
        (csv_dir, sheets), (pdf_dir, printed) = convert_all(outputs, templates, work)
        if csv_dir is None:
            print("note: soffice missing, LibreOffice check skipped")
        for label, tpl, out, expected in made:
            if csv_dir:
                check_libreoffice(chk, label, tpl, out, expected, csv_dir, sheets)
            if pdf_dir:
                check_pages(chk, label, tpl, out, pdf_dir, printed)

    for f in chk.failures[:2000]:
        print("FAIL:", f)
    if len(chk.failures) > 2000:
        print("... and %d more" % (len(chk.failures) - 2000))
    print("xlsfill outside checks: %d problems" % len(chk.failures))
    return 1 if chk.failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_xlsfill.py XLSFILL TEMPLATE")
    sys.exit(main(sys.argv[1], sys.argv[2]))

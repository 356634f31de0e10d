"""xlsview's command line: what it writes and the status it ends with, case by case; and
xlsdump names the cause xlsview names for a book neither can read.

usage: check_xlsview.py XLSVIEW TEMPLATE XLSDUMP
"""
import base64
import os
import pathlib
import re
import socket
import subprocess
import sys
import tempfile
import threading

# A 16 x 12 grey JPEG (cjpeg -grayscale of a gradient): a photograph to place.
PHOTO = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1R"
    "V19iZ2hnPk1xeXBkeFxlZ2P/wAALCAAMABABAREA/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgED"
    "AwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RF"
    "RkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJ"
    "ytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/9oACAEBAAA/AMS30zp8tadvpnT5a17e3j44rTt4I+OK/9k=")


def main():
    xlsview, template, xlsdump = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch)
        pdf = str(out / "book.pdf")
        photo = str(out / "photo.jpg")
        pathlib.Path(photo).write_bytes(PHOTO)
        broken = str(out / "broken.jpg")
        pathlib.Path(broken).write_bytes(PHOTO[:200])
        cases = [
            # (what, arguments, status, pages printed, PNG files, PDF written)
            ("no book", ["--pdf", pdf], 64, None, 0, False),
            ("PDF and PNG at once", ["--pdf", pdf, "--png", str(out / "a"), template], 64, None, 0, False),
            ("resolution out of range", ["--dpi", "5", "--pdf", pdf, template], 64, None, 0, False),
            ("unknown option", ["--fast", "--pdf", pdf, template], 64, None, 0, False),
            # A page list that cannot be read is refused before any queue is asked.
            ("a page list that cannot be read", ["--print", "PDF", "--pages", "3-1", template], 64, None, 0, False),
            ("missing book", ["--pdf", pdf, str(out / "missing.xls")], 2, None, 0, False),
            ("missing sheet", ["--png", str(out / "b"), template + ":nosuch"], 2, None, 0, False),
            ("one sheet to PNG", ["--dpi", "50", "--png", str(out / "c"), template + ":台帳"], 0, 1, 1, False),
            ("every sheet to PNG", ["--dpi", "50", "--png", str(out / "d"), template], 0, 2, 2, False),
            ("twice to PDF, a picture named",
             ["--pdf", pdf, template, template + ":台帳", "--picture", "A1=" + photo + ",60,45"], 0, 3, 0, True),
            ("a picture on a sheet named", ["--pdf", pdf, template, "--picture", "台帳!B2=" + photo + ",6,4.5"],
             0, 2, 0, True),
            # A picture that cannot be placed leaves the pages without it and says so.
            ("a picture missing", ["--pdf", pdf, template, "--picture", "A1=" + str(out / "none.jpg") + ",60,45"],
             1, 2, 0, True),
            ("a damaged picture", ["--pdf", pdf, template, "--picture", "A1=" + broken + ",60,45"], 1, 2, 0, True),
            ("a picture on a sheet the book lacks",
             ["--pdf", pdf, template, "--picture", "nosuch!A1=" + photo + ",60,45"], 1, 2, 0, True),
        ]
        # Pictures the command line cannot mean: no cell, no size, sizes of nothing or beyond a metre.
        for spec in ["=" + photo + ",60,45", "A=" + photo + ",60,45", "A1", "A1=" + photo, "A1=" + photo + ",60",
                     "A1=" + photo + ",0,45", "A1=" + photo + ",60,-1", "A1=" + photo + ",60,x",
                     "A1=" + photo + ",1001,45", "IW1=" + photo + ",60,45", "!A1=" + photo + ",60,45"]:
            cases.append(("picture " + spec.replace(photo, "PHOTO"), ["--pdf", pdf, template, "--picture", spec],
                          64, None, 0, False))
        for what, arguments, status, pages, pngs, wrote_pdf in cases:
            pathlib.Path(pdf).unlink(missing_ok=True)
            run = subprocess.run([xlsview] + arguments, capture_output=True, encoding="utf-8", timeout=120)
            folder = next((pathlib.Path(a) for a in arguments if a.startswith(scratch + "/") and
                           not a.endswith(".pdf")), None)
            found = len(list(folder.glob("page-*.png"))) if folder and folder.is_dir() else 0
            got = (run.returncode, run.stdout.strip() if pages is not None else None, found,
                   pathlib.Path(pdf).is_file() and pathlib.Path(pdf).read_bytes().startswith(b"%PDF"))
            want = (status, f"{pages} pages" if pages is not None else None, pngs, wrote_pdf)
            if got != want:
                failures.append(f"{what}: got {got}, want {want}; stderr: {run.stderr.strip()}")
        failures += refusals(xlsview, xlsdump, template, out)
        failures += cell_beyond_the_sheet(xlsview, template, out)
        failures += no_print_service(xlsview, template, out)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def refusals(xlsview, xlsdump, template, out):
    """Books that give no pages: each is named with the reason, the status is 2 and nothing is written.
    A book that cannot be read at all gets the same reason from xlsdump, beside the engine's code."""
    book = pathlib.Path(template).read_bytes()
    (out / "text.xls").write_bytes(b"not a workbook\n" * 40)
    (out / "cut.xls").write_bytes(book[:len(book) // 2])
    damaged = bytearray(book)
    damaged[48:52] = (0x00FFFFF0).to_bytes(4, "little")  # the directory's first sector
    (out / "damaged.xls").write_bytes(bytes(damaged))
    cases = [
        # (what, books, the words on stderr)
        ("missing book", [str(out / "missing.xls")], "missing.xls: cannot be opened: file not found"),
        ("not a workbook", [str(out / "text.xls")], "text.xls: not a BIFF5/8 workbook"),
        ("cut in half", [str(out / "cut.xls")], "cut.xls: truncated"),
        ("damaged compound file", [str(out / "damaged.xls")], "damaged.xls: damaged compound file"),
        ("missing sheet", [template + ":nosuch"],
         'no sheet named "nosuch" (its sheets: "台帳", "罫線なし")'),
        ("a missing sheet beside a book that pages", [template, template + ":nosuch"], 'no sheet named "nosuch"'),
        ("a sound book beside a damaged one", [template, str(out / "damaged.xls")], "damaged compound file"),
    ]
    failures = []
    for what, books, said in cases:
        pdf = out / "refused.pdf"
        pdf.unlink(missing_ok=True)
        run = subprocess.run([xlsview, "--pdf", str(pdf)] + books, capture_output=True, encoding="utf-8",
                             timeout=120)
        if run.returncode != 2 or said not in run.stderr or pdf.exists():
            failures.append(f"{what}: status {run.returncode}, PDF written {pdf.exists()}; "
                            f"stderr {run.stderr.strip()!r} should say {said!r}")
        if len(books) == 1 and ":" not in pathlib.Path(books[0]).name:
            dump = subprocess.run([xlsdump, books[0]], capture_output=True, encoding="utf-8", timeout=120)
            if dump.returncode == 0 or "(engine code -" not in dump.stderr or said not in dump.stderr:
                failures.append(f"{what}: xlsdump status {dump.returncode}; "
                                f"stderr {dump.stderr.strip()!r} should say {said!r}")
    return failures


def cell_beyond_the_sheet(xlsview, template, out):
    """One flipped bit puts a cell at column 32768: it is left out with a note, and the book gives
    the pages it gave before."""
    book = bytearray(pathlib.Path(template).read_bytes())
    cell = book.find(bytes([0xFD, 0, 0x0A, 0]))  # the first LABELSST of the workbook stream
    if cell < 0:
        return ["cell beyond the sheet: the template holds no LABELSST to damage"]
    book[cell + 4 + 3] ^= 0x80  # the high byte of its column
    flipped = out / "flipped.xls"
    flipped.write_bytes(bytes(book))
    run = subprocess.run([xlsview, "--pdf", str(out / "flipped.pdf"), str(flipped)], capture_output=True,
                         encoding="utf-8", timeout=120)
    said = "1 cell beyond the sheet's last column (255) or row (65535) left out, the first at column 32768"
    if run.returncode != 0 or run.stdout.strip() != "2 pages" or said not in run.stderr:
        return [f"cell beyond the sheet: status {run.returncode}, {run.stdout.strip()!r}; "
                f"stderr {run.stderr.strip()!r} should say {said!r}"]
    return []


def no_print_service(xlsview, template, out):
    """Without a queue the pages are laid out without a word to the print scheduler: with the
    scheduler's socket pointing at one that only counts who calls, nobody calls and the PDF is
    the same."""
    def without_date(path):
        return re.sub(rb"/CreationDate \([^)]*\)", b"", path.read_bytes())

    usual = out / "usual.pdf"
    subprocess.run([xlsview, "--pdf", str(usual), template], capture_output=True, timeout=120)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(out / "scheduler.sock"))
    listener.listen(16)
    listener.settimeout(0.2)
    calls, done = [], threading.Event()

    def answer():
        while not done.is_set():
            try:
                connection, _ = listener.accept()
            except socket.timeout:
                continue
            calls.append(1)
            connection.close()

    thread = threading.Thread(target=answer)
    thread.start()
    try:
        alone = out / "alone.pdf"
        run = subprocess.run([xlsview, "--pdf", str(alone), template], capture_output=True, encoding="utf-8",
                             timeout=120, env=dict(os.environ, CUPS_SERVER=str(out / "scheduler.sock")))
    finally:
        done.set()
        thread.join()
        listener.close()
    failures = []
    if run.returncode != 0 or not alone.exists() or without_date(alone) != without_date(usual):
        failures.append(f"no print service: status {run.returncode}, the PDF differs or is missing; "
                        f"stderr {run.stderr.strip()!r}")
    if calls:
        failures.append(f"no print service: the scheduler was called {len(calls)} times")
    return failures


if __name__ == "__main__":
    sys.exit(main())

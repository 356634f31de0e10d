"""xlsview's command line: what it writes and the status it ends with, case by case.

usage: check_xlsview.py XLSVIEW TEMPLATE
"""
import pathlib
import subprocess
import sys
import tempfile


def main():
    xlsview, template = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch)
        pdf = str(out / "book.pdf")
        cases = [
            # (what, arguments, status, pages printed, PNG files, PDF written)
            ("no book", ["--pdf", pdf], 64, None, 0, False),
            ("PDF and PNG at once", ["--pdf", pdf, "--png", str(out / "a"), template], 64, None, 0, False),
            ("resolution out of range", ["--dpi", "5", "--pdf", pdf, template], 64, None, 0, False),
            ("unknown option", ["--fast", "--pdf", pdf, template], 64, None, 0, False),
            ("missing book", ["--pdf", pdf, str(out / "missing.xls")], 2, None, 0, False),
            ("missing sheet", ["--png", str(out / "b"), template + ":nosuch"], 2, None, 0, False),
            ("one sheet to PNG", ["--dpi", "50", "--png", str(out / "c"), template + ":台帳"], 0, 1, 1, False),
            ("every sheet to PNG", ["--dpi", "50", "--png", str(out / "d"), template], 0, 2, 2, False),
            ("twice to PDF, a picture named",
             ["--pdf", pdf, template, template + ":台帳", "--picture", "A1=photo.jpg,60,45"], 0, 3, 0, True),
        ]
        for what, arguments, status, pages, pngs, wrote_pdf in cases:
            pathlib.Path(pdf).unlink(missing_ok=True)
            run = subprocess.run([xlsview] + arguments, capture_output=True, text=True, timeout=120)
            folder = next((pathlib.Path(a) for a in arguments if a.startswith(scratch + "/") and
                           not a.endswith(".pdf")), None)
            found = len(list(folder.glob("page-*.png"))) if folder and folder.is_dir() else 0
            got = (run.returncode, run.stdout.strip() if pages is not None else None, found,
                   pathlib.Path(pdf).is_file() and pathlib.Path(pdf).read_bytes().startswith(b"%PDF"))
            want = (status, f"{pages} pages" if pages is not None else None, pngs, wrote_pdf)
            if got != want:
                failures.append(f"{what}: got {got}, want {want}; stderr: {run.stderr.strip()}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

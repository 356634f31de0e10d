"""A ctypes host of the report engine where nobody can answer a window: no display, no Qt platform
of its own. It chooses printers (with the properties dialog, without a name, by names no queue
has), prints onto a queue deleted after it was chosen, asks for a preview, prints page lists no
page can be read from, and hands a released handle back after the next control took its place.
Each call must come back with the answer and the error number the plain functions' header
promises, and the host must reach its end.
Arguments: LIBRARY TEMPLATE. Exit 77 when there is no print queue PDF or no queue can be made."""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile

import sheltra_ctypes


def host(library, template):
    s = sheltra_ctypes.load(library)
    H = sheltra_ctypes.H
    create, release = s.SheltraCreate, s.SheltraRelease
    filename, startfile = s.SheltraPutFileName, s.SheltraStartFile
    pagebegin, pageend = s.SheltraPageBegin, s.SheltraPageEnd
    setprinter, doprint, preview = s.SheltraOptionSetPrinter, s.SheltraOutDoPrint, s.SheltraOutPreView
    errorno, message = s.SheltraGetErrorNo, s.SheltraGetErrorMessage
    failures = []

    def text(h):
        buffer = ctypes.create_string_buffer(message(h, None))
        message(h, buffer)
        return buffer.value.decode("cp932")

    def expect(step, got, h, error, words=None):
        if got != (1 if error == 0 else 0) or errorno(h) != error:
            failures.append("%s: answered %d with error %d (%s), wanted error %d" %
                            (step, got, errorno(h), text(h), error))
        elif words is not None and words not in text(h):
            failures.append("%s: message %r, wanted it to hold %r" % (step, text(h), words))

    h = H()
    create(0, ctypes.byref(h))
    expect("template", filename(h, template.encode()), h, 0)
    expect("start", startfile(h), h, 0)
    expect("page", pagebegin(h, "台帳".encode("cp932"), b"1"), h, 0)
    expect("page end", pageend(h), h, 0)

    # The properties dialog nobody can answer is cancelled: the queue is taken with its settings.
    expect("printer with its dialog", setprinter(h, 1, b"PDF"), h, 0)
    expect("the current printer", setprinter(h, 0, None), h, 0)
    expect("an unknown queue", setprinter(h, 0, b"NO-SUCH-QUEUE-OF-THIS-HOST"), h, 213,
           "利用可能なプリンタが存在しません")
    expect("a name of 10000 bytes", setprinter(h, 0, b"Q" * 10000), h, 34, "パラメータエラー")
    expect("a name that is no CP932", setprinter(h, 0, b"\x81\x20\xff"), h, 34, "パラメータエラー")
    expect("a success after a failure", setprinter(h, 0, b"PDF"), h, 0)

    for pages, copies in ((b"-5--9,abc", 1), (b"1", 0), (b"1", -3)):
        expect("print %r x%d" % (pages, copies), doprint(h, b"doc", pages, copies), h, 34, "パラメータエラー")
    expect("a preview nobody can see", preview(h, -1, -1, -1, -1), h, 206,
           "画面がないため、プレビューを表示できません")

    # A queue deleted between choosing it and printing: its box is answered, its words come back.
    queue = "ENGINE-UNATTENDED-%d" % os.getpid()
    made = subprocess.run(["lpadmin", "-p", queue, "-E", "-v", "cups-pdf:/", "-P",
                           "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"], capture_output=True)
    if made.returncode != 0:
        print("no queue could be made (%s): skipped" % made.stderr.decode(errors="replace").strip())
        return 77
    try:
        expect("the queue to delete", setprinter(h, 0, queue.encode()), h, 0)
    finally:
        subprocess.run(["lpadmin", "-x", queue], check=True)
    expect("print on the deleted queue", doprint(h, b"doc", b"1", 1), h, 222, ": プリンタをオープンできません")

    # The next control may take the released control's place: the old handle stays dead.
    if release(h) != 1:
        failures.append("release: refused")
    fresh = H()
    create(0, ctypes.byref(fresh))
    if fresh.value == h.value:
        failures.append("the next control got the released handle")
    if filename(h, b"x") != 0 or errorno(h) != 0 or release(h) != 0:
        failures.append("the released handle drove a control")
    expect("the next control", filename(fresh, b"x"), fresh, 0)
    if release(fresh) != 1:
        failures.append("release of the next control: refused")

    for failure in failures:
        print(failure)
    print("reached the end")
    return 1 if failures else 0


def main():
    if len(sys.argv) > 3 and sys.argv[3] == "--host":
        sys.exit(host(sys.argv[1], sys.argv[2]))
    library, template = sys.argv[1:3]
    if subprocess.run(["lpstat", "-p", "PDF"], capture_output=True).returncode != 0:
        print("no print queue PDF (scripts/cups-queue makes it): skipped")
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="flat-unattended-")
    try:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["SHELTRA_TEMP_DIR"] = os.path.join(work, "temp")
        os.mkdir(env["SHELTRA_TEMP_DIR"], 0o700)
        copy = os.path.join(work, "Morlake.xls")
        shutil.copyfile(template, copy)
        done = subprocess.run([sys.executable, os.path.abspath(__file__), library, copy, "--host"], env=env,
                              capture_output=True, text=True, timeout=120)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.stdout.write(done.stdout)
    if done.returncode != 0:
        sys.stdout.write("host ended with %d\n%s" % (done.returncode, done.stderr))
    sys.exit(done.returncode if done.returncode >= 0 else 1)


main()

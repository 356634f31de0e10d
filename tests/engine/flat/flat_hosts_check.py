"""Runs the C host and the ctypes host of the plain functions with no Qt, display or Qt platform
in their environment, each on a private copy of the ledger template, and checks what each step
answered and what the page workbook holds (read by xlrd).
Arguments: C-HOST LIBRARY GDI-LIBRARY TEMPLATE JPEG BROKEN-JPEG WORK-FOLDER."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

c_host, library, gdi_library, template, jpeg, broken_jpeg, work_root = sys.argv[1:8]
here = os.path.dirname(os.path.abspath(__file__))
# The photographs come from the corpus, which a checkout may not have beside it.
for photo in (jpeg, broken_jpeg):
    if not os.path.exists(photo):
        print("no corpus photograph %s: skipped" % photo)
        sys.exit(77)
failures = []


def expect(host, what, got, wanted):
    if got != wanted:
        failures.append("%s: %s is %r, wanted %r" % (host, what, got, wanted))


def run(host, command, work):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["SHELTRA_TEMP_DIR"] = os.path.join(work, "temp")
    os.mkdir(env["SHELTRA_TEMP_DIR"], 0o700)
    # The print layer notes the numbers of the jobs the host sends (platform/print/PrintJob.h).
    env["KESMAR_PRINT_JOB_LOG"] = os.path.join(work, "jobs")
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        failures.append("%s: exit %d\n%s%s" % (host, done.returncode, done.stdout, done.stderr))
    answers = {}
    for line in done.stdout.splitlines():
        for pair in line.split():
            if "=" in pair:
                k, v = pair.split("=", 1)
                answers[k] = v
    with open(env["KESMAR_PRINT_JOB_LOG"], "a+") as log:
        log.seek(0)
        answers["jobs"] = [int(line.split()[0]) for line in log if line.strip()]
    return answers


def check(host, answers, page, out_file):
    for step in ("create", "handle", "errorproc", "filename", "startfile", "pagebegin", "cell1", "value1",
                 "cell2", "value2", "cell3", "value3", "cell4", "value4", "cell5", "cell6", "pageend",
                 "pagecopy", "messagefill", "release"):
        expect(host, step, answers.get(step), "1")
    # A variable the template lacks is found missing when the value goes in.
    expect(host, "about", answers.get("about", "0"), "0")
    expect(host, "badcell", answers.get("badcell"), "1")
    # A corpus photograph becomes a bitmap; a broken one none, and drawing nothing gives 215.
    expect(host, "bitmap", answers.get("bitmap"), "1")
    expect(host, "draw", answers.get("draw"), "1")
    expect(host, "brokenbitmap", answers.get("brokenbitmap"), "0")
    expect(host, "brokendraw", answers.get("brokendraw"), "0")
    expect(host, "brokendrawerror", answers.get("brokendrawerror"), "215")
    expect(host, "badvalue", answers.get("badvalue"), "0")
    # The error procedure saw the number the control keeps, and the whole 64-bit lParam.
    expect(host, "seenerror", answers.get("seenerror"), answers.get("badvalueerror"))
    expect(host, "badvalueerror is an error", answers.get("badvalueerror", "0") != "0", True)
    expect(host, "seenlparam", answers.get("seenlparam"), "1")
    # Saving a file: a workbook xlrd opens, or, with no spreadsheet program, 202 and its message.
    if answers.get("outfile") == "1":
        try:
            import xlrd
            xlrd.open_workbook(out_file)
        except Exception as e:
            failures.append("%s: the saved file does not open: %s" % (host, e))
    else:
        expect(host, "outfileerror", answers.get("outfileerror"), "202")
        if int(answers.get("messagesize", "0")) <= 1:
            failures.append("%s: no message for 202" % host)
    # A canvas call succeeds exactly when it leaves no error number.
    if answers.get("draw") == "1" and answers.get("error") != "0":
        failures.append("%s: draw succeeded with error %s" % (host, answers.get("error")))
    check_print(host, answers)
    try:
        import xlrd
    except ImportError:
        return
    if not os.path.exists(page):
        return
    book = xlrd.open_workbook(page)
    sheet = book.sheet_by_name("台帳")
    values = {sheet.cell_value(r, c) for r in range(sheet.nrows) for c in range(sheet.ncols)}
    for wanted in ("東京都新宿区　工事", 12345.0, -1.0, 2.5):
        if wanted not in values:
            failures.append("%s: the page holds no %r" % (host, wanted))


def pending(job):
    """Whether the scheduler still has the job to finish (cups-pdf may still be writing its PDF)."""
    done = subprocess.run(["lpstat", "-W", "not-completed", "-o"], capture_output=True, text=True)
    return any(line.split()[0].endswith("-%d" % job) for line in done.stdout.splitlines() if line.strip())


# Printing on the cups-pdf queue "PDF": the job's PDF shows the values (pdftotext) and, when the
# canvas took the photograph, an image on page 1 (pdfimages). A view without a printer answers
# 213 instead.
def check_print(host, answers):
    if answers.get("doprint") != "1":
        expect(host, "doprinterror without printing", answers.get("doprinterror"), "213")
        return
    # The host's own job, by its number: the queue is shared with other runs.
    if len(answers["jobs"]) != 1:
        failures.append("%s: %d jobs sent, wanted 1" % (host, len(answers["jobs"])))
        return
    job = answers["jobs"][0]
    pdf = None
    for _ in range(600):
        for folder in (os.path.join(os.environ.get("HOME", "/root"), "PDF"), "/var/spool/cups-pdf/ANONYMOUS"):
            if os.path.isdir(folder):
                for name in os.listdir(folder):
                    if name.endswith("-job_%d.pdf" % job) and not pending(job):
                        pdf = os.path.join(folder, name)
        if pdf:
            break
        time.sleep(0.1)
    if not pdf:
        failures.append("%s: no PDF of job %d" % (host, job))
        return
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    # The variables' cells hold what xlrd checks; on paper the ledger's title cell shows the text
    # (pdftotext gives its ideographic space as a plain one).
    for wanted in ("東京都新宿区",):
        if wanted not in text:
            failures.append("%s: the printed page shows no %r" % (host, wanted))
    if answers.get("draw") == "1":
        images = subprocess.run(["pdfimages", "-list", "-f", "1", "-l", "1", pdf], capture_output=True, text=True).stdout
        if len(images.strip().splitlines()) < 3:
            failures.append("%s: no photograph on page 1" % host)
    if answers.get("textout") == "1" and "flat text" not in text:
        failures.append("%s: the printed page shows no canvas text" % host)


os.makedirs(work_root, exist_ok=True)
hosts = [("c", lambda t, p, o: [c_host, t, p, jpeg, broken_jpeg, o])]
if shutil.which("/usr/bin/python3"):
    hosts.append(("ctypes", lambda t, p, o: ["/usr/bin/python3", os.path.join(here, "flat_host.py"), library,
                                             gdi_library, t, p, jpeg, broken_jpeg, o]))
for name, command in hosts:
    work = tempfile.mkdtemp(prefix=name + "-", dir=work_root)
    copy = os.path.join(work, "Morlake.xls")
    shutil.copyfile(template, copy)
    page = os.path.join(work, "page.xls")
    out_file = os.path.join(work, "saved.xls")
    answers = run(name, command(copy, page, out_file), work)
    check(name, answers, page, out_file)
    shutil.rmtree(work)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("hosts checked: %s" % ", ".join(name for name, _ in hosts))

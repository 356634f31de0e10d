"""The one road of the outside checks to LibreOffice (xlsprobe.libreoffice_convert, and its
command-line entry `xlsprobe.py convert` for the checks in C++), driven by a stand-in `soffice` on
PATH that answers as the test tells it: a file LibreOffice gives nothing for is converted once more
by a LibreOffice with a fresh profile (unless LibreOffice ended well saying it could not load it),
and one it still gives nothing for is named with LibreOffice's exit status and last words, which
the checks' failures then say.

usage: check_libreoffice_helper.py TEMPLATE
Exit status 0 when everything holds, 1 otherwise, 77 when xlrd is missing.
"""

import json
import os
import stat
import subprocess
import sys
import tempfile
import time

import xlsprobe

# The stand-in: records each start (its profile, whether that profile was new, its files, its
# import filter and fontconfig file) and answers by the plan in its folder, one entry a start: the
# stems to convert ("*": every file; "hang": none, and it runs on for a minute, as does the office
# it started, whose process id it leaves in office.pid), the exit status and the words to say.
STAND_IN = r'''import json, os, subprocess, sys, time
here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
prefix = "-env:UserInstallation=file://"
profile = next(a for a in args if a.startswith(prefix))[len(prefix):]
infilter = next((a.split("=", 1)[1] for a in args if a.startswith("--infilter=")), None)
target = args[args.index("--convert-to") + 1]
outdir = args[args.index("--outdir") + 1]
files = args[args.index("--outdir") + 2:]
with open(os.path.join(here, "starts.jsonl"), "a") as log:
    fresh = not os.path.isdir(profile) or not os.listdir(profile)
    log.write(json.dumps({"profile": profile, "fresh": fresh, "files": files, "infilter": infilter,
                          "fonts": os.environ.get("FONTCONFIG_FILE")}) + "\n")
os.makedirs(os.path.join(profile, "user"), exist_ok=True)
starts = sum(1 for _ in open(os.path.join(here, "starts.jsonl")))
plan = json.load(open(os.path.join(here, "plan.json")))
convert, status, words = plan[min(starts, len(plan)) - 1]
if convert == "hang":
    office = subprocess.Popen(["sleep", "60"])
    open(os.path.join(here, "office.pid"), "w").write(str(office.pid))
    time.sleep(60)
ext = target.split(":")[0]
for f in files:
    stem = os.path.splitext(os.path.basename(f))[0]
    if convert == "*" or stem in convert:
        names = [stem + "-Sheet1." + ext, stem + "-Sheet2." + ext] if ext == "csv" else [stem + "." + ext]
        for name in names:
            open(os.path.join(outdir, name), "w").write("made\n")
sys.stdout.write(words)
sys.exit(status)
'''


class Failures(list):
    def expect(self, ok, message):
        if not ok:
            self.append(message)
        return ok


def stand_in(folder, plan):
    """A stand-in soffice in folder (put first on PATH) that answers by plan."""
    path = os.path.join(folder, "soffice")
    with open(path, "w") as f:
        f.write("#!" + sys.executable + "\n" + STAND_IN)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    with open(os.path.join(folder, "plan.json"), "w") as f:
        json.dump(plan, f)
    open(os.path.join(folder, "starts.jsonl"), "w").close()


def starts(folder):
    with open(os.path.join(folder, "starts.jsonl")) as f:
        return [json.loads(line) for line in f]


def main(template):
    try:
        import xlrd  # noqa: F401
    except ImportError:
        print("xlrd missing: skipped")
        return 77
    import check_xlsfill
    failures = Failures()
    path_before = os.environ.get("PATH", "")
    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        os.environ["PATH"] = bin_dir + os.pathsep + path_before
        books = [os.path.join(work, name) for name in ("a.xls", "b.xls")]
        for book in books:
            open(book, "wb").close()

        def convert(plan, target="pdf", files=books, parallel=False):
            out = tempfile.mkdtemp(dir=work)
            stand_in(bin_dir, plan)
            if parallel:
                run = xlsprobe.libreoffice_convert_parallel(files, target, out, tasks=2)
            else:
                run = xlsprobe.libreoffice_convert(files, target, out)
            return run, starts(bin_dir), out

        # Everything at the first start: one start, nothing lacking.
        run, seen, _ = convert([["*", 0, "convert a.xls -> a.pdf\n"]])
        failures.expect(bool(run) and run.lacking == [] and len(seen) == 1,
                        "all at once: lacking %s after %d starts" % (run.lacking, len(seen)))

        # The first start gives nothing (a start that fails on a loaded machine), the second all:
        # only what was lacking is converted again, by a LibreOffice with a fresh profile.
        run, seen, _ = convert([["", 1, "no words"], ["*", 0, "convert"]])
        failures.expect(run.lacking == [] and run.why(books[0]) == "",
                        "a second start that converts: lacking %s" % run.lacking)
        failures.expect(len(seen) == 2 and seen[1]["files"] == books and seen[1]["fresh"]
                        and seen[0]["profile"] != seen[1]["profile"],
                        "a second start that converts: the starts were %s" % seen)

        # One file given at the first start: the second start converts the other alone.
        run, seen, _ = convert([["a", 0, ""], ["*", 0, ""]])
        failures.expect(run.lacking == [] and len(seen) == 2 and seen[1]["files"] == [books[1]],
                        "one file lacking: the starts were %s, lacking %s" % (seen, run.lacking))

        # A target that writes a file for every sheet counts its sheets' files.
        run, seen, out = convert([["*", 0, ""]], target=xlsprobe.CSV_ALL_SHEETS)
        failures.expect(run.lacking == [] and len(seen) == 1
                        and os.path.exists(os.path.join(out, "a-Sheet1.csv")),
                        "sheets as CSV: lacking %s after %d starts" % (run.lacking, len(seen)))

        # Nothing, twice: the file is named with LibreOffice's exit status each time and the last
        # words of its second start.
        words = ("javaldx: Could not find a Java Runtime Environment!\n"
                 "Error: source file could not be loaded\n")
        run, seen, _ = convert([["", 81, "first words\n"], ["b", 77, words]])
        answer = run.answer(books[0])
        failures.expect(run.lacking == [books[0]] and run.answer(books[1]) == "",
                        "nothing twice: lacking %s" % run.lacking)
        failures.expect("exit status 81" in answer and "again 77" in answer
                        and "Error: source file could not be loaded" in answer
                        and "Java Runtime" in answer and "first words" not in answer,
                        "nothing twice: the answer %r" % answer)
        failures.expect(run.why(books[0]) == " (LibreOffice: %s)" % answer,
                        "nothing twice: why %r" % run.why(books[0]))

        # LibreOffice ends well saying it cannot load the file it gives nothing for: a broken file,
        # not a start that failed; no second start.
        said = "convert a.xls -> a.pdf\n" + xlsprobe.NOT_LOADED + "\n"
        run, seen, _ = convert([["a", 0, said], ["*", 0, ""]])
        answer = run.answer(books[1])
        failures.expect(run.lacking == [books[1]] and len(seen) == 1
                        and xlsprobe.NOT_LOADED in answer and "exit status 0" in answer,
                        "a file it cannot load: lacking %s after %d starts, answer %r"
                        % (run.lacking, len(seen), answer))
        # Saying so of fewer files than it lacks, or ending badly, it is started once more.
        run, seen, _ = convert([["", 0, said], ["*", 0, ""]])
        failures.expect(run.lacking == [] and len(seen) == 2, "one said of two: %d starts" % len(seen))
        run, seen, _ = convert([["a", 134, said], ["*", 0, ""]])
        failures.expect(run.lacking == [] and len(seen) == 2, "said and ended badly: %d starts" % len(seen))

        # Side by side, in shares: one answer for all.
        run, seen, _ = convert([["", 3, "share words"]], parallel=True)
        failures.expect(bool(run) and sorted(run.lacking) == sorted(books) and len(seen) == 4
                        and all("share words" in run.answer(b) for b in books),
                        "side by side: lacking %s after %d starts" % (run.lacking, len(seen)))

        # The outside checks name LibreOffice's answer when it gives nothing.
        run, _, out = convert([["", 1, "the sheets' words"]], target=xlsprobe.CSV_ALL_SHEETS,
                              files=[os.path.join(work, "fill.xls")])
        chk = check_xlsfill.Checker()
        check_xlsfill.check_libreoffice(chk, "fill", template, os.path.join(work, "fill.xls"), {}, out, run)
        said = [f for f in chk.failures if "LibreOffice gave no sheet" in f]
        failures.expect(said and all("exit status 1" in f and "the sheets' words" in f for f in said),
                        "xlsfill's check says %s" % said[:2])

        # The command-line entry, which the checks in C++ call: the caller's profile for the first
        # start, the import filter and the environment passed on, and the exit status 0 when every
        # file was converted; else LibreOffice's answer for each file it gave nothing for.
        def convert_command(plan, *options):
            out = tempfile.mkdtemp(dir=work)
            stand_in(bin_dir, plan)
            command = [sys.executable, xlsprobe.__file__, "convert"] + list(options) + ["pdf", out] + books
            run = subprocess.run(command, capture_output=True, text=True, timeout=60,
                                 env=dict(os.environ, FONTCONFIG_FILE="faces.conf"))
            return run, starts(bin_dir)

        profile = os.path.join(work, "own-profile")
        run, seen = convert_command([["*", 0, ""]], "--profile", profile, "--infilter", "CSV:44,34,76")
        failures.expect(run.returncode == 0 and run.stdout == "" and len(seen) == 1
                        and seen[0]["profile"] == profile and seen[0]["infilter"] == "CSV:44,34,76"
                        and seen[0]["fonts"] == "faces.conf",
                        "the command: %d, %r after the starts %s" % (run.returncode, run.stdout, seen))
        run, seen = convert_command([["a", 81, "first words\n"], ["", 77, words]], "--profile", profile)
        line = "%s: no file, exit status 81, and again 77 with a fresh profile; its last words: %s" % (
            books[1], xlsprobe._last_words(words))
        failures.expect(run.returncode == 1 and run.stdout.splitlines() == [line]
                        and len(seen) == 2 and seen[1]["profile"] != profile and seen[1]["fresh"],
                        "the command, nothing twice: %d, %r after the starts %s"
                        % (run.returncode, run.stdout, seen))
        # A start past its time is ended with the office it started, and the command says so.
        run, _ = convert_command([["hang", 0, ""]], "--timeout", "1")
        with open(os.path.join(bin_dir, "office.pid")) as f:
            office = int(f.read())
        for _ in range(100):
            try:
                with open("/proc/%d/stat" % office) as f:
                    ended = f.read().rsplit(")", 1)[1].split()[0] in "ZX"
            except FileNotFoundError:
                ended = True
            if ended:
                break
            time.sleep(0.1)
        failures.expect(run.returncode == 1 and run.stdout == "LibreOffice did not finish in 1 s\n" and ended,
                        "the command past its time: %d, %r, the office ended: %s"
                        % (run.returncode, run.stdout, ended))

        # Without LibreOffice: false.
        os.environ["PATH"] = os.path.join(work, "empty")
        failures.expect(not xlsprobe.libreoffice_convert(books, "pdf", work)
                        and not xlsprobe.libreoffice_convert_parallel(books, "pdf", work),
                        "without soffice the answer is true")
        os.environ["PATH"] = path_before

    for f in failures:
        print("FAIL:", f)
    print("LibreOffice helper: %d problems" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_libreoffice_helper.py TEMPLATE")
    sys.exit(main(sys.argv[1]))

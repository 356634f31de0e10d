"""Runs `xlsfill --copy` over every workbook of the outside corpus.

Usage: check_corpus.py [--sanitized] XLSFILL CORPUS_DIR
Each file must either be copied, and then xlrd reads the copy with the input's sheet names and cell
values (template variables, which a copy leaves empty, aside) and every stream but the workbook
stream is the input's byte for byte, the cell formats (font, number format, alignment, borders,
fill) and merged ranges are the input's, and LibreOffice shows its first sheet as it shows the
input's; or be refused with a clean engine code and no output left.
Never a crash, a hang (per-file timeout) or unbounded memory (an address-space limit; under the
sanitizers, their RSS limit). Prints the counts; exit status 1 when any file broke a rule, except
the files of corpus_known_faults.txt (faults reported to the engine and not yet mended), which
are printed as KNOWN.
"""

import concurrent.futures
import csv
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

import xlsprobe

MEMORY_LIMIT_MB = 1024
CODE = re.compile(r"engine code (-\d+)\)")
# The first sheet as CSV, UTF-8, with formulas as their text so that volatile ones (NOW) compare.
FIRST_SHEET_FORMULAS = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,true,false"
SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")


def _limit_memory():
    limit = MEMORY_LIMIT_MB * 1024 * 1024
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def run_copy(xlsfill, src, out, sanitized):
    env = dict(os.environ)
    timeout = 30
    preexec = _limit_memory
    if sanitized:
        # The sanitizers reserve far more address space than they use: bound the RSS instead.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [
            env.get("ASAN_OPTIONS", ""), "hard_rss_limit_mb=%d" % MEMORY_LIMIT_MB,
            "allocator_may_return_null=0"]))
        timeout, preexec = 180, None
    try:
        proc = subprocess.run([xlsfill, "--copy", src, out], capture_output=True, text=True,
                              errors="replace", timeout=timeout, env=env, preexec_fn=preexec)
    except subprocess.TimeoutExpired:
        return "hung", "no answer within %d s" % timeout
    err = proc.stderr
    summary = [line for line in err.splitlines() if line.startswith("SUMMARY:") or "runtime error:" in line]
    if proc.returncode < 0:
        return "crashed", "killed by signal %d %s" % (-proc.returncode, " ".join(summary[:2]))
    if SANITIZER.search(err):
        return "crashed", "sanitizer report: " + (" ".join(summary[:2]) or err[-600:])
    if proc.returncode == 0:
        return ("succeeded", "") if os.path.exists(out) else ("crashed", "success without output")
    code = CODE.search(err)
    if not code or int(code.group(1)) >= 0:
        return "crashed", "exit %d without an engine code: %s" % (proc.returncode, err.strip()[-300:])
    if os.path.exists(out):
        return "crashed", "refused with %s but left its output" % code.group(1)
    return "refused", code.group(1)


def xlrd_values(path):
    """(sheet names, {sheet: {(r, c): (type, value)}}, {sheet: formats and merged ranges} or
    None) or None when xlrd cannot read the file."""
    # In this process: a Python started per book cost more than xlrd's reading of most books.
    try:
        data = xlsprobe.values_snapshot(path)
    except Exception:  # noqa: BLE001 - whatever xlrd raises, it cannot read the file
        return None
    cells = {name: {(r, c): (k, v) for r, c, k, v in rows} for name, rows in data["cells"].items()}
    looks = None
    if data["formats"] is not None:
        table = data["formats"]["table"]
        looks = {name: ([(r, c, table[i]) for r, c, i in data["formats"]["cells"][name]],
                        data["merged"][name]) for name in data["sheets"]}
    return data["sheets"], cells, looks


def is_emptied_variable(cell):
    """What a copy may hold where the input showed a template variable: the empty text, or the
    number 0 of a formula whose text result was the marker (its result is cleared)."""
    return cell in ((1, ""), (2, 0.0))


def compare(src, out):
    """Problems of a successful copy, as texts, and whether xlrd reads the input."""
    problems = []
    before = xlrd_values(src)
    readable = before is not None
    if readable:
        after = xlrd_values(out)
        if after is None:
            return ["xlrd reads the input but not the copy"], readable
        if after[0] != before[0]:
            problems.append("sheets %s, input %s" % (after[0], before[0]))
        # Sheets are matched by position, so that a renamed sheet still has its cells compared.
        for index, name in enumerate(before[0]):
            want, variables = {}, set()
            for place, value in before[1].get(name, {}).items():
                if value[0] == 1 and isinstance(value[1], str) and value[1].startswith("**"):
                    variables.add(place)  # a template variable: the copy leaves it empty
                else:
                    want[place] = value
            got = after[1].get(after[0][index], {}) if index < len(after[0]) else {}
            got = {p: v for p, v in got.items() if not (p in variables and is_emptied_variable(v))}
            diff = sorted(p for p in set(want) | set(got) if want.get(p) != got.get(p))
            if diff:
                r, c = diff[0]
                problems.append("%s: %d cells differ, first R%dC%d %r, input %r" % (
                    name, len(diff), r + 1, c + 1, got.get(diff[0]), want.get(diff[0])))
            if before[2] is not None and after[2] is not None and index < len(after[0]):
                (formats_in, merged_in), (formats_out, merged_out) = \
                    before[2][name], after[2][after[0][index]]
                if merged_in != merged_out:
                    problems.append("%s: merged ranges %s, input %s" % (name, merged_out, merged_in))
                looks_out = {(r, c): fmt for r, c, fmt in formats_out}
                for r, c, fmt in formats_in:
                    if looks_out.get((r, c)) != fmt:
                        problems.append("%s: R%dC%d formatted %s, input %s" % (
                            name, r + 1, c + 1, looks_out.get((r, c)), fmt))
                        break
    try:
        src_cf = xlsprobe.CompoundFile(open(src, "rb").read())
    except xlsprobe.CompoundFileError:
        return problems, readable
    try:
        out_cf = xlsprobe.CompoundFile(open(out, "rb").read())
    except xlsprobe.CompoundFileError as e:
        return problems + ["the copy is no sound compound file: %s" % e], readable
    for path, data in src_cf.streams.items():
        if path.lower() in ("workbook", "book"):  # stream names ignore case
            continue
        if out_cf.streams.get(path) != data:
            problems.append("stream %r not kept byte for byte" % path)
    return problems, readable


def check_one(xlsfill, src, workdir, sanitized, index):
    out = os.path.join(workdir, "out", "%04d.xls" % index)
    outcome, detail = run_copy(xlsfill, src, out, sanitized)
    problems, readable = compare(src, out) if outcome == "succeeded" else ([], False)
    if outcome == "succeeded":
        # Kept for LibreOffice, beside a link to its input under the same number.
        os.symlink(os.path.abspath(src), os.path.join(workdir, "in", "%04d.xls" % index))
    elif os.path.exists(out):
        os.remove(out)
    return src, outcome, detail, problems, readable


def read_csv(path):
    with open(path, newline="", encoding="utf-8", errors="replace") as f:
        return list(csv.reader(f))


def libreoffice_problems(workdir, numbered):
    """LibreOffice shows the first sheet of each copy as it shows its input's, variables aside.

    numbered: {number: (corpus name, whether xlrd reads the input)} of the copies; the contents
    are compared only for inputs that xlrd reads. None when LibreOffice is missing."""
    results, runs = {}, {}
    # Both sides are converted from the same folder, so that references to other workbooks
    # read the same in the input and in the copy.
    book = os.path.join(workdir, "book")
    # The inputs are shown twice: some broken files show differently from one run to the next,
    # and only what LibreOffice shows the same way each time can be compared.
    for side in ("in", "in-again", "out"):
        shutil.rmtree(book, ignore_errors=True)
        os.makedirs(book)
        files = []
        for n in sorted(numbered):
            files.append(os.path.join(book, "%04d.xls" % n))
            shutil.copyfile(os.path.join(workdir, side.replace("-again", ""), "%04d.xls" % n),
                            files[-1])
        target = os.path.join(workdir, "csv-" + side)
        os.makedirs(target)
        try:
            runs[side] = xlsprobe.libreoffice_convert_parallel(files, FIRST_SHEET_FORMULAS, target,
                                                               timeout=900)
        except subprocess.TimeoutExpired:
            return {"(all)": "LibreOffice did not finish converting the %s files" % side}
        if not runs[side]:
            return None
        results[side] = target
    problems = {}
    for n, (name, sound) in sorted(numbered.items()):
        src = os.path.join(results["in"], "%04d.csv" % n)
        out = os.path.join(results["out"], "%04d.csv" % n)
        if not os.path.exists(out):
            if os.path.exists(src):
                problems[name] = "LibreOffice opens the input but not the copy" + runs["out"].why(
                    os.path.join(book, "%04d.xls" % n))
            continue
        if not os.path.exists(src) or not sound:
            continue
        before, after = read_csv(src), read_csv(out)
        again = os.path.join(results["in-again"], "%04d.csv" % n)
        if not os.path.exists(again) or read_csv(again) != before:
            continue
        for r in range(max(len(before), len(after))):
            row_in = before[r] if r < len(before) else []
            row_out = after[r] if r < len(after) else []
            for c in range(max(len(row_in), len(row_out))):
                want = row_in[c] if c < len(row_in) else ""
                got = row_out[c] if c < len(row_out) else ""
                if want.startswith("**"):
                    want = ""
                if want != got:
                    problems[name] = "LibreOffice shows R%dC%d of the copy as %r, of the input %r" % (
                        r + 1, c + 1, got[:60], want[:60])
                    break
            if name in problems:
                break
    return problems


KNOWN_FAULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus_known_faults.txt")


def known_faults():
    """{corpus name: reason} of the engine faults already reported and not yet mended."""
    known = {}
    if os.path.exists(KNOWN_FAULTS):
        for line in open(KNOWN_FAULTS, encoding="utf-8"):
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, reason = line.partition(" ")
                known[name] = reason.strip()
    return known


def main(argv):
    sanitized = "--sanitized" in argv
    args = [a for a in argv if a != "--sanitized"]
    if len(args) != 2:
        sys.exit("usage: check_corpus.py [--sanitized] XLSFILL CORPUS_DIR")
    xlsfill, corpus = args
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(os.path.join(corpus, "xls"))
                   for f in names if f.lower().endswith(".xls"))
    if not files:
        print("no corpus under %s: skipped" % corpus)
        return 77
    counts = {"succeeded": 0, "refused": 0, "crashed": 0, "hung": 0}
    bad = []
    refusals = {}
    copied = {}
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "in"))
        os.makedirs(os.path.join(work, "out"))
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            jobs = [pool.submit(check_one, xlsfill, f, work, sanitized, i) for i, f in enumerate(files)]
            for index, job in enumerate(jobs):
                src, outcome, detail, problems, readable = job.result()
                counts[outcome] += 1
                name = os.path.relpath(src, corpus)
                if outcome == "succeeded":
                    copied[index] = (name, readable)
                if outcome == "refused":
                    refusals[detail] = refusals.get(detail, 0) + 1
                    print("refused %s: %s" % (name, detail))
                if outcome in ("crashed", "hung"):
                    bad.append("%s: %s: %s" % (name, outcome, detail))
                for p in problems:
                    bad.append("%s: copied, but %s" % (name, p))
        shown = libreoffice_problems(work, copied) if copied else {}
        if shown is None:
            print("note: soffice missing, the copies were not opened in LibreOffice")
        for name, problem in sorted((shown or {}).items()):
            bad.append("%s: copied, but %s" % (name, problem))
    known = known_faults()
    failing = set()
    for line in bad:
        name = line.split(": ")[0]
        if name in known:
            print("KNOWN (%s): %s" % (known[name], line))
        else:
            print("FAIL:", line)
            failing.add(name)
    for name in sorted(set(known) - {line.split(": ")[0] for line in bad}):
        print("no longer faulty, drop it from %s: %s" % (os.path.basename(KNOWN_FAULTS), name))
    print("refusal codes: %s" % ", ".join("%s x%d" % kv for kv in sorted(refusals.items())))
    differing = {b.split(": copied, but ")[0] for b in bad if ": copied, but " in b}
    print("corpus: %d files: %d succeeded / %d refused / %d crashed / %d hung; %d copies differ"
          % (len(files), counts["succeeded"], counts["refused"], counts["crashed"], counts["hung"],
             len(differing)))
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

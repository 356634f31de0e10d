"""Runs `xlsfill --copy` over every workbook of the outside corpus.

Usage: check_corpus.py [--sanitized] XLSFILL CORPUS_DIR
Each file must either be copied, and then xlrd reads the copy with the input's sheet names and cell
values (template variables, which a copy leaves empty, aside) and every stream but the workbook
stream is the input's byte for byte; or be refused with a clean engine code and no output left.
Never a crash, a hang (per-file timeout) or unbounded memory (an address-space limit; under the
sanitizers, their RSS limit). Prints the counts; exit status 1 when any file broke a rule.
"""

import concurrent.futures
import json
import os
import re
import resource
import subprocess
import sys
import tempfile

import xlsprobe

MEMORY_LIMIT_MB = 1024
CODE = re.compile(r"engine code (-\d+)\)")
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
    if proc.returncode < 0:
        return "crashed", "killed by signal %d" % -proc.returncode
    if SANITIZER.search(err):
        return "crashed", "sanitizer report: " + err[-600:]
    if proc.returncode == 0:
        return ("succeeded", "") if os.path.exists(out) else ("crashed", "success without output")
    code = CODE.search(err)
    if not code or int(code.group(1)) >= 0:
        return "crashed", "exit %d without an engine code: %s" % (proc.returncode, err.strip()[-300:])
    if os.path.exists(out):
        return "crashed", "refused with %s but left its output" % code.group(1)
    return "refused", code.group(1)


def xlrd_values(path):
    """(sheet names, {sheet: {(r, c): (type, value)}}) or None when xlrd cannot read the file."""
    try:
        proc = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "xlsprobe.py"),
                               "values", path], capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    if proc.returncode != 0:
        return None
    data = json.loads(proc.stdout)
    cells = {name: {(r, c): (k, v) for r, c, k, v in rows} for name, rows in data["cells"].items()}
    return data["sheets"], cells


def compare(src, out):
    """Problems of a successful copy, as texts."""
    problems = []
    before = xlrd_values(src)
    if before is not None:
        after = xlrd_values(out)
        if after is None:
            return ["xlrd reads the input but not the copy"]
        if after[0] != before[0]:
            problems.append("sheets %s, input %s" % (after[0], before[0]))
        for name, cells in before[1].items():
            want = {p: v for p, v in cells.items()
                    if not (v[0] == 1 and isinstance(v[1], str) and v[1].startswith("**"))}
            got = after[1].get(name, {})
            diff = sorted(p for p in set(want) | set(got) if want.get(p) != got.get(p))
            if diff:
                r, c = diff[0]
                problems.append("%s: %d cells differ, first R%dC%d %r, input %r" % (
                    name, len(diff), r + 1, c + 1, got.get(diff[0]), want.get(diff[0])))
    try:
        src_cf = xlsprobe.CompoundFile(open(src, "rb").read())
    except xlsprobe.CompoundFileError:
        return problems
    try:
        out_cf = xlsprobe.CompoundFile(open(out, "rb").read())
    except xlsprobe.CompoundFileError as e:
        return problems + ["the copy is no sound compound file: %s" % e]
    wb = out_cf.workbook_stream_name() if ("Workbook" in out_cf.streams or "Book" in out_cf.streams) else None
    for path, data in src_cf.streams.items():
        if path in ("Workbook", "Book", wb):
            continue
        if out_cf.streams.get(path) != data:
            problems.append("stream %r not kept byte for byte" % path)
    return problems


def check_one(xlsfill, src, workdir, sanitized, index):
    out = os.path.join(workdir, "%04d.xls" % index)
    outcome, detail = run_copy(xlsfill, src, out, sanitized)
    problems = compare(src, out) if outcome == "succeeded" else []
    if os.path.exists(out):
        os.remove(out)
    return src, outcome, detail, problems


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
    with tempfile.TemporaryDirectory() as work, \
            concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        jobs = [pool.submit(check_one, xlsfill, f, work, sanitized, i) for i, f in enumerate(files)]
        for job in jobs:
            src, outcome, detail, problems = job.result()
            counts[outcome] += 1
            name = os.path.relpath(src, corpus)
            if outcome == "refused":
                refusals[detail] = refusals.get(detail, 0) + 1
            if outcome in ("crashed", "hung"):
                bad.append("%s: %s: %s" % (name, outcome, detail))
            for p in problems:
                bad.append("%s: copied, but %s" % (name, p))
    for line in bad:
        print("FAIL:", line)
    print("refusal codes: %s" % ", ".join("%s x%d" % kv for kv in sorted(refusals.items())))
    print("corpus: %d files: %d succeeded / %d refused / %d crashed / %d hung; %d copies differ"
          % (len(files), counts["succeeded"], counts["refused"], counts["crashed"], counts["hung"],
             sum(1 for b in bad if ": copied, but " in b)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

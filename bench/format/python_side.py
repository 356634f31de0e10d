"""Python's side of bench/format: the same cells through format() and datetime, checked equal to
the formatter's texts first, then timed over the same number of calls."""
import datetime
import sys
import time

VALUES = 1000
EPOCH = datetime.datetime(1899, 12, 30)


def plain(i):
    return (i * 7919 % 1000003) / 97.0


def percent(i):
    return plain(i) / 1000.0


def serial(i):
    return (20000 + i * 37 % 30000) + (i * 4099 % 86400) / 86400.0


def as_date(strftime):
    # Whole seconds: the formatter rounds to the nearest second, as timedelta's microseconds do.
    return lambda v: (EPOCH + datetime.timedelta(seconds=round(v * 86400))).strftime(strftime)


NUMERIC = {
    "#,##0": (plain, lambda v: format(v, ",.0f")),
    "#,##0.00": (plain, lambda v: format(v, ",.2f")),
    "0.00%": (percent, lambda v: format(v, ".2%")),
    "000000": (plain, lambda v: format(v, "06.0f")),
    "0.000E+00": (plain, lambda v: format(v, ".3E")),
    "0.0": (plain, lambda v: format(v, ".1f")),
}
DATES = {
    "yyyy/mm/dd": (serial, as_date("%Y/%m/%d")),
    "yyyy/mm/dd hh:mm:ss": (serial, as_date("%Y/%m/%d %H:%M:%S")),
    "hh:mm": (serial, as_date("%H:%M")),
}
SUBSETS = [("numeric", NUMERIC), ("dates", DATES)]


def main():
    shown_file, calls = sys.argv[1], int(sys.argv[2])
    ours = {}
    with open(shown_file, encoding="ascii") as f:
        for line in f:
            fmt, i, text = line.rstrip("\n").split("\t")
            ours[(fmt, int(i))] = text
    mismatches = 0
    for _, table in SUBSETS:
        for fmt, (value, python) in table.items():
            for i in range(VALUES):
                want = python(value(i))
                if ours[(fmt, i)] != want:
                    mismatches += 1
                    if mismatches <= 10:
                        print(f"differs: {fmt} of {value(i)!r}: ours {ours[(fmt, i)]!r}, python {want!r}")
    if mismatches:
        print(f"{mismatches} texts differ; no timing")
        sys.exit(1)
    for name, table in SUBSETS:
        work = [(python, value(i)) for fmt, (value, python) in table.items() for i in range(VALUES)]
        n = len(work)
        best = 0.0
        for _ in range(3):  # best of three, as the formatter's side
            start = time.perf_counter()
            for k in range(calls):
                python, v = work[k % n]
                python(v)
            best = max(best, calls / (time.perf_counter() - start))
        print(f"{name}\t{best:.0f}")


main()

"""Python's side of bench/format: the same cells through format() and datetime, checked equal to
the formatter's texts first, then timed over the same number of calls."""
import datetime
import itertools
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


# format code: (values, Python's format string)
NUMERIC = {
    "#,##0": (plain, ",.0f"),
    "#,##0.00": (plain, ",.2f"),
    "0.00%": (percent, ".2%"),
    "000000": (plain, "06.0f"),
    "0.000E+00": (plain, ".3E"),
    "0.0": (plain, ".1f"),
}
DATES = {
    "yyyy/mm/dd": (serial, "%Y/%m/%d"),
    "yyyy/mm/dd hh:mm:ss": (serial, "%Y/%m/%d %H:%M:%S"),
    "hh:mm": (serial, "%H:%M"),
}


def python_numeric(v, spec):
    return format(v, spec)


def python_date(v, spec):
    # Whole seconds: the formatter rounds to the nearest second, as timedelta's microseconds do.
    return (EPOCH + datetime.timedelta(seconds=round(v * 86400))).strftime(spec)


def main():
    shown_file, calls = sys.argv[1], int(sys.argv[2])
    ours = {}
    with open(shown_file, encoding="ascii") as f:
        for line in f:
            fmt, i, text = line.rstrip("\n").split("\t")
            ours[(fmt, int(i))] = text
    mismatches = 0
    for table, python in [(NUMERIC, python_numeric), (DATES, python_date)]:
        for fmt, (value, spec) in table.items():
            for i in range(VALUES):
                want = python(value(i), spec)
                if ours[(fmt, i)] != want:
                    mismatches += 1
                    if mismatches <= 10:
                        print(f"differs: {fmt} of {value(i)!r}: ours {ours[(fmt, i)]!r}, python {want!r}")
    if mismatches:
        print(f"{mismatches} texts differ; no timing")
        sys.exit(1)
    # Timed without the comparison's wrappers: format(value, spec) for numbers, the datetime
    # arithmetic and strftime for dates, in a plain loop over the same cells.
    numeric = [(value(i), spec) for value, spec in NUMERIC.values() for i in range(VALUES)]
    dates = [(value(i), spec) for value, spec in DATES.values() for i in range(VALUES)]

    def run_numeric(cells):
        for v, spec in cells:
            format(v, spec)

    def run_dates(cells):
        for v, spec in cells:
            (EPOCH + datetime.timedelta(seconds=round(v * 86400))).strftime(spec)

    for name, work, run in [("numeric", numeric, run_numeric), ("dates", dates, run_dates)]:
        cells = list(itertools.islice(itertools.cycle(work), calls))
        rates = []
        for _ in range(5):  # the median of five, as the formatter's side
            start = time.perf_counter()
            run(cells)
            rates.append(calls / (time.perf_counter() - start))
        rates.sort()
        print(f"{name}\t{rates[2]:.0f}\t{rates[0]:.0f}\t{rates[4]:.0f}")


main()

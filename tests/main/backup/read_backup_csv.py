#!/usr/bin/python3
"""Reads a backup CSV file as Python's csv module does with quotechar "'" and codec cp932,
skipping lines 1 and 2, and prints each row's fields separated by U+001F, rows by U+001E."""
import csv
import sys

with open(sys.argv[1], encoding="cp932", newline="") as f:
    rows = list(csv.reader(f, quotechar="'"))[2:]
sys.stdout.buffer.write("\x1e".join("\x1f".join(r) for r in rows).encode("utf-8"))

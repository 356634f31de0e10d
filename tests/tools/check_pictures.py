"""Pictures of the outside corpus kept through `xlsfill --copy`.

Usage: check_pictures.py XLSFILL XLSDUMP CORPUS_DIR
For every workbook of the corpus whose drawing group holds pictures or whose sheets hold picture
objects, copies it with xlsfill and counts, in the input and in the copy: the picture store's
entries (read with our own compound-file reader, each entry's bytes compared), the picture objects
(OBJ of type 8) of each sheet, and the shapes of each sheet as the engine reads them back
(xlsdump). Each must be the input's. A file the copy refuses with a clean engine code is counted
apart. Exit status 0 when every copy keeps its pictures, 1 otherwise, 77 without the tools.
"""

import os
import struct
import subprocess
import sys
import tempfile

import xlsprobe

DRAWING_GROUP, CONTINUE, OBJ = 0x00EB, 0x003C, 0x005D
BLIP_STORE, BLIP_ENTRY = 0xF001, 0xF007
PICTURE = 8


def drawing_group(stream):
    """The globals' drawing group with its CONTINUE records joined, or b""."""
    group, inside = b"", False
    for _, rtype, body in xlsprobe.records(stream):
        if rtype == DRAWING_GROUP and not group:
            group, inside = body, True
        elif inside and rtype == CONTINUE:
            group += body
        elif inside or rtype == 0x000A:
            break
    return group


def store_entries(group):
    """The picture store's entries (whole, header included) of a drawing group."""
    entries = []
    if len(group) < 8:
        return entries
    end = min(len(group), 8 + struct.unpack_from("<I", group, 4)[0])
    pos = 8
    while pos + 8 <= end:
        _, rtype, length = struct.unpack_from("<HHI", group, pos)
        if rtype == BLIP_STORE:
            at, stop = pos + 8, min(end, pos + 8 + length)
            while at + 8 <= stop:
                _, etype, elength = struct.unpack_from("<HHI", group, at)
                if etype == BLIP_ENTRY:
                    entries.append(group[at:at + 8 + elength])
                at += 8 + elength
        pos += 8 + length
    return entries


def outside_pictures(path):
    """(store entries, [picture objects of each sheet]), or None when the file is no workbook."""
    try:
        with open(path, "rb") as f:
            cf = xlsprobe.CompoundFile(f.read())
        stream = cf.streams[cf.workbook_stream_name()]
    except (xlsprobe.CompoundFileError, OSError, struct.error):
        return None
    objects = []
    for own in xlsprobe.sheet_records(stream):
        objects.append(sum(1 for rtype, body in own
                           if rtype == OBJ and len(body) >= 6 and struct.unpack_from("<H", body, 4)[0] == PICTURE))
    return store_entries(drawing_group(stream)), objects


class ReadBackBroke(Exception):
    pass


def engine_shapes(xlsdump, path):
    """[[shape lines] of each sheet] as the engine reads them back, or None when the engine
    refuses the file; ReadBackBroke when the read-back crashed."""
    proc = subprocess.run([xlsdump, path], capture_output=True, text=True, errors="replace", timeout=120)
    if proc.returncode < 0 or "runtime error:" in proc.stderr or "Sanitizer" in proc.stderr:
        raise ReadBackBroke("xlsdump broke (%d) %s" % (proc.returncode, proc.stderr[-200:]))
    if proc.returncode != 0:
        return None
    sheets = []
    for line in proc.stdout.splitlines():
        if line.startswith("sheet "):
            sheets.append([])
        elif line.startswith("shape ") and sheets:
            sheets[-1].append(line)
    return sheets


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    xlsfill, xlsdump, corpus = argv[1:]
    if not (os.access(xlsfill, os.X_OK) and os.access(xlsdump, os.X_OK) and os.path.isdir(corpus)):
        print("pictures: xlsfill, xlsdump or the corpus missing: skipped")
        return 77
    paths = sorted(os.path.join(d, f) for d, _, files in os.walk(corpus) for f in files
                   if f.lower().endswith(".xls"))
    counts = {"files": 0, "copied": 0, "refused": 0, "store": 0, "objects": 0, "shapes": 0}
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for n, path in enumerate(paths):
            name = os.path.relpath(path, corpus)
            before = outside_pictures(path)
            if before is None or (not before[0] and not sum(before[1])):
                continue
            counts["files"] += 1
            out = os.path.join(work, "%04d.xls" % n)
            proc = subprocess.run([xlsfill, "--copy", path, out], capture_output=True, text=True,
                                  errors="replace", timeout=120)
            if proc.returncode != 0:
                if proc.returncode < 0 or "engine code -" not in proc.stderr:
                    failures.append("%s: the copy broke (%d) %s" % (name, proc.returncode, proc.stderr[-200:]))
                else:
                    counts["refused"] += 1
                continue
            counts["copied"] += 1
            after = outside_pictures(out)
            if after is None:
                failures.append("%s: the copy is no workbook" % name)
                continue
            if len(after[0]) != len(before[0]):
                failures.append("%s: %d pictures in the store, the input %d" % (name, len(after[0]), len(before[0])))
            elif after[0] != before[0]:
                failures.append("%s: the store's pictures differ from the input's" % name)
            if after[1] != before[1]:
                failures.append("%s: picture objects per sheet %s, the input %s" % (name, after[1], before[1]))
            try:
                shapes_in, shapes_out = engine_shapes(xlsdump, path), engine_shapes(xlsdump, out)
            except ReadBackBroke as broke:
                failures.append("%s: %s" % (name, broke))
                continue
            if shapes_in is not None and shapes_out != shapes_in:
                failures.append("%s: shapes read back %s, the input %s" % (
                    name, [len(s) for s in shapes_out or []], [len(s) for s in shapes_in]))
            counts["store"] += len(before[0])
            counts["objects"] += sum(before[1])
            counts["shapes"] += sum(len(s) for s in shapes_in or [])
    print("pictures: %(files)d files with pictures, %(copied)d copied, %(refused)d refused; "
          "%(store)d store entries, %(objects)d picture objects, %(shapes)d shapes read back" % counts)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

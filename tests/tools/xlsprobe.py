"""Outside view of .xls files for the checks of this folder.

A compound-file reader of our own (so that the checks do not trust the engine's), a walk over the
BIFF records of the workbook stream, and snapshots of what xlrd reads (values, and with
formatting the font, number format, alignment, borders and fill of every cell).

Run as a program, `xlsprobe.py values FILE` prints the xlrd cell values of FILE as JSON, with the
cell formats and merged ranges when xlrd reads them (used by the corpus check, which runs it in a
child process so that a slow file can be timed out), and `xlsprobe.py convert TARGET OUTDIR
FILE...` converts files with LibreOffice as libreoffice_convert does, for the checks in C++.
"""

import argparse
import concurrent.futures
import contextlib
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

SIGNATURE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
FREE, END_OF_CHAIN = 0xFFFFFFFF, 0xFFFFFFFE


class CompoundFileError(Exception):
    pass


class CompoundFile:
    """Streams of an OLE compound file, by path ("Workbook", "MBD0001/Ole")."""

    def __init__(self, data):
        if len(data) < 512 or data[:8] != SIGNATURE:
            raise CompoundFileError("not a compound file")
        self.data = data
        self.sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
        if self.sector_size not in (512, 4096) or self.mini_size != 64:
            raise CompoundFileError("bad sector sizes")
        (fat_count, first_dir, _, self.cutoff, first_minifat, minifat_count,
         first_difat, difat_count) = struct.unpack_from("<IIIIIIII", data, 0x2C)
        fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s < 0xFFFFFFFA]
        per_difat = self.sector_size // 4 - 1
        for sector in self._walk(first_difat, self._limit(), lambda s: None, difat_count):
            entries = struct.unpack_from("<%dI" % (per_difat + 1), self._sector(sector))
            fat_sectors += [s for s in entries[:per_difat] if s < 0xFFFFFFFA]
            if len(fat_sectors) > fat_count:
                break
        self.fat = []
        for s in fat_sectors[:fat_count]:
            self.fat += struct.unpack("<%dI" % (self.sector_size // 4), self._sector(s))
        self.minifat = []
        for block in self._chain(first_minifat, self.fat):
            self.minifat += struct.unpack("<%dI" % (self.sector_size // 4), block)
        directory = b"".join(self._chain(first_dir, self.fat))
        self.entries = [directory[i:i + 128] for i in range(0, len(directory) - 127, 128)]
        root = self._entry(0)
        if root["type"] != 5:
            raise CompoundFileError("no root entry")
        self.mini_stream = b"".join(self._chain(root["start"], self.fat))[:root["size"]]
        self.streams = {}
        self.storages = {}
        self._collect(root["child"], "", set())

    def _limit(self):
        return (len(self.data) - 512 + self.sector_size - 1) // self.sector_size

    def _sector(self, n):
        if n >= self._limit():
            raise CompoundFileError("sector %d outside the file" % n)
        offset = (n + 1) * self.sector_size
        block = self.data[offset:offset + self.sector_size]
        return block + b"\0" * (self.sector_size - len(block))

    def _walk(self, start, limit, next_of, count=None):
        seen = set()
        sector = start
        while sector not in (FREE, END_OF_CHAIN) and (count is None or len(seen) < count):
            if sector in seen or sector >= limit:
                raise CompoundFileError("broken sector chain")
            seen.add(sector)
            yield sector
            nxt = next_of(sector)
            if nxt is None:
                nxt = struct.unpack_from("<I", self._sector(sector), self.sector_size - 4)[0]
            sector = nxt

    def _chain(self, start, fat):
        for sector in self._walk(start, min(len(fat), self._limit()), lambda s: fat[s]):
            yield self._sector(sector)

    def _mini_chain(self, start, size):
        out = []
        limit = min(len(self.minifat), len(self.mini_stream) // self.mini_size)
        for block in self._walk(start, limit, lambda s: self.minifat[s]):
            out.append(self.mini_stream[block * self.mini_size:(block + 1) * self.mini_size])
        return b"".join(out)[:size]

    def _entry(self, i):
        if i >= len(self.entries):
            raise CompoundFileError("directory entry %d missing" % i)
        e = self.entries[i]
        name_len = struct.unpack_from("<H", e, 0x40)[0]
        name = e[:max(0, min(name_len, 64) - 2)].decode("utf-16-le", "replace")
        kind = e[0x42]
        left, right, child = struct.unpack_from("<III", e, 0x44)
        start, size = struct.unpack_from("<II", e, 0x74)
        return {"name": name, "type": kind, "left": left, "right": right, "child": child,
                "start": start, "size": size, "clsid": e[0x50:0x60]}

    def _collect(self, i, prefix, seen):
        if i == FREE:
            return
        if i in seen:
            raise CompoundFileError("directory loop")
        seen.add(i)
        e = self._entry(i)
        path = prefix + e["name"]
        if e["type"] == 2:
            if e["size"] < self.cutoff:
                self.streams[path] = self._mini_chain(e["start"], e["size"])
            else:
                self.streams[path] = b"".join(self._chain(e["start"], self.fat))[:e["size"]]
            if len(self.streams[path]) != e["size"]:
                raise CompoundFileError("stream %s shorter than its size" % path)
        elif e["type"] == 1:
            self.storages[path] = e["clsid"]
            self._collect(e["child"], path + "/", seen)
        self._collect(e["left"], prefix, seen)
        self._collect(e["right"], prefix, seen)

    def workbook_stream_name(self):
        """The workbook stream's name as stored (compound-file names ignore case)."""
        for wanted in ("workbook", "book"):
            for name in self.streams:
                if name.lower() == wanted:
                    return name
        raise CompoundFileError("no workbook stream")


def records(stream, start=0):
    """(offset, type, body) of each BIFF record from start to the end of the stream."""
    pos = start
    while pos + 4 <= len(stream):
        rtype, length = struct.unpack_from("<HH", stream, pos)
        yield pos, rtype, stream[pos + 4:pos + 4 + length]
        pos += 4 + length


def sheet_records(stream):
    """For each worksheet substream (in BOUNDSHEET order) the records of its own level."""
    offsets = []
    for _, rtype, body in records(stream):
        if rtype == 0x0085:
            offsets.append(struct.unpack_from("<I", body)[0])
        if rtype == 0x000A:
            break
    sheets = []
    for offset in offsets:
        depth, own = 0, []
        for _, rtype, body in records(stream, offset):
            if rtype == 0x0809:
                depth += 1
            elif rtype == 0x000A:
                depth -= 1
                if depth == 0:
                    break
            elif depth == 1:
                own.append((rtype, body))
        sheets.append(own)
    return sheets


def page_setup(own):
    """Paper number, portrait flag and scale from a sheet's SETUP; None without SETUP."""
    for rtype, body in own:
        if rtype == 0x00A1 and len(body) >= 12:
            paper, scale = struct.unpack_from("<HH", body, 0)
            options = struct.unpack_from("<H", body, 10)[0]
            if options & 0x4:  # printer settings not valid: the defaults hold
                return {"paper": 9, "portrait": True, "scale": 100}
            return {"paper": paper, "portrait": bool(options & 0x2), "scale": scale}
    return None


def open_xlrd(path, formatting=False):
    import xlrd
    return xlrd.open_workbook(path, formatting_info=formatting, on_demand=False,
                              logfile=open("/dev/null", "w"))


def cell_values(book):
    """{sheet name: {(row, col): (type, value)}} of the non-empty cells."""
    import xlrd
    out = {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                kind = sheet.cell_type(r, c)
                if kind in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                cells[(r, c)] = (kind, sheet.cell_value(r, c))
        out[sheet.name] = cells
    return out


def _rgb(book, index):
    return book.colour_map.get(index, index)


def cell_format(book, xf_index):
    """Everything about a cell's format that a reader shows, with colours as RGB."""
    xf = book.xf_list[xf_index]
    font = book.font_list[xf.font_index]
    fmt = book.format_map.get(xf.format_key)
    b, a, bg = xf.border, xf.alignment, xf.background
    return {
        "font": (font.name, font.height, font.weight, font.italic, font.underline_type,
                 font.struck_out, font.escapement, _rgb(book, font.colour_index)),
        "format": fmt.format_str if fmt else None,
        "align": (a.hor_align, a.vert_align, a.text_wrapped, a.rotation, a.indent_level,
                  a.shrink_to_fit),
        "border": (b.top_line_style, b.bottom_line_style, b.left_line_style, b.right_line_style,
                   _rgb(book, b.top_colour_index), _rgb(book, b.bottom_colour_index),
                   _rgb(book, b.left_colour_index), _rgb(book, b.right_colour_index)),
        "fill": (bg.fill_pattern, _rgb(book, bg.pattern_colour_index),
                 _rgb(book, bg.background_colour_index)),
    }


def formats_of(book):
    """{sheet name: {(row, col): format}} for every cell that has a record."""
    out, by_xf = {}, {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                xf = sheet.cell_xf_index(r, c)
                if xf not in by_xf:
                    by_xf[xf] = cell_format(book, xf)
                cells[(r, c)] = by_xf[xf]
        out[sheet.name] = cells
    return out


class LibreOfficeRun:
    """What libreoffice_convert made of its files. True when LibreOffice is installed (and so was
    run); `lacking` holds the files it gave nothing for, even converted once more with a fresh
    profile, and answer(path) LibreOffice's own answer for such a file: its exit status each time
    and its last words."""

    def __init__(self, installed=True):
        self.installed = installed
        self.lacking = []
        self._answers = {}

    def __bool__(self):
        return self.installed

    def lacked(self, paths, answer):
        for path in paths:
            self.lacking.append(path)
            self._answers[path] = answer

    def take(self, other):
        """Adds another run's files (a share of libreoffice_convert_parallel)."""
        self.installed = self.installed and other.installed
        for path in other.lacking:
            self.lacked([path], other.answer(path))

    def answer(self, path):
        """LibreOffice's answer for a file it gave nothing for; "" for one it converted."""
        return self._answers.get(path, "")

    def why(self, path):
        """" (LibreOffice: ...)" to end a failure's text with LibreOffice's answer for path, ""
        when it gave a file for it."""
        answer = self.answer(path)
        return " (LibreOffice: %s)" % answer if answer else ""


def _converted(path, target, outdir):
    """Whether outdir holds what LibreOffice makes of path for target: NAME.EXT, or NAME-SHEET.EXT
    for a target that writes every sheet to a file of its own."""
    stem = os.path.splitext(os.path.basename(path))[0]
    ext = "." + target.split(":")[0]
    try:
        names = os.listdir(outdir)
    except OSError:
        return False
    return any(n == stem + ext or (n.startswith(stem + "-") and n.endswith(ext)) for n in names)


def _last_words(text, lines=6, chars=600):
    """The last lines LibreOffice wrote, joined on one line, leaving out its notes of the files it
    converted ("convert A -> B using filter : ...")."""
    kept = [line.strip() for line in text.splitlines()
            if line.strip() and not line.startswith("convert ")][-lines:]
    said = " | ".join(kept)
    return said if len(said) <= chars else "..." + said[-chars:]


def _soffice(soffice, paths, target, outdir, timeout, profile=None, infilter=None):
    """One headless LibreOffice with a profile of its own, so that it joins no LibreOffice that
    someone else runs: the caller's `profile` folder (kept between its starts: a start with its
    profile made costs less), or a fresh one that inherits nothing from an earlier start. Answers
    (exit status, its words). A start past `timeout` is ended with everything it started (the
    office runs in a child of `soffice`), then subprocess.TimeoutExpired raised."""
    own = contextlib.nullcontext(profile) if profile else tempfile.TemporaryDirectory(prefix="lo-profile-")
    with own as folder:
        command = [soffice, "-env:UserInstallation=file://" + os.path.abspath(folder),
                   "--headless", "--norestore"]
        command += ["--infilter=" + infilter] if infilter else []
        command += ["--convert-to", target, "--outdir", outdir] + list(paths)
        with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, text=True, errors="replace",
                              start_new_session=True) as run:
            try:
                words, _ = run.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(run.pid, signal.SIGKILL)
                run.communicate()
                raise
    return run.returncode, words or ""


# What LibreOffice says of a file it cannot open, one line a file.
NOT_LOADED = "Error: source file could not be loaded"


def libreoffice_convert(paths, target, outdir, timeout=300, profile=None, infilter=None):
    """Converts files with LibreOffice headless (target e.g. "pdf") into outdir, the first start
    with the caller's `profile` folder when it names one, reading the files with the import filter
    `infilter` when it names one (e.g. "CSV:44,34,76"); the answer, a LibreOfficeRun, is false
    when LibreOffice is missing. The files LibreOffice gives nothing for are converted once more by
    a LibreOffice with a fresh profile (a start may fail on a loaded machine), unless it ended well
    saying of each that it could not load it (a broken file, of which a second start would say the
    same); those it still gives nothing for are in the answer with LibreOffice's exit status and
    last words, for the check to say when it fails. Raises subprocess.TimeoutExpired when a
    LibreOffice does not finish in time."""
    soffice = shutil.which("soffice")
    if not soffice:
        return LibreOfficeRun(installed=False)
    paths = list(paths)
    done = LibreOfficeRun()
    status, words = _soffice(soffice, paths, target, outdir, timeout, profile, infilter)
    lacking = [p for p in paths if not _converted(p, target, outdir)]
    if not lacking:
        return done
    if status == 0 and words.count(NOT_LOADED) >= len(lacking):
        done.lacked(lacking, "no file, exit status 0; its last words: %s" % _last_words(words))
        return done
    again, words = _soffice(soffice, lacking, target, outdir, timeout, infilter=infilter)
    still = [p for p in lacking if not _converted(p, target, outdir)]
    done.lacked(still, "no file, exit status %d, and again %d with a fresh profile; its last words: %s"
                % (status, again, _last_words(words) or "none"))
    return done


def usable_cores():
    """The cores this process may run on (its affinity, not the machine's count)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def libreoffice_convert_parallel(paths, target, outdir, timeout=300, tasks=None):
    """libreoffice_convert over the files split into one share per usable core (or `tasks`),
    the shares converted side by side, each by a LibreOffice of its own: a conversion mostly runs
    on one core. Answers one LibreOfficeRun for all the files. Raises subprocess.TimeoutExpired
    when a share does not finish in time."""
    paths = list(paths)
    if not paths:
        return LibreOfficeRun(installed=shutil.which("soffice") is not None)
    tasks = min(tasks or usable_cores(), len(paths))
    shares = [paths[i::tasks] for i in range(tasks)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=tasks) as pool:
        results = [pool.submit(libreoffice_convert, share, target, outdir, timeout) for share in shares]
        done = LibreOfficeRun()
        for r in results:
            done.take(r.result())
        return done


# Every sheet to its own file "<name>-<sheet>.csv", UTF-8, comma separated.
CSV_ALL_SHEETS = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise ValueError("pdfinfo gave no page count")


def values_snapshot(path):
    """{"sheets", "cells", "formats", "merged"} of a book as xlrd reads it, in the shape of its
    JSON text: formats and merged ranges too where xlrd can read them (some files it reads only
    without). Raises what xlrd raises when it cannot read the file."""
    try:
        book = open_xlrd(path, formatting=True)
        # Each distinct format once, as its JSON text; the cells name theirs by number.
        table, formats = {}, {}
        for name, cells in formats_of(book).items():
            formats[name] = [[r, c, table.setdefault(json.dumps(fmt, sort_keys=True), len(table))]
                             for (r, c), fmt in sorted(cells.items())]
        formats = {"table": sorted(table, key=table.get), "cells": formats}
        merged = {sheet.name: sorted(sheet.merged_cells) for sheet in book.sheets()}
    except Exception:  # noqa: BLE001 - fall back to the values alone
        book, formats, merged = open_xlrd(path), None, None
    snapshot = {name: [[r, c, k, v] for (r, c), (k, v) in sorted(cells.items())]
                for name, cells in cell_values(book).items()}
    return json.loads(json.dumps({"sheets": book.sheet_names(), "cells": snapshot, "formats": formats,
                                  "merged": merged}))


def _convert_main(argv):
    """`convert`: libreoffice_convert for a check in another language, which reads its exit status
    (0 when LibreOffice gave a file for every file) and, when it failed, the lines it printed: each
    file LibreOffice gave nothing for with its answer. The files and OUTDIR are relative to the
    folder it runs in; LibreOffice sees its environment (FONTCONFIG_FILE among it)."""
    parser = argparse.ArgumentParser(prog="xlsprobe.py convert")
    parser.add_argument("--profile", help="the first start's profile folder, kept between starts")
    parser.add_argument("--infilter", help='the files\' import filter, e.g. "CSV:44,34,76"')
    parser.add_argument("--timeout", type=int, default=300, help="seconds a start may take")
    parser.add_argument("target", help='e.g. "pdf" or "csv:Text - txt - csv (StarCalc):44,34,76"')
    parser.add_argument("outdir")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    try:
        run = libreoffice_convert(args.files, args.target, args.outdir, args.timeout, args.profile,
                                  args.infilter)
    except subprocess.TimeoutExpired:
        print("LibreOffice did not finish in %d s" % args.timeout)
        return 1
    if not run:
        print("soffice is not installed")
        return 1
    for path in run.lacking:
        print("%s: %s" % (path, run.answer(path)))
    return 1 if run.lacking else 0


def _main(argv):
    if len(argv) == 3 and argv[1] == "values":
        json.dump(values_snapshot(argv[2]), sys.stdout)
        return 0
    if len(argv) > 1 and argv[1] == "convert":
        return _convert_main(argv[2:])
    sys.stderr.write("usage: xlsprobe.py values FILE\n"
                     "       xlsprobe.py convert [--profile DIR] [--infilter FILTER] [--timeout SECONDS]"
                     " TARGET OUTDIR FILE...\n")
    return 2


if __name__ == "__main__":
    sys.exit(_main(sys.argv))

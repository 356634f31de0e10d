"""Runs `resizephotos` over the outside JPEG corpus, a few made sources and damaged copies.

Usage: check_resizephotos.py RESIZEPHOTOS CORPUS_DIR
Each sound source must come out as a baseline JFIF of exactly 640 x 480 with three 8-bit
components (as `identify` reads it), close in mean difference to `convert SRC -resize 640x480!`
(no EXIF turning: orientation_* match that, not -auto-orient), dated local midnight of its
source's day. corrupted.jpg and truncated copies are refused, named on their line, and make the
exit status non-zero. Exit status 77 when ImageMagick is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

# Mean absolute difference, 0..1 of full scale, that two sound resamplings stay under.
MAX_MEAN_DIFFERENCE = 0.03
SOURCE_TIME = time.mktime((2004, 5, 6, 17, 45, 0, 0, 0, -1))
MIDNIGHT = time.mktime((2004, 5, 6, 0, 0, 0, 0, 0, -1))


def identify(path):
    out = subprocess.run(["identify", "-format", "%m %w %h %z %[channels] %[interlace] %[jpeg:colorspace]",
                          path], capture_output=True, text=True, check=True).stdout
    return out.split()


def mean_difference(ours, source, work):
    reference = os.path.join(work, "reference.ppm")
    subprocess.run(["convert", source + "[0]", "-resize", "640x480!", reference], check=True)
    result = subprocess.run(["compare", "-metric", "MAE", ours, reference, "null:"],
                            capture_output=True, text=True)
    # "1234.5 (0.0188)": the normalised figure is in the parentheses.
    return float(result.stderr.split("(")[1].split(")")[0])


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    if not shutil.which("identify") or not shutil.which("convert"):
        print("ImageMagick missing")
        return 77
    jpg = os.path.join(corpus, "jpg")
    if not os.path.isdir(jpg):
        print("no corpus")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        src, dest = os.path.join(work, "src"), os.path.join(work, "dest")
        os.mkdir(src)
        for name in os.listdir(jpg):
            shutil.copy(os.path.join(jpg, name), src)
        with open(os.path.join(jpg, "Canon_40D.jpg"), "rb") as f:
            whole = f.read()
        for cut in (len(whole) // 2, len(whole) - 10):
            with open(os.path.join(src, "truncated_%d.jpg" % cut), "wb") as f:
                f.write(whole[:cut])
        # A 256-colour bitmap, an upright picture and a first TIFF page, made by ImageMagick.
        subprocess.run(["convert", "-size", "300x200", "gradient:red-blue", "-type", "Palette", "-colors", "256",
                        "BMP3:" + os.path.join(src, "palette.bmp")], check=True)
        subprocess.run(["convert", "-size", "480x640", "gradient:green-yellow", os.path.join(src, "upright.png")],
                       check=True)
        subprocess.run(["convert", "-size", "800x600", "plasma:fractal", "-seed", "1", "-size", "100x100",
                        "xc:white", os.path.join(src, "pages.tiff")], check=True)
        for name in os.listdir(src):
            os.utime(os.path.join(src, name), (SOURCE_TIME, SOURCE_TIME))

        run = subprocess.run([tool, src, dest], capture_output=True, text=True, timeout=300)
        lines = run.stdout.splitlines()
        worst = 0.0
        if run.returncode != 1:
            failures.append("exit status %d, expected 1 (some refused)" % run.returncode)
        refused = {line.split()[1].rstrip(":") for line in lines if line.startswith("refused ")}
        expected_refused = {"corrupted.jpg"} | {n for n in os.listdir(src) if n.startswith("truncated_")}
        if refused != expected_refused:
            failures.append("refused %s, expected %s" % (sorted(refused), sorted(expected_refused)))
        if len(lines) != len(os.listdir(src)):
            failures.append("%d lines for %d files" % (len(lines), len(os.listdir(src))))
        for line in lines:
            if not line.startswith("taken "):
                continue
            _, source_name, _, output_name, _ = line.split()
            ours = os.path.join(dest, output_name)
            facts = identify(ours)
            # jpeg:colorspace 2 is YCbCr: three components.
            if facts != ["JPEG", "640", "480", "8", "srgb", "None", "2"]:
                failures.append("%s: %s" % (output_name, " ".join(facts)))
            difference = mean_difference(ours, os.path.join(src, source_name), work)
            worst = max(worst, difference)
            if difference > MAX_MEAN_DIFFERENCE:
                failures.append("%s differs from convert by %.4f" % (source_name, difference))
            if os.path.getmtime(ours) != MIDNIGHT:
                failures.append("%s dated %s" % (output_name, time.ctime(os.path.getmtime(ours))))
        leftovers = [n for n in os.listdir(dest) if n.startswith(".")]
        if leftovers:
            failures.append("temporary files left: %s" % leftovers)
    for failure in failures:
        print("FAIL", failure)
    print("%d lines, largest mean difference %.4f, %d failures" % (len(lines), worst, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

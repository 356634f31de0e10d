#!/usr/bin/python3
"""The committed textures are what scripts/make-textures makes: the script runs into a scratch
folder and every file must come out byte for byte the same.
    check_textures.py <source root> <scratch folder>"""
import filecmp
import os
import shutil
import subprocess
import sys

root, scratch = sys.argv[1], sys.argv[2]
shutil.rmtree(scratch, ignore_errors=True)
subprocess.run([sys.executable, os.path.join(root, "scripts", "make-textures"), scratch], check=True)
committed = os.path.join(root, "engine", "view", "textures")
names = sorted(os.listdir(committed))
made = sorted(os.listdir(scratch))
faults = []
if names != made:
    faults.append("files: committed %s, made %s" % (names, made))
for name in names:
    if name in made and not filecmp.cmp(os.path.join(committed, name), os.path.join(scratch, name), shallow=False):
        faults.append("%s differs from the script's" % name)
shutil.rmtree(scratch, ignore_errors=True)
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)

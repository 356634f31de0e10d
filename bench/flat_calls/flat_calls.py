"""The plain functions from Python ctypes: the same work as flat_calls_c.c.
flat_calls.py LIBRARY TEMPLATE N"""
import ctypes
import sys
import time

library, template = sys.argv[1:3]
n = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
s = ctypes.CDLL(library)
H = ctypes.c_void_p
s.SheltraCreate.argtypes = [ctypes.c_size_t, ctypes.POINTER(H)]
for name in ("SheltraPutFileName",):
    getattr(s, name).argtypes = [H, ctypes.c_char_p]
s.SheltraStartFile.argtypes = [H]
s.SheltraPageBegin.argtypes = [H, ctypes.c_char_p, ctypes.c_char_p]
s.SheltraPageEnd.argtypes = [H]
s.SheltraRelease.argtypes = [H]
s.SheltraCell.argtypes = [H, ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32]
s.SheltraPutValueLong.argtypes = [H, ctypes.c_int32]
s.SheltraOptionGetViewPage.argtypes = [H]
h = H()
s.SheltraCreate(0, ctypes.byref(h))
s.SheltraPutFileName(h, template.encode())
if not (s.SheltraStartFile(h) and s.SheltraPageBegin(h, "台帳".encode("cp932"), b"1")):
    sys.exit("no page")
cell, put, get = s.SheltraCell, s.SheltraPutValueLong, s.SheltraOptionGetViewPage
start = time.perf_counter()
for i in range(n):
    cell(h, b"E5", 0, 0)
    put(h, i)
cells = time.perf_counter() - start
start = time.perf_counter()
total = 0
for i in range(n):
    total += get(h)
getter = time.perf_counter() - start
s.SheltraPageEnd(h)
s.SheltraRelease(h)
print("python cells=%.0f getter=%.0f check=%d" % (2 * n / cells, n / getter, total))

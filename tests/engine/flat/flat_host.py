"""A Python host of the report engine through ctypes: the same steps as flat_host.c, one
"name=value" line per step. Arguments: LIBRARY GDI-LIBRARY TEMPLATE PAGE-COPY JPEG BROKEN-JPEG
OUT-FILE."""
import ctypes
import os
import shutil
import sys

library, gdi_library, template, page_copy, jpeg, broken_jpeg, out_file = sys.argv[1:8]
s = ctypes.CDLL(library)
gdi = ctypes.CDLL(gdi_library)
gdi.SheltraGdiBitmapFromFile.restype = ctypes.c_void_p
gdi.SheltraGdiBitmapFromFile.argtypes = [ctypes.c_char_p]

H = ctypes.c_void_p
I = ctypes.c_int32
D = ctypes.c_double
T = ctypes.c_char_p
LPARAM = ctypes.c_ssize_t
ERRORPROC = ctypes.CFUNCTYPE(None, ctypes.POINTER(I), LPARAM)


def sig(name, result, *args):
    f = getattr(s, name)
    f.restype = result
    f.argtypes = list(args)
    return f


create = sig("SheltraCreate", I, ctypes.c_size_t, ctypes.POINTER(H))
release = sig("SheltraRelease", I, H)
errorproc = sig("SheltraSetOnErrorProc", I, H, ERRORPROC, LPARAM)
filename = sig("SheltraPutFileName", I, H, T)
startfile = sig("SheltraStartFile", I, H)
pagebegin = sig("SheltraPageBegin", I, H, T, T)
pageend = sig("SheltraPageEnd", I, H)
cell = sig("SheltraCell", I, H, T, I, I)
put_string = sig("SheltraPutValueString", I, H, T)
put_long = sig("SheltraPutValueLong", I, H, I)
put_double = sig("SheltraPutValueDouble", I, H, D)
errorno = sig("SheltraGetErrorNo", I, H)
message = sig("SheltraGetErrorMessage", I, H, ctypes.c_char_p)
draw = sig("SheltraCanvasDraw", I, H, ctypes.c_void_p, D, D, D, D, I, I, I)
get_picture = sig("SheltraGetPicture", ctypes.c_void_p)
release_picture = sig("SheltraReleasePicture", None, ctypes.c_void_p)
moveto = sig("SheltraCanvasMoveTo", I, H, D, D, I)
lineto = sig("SheltraCanvasLineTo", I, H, D, D, I, D, I, I, I)
textout = sig("SheltraCanvasTextOut", I, H, D, D, T, T, D, I, I, I)
setprinter = sig("SheltraOptionSetPrinter", I, H, I, T)
doprint = sig("SheltraOutDoPrint", I, H, T, T, I)
outfile = sig("SheltraOutFile", I, H, T, I)

cp932 = lambda text: text.encode("cp932")
seen = {}


@ERRORPROC
def on_error(err, lparam):
    seen["error"] = err[0]
    seen["lparam"] = lparam


high = 0x123456789ABC
h = H()
print("create=%d" % create(0, ctypes.byref(h)))
print("handle=%d" % (h.value is not None))
print("errorproc=%d" % errorproc(h, on_error, high))
print("filename=%d" % filename(h, template.encode()))
print("startfile=%d" % startfile(h))
print("pagebegin=%d" % pagebegin(h, cp932("台帳"), b"1"))
print("cell1=%d" % cell(h, b"**sekou", 0, 0))
print("value1=%d" % put_string(h, cp932("東京都新宿区　工事")))
print("cell2=%d" % cell(h, b"**koumoku11", 0, 0))
print("value2=%d" % put_long(h, 12345))
print("cell3=%d" % cell(h, b"**koumoku12", 0, 0))
print("value3=%d" % put_long(h, -1))
print("cell4=%d" % cell(h, b"**koumoku13", 0, 0))
print("value4=%d" % put_double(h, 2.5))
print("badcell=%d" % cell(h, b"**nosuchname", 0, 0))
print("badvalue=%d" % put_long(h, 1))
print("badvalueerror=%d" % errorno(h))
print("seenerror=%d" % seen.get("error", 0))
print("seenlparam=%d" % (seen.get("lparam") == high))
print("cell5=%d" % cell(h, b"**gazou1", 0, 0))
photo = gdi.SheltraGdiBitmapFromFile(jpeg.encode())
print("bitmap=%d" % (photo is not None))
print("draw=%d error=%d" % (draw(h, photo, -1, -1, -1, -1, -1, 1, 1), errorno(h)))
release_picture(get_picture())
broken = gdi.SheltraGdiBitmapFromFile(broken_jpeg.encode())
print("brokenbitmap=%d" % (broken is not None))
print("brokendraw=%d" % draw(h, broken, -1, -1, -1, -1, -1, 1, 1))
print("brokendrawerror=%d" % errorno(h))
release_picture(get_picture())
print("cell6=%d" % cell(h, b"**koumoku21", 0, 0))
print("moveto=%d" % moveto(h, 0, 0, -1))
print("lineto=%d" % lineto(h, 20, 5, -1, -1.0, -1, -1, -1))
print("textout=%d" % textout(h, 1, 1, b"flat text", cp932("ＭＳ ゴシック"), -1.0, -1, -1, -1))
print("pageend=%d" % pageend(h))
folder = os.environ["SHELTRA_TEMP_DIR"]
pages = [os.path.join(folder, f) for f in os.listdir(folder) if not f.endswith(".lock") and not f.startswith(".")]
pages = [p for p in pages if os.path.isfile(p)]
if pages:
    shutil.copyfile(max(pages, key=os.path.getsize), page_copy)
print("pagecopy=%d" % bool(pages))
print("setprinter=%d" % setprinter(h, 0, b"PDF"))
print("doprint=%d" % doprint(h, b"flat host", b"1", -1))
print("doprinterror=%d" % errorno(h))
print("outfile=%d" % outfile(h, out_file.encode(), -1))
print("outfileerror=%d" % errorno(h))
size = message(h, None)
buffer = ctypes.create_string_buffer(b"x" * (size + 8))
print("messagefill=%d" % (message(h, buffer) == size and len(buffer.value) + 1 == size))
print("messagesize=%d" % size)
print("release=%d" % release(h))
sys.stdout.flush()

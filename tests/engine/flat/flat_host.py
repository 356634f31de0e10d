"""A Python host of the report engine through ctypes: the same steps as flat_host.c, one
"name=value" line per step. Arguments: LIBRARY GDI-LIBRARY TEMPLATE PAGE-COPY JPEG BROKEN-JPEG
OUT-FILE."""
import ctypes
import os
import shutil
import sys

import sheltra_ctypes

library, gdi_library, template, page_copy, jpeg, broken_jpeg, out_file = sys.argv[1:8]
s = sheltra_ctypes.load(library)
gdi = ctypes.CDLL(gdi_library)
gdi.SheltraGdiBitmapFromFile.restype = ctypes.c_void_p
gdi.SheltraGdiBitmapFromFile.argtypes = [ctypes.c_char_p]

H, ERRORPROC = sheltra_ctypes.H, sheltra_ctypes.ERRORPROC
create = s.SheltraCreate
release = s.SheltraRelease
errorproc = s.SheltraSetOnErrorProc
filename = s.SheltraPutFileName
startfile = s.SheltraStartFile
pagebegin = s.SheltraPageBegin
pageend = s.SheltraPageEnd
cell = s.SheltraCell
put_string = s.SheltraPutValueString
put_long = s.SheltraPutValueLong
put_double = s.SheltraPutValueDouble
errorno = s.SheltraGetErrorNo
message = s.SheltraGetErrorMessage
draw = s.SheltraCanvasDraw
get_picture = s.SheltraGetPicture
release_picture = s.SheltraReleasePicture
moveto = s.SheltraCanvasMoveTo
lineto = s.SheltraCanvasLineTo
textout = s.SheltraCanvasTextOut
setprinter = s.SheltraOptionSetPrinter
doprint = s.SheltraOutDoPrint
outfile = s.SheltraOutFile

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

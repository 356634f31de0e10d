"""The report engine's plain functions as a Python host declares them to ctypes: one table of the
signatures the test hosts call, as the plain functions' header has them."""
import ctypes

H = ctypes.c_void_p
I = ctypes.c_int32
D = ctypes.c_double
T = ctypes.c_char_p
LPARAM = ctypes.c_ssize_t
ERRORPROC = ctypes.CFUNCTYPE(None, ctypes.POINTER(I), LPARAM)

# name: (result, argument types...)
SIGNATURES = {
    "SheltraCreate": (I, ctypes.c_size_t, ctypes.POINTER(H)),
    "SheltraRelease": (I, H),
    "SheltraSetOnErrorProc": (I, H, ERRORPROC, LPARAM),
    "SheltraPutFileName": (I, H, T),
    "SheltraStartFile": (I, H),
    "SheltraPageBegin": (I, H, T, T),
    "SheltraPageEnd": (I, H),
    "SheltraCell": (I, H, T, I, I),
    "SheltraPutValueString": (I, H, T),
    "SheltraPutValueLong": (I, H, I),
    "SheltraPutValueDouble": (I, H, D),
    "SheltraGetErrorNo": (I, H),
    "SheltraGetErrorMessage": (I, H, ctypes.c_char_p),
    "SheltraCanvasDraw": (I, H, ctypes.c_void_p, D, D, D, D, I, I, I),
    "SheltraGetPicture": (ctypes.c_void_p,),
    "SheltraReleasePicture": (None, ctypes.c_void_p),
    "SheltraCanvasMoveTo": (I, H, D, D, I),
    "SheltraCanvasLineTo": (I, H, D, D, I, D, I, I, I),
    "SheltraCanvasTextOut": (I, H, D, D, T, T, D, I, I, I),
    "SheltraOptionSetPrinter": (I, H, I, T),
    "SheltraOutDoPrint": (I, H, T, T, I),
    "SheltraOutPreView": (I, H, I, I, I, I),
    "SheltraOutFile": (I, H, T, I),
}


def load(library):
    """The engine library at `library`, each function of the table declared."""
    engine = ctypes.CDLL(library)
    for name, (result, *arguments) in SIGNATURES.items():
        function = getattr(engine, name)
        function.restype = result
        function.argtypes = list(arguments)
    return engine

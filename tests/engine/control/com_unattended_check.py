"""A COM host of the report engine where nobody can answer a window: Python's ctypes, with no
display and no Qt platform of its own, makes the control through DllGetClassObject and calls it by
its vtable slots (counted from the interface lists), before any plain function. About, SetPrinter
with its dialog and the option object's SetPrinter with its dialog each come back: About with
S_OK and its text on the standard error, SetPrinter with the printer taken with the settings it
has (its properties dialog cancelled); the host reaches its end.
Each call runs in a host process of its own, so each is seen to come back by itself.
Arguments: LIBRARY TYPELIB-FOLDER. Exit 77 when there is no print queue PDF for the dialogs."""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile

HRESULT = ctypes.c_int32
S_OK = 0
VARIANT_TRUE = -1
VT_ERROR, DISP_E_PARAMNOTFOUND = 10, 0x80020004


class GUID(ctypes.Structure):
    _fields_ = [("data1", ctypes.c_uint32), ("data2", ctypes.c_uint16), ("data3", ctypes.c_uint16),
                ("data4", ctypes.c_uint8 * 8)]


def guid(data1, data2, data3, *data4):
    return GUID(data1, data2, data3, (ctypes.c_uint8 * 8)(*data4))


# Its union is one eightbyte: passed by value as the C side passes it.
class VARIANT(ctypes.Structure):
    _fields_ = [("vt", ctypes.c_uint16), ("reserved", ctypes.c_uint16 * 3), ("value", ctypes.c_uint64)]


CLSID_Sheltra = guid(0x55D76AE2, 0xB192, 0x4A8A, 0xA1, 0x7D, 0x13, 0xB4, 0x9B, 0xDC, 0x33, 0x4E)
IID_IClassFactory = guid(0x00000001, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)
IID_ISheltra = guid(0x526164FB, 0x1F42, 0x438C, 0xBE, 0x8D, 0xA7, 0xE9, 0x4B, 0xC7, 0x01, 0x98)


def slots(typelib, interface):
    """Each member of `interface` and its vtable slot: its place in the list after IDispatch's seven."""
    for name in ("ISheltra.def", "SheltraChildren.def"):
        with open(os.path.join(typelib, name), encoding="utf-8") as f:
            text = f.read()
        block = re.search(r"SHELTRA_INTERFACE\(%s\)(.*?)SHELTRA_INTERFACE_END\(%s\)" % (interface, interface),
                          text, re.S)
        if block:
            members = re.findall(r"^SHELTRA_MEMBER\((\w+)", block.group(1), re.M)
            return {member: 7 + i for i, member in enumerate(members)}
    raise KeyError(interface)


class Object:
    """An interface pointer, called through its vtable."""

    def __init__(self, pointer, members):
        self.pointer, self.members = pointer, members

    def call(self, member, argtypes, *args):
        slot = member if isinstance(member, int) else self.members[member]
        table = ctypes.cast(self.pointer, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p)))[0]
        function = ctypes.CFUNCTYPE(HRESULT, ctypes.c_void_p, *argtypes)(table[slot])
        return function(self.pointer, *args)

    def release(self):
        self.call(2, [])


def host(library, typelib, scenario):
    engine = ctypes.CDLL(library)
    engine.DllGetClassObject.restype = HRESULT
    engine.DllGetClassObject.argtypes = [ctypes.POINTER(GUID), ctypes.POINTER(GUID), ctypes.POINTER(ctypes.c_void_p)]
    factory = ctypes.c_void_p()
    if engine.DllGetClassObject(CLSID_Sheltra, IID_IClassFactory, ctypes.byref(factory)) != S_OK:
        print("no class factory")
        return 1
    pointer = ctypes.c_void_p()
    created = Object(factory, {}).call(3, [ctypes.c_void_p, ctypes.POINTER(GUID), ctypes.POINTER(ctypes.c_void_p)],
                                       None, IID_ISheltra, ctypes.byref(pointer))
    Object(factory, {}).release()
    if created != S_OK:
        print("no control")
        return 1
    control = Object(pointer, slots(typelib, "ISheltra"))
    set_printer = [ctypes.c_int32, ctypes.c_char_p]
    if scenario == "About":
        print("About answered %d" % control.call("About", []))
    elif scenario == "SetPrinter":
        print("SetPrinter answered %d" % control.call("SetPrinter", set_printer, 1, b"PDF"))
    elif scenario == "Option.SetPrinter":
        print("SetPrinter without its dialog answered %d" % control.call("SetPrinter", set_printer, 0, b"PDF"))
        option_pointer = ctypes.c_void_p()
        control.call("get_Option", [ctypes.POINTER(ctypes.c_void_p)], ctypes.byref(option_pointer))
        option = Object(option_pointer, slots(typelib, "IXlsOption"))
        chosen = ctypes.c_int16(0)
        missing = VARIANT(VT_ERROR, (ctypes.c_uint16 * 3)(), DISP_E_PARAMNOTFOUND)
        answer = option.call("get_SetPrinter", [ctypes.c_int16, VARIANT, ctypes.POINTER(ctypes.c_int16)],
                             -1, missing, ctypes.byref(chosen))
        print("Option.SetPrinter answered %d, chosen %d" % (answer, chosen.value))
        option.release()
    control.release()
    print("reached the end")
    return 0


def run(library, typelib, scenario, work):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["SHELTRA_TEMP_DIR"] = os.path.join(work, scenario)
    os.mkdir(env["SHELTRA_TEMP_DIR"], 0o700)
    return subprocess.run([sys.executable, os.path.abspath(__file__), library, typelib, "--host", scenario],
                          env=env, capture_output=True, text=True, timeout=60)


def main():
    if len(sys.argv) > 4 and sys.argv[3] == "--host":
        sys.exit(host(sys.argv[1], sys.argv[2], sys.argv[4]))
    library, typelib = sys.argv[1:3]
    with_queue = subprocess.run(["lpstat", "-p", "PDF"], capture_output=True).returncode == 0
    # What each call must answer: About S_OK, its text unseen; a dialog nobody answers is cancelled,
    # which keeps the settings the printer has.
    wanted = {"About": ["About answered %d" % S_OK]}
    if with_queue:
        wanted["SetPrinter"] = ["SetPrinter answered %d" % S_OK]
        wanted["Option.SetPrinter"] = ["SetPrinter without its dialog answered %d" % S_OK,
                                       "Option.SetPrinter answered %d, chosen %d" % (S_OK, VARIANT_TRUE)]
    failures = []
    work = tempfile.mkdtemp(prefix="com-unattended-")
    try:
        for scenario, lines in wanted.items():
            done = run(library, typelib, scenario, work)
            said = done.stdout.splitlines()
            if done.returncode != 0 or said != lines + ["reached the end"]:
                failures.append("%s: the host ended with %d, said %r, wanted %r\n%s" %
                                (scenario, done.returncode, said, lines + ["reached the end"], done.stderr[-2000:]))
            elif scenario == "About" and "Report" not in done.stderr:
                failures.append("About: its text is not on the standard error: %r" % done.stderr[-2000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    if not with_queue:
        print("no print queue PDF (scripts/cups-queue makes it): the dialogs are skipped")
        sys.exit(77)


main()

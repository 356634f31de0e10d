"""LibreOffice warm: an office already started (headless, accepting on a named pipe) loads a
workbook and writes it as a PDF, RUNS times after one run that warms it, each timed inside this
client from the load to the written PDF, as our print is timed inside its process.

usage: lo_warm.py PIPE BOOK OUT.pdf RUNS   (prints one line of seconds per timed run)
"""
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def office(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 300
    while True:
        try:
            return resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
        except NoConnectException:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def main():
    pipe, book, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    context = office(pipe)
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    source, target = uno.systemPathToFileUrl(book), uno.systemPathToFileUrl(out)
    for run in range(runs + 1):
        start = time.perf_counter()
        document = desktop.loadComponentFromURL(source, "_blank", 0, (prop("Hidden", True),))
        document.storeToURL(target, (prop("FilterName", "calc_pdf_Export"),))
        document.close(True)
        if run > 0:
            print(f"{time.perf_counter() - start:.6f}", flush=True)
    try:
        desktop.terminate()
    except Exception:  # the office may go before it answers
        pass


if __name__ == "__main__":
    main()

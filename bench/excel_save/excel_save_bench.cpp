// Filled ledger pages assembled into one workbook the way the engine's save road assembles
// them: through the spreadsheet application's objects, by name, each page opened, its sheet
// copied behind the last one, its photographs pasted, sized and moved, then the book saved.
//   bench_excel_save PAGEDIR PAGES OUT [PHOTO...]
// PAGEDIR holds page0.xls .. page<PAGES-1>.xls; every PHOTO (JPEG) is pasted on every page.
// Prints one line "seconds=S peak_kb=K pages=N pictures=P".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/excel/ExcelServer.h"
#include "platform/com/DispatchDriver.h"
#include "platform/com/Variant.h"

namespace
{

// A member's object result, released with the holder.
struct Held {
    IDispatch *d = nullptr;
    ~Held()
    {
        if (d)
            d->Release();
    }
};

// Looks up `name` by DISPID and invokes it with `flags` and `args`. Only an object result counts
// as success; `out` then takes its own reference, apart from the one held in `r`, so the object
// outlives the call.
bool Child(IDispatch *from, const char *name, Held &out, std::vector<VARIANT> args = {},
           WORD flags = DISPATCH_PROPERTYGET)
{
    DispatchDriver driver(from);
    DISPID id = 0;
    VariantHolder r;
    if (FAILED(driver.IdOf(name, id)) || FAILED(driver.InvokeId(id, flags, std::move(args), &r)) ||
        r.get().vt != VT_DISPATCH)
        return false;
    out.d = r.get().pdispVal;
    out.d->AddRef();
    return true;
}

// Gives -1 when `Count` cannot be read. The callers pass the count as an `Item` index to reach the
// last sheet or shape.
long Count(IDispatch *from)
{
    VariantHolder r;
    return SUCCEEDED(DispatchDriver(from).Get("Count", &r)) ? long(r.get().lVal) : -1;
}

VARIANT I4(long v)
{
    return MakeVariant(LONG(v));
}

// Single-precision values, used for the shape sizes and offsets below.
VARIANT R4(float f)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = f;
    return v;
}

// Reports the page 1-based, so a failure on page index 0 prints "page 1".
int Fail(const char *what, int page)
{
    std::fprintf(stderr, "page %d: %s failed\n", page + 1, what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_excel_save PAGEDIR PAGES OUT [PHOTO...]\n");
        return 64;
    }
    const std::filesystem::path dir = argv[1];
    const int pages = std::atoi(argv[2]);
    const std::string out = argv[3];
    std::vector<std::vector<uint8_t>> photos;
    for (int i = 4; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        photos.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::vector<uint8_t> *pending = nullptr;
    // `Paste` reads the picture through this reader, which hands over the photograph that
    // `pending` points at with a size of 240 x 180. It refuses while `pending` is still null, that
    // is, before the first photograph is set.
    excel::SetPictureClipboardReader([&](std::vector<uint8_t> &bytes, double &w, double &h) {
        if (!pending)
            return false;
        bytes = *pending;
        w = 240;
        h = 180;
        return true;
    });

    // The time runs from the application's creation to the closing of the books. Reading the
    // photograph files above is not included.
    const auto start = std::chrono::steady_clock::now();
    Held app, books, book, sheets, first;
    if (FAILED(excel::CreateApplication(IID_IDispatch, reinterpret_cast<void **>(&app.d))) ||
        !Child(app.d, "Workbooks", books) || !Child(books.d, "Add", book, {}, DISPATCH_METHOD) ||
        !Child(book.d, "Sheets", sheets) || !Child(sheets.d, "Item", first, {I4(1)}))
        return Fail("the output book", 0);
    // The first sheet is renamed so that it can be found by name and deleted at the end, once page
    // copies stand behind it.
    VariantHolder placeholder(MakeVariant("__WorkSheet66234__"));
    DispatchDriver(first.d).Put("Name", placeholder.get());
    // Deletes `Item(2)` until one sheet is left. With 3 default sheets, it deletes twice and keeps
    // the renamed first one.
    for (long n = Count(sheets.d); n > 1; --n) {
        Held extra;
        if (!Child(sheets.d, "Item", extra, {I4(2)}) || FAILED(DispatchDriver(extra.d).Call("Delete")))
            return Fail("deleting the default sheets", 0);
    }
    int pictures = 0;
    for (int page = 0; page < pages; ++page) {
        VariantHolder path(MakeVariant((dir / ("page" + std::to_string(page) + ".xls")).string()));
        Held opened, pageSheets, pageSheet, last;
        if (!Child(books.d, "Open", opened, {path.get()}, DISPATCH_METHOD))
            return Fail("Open", page);
        // The styles are merged once, from the first page only. `source` borrows `opened`'s
        // reference without adding one.
        if (page == 0) {
            Held styles;
            VARIANT source;
            VariantInit(&source);
            source.vt = VT_DISPATCH;
            source.pdispVal = opened.d;
            if (!Child(book.d, "Styles", styles) || FAILED(DispatchDriver(styles.d).Call("Merge", {source})))
                return Fail("Styles.Merge", page);
        }
        VariantHolder name(MakeVariant("台帳"));
        // `last` is `Item(Count)`, the sheet the copy is placed after.
        if (!Child(opened.d, "Sheets", pageSheets) || !Child(pageSheets.d, "Item", pageSheet, {name.get()}) ||
            !Child(sheets.d, "Item", last, {I4(Count(sheets.d))}))
            return Fail("finding the sheets", page);
        // Copy with its one named argument, After.
        {
            std::u16string member = u"Copy", after = u"After";
            LPOLESTR names[2] = {reinterpret_cast<LPOLESTR>(member.data()),
                                 reinterpret_cast<LPOLESTR>(after.data())};
            DISPID ids[2] = {};
            VARIANT target;
            VariantInit(&target);
            target.vt = VT_DISPATCH;
            target.pdispVal = last.d;
            // One argument, named through `ids[1]` (After). `ids[0]` receives the DISPID of `Copy`
            // itself.
            DISPPARAMS params{&target, &ids[1], 1, 1};
            if (FAILED(pageSheet.d->GetIDsOfNames(IID_NULL, names, 2, 0x800, ids)) ||
                FAILED(pageSheet.d->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                           nullptr)))
                return Fail("Copy", page);
        }
        // The page book is closed without saving, and only after its sheet has been copied.
        if (FAILED(DispatchDriver(opened.d).Call("Close", {MakeVariantBool(false)})))
            return Fail("Close", page);
        Held copy;
        // The copy now stands last, so `Item(Count)` reaches it.
        if (!Child(sheets.d, "Item", copy, {I4(Count(sheets.d))}))
            return Fail("the copied sheet", page);
        for (size_t k = 0; k < photos.size(); ++k) {
            pending = &photos[k];
            Held cell, shapes, shape;
            // Photograph k goes to column 2, row 10 + 20k: k=0 lands on row 10 and k=1 on row 30.
            if (!Child(copy.d, "Cells", cell, {I4(10 + 20 * long(k)), I4(2)}) ||
                FAILED(DispatchDriver(cell.d).Call("Select")) ||
                FAILED(DispatchDriver(copy.d).Call("Paste")) || !Child(copy.d, "Shapes", shapes) ||
                !Child(shapes.d, "Item", shape, {I4(Count(shapes.d))}, DISPATCH_METHOD))
                return Fail("pasting a picture", page);
            DispatchDriver s(shape.d);
            // The aspect ratio is unlocked first, so that Height 280 and Width 370 both take
            // effect.
            s.Put("LockAspectRatio", MakeVariantBool(false));
            s.Put("Height", R4(280));
            s.Put("Width", R4(370));
            s.Call("IncrementLeft", {R4(1.5f)});
            s.Call("IncrementTop", {R4(1.5f)});
            // Selecting A1 moves the selection off the picture. Its failure is not counted.
            Held home;
            if (Child(copy.d, "Cells", home, {I4(1), I4(1)}))
                DispatchDriver(home.d).Call("Select");
            ++pictures;
        }
    }
    // Once every page has been copied, the placeholder is found by name and deleted, leaving only
    // the copied pages.
    Held placeholderSheet;
    if (!Child(sheets.d, "Item", placeholderSheet, {placeholder.get()}) ||
        FAILED(DispatchDriver(placeholderSheet.d).Call("Delete")))
        return Fail("deleting the placeholder", pages - 1);
    VariantHolder file(MakeVariant(out));
    if (FAILED(DispatchDriver(book.d).Call("SaveAs", {file.get(), I4(excel::kNormalFormat)})))
        return Fail("SaveAs", pages - 1);
    DispatchDriver(books.d).Call("Close");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rusage usage{};
    // `ru_maxrss` is the process's peak resident set so far, reported in KiB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f peak_kb=%ld pages=%d pictures=%d\n", took.count(), usage.ru_maxrss, pages,
                pictures);
    return 0;
}

// The same work through the control's COM interfaces, as a COM host calls them: the control made
// by the library's class factory, ISheltra::get_Cell with a BSTR made for the call and the cell's
// put_Value, then a bare getter (IXlsOption::get_ViewPage). Prints "vtable cells=... getter=...".
// flat_calls_vtable LIBRARY TEMPLATE N
#include "engine/control/typelib/Sheltra.h"
#include "platform/com/Variant.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    QApplication app(argc, argv);
    const long n = argc > 3 ? std::atol(argv[3]) : 100000;
    void *library = dlopen(argv[1], RTLD_NOW);
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void **);
    auto get = library ? reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject")) : nullptr;
    IClassFactory *factory = nullptr;
    ISheltra *c = nullptr;
    if (!get || get(CLSID_Sheltra, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK ||
        factory->CreateInstance(nullptr, IID_ISheltra, reinterpret_cast<void **>(&c)) != S_OK) {
        std::fprintf(stderr, "no control from %s\n", argv[1]);
        return 1;
    }
    factory->Release();
    BSTR name = BstrFromUtf8(argv[2]);
    c->put_FileName(name);
    SysFreeString(name);
    char sheet[] = "\x91\xe4\x92\xa0", page[] = "1";
    if (c->StartFile() != S_OK || c->PageBegin(sheet, page) != S_OK) {
        std::fprintf(stderr, "no page\n");
        return 1;
    }
    double start = Now();
    for (long i = 0; i < n; ++i) {
        BSTR target = SysAllocString(u"E5");
        IXlsCell *cell = nullptr;
        c->get_Cell(target, MakeVariant(LONG(0)), MakeVariant(LONG(0)), &cell);
        SysFreeString(target);
        if (cell) {
            cell->put_Value(MakeVariant(static_cast<LONG>(i)));
            cell->Release();
        }
    }
    const double cells = Now() - start;
    IXlsOption *option = nullptr;
    c->GetXlsOption(&option);
    long sum = 0;
    start = Now();
    for (long i = 0; i < n; ++i) {
        LONG value = 0;
        option->get_ViewPage(&value);
        sum += value;
    }
    const double getter = Now() - start;
    c->PageEnd();
    c->Release();
    std::printf("vtable cells=%.0f getter=%.0f check=%ld\n", 2.0 * n / cells, n / getter, sum);
    return 0;
}

// Ledger pages the way the main program makes them through the report control: Start.File on the
// template, then for each page Page.Begin on "台帳", `Cell` by DISPID through Invoke and `Value`
// through the vtable for the 53 ledger variables, Page.End. The pages are the control's own
// temporary workbooks, written into OUTDIR. Prints the seconds the control took to make, then
// the line of the fill's figures (bench/ledger_fill/Measure.h).
//   bench_control_fill TEMPLATE OUTDIR PAGES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/ledger_fill/LedgerValues.h"
#include "bench/ledger_fill/Measure.h"
#include "engine/control/object/SheltraControl.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_control_fill TEMPLATE OUTDIR PAGES\n");
        return 64;
    }
    // The control makes its private folder (0700) inside OUTDIR.
    ::setenv("SHELTRA_TEMP_DIR", (std::string(argv[2]) + "/control").c_str(), 1);
    const int pages = std::atoi(argv[3]);
    std::vector<std::pair<BSTR, VARIANT>> values;
    for (const auto &[name, value] : LedgerValues())
        values.emplace_back(BstrFromUtf8(name), MakeVariant(std::string_view(value)));
    BSTR tmpl = BstrFromUtf8(argv[1]);

    // The main program makes the control once for its review window and then fills reports
    // through it: the making (the view asks the print system for the default printer) is timed
    // on its own, the fill from Start.File on.
    const auto making = std::chrono::steady_clock::now();
    ISheltra *control = nullptr;
    if (sheltra::SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&control)) != S_OK)
        return 1;
    control->put_FileName(tmpl);
    IXlsStart *start = nullptr;
    control->get_Start(&start);
    IXlsPage *page = nullptr;
    control->get_Page(&page);
    const std::chrono::duration<double> made = std::chrono::steady_clock::now() - making;

    PageLoopTimer timer;
    if (start->File() != S_OK)
        return 1;
    BSTR sheet = BstrFromUtf8("台帳"), range = BstrFromUtf8("1");
    for (int n = 0; n < pages; ++n) {
        if (page->Begin(sheet, range) != S_OK) {
            std::fprintf(stderr, "page %d: Page.Begin failed\n", n + 1);
            return 1;
        }
        for (auto &[name, value] : values) {
            VARIANT args[3] = {MakeMissingArg(), MakeMissingArg(), {}};
            args[2].vt = VT_BSTR;
            args[2].bstrVal = name;
            DISPPARAMS params{args, nullptr, 3, 0};
            VARIANT result{};
            if (control->Invoke(104, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr) !=
                S_OK)
                return 1;
            IXlsCell *cell = nullptr;
            result.pdispVal->QueryInterface(IID_IXlsCell, reinterpret_cast<void **>(&cell));
            VariantClear(&result);
            if (cell->put_Value(value) != S_OK) {
                std::fprintf(stderr, "page %d: Value failed\n", n + 1);
                return 1;
            }
            cell->Release();
        }
        if (page->End() != S_OK) {
            std::fprintf(stderr, "page %d: Page.End failed\n", n + 1);
            return 1;
        }
    }
    std::printf("create_seconds=%.6f\n", made.count());
    timer.Report(pages);
    page->Release();
    start->Release();
    control->Release();
    return 0;
}

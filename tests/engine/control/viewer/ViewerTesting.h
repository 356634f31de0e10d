// What the view member and viewer dialog tests share: a control made with the real view, whose
// printing is recorded instead of sent, and an Excel output that writes a small file.
#pragma once

#include "engine/control/object/SheltraControl.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "platform/print/print.h"
#include "tests/support/TestQueues.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace viewertest
{

using namespace sheltra;

struct RecordingView : ControlView {
    struct Print {
        std::string document, pages;
        LONG copies = 0;
    };
    std::vector<Print> prints;
    HRESULT printResult = 0;
    // Why, and whether a stopped queue holds the jobs of a print answered 223.
    std::string printReason;
    bool printHeld = false;
    HRESULT ViewPrint(LPSTR document, LPSTR pages, LONG copies) override
    {
        prints.push_back({document ? document : "", pages ? pages : "", copies});
        return printResult;
    }
    std::string PrintFailureReason() override { return printReason; }
    bool PrintHeld() override { return printHeld; }
};

struct FakeExcel : ExcelOutput {
    int version = 0;
    std::vector<LONG> made; // the file type of each workbook made
    int MakeExcelFile(const ExcelJob &job, const std::string &) override
    {
        made.push_back(job.excelFileType);
        std::ofstream(job.saveCopy) << "workbook " << job.excelFileType;
        return 0;
    }
    int OutputThroughExcel(const ExcelJob &, const std::string &, bool) override { return 202; }
    int DetectExcelVersion() override { return version; }
};

// A report of `pages` output pages of one cell each, made through the control.
struct Report {
    RecordingView *view = new RecordingView;
    FakeExcel *excel = new FakeExcel;
    ISheltra *c = nullptr;

    explicit Report(int pages, int excelVersion = 8)
    {
        excel->version = excelVersion;
        EXPECT_EQ(SheltraControl::CreateWith(view, excel, IID_ISheltra, reinterpret_cast<void **>(&c)), S_OK);
        EXPECT_EQ(c->StartCreate(97), S_OK);
        for (int i = 0; i < pages; ++i) {
            char sheet[] = "S", range[] = "1";
            EXPECT_EQ(c->PageBegin(sheet, range), S_OK);
            IXlsCell *cell = nullptr;
            BSTR a1 = SysAllocString(u"A1");
            VARIANT none{};
            none.vt = VT_ERROR;
            c->get_Cell(a1, none, none, &cell);
            SysFreeString(a1);
            VARIANT value{};
            value.vt = VT_I4;
            value.lVal = i + 1;
            cell->put_Value(value);
            cell->Release();
            EXPECT_EQ(c->PageEnd(), S_OK);
        }
    }
    ~Report()
    {
        if (c)
            c->Release();
    }
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    LONG ErrorNo() const
    {
        LONG n = -1;
        c->get_ErrorNo(&n);
        return n;
    }
};

// Whether scripts/cups-queue made its default printer, as lpstat says: the view's answer is under test.
inline bool HavePrinters()
{
    return QueueThere("PDF");
}

#define SKIP_WITHOUT_PRINTERS()                                                                              \
    if (!HavePrinters())                                                                                     \
    GTEST_SKIP() << "no print queue (scripts/cups-queue makes one)"

} // namespace viewertest

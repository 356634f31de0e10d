// One page of the ledger's template printed again and again in one process, each time at another
// resolution, and drawn in the control's window between: every print reads as the first (its words,
// their size and place on the paper), and the window shows what it showed before the prints.
#include "tests/engine/control/report/ReportTesting.h"

#include "tests/support/OwnQueue.h"
#include "tests/support/PrintedJobs.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

namespace
{

using namespace reporttest;

HRESULT SetText(Control &c, const char *target, const char *utf8)
{
    Ref<IXlsCell> cell;
    BSTR name = B(target);
    HRESULT r = c->get_Cell(name, MakeMissingArg(), MakeMissingArg(), &cell.p);
    SysFreeString(name);
    if (FAILED(r))
        return r;
    VariantHolder value(MakeVariant(utf8));
    return cell->put_Value(value.get());
}

} // namespace

TEST(PrintOnOwnQueue, APagePrintsTheSameAtEveryResolution)
{
    if (std::system("(command -v pdftotext && command -v pdfinfo) >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no poppler tools";
    const OwnQueue queue;
    if (!queue.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    CLSID application;
    const bool excel = SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &application));
    for (const LONG excelMode : {0, 1}) {
        SCOPED_TRACE(excelMode ? "Excel mode" : "the view's own print");
        if (excelMode && !excel)
            continue;
        Control c;
        // The preview is shown in the control's own window on a form of the test's.
        Ref<IControlEmbedding> embedding;
        ASSERT_EQ(c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
        QWidget form;
        form.resize(640, 480);
        ASSERT_EQ(embedding->ActivateInPlace(&form), S_OK);
        // Out of the form before it goes, on every way out of the test.
        const struct Deactivated {
            IControlEmbedding *embedding;
            ~Deactivated() { embedding->Deactivate(); }
        } deactivated{embedding.p};
        ASSERT_EQ(c->put_ObjectMode(static_cast<ENUM_OBJECTMODE>(1)), S_OK);
        BSTR book = B((std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls").c_str());
        ASSERT_EQ(c->put_FileName(book), S_OK);
        SysFreeString(book);
        ASSERT_EQ(c->StartFile(), S_OK) << c.ErrorMessage();
        std::string sheet = "\x91\xe4\x92\xa0", range = "1"; // 台帳
        ASSERT_EQ(c->PageBegin(sheet.data(), range.data()), S_OK) << c.ErrorMessage();
        ASSERT_EQ(SetText(c, "**koumoku11", "基礎配筋状況"), S_OK);
        ASSERT_EQ(SetText(c, "**koumoku12", "Ｘ通り12番"), S_OK);
        ASSERT_EQ(c->PageEnd(), S_OK);
        std::string name = queue.Name();
        ASSERT_EQ(c->SetPrinter(0, name.data()), S_OK) << c.ErrorMessage();
        ASSERT_EQ(c->OutPreView(0, 0, 640, 480, 100), S_OK) << c.ErrorMessage();
        const QImage before = form.grab().toImage();
        ASSERT_EQ(c->SetExcelMode(excelMode), S_OK);

        Ref<IXlsPrinter> printer;
        ASSERT_EQ(c->get_Printer(&printer), S_OK);
        std::vector<printedjobs::PdfWord> first;
        // The view's own high quality, then resolutions coarser and finer, down and up again: no
        // print meets only the resolution of the one before it.
        for (const LONG quality : {-4L, 150L, 300L, 600L, 1200L, 150L}) {
            SCOPED_TRACE("quality " + std::to_string(quality));
            ASSERT_EQ(printer->put_PrintQuality(static_cast<ENUM_PRINTQUALITY>(quality)), S_OK);
            printedjobs::SentJobs sent;
            ASSERT_EQ(DoPrint(c, "resolutions", nullptr, 1), S_OK) << c.ErrorMessage();
            const std::vector<printedjobs::Job> jobs = sent.Take();
            ASSERT_EQ(jobs.size(), 1u);
            const fs::path pdf = printedjobs::JobPdf(jobs[0].id);
            ASSERT_FALSE(pdf.empty()) << jobs[0].id;
            const std::vector<printedjobs::PdfWord> words = printedjobs::PdfWords(pdf, 1);
            fs::remove(pdf);
            if (first.empty()) {
                first = words;
                const std::string all = printedjobs::JoinedWords(first);
                for (const char *expected : {"基礎配筋状況", "Ｘ通り12番", "写", "帳"})
                    EXPECT_NE(all.find(expected), std::string::npos) << expected << " in " << all;
                continue;
            }
            // Places are whole pixels of the printer: at 150 dpi the gaps of the title's spread
            // letters are half points, and a letter moves by a few of them.
            EXPECT_EQ(printedjobs::WordsApart(words, first, 0.02, 4.0), "");
            // The window draws for the screen again, whatever the print's resolution was.
            EXPECT_TRUE(form.grab().toImage() == before);
        }
    }
}

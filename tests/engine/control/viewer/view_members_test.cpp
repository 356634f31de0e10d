// The view's IXlsView members and its own operations, through the control and its view.
#include "ViewerTesting.h"

#include "engine/control/canvas/Canvas.h"
#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/viewer/ControlViewPrint.h"
#include "platform/print/PrintJob.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/PrinterProperties.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <tuple>

namespace viewertest
{
namespace
{

IXlsView *ViewOf(ISheltra *c)
{
    IXlsView *v = nullptr;
    c->GetXlsView(&v);
    return v;
}

LONG Get(HRESULT (IXlsView::*get)(LONG *), IXlsView *v)
{
    LONG value = -99;
    EXPECT_EQ((v->*get)(&value), S_OK);
    return value;
}

// Makes the view hold the report's pages: the viewer dialog opens and is closed at once.
void MakeReady(Report &r)
{
    ui::ScopedModalResponder close([](QDialog &d) { d.close(); });
    ASSERT_EQ(r.c->OutPreView(0, 0, 640, 480, 100), S_OK);
}

std::string PrinterName(IXlsView *v)
{
    char name[256] = {};
    v->GetPrinterName(name);
    return name;
}

// The control's own window at run time shows the view's current page; nothing before there is one.
TEST(ViewMembers, TheControlsWindowShowsTheCurrentPage)
{
    Report r(1);
    const auto darkPixels = [&r] {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 10));
        QPainter painter(&image);
        r.view->DrawPage(painter, 600, 400);
        painter.end();
        int dark = 0, green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                dark += image.pixelColor(x, y).lightness() < 100 && image.pixelColor(x, y).green() < 150;
                green += image.pixelColor(x, y) == QColor(10, 200, 10);
            }
        return std::pair{dark, green};
    };
    EXPECT_EQ(darkPixels().second, 600 * 400) << "no page yet: nothing drawn";
    MakeReady(r);
    const auto [dark, green] = darkPixels();
    EXPECT_EQ(green, 0) << "the page covers the window";
    EXPECT_GT(dark, 0) << "the cell's value is drawn";
}

TEST(ViewMembers, SettingsAreStoredAsTheyAreOrAsFlags)
{
    Report r(0);
    IXlsView *v = ViewOf(r.c);
    struct Case {
        const char *name;
        HRESULT (IXlsView::*set)(LONG);
        HRESULT (IXlsView::*get)(LONG *);
        LONG initial, put, stored;
    };
    const Case cases[] = {
        {"save enable", &IXlsView::SetSaveEnable, &IXlsView::GetSaveEnable, 1, 5, 1},
        {"print enable", &IXlsView::SetPrintEnable, &IXlsView::GetPrintEnable, 1, -3, 1},
        {"minimize box", &IXlsView::SetViewMinimizeBox, &IXlsView::GetViewMinimizeBox, 0, 7, 1},
        {"invalid area", &IXlsView::PutDspInvalidArea, &IXlsView::GetDspInvalidArea, 1, 5, 5},
        {"margin area", &IXlsView::PutDspMarginArea, &IXlsView::GetDspMarginArea, 1, 0, 0},
        {"save version", &IXlsView::SetSaveVersion, &IXlsView::GetSaveVersion, 97, 12, 12},
        {"print type", &IXlsView::SetPrintType, &IXlsView::GetPrintType, 0, 9, 9},
        {"print quality", &IXlsView::SetPrintQuality, &IXlsView::GetPrintQuality, -4, -1, -1},
        {"colour mode", &IXlsView::SetColorMode, &IXlsView::GetColorMode, 2, 1, 1},
        {"duplex", &IXlsView::SetDuplex, &IXlsView::GetDuplex, 1, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get(c.get, v), c.initial);
        EXPECT_EQ((v->*c.set)(c.put), S_OK);
        EXPECT_EQ(Get(c.get, v), c.stored);
    }
    BSTR caption = nullptr;
    v->GetCaption(&caption);
    EXPECT_EQ(Utf8FromBstr(caption), "Vendrake Viewer");
    SysFreeString(caption);
    // Before any page: no page, and GetPage answers 0.
    EXPECT_EQ(Get(&IXlsView::GetPage, v), 0);
    EXPECT_EQ(Get(&IXlsView::GetAllPage, v), 0);
}

TEST(ViewMembers, PagesAreClampedAndZoomFitsThePreviewWindow)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(3);
    MakeReady(r);
    IXlsView *v = ViewOf(r.c);
    ASSERT_EQ(Get(&IXlsView::GetAllPage, v), 3);
    QWidget host;
    host.resize(600, 800);
    host.show(); // a hidden window hears of its resizes only when it is shown
    ASSERT_EQ(v->ViewWindow(-1, win::HandleOfWidget(&host)), S_OK);
    QWidget *preview = r.view->PreviewWidget();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->parentWidget(), &host);
    EXPECT_EQ(preview->size(), QSize(600, 800));
    host.resize(500, 700);
    EXPECT_EQ(preview->size(), QSize(500, 700));
    struct Case {
        LONG asked, shown;
    };
    for (const Case c : {Case{0, 1}, Case{99, 3}, Case{2, 2}, Case{-5, 1}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(v->SetPage(c.asked), S_OK);
        EXPECT_EQ(Get(&IXlsView::GetPage, v), c.shown);
    }
    view::XlsView &model = r.view->View();
    const view::ViewSheet &sheet = *model.currentSheet;
    const QSize client = r.view->PreviewWidget()->ClientSize();
    const view::PreviewZoom fit = view::ZoomFor(-1, client.width(), client.height(), sheet.paperWidthPixels,
                                                sheet.paperHeightPixels, model.dpiX);
    EXPECT_EQ(v->SetZoom(-1), S_OK);
    EXPECT_EQ(model.effectiveZoom, fit.effective);
    EXPECT_EQ(r.view->GetZoomPercent(), fit.displayed);
    EXPECT_EQ(v->SetZoom(800), S_OK);
    EXPECT_EQ(r.view->GetZoomPercent(), 600);
    EXPECT_EQ(model.effectiveZoom, 800 * 96 / model.dpiX);
}

// A fit mode set while no preview window is there to fit is kept: it reads back as itself, the
// drawing zoom stays (paging too), and the preview a host opens next (Out.PreView takes the
// control's zoom) shows the page fitted.
TEST(ViewMembers, AFitModeWithoutAPreviewWindowIsKeptForTheNextPreview)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(3);
    MakeReady(r); // the viewer dialog's preview window has gone with it
    ASSERT_EQ(r.view->PreviewWidget(), nullptr);
    IXlsView *v = ViewOf(r.c);
    view::XlsView &model = r.view->View();
    ASSERT_EQ(v->SetZoom(150), S_OK);
    const int effective = model.effectiveZoom;
    for (const LONG fit : {-2, -3, -1}) {
        SCOPED_TRACE(fit);
        EXPECT_EQ(r.c->SetViewZoom(fit), S_OK);
        LONG zoom = 0;
        r.c->GetViewZoom(&zoom);
        EXPECT_EQ(zoom, fit);
        EXPECT_EQ(model.effectiveZoom, effective);
        EXPECT_EQ(v->SetPage(2), S_OK);
        EXPECT_EQ(model.effectiveZoom, effective);
    }

    int shown = 0, fitted = 0;
    ui::ScopedModalResponder look([&](QDialog &) {
        const view::PreviewWindow *preview = r.view->PreviewWidget();
        ASSERT_NE(preview, nullptr);
        const view::ViewSheet &sheet = *model.currentSheet;
        const QSize client = preview->ClientSize();
        fitted = view::ZoomFor(-1, client.width(), client.height(), sheet.paperWidthPixels,
                               sheet.paperHeightPixels, model.dpiX)
                     .displayed;
        shown = static_cast<int>(r.view->GetZoomPercent());
    });
    IXlsOut *out = nullptr;
    r.c->get_Out(&out);
    ASSERT_NE(out, nullptr);
    VARIANT missing{};
    missing.vt = VT_ERROR;
    EXPECT_EQ(out->PreView(missing, missing, missing, missing), S_OK);
    out->Release();
    EXPECT_GT(fitted, 0);
    EXPECT_EQ(shown, fitted);
}

TEST(ViewMembers, WhilePrintingThePreviewMembersWorkOnItsSavedState)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(3);
    MakeReady(r);
    IXlsView *v = ViewOf(r.c);
    view::XlsView &model = r.view->View();
    ASSERT_EQ(v->SetPage(2), S_OK);
    // Printing page 3 at 100 %, the preview having shown page 2 at 50 %.
    model.effectiveZoom = 50;
    model.SavePreviewState();
    model.SelectPage(3);
    model.effectiveZoom = 100;
    model.needsPreparing = false;
    model.printing = true;
    const view::ViewSheet *printed = model.currentSheet;

    EXPECT_EQ(Get(&IXlsView::GetPage, v), 2);
    EXPECT_EQ(v->SetPage(1), S_OK);
    EXPECT_EQ(v->SetZoom(200), S_OK);
    EXPECT_EQ(Get(&IXlsView::GetPage, v), 1);
    EXPECT_EQ(model.savedPreview.currentPage, 1);
    EXPECT_EQ(model.savedPreview.currentSheet, model.sheets[0].get());
    EXPECT_EQ(model.savedPreview.effectiveZoom, 200 * 96 / model.dpiX);
    // The page being printed is left as it was.
    EXPECT_EQ(model.currentPage, 3);
    EXPECT_EQ(model.currentSheet, printed);
    EXPECT_EQ(model.effectiveZoom, 100);
    EXPECT_FALSE(model.needsPreparing);
    model.printing = false;
    EXPECT_EQ(Get(&IXlsView::GetPage, v), 3);
}

// A print reports its progress to the host, whose code may call the view the control lends it
// (GetXlsView) past the control's own refusal: while the view prints, each member that would change
// what the print reads (its printer, settings, layout or pictures) or start another output refuses
// with 221 and changes nothing.
TEST(ViewMembers, WhilePrintingTheMembersThatWouldChangeThePrintRefuse)
{
    SKIP_WITHOUT_PRINTERS();
    // Whatever gets through sends nothing to a queue.
    struct NoJobs final : print::JobBackend {
        std::unique_ptr<print::PrintJob> Open(const std::string &, int, int,
                                              print::JobResult &result) override
        {
            result = print::JobResult::Failed(1, "this test sends no job");
            return nullptr;
        }
    } noJobs;
    struct GiveBack {
        print::JobBackend *previous;
        ~GiveBack() { SetPrintJobBackend(previous); }
    } giveBack{SetPrintJobBackend(&noJobs)};
    Report r(3);
    MakeReady(r);
    IXlsView *v = ViewOf(r.c);
    view::XlsView &model = r.view->View();
    const std::string printer = PrinterName(v);
    const int pages = model.totalPages, quality = model.printQuality, colour = model.colourMode,
              duplex = model.duplex, canvasItems = model.canvasItemCount;
    int dialogs = 0;
    const ui::ScopedModalResponder close([&](QDialog &d) {
        ++dialogs;
        d.close();
    });
    char other[] = "PDF-MARGINS", document[] = "nested";
    CanvasItem item{0, 0, sizeof(CanvasItem)};
    const struct {
        const char *member;
        std::function<HRESULT()> call;
    } members[] = {
        {"ViewPrint", [&] { return r.view->ControlView::ViewPrint(document, nullptr, 1); }},
        {"ViewDialog", [&] { return v->ViewDialog(100, 0, 0, 640, 480, 0); }},
        {"SetPrinter", [&] { return v->SetPrinter(other, 0); }},
        {"SelectPrinter", [&] { return r.view->SelectPrinter(false, other, 0); }},
        {"SetPrintQuality", [&] { return v->SetPrintQuality(quality == 300 ? 600 : 300); }},
        {"SetColorMode", [&] { return v->SetColorMode(colour == 2 ? 1 : 2); }},
        {"SetDuplex", [&] { return v->SetDuplex(duplex == 2 ? 1 : 2); }},
        {"PutCanvasData", [&] { return v->PutCanvasData(&item); }},
    };
    for (const auto &m : members) {
        SCOPED_TRACE(m.member);
        model.printing = true;
        EXPECT_EQ(m.call(), HRESULT{errNowPrint});
        EXPECT_TRUE(model.printing);
    }
    model.printing = false;
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(PrinterName(v), printer);
    EXPECT_EQ(model.totalPages, pages);
    EXPECT_EQ(model.printQuality, quality);
    EXPECT_EQ(model.colourMode, colour);
    EXPECT_EQ(model.duplex, duplex);
    EXPECT_EQ(model.canvasItemCount, canvasItems);
}

TEST(ViewMembers, SetPrinterTakesAQueueAndItsPropertiesButNoUnknownName)
{
    SKIP_WITHOUT_PRINTERS();
    if (!QueueThere("PDF-MARGINS"))
        GTEST_SKIP() << "needs the second queue of scripts/cups-queue";
    ASSERT_GE(print::Printers().size(), 2u);
    Report r(1);
    MakeReady(r);
    IXlsView *v = ViewOf(r.c);
    const std::string first = PrinterName(v);
    std::string other;
    for (const std::string &p : print::Printers())
        if (p != first && other.empty())
            other = p;
    view::XlsView &model = r.view->View();

    struct Case {
        const char *name;
        std::string printer;
        LONG dialog;
        bool answer; // the properties dialog's OK
        HRESULT result;
        std::string nameAfter;
        int orientationAfter;
    };
    const Case cases[] = {
        {"a name no queue answers to changes nothing", "NoSuchQueue", 0, false, errNotPrinter, first, 1},
        {"cancelled properties take only the name", other, 1, false, S_OK, other, 1},
        {"properties taken", other, 1, true, S_OK, other, 2},
        {"back without a dialog", first, 0, false, S_OK, first, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedPrinterPropertiesResponder properties(
            [&](const ui::PrinterPropertiesCall &call) -> std::optional<ui::PrinterProperties> {
                EXPECT_EQ(call.printer, c.printer);
                EXPECT_FALSE(call.papers.empty());
                if (!c.answer)
                    return std::nullopt;
                ui::PrinterProperties p = call.current;
                p.orientation = 2;
                p.colour = 1;
                return p;
            });
        std::string name = c.printer;
        EXPECT_EQ(v->SetPrinter(name.data(), c.dialog), c.result);
        EXPECT_EQ(PrinterName(v), c.nameAfter);
        EXPECT_EQ(ui::PrinterPropertiesCalls().size(), c.dialog ? 1u : 0u);
        EXPECT_EQ(model.printerSettings.orientation, c.orientationAfter);
        if (c.answer) {
            EXPECT_EQ(model.currentSheet->portrait, 0);
            EXPECT_EQ(Get(&IXlsView::GetColorMode, v), 1);
        }
    }
}

// The printer's properties offer two-sided printing where its queue does, and not where the queue's
// PPD says the duplex unit is not installed: there the sides chosen on another queue become one.
TEST(ViewMembers, PropertiesOfferTheSidesTheQueueHas)
{
    SKIP_WITHOUT_PRINTERS();
    const TempFolder folder;
    OwnQueue installed(DuplexUnitPpd(folder.path(), true)), missing(DuplexUnitPpd(folder.path(), false));
    if (!installed.Made() || !missing.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    Report r(1);
    MakeReady(r);
    IXlsView *v = ViewOf(r.c);
    const struct {
        const OwnQueue &queue;
        int choices;
        int chosen; // of the dialog's sides
        int sidesAfter;
    } cases[] = {{installed, 3, 1, 2}, {missing, 1, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue.Name());
        ui::ScopedModalResponder properties([&](QDialog &d) {
            auto *sides = d.findChild<QComboBox *>("duplex");
            ASSERT_NE(sides, nullptr);
            EXPECT_EQ(sides->count(), c.choices);
            sides->setCurrentIndex(c.chosen);
            d.findChild<QPushButton *>("ok")->click();
        });
        std::string name = c.queue.Name();
        EXPECT_EQ(v->SetPrinter(name.data(), 1), S_OK);
        EXPECT_EQ(Get(&IXlsView::GetDuplex, v), c.sidesAfter);
    }
}

// A printer taken anew brings its own print quality, colour and sides, which the view answers and
// lays its pages out with, whichever way it is taken: by name, by name with its properties
// cancelled, by name in the viewer's list of printers, or in the print dialog. The printer the view
// has, taken again, keeps what the host put on it.
TEST(ViewMembers, APrinterTakenAnewBringsItsOwnQualityColourAndSides)
{
    SKIP_WITHOUT_PRINTERS();
    const TempFolder folder;
    OwnQueue colour(DefaultsPpd(folder.path(), "colour.ppd", true, 1200, true, "DuplexNoTumble")),
        mono(DefaultsPpd(folder.path(), "mono.ppd", false, 600, false, "None"));
    if (!colour.Made() || !mono.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    // The print dialog's choice is kept for the user: here, for the test.
    const ScopedEnv configHome("XDG_CONFIG_HOME", folder.path().string());
    Report r(1);
    MakeReady(r);
    IXlsView *v = ViewOf(r.c);
    const view::XlsView &model = r.view->View();
    enum class Way { setPrinter, propertiesCancelled, selectPrinter, printDialog };
    const struct {
        const char *what;
        Way way;
        const OwnQueue &queue;
        LONG quality, colourMode, duplex;
    } cases[] = {
        {"SetPrinter", Way::setPrinter, colour, 1200, 2, 2},
        {"SetPrinter with its properties cancelled", Way::propertiesCancelled, mono, 600, 1, 1},
        {"SelectPrinter by name", Way::selectPrinter, colour, 1200, 2, 2},
        {"the print dialog", Way::printDialog, mono, 600, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = c.queue.Name();
        ui::ScopedPrinterPropertiesResponder cancel(
            [](const ui::PrinterPropertiesCall &) -> std::optional<ui::PrinterProperties> {
                return std::nullopt;
            });
        ui::ScopedPrintDialogResponder choose([&](const ui::PrintDialogCall &) {
            return ui::PrintDialogAnswer{name, 1, false, ""};
        });
        switch (c.way) {
        case Way::setPrinter:
        case Way::propertiesCancelled:
            EXPECT_EQ(v->SetPrinter(name.data(), c.way == Way::propertiesCancelled), S_OK);
            break;
        case Way::selectPrinter:
            EXPECT_EQ(r.view->SelectPrinter(false, name.c_str(), 0), S_OK);
            break;
        case Way::printDialog:
            EXPECT_EQ(r.view->SelectPrinter(true, nullptr, 0), S_OK);
            break;
        }
        EXPECT_EQ(PrinterName(v), name);
        EXPECT_EQ(Get(&IXlsView::GetPrintQuality, v), c.quality);
        EXPECT_EQ(Get(&IXlsView::GetColorMode, v), c.colourMode);
        EXPECT_EQ(Get(&IXlsView::GetDuplex, v), c.duplex);
        r.view->LayOutAgain();
        EXPECT_EQ(model.printerSettings.printQuality, c.quality);
        EXPECT_EQ(model.printerSettings.color, c.colourMode);
        EXPECT_EQ(model.printerSettings.duplex, c.duplex);
        EXPECT_EQ(model.dpiX, c.quality);
    }
    std::string same = mono.Name();
    ASSERT_EQ(v->SetDuplex(3), S_OK);
    ASSERT_EQ(v->SetPrinter(same.data(), 0), S_OK);
    EXPECT_EQ(Get(&IXlsView::GetDuplex, v), 3);
}

// An instance of a queue that no options line of the user's names is no printer: taken by name it
// is refused as a name no queue answers to, through the view and through the control, and the view
// keeps its printer; an instance the user's options name, in any letter case, is taken.
TEST(ViewMembers, AnInstanceTheUsersOptionsDoNotNameIsNoPrinter)
{
    SKIP_WITHOUT_PRINTERS();
    const TempFolder folder;
    std::filesystem::create_directories(folder.path() / ".cups");
    std::ofstream(folder.path() / ".cups" / "lpoptions") << "Dest PDF/draft\n";
    const ScopedEnv home("HOME", folder.path().string());
    Report r(1);
    MakeReady(r);
    IXlsView *v = ViewOf(r.c);
    const std::string before = PrinterName(v);
    IXlsOption *option = nullptr;
    ASSERT_EQ(r.c->get_Option(&option), S_OK);
    for (const std::string &missing : {std::string("PDF/nosuch"), std::string("PDF/")}) {
        SCOPED_TRACE(missing);
        std::string name = missing;
        EXPECT_EQ(v->SetPrinter(name.data(), 0), errNotPrinter);
        EXPECT_EQ(r.view->SelectPrinter(false, name.c_str(), 0), E_FAIL);
        EXPECT_EQ(r.c->SetPrinter(0, name.data()), errNotPrinter);
        VariantHolder named(MakeVariant(name.c_str()));
        VARIANT_BOOL taken = VARIANT_TRUE;
        EXPECT_EQ(option->get_SetPrinter(VARIANT_FALSE, named.get(), &taken), errNotPrinter);
        EXPECT_EQ(taken, VARIANT_FALSE);
        EXPECT_EQ(PrinterName(v), before);
    }
    option->Release();
    for (const std::string &named : {std::string("PDF/draft"), std::string("pdf/DRAFT")}) {
        std::string name = named;
        EXPECT_EQ(v->SetPrinter(name.data(), 0), S_OK) << named;
        EXPECT_EQ(PrinterName(v), named);
    }
}

TEST(ViewMembers, SelectPrinterOffersEveryQueueAndChangesNothingWhenCancelled)
{
    SKIP_WITHOUT_PRINTERS();
    // The dialog's choice is kept for the user: here, for the test.
    const TempFolder config;
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    Report r(1);
    MakeReady(r);
    const std::string before = r.view->View().printerName;
    const std::string last = print::Printers().back();
    {
        // The queues as the dialog was given them, whatever other tests add or remove meanwhile.
        const print::KeepAnswers oneState;
        ui::ScopedPrintDialogResponder cancel([](const ui::PrintDialogCall &) { return std::nullopt; });
        EXPECT_EQ(r.view->SelectPrinter(true, nullptr, 0), E_FAIL);
        ASSERT_EQ(ui::PrintDialogCalls().size(), 1u);
        const ui::PrintDialogCall &call = ui::PrintDialogCalls()[0];
        EXPECT_EQ(call.printers.size(), print::Printers().size());
        EXPECT_EQ(call.printer, before);
        EXPECT_FALSE(call.printers[0].status.empty());
    }
    EXPECT_EQ(r.view->View().printerName, before);
    EXPECT_EQ(r.view->SelectPrinter(false, "NoSuchQueue", 0), E_FAIL);
    EXPECT_EQ(r.view->View().printerName, before);

    ui::ScopedPrintDialogResponder choose([&](const ui::PrintDialogCall &) {
        return ui::PrintDialogAnswer{last, 4, true, ""};
    });
    EXPECT_EQ(r.view->SelectPrinter(true, nullptr, 0), S_OK);
    EXPECT_EQ(r.view->View().printerName, last);
    EXPECT_EQ(r.view->GetCopies(), 4);
    EXPECT_EQ(r.view->View().printerSettings.collate, 1);
    print::PrinterSettings remembered;
    ASSERT_TRUE(print::DialogChoice(last, remembered));
    EXPECT_EQ(remembered.copies, 4);
    EXPECT_EQ(remembered.collate, 1);
}

// Appends a canvas group of these items, anchored at that cell, to the first page's view sheet.
void AddGroup(view::XlsView &model, const std::vector<view::CanvasItem> &items, int column, int row)
{
    std::int32_t position = -1;
    for (const view::CanvasItem &item : items)
        EXPECT_EQ(WriteData(item, position, *model.pictureFile), 0);
    view::ViewSheet &sheet = *model.sheets[0];
    *sheet.canvasGroups.At(sheet.canvasGroups.Count()) =
        view::CanvasGroup{items[0].code, column, row, position};
}

QImage PngImage(const PagePicture &picture)
{
    return QImage::fromData(picture.bytes.data(), static_cast<int>(picture.bytes.size()), "PNG");
}

TEST(ViewMembers, PagePicturesOfAPhotographAndOfADrawing)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(1);
    MakeReady(r);
    view::XlsView &model = r.view->View();
    ASSERT_TRUE(model.pictureFile);
    const auto addGroup = [&](const std::vector<view::CanvasItem> &items, int column, int row) {
        AddGroup(model, items, column, row);
    };
    const std::vector<std::uint8_t> jpeg = MakeJpeg(32, 24);
    view::CanvasItem photo;
    photo.code = view::kCanvasDraw;
    photo.x = 100;
    photo.y = 200;
    photo.width = 3000;
    photo.height = 2000;
    photo.picture = std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, jpeg, 3000, 2000});
    addGroup({photo}, 2, 3);
    view::CanvasItem from, to;
    from.code = view::kCanvasMoveTo;
    from.x = 1000;
    from.y = 1000;
    to.code = view::kCanvasLineTo;
    to.x = 3540; // one inch right
    to.y = 1000;
    to.weight = 12700;
    to.style = 1;
    addGroup({from, to}, 0, 0);

    PagePicture picture;
    ASSERT_EQ(r.view->GetPagePicture(0, 0, picture), S_OK);
    EXPECT_TRUE(picture.jpeg);
    EXPECT_EQ(picture.bytes, jpeg);
    EXPECT_EQ(picture.column, 2);
    EXPECT_EQ(picture.row, 3);
    EXPECT_EQ(picture.x, 100);
    EXPECT_EQ(picture.width, 3000);

    ASSERT_EQ(r.view->GetPagePicture(0, 1, picture), S_OK);
    EXPECT_FALSE(picture.jpeg);
    const QImage png = QImage::fromData(picture.bytes.data(), static_cast<int>(picture.bytes.size()), "PNG");
    ASSERT_FALSE(png.isNull());
    // The line's bounds, from its first pixel: 10 mm in, about an inch long.
    EXPECT_NEAR(picture.x, 1000, 2540 / model.dpiX + 1);
    EXPECT_NEAR(picture.width, 2540, 2 * 2540 / model.dpiX + 1);
    EXPECT_LT(qGray(png.pixel(png.width() / 2, 0)), 128);

    EXPECT_EQ(r.view->PagePictureCount(0), 2);
    EXPECT_EQ(r.view->PagePictureCount(1), -1);
    for (const auto &[s, g] : {std::pair{0, 2}, {0, -1}, {1, 0}, {-1, 0}})
        EXPECT_EQ(r.view->GetPagePicture(s, g, picture), E_FAIL) << s << "," << g;
}

TEST(ViewMembers, ADrawingGroupOverThePixelLimitIsDrawnCoarserNotLeftOut)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(1);
    MakeReady(r);
    view::XlsView &model = r.view->View();
    ASSERT_TRUE(model.pictureFile);
    // A frame 20 x 12 mm.
    std::vector<view::CanvasItem> frame(5);
    const int corners[5][2] = {{0, 0}, {2000, 0}, {2000, 1200}, {0, 1200}, {0, 0}};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i].code = i == 0 ? view::kCanvasMoveTo : view::kCanvasLineTo;
        frame[i].x = corners[i][0];
        frame[i].y = corners[i][1];
        frame[i].weight = 12700;
        frame[i].style = 1;
    }
    AddGroup(model, frame, 0, 0);
    PagePicture whole;
    ASSERT_EQ(r.view->GetPagePicture(0, 0, whole), S_OK);
    const QImage full = PngImage(whole);
    ASSERT_FALSE(full.isNull());
    const long long pixels = 1LL * full.width() * full.height();
    for (const long long limit : {pixels / 4, pixels / 100}) {
        SCOPED_TRACE(limit);
        r.view->SetPagePicturePixelLimit(limit);
        PagePicture coarse;
        ASSERT_EQ(r.view->GetPagePicture(0, 0, coarse), S_OK);
        const QImage image = PngImage(coarse);
        ASSERT_FALSE(image.isNull());
        const long long drawn = 1LL * image.width() * image.height();
        EXPECT_LE(drawn, limit);
        EXPECT_GT(drawn, limit / 2); // as fine as the limit allows
        // The same place and size: the workbook shows the picture as large as the drawing.
        EXPECT_EQ(std::tuple(coarse.x, coarse.y, coarse.width, coarse.height),
                  std::tuple(whole.x, whole.y, whole.width, whole.height));
        // The frame's top edge is there.
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, 0)) < 128;
        EXPECT_GT(dark, image.width() / 2);
    }
}

// A drawing saved before any page was drawn (the save asks for its picture straight after the
// pages are read) keeps its lines' widths: each line comes out as thick as it was drawn, and the
// picture's place takes in the pen's width on both sides of the line.
TEST(ViewMembers, ADrawingSavedBeforeAnyPageIsDrawnKeepsItsLineWidths)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(0);
    char sheet[] = "S", range[] = "1";
    ASSERT_EQ(r.c->PageBegin(sheet, range), S_OK);
    const double widths[] = {2.0, 0.5}; // millimetres, one line in a cell of its own
    const char *cells[] = {"A1", "C3"};
    for (int i = 0; i < 2; ++i) {
        IXlsCell *cell = nullptr;
        BSTR name = BstrFromUtf8(cells[i]);
        ASSERT_EQ(r.c->get_Cell(name, MakeMissingArg(), MakeMissingArg(), &cell), S_OK);
        SysFreeString(name);
        IXlsCanvas *canvas = nullptr;
        ASSERT_EQ(cell->get_Canvas(&canvas), S_OK);
        ASSERT_EQ(canvas->MoveTo(10, 10, MakeMissingArg()), S_OK);
        ASSERT_EQ(canvas->LineTo(30, 10, MakeVariant(LONG(1)), MakeVariant(widths[i]), MakeVariant(LONG(0)),
                                 MakeMissingArg(), MakeMissingArg()),
                  S_OK);
        canvas->Release();
        cell->Release();
    }
    ASSERT_EQ(r.c->PageEnd(), S_OK);
    const TempFolder work;
    std::string saved = (work / "saved.xls").string();
    ASSERT_EQ(r.c->OutFile(saved.data(), 0), S_OK);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(widths[i]);
        PagePicture picture;
        ASSERT_EQ(r.view->GetPagePicture(0, i, picture), S_OK);
        const QImage image = PngImage(picture);
        ASSERT_FALSE(image.isNull());
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            dark += qGray(image.pixel(image.width() / 2, y)) < 128;
        // Hundredths of a millimetre: the dark pixels across the line, at the picture's own scale.
        const int thickness = dark * picture.height / image.height();
        const int drawn = static_cast<int>(widths[i] * 100);
        EXPECT_NEAR(thickness, drawn, drawn / 10 + 2);
        EXPECT_NEAR(picture.height, drawn, drawn / 10 + 2);
        EXPECT_NEAR(picture.y, 1000 - drawn / 2, drawn / 10 + 2);
        EXPECT_NEAR(picture.width, 2000, drawn / 10 + 2);
    }
}

} // namespace
} // namespace viewertest

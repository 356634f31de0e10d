// The control's view object: IXlsView and the view's own operations over the page model of
// engine/view. Its members are spread over ControlView*.cpp by subject (settings and pages,
// zoom, printers, canvas pictures, printing); the viewer dialog reaches it through this header.
#pragma once

#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/view/PreviewWindow.h"
#include "engine/view/XlsView.h"

#include <QPointer>

#include <string>

class QWidget;

namespace sheltra
{

class ControlView : public SettingsView, private view::ViewOwner
{
  public:
    ControlView();
    ~ControlView() override;
    // A member that threw fails with errAppError, answered as the view answers its numbers
    // (CreateControlView makes it with the door of ChildGuard.h: the control lends it to hosts).
    HRESULT Thrown(HRESULT) { return errAppError; }

    // ---- the control's side (ViewService) ----
    bool HasPrinter() override;
    std::string PrinterUnanswered() override { return printerUnanswered_; }
    void PrepareOutput(int page) override;
    void DropLastPageSheet() override;
    void ClearSheets() override { Model().ClearSheets(); }
    void AddViewSheet(const std::string &path, const std::string &sheet, int index,
                      const std::string &pageText) override
    {
        Model().AddViewSheet(path, sheet, index, pageText);
    }
    void FinishSheets() override { Model().FinishSheets(); }
    int SheetsError() override;
    std::string PrintFailureReason() override { return printFailureReason_; }
    bool PrintHeld() override { return printHeld_; }
    int GetCanvasCount() override { return Model().canvasItemCount; }
    int GetCopies() override { return Model().copies; }
    void SetCopies(int copies) override { Model().copies = copies; }
    void Close() override;
    // The displayed zoom: what a fit came to in the preview window, or the setting as given.
    LONG GetZoomPercent() override;
    void SetOwner(ISheltra *owner) override { owner_ = owner; }
    HRESULT SelectPrinter(bool dialog, const char *name, HANDLE_PTR owner) override;
    void CopyPrinterName(char *buffer) override { Model().GetPrinterName(buffer); }
    HRESULT GetPagePicture(int sheet, int group, PagePicture &picture) override;
    int PagePictureCount(int sheet) override;
    void SetDialogWindow(HANDLE_PTR window) override { dialogWindow_ = window; }
    void SetExcelOutput(ExcelOutput *excel) override { excel_ = excel; }
    void ShowCanvasItems(bool shown) override { Model().canvasShown = shown; }
    void DrawPage(QPainter &painter, int width, int height) override;

    // ---- IXlsView ----
    HRESULT ViewWindow(LONG Zoom, HANDLE_PTR hwnd) override;
    HRESULT ViewDialog(LONG Zoom, LONG x, LONG y, LONG Width, LONG Height, HANDLE_PTR hwnd) override;
    HRESULT ViewPrint(LPSTR DocumentName, LPSTR Page, LONG Copies) override;
    HRESULT SetZoom(LONG newVal) override;
    HRESULT SetPage(LONG newVal) override;
    HRESULT GetPage(LONG *pVal) override;
    HRESULT GetAllPage(LONG *pVal) override { return Out(pVal, Model().totalPages); }
    HRESULT SetPrinter(LPSTR PrinterName, LONG flg) override;
    HRESULT GetDspInvalidArea(LONG *pVal) override { return Out(pVal, Model().dspInvalidArea); }
    HRESULT PutCanvasData(CanvasItem *pdat) override;
    HRESULT PutDspInvalidArea(LONG newVal) override;
    HRESULT GetDspMarginArea(LONG *pVal) override { return Out(pVal, Model().dspMarginArea); }
    HRESULT PutDspMarginArea(LONG newVal) override;
    HRESULT SetPrintQuality(LONG newVal) override;
    HRESULT SetColorMode(LONG newVal) override;
    HRESULT SetDuplex(LONG newVal) override;
    HRESULT SetSaveEnable(LONG v) override { return saveEnable_ = v != 0, S_OK; }
    HRESULT SetPrintEnable(LONG v) override { return printEnable_ = v != 0, S_OK; }
    HRESULT SetViewMinimizeBox(LONG v) override { return minimizeBox_ = v != 0, S_OK; }
    HRESULT GetPrinterName(LPSTR name) override
    {
        Model().GetPrinterName(name);
        return S_OK;
    }

    // ---- for the viewer dialog and the tests ----
    view::XlsView &View() { return Model(); }
    ISheltra *Owner() const { return owner_; }
    // Whether Excel is installed, as the control's Excel output finds it.
    bool ExcelInstalled() const;
    // The window the view's dialogs belong to: the preview window, else none.
    view::PreviewWindow *PreviewWidget() const { return preview_.data(); }
    // Keeps the preview window's zoom, as it reports it, for when the window has gone.
    void KeepPreviewZoom()
    {
        if (preview_)
            displayedZoom_ = preview_->DisplayedZoom();
    }
    // Lays the pages out again for the printer and repaints the preview.
    void LayOutAgain();
    // The most pixels a drawing group's picture for the workbook save has; a larger group is
    // drawn at a zoom that fits. Tests lower it to reach it with small drawings.
    void SetPagePicturePixelLimit(long long pixels) { mostPixels_ = pixels; }
    // Printing sets this while its pages are drawn; SetZoom, SetPage and GetPage then work on
    // the preview's saved state.
    bool Printing() const { return model_.printing; }
    LONG SaveEnable() const { return saveEnable_; }
    LONG PrintEnable() const { return printEnable_; }
    LONG SaveVersion() const { return saveVersion_; }
    LONG PrintType() const { return printType_; }
    LONG MinimizeBox() const { return minimizeBox_; }
    const std::u16string &SaveName() const { return saveName_; }

  private:
    // 221 (errNowPrint) while this view prints, else 0: the members that would change what a print
    // under way reads (its printer and settings, its pages' layout, their pictures) or start another
    // output refuse then. The print reports its progress to the host, whose code may call them on
    // the view the control lends it (GetXlsView), past the control's own refusal; the preview's
    // page and zoom go on working on the preview's saved state.
    HRESULT RefusedWhilePrinting() { return model_.printing ? HRESULT{errNowPrint} : S_OK; }
    bool OverFit() override;
    int DoubleMode() override;
    // The view's settings for `printer`: its queue's own, with every field the current settings
    // carry laid over them, but the print quality, colour and duplex of a printer taken anew, and
    // those the view has (which the host may have put) for the printer it has; false when no queue
    // answers to that name or the print service does not answer (printerUnanswered_ then says
    // which, naming the queue or the service).
    bool SettingsFor(const std::string &printer, print::PrinterSettings &settings);
    // Whether `printer` is another than the one the view prints on (or the view has none); a name
    // in other letter case is the same queue's, as the print service takes it.
    bool TakenAnew(const std::string &printer);
    // `printer`'s settings made ready for the current sheet, where there is one. Those of a printer
    // taken anew keep its own print quality, colour and duplex: the view's are still the printer's
    // before it.
    void FitToSheet(const std::string &printer, print::PrinterSettings &settings);
    // The print quality, colour mode and duplex the view has, which the host may have put since its
    // settings were laid out, laid over `settings` of the printer it has.
    void KeepHostValues(print::PrinterSettings &settings);
    // The print quality, colour mode and duplex of settings that carry them.
    void TakeDeviceValues(const print::PrinterSettings &settings);
    // The printer's properties shown to the user; false when cancelled.
    bool AskProperties(QWidget *owner, const std::string &printer, print::PrinterSettings &settings);
    // Without a preview window the zoom applies to a window of no size.
    void ApplyZoomWithoutWindow(int zoom);
    // A drawing group alone, drawn at `zoom` percent of the layout's pixels from the origin.
    gdi::Recording RecordDrawingGroup(int chainPosition, int zoom);

    // The page model, with the view sheets of the pages begun since it was last asked for. Inline:
    // every getter of the view asks for it, mostly with nothing to make.
    view::XlsView &Model()
    {
        if (unmadeSheets_ > 0) [[unlikely]]
            MakeUnmadeSheets();
        return model_;
    }
    void MakeUnmadeSheets();

    CanvasChainReader canvasReader_; // before the view, which reads through it
    view::XlsView model_;
    // Pages begun whose view sheets are not made yet: a sheet only holds what is drawn on the
    // page's canvas until the output lays the pages out, so it is made when first needed.
    int unmadeSheets_ = 0;
    ISheltra *owner_ = nullptr;
    ExcelOutput *excel_ = nullptr;
    HANDLE_PTR dialogWindow_ = 0;
    LONG displayedZoom_ = 100;
    std::string printFailureReason_;
    bool printHeld_ = false;
    std::string printerUnanswered_; // see PrinterUnanswered()
    // An A4 page at 600 dpi is about 35 million pixels.
    long long mostPixels_ = 40'000'000;
    QPointer<view::PreviewWindow> preview_;
};

} // namespace sheltra

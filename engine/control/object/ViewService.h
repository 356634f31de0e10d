// What the control asks of its view beyond IXlsView, and of the output through Excel; and the
// settings half of a view: it keeps the settings a host gives but has no pages and no printer, so
// preview, print and SetPrinter report errNotPrinter (213).
#pragma once

#include "engine/control/typelib/DispatchObject.h"
#include "engine/view/PageRange.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace sheltra
{

inline constexpr int kErrNotPrinter = 213;
inline constexpr int kErrCanvasObject = 215;

class ExcelOutput;

// A canvas group's picture for the workbook save: JPEG or PNG bytes, the group's anchor cell and
// its place from that cell's corner and its size, in 0.01 mm.
struct PagePicture {
    std::vector<std::uint8_t> bytes;
    bool jpeg = false; // else PNG
    int column = 0, row = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the last viewer dialog of the process stood when it closed (all 0 before any did), for
// the control's Resume.
struct ViewerGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
ViewerGeometry &LastViewerGeometry();

class ViewService
{
  public:
    virtual ~ViewService() = default;
    virtual IXlsView *Interface() = 0; // the control's own pointer, no reference added
    // Whether a printer is known (asked again where the print service did not answer before).
    virtual bool HasPrinter() = 0;
    // Why HasPrinter() found none, or the printer SetPrinter last named was not taken, where the
    // print service did not answer (UTF-8); empty where it answered that there is none.
    virtual std::string PrinterUnanswered() { return {}; }
    // -1: discard the previous output's canvas items; n >= 0: the view sheet of page n starts.
    virtual void PrepareOutput(int page) = 0;
    // The page begun last is none of the output's: its view sheet goes, with its canvas items.
    virtual void DropLastPageSheet() {}
    virtual void ClearSheets() = 0;
    virtual void AddViewSheet(const std::string &path, const std::string &sheet, int index,
                              const std::string &pageText) = 0;
    virtual void FinishSheets() = 0;
    virtual int GetCanvasCount() = 0;
    virtual int GetCopies() = 0;
    virtual void Close() = 0;
    virtual LONG GetZoomPercent() = 0;
    // The control that owns the view (no reference: it outlives the view).
    virtual void SetOwner(ISheltra *) {}
    // After FinishSheets: 0, or the error number of a page model that could not be kept whole.
    virtual int SheetsError() { return 0; }
    // Why the last print failed, in the print service's words (UTF-8); empty when it did not or
    // no one said.
    virtual std::string PrintFailureReason() { return {}; }
    // Whether the last print's 223 is jobs a stopped queue took and holds, to come out once it is
    // started: PrintFailureReason then says so and why.
    virtual bool PrintHeld() { return false; }
    virtual void SetCopies(int) {}
    // The printer, chosen in the print dialog when `dialog` is set (owned by `owner`, else the
    // preview window); `name` null means the current one. 0, errNotPrinter or E_FAIL; nothing
    // changes unless it is 0.
    virtual HRESULT SelectPrinter(bool, const char *, HANDLE_PTR) { return kErrNotPrinter; }
    // The printer's name in code page 932 into a buffer of 256 bytes.
    virtual void CopyPrinterName(char *buffer)
    {
        if (buffer)
            buffer[0] = 0;
    }
    // Group `group` of view sheet `sheet`: S_OK or E_FAIL.
    virtual HRESULT GetPagePicture(int, int, PagePicture &) { return E_FAIL; }
    // How many canvas groups view sheet `sheet` has (-1: not known), so that a group whose
    // picture cannot be made is told from the end of the list.
    virtual int PagePictureCount(int) { return -1; }
    // The viewer dialog's window while it is open (0 when it closes): the clean-up closes it.
    virtual void SetDialogWindow(HANDLE_PTR) {}
    // The control's output through Excel, which tells whether Excel is there.
    virtual void SetExcelOutput(ExcelOutput *) {}
    // Whether the pages draw their canvas items: not while they are read from the workbook that
    // the spreadsheet link made, which holds the pictures itself.
    virtual void ShowCanvasItems(bool) {}
    // Draws the current page into the control's window at run time; nothing without a page.
    virtual void DrawPage(QPainter &, int /*width*/, int /*height*/) {}
};

struct OutputPage;

// What one output through Excel works from: the control's state when the output starts.
struct ExcelJob {
    ISheltra *control = nullptr; // progress reports and the progress window
    ViewService *view = nullptr; // pictures and the printer name
    HANDLE_PTR window = 0;       // the control's window, 0 when it has none
    const OutputPage *pages = nullptr;
    std::size_t pageCount = 0;
    long totalPages = 0;
    std::string saveCopy;   // the file the save makes (a save only)
    LONG fileType = 0;      // the output's file type (95, 97, 2000, 2002)
    LONG excelFileType = 0; // the file type the save copy is made for
    bool progressDialog = false;
    // Printing: the page range, the copies and how many pages of the range there are.
    std::string printRange = view::kAllPages;
    std::string documentName;
    LONG printCopies = 1;
    long toPrint = 0;
    // Printing: how many of the pages its page text names each output page's sheet has, as its
    // print-outs lay it out; a page missing here, or -1, is not known.
    std::vector<long> sheetPages;

    // The numbers output page `page` takes in the output's numbering that name pages its sheet
    // has (all of them where sheetPages does not know): first to last, none when last < first.
    std::pair<long, long> PrintedNumbers(std::size_t page) const;
};

class ExcelOutput
{
  public:
    virtual ~ExcelOutput() = default;
    // Makes the workbook of the output into the job's save copy: 0 or an error number. A make
    // that fails leaves no save copy behind.
    virtual int MakeExcelFile(const ExcelJob &job, const std::string &caption) = 0;
    // Prints (`print`) or saves through the spreadsheet application: 0 or an error number.
    virtual int OutputThroughExcel(const ExcelJob &job, const std::string &caption, bool print) = 0;
    // Why the last make or output failed, where the application said (UTF-8); empty otherwise.
    virtual std::string FailureReason() const { return {}; }
    // Whether the last print's print-outs wait on a stopped queue, to come out once it is started:
    // the print is done, and FailureReason says so and why.
    virtual bool PrintHeld() const { return false; }
    // How many of the pages its page text names each page of the job has as the application
    // prints it (ExcelJob::sheetPages); empty when that is not known.
    virtual std::vector<long> PrintedSheetPages(const ExcelJob &) { return {}; }
    // The installed application's major version; 0 when there is none.
    virtual int DetectExcelVersion() { return 0; }
};

// IXlsView's settings, kept as given, with no pages, no printer and no canvas items: the base of
// the control's view, which adds them, and of the tests' scripted views.
class SettingsView : public DispatchObject<IXlsView, IXlsViewTable>, public ViewService
{
  public:
    IXlsView *Interface() override { return this; }
    bool HasPrinter() override { return false; }
    void PrepareOutput(int) override {}
    void ClearSheets() override {}
    void AddViewSheet(const std::string &, const std::string &, int, const std::string &) override {}
    void FinishSheets() override {}
    int GetCanvasCount() override { return 0; }
    int GetCopies() override { return 1; }
    void Close() override {}
    LONG GetZoomPercent() override { return zoom_; }

    HRESULT ViewWindow(LONG, HANDLE_PTR) override { return kErrNotPrinter; }
    HRESULT ViewDialog(LONG, LONG, LONG, LONG, LONG, HANDLE_PTR) override { return kErrNotPrinter; }
    HRESULT ViewPrint(LPSTR, LPSTR, LONG) override { return kErrNotPrinter; }
    HRESULT SetZoom(LONG v) override { return zoom_ = v, S_OK; }
    HRESULT SetPage(LONG v) override { return page_ = v, S_OK; }
    HRESULT GetPage(LONG *p) override { return Out(p, page_); }
    HRESULT SetCaption(BSTR v) override
    {
        caption_ = v ? std::u16string(v, SysStringLen(v)) : std::u16string();
        return S_OK;
    }
    HRESULT GetCaption(BSTR *p) override
    {
        if (!p)
            return E_POINTER;
        *p = SysAllocStringLen(caption_.data(), static_cast<UINT>(caption_.size()));
        return S_OK;
    }
    HRESULT GetAllPage(LONG *p) override { return Out(p, 0); }
    HRESULT SetPrinter(LPSTR, LONG) override { return kErrNotPrinter; }
    HRESULT GetDspInvalidArea(LONG *p) override { return Out(p, invalidArea_); }
    HRESULT PutDspInvalidArea(LONG v) override { return invalidArea_ = v, S_OK; }
    HRESULT GetDspMarginArea(LONG *p) override { return Out(p, marginArea_); }
    HRESULT PutDspMarginArea(LONG v) override { return marginArea_ = v, S_OK; }
    HRESULT PutCanvasData(CanvasItem *) override { return kErrCanvasObject; }
    HRESULT GetPrintQuality(LONG *p) override { return Out(p, quality_); }
    HRESULT SetPrintQuality(LONG v) override { return quality_ = v, S_OK; }
    HRESULT GetColorMode(LONG *p) override { return Out(p, colorMode_); }
    HRESULT SetColorMode(LONG v) override { return colorMode_ = v, S_OK; }
    HRESULT GetDuplex(LONG *p) override { return Out(p, duplex_); }
    HRESULT SetDuplex(LONG v) override { return duplex_ = v, S_OK; }
    HRESULT SetSaveEnable(LONG v) override { return saveEnable_ = v, S_OK; }
    HRESULT GetSaveEnable(LONG *p) override { return Out(p, saveEnable_); }
    HRESULT SetPrintEnable(LONG v) override { return printEnable_ = v, S_OK; }
    HRESULT GetPrintEnable(LONG *p) override { return Out(p, printEnable_); }
    HRESULT SetSaveName(BSTR v) override
    {
        saveName_ = v ? std::u16string(v, SysStringLen(v)) : std::u16string();
        return S_OK;
    }
    HRESULT GetSaveName(BSTR *p) override
    {
        if (!p)
            return E_POINTER;
        *p = SysAllocStringLen(saveName_.data(), static_cast<UINT>(saveName_.size()));
        return S_OK;
    }
    HRESULT SetSaveVersion(LONG v) override { return saveVersion_ = v, S_OK; }
    HRESULT GetSaveVersion(LONG *p) override { return Out(p, saveVersion_); }
    HRESULT SetPrintType(LONG v) override { return printType_ = v, S_OK; }
    HRESULT GetPrintType(LONG *p) override { return Out(p, printType_); }
    HRESULT SetViewMinimizeBox(LONG v) override { return minimizeBox_ = v, S_OK; }
    HRESULT GetViewMinimizeBox(LONG *p) override { return Out(p, minimizeBox_); }
    HRESULT GetPrinterName(LPSTR name) override
    {
        if (name)
            name[0] = 0;
        return S_OK;
    }

  protected:
    static HRESULT Out(LONG *p, LONG v)
    {
        if (!p)
            return E_POINTER;
        *p = v;
        return S_OK;
    }
    LONG zoom_ = 100, page_ = 1, invalidArea_ = 0, marginArea_ = 0;
    LONG quality_ = 0, colorMode_ = 0, duplex_ = 0;
    LONG saveEnable_ = 1, printEnable_ = 1, saveVersion_ = 97, printType_ = 0, minimizeBox_ = 0;
    std::u16string caption_, saveName_;
};

// The control's view, made with one reference held by the caller (Release ends it) and with the
// door of the control's children: the control that owns it (SetOwner) lends it to hosts.
ViewService *CreateControlView();
// A view of the engine's own, lent to no host and owned by no control (the spreadsheet road's
// print-outs): made with one reference held by the caller, as the control's.
ViewService *CreateOwnerlessView();
// The output through the spreadsheet application that a control owns (its own to delete).
ExcelOutput *CreateExcelOutput();

} // namespace sheltra

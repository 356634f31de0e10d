// The view, the canvas and the Excel output as they stand until their own work is built: the
// settings a host gives are kept, and everything that would need a printer, a drawing or
// Excel reports the system's own "not available" number, never success.
#include "engine/control/ChildObjects.h"
#include "engine/control/ViewPort.h"

namespace sheltra
{

namespace
{

constexpr int errNotPrinter = 213;
constexpr int errCanvasObject = 215;
constexpr int errNotExcel = 202;

class StandInView final : public DispatchObject<IXlsView, IXlsViewTable>, public ViewService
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
    LONG GetZoomPercent() override { return zoom_ < 0 ? 100 : zoom_; }

    HRESULT ViewWindow(LONG, HANDLE_PTR) override { return errNotPrinter; }
    HRESULT ViewDialog(LONG, LONG, LONG, LONG, LONG, HANDLE_PTR) override { return errNotPrinter; }
    HRESULT ViewPrint(LPSTR, LPSTR, LONG) override { return errNotPrinter; }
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
    HRESULT SetPrinter(LPSTR, LONG) override { return errNotPrinter; }
    HRESULT GetDspInvalidArea(LONG *p) override { return Out(p, invalidArea_); }
    HRESULT PutDspInvalidArea(LONG v) override { return invalidArea_ = v, S_OK; }
    HRESULT GetDspMarginArea(LONG *p) override { return Out(p, marginArea_); }
    HRESULT PutDspMarginArea(LONG v) override { return marginArea_ = v, S_OK; }
    HRESULT PutCanvasData(CanvasItem *) override { return errCanvasObject; }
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

  private:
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

class StandInExcel final : public ExcelOutput
{
  public:
    int MakeExcelFile(const std::string &, LONG, const std::string &) override { return errNotExcel; }
    int OutputThroughExcel(const std::string &, bool) override { return errNotExcel; }
};

} // namespace

ViewService *CreateStandInView()
{
    return new StandInView;
}

ExcelOutput *CreateStandInExcel()
{
    return new StandInExcel;
}

// ---- canvas ------------------------------------------------------------------------------

HRESULT XlsCanvas::NotAvailable()
{
    return owner_ ? owner_->SetErrorNo(errCanvasObject) : E_FAIL;
}

HRESULT XlsCanvas::Draw(IDispatch *, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::MoveTo(double, double, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::LineTo(double, double, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::FillColor(VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::FillPattern(VARIANT, VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::FillTexture(VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::FillGradation(VARIANT, VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::TextOut(double, double, BSTR, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::TextRect(double, double, double, double, VARIANT, VARIANT, VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::TextOut2(BSTR, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::Shape(double, double, double, double, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                         VARIANT)
{
    return NotAvailable();
}
HRESULT XlsCanvas::SetScaleMode(LONG val)
{
    scaleMode_ = val;
    return S_OK;
}
HRESULT XlsCanvas::GetScaleMode(LONG *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = scaleMode_;
    return S_OK;
}
HRESULT XlsCanvas::WriteData(CanvasItem *, LONG *, void *)
{
    return errCanvasObject;
}
HRESULT XlsCanvas::ReadData(CanvasItem **, LONG *, void *)
{
    return errCanvasObject;
}
HRESULT XlsCanvas::Initialize()
{
    return S_OK;
}

} // namespace sheltra

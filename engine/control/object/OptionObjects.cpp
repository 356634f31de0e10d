// The option and printer objects: settings of the control, its canvas and its view.
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "platform/text/text.h"

namespace sheltra
{

namespace
{

// Any nonzero v becomes VARIANT_TRUE and zero becomes VARIANT_FALSE. A null p writes nothing and
// gives E_POINTER, but the callers here return their own result instead.
HRESULT BoolOut(VARIANT_BOOL *p, LONG v)
{
    if (!p)
        return E_POINTER;
    *p = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

} // namespace

// The option's settings that are the control's are read and written by the control's own members,
// past its door: the option's door holds the control already, on its thread.
SheltraControl &XlsOption::Control()
{
    // owner_ is cast down without a check, so the option's owner has to be the SheltraControl
    // itself.
    return *static_cast<SheltraControl *>(owner_);
}

// The pointer comes straight from GetXlsView. It stays null when the owner gives no view, and the
// callers below check for that.
IXlsView *XlsOption::View()
{
    IXlsView *view = nullptr;
    owner_->GetXlsView(&view);
    return view;
}

// Each getter here reads into a LONG first and converts it. Calling with the SheltraControl::
// qualifier makes a non-virtual call, so the control's own implementation runs and not one reached
// through the interface. The control's result is returned even when pVal is null.
HRESULT XlsOption::get_ExcelMode(VARIANT_BOOL *pVal)
{
    LONG v = 0;
    const HRESULT r = Control().SheltraControl::GetExcelMode(&v);
    BoolOut(pVal, v);
    return r;
}
HRESULT XlsOption::put_ExcelMode(VARIANT_BOOL newVal)
{
    return Control().SheltraControl::SetExcelMode(newVal);
}
HRESULT XlsOption::get_ViewZoom(ENUM_ZOOMMODE *pVal)
{
    LONG v = 0;
    const HRESULT r = Control().SheltraControl::GetViewZoom(&v);
    // With a null pVal the value read is dropped, but the control's result still goes back.
    if (pVal)
        *pVal = static_cast<ENUM_ZOOMMODE>(v);
    return r;
}
HRESULT XlsOption::put_ViewZoom(ENUM_ZOOMMODE newVal)
{
    return Control().SheltraControl::SetViewZoom(newVal);
}
HRESULT XlsOption::get_ViewPage(LONG *pVal)
{
    return Control().SheltraControl::GetViewPage(pVal);
}
HRESULT XlsOption::put_ViewPage(LONG newVal)
{
    return Control().SheltraControl::SetViewPage(newVal);
}

HRESULT XlsOption::get_SetPrinter(VARIANT_BOOL DialogMode, VARIANT PrinterName, VARIANT_BOOL *pVal)
{
    // When the argument is left out, OptionalStringArg leaves name null. A malformed argument
    // gives its error number, which is stored and reported.
    BSTR name = nullptr;
    if (const int e = OptionalStringArg(PrinterName, name))
        return owner_->SetErrorNo(e);
    // The answer is set false first, so every early refusal below leaves it false.
    if (pVal)
        *pVal = VARIANT_FALSE;
    // A name CP932 cannot hold, or longer than the view keeps, is no queue's: a "?" or a cut
    // would name another.
    const std::string utf8 = name ? Utf8FromBstr(name) : std::string();
    // ansi is empty both when no name was given and when CP932 cannot hold the name. The test on
    // name below tells these two cases apart.
    const std::optional<std::string> ansi = name ? AnsiStrict(name) : std::nullopt;
    // The BSTR is freed here. From now on only utf8, for messages, and ansi, for the call, carry
    // the name.
    SysFreeString(name);
    std::string refused;
    if (name && !ansi)
        refused = "プリンタ名 (PrinterName)「" + utf8 + "」に CP932 で表せない文字があります";
    else if (ansi && ansi->size() > 255)
        refused = "プリンタ名 (PrinterName) が " + std::to_string(ansi->size()) +
                  " バイトあります: プリンタ名は 255 バイトまでです";
    if (!refused.empty()) {
        SetErrorNoWithReason(owner_, errParam, refused);
        return errParam;
    }
    // The copy gives SetPrinter a writable char pointer. It gets nullptr when no name was given.
    std::string given = ansi.value_or(std::string());
    // Any nonzero DialogMode counts as 1.
    const HRESULT r = owner_->SetPrinter(DialogMode ? 1 : 0, ansi ? given.data() : nullptr);
    if (pVal)
        *pVal = r == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    // A printer not taken is told as an error number (any failure that is none as errNotPrinter),
    // with the queue asked for, or the print service that did not answer, while the member's own
    // result stays what its callers check.
    const ULONG number = r == 0 ? 0 : r > 0 && r <= 0xFFFF ? static_cast<ULONG>(r) : ULONG{errNotPrinter};
    // For example, r = 5 stores 5 with no reason. E_FAIL is negative and becomes errNotPrinter,
    // and so does 0x10000. Only errNotPrinter asks the print service why.
    std::string why = number == errNotPrinter ? PrinterUnanswered(owner_) : std::string();
    // This fallback reason names the queue only when a name was given.
    if (why.empty() && number == errNotPrinter && ansi)
        why = "プリンタ「" + utf8 + "」が見つかりません";
    // This runs on success too: a result of 0 stores 0 and so clears an earlier ErrorNo.
    SetErrorNoWithReason(owner_, number, why);
    // E_FAIL becomes S_OK, so that failure shows only through *pVal and ErrorNo. Every other
    // result goes back unchanged.
    return r == E_FAIL ? S_OK : r;
}

HRESULT XlsOption::get_CanvasScale(ENUM_SCALEMODE *pVal)
{
    // Without a cell or a canvas nothing is read, pVal keeps its value, and the result is still
    // S_OK.
    IXlsCell *cell = nullptr;
    owner_->GetXlsCell(&cell);
    ComPtr<IXlsCanvas> canvas;
    if (cell && cell->get_Canvas(canvas.Put()) == S_OK && canvas) {
        LONG v = 0;
        canvas->GetScaleMode(&v);
        if (pVal)
            *pVal = static_cast<ENUM_SCALEMODE>(v);
    }
    return S_OK;
}
// When there is no canvas to take the mode, the new mode is dropped and S_OK is still returned.
HRESULT XlsOption::put_CanvasScale(ENUM_SCALEMODE newVal)
{
    IXlsCell *cell = nullptr;
    owner_->GetXlsCell(&cell);
    ComPtr<IXlsCanvas> canvas;
    if (cell && cell->get_Canvas(canvas.Put()) == S_OK && canvas)
        canvas->SetScaleMode(newVal);
    return S_OK;
}
HRESULT XlsOption::get_DspInvalidArea(VARIANT_BOOL *pVal)
{
    LONG v = 0;
    // When there is no view, v stays 0 and the answer is VARIANT_FALSE.
    if (IXlsView *view = View())
        view->GetDspInvalidArea(&v);
    BoolOut(pVal, v);
    return S_OK;
}
HRESULT XlsOption::put_DspInvalidArea(VARIANT_BOOL newVal)
{
    if (IXlsView *view = View())
        view->PutDspInvalidArea(newVal);
    return S_OK;
}
HRESULT XlsOption::get_DspMarginArea(VARIANT_BOOL *pVal)
{
    LONG v = 0;
    if (IXlsView *view = View())
        view->GetDspMarginArea(&v);
    BoolOut(pVal, v);
    return S_OK;
}
HRESULT XlsOption::put_DspMarginArea(VARIANT_BOOL newVal)
{
    if (IXlsView *view = View())
        view->PutDspMarginArea(newVal);
    return S_OK;
}
HRESULT XlsOption::get_ProgressDialog(VARIANT_BOOL *pVal)
{
    // progressDialog_ and overFit_ belong to the option object itself, not to the control or the
    // view.
    BoolOut(pVal, progressDialog_);
    return S_OK;
}
HRESULT XlsOption::put_ProgressDialog(VARIANT_BOOL newVal)
{
    progressDialog_ = newVal;
    return S_OK;
}
HRESULT XlsOption::get_OverFit(VARIANT_BOOL *pVal)
{
    BoolOut(pVal, overFit_);
    return S_OK;
}
HRESULT XlsOption::put_OverFit(VARIANT_BOOL newVal)
{
    overFit_ = newVal;
    return S_OK;
}
HRESULT XlsOption::get_DoubleMode(VARIANT_BOOL *pVal)
{
    LONG v = 0;
    const HRESULT r = Control().SheltraControl::GetDoubleMode(&v);
    BoolOut(pVal, v);
    return r;
}
HRESULT XlsOption::put_DoubleMode(VARIANT_BOOL newVal)
{
    return Control().SheltraControl::SetDoubleMode(newVal);
}
HRESULT XlsOption::get_ViewCaption(BSTR *pVal)
{
    return Control().SheltraControl::GetViewCaption(pVal);
}
HRESULT XlsOption::put_ViewCaption(BSTR newVal)
{
    return Control().SheltraControl::SetViewCaption(newVal);
}
HRESULT XlsOption::get_ViewSaveEnable(VARIANT_BOOL *pVal)
{
    return Control().SheltraControl::GetViewSaveEnable(pVal);
}
HRESULT XlsOption::put_ViewSaveEnable(VARIANT_BOOL newVal)
{
    return Control().SheltraControl::SetViewSaveEnable(newVal);
}
HRESULT XlsOption::get_ViewPrintEnable(VARIANT_BOOL *pVal)
{
    return Control().SheltraControl::GetViewPrintEnable(pVal);
}
HRESULT XlsOption::put_ViewPrintEnable(VARIANT_BOOL newVal)
{
    return Control().SheltraControl::SetViewPrintEnable(newVal);
}
HRESULT XlsOption::get_SaveName(BSTR *pVal)
{
    return Control().SheltraControl::GetSaveName(pVal);
}
HRESULT XlsOption::put_SaveName(BSTR newVal)
{
    return Control().SheltraControl::SetSaveName(newVal);
}
HRESULT XlsOption::get_SaveVersion(ENUM_VERSION *pVal)
{
    return Control().SheltraControl::GetSaveVersion(pVal);
}
HRESULT XlsOption::put_SaveVersion(ENUM_VERSION newVal)
{
    return Control().SheltraControl::SetSaveVersion(newVal);
}
HRESULT XlsOption::get_PrintType(ENUM_PRINTTYPE *pVal)
{
    return Control().SheltraControl::GetPrintType(pVal);
}
HRESULT XlsOption::put_PrintType(ENUM_PRINTTYPE newVal)
{
    return Control().SheltraControl::SetPrintType(newVal);
}
HRESULT XlsOption::get_ViewMinimizeBox(VARIANT_BOOL *pVal)
{
    return Control().SheltraControl::GetViewMinimizeBox(pVal);
}
HRESULT XlsOption::put_ViewMinimizeBox(VARIANT_BOOL newVal)
{
    return Control().SheltraControl::SetViewMinimizeBox(newVal);
}

// ---- XlsPrinter ----------------------------------------------------------------------------------

IXlsView *XlsPrinter::View()
{
    // The view is asked for only while view_ is null. After that the cached pointer is reused on
    // every call.
    if (!view_)
        owner_->GetXlsView(&view_);
    return view_;
}

HRESULT XlsPrinter::get_PrintQuality(ENUM_PRINTQUALITY *pVal)
{
    LONG v = 0;
    const HRESULT r = View()->GetPrintQuality(&v);
    if (pVal)
        *pVal = static_cast<ENUM_PRINTQUALITY>(v);
    return r;
}
// An output being made keeps the settings it started with (a new print quality lays the pages out
// again under a print): a change meanwhile is refused (PrinterChangeRefused).
HRESULT XlsPrinter::put_PrintQuality(ENUM_PRINTQUALITY newVal)
{
    // A nonzero number means an output is under way. It is stored and reported, and the view is
    // never touched. Zero lets the change through to the view.
    if (const ULONG refused = PrinterChangeRefused(owner_))
        return owner_->SetErrorNo(refused);
    return View()->SetPrintQuality(newVal);
}
HRESULT XlsPrinter::get_ColorMode(ENUM_COLORMODE *pVal)
{
    LONG v = 0;
    const HRESULT r = View()->GetColorMode(&v);
    if (pVal)
        *pVal = static_cast<ENUM_COLORMODE>(v);
    return r;
}
HRESULT XlsPrinter::put_ColorMode(ENUM_COLORMODE newVal)
{
    // The same refusal applies as for the print quality: an output keeps the colour mode it
    // started with.
    if (const ULONG refused = PrinterChangeRefused(owner_))
        return owner_->SetErrorNo(refused);
    return View()->SetColorMode(newVal);
}
HRESULT XlsPrinter::get_Duplex(ENUM_DUPLEX *pVal)
{
    LONG v = 0;
    const HRESULT r = View()->GetDuplex(&v);
    if (pVal)
        *pVal = static_cast<ENUM_DUPLEX>(v);
    return r;
}
HRESULT XlsPrinter::put_Duplex(ENUM_DUPLEX newVal)
{
    // Duplex is refused in the same way while an output is being made.
    if (const ULONG refused = PrinterChangeRefused(owner_))
        return owner_->SetErrorNo(refused);
    return View()->SetDuplex(newVal);
}

} // namespace sheltra

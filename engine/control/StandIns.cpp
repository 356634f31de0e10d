// The view and the canvas as they stand until their own work is built: the settings a host gives
// are kept, and everything that would need a printer or a drawing reports the system's own "not
// available" number, never success.
#include "engine/control/ChildObjects.h"
#include "engine/control/ViewPort.h"

namespace sheltra
{

ViewService *CreateStandInView()
{
    return new StandInView;
}

// ---- canvas ------------------------------------------------------------------------------

HRESULT XlsCanvas::NotAvailable()
{
    return owner_ ? owner_->SetErrorNo(kErrCanvasObject) : E_FAIL;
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
    return kErrCanvasObject;
}
HRESULT XlsCanvas::ReadData(CanvasItem **, LONG *, void *)
{
    return kErrCanvasObject;
}
HRESULT XlsCanvas::Initialize()
{
    return S_OK;
}

} // namespace sheltra

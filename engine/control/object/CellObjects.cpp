// The cell and attribute objects: each member converts its argument, calls one facade member
// and ends through the control's error routine.
#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/ChildObjects.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"

namespace sheltra
{

// Both children come from their own Create, so each carries its interface's door; until SetOwner
// gives them an owner, every member of either answers OwnerGone().
XlsCell::XlsCell()
    : attr_(ComPtr<XlsAttr>::Adopt(XlsAttr::Create())), canvas_(ComPtr<XlsCanvas>::Adopt(XlsCanvas::Create()))
{
}

// The attributes go before the canvas.
XlsCell::~XlsCell()
{
    // The canvas reference is dropped afterwards, when the members are destroyed.
    attr_.Reset();
}

// Must run before any cell member: the put members reach owner_ and facade_ without a check. The
// attributes get the facade too, the canvas only the owner; a null owner leaves both children
// answering OwnerGone().
void XlsCell::SetOwner(ISheltra *owner, XlsObject *facade)
{
    owner_ = owner;
    facade_ = facade;
    attr_->SetOwner(owner, facade);
    canvas_->SetOwner(owner);
}

HRESULT XlsCell::put_ColWidth(double newVal)
{
    // The qualified call skips the facade's door, whose hold the cell's door already has; its
    // HRESULT goes to SetErrorNo as an error number, e.g. S_OK as 0, and SetErrorNo's answer is
    // the member's.
    return owner_->SetErrorNo(static_cast<ULONG>(facade_->XlsObject::PutColWidth(newVal)));
}

HRESULT XlsCell::put_RowHeight(double newVal)
{
    return owner_->SetErrorNo(static_cast<ULONG>(facade_->XlsObject::PutRowHeight(newVal)));
}

// An object without a value (E_FAIL from the facade) is a bad parameter to the host.
HRESULT XlsCell::put_Value(VARIANT newVal)
{
    const HRESULT r = facade_->XlsObject::PutValue(newVal);
    // Any other result passes through unchanged as an error number.
    return owner_->SetErrorNo(r == E_FAIL ? 34u : static_cast<ULONG>(r));
}

HRESULT XlsCell::put_Break(VARIANT_BOOL newVal)
{
    // The VARIANT_BOOL is widened as it is, so true reaches the facade as -1, unlike the attribute
    // flags below, which pass 1.
    return owner_->SetErrorNo(static_cast<ULONG>(facade_->XlsObject::PutBreak(static_cast<LONG>(newVal))));
}

HRESULT XlsCell::get_Attr(IXlsAttr **pVal)
{
    // The caller gets its own reference through QueryInterface; the cell keeps its own in attr_.
    return attr_->QueryInterface(IID_IXlsAttr, reinterpret_cast<void **>(pVal));
}

HRESULT XlsCell::get_Canvas(IXlsCanvas **pVal)
{
    return canvas_->QueryInterface(IID_IXlsCanvas, reinterpret_cast<void **>(pVal));
}

HRESULT XlsAttr::End(HRESULT facadeResult)
{
    return owner_->SetErrorNo(static_cast<ULONG>(facadeResult));
}

HRESULT XlsAttr::put_Format(BSTR newVal)
{
    // The narrow text lives until the facade returns, so the facade must copy whatever it keeps
    // from data().
    std::string text = AnsiLenient(newVal);
    return End(facade_->PutFormat(text.data()));
}
HRESULT XlsAttr::put_FontName(BSTR newVal)
{
    std::string text = AnsiLenient(newVal);
    return End(facade_->PutFontName(text.data()));
}
HRESULT XlsAttr::put_FontPoint(double newVal)
{
    return End(facade_->PutFontPoint(newVal));
}
HRESULT XlsAttr::put_FontColor(ENUM_COLOR newVal)
{
    return End(facade_->PutFontColor(newVal));
}
HRESULT XlsAttr::put_FontStyle(ENUM_FONTSTYLE newVal)
{
    return End(facade_->PutFontStyle(newVal));
}
HRESULT XlsAttr::put_FontULine(ENUM_FONTULINE newVal)
{
    return End(facade_->PutFontULine(newVal));
}
HRESULT XlsAttr::put_LineTop(ENUM_LINESTYLE newVal)
{
    return End(facade_->PutLineTop(newVal));
}
HRESULT XlsAttr::put_LineBottom(ENUM_LINESTYLE newVal)
{
    return End(facade_->PutLineBottom(newVal));
}
HRESULT XlsAttr::put_LineLeft(ENUM_LINESTYLE newVal)
{
    return End(facade_->PutLineLeft(newVal));
}
HRESULT XlsAttr::put_LineRight(ENUM_LINESTYLE newVal)
{
    return End(facade_->PutLineRight(newVal));
}
HRESULT XlsAttr::put_LineLeftUp(ENUM_LINESTYLE newVal)
{
    return End(facade_->PutLineLeftUp(newVal));
}
HRESULT XlsAttr::put_LineRightUp(ENUM_LINESTYLE newVal)
{
    return End(facade_->PutLineRightUp(newVal));
}
HRESULT XlsAttr::put_Pattern(ENUM_PATTERN newVal)
{
    return End(facade_->PutPattern(newVal));
}
HRESULT XlsAttr::put_BackColor(ENUM_COLOR newVal)
{
    return End(facade_->PutBackColor(newVal));
}
HRESULT XlsAttr::put_PosHorz(ENUM_POSHORZ newVal)
{
    return End(facade_->PutPosHorz(newVal));
}
HRESULT XlsAttr::put_PosVert(ENUM_POSVERT newVal)
{
    return End(facade_->PutPosVert(newVal));
}
HRESULT XlsAttr::put_PosTurn(ENUM_POSTURN newVal)
{
    return End(facade_->PutPosTurn(newVal));
}
HRESULT XlsAttr::put_OverReturn(VARIANT_BOOL newVal)
{
    return End(facade_->PutOverReturn(newVal ? 1 : 0));
}
HRESULT XlsAttr::put_Fit(VARIANT_BOOL newVal)
{
    return End(facade_->PutFit(newVal ? 1 : 0));
}
HRESULT XlsAttr::put_Joint(VARIANT_BOOL newVal)
{
    return End(facade_->PutJoint(newVal ? 1 : 0));
}
HRESULT XlsAttr::put_Box(VARIANT Type, ENUM_LINESTYLE newVal)
{
    // A nonzero answer from OptionalLongArg is reported as the error number and the facade is not
    // called.
    LONG type = 0;
    if (const int e = OptionalLongArg(Type, type))
        return End(e);
    return End(facade_->PutBox(type, newVal));
}

} // namespace sheltra

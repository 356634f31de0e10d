// Each child is made with its interface's owner check over it.
#include "engine/control/object/ChildObjects.h"
#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/ChildGuard.h"

namespace sheltra
{

XlsStart *XlsStart::Create()
{
    // The guarded type derives from the class, whose constructor is protected, so Create is the
    // only way to make one; the pointer comes back as the class.
    return new ChildGuard<XlsStart, IXlsStart>;
}
XlsAttr *XlsAttr::Create()
{
    return new ChildGuard<XlsAttr, IXlsAttr>;
}
XlsCanvas *XlsCanvas::Create()
{
    return new ChildGuard<XlsCanvas, IXlsCanvas>;
}
XlsCell *XlsCell::Create()
{
    return new ChildGuard<XlsCell, IXlsCell>;
}
XlsOut *XlsOut::Create()
{
    return new ChildGuard<XlsOut, IXlsOut>;
}
XlsPageAttr *XlsPageAttr::Create()
{
    return new ChildGuard<XlsPageAttr, IXlsPageAttr>;
}
XlsPage *XlsPage::Create()
{
    return new ChildGuard<XlsPage, IXlsPage>;
}
XlsOption *XlsOption::Create()
{
    return new ChildGuard<XlsOption, IXlsOption>;
}
XlsPrinter *XlsPrinter::Create()
{
    return new ChildGuard<XlsPrinter, IXlsPrinter>;
}
XlsObject *XlsObject::Create()
{
    return new ChildGuard<XlsObject, IXlsObject>;
}
XlsObject *XlsObject::CreateOwnerless()
{
    // Same object with layers that check no owner or thread and only turn a throw into an answer,
    // for a facade no control lends to a host.
    return new ChildGuard<Ownerless<XlsObject>, IXlsObject>;
}

} // namespace sheltra

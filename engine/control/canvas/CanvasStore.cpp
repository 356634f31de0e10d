// The view's side of the canvas: each item appended to its cell's chain in the picture file.
#include "engine/control/canvas/Canvas.h"

#include "engine/control/facade/XlsObject.h"
#include "engine/control/typelib/Sheltra.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/view/XlsView.h"

namespace sheltra
{

// Drawing belongs to a page between PageBegin and PageEnd, as the cells' values do: after PageEnd
// the view still names the last page, which the drawing would join unasked.
bool CanvasPageOpen(ISheltra *owner)
{
    IXlsObject *facade = nullptr;
    return owner && owner->GetXlsObject(&facade) == S_OK && facade &&
           static_cast<XlsObject *>(facade)->IsBookOpen();
}

LONG StoreCanvasItem(view::XlsView &view, ISheltra *owner, CanvasItem *item)
{
    if (!item)
        return errParam;
    if (!ScratchFileIsOpen(view.pictureFile.get()) || !view.currentSheet || !owner)
        return errNotOpen;
    IXlsObject *facade = nullptr;
    IXlsCanvas *canvas = nullptr;
    if (owner->GetXlsObject(&facade) != S_OK || !facade || owner->GetXlsCanvas(&canvas) != S_OK || !canvas)
        return errNotOpen;
    if (!CanvasPageOpen(owner))
        return errNotOpen;
    ++view.canvasItemCount;
    LONG column = 0, row = 0;
    if (const HRESULT r = facade->GetCurrentPos(&column, &row))
        return r;

    auto &groups = view.currentSheet->canvasGroups;
    view::CanvasGroup *group = nullptr;
    if (item->kind != view::kCanvasDraw)
        for (int g = 0; g < groups.Count() && !group; ++g) {
            view::CanvasGroup *candidate = groups.At(g);
            if (candidate->kind != view::kCanvasDraw && candidate->anchorColumn == column &&
                candidate->anchorRow == row)
                group = candidate;
        }
    LONG position = group ? group->chainPosition : -1;
    if (const HRESULT r = canvas->WriteData(item, &position, view.pictureFile.get()))
        return r;
    // The group joins the list only once its chain is in the file.
    if (!group) {
        group = groups.At(groups.Count());
        *group = view::CanvasGroup{};
        group->kind = item->kind;
        group->anchorColumn = column;
        group->anchorRow = row;
    }
    group->chainPosition = position;
    return 0;
}

} // namespace sheltra

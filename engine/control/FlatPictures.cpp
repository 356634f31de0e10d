#include "engine/control/FlatPictures.h"

#include "engine/control/Canvas.h"
#include "platform/gdi/picture.h"

namespace sheltra
{

// The canvas makes the picture; the plain functions hand out its IDispatch.
IDispatch *FlatPictureFromGdiObject(SHELTRA_HGDIOBJ object)
{
    switch (SheltraGdiGetObjectType(object)) {
    case SHELTRA_OBJ_BITMAP:
    case SHELTRA_OBJ_METAFILE:
    case SHELTRA_OBJ_ENHMETAFILE:
        break;
    default:
        return nullptr;
    }
    IPicture *picture = PictureFromGdiObject(object);
    if (!picture)
        return nullptr;
    IDispatch *dispatch = nullptr;
    picture->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
    picture->Release();
    return dispatch;
}

} // namespace sheltra

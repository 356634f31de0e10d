#include "engine/control/FlatPictures.h"

#include "platform/gdi/picture.h"

namespace sheltra
{

// The picture owns the object from here on, as a picture made for a host's handle did.
IDispatch *PictureFromGdiObject(SHELTRA_HGDIOBJ object)
{
    PICTDESC desc{};
    desc.cbSizeofstruct = 20;
    switch (SheltraGdiGetObjectType(object)) {
    case SHELTRA_OBJ_BITMAP:
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = object;
        break;
    case SHELTRA_OBJ_METAFILE:
        desc.picType = PICTYPE_METAFILE;
        desc.wmf.hmeta = object;
        break;
    case SHELTRA_OBJ_ENHMETAFILE:
        desc.picType = PICTYPE_ENHMETAFILE;
        desc.emf.hemf = object;
        break;
    default:
        return nullptr;
    }
    IDispatch *picture = nullptr;
    if (OleCreatePictureIndirect(&desc, IID_IDispatch, 1, reinterpret_cast<void **>(&picture)) != S_OK)
        return nullptr;
    return picture;
}

} // namespace sheltra

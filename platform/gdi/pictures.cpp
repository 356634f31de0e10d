// Picture objects and the handle table of gdi objects (first cut: nothing is made yet).
#include "platform/gdi/picture.h"

const std::vector<PictureInterface> &PictureInterfaces()
{
    static const std::vector<PictureInterface> list = {
        {"IPicture", IID_IPicture},
        {"IPictureDisp", IID_IPictureDisp},
        {"IViewObject", IID_IViewObject},
        {"IOleObject", IID_IOleObject},
    };
    return list;
}

HRESULT OleCreatePictureIndirect(const PICTDESC *, REFIID, BOOL, void **picture)
{
    if (picture)
        *picture = nullptr;
    return E_NOTIMPL;
}

HRESULT OleLoadPicture(IStream *, LONG, BOOL, REFIID, void **picture)
{
    if (picture)
        *picture = nullptr;
    return E_NOTIMPL;
}

namespace gdi
{

HRESULT CreatePictureObject(std::shared_ptr<const Picture>, REFIID, void **object)
{
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

IStream *CreateMemoryStream(std::vector<std::uint8_t>)
{
    return nullptr;
}

const std::vector<std::uint8_t> *MemoryStreamBytes(IStream *)
{
    return nullptr;
}

HGDIOBJ AddObject(std::shared_ptr<const Picture>)
{
    return nullptr;
}

std::shared_ptr<const Picture> ObjectContent(HGDIOBJ, int *kind)
{
    if (kind)
        *kind = 0;
    return nullptr;
}

std::size_t ObjectCount()
{
    return 0;
}

bool DrawPicture(Painter &, const Picture &, const Rect &)
{
    return false;
}

SIZEL PictureSizeHimetric(const Picture &)
{
    return {0, 0};
}

} // namespace gdi

extern "C" {

SHELTRA_HGDIOBJ SheltraGdiBitmapFromFile(const char *)
{
    return nullptr;
}

SHELTRA_HGDIOBJ SheltraGdiBitmapFromPixels(int32_t, int32_t, const uint32_t *, int32_t)
{
    return nullptr;
}

SHELTRA_HGDIOBJ SheltraGdiRecordingFromFile(const char *)
{
    return nullptr;
}

int32_t SheltraGdiGetObjectType(SHELTRA_HGDIOBJ)
{
    return 0;
}

int32_t SheltraGdiDeleteObject(SHELTRA_HGDIOBJ)
{
    return 0;
}
}

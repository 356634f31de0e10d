// Picture objects, in place of OLE's: a bitmap, a metafile or a recording behind `IPicture` (and
// `IDispatch`, so a host can hand one to any member taking an object), which knows its kind and
// its size in hundredths of a millimetre, draws itself onto a painter and saves itself into a
// stream in the picture's stored form (metafile.h), from which `OleLoadPicture` makes it again.
//
// A picture made from a gdi object (sheltra_gdi.h) by `OleCreatePictureIndirect` with `own` set
// deletes that object when its last reference goes; without `own` the object stays the host's.
// The picture takes the object's content when it is made, so it keeps drawing whatever the host
// does with the handle later.
//
// Objects that draw themselves instead of offering a picture answer `IViewObject` (drawing onto
// a painter within bounds) and `IOleObject` (their extent). Only the members the report engine
// calls are declared: the interfaces keep the system's identifiers so that the registry's
// catalogue of interfaces lists them, but their vtables are this system's own.
//
// Counts are thread-safe; one object is drawn by one thread at a time.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/com/HostSite.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/sheltra_gdi.h"

#include <cstdint>
#include <memory>
#include <vector>

using HGDIOBJ = SHELTRA_HGDIOBJ;
using HBITMAP = SHELTRA_HGDIOBJ;
using HMETAFILE = SHELTRA_HGDIOBJ;
using HENHMETAFILE = SHELTRA_HGDIOBJ;
using HPALETTE = SHELTRA_HGDIOBJ;
// A device context is a painter here.
using HDC = gdi::Painter *;
using OLE_HANDLE = SHELTRA_HGDIOBJ;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;

struct RECTL {
    LONG left, top, right, bottom;
};

// ---- streams and pictures ------------------------------------------------------------------

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

enum PICTYPE : SHORT {
    PICTYPE_UNINITIALIZED = -1,
    PICTYPE_NONE = 0,
    PICTYPE_BITMAP = 1,
    PICTYPE_METAFILE = 2,
    PICTYPE_ICON = 3,
    PICTYPE_ENHMETAFILE = 4,
};

struct PICTDESC {
    UINT cbSizeofstruct;
    UINT picType; // a PICTYPE
    union {
        struct {
            HBITMAP hbitmap;
            HPALETTE hpal;
        } bmp;
        struct {
            HMETAFILE hmeta;
            int xExt, yExt;
        } wmf;
        struct {
            HENHMETAFILE hemf;
        } emf;
    };
};

// IStream and IPicture, declared from their list.
#define COM_INTERFACE_LIST "platform/gdi/PictureInterfaces.def"
#include "platform/com/DeclareInterfaces.h"
#undef COM_INTERFACE_LIST
// The picture's dispatch interface (Handle 0, hPal 2, Type 3, Width 4, Height 5).
inline constexpr IID IID_IPictureDisp = {
    0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// ---- objects that draw themselves ----------------------------------------------------------

enum DVASPECT : DWORD {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8
};

struct IViewObject : IUnknown {
    // Draws the aspect onto `drawDc` within `bounds` (logical pixels of that painter). The
    // target device, its DC and the continuation callback are not used here and may be null.
    virtual HRESULT Draw(DWORD aspect, LONG index, void *aspectData, void *targetDevice, HDC targetDc,
                         HDC drawDc, const RECTL *bounds, const RECTL *windowBounds,
                         BOOL (*keepGoing)(std::uintptr_t), std::uintptr_t keepGoingArgument) = 0;
};
inline constexpr IID IID_IViewObject = {
    0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The extent members of an embedded object (HIMETRIC).
struct IOleObject : IUnknown {
    virtual HRESULT SetExtent(DWORD aspect, const SIZEL *extent) = 0;
    virtual HRESULT GetExtent(DWORD aspect, SIZEL *extent) = 0;
};
inline constexpr IID IID_IOleObject = {
    0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The interfaces of this layer, by name, for the registry's catalogue of interfaces.
struct PictureInterface {
    const char *name;
    IID iid;
};
SHELTRA_GDI_API const std::vector<PictureInterface> &PictureInterfaces();

// A picture object from a gdi object: bitmaps as PICTYPE_BITMAP, metafiles as PICTYPE_METAFILE,
// enhanced metafiles and recordings as PICTYPE_ENHMETAFILE. E_INVALIDARG, and no picture, when
// the handle names no object of the described kind; with `own` the picture deletes the object.
SHELTRA_GDI_API HRESULT OleCreatePictureIndirect(const PICTDESC *desc, REFIID iid, BOOL own, void **picture);

// A picture object from a stream holding a stored form of `size` bytes (what SaveAsFile wrote).
// E_FAIL, and no picture, when the bytes are not a whole stored form.
SHELTRA_GDI_API HRESULT OleLoadPicture(IStream *stream, LONG size, BOOL runMode, REFIID iid, void **picture);

namespace gdi
{

// A picture object over a picture already in memory, owning no gdi object.
SHELTRA_GDI_API HRESULT CreatePictureObject(std::shared_ptr<const Picture> picture, REFIID iid,
                                            void **object);

// A stream over bytes in memory, for saving a picture and loading it again: starts at 0 with
// the bytes given; writes grow it.
SHELTRA_GDI_API IStream *CreateMemoryStream(std::vector<std::uint8_t> bytes = {});
// What a memory stream holds (null for a stream of another kind).
SHELTRA_GDI_API const std::vector<std::uint8_t> *MemoryStreamBytes(IStream *stream);

// The handle table as C++ sees it: a new handle for a picture (a bitmap, a metafile, an
// enhanced metafile or a recording), and the content and kind a handle names (null and 0 for
// none).
SHELTRA_GDI_API HGDIOBJ AddObject(std::shared_ptr<const Picture> picture);
SHELTRA_GDI_API std::shared_ptr<const Picture> ObjectContent(HGDIOBJ object, int *kind = nullptr);
// False when the handle names no object.
SHELTRA_GDI_API bool DeleteObject(HGDIOBJ object);
// What the C functions make, before it enters the table: a bitmap from an image file (a JPEG
// as its own bytes), a metafile or recording from a file; null when the file gives none.
SHELTRA_GDI_API std::shared_ptr<const Picture> PictureFromImageFile(const char *path);
SHELTRA_GDI_API std::shared_ptr<const Picture> PictureFromMetafileFile(const char *path);
// The number of live objects (tests look for leaks with it).
SHELTRA_GDI_API std::size_t ObjectCount();

// What a bitmap picture draws with, for a rectangle of about `drawnSize` device pixels: a
// photograph through Painter::PhotoFor (its bytes alone on paper, else a decode at the drawn
// size), a DIB's pixels; null for a metafile or a damaged picture. With `ownPixels` a photograph
// is decoded at its own size (up to 4096 pixels a side) and keeps its bytes: what a recording
// should hold, since it may be played later onto a larger page or onto paper.
SHELTRA_GDI_API Bitmap PictureBitmap(const Painter &painter, const Picture &picture, Point drawnSize,
                                     bool ownPixels = false);

// Draws a picture stretched onto `target` (logical, the painter's): a photograph as
// PictureBitmap gives it (at its own pixels onto a Recorder), a bitmap smoothly, a metafile or a
// recording played with its frame on the target. False when nothing could be drawn.
SHELTRA_GDI_API bool DrawPicture(Painter &painter, const Picture &picture, const Rect &target);
// The picture's own size in hundredths of a millimetre: a bitmap's pixels at 96 dpi, a
// metafile's frame; {0, 0} when it cannot be read.
SHELTRA_GDI_API SIZEL PictureSizeHimetric(const Picture &picture);

} // namespace gdi

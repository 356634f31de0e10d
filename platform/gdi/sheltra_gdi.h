/* GDI objects for hosts written in C (or without Qt): bitmaps and recordings kept in one handle
 * table per process, in place of the handles that GDI gave out. A host makes an object here and
 * passes its handle on, for example to the flat function that draws a picture on the canvas; the
 * picture object made from a handle owns that object from then on and deletes it with itself.
 *
 * A handle is an opaque pointer-sized value that is never dereferenced: a null handle, a handle
 * already deleted or a value never handed out is refused (kind 0, nothing done). Handles are
 * never reused while the process lives, so a stale one cannot name somebody else's object.
 * Every function may be called from any thread; each call is atomic on the table.
 *
 * File names are bytes as the file system holds them (UTF-8 on this system). */
#ifndef SHELTRA_GDI_H
#define SHELTRA_GDI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SHELTRA_GDI_API __attribute__((visibility("default")))
#else
#define SHELTRA_GDI_API
#endif

typedef struct SheltraGdiObject_ *SHELTRA_HGDIOBJ;

/* The kinds GetObjectType answered: a bitmap, a Windows metafile, an enhanced metafile. A
 * recording of this system's drawing counts as an enhanced metafile. */
#define SHELTRA_OBJ_BITMAP 7
#define SHELTRA_OBJ_METAFILE 9
#define SHELTRA_OBJ_ENHMETAFILE 13

/* A bitmap from an image file: a JPEG is checked strictly (a damaged file gives none) and keeps
 * its own bytes, so paper gets the photograph undecoded; BMP, PNG and TIFF files become pixels.
 * Null when the file cannot be read or is no picture. */
SHELTRA_GDI_API SHELTRA_HGDIOBJ SheltraGdiBitmapFromFile(const char *path);

/* A bitmap of width x height pixels, each a 32-bit word 0x00RRGGBB (the top byte is ignored),
 * rows from the top, `stride` bytes from one row to the next (at least width x 4). The pixels
 * are copied. Null for a size of 0 or above 32768 either way, or a null pointer. */
SHELTRA_GDI_API SHELTRA_HGDIOBJ SheltraGdiBitmapFromPixels(int32_t width, int32_t height,
                                                           const uint32_t *pixels, int32_t stride);

/* A metafile from a file: a Windows metafile (with or without its placeable header) gives kind
 * SHELTRA_OBJ_METAFILE; an enhanced metafile or a stored recording of this system gives
 * SHELTRA_OBJ_ENHMETAFILE. Null when the file cannot be read or its header is not sound. */
SHELTRA_GDI_API SHELTRA_HGDIOBJ SheltraGdiRecordingFromFile(const char *path);

/* The object's kind (SHELTRA_OBJ_*), or 0 for a handle that names no object. */
SHELTRA_GDI_API int32_t SheltraGdiGetObjectType(SHELTRA_HGDIOBJ object);

/* Deletes the object: 1, or 0 for a handle that names no object. A picture that was made from
 * the handle keeps drawing what it took from the object. */
SHELTRA_GDI_API int32_t SheltraGdiDeleteObject(SHELTRA_HGDIOBJ object);

#ifdef __cplusplus
}
#endif

#endif

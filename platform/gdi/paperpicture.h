// A photograph loaded for paper (platform/imaging) as this layer's picture: a JPEG as its own
// bytes, any other picture as a packed DIB of its pixels. Apart from picture.h because it brings
// the imaging layer's Qt types with it.
#pragma once

#include "platform/gdi/metafile.h"
#include "platform/gdi/sheltra_gdi.h"
#include "platform/imaging/imaging.h"

#include <memory>

namespace gdi
{

// Null when the photograph was not loaded or is larger than a bitmap may be (32768 pixels a side).
SHELTRA_GDI_API std::shared_ptr<const Picture> PictureFromPaper(const imaging::PaperPicture &paper);

} // namespace gdi

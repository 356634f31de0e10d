#include "engine/control/FlatPictures.h"

namespace sheltra
{

// The gdi layer holds no picture objects yet: every handle names nothing, and the canvas then
// refuses the drawing with its own number.
IDispatch *PictureFromGdiObject(std::uintptr_t)
{
    return nullptr;
}

} // namespace sheltra

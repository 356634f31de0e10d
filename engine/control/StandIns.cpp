// The view as it stands until its own work is built: the settings a host gives are kept, and
// everything that would need a printer reports the system's own "not available" number, never
// success.
#include "engine/control/ChildObjects.h"
#include "engine/control/ViewPort.h"

namespace sheltra
{

ViewService *CreateStandInView()
{
    return new StandInView;
}

} // namespace sheltra

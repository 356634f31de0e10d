/*
 * Gives the process one ComModule, made on the first Module call.
 */
#include "engine/control/ControlModule.h"

namespace sheltra
{

ComModule &Module()
{
    static ComModule module;
    return module;
}

} // namespace sheltra

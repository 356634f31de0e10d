/*
 * The function-local static gives one module per process, made at first use.
 */
#include "engine/control/typelib/ControlModule.h"

namespace sheltra
{

ComModule &Module()
{
    static ComModule module;
    return module;
}

} // namespace sheltra

// In place of the report engine on a test's set-up medium: a library that registers itself the
// way the engine does, by the resolved path it was loaded from, and does nothing else.
#include "platform/com/ComTypes.h"
#include "platform/registry/registry.h"
#include "tests/setup/StandInEngine.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    Dl_info info{};
    char path[PATH_MAX];
    if (!::dladdr(reinterpret_cast<void *>(&DllRegisterServer), &info) || !info.dli_fname ||
        !::realpath(info.dli_fname, path))
        return E_UNEXPECTED;
    return registry::SetValue(registry::Hive::ClassesRoot, StandInEngineKey, "", std::string(path)) ==
                   registry::Ok
               ? S_OK
               : SELFREG_E_CLASS;
}

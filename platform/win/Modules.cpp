#include "platform/win/win.h"

#include <dlfcn.h>
#include <link.h>

namespace win
{

// dlopen's handle of a module is its entry in the loader's list of loaded modules (glibc hands
// out the list entry itself), so a value is a handle exactly when it is one of those entries.
// The list is walked from the program's own entry; the value is only compared with them.
void *ModuleSymbol(std::uintptr_t module, const char *name)
{
    if (module == 0 || !name)
        return nullptr;
    void *program = ::dlopen(nullptr, RTLD_LAZY);
    if (!program)
        return nullptr;
    struct link_map *entry = nullptr;
    bool loaded = false;
    if (::dlinfo(program, RTLD_DI_LINKMAP, &entry) == 0)
        for (; entry && !loaded; entry = entry->l_next)
            loaded = reinterpret_cast<std::uintptr_t>(entry) == module;
    void *symbol = loaded ? ::dlsym(reinterpret_cast<void *>(module), name) : nullptr;
    ::dlclose(program);
    return symbol;
}

} // namespace win

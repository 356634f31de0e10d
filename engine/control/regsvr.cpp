// regsvr [-u] LIBRARY: enters a COM library's classes in the registry, or removes them with -u,
// by calling the library's own DllRegisterServer or DllUnregisterServer.
#include "platform/com/ComTypes.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

int main(int argc, char **argv)
{
    bool remove = false;
    const char *library = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 && !remove && !library)
            remove = true;
        else if (!library)
            library = argv[i];
        else
            library = nullptr, i = argc;
    }
    if (!library || argc > (remove ? 3 : 2)) {
        std::fprintf(stderr, "usage: regsvr [-u] LIBRARY\n");
        return 2;
    }
    // The library registers the path it was loaded from, so it is loaded by its full path.
    char path[PATH_MAX];
    if (!::realpath(library, path)) {
        std::fprintf(stderr, "regsvr: %s: no such library\n", library);
        return 1;
    }
    void *handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "regsvr: %s cannot be loaded: %s\n", path, ::dlerror());
        return 1;
    }
    const char *entry = remove ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, entry));
    if (!function) {
        std::fprintf(stderr, "regsvr: %s has no %s\n", path, entry);
        return 1;
    }
    const HRESULT hr = function();
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvr: %s of %s failed (0x%08X)\n", entry, path, unsigned(hr));
        return 1;
    }
    return 0;
}

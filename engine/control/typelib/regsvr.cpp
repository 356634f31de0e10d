// regsvr [-u] LIBRARY: enters a COM library's classes in the registry, or removes them with -u,
// by calling the library's own DllRegisterServer or DllUnregisterServer.
#include "platform/com/ComTypes.h"

#include <cstdio>
#include <cstring>
#include <string>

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
    std::string why;
    if (FAILED(RegisterServerLibrary(library, remove, &why))) {
        std::fprintf(stderr, "regsvr: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

#include "platform/com/ComTypes.h"
#include "platform/registry/registry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace
{

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void **);

// Libraries stay loaded for the life of the process: objects made by them may outlive every
// reference the host knows of, and unloading under them would crash the host.
struct LoadedLibraries {
    std::mutex lock;
    std::map<std::string, GetClassObjectFunction> entries;
};

LoadedLibraries &Libraries()
{
    static LoadedLibraries libraries;
    return libraries;
}

// An identifier's CurVer chain is followed this far, so a loop ends.
constexpr int kMaxCurVer = 8;

} // namespace

HRESULT CoInitialize(void *)
{
    return S_OK;
}

void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void *, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const registry::Tree tree = registry::Read();
    if (!tree.trusted)
        return REGDB_E_CLASSNOTREG;
    const registry::Key *server = tree.classesRoot.Find("CLSID\\" + GuidText(clsid) + "\\InprocServer32");
    if (!server)
        return REGDB_E_CLASSNOTREG;
    auto value = server->values.find("");
    if (value == server->values.end() || !std::holds_alternative<std::string>(value->second))
        return REGDB_E_CLASSNOTREG;
    const std::string &path = std::get<std::string>(value->second);
    if (path.empty() || path.front() != '/')
        return REGDB_E_CLASSNOTREG;

    GetClassObjectFunction entry = nullptr;
    {
        LoadedLibraries &libraries = Libraries();
        std::lock_guard<std::mutex> guard(libraries.lock);
        auto it = libraries.entries.find(path);
        if (it != libraries.entries.end()) {
            entry = it->second;
        } else {
            void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return HRESULT_MOD_NOT_FOUND;
            entry = reinterpret_cast<GetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
            if (!entry) {
                ::dlclose(handle);
                return HRESULT_MOD_NOT_FOUND;
            }
            libraries.entries.emplace(path, entry);
        }
    }
    return entry(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory *factory = nullptr;
    HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    const registry::Tree tree = registry::Read();
    std::string name = Utf8FromBstr(progId);
    for (int step = 0; step <= kMaxCurVer && !name.empty() && name.find('\\') == std::string::npos; ++step) {
        const registry::Key *key = tree.classesRoot.Find(name);
        if (!key)
            break;
        auto text = [](const registry::Key *k) -> std::string {
            if (!k)
                return {};
            auto it = k->values.find("");
            if (it == k->values.end() || !std::holds_alternative<std::string>(it->second))
                return {};
            return std::get<std::string>(it->second);
        };
        const std::string id = text(key->Find("CLSID"));
        if (!id.empty())
            return GuidFromText(id, *clsid) ? S_OK : CO_E_CLASSSTRING;
        name = text(key->Find("CurVer"));
    }
    return CO_E_CLASSSTRING;
}

HRESULT RegisterServerLibrary(const std::string &library, bool remove, std::string *why)
{
    const auto fail = [&](HRESULT hr, const std::string &what) {
        if (why)
            *why = what;
        return hr;
    };
    char path[PATH_MAX];
    if (library.empty() || !::realpath(library.c_str(), path))
        return fail(HRESULT_MOD_NOT_FOUND, library + ": no such library");
    void *handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = ::dlerror();
        return fail(HRESULT_MOD_NOT_FOUND,
                    std::string(path) + " cannot be loaded: " + (error ? error : "unknown reason"));
    }
    const char *name = remove ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, name));
    if (!entry)
        return fail(HRESULT_PROC_NOT_FOUND, std::string(path) + " has no " + name);
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return fail(hr, std::string(name) + " of " + path + " failed (" + code + ")");
    }
    return hr;
}

#include "platform/com/ComTypes.h"
#include "platform/fork/fork.h"
#include "platform/fs/TrustedPath.h"
#include "platform/registry/registry.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>

namespace
{

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void **);

// Libraries stay loaded for the life of the process: objects made by them may outlive every
// reference the host knows of, and unloading under them would crash the host. The lock guards the
// table alone and is held across forks; a library is loaded without it (loading runs the library's
// initialisation, which may wait for a fork under way to end), and two threads loading the same
// one at once load it once, the loader counting both.
struct LoadedLibraries {
    std::mutex lock;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks{lock, forks::Rank::comLibraries};
    std::map<std::string, GetClassObjectFunction> entries;
};

LoadedLibraries &Libraries()
{
    static LoadedLibraries libraries;
    return libraries;
}

// An identifier's CurVer chain is followed this far, so a loop ends.
constexpr int kMaxCurVer = 8;

// Code is loaded only from where no one but this user and root can have put it or can still
// swap it: anyone else who could would run their own code as this user. A refusal reads as a
// class that is not registered, with the reason in the thread's error information.
HRESULT RefuseUntrusted(REFCLSID clsid, const std::string &why)
{
    return ReportError(REGDB_E_CLASSNOTREG, clsid, u"", WideFromUtf8(why));
}

// The path to load the library by, when it may be loaded; else empty, with `hr` and `why`
// saying why not (HRESULT_MOD_NOT_FOUND when it is not there).
std::string TrustedLibrary(const std::string &path, REFCLSID clsid, HRESULT &hr, std::string &why)
{
    std::string resolved;
    switch (files::TrustOfPath(path, &why, &resolved)) {
    case files::PathTrust::Trusted:
        return resolved;
    case files::PathTrust::Missing:
        hr = HRESULT_MOD_NOT_FOUND;
        break;
    case files::PathTrust::Untrusted:
        why = path + " is not loaded: " + why;
        hr = RefuseUntrusted(clsid, why);
        break;
    }
    return {};
}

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
    const registry::Key *server = tree.classesRoot.Find("CLSID\\" + GuidText(clsid) + "\\InprocServer32");
    if (!server)
        return REGDB_E_CLASSNOTREG;
    auto value = server->values.find("");
    if (value == server->values.end() || !std::holds_alternative<std::string>(value->second))
        return REGDB_E_CLASSNOTREG;
    if (!tree.trusted)
        return RefuseUntrusted(clsid, "the registry " + registry::FilePath() + " is not trusted (" +
                                          tree.distrust + "), so no library named in it is loaded");
    const std::string &path = std::get<std::string>(value->second);
    if (path.empty() || path.front() != '/')
        return ReportError(CO_E_BAD_PATH, clsid, u"",
                           WideFromUtf8("the registry " + registry::FilePath() +
                                        " names the library of class " + GuidText(clsid) + " as \"" + path +
                                        "\", not by its full path, so it is not loaded: register the "
                                        "library again by its full path"));
    // A library that is not there, or that cannot be loaded, is named with the entry naming it.
    const auto notLoaded = [&](const std::string &why) {
        return ReportError(HRESULT_MOD_NOT_FOUND, clsid, u"",
                           WideFromUtf8("the registry " + registry::FilePath() + ", at CLSID\\" +
                                        GuidText(clsid) + "\\InprocServer32, names the library \"" + path +
                                        "\", which " + why +
                                        ": install it again, or register the library where it is"));
    };

    LoadedLibraries &libraries = Libraries();
    GetClassObjectFunction entry = nullptr;
    {
        const std::lock_guard<std::mutex> guard(libraries.lock);
        if (const auto it = libraries.entries.find(path); it != libraries.entries.end())
            entry = it->second;
    }
    if (!entry) {
        HRESULT refused = S_OK;
        std::string why;
        const std::string library = TrustedLibrary(path, clsid, refused, why);
        if (library.empty())
            return refused == HRESULT_MOD_NOT_FOUND ? notLoaded("is not there (" + why + ")") : refused;
        void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *error = ::dlerror();
            return notLoaded(std::string("cannot be loaded (") + (error ? error : "unknown reason") + ")");
        }
        entry = reinterpret_cast<GetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
        if (!entry) {
            ::dlclose(handle);
            return notLoaded("has no DllGetClassObject");
        }
        const std::lock_guard<std::mutex> guard(libraries.lock);
        libraries.entries.emplace(path, entry);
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
    // The path as given is checked, links and all, before they are followed: a link that
    // someone else put on the way may not choose which library is loaded.
    std::error_code error;
    const std::string given =
        library.empty() ? std::string() : std::filesystem::absolute(library, error).string();
    if (given.empty() || error)
        return fail(HRESULT_MOD_NOT_FOUND, library + ": no such library");
    HRESULT refused = S_OK;
    std::string reason;
    const std::string path = TrustedLibrary(given, GUID_NULL, refused, reason);
    if (path.empty())
        return fail(refused, refused == HRESULT_MOD_NOT_FOUND ? library + ": no such library" : reason);
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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

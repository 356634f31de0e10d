// The library's entry points: what happens when a process loads and unloads it, and the four
// functions through which the COM layer makes its classes and registration enters them.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/persistence/PropXlsName.h"
#include "engine/control/spreadsheet/ExcelBridge.h"
#include "engine/control/support/EngineMutex.h"
#include "engine/control/support/HostApplication.h"
#include "engine/control/typelib/ControlModule.h"
#include "engine/control/typelib/Registration.h"
#include "engine/excel/ExcelServer.h"
#include "engine/view/LayoutDevice.h"
#include "platform/ThreadEnd.h"

#define SHELTRA_EXPORT extern "C" __attribute__((visibility("default")))

namespace sheltra
{
namespace
{

struct ObjectMapEntry {
    const CLSID &clsid;
    ClassFactory factory;
};

// A host may fetch a factory on one thread and make objects with it on another, the main thread
// among them: each object made asks for the application too, on the thread that makes it.
template <CreateObjectFunction create> HRESULT CreateWithApplication(REFIID iid, void **object)
{
    try {
        EnsureApplication();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return create(iid, object);
}

ObjectMapEntry *ObjectMap()
{
    static ObjectMapEntry map[] = {
        {CLSID_Sheltra, ClassFactory(Module(), &CreateWithApplication<&SheltraControl::Create>)},
        {CLSID_PropXlsName, ClassFactory(Module(), &CreateWithApplication<&PropXlsName::Create>)},
        {CLSID_XlsFromVBA, ClassFactory(Module(), &CreateWithApplication<&CreateXlsFromVBA>)},
        {excel::CLSID_ExcelApplication, ClassFactory(excel::Module(), &excel::CreateApplication)},
    };
    return map;
}
constexpr int kObjectMapSize = 4;

// Loading changes no file: the clean-ups of earlier runs wait for a control (StartEngineUse).
__attribute__((constructor)) void Attach()
{
    CoInitialize(nullptr);
    // The workbook engine inside this library is its own copy: only the library can give it
    // the printers, and every process that loads it needs them for page setups.
    view::InstallPrinterHooks();
}

__attribute__((destructor)) void Detach()
{
    DetachEngine();
}

} // namespace
} // namespace sheltra

SHELTRA_EXPORT HRESULT DllCanUnloadNow()
{
    // The spreadsheet application's objects count on a module of their own.
    return sheltra::Module().CanUnloadNow() == S_OK && excel::Module().CanUnloadNow() == S_OK ? S_OK
                                                                                              : S_FALSE;
}

// Every COM host enters here, as a plain host enters through SheltraCreate: a host that has no
// application gets one, and windows nobody can answer are answered unseen for both alike.
SHELTRA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    try {
        sheltra::EnsureApplication();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    sheltra::ObjectMapEntry *map = sheltra::ObjectMap();
    for (int i = 0; i < sheltra::kObjectMapSize; ++i)
        if (map[i].clsid == clsid)
            return map[i].factory.QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

SHELTRA_EXPORT HRESULT DllRegisterServer()
{
    const std::string module = sheltra::ModulePath();
    if (module.empty())
        return E_UNEXPECTED;
    const registry::Status status = registry::Update([&](registry::Tree &tree) {
        const std::string before = registry::Serialize(tree);
        sheltra::RegisterScripts(tree.classesRoot, module);
        sheltra::RegisterTypeLibrary(tree.classesRoot, module);
        return registry::Serialize(tree) != before;
    });
    return status == registry::Ok ? S_OK : SELFREG_E_CLASS;
}

// A removal that cannot be written is reported, not passed off as done.
SHELTRA_EXPORT HRESULT DllUnregisterServer()
{
    const registry::Status status = registry::Update([&](registry::Tree &tree) {
        const std::string before = registry::Serialize(tree);
        sheltra::UnregisterScripts(tree.classesRoot);
        return registry::Serialize(tree) != before;
    });
    return status == registry::Ok ? S_OK : SELFREG_E_CLASS;
}

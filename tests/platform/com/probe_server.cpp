// A COM library that only shows it was loaded: its entries answer with results no refusal of
// the loader gives, so a test can tell "loaded and asked" from "not loaded".
#include "platform/com/ComTypes.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID, void **object)
{
    if (object)
        *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return S_FALSE;
}

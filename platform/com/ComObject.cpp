#include "platform/com/ComObject.h"

#include "platform/ThreadEnd.h"

HRESULT ClassFactory::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef()
{
    module_.Lock();
    return 2;
}

ULONG ClassFactory::Release()
{
    module_.Unlock();
    return 1;
}

// The one member here that runs code which may throw (an object that cannot be made): it answers
// a code instead, and what the object had made is given back as it unwinds.
HRESULT ClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    try {
        return create_(iid, object);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    if (lock)
        module_.Lock();
    else
        module_.Unlock();
    return S_OK;
}

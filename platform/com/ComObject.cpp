#include "platform/com/ComObject.h"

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

HRESULT ClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return create_(iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    if (lock)
        module_.Lock();
    else
        module_.Unlock();
    return S_OK;
}

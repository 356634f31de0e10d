// The COM plumbing every child object of the control shares: reference counting that holds
// the module, QueryInterface for its one dual interface and ISupportErrorInfo, and IDispatch
// over the interface's table.
#pragma once

#include "engine/control/InterfaceTables.h"
#include "engine/control/SheltraControl.h"

namespace sheltra
{

// Gives a child object its IUnknown, IDispatch and ISupportErrorInfo, using the interface it
// derives from and the table of that interface's members. SupportsErrorInfo is the answer
// InterfaceSupportsErrorInfo gives for every interface id.
template <class Interface, const InterfaceInfo &(*Table)(), HRESULT SupportsErrorInfo = S_OK>
class DispatchObject : public Interface, public ISupportErrorInfo
{
  public:
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown, IDispatch and the table's own interface id all return the same Interface
        // pointer, so identity checks through IUnknown agree.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == Table().iid)
            *object = static_cast<Interface *>(this);
        else if (iid == IID_ISupportErrorInfo)
            *object = static_cast<ISupportErrorInfo *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Each pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.Drop();
        // The last release deletes the object, so an object of this kind must be created with new.
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT *count) override
    {
        // A count of 0 offers no type information, so callers resolve names through GetIDsOfNames
        // against the table.
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, void **typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        return TableGetIDsOfNames(Table(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   UINT *argErr) override
    {
        return TableInvoke(Table(), static_cast<Interface *>(this), id, flags, params, result, excep, argErr);
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return SupportsErrorInfo; }

  protected:
    // Each object is counted against the module from construction until its last release.
    DispatchObject() : refs_(Module()) {}
    virtual ~DispatchObject() = default;

  private:
    ObjectRefCount refs_;
};

} // namespace sheltra

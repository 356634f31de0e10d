// The COM plumbing of an object whose one dual interface a table describes: reference counting
// that holds its module, QueryInterface for that interface (and for ISupportErrorInfo when the
// object answers for its errors), and IDispatch over the table.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/DispatchTable.h"

// `SupportsErrorInfo` is what InterfaceSupportsErrorInfo answers; E_NOINTERFACE offers no
// ISupportErrorInfo at all.
template <class Interface, const InterfaceInfo &(*Table)(), ComModule &(*OwnModule)(),
          HRESULT SupportsErrorInfo = S_OK>
class TableObject : public Interface, public ISupportErrorInfo
{
  public:
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == Table().iid)
            *object = static_cast<Interface *>(this);
        else if (iid == IID_ISupportErrorInfo && SupportsErrorInfo != E_NOINTERFACE)
            *object = static_cast<ISupportErrorInfo *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.Drop();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT *count) override
    {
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
    TableObject() : refs_(OwnModule()) {}
    virtual ~TableObject() = default;

  private:
    ObjectRefCount refs_;
};

// A host's printer object as the control's Printer property reads it: by the name of its
// DeviceName, which it answers with `device`, running `whenRead` (host code) as it does.
#pragma once

#include "platform/com/Variant.h"

#include <functional>
#include <string>

struct HostPrinter final : IDispatch {
    std::u16string device = u"NO-SUCH-QUEUE";
    std::function<void()> whenRead;

    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        static constexpr GUID kPrinter = {
            0x33AD4F31, 0x6699, 0x11CF, {0xB7, 0x0C, 0x00, 0xAA, 0x00, 0x60, 0xD3, 0x93}};
        *o = iid == IID_IUnknown || iid == IID_IDispatch || iid == kPrinter ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT *count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override
    {
        if (std::u16string(names[0]) != u"DeviceName")
            return DISP_E_UNKNOWNNAME;
        *ids = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override
    {
        if (whenRead)
            whenRead();
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(device.c_str());
        return S_OK;
    }
    // As a by-value argument of the Printer property.
    VARIANT AsArgument()
    {
        VARIANT object{};
        object.vt = VT_DISPATCH;
        object.pdispVal = this;
        return object;
    }
};

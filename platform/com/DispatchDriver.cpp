/*
 * Holds one reference to an IDispatch and turns a member name into its identifier before each
 * Invoke, keeping the exception code and text of the last call that failed with DISP_E_EXCEPTION.
 */
#include "platform/com/DispatchDriver.h"

#include <algorithm>

DispatchDriver::DispatchDriver(IDispatch *object) : object_(object)
{
    if (object_)
        object_->AddRef();
}

DispatchDriver::~DispatchDriver()
{
    if (object_)
        object_->Release();
}

HRESULT DispatchDriver::IdOf(std::string_view name, DISPID &id)
{
    if (!object_)
        return E_POINTER;
    std::u16string wide = WideFromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    // Only the member's name is passed, so id is the single result.
    return object_->GetIDsOfNames(IID_NULL, names, 1, 0x0400, &id);
}

HRESULT DispatchDriver::InvokeId(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT *result)
{
    if (!object_)
        return E_POINTER;
    // rgvarg holds arguments last first; reversing the copy lets callers list them in natural
    // order.
    std::reverse(args.begin(), args.end());
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put must name its value argument DISPID_PROPERTYPUT, the only named argument passed.
    DISPPARAMS params{args.data(), put ? &putId : nullptr, static_cast<UINT>(args.size()), put ? 1u : 0u};
    EXCEPINFO excep{};
    lastArgError_ = 0;
    const HRESULT hr = object_->Invoke(id, IID_NULL, 0x0400, flags, &params, result, &excep, &lastArgError_);
    if (hr == DISP_E_EXCEPTION) {
        lastScode_ = excep.scode;
        // The description is copied before the three strings the object allocated are freed.
        lastDescription_ = Utf8FromBstr(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
    }
    return hr;
}

HRESULT DispatchDriver::Call(std::string_view name, std::vector<VARIANT> args, VARIANT *result)
{
    DISPID id;
    const HRESULT hr = IdOf(name, id);
    // Method and get together let Call read a property as well as run a method.
    return FAILED(hr) ? hr : InvokeId(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), result);
}

HRESULT DispatchDriver::Get(std::string_view name, VARIANT *result, std::vector<VARIANT> args)
{
    DISPID id;
    const HRESULT hr = IdOf(name, id);
    return FAILED(hr) ? hr : InvokeId(id, DISPATCH_PROPERTYGET, std::move(args), result);
}

HRESULT DispatchDriver::Put(std::string_view name, const VARIANT &value)
{
    DISPID id;
    const HRESULT hr = IdOf(name, id);
    return FAILED(hr) ? hr : InvokeId(id, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

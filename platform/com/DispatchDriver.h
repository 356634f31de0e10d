// Calls an object's members by name through IDispatch, as a script host would: arguments in
// their natural order, the property-put convention, and the error text of a failed call.
#pragma once

#include "platform/com/Variant.h"

#include <string>
#include <vector>

class DispatchDriver
{
  public:
    explicit DispatchDriver(IDispatch *object);
    ~DispatchDriver();
    DispatchDriver(const DispatchDriver &) = delete;
    DispatchDriver &operator=(const DispatchDriver &) = delete;

    HRESULT IdOf(std::string_view name, DISPID &id);
    // `args` are not taken over; by-reference arguments carry changes back.
    HRESULT Call(std::string_view name, std::vector<VARIANT> args = {}, VARIANT *result = nullptr);
    HRESULT Get(std::string_view name, VARIANT *result, std::vector<VARIANT> args = {});
    HRESULT Put(std::string_view name, const VARIANT &value);
    HRESULT InvokeId(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT *result);

    // From the last call that failed with DISP_E_EXCEPTION: the member's own code and text.
    HRESULT LastScode() const { return lastScode_; }
    const std::string &LastDescription() const { return lastDescription_; }
    UINT LastArgError() const { return lastArgError_; }

  private:
    IDispatch *object_;
    HRESULT lastScode_ = S_OK;
    std::string lastDescription_;
    UINT lastArgError_ = 0;
};

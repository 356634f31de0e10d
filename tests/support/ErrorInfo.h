// The text a host reads in the error information a failed COM member left.
#pragma once

#include "platform/com/ComTypes.h"

#include <string>

// The description of the thread's error information, taken (the next call sees none); empty when
// there is none.
inline std::string takenErrorDescription()
{
    std::string described;
    if (IErrorInfo *info = nullptr; GetErrorInfo(0, &info) == S_OK && info) {
        BSTR text = nullptr;
        info->GetDescription(&text);
        described = Utf8FromBstr(text);
        SysFreeString(text);
        info->Release();
    }
    return described;
}

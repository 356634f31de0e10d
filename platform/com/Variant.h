// VARIANT with the types the report engine and its hosts pass, by value and by reference, and
// the argument blocks of IDispatch::Invoke.
#pragma once

#include "platform/com/ComTypes.h"

using VARTYPE = std::uint16_t;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0fff,
};

// Currency: a 64-bit integer counting ten-thousandths.
struct CY {
    std::int64_t int64;
};
using DATE = double;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        std::int64_t llVal;
        LONG lVal;
        std::uint8_t bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        std::int8_t cVal;
        USHORT uiVal;
        ULONG ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::uint8_t *pbVal;
        SHORT *piVal;
        LONG *plVal;
        float *pfltVal;
        double *pdblVal;
        VARIANT_BOOL *pboolVal;
        SCODE *pscode;
        CY *pcyVal;
        DATE *pdate;
        BSTR *pbstrVal;
        IUnknown **ppunkVal;
        IDispatch **ppdispVal;
        VARIANT *pvarVal;
        USHORT *puiVal;
        ULONG *pulVal;
        void *byref;
    };
};
using VARIANTARG = VARIANT;

struct DISPPARAMS {
    VARIANTARG *rgvarg;        // arguments, last one first
    DISPID *rgdispidNamedArgs; // ids of the named arguments at the front of rgvarg
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void *pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO *);
    SCODE scode;
};

void VariantInit(VARIANT *v);
// Frees what the variant owns (a string, an interface reference) and empties it. References
// (VT_BYREF) own nothing.
HRESULT VariantClear(VARIANT *v);
HRESULT VariantCopy(VARIANT *target, const VARIANT *source);
// Converts to `type` (never by reference), reading through references. Numbers convert among
// themselves with range checks (DISP_E_OVERFLOW), texts to and from numbers and Booleans as
// automation does; anything else is DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT *target, const VARIANT *source, WORD flags, VARTYPE type);

// Small makers for hosts and tests; the string form copies the text.
VARIANT MakeVariant(LONG value);
VARIANT MakeVariant(double value);
VARIANT MakeVariantBool(bool value);
VARIANT MakeVariant(std::string_view utf8);
VARIANT MakeVariantRef(VARTYPE type, void *target);
// The form COM gives an optional argument that the caller left out.
VARIANT MakeMissingArg();

// Holds a VARIANT and clears it when it goes.
class VariantHolder
{
  public:
    VariantHolder() { VariantInit(&v_); }
    explicit VariantHolder(const VARIANT &owned) : v_(owned) {}
    ~VariantHolder() { VariantClear(&v_); }
    VariantHolder(const VariantHolder &) = delete;
    VariantHolder &operator=(const VariantHolder &) = delete;
    VARIANT *operator&() { return &v_; }
    VARIANT &get() { return v_; }
    const VARIANT &get() const { return v_; }

  private:
    VARIANT v_;
};

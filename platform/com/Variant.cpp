/*
 * Manages VARIANT lifetime and conversion. VariantInit empties a variant; VariantClear frees the
 * string or interface it owns; VariantCopy duplicates strings and adds interface references.
 * VariantChangeType first follows references and refuses empty ones. It then turns the source into
 * a double, or into text for strings, and builds the requested type with range checks in a
 * separate result. Only on success is the old target cleared and overwritten, so on any error the
 * target is left as it was. The makers return freshly initialised variants.
 */
#include "platform/com/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{

// A reference to a reference to ... is followed this far and no further, so a chain that
// points back at itself ends in an error instead of a hang.
constexpr int kMaxReferenceDepth = 8;

// Follows VT_BYREF|VT_VARIANT links. It returns null for a null link or after 8 hops: a variant
// that points at itself returns null once depth reaches 8.
const VARIANT *Dereference(const VARIANT *v)
{
    for (int depth = 0; v && v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (depth >= kMaxReferenceDepth)
            return nullptr;
        v = v->pvarVal;
    }
    return v;
}

// The value of a plain or by-reference number, Boolean or date; false for anything else.
bool ReadNumber(const VARIANT &v, double &out)
{
    const bool ref = (v.vt & VT_BYREF) != 0;
    // A reference without a pointer is refused rather than read.
    if (ref && !v.byref)
        return false;
    switch (v.vt & VT_TYPEMASK) {
    case VT_EMPTY:
        // A plain empty value counts as 0; an empty by reference has nothing to read.
        if (ref)
            return false;
        out = 0;
        return true;
    case VT_I1:
        out = ref ? *static_cast<std::int8_t *>(v.byref) : v.cVal;
        return true;
    case VT_UI1:
        out = ref ? *v.pbVal : v.bVal;
        return true;
    case VT_I2:
        out = ref ? *v.piVal : v.iVal;
        return true;
    case VT_UI2:
        out = ref ? *v.puiVal : v.uiVal;
        return true;
    case VT_I4:
    case VT_INT:
        out = ref ? *v.plVal : v.lVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        out = ref ? *v.pulVal : v.ulVal;
        return true;
    case VT_I8:
        out = double(ref ? *static_cast<std::int64_t *>(v.byref) : v.llVal);
        return true;
    case VT_UI8:
        // The union has no unsigned 64-bit member, so the bits of llVal are read as unsigned.
        out = double(ref ? *static_cast<std::uint64_t *>(v.byref) : std::uint64_t(v.llVal));
        return true;
    case VT_R4:
        out = ref ? *v.pfltVal : v.fltVal;
        return true;
    case VT_R8:
        out = ref ? *v.pdblVal : v.dblVal;
        return true;
    case VT_DATE:
        out = ref ? *v.pdate : v.date;
        return true;
    case VT_CY:
        // Currency counts ten-thousandths: 25000 gives 2.5.
        out = double((ref ? *v.pcyVal : v.cyVal).int64) / 10000.0;
        return true;
    case VT_BOOL:
        out = ref ? *v.pboolVal : v.boolVal;
        return true;
    default:
        return false;
    }
}

bool ParseNumber(const std::string &text, double &out)
{
    // Case-insensitive: "true" and "TRUE" give -1, any spelling of "False" gives 0.
    if (::strcasecmp(text.c_str(), "True") == 0) {
        out = -1;
        return true;
    }
    if (::strcasecmp(text.c_str(), "False") == 0) {
        out = 0;
        return true;
    }
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    // Out-of-range magnitudes (ERANGE) and text with no number at the start are refused.
    out = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE)
        return false;
    // Trailing spaces and tabs are allowed; anything else fails: "12 " parses, "12x" does not.
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == 0;
}

std::string FormatNumber(double value)
{
    char text[64];
    // Fifteen significant digits: 0.1 prints as "0.1" and 1e20 as "1e+20".
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Automation rounds to the even neighbour when it makes a float into an integer.
bool ToInteger(double value, double low, double high, std::int64_t &out)
{
    // Under the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(value);
    // Written as a negation so that NaN, which fails both comparisons, is refused.
    if (!(rounded >= low && rounded <= high))
        return false;
    out = static_cast<std::int64_t>(rounded);
    return true;
}

} // namespace

void VariantInit(VARIANT *v)
{
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT *v)
{
    if (!v)
        return E_INVALIDARG;
    // Only strings and interface pointers are owned; by-reference types carry the VT_BYREF bit and
    // so never match these cases.
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    default:
        break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT *target, const VARIANT *source)
{
    if (!target || !source)
        return E_INVALIDARG;
    // Starts as a shallow copy, then takes its own string copy or interface reference. The target
    // is cleared only after that succeeds, so an out-of-memory failure leaves it intact.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal) {
        source->punkVal->AddRef();
    }
    VariantClear(target);
    *target = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT *target, const VARIANT *source, WORD, VARTYPE type)
{
    if (!target || !source)
        return E_INVALIDARG;
    source = Dereference(source);
    // A reference that points nowhere holds no value: refused before anything reads through it,
    // as ReadNumber refuses it.
    if (!source || ((source->vt & VT_BYREF) && !source->byref))
        return DISP_E_TYPEMISMATCH;
    // A by-reference source whose type matches is copied as the reference itself, not the value it
    // points to.
    if (type == VT_VARIANT || type == source->vt)
        return VariantCopy(target, source);
    VARIANT result;
    VariantInit(&result);
    result.vt = type;

    const VARTYPE from = source->vt & VT_TYPEMASK;
    const bool ref = (source->vt & VT_BYREF) != 0;
    // Null and error values convert to nothing, including the missing-argument form from
    // MakeMissingArg.
    if (from == VT_NULL || from == VT_ERROR)
        return DISP_E_TYPEMISMATCH;

    if (type == VT_DISPATCH || type == VT_UNKNOWN) {
        if (from != VT_DISPATCH && from != VT_UNKNOWN)
            return DISP_E_TYPEMISMATCH;
        IUnknown *object = ref ? *source->ppunkVal : source->punkVal;
        if (!object) {
            result.punkVal = nullptr;
        } else if (FAILED(object->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                 reinterpret_cast<void **>(&result.punkVal)))) {
            return DISP_E_TYPEMISMATCH;
        }
        VariantClear(target);
        *target = result;
        return S_OK;
    }

    double number = 0;
    bool isText = from == VT_BSTR;
    if (isText) {
        // Reaching a BSTR target here means the source is a BSTR by reference, since an identical
        // type was already copied above; the referenced text is copied through UTF-8.
        const std::string text = Utf8FromBstr(ref ? *source->pbstrVal : source->bstrVal);
        if (type == VT_BSTR) {
            result.bstrVal = BstrFromUtf8(text);
            VariantClear(target);
            *target = result;
            return S_OK;
        }
        if (!ParseNumber(text, number))
            return DISP_E_TYPEMISMATCH;
    } else if (!ReadNumber(*source, number)) {
        return DISP_E_TYPEMISMATCH;
    }

    std::int64_t whole = 0;
    switch (type) {
    case VT_BSTR:
        // Booleans become "True" or "False", empty becomes an empty string, and any other number
        // is formatted: 2.5 gives "2.5".
        if (from == VT_BOOL)
            result.bstrVal = BstrFromUtf8(number != 0 ? "True" : "False");
        else if (from == VT_EMPTY)
            result.bstrVal = SysAllocStringLen(nullptr, 0);
        else
            result.bstrVal = BstrFromUtf8(FormatNumber(number));
        break;
    case VT_BOOL:
        result.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_R8:
        result.dblVal = number;
        break;
    case VT_DATE:
        result.date = number;
        break;
    case VT_R4:
        if (std::fabs(number) > 3.402823466e38)
            return DISP_E_OVERFLOW;
        result.fltVal = static_cast<float>(number);
        break;
    case VT_CY:
        // The bound times 10000 is 9223372036854770000, which still fits in a signed 64-bit count.
        if (std::fabs(number) > 922337203685477.0)
            return DISP_E_OVERFLOW;
        // Rounded to the nearest ten-thousandth: 1.23456 becomes 12346.
        result.cyVal.int64 = static_cast<std::int64_t>(std::nearbyint(number * 10000.0));
        break;
    case VT_I1:
        if (!ToInteger(number, -128, 127, whole))
            return DISP_E_OVERFLOW;
        result.cVal = static_cast<std::int8_t>(whole);
        break;
    case VT_UI1:
        if (!ToInteger(number, 0, 255, whole))
            return DISP_E_OVERFLOW;
        result.bVal = static_cast<std::uint8_t>(whole);
        break;
    case VT_I2:
        if (!ToInteger(number, -32768, 32767, whole))
            return DISP_E_OVERFLOW;
        result.iVal = static_cast<SHORT>(whole);
        break;
    case VT_UI2:
        if (!ToInteger(number, 0, 65535, whole))
            return DISP_E_OVERFLOW;
        result.uiVal = static_cast<USHORT>(whole);
        break;
    case VT_I4:
    case VT_INT:
        // 2147483647.6 rounds to 2147483648, above the bound, so it overflows.
        if (!ToInteger(number, -2147483648.0, 2147483647.0, whole))
            return DISP_E_OVERFLOW;
        result.lVal = static_cast<LONG>(whole);
        break;
    case VT_UI4:
    case VT_UINT:
        if (!ToInteger(number, 0, 4294967295.0, whole))
            return DISP_E_OVERFLOW;
        result.ulVal = static_cast<ULONG>(whole);
        break;
    default:
        // Any other target, VT_I8 and VT_UI8 among them, is not converted.
        return DISP_E_BADVARTYPE;
    }
    VariantClear(target);
    *target = result;
    return S_OK;
}

VARIANT MakeVariant(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT MakeVariant(double value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

VARIANT MakeVariantBool(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT MakeVariant(std::string_view utf8)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The variant owns its copy of the text; clearing it frees the copy.
    v.bstrVal = BstrFromUtf8(utf8);
    return v;
}

VARIANT MakeVariantRef(VARTYPE type, void *target)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(type | VT_BYREF);
    // Owns nothing: clearing it leaves target alone, so target must outlive every use of the
    // variant.
    v.byref = target;
    return v;
}

VARIANT MakeMissingArg()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

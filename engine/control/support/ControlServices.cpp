#include "engine/control/support/ControlServices.h"

#include "engine/control/typelib/SheltraEnums.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace sheltra
{

// The pictures' bitmap files (ControlPictures.cpp, made by the build from engine/control/pictures).
struct EmbeddedFile {
    const std::uint8_t *data;
    std::size_t size;
};
extern const EmbeddedFile kControlPictures[];
extern const std::size_t kControlPicturesCount;

namespace
{

// References are followed this far: a VARIANT that refers to itself ends in a refusal.
constexpr int kMaxReferenceDepth = 8;

const VARIANT *Unwrap(const VARIANT &arg)
{
    const VARIANT *v = &arg;
    for (int depth = 0; v->vt == (VT_BYREF | VT_VARIANT); ++depth) {
        if (depth >= kMaxReferenceDepth || !v->pvarVal)
            return nullptr;
        v = v->pvarVal;
    }
    return v;
}

bool IsMissing(const VARIANT &v)
{
    return v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR;
}

struct PaperSize {
    int code;
    std::int16_t width, length;
};

// Codes 42, 44 and 47 to 75 have no entry. Code 12 is B4 as Japanese printers print it (JIS,
// 257 x 364 mm, as the print queues name it), not the 250 x 354 mm the code is sometimes given:
// a page laid out on the smaller paper would break where the printed one does not.
constexpr PaperSize kPaperSizes[] = {
    {1, 2159, 2794},   {2, 2159, 2794},  {3, 2794, 4318},  {4, 4318, 2794},  {5, 2159, 3556},
    {6, 1397, 2159},   {7, 1841, 2667},  {8, 2970, 4200},  {9, 2100, 2970},  {10, 2100, 2970},
    {11, 1480, 2100},  {12, 2570, 3640}, {13, 1820, 2570}, {14, 2159, 3302}, {15, 2150, 2750},
    {16, 2540, 3556},  {17, 2794, 4318}, {18, 2159, 2794}, {19, 984, 2254},  {20, 1047, 2413},
    {21, 1143, 2635},  {22, 1206, 2794}, {23, 1270, 2921}, {24, 4318, 5588}, {25, 5588, 8636},
    {26, 8636, 11176}, {27, 1100, 2200}, {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240},
    {31, 1140, 1620},  {32, 1140, 2290}, {33, 2500, 3530}, {34, 1760, 2500}, {35, 1760, 1250},
    {36, 1100, 2300},  {37, 984, 1905},  {38, 920, 1651},  {39, 3778, 2794}, {40, 2159, 3048},
    {41, 2159, 3302},  {43, 1000, 1480}, {45, 2540, 2794}, {46, 3810, 2794}, {76, 4200, 2970},
    {77, 2970, 2100},  {78, 2100, 1480},
};

const char kFileVersion[] = "1.0.0.0";

const PredefinedValue kObjectModeValues[] = {{"0 : Object", xlomObject}, {"1 : Control", xlomControl}};

} // namespace

std::string MakeTempFileName()
{
    return win::MakeTempName("SHR");
}

std::string FormatGuidText(const GUID &guid)
{
    return GuidText(guid);
}

int OptionalLongArg(const VARIANT &arg, LONG &out)
{
    const VARIANT *v = Unwrap(arg);
    if (!v)
        return errVariantLong;
    if (IsMissing(*v))
        return 0;
    const bool ref = (v->vt & VT_BYREF) != 0;
    if (ref && !v->byref)
        return errVariantLong;
    switch (v->vt & VT_TYPEMASK) {
    case VT_I2:
        out = ref ? *v->piVal : v->iVal;
        return 0;
    case VT_BOOL:
        out = ref ? *v->pboolVal : v->boolVal;
        return 0;
    case VT_UI2:
        out = ref ? *v->puiVal : v->uiVal;
        return 0;
    case VT_I4:
        out = ref ? *v->plVal : v->lVal;
        return 0;
    case VT_UI4:
        out = static_cast<LONG>(ref ? *v->pulVal : v->ulVal);
        return 0;
    case VT_R8: {
        const double d = std::trunc(ref ? *v->pdblVal : v->dblVal);
        if (!(d >= -2147483648.0 && d <= 2147483647.0))
            return errVariantLong; // no 32-bit value holds it
        out = static_cast<LONG>(d);
        return 0;
    }
    default:
        return errVariantLong;
    }
}

bool ArgGiven(const VARIANT &arg)
{
    const VARIANT *v = Unwrap(arg);
    return v && !IsMissing(*v);
}

int OptionalBoolArg(const VARIANT &arg, LONG &out)
{
    const VARIANT *v = Unwrap(arg);
    if (!v)
        return errVariantBool;
    if (IsMissing(*v))
        return 0;
    const bool ref = (v->vt & VT_BYREF) != 0;
    if (ref && !v->byref)
        return errVariantBool;
    switch (v->vt & VT_TYPEMASK) {
    case VT_I2:
        out = ref ? *v->piVal : v->iVal;
        return 0;
    case VT_BOOL:
        out = ref ? *v->pboolVal : v->boolVal;
        return 0;
    case VT_I4:
        out = ref ? *v->plVal : v->lVal;
        return 0;
    case VT_R8: {
        const double d = std::trunc(ref ? *v->pdblVal : v->dblVal);
        // Any value out of range is still true or false: nonzero stays nonzero.
        out = d == 0 ? 0 : (d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<LONG>(d) : -1);
        return 0;
    }
    default:
        return errVariantBool;
    }
}

int OptionalStringArg(const VARIANT &arg, BSTR &out)
{
    const VARIANT *v = Unwrap(arg);
    if (!v)
        return errVariantString;
    if (IsMissing(*v)) {
        out = nullptr;
        return 0;
    }
    BSTR text;
    if (v->vt == VT_BSTR)
        text = v->bstrVal;
    else if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal)
        text = *v->pbstrVal;
    else
        return errVariantString;
    out = SysAllocString(text); // up to the first NUL; a null string stays null
    return 0;
}

int OptionalDoubleArg(const VARIANT &arg, double &out)
{
    const VARIANT *v = Unwrap(arg);
    if (!v)
        return errVariantDouble;
    if (IsMissing(*v))
        return 0;
    const bool ref = (v->vt & VT_BYREF) != 0;
    if (ref && !v->byref)
        return errVariantDouble;
    switch (v->vt & VT_TYPEMASK) {
    case VT_I2:
        out = ref ? *v->piVal : v->iVal;
        return 0;
    case VT_BOOL:
        out = ref ? *v->pboolVal : v->boolVal;
        return 0;
    case VT_I4:
        out = ref ? *v->plVal : v->lVal;
        return 0;
    case VT_R4:
        out = ref ? *v->pfltVal : v->fltVal;
        return 0;
    case VT_R8:
        out = ref ? *v->pdblVal : v->dblVal;
        return 0;
    case VT_CY:
        out = static_cast<double>((ref ? *v->pcyVal : v->cyVal).int64) / 10000.0;
        return 0;
    default:
        return errVariantDouble;
    }
}

bool PaperSizeFromCode(int code, std::int16_t &width, std::int16_t &length)
{
    for (const PaperSize &p : kPaperSizes)
        if (p.code == code) {
            width = p.width;
            length = p.length;
            return true;
        }
    return false;
}

std::string GetModuleFileVersion(const ResourceTable &module)
{
    const auto version = LoadResourceCopy(module, 1, "VERSION");
    if (!version || version->empty())
        return {};
    const auto *text = reinterpret_cast<const char *>(version->data());
    return std::string(text, strnlen(text, version->size()));
}

const ResourceTable &EngineResources()
{
    static const struct Made {
        std::vector<ResourceEntry> entries{{"VERSION", 1, nullptr, kFileVersion, sizeof kFileVersion}};
        Made()
        {
            // A bitmap resource is its file without the file's own 14-byte header.
            const struct {
                const char *type;
                int id;
            } pictures[] = {{"BITMAP", 1}, {"ICON", 208}, {"BITMAP", 249}};
            for (std::size_t i = 0; i < std::size(pictures) && i < kControlPicturesCount; ++i) {
                const EmbeddedFile &file = kControlPictures[i];
                if (file.size > 14 && file.data[0] == 'B' && file.data[1] == 'M')
                    entries.push_back(
                        {pictures[i].type, pictures[i].id, nullptr, file.data + 14, file.size - 14});
            }
        }
    } made;
    static const ResourceTable table{made.entries.data(), made.entries.size()};
    return table;
}

namespace
{

struct HandedTables {
    std::mutex mutex;
    std::vector<const ResourceTable *> tables;
};

HandedTables &Handed()
{
    static HandedTables handed;
    return handed;
}

} // namespace

HostResources::HostResources(const ResourceTable *table) : table_(table)
{
    const std::lock_guard lock(Handed().mutex);
    Handed().tables.push_back(table);
}

HostResources::~HostResources()
{
    const std::lock_guard lock(Handed().mutex);
    auto &tables = Handed().tables;
    tables.erase(std::find(tables.begin(), tables.end(), table_));
}

const ResourceTable *ResourcesOfModule(HANDLE_PTR module)
{
    if (module == 0)
        return nullptr;
    {
        const std::lock_guard lock(Handed().mutex);
        for (const ResourceTable *table : Handed().tables)
            if (table && reinterpret_cast<HANDLE_PTR>(table) == module)
                return table;
    }
    return static_cast<const ResourceTable *>(
        win::ModuleSymbol(static_cast<std::uintptr_t>(module), "SheltraResources"));
}

const PredefinedValueTable &ObjectModeValues()
{
    static const PredefinedValueTable table{kObjectModeValues, std::size(kObjectModeValues)};
    return table;
}

void FillPredefinedStrings(const PredefinedValueTable &table, std::vector<std::u16string> &strings,
                           std::vector<DWORD> &cookies)
{
    strings.clear();
    cookies.clear();
    for (std::size_t i = 0; i < table.count; ++i) {
        strings.push_back(WideFromUtf8(table.entries[i].name));
        cookies.push_back(static_cast<DWORD>(table.entries[i].value));
    }
}

bool GetPredefinedName(const PredefinedValueTable &table, LONG value, BSTR *name)
{
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.entries[i].value == value) {
            *name = BstrFromUtf8(table.entries[i].name);
            return true;
        }
    return false;
}

} // namespace sheltra

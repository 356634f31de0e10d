/*
 * Gathers small services that the control's parts share, around three pieces of state. The VARIANT
 * readers all pass their argument through Unwrap first, then read the value by its type tag,
 * directly or through its pointer. The engine's resource table is built once, from the embedded
 * picture files and the version text. A registry of host-handed resource tables is guarded by one
 * mutex: HostResources adds its table while it lives, and ResourcesOfModule searches that registry
 * before asking the module for its exported table.
 */
#include "engine/control/support/ControlServices.h"

#include "engine/control/typelib/SheltraEnums.h"
#include "platform/fork/fork.h"
#include "platform/print/PaperTable.h"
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

// Follows only VT_BYREF|VT_VARIANT links, so a by-reference number such as VT_BYREF|VT_I4 ends the
// loop and its caller reads it. A null link answers null. So does a ninth link: a VARIANT whose
// pvarVal points at itself loops until depth reaches 8.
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

// An omitted optional argument reaches an automation member as VT_ERROR, so that tag counts as
// missing like VT_EMPTY and VT_NULL.
bool IsMissing(const VARIANT &v)
{
    return v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR;
}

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
    // A by-reference value with a null pointer is refused here, before any case reads through it.
    const bool ref = (v->vt & VT_BYREF) != 0;
    if (ref && !v->byref)
        return errVariantLong;
    switch (v->vt & VT_TYPEMASK) {
    case VT_I2:
        out = ref ? *v->piVal : v->iVal;
        return 0;
    case VT_BOOL:
        // A VARIANT true is -1, so a true Boolean reads as -1, not 1.
        out = ref ? *v->pboolVal : v->boolVal;
        return 0;
    case VT_UI2:
        out = ref ? *v->puiVal : v->uiVal;
        return 0;
    case VT_I4:
        out = ref ? *v->plVal : v->lVal;
        return 0;
    case VT_UI4:
        // An unsigned value above 2147483647 comes out negative under the cast, for example
        // 4294967295 as -1.
        out = static_cast<LONG>(ref ? *v->pulVal : v->ulVal);
        return 0;
    case VT_R8: {
        // Truncation goes toward zero, so 2.9 gives 2 and -2.9 gives -2. A NaN fails both
        // comparisons and is refused.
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
        // Truncation comes before the zero test, so 0.5 reads as false. 1e10 is out of range and
        // reads as -1.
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
        // A currency value is an integer scaled by 10000, so an int64 of 12345 gives 1.2345.
        out = static_cast<double>((ref ? *v->pcyVal : v->cyVal).int64) / 10000.0;
        return 0;
    default:
        return errVariantDouble;
    }
}

int RefuseUnholdable(std::initializer_list<double> numbers, double limit)
{
    // The first number that is not finite, or whose size passes the limit, refuses the whole call.
    // With the default HUGE_VAL limit, any finite number passes.
    for (const double n : numbers)
        if (!std::isfinite(n) || std::fabs(n) > limit)
            return errParam;
    return 0;
}

// The print layer's table: a page is laid out on the paper its code prints on.
bool PaperSizeFromCode(int code, std::int16_t &width, std::int16_t &length)
{
    // A code the print table gives no positive size for answers false, and width and length keep
    // the caller's defaults.
    const print::StandardPaper &paper = print::StandardPaperAt(code);
    if (paper.width <= 0 || paper.length <= 0)
        return false;
    width = static_cast<std::int16_t>(paper.width);
    length = static_cast<std::int16_t>(paper.length);
    return true;
}

std::string GetModuleFileVersion(const ResourceTable &module)
{
    const auto version = LoadResourceCopy(module, 1, "VERSION");
    if (!version || version->empty())
        return {};
    // strnlen bounds the text by the resource's size, so a version resource without a closing NUL
    // is cut at its end rather than read past it.
    const auto *text = reinterpret_cast<const char *>(version->data());
    return std::string(text, strnlen(text, version->size()));
}

const ResourceTable &EngineResources()
{
    // Built on the first call only, as a function-local static. The VERSION entry spans
    // kFileVersion together with its closing NUL.
    static const struct Made {
        std::vector<ResourceEntry> entries{{"VERSION", 1, nullptr, kFileVersion, sizeof kFileVersion}};
        Made()
        {
            // A bitmap resource is its file without the file's own 14-byte header.
            const struct {
                const char *type;
                int id;
            } pictures[] = {{"BITMAP", 1}, {"ICON", 208}, {"BITMAP", 249}};
            // The i-th embedded file becomes the i-th type and number, up to the shorter of the
            // two lists. A file that is 14 bytes or shorter, or does not start with "BM", is
            // skipped, so its resource is absent. A 1000-byte file yields a 986-byte entry
            // starting at offset 14.
            for (std::size_t i = 0; i < std::size(pictures) && i < kControlPicturesCount; ++i) {
                const EmbeddedFile &file = kControlPictures[i];
                if (file.size > 14 && file.data[0] == 'B' && file.data[1] == 'M')
                    entries.push_back(
                        {pictures[i].type, pictures[i].id, nullptr, file.data + 14, file.size - 14});
            }
        }
    } made;
    // Points into made.entries; both are statics of this function, made is constructed first, and
    // neither is changed afterwards.
    static const ResourceTable table{made.entries.data(), made.entries.size()};
    return table;
}

namespace
{

struct HandedTables {
    std::mutex mutex;
    forks::HeldAcrossForks<std::mutex> mutexAcrossForks{mutex, forks::Rank::hostResources};
    std::vector<const ResourceTable *> tables;
};

HandedTables &Handed()
{
    // Built on first use, so the registry exists before any HostResources or lookup touches it.
    static HandedTables handed;
    return handed;
}

} // namespace

HostResources::HostResources(const ResourceTable *table) : table_(table)
{
    const std::lock_guard lock(Handed().mutex);
    // Each construction adds one entry, so the same table handed twice is listed twice.
    Handed().tables.push_back(table);
}

HostResources::~HostResources()
{
    const std::lock_guard lock(Handed().mutex);
    auto &tables = Handed().tables;
    // Removes only the first entry equal to this object's table, leaving any other entry for the
    // same table listed.
    tables.erase(std::find(tables.begin(), tables.end(), table_));
}

const ResourceTable *ResourcesOfModule(HANDLE_PTR module)
{
    // A zero handle answers null without taking the lock or asking any module.
    if (module == 0)
        return nullptr;
    {
        const std::lock_guard lock(Handed().mutex);
        // A handed table matches only when its own address equals the handle, which is what
        // HostResources::Module returns. The handle is compared as a number, never read through.
        for (const ResourceTable *table : Handed().tables)
            if (table && reinterpret_cast<HANDLE_PTR>(table) == module)
                return table;
    }
    // Otherwise the handle is taken as a loaded module, and its exported "SheltraResources" symbol
    // is the table, or null when it has none.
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
    // Both outputs are cleared first, so they end as parallel lists in table order: strings[i]
    // names cookies[i].
    strings.clear();
    cookies.clear();
    for (std::size_t i = 0; i < table.count; ++i) {
        strings.push_back(WideFromUtf8(table.entries[i].name));
        cookies.push_back(static_cast<DWORD>(table.entries[i].value));
    }
}

bool GetPredefinedName(const PredefinedValueTable &table, LONG value, BSTR *name)
{
    // The first entry with the value wins, and name is left untouched when no entry has it.
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.entries[i].value == value) {
            *name = BstrFromUtf8(table.entries[i].name);
            return true;
        }
    return false;
}

} // namespace sheltra

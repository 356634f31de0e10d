// Small services of the report control that its rooms share: temporary names, class-id text,
// readers of optional VARIANT arguments, paper sizes, resources and the module's version, and
// the predefined values a property browser shows.
#pragma once

#include "engine/workbook/api/Resources.h"
#include "platform/com/Variant.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheltra
{

// A new empty file "SHRxxxxxx.tmp" in the engine's private folder (platform/win); its full path,
// or empty when no name could be made. Each call returns its own text, so a caller may keep it.
std::string MakeTempFileName();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with capital hex digits.
std::string FormatGuidText(const GUID &guid);

// Readers of an optional argument: 0, or the error number of a refused type (209 long, 210
// Boolean, 211 text, 212 double). A missing argument (VT_EMPTY, VT_NULL, VT_ERROR) answers 0 and
// leaves the output alone, except the text reader, which sets it to null. A VARIANT by reference
// is read through; a chain of references deeper than a few steps is refused like a wrong type.
int OptionalLongArg(const VARIANT &arg, LONG &out);
int OptionalBoolArg(const VARIANT &arg, LONG &out);
int OptionalStringArg(const VARIANT &arg, BSTR &out); // a new BSTR the caller frees
int OptionalDoubleArg(const VARIANT &arg, double &out);
// Whether an optional argument was given: read through its references, it is not missing.
bool ArgGiven(const VARIANT &arg);

// 34 (errParam) when one of the numbers is one no book or drawing can hold (not a number, an
// infinity, or beyond `limit` either way where the book keeps it in a field of fixed size), else
// 0: the members that take numbers refuse such a one before anything changes.
int RefuseUnholdable(std::initializer_list<double> numbers, double limit = HUGE_VAL);

// Width and length of a Windows paper code in tenths of a millimetre, as the print layer's table
// (platform/print/PaperTable.h) gives them; a code without a size there leaves both alone
// (callers set a default first) and answers false.
bool PaperSizeFromCode(int code, std::int16_t &width, std::int16_t &length);

// A module's compiled resources and copies of them (the workbook layer's, where the view reaches
// them too).
using wb::LoadResourceCopy;
using wb::ResourceEntry;
using wb::ResourceName;
using wb::ResourceTable;
// The FileVersion text of the module's version resource (type "VERSION", number 1), or empty.
std::string GetModuleFileVersion(const ResourceTable &module);
// The engine's own resources: the version, the toolbox picture (type "BITMAP", number 1), the
// viewer's icon ("ICON" 208: a device-independent bitmap whose magenta pixels are clear) and the
// toolbar picture ("BITMAP" 249), made by scripts/make-control-pictures.
const ResourceTable &EngineResources();

// The resources of the module a host names by `module` (StartEmbed's hInst): the table a loaded
// module exports as "SheltraResources" (laid out as sheltra_flat.h's SHELTRA_RESOURCE_TABLE), or
// the table a plain host hands in for the call under way (HostResources). Null for any other
// value: a handle is looked up, never read through.
const ResourceTable *ResourcesOfModule(HANDLE_PTR module);

// A plain host hands its resource table itself (sheltra_flat.h's SheltraStartEmbed): while this
// lives, Module() names it as a module handle does.
class HostResources
{
  public:
    explicit HostResources(const ResourceTable *table);
    ~HostResources();
    HostResources(const HostResources &) = delete;
    HostResources &operator=(const HostResources &) = delete;
    HANDLE_PTR Module() const { return reinterpret_cast<HANDLE_PTR>(table_); }

  private:
    const ResourceTable *table_;
};

// The values a property browser offers for a property, with their names.
struct PredefinedValue {
    const char *name;
    LONG value;
};
struct PredefinedValueTable {
    const PredefinedValue *entries;
    std::size_t count;
};
const PredefinedValueTable &ObjectModeValues();
// Wide copies of the names and the values, in table order.
void FillPredefinedStrings(const PredefinedValueTable &table, std::vector<std::u16string> &strings,
                           std::vector<DWORD> &cookies);
// The first name with that value as a new BSTR; false (nothing stored) when none has it.
bool GetPredefinedName(const PredefinedValueTable &table, LONG value, BSTR *name);

} // namespace sheltra

/*
 * Checks the Sheltra control's interface tables, its enumeration constants and the registry
 * entries it writes. The table tests walk each InterfaceInfo's members in order. They check that
 * slots count up from 7, that each binding's vtable slot equals the declared slot, and that a
 * member gets an invoker exactly when every parameter has an automation type, in which case its
 * arity matches the parameter count. The registration tests build an in-memory registry::Key tree
 * with RegisterScripts and RegisterTypeLibrary and read values back through the Default helper.
 * They also check that UnregisterScripts removes program and class keys while type library and
 * interface keys stay.
 */
#include "engine/control/typelib/InterfaceTables.h"
#include "engine/control/typelib/Registration.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/excel/ExcelServer.h"

#include "platform/gdi/picture.h"

#include <gtest/gtest.h>
#include <set>

namespace KESMAR_UNITY_ID
{
namespace
{

using sheltra::ISheltraTable;

// Member i must sit in slot 7 + i, so 66 members end at slot 72. The arity check applies only
// where an invoker exists, since vtable-only members carry none.
TEST(InterfaceTables, ISheltraHasItsMembersInSlots7To72BoundToTheirDeclaration)
{
    const InterfaceInfo &t = ISheltraTable();
    ASSERT_EQ(t.members.size(), 66u);
    for (size_t i = 0; i < t.members.size(); ++i) {
        const MemberInfo &m = t.members[i];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.slot, static_cast<int>(7 + i));
        EXPECT_EQ(m.binding.vtableSlot, m.slot);
        if (m.binding.invoke) {
            EXPECT_EQ(static_cast<size_t>(m.binding.arity), m.params.size());
        }
    }
    // Dispids do not follow slot order, so a few are pinned by name. FindMember's result is
    // dereferenced without a check, so a missing name breaks the test rather than failing one
    // expectation.
    EXPECT_EQ(FindMember(t, "StartFile")->dispid, 0x60020017);
    EXPECT_EQ(FindMember(t, "FileName")->dispid, 100);
    EXPECT_EQ(FindMember(t, "Dummy")->dispid, 0x60020041);
    EXPECT_EQ(FindMember(t, "About")->dispid, -552);
}

TEST(InterfaceTables, EachChildTableHasItsCountInConsecutiveSlotsBoundToItsDeclaration)
{
    // Binds a reference to each accessor's table instead of copying it.
    struct Expected {
        const InterfaceInfo &table;
        size_t members;
    };
    const std::vector<Expected> expected = {
        {sheltra::IXlsStartTable(), 3},   {sheltra::IXlsCellTable(), 6},
        {sheltra::IXlsAttrTable(), 21},   {sheltra::IXlsOutTable(), 6},
        {sheltra::IXlsPageTable(), 3},    {sheltra::IXlsPageAttrTable(), 8},
        {sheltra::IXlsOptionTable(), 33}, {sheltra::IXlsPrinterTable(), 6},
        {sheltra::IXlsSaveTable(), 2},    {sheltra::IXlsFromVBATable(), 17},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.table.name);
        ASSERT_EQ(e.table.members.size(), e.members);
        for (size_t i = 0; i < e.table.members.size(); ++i) {
            const MemberInfo &m = e.table.members[i];
            SCOPED_TRACE(m.name);
            EXPECT_EQ(m.slot, static_cast<int>(7 + i));
            EXPECT_EQ(m.binding.vtableSlot, m.slot);
            // A member counts as automation-capable only when none of its parameters is
            // VT_NOAUTOMATION. A member with no parameters is therefore capable and must have an
            // invoker.
            bool automation = true;
            for (const ParamInfo &p : m.params)
                automation = automation && p.type != VT_NOAUTOMATION;
            EXPECT_EQ(m.binding.invoke != nullptr, automation);
            if (m.binding.invoke) {
                EXPECT_EQ(static_cast<size_t>(m.binding.arity), m.params.size());
            }
        }
    }
    EXPECT_EQ(FindMember(sheltra::IXlsAttrTable(), "Box")->dispid, 620);
    EXPECT_EQ(FindMember(sheltra::IXlsOptionTable(), "ViewMinimizeBox")->dispid, 316);
}

TEST(InterfaceTables, MembersWithoutAnAutomationFormHaveNoInvoker)
{
    // Collects the names left without an invoker, so the exact fifteen vtable-only members are
    // compared, not just how many there are.
    std::set<std::string> vtableOnly;
    for (const MemberInfo &m : ISheltraTable().members) {
        bool automation = true;
        for (const ParamInfo &p : m.params)
            automation = automation && p.type != VT_NOAUTOMATION;
        EXPECT_EQ(m.binding.invoke != nullptr, automation) << m.name;
        if (!automation)
            vtableOnly.insert(m.name);
    }
    EXPECT_EQ(vtableOnly,
              (std::set<std::string>{"SetOnErrorProc", "SetOnProgressProc", "Parent", "SetProgress",
                                     "StartEmbed", "PageBegin", "OutFile", "OutDoPrint", "SetPrinter",
                                     "GetXlsView", "GetXlsObject", "GetXlsCell", "GetXlsOption",
                                     "GetXlsCanvas", "GetXlsPrinter"}));
}

TEST(InterfaceTables, EventsAndLibraryList)
{
    const InterfaceInfo &events = sheltra::SheltraEventsTable();
    // The event table must be a dispinterface with exactly two members, whose dispids are 150 and
    // 151 in that order.
    EXPECT_TRUE(events.dispinterface);
    ASSERT_EQ(events.members.size(), 2u);
    EXPECT_EQ(events.members[0].dispid, 150);
    EXPECT_EQ(events.members[1].dispid, 151);
    EXPECT_EQ(sheltra::LibraryInterfaces().size(), 15u);
    // Fifteen interface ids plus three class ids and the library id reach 19 only if no two
    // coincide, because the set drops duplicates.
    std::set<std::string> ids;
    for (const auto &i : sheltra::LibraryInterfaces())
        ids.insert(GuidText(i.iid));
    ids.insert(GuidText(CLSID_Sheltra));
    ids.insert(GuidText(CLSID_PropXlsName));
    ids.insert(GuidText(CLSID_XlsFromVBA));
    ids.insert(GuidText(LIBID_Report));
    EXPECT_EQ(ids.size(), 19u); // every identifier its own
}

TEST(Enumerations, EqualValuesAreAllPresent)
{
    // Several constants from different enums share the value 0, so each name is checked with its
    // value rather than assuming values are unique. Larger values are written as index times step,
    // for example 24 * 16384 = 393216.
    EXPECT_EQ(SHELTRA_ENUM_COUNT, 29);
    EXPECT_EQ(aatNone, 0);
    EXPECT_EQ(aasSmall, 0);
    EXPECT_EQ(aasShort, 0);
    EXPECT_EQ(agbVariation1, 0);
    EXPECT_EQ(errPrintEnd, 223);
    EXPECT_EQ(lsMidChains, 13 * 16777216);
    EXPECT_EQ(aptPattern24, 24 * 16384);
    EXPECT_EQ(agdSapphire, 24 * 16777216);
    EXPECT_EQ(xzHeightFit, -3);
}

// Returns the string stored under name at path below root, or a marker text naming whether the key
// or the value was missing, so a failing row shows what was absent. The empty name selects the
// key's default value, and std::get throws if that value holds something other than a string.
std::string Default(const registry::Key &root, const std::string &path, const char *name = "")
{
    const registry::Key *key = root.Find(path);
    if (!key)
        return "<no key>";
    auto it = key->values.find(name);
    return it == key->values.end() ? "<no value>" : std::get<std::string>(it->second);
}

TEST(Registration, WritesTheScriptsAndTheTypeLibrary)
{
    registry::Key root;
    // Both registration calls write into the same tree, and the rows below mix entries from each.
    sheltra::RegisterScripts(root, "/opt/k/libSheltra.so");
    sheltra::RegisterTypeLibrary(root, "/opt/k/libSheltra.so");
    const std::string c = "CLSID\\" + GuidText(CLSID_Sheltra);
    struct Row {
        std::string key;
        const char *name;
        std::string value;
    };
    const std::vector<Row> rows = {
        {"Sheltra.Sheltra", "", "Sheltra Class"},
        {"Sheltra.Sheltra\\CLSID", "", GuidText(CLSID_Sheltra)},
        {"Sheltra.Sheltra.1\\CurVer", "", "Sheltra.Sheltra"},
        {c, "", "Sheltra Class"},
        {c + "\\ProgID", "", "Sheltra.Sheltra"},
        {c + "\\VersionIndependentProgID", "", "Sheltra.Sheltra.1"},
        {c + "\\InprocServer32", "", "/opt/k/libSheltra.so"},
        {c + "\\InprocServer32", "ThreadingModel", "Both"},
        {c + "\\ToolboxBitmap32", "", "/opt/k/libSheltra.so, 1"},
        {c + "\\MiscStatus", "", "0"},
        {c + "\\MiscStatus\\1", "", "131473"},
        {c + "\\Verb\\0", "", "&About,0,2"},
        {c + "\\TypeLib", "", GuidText(LIBID_Report)},
        {c + "\\Version", "", "1.0"},
        {"PropXlsName.PropXlsName.1\\CLSID", "", GuidText(CLSID_PropXlsName)},
        {"PropXlsName.PropXlsName\\CurVer", "", "PropXlsName.PropXlsName.1"},
        {"CLSID\\" + GuidText(CLSID_PropXlsName) + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"Sheltra.XlsFromVBA\\CLSID", "", GuidText(CLSID_XlsFromVBA)},
        {"CLSID\\" + GuidText(CLSID_XlsFromVBA) + "\\VersionIndependentProgID", "", "Sheltra.XlsFromVBA.1"},
        {"TypeLib\\" + GuidText(LIBID_Report) + "\\1.0", "", "Report"},
        {"Interface\\" + GuidText(IID_ISheltra), "", "ISheltra"},
        {"Interface\\" + GuidText(IID_ISheltra) + "\\TypeLib", "Version", "1.0"},
        {"Interface\\" + GuidText(IID_IPicture), "", "IPicture"},
        {"Interface\\" + GuidText(IID_IViewObject), "", "IViewObject"},
        {"Excel.Application\\CLSID", "", GuidText(excel::CLSID_ExcelApplication)},
        {"Excel.Application.8\\CLSID", "", GuidText(excel::CLSID_ExcelApplication)},
        {"CLSID\\" + GuidText(excel::CLSID_ExcelApplication) + "\\InprocServer32", "",
         "/opt/k/libSheltra.so"},
        {"CLSID\\" + GuidText(excel::CLSID_ExcelApplication) + "\\ProgID", "", "Excel.Application.8"},
    };
    // The extra stream output names the key and value name of any row that differs.
    for (const Row &r : rows)
        EXPECT_EQ(Default(root, r.key, r.name), r.value) << r.key << " " << r.name;
    // These class subkeys only need to exist and carry no values.
    for (const char *empty : {"\\Programmable", "\\Control", "\\Insertable"})
        EXPECT_NE(root.Find(c + empty), nullptr) << empty;
    // The library's fifteen interfaces and the picture interfaces Draw's walk looks for.
    EXPECT_EQ(root.Find("Interface")->subkeys.size(), 15u + PictureInterfaces().size());
}

TEST(Registration, ReplacedKeysLoseStaleEntriesAndRemovalKeepsClsidAndTypeLib)
{
    registry::Key root;
    const std::string c = "CLSID\\" + GuidText(CLSID_Sheltra);
    // Seeds a stray subkey under the class key and an unrelated class id. The first shows
    // registration replaces the whole class key; the second shows unregistration spares other
    // CLSID entries.
    root.Make(c + "\\Stale").values[""] = std::string("old");
    root.Make("CLSID\\{00000000-0000-0000-0000-000000000001}");
    sheltra::RegisterScripts(root, "/a");
    EXPECT_EQ(root.Find(c + "\\Stale"), nullptr);
    // Registers the type library before unregistering so the later checks can show its keys
    // survive UnregisterScripts.
    sheltra::RegisterTypeLibrary(root, "/a");
    sheltra::UnregisterScripts(root);
    for (const char *gone :
         {"Sheltra.Sheltra", "Sheltra.Sheltra.1", "PropXlsName.PropXlsName", "PropXlsName.PropXlsName.1",
          "Sheltra.XlsFromVBA", "Sheltra.XlsFromVBA.1", "Excel.Application", "Excel.Application.8"})
        EXPECT_EQ(root.Find(gone), nullptr) << gone;
    // The class key itself is removed, while the TypeLib and Interface keys written by
    // RegisterTypeLibrary remain.
    EXPECT_EQ(root.Find(c), nullptr);
    EXPECT_NE(root.Find("CLSID\\{00000000-0000-0000-0000-000000000001}"), nullptr);
    EXPECT_NE(root.Find("TypeLib\\" + GuidText(LIBID_Report)), nullptr);
    EXPECT_NE(root.Find("Interface\\" + GuidText(IID_ISheltra)), nullptr);
}

} // namespace
} // namespace KESMAR_UNITY_ID

/*
 * The registry entries of the engine's four in-process classes (the control, its property page,
 * the bridge and the spreadsheet application) and of its type library are written into, or removed
 * from, a registry::Key tree. Each class is a script of entries that Scripts builds afresh;
 * RegisterScripts walks them in order, making keys and putting the module path where %MODULE%
 * stands, and UnregisterScripts walks the same scripts to remove them. ModulePath supplies that
 * path from the shared object this code is loaded from.
 */
#include "engine/control/typelib/Registration.h"

#include "engine/control/typelib/InterfaceTables.h"
#include "engine/excel/ExcelServer.h"
#include "platform/gdi/picture.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

namespace sheltra
{

namespace
{

// Bits combined in ScriptEntry::flags.
enum EntryFlag : unsigned {
    Plain = 0,
    Replaced = 1, // deleted with everything below it before it is written
    NoRemove = 2, // kept on removal (the CLSID key)
};

// One key of a script, with its default value or one named value; `value` null: the key only.
struct ScriptEntry {
    std::string key;
    // The name "" stands for the key's default value.
    const char *valueName;
    std::string value;
    unsigned flags;
    // False for a key-only entry, whose values are left as they are.
    bool hasValue;
};

ScriptEntry KeyOnly(std::string key, unsigned flags = Plain)
{
    return {std::move(key), "", {}, flags, false};
}

// The name defaults to the default value; ThreadingModel is the one named value the scripts set.
ScriptEntry Value(std::string key, std::string value, unsigned flags = Plain, const char *name = "")
{
    return {std::move(key), name, std::move(value), flags, true};
}

// Stands for the module path until registration expands it, as in "%MODULE%, 1" for the toolbox
// bitmap.
const char *const kModule = "%MODULE%";

std::vector<ScriptEntry> ControlScript()
{
    const std::string id = GuidText(CLSID_Sheltra);
    const std::string c = "CLSID\\" + id;
    // Order matters: the Replaced class key is removed and rewritten before its subkeys are made.
    // InprocServer32 is listed twice, once for its default value and once for ThreadingModel.
    return {
        Value("Sheltra.Sheltra", "Sheltra Class"),
        Value("Sheltra.Sheltra\\CLSID", id),
        Value("Sheltra.Sheltra.1", "Sheltra Class"),
        Value("Sheltra.Sheltra.1\\CurVer", "Sheltra.Sheltra"),
        KeyOnly("CLSID", NoRemove),
        Value(c, "Sheltra Class", Replaced),
        Value(c + "\\ProgID", "Sheltra.Sheltra"),
        Value(c + "\\VersionIndependentProgID", "Sheltra.Sheltra.1"),
        KeyOnly(c + "\\Programmable", Replaced),
        KeyOnly(c + "\\Control", Replaced),
        KeyOnly(c + "\\Insertable", Replaced),
        Value(c + "\\InprocServer32", kModule),
        Value(c + "\\InprocServer32", "Both", Plain, "ThreadingModel"),
        Value(c + "\\ToolboxBitmap32", std::string(kModule) + ", 1", Replaced),
        Value(c + "\\MiscStatus", "0"),
        Value(c + "\\MiscStatus\\1", "131473"),
        Value(c + "\\Verb\\0", "&About,0,2"),
        Value(c + "\\TypeLib", GuidText(LIBID_Report)),
        Value(c + "\\Version", "1.0"),
    };
}

std::vector<ScriptEntry> PropertyPageScript()
{
    const std::string id = GuidText(CLSID_PropXlsName);
    const std::string c = "CLSID\\" + id;
    return {
        Value("PropXlsName.PropXlsName.1", "PropXlsName Class"),
        Value("PropXlsName.PropXlsName.1\\CLSID", id),
        Value("PropXlsName.PropXlsName", "PropXlsName Class"),
        Value("PropXlsName.PropXlsName\\CurVer", "PropXlsName.PropXlsName.1"),
        KeyOnly("CLSID", NoRemove),
        Value(c, "PropXlsName Class", Replaced),
        KeyOnly(c + "\\Programmable", Replaced),
        Value(c + "\\InprocServer32", kModule),
        Value(c + "\\InprocServer32", "Apartment", Plain, "ThreadingModel"),
    };
}

std::vector<ScriptEntry> BridgeScript()
{
    const std::string id = GuidText(CLSID_XlsFromVBA);
    const std::string c = "CLSID\\" + id;
    return {
        Value("Sheltra.XlsFromVBA", "XlsFromVBA Class"),
        Value("Sheltra.XlsFromVBA\\CLSID", id),
        Value("Sheltra.XlsFromVBA.1", "XlsFromVBA Class"),
        Value("Sheltra.XlsFromVBA.1\\CurVer", "Sheltra.XlsFromVBA"),
        KeyOnly("CLSID", NoRemove),
        Value(c, "XlsFromVBA Class", Replaced),
        Value(c + "\\ProgID", "Sheltra.XlsFromVBA"),
        Value(c + "\\VersionIndependentProgID", "Sheltra.XlsFromVBA.1"),
        KeyOnly(c + "\\Programmable", Replaced),
        Value(c + "\\InprocServer32", kModule),
        Value(c + "\\InprocServer32", "Apartment", Plain, "ThreadingModel"),
    };
}

// The spreadsheet application the engine serves itself, in process, under the names a client
// starts and probes it by.
std::vector<ScriptEntry> SpreadsheetScript()
{
    // Ids and names come from the spreadsheet server, so these keys follow whatever it declares.
    const std::string id = GuidText(excel::CLSID_ExcelApplication);
    const std::string c = "CLSID\\" + id;
    const std::string progId = excel::kProgId, versioned = excel::kVersionedProgId;
    return {
        Value(progId, "Microsoft Excel Application"),
        Value(progId + "\\CLSID", id),
        Value(progId + "\\CurVer", versioned),
        Value(versioned, "Microsoft Excel Application"),
        Value(versioned + "\\CLSID", id),
        KeyOnly("CLSID", NoRemove),
        Value(c, "Microsoft Excel Application", Replaced),
        Value(c + "\\ProgID", versioned),
        Value(c + "\\VersionIndependentProgID", progId),
        KeyOnly(c + "\\Programmable", Replaced),
        Value(c + "\\InprocServer32", kModule),
        Value(c + "\\InprocServer32", "Apartment", Plain, "ThreadingModel"),
    };
}

// Built anew on each call, so registration and removal walk the same entries in the same order.
std::vector<std::vector<ScriptEntry>> Scripts()
{
    return {ControlScript(), PropertyPageScript(), BridgeScript(), SpreadsheetScript()};
}

// Replaces every %MODULE%: e.g. "%MODULE%, 1" with "/lib/a.so" gives "/lib/a.so, 1". The search
// resumes after the inserted path, so a path containing %MODULE% is not expanded again.
std::string Expand(const std::string &text, const std::string &module)
{
    std::string out = text;
    for (size_t at = out.find(kModule); at != std::string::npos; at = out.find(kModule, at + module.size()))
        out.replace(at, std::strlen(kModule), module);
    return out;
}

} // namespace

void RegisterScripts(registry::Key &root, const std::string &modulePath)
{
    for (const auto &script : Scripts())
        for (const ScriptEntry &e : script) {
            // A Replaced key is removed first, so subkeys and values it already held do not
            // survive.
            if (e.flags & Replaced)
                root.Remove(e.key);
            registry::Key &key = root.Make(e.key);
            // Key-only entries leave the key's values as they are.
            if (e.hasValue)
                key.values[e.valueName] = Expand(e.value, modulePath);
        }
}

void UnregisterScripts(registry::Key &root)
{
    for (const auto &script : Scripts())
        for (const ScriptEntry &e : script) {
            // The CLSID key is never removed, since every class's key lives under it.
            if (e.flags & NoRemove)
                continue;
            // A class's own key goes whole; the identifiers' keys go with their subkeys.
            const bool topOfScript = e.key.find('\\') == std::string::npos;
            // Plain subkeys go with the key above them: CLSID\{id}\InprocServer32 goes when the
            // Replaced CLSID\{id} is removed, and Sheltra.Sheltra\CLSID with the top-level
            // Sheltra.Sheltra.
            if (topOfScript || (e.flags & Replaced))
                root.Remove(e.key);
        }
}

// Nothing here is removed first, and UnregisterScripts touches none of these keys.
void RegisterTypeLibrary(registry::Key &root, const std::string &modulePath)
{
    const std::string libid = GuidText(LIBID_Report);
    registry::Key &version = root.Make("TypeLib\\" + libid + "\\1.0");
    version.values[""] = std::string("Report");
    // The library's file is entered under locale 0 and the platform key linux64.
    version.Make("0\\linux64").values[""] = modulePath;
    version.Make("FLAGS").values[""] = std::string("0");
    version.Make("HELPDIR").values[""] = std::filesystem::path(modulePath).parent_path().string();
    for (const LibraryInterface &i : LibraryInterfaces()) {
        registry::Key &key = root.Make("Interface\\" + GuidText(i.iid));
        key.values[""] = std::string(i.name);
        // The automation marshallers of dispinterfaces and of dual interfaces.
        key.Make("ProxyStubClsid32").values[""] =
            std::string(i.dispinterface ? "{00020420-0000-0000-C000-000000000046}"
                                        : "{00020424-0000-0000-C000-000000000046}");
        registry::Key &typeLib = key.Make("TypeLib");
        typeLib.values[""] = libid;
        typeLib.values["Version"] = std::string("1.0");
    }
    // The picture interfaces the system would list anyway: the canvas looks for them among the
    // registered interfaces when it asks an object for its picture.
    for (const PictureInterface &i : PictureInterfaces())
        root.Make("Interface\\" + GuidText(i.iid)).values[""] = std::string(i.name);
}

// dladdr on this function's own address names the shared object that holds it rather than the host
// program; an empty string when it cannot.
std::string ModulePath()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void *>(&ModulePath), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // When realpath fails, the name dladdr gave is returned as it stands.
    if (!::realpath(info.dli_fname, resolved))
        return info.dli_fname;
    return resolved;
}

} // namespace sheltra

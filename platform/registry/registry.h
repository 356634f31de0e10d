// The registry of this system: the classes root (HKCR) and the user's own keys (HKCU), kept in
// one per-user file. The report engine registers its classes here and the COM layer finds them
// here, as both did in the system registry.
//
// Key paths are names joined by '\' below a hive ("CLSID\{...}\InprocServer32"); key and value
// names match without regard to case and keep the spelling they were first written with. The
// value named "" is a key's default value. Values are strings or 32-bit numbers.
//
// Readers see the file as it was at their call. Every change is one locked step: the file is
// read again under an exclusive lock, changed, written to a temporary file that is flushed and
// renamed over it, so concurrent writers never lose each other's keys and readers never see half
// a file. The file is `$KESMAR_REGISTRY` when that is set (tests), else
// `$XDG_CONFIG_HOME/kesmar/registry` (or `~/.config/kesmar/registry`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace registry
{

enum class Hive { ClassesRoot, CurrentUser };

// Win32-style results, so that callers that report registry failures keep their numbers.
enum Status : long {
    Ok = 0,
    NotFound = 2,     // ERROR_FILE_NOT_FOUND: no such key or value
    AccessDenied = 5, // the file cannot be written
    WriteFault = 29,  // ERROR_WRITE_FAULT: the file could not be read or replaced
};

using Value = std::variant<std::string, std::uint32_t>;

struct NoCaseLess {
    bool operator()(const std::string &a, const std::string &b) const;
};

// One key with everything below it. Names of subkeys and values are the map keys.
struct Key {
    std::map<std::string, Key, NoCaseLess> subkeys;
    std::map<std::string, Value, NoCaseLess> values;

    // nullptr when the path (relative to this key) does not exist.
    const Key *Find(std::string_view path) const;
    Key *Find(std::string_view path);
    // Makes every missing key along the path.
    Key &Make(std::string_view path);
    // Removes the key at path with its subtree; false when it was not there.
    bool Remove(std::string_view path);
};

// The whole registry as read from the file at one moment.
struct Tree {
    Key classesRoot;
    Key currentUser;
    // The file, every folder above it and every link on the way are this user's or root's and
    // no one else may change them (files::TrustOfPath, the check a library passes before it is
    // loaded). Only then may a library path read from it be loaded.
    bool trusted = false;
    // Why it is not trusted: the entry at fault and what is wrong with it.
    std::string distrust;

    Key &Root(Hive hive) { return hive == Hive::ClassesRoot ? classesRoot : currentUser; }
    const Key &Root(Hive hive) const { return hive == Hive::ClassesRoot ? classesRoot : currentUser; }
};

std::string FilePath();

// The current contents. A missing file reads as an empty registry; an unreadable or damaged one
// too, with `status` (when given) set to WriteFault.
Tree Read(Status *status = nullptr);

// Changes the registry in one locked, atomic step. `change` edits the freshly read tree and
// answers whether anything is to be written; a change that answers false writes nothing.
Status Update(const std::function<bool(Tree &)> &change);

// Whether this process may change the file (it, or its folder when it is missing, is writable).
bool Writable();

// Single-step conveniences over Read and Update.
std::optional<Value> QueryValue(Hive hive, std::string_view keyPath, std::string_view name);
std::optional<std::string> QueryString(Hive hive, std::string_view keyPath, std::string_view name);
Status SetValue(Hive hive, std::string_view keyPath, std::string_view name, const Value &value);
Status DeleteValue(Hive hive, std::string_view keyPath, std::string_view name);
Status DeleteTree(Hive hive, std::string_view keyPath);

// The file's text form, exposed for the round-trip tests.
std::string Serialize(const Tree &tree);
bool Parse(std::string_view text, Tree &tree);

} // namespace registry

// What registration enters below the classes root: the three class scripts (the control, the
// property page, the bridge object) and the type library with its interfaces. Registration
// replaces the keys it marks, so running it twice changes nothing; removal deletes the
// scripts' keys but keeps the CLSID key itself and the type library's entries.
#pragma once

#include "platform/registry/registry.h"

#include <string>

namespace sheltra
{

void RegisterScripts(registry::Key &classesRoot, const std::string &modulePath);
void RegisterTypeLibrary(registry::Key &classesRoot, const std::string &modulePath);
void UnregisterScripts(registry::Key &classesRoot);

// The full path of the library holding this code (the "%MODULE%" of the scripts).
std::string ModulePath();

} // namespace sheltra

/*
 * Reads the registered interface ids once from the classes root, then walks through those that an
 * object answers through QueryInterface. A listed name that starts with '/' is kept without the
 * slash, and any other is kept empty. Next skips every entry that does not parse as a GUID.
 */
#include "engine/control/InterfaceCatalog.h"

#include "engine/control/RegistryKey.h"

namespace sheltra
{

InterfaceCatalog::InterfaceCatalog()
{
    RegistryKey key(registry::Hive::ClassesRoot);
    if (!key.Open("/Interface"))
        return;
    key.EnumNext(1);
    while (const char *name = key.EnumNext(0))
        entries_.push_back(name[0] == '/' ? std::string(name + 1) : std::string());
    key.Close();
}

void InterfaceCatalog::SetObject(IUnknown *object)
{
    object_ = object;
    position_ = -1;
}

int InterfaceCatalog::Next()
{
    while (++position_ < static_cast<long>(entries_.size())) {
        IID iid;
        if (!GuidFromText(entries_[position_], iid))
            continue; // only registered interface ids count
        if (!object_) {
            current_ = iid;
            return 1;
        }
        IUnknown *answered = nullptr;
        if (SUCCEEDED(object_->QueryInterface(iid, reinterpret_cast<void **>(&answered))) && answered) {
            answered->Release();
            current_ = iid;
            return 1;
        }
    }
    // Left at the end, so further Next calls keep returning 0 until SetObject is called.
    position_ = static_cast<long>(entries_.size());
    return 0;
}

} // namespace sheltra

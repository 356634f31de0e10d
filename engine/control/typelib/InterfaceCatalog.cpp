/*
 * The interface ids listed under HKCR\Interface are read once, at construction, and the system
 * picture and drawing interfaces missing from that listing are kept apart. Next walks the listed
 * ids and then those extras, asking the object set by SetObject for each; the walk keeps its place
 * between calls, and SetObject starts it over.
 */
#include "engine/control/typelib/InterfaceCatalog.h"

#include "engine/control/typelib/RegistryKey.h"

#include "platform/gdi/picture.h"

#include <algorithm>

namespace sheltra
{

InterfaceCatalog::InterfaceCatalog()
{
    RegistryKey key(registry::Hive::ClassesRoot);
    if (key.Open("/Interface")) {
        key.EnumNext(1);
        while (const char *name = key.EnumNext(0))
            entries_.push_back(name[0] == '/' ? std::string(name + 1) : std::string());
        key.Close();
    }
    // A system interface is added only when no listed entry parses to the same id, so none is
    // walked twice.
    for (const IID &iid : {IID_IPicture, IID_IPictureDisp, IID_IOleObject, IID_IViewObject}) {
        const bool listed = std::any_of(entries_.begin(), entries_.end(), [&](const std::string &entry) {
            IID registered;
            return GuidFromText(entry, registered) && registered == iid;
        });
        if (!listed)
            system_.push_back(iid);
    }
}

void InterfaceCatalog::SetObject(IUnknown *object)
{
    object_ = object;
    position_ = -1;
}

int InterfaceCatalog::Next()
{
    const long listed = static_cast<long>(entries_.size());
    const long end = listed + static_cast<long>(system_.size());
    while (++position_ < end) {
        IID iid;
        if (position_ >= listed)
            iid = system_[static_cast<std::size_t>(position_ - listed)];
        else if (!GuidFromText(entries_[position_], iid))
            continue; // only registered interface ids count
        // With no object set, every id counts as answered.
        if (!object_) {
            current_ = iid;
            return 1;
        }
        IUnknown *answered = nullptr;
        // Only a success with a non-null pointer counts; the reference it gave is released at
        // once, since only the answer matters.
        if (SUCCEEDED(object_->QueryInterface(iid, reinterpret_cast<void **>(&answered))) && answered) {
            answered->Release();
            current_ = iid;
            return 1;
        }
    }
    // Pinned at the end, so further calls keep answering 0 until SetObject rewinds.
    position_ = end;
    return 0;
}

} // namespace sheltra

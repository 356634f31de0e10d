// The interface identifiers registered below HKCR\Interface, read once, and a walk over those
// that an object answers. The walk goes on to the picture and drawing interfaces the system
// itself provides, which every Windows registry lists but a registry here holds only once the
// engine has been registered: a host that never ran the registration still draws pictures.
#pragma once

#include "platform/com/ComTypes.h"

#include <string>
#include <vector>

namespace sheltra
{

class InterfaceCatalog
{
  public:
    InterfaceCatalog();

    void SetObject(IUnknown *object);
    // On to the next listed interface the object answers; 0 at the end of the list.
    int Next();
    // The identifier found by the last Next that answered 1.
    IID CurrentIID() const { return current_; }
    // The registered identifiers (and value names) listed, without the system's own.
    std::size_t Size() const { return entries_.size(); }

  private:
    std::vector<std::string> entries_; // empty for a value name met in the listing
    std::vector<IID> system_;          // the system's own interfaces the listing lacks
    IUnknown *object_ = nullptr;       // not owned
    long position_ = -1;
    IID current_ = GUID_NULL;
};

} // namespace sheltra

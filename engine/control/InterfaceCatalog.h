// The interface identifiers registered below HKCR\Interface, read once, and a walk over those
// that an object answers.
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
    std::size_t Size() const { return entries_.size(); }

  private:
    std::vector<std::string> entries_; // empty for a value name met in the listing
    IUnknown *object_ = nullptr;       // not owned
    long position_ = -1;
    IID current_ = GUID_NULL;
};

} // namespace sheltra

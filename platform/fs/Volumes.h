// How much a folder tree holds, and a guard for writing to a medium that can be pulled out.
#pragma once

#include "platform/fs/fs.h"

#include <cstdint>

namespace files
{

// The bytes of the regular files in the folder tree at `dir` (links are not followed).
// 76 when `dir` is not a folder.
std::uintmax_t treeSize(const Path &dir);

// Notes the device that `root` lies on when made; check() then refuses (71, disk not ready)
// once the root is gone or lies on another device. A card pulled out of its reader leaves its
// empty mount folder on the system disk behind: without the guard, an operation under way would
// go on writing the backup onto the system disk. 71 at once when `root` does not exist.
class SameDeviceGuard
{
  public:
    explicit SameDeviceGuard(const Path &root);
    void check() const;
    const Path &root() const { return root_; }

  private:
    Path root_;
    std::uintmax_t device_ = 0;
};

} // namespace files

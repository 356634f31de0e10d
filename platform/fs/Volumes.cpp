/*
 * Sums the bytes of a folder tree, and guards a folder against its drive changing underneath by
 * comparing its root's device number now with the one it had at construction.
 */
#include "platform/fs/Volumes.h"

#include "platform/fs/FaultPlan.h"
#include "platform/fs/FsErrors.h"

#include <sys/stat.h>

namespace files
{
namespace
{

bool deviceOf(const Path &p, std::uintmax_t &device)
{
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    device = st.st_dev;
    return true;
}

} // namespace

std::uintmax_t treeSize(const Path &dir)
{
    const Path d = resolve(dir);
    std::error_code ec;
    if (!std::filesystem::is_directory(d, ec))
        throw detail::error(76, dir);
    std::uintmax_t total = 0;
    for (std::filesystem::recursive_directory_iterator it(d, ec), end; it != end; it.increment(ec)) {
        if (ec)
            detail::fail(ec, d);
        // Links to files are left out: is_regular_file follows a link, is_symlink does not.
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += it->file_size(ec);
    }
    if (ec)
        detail::fail(ec, d);
    return total;
}

SameDeviceGuard::SameDeviceGuard(const Path &root) : root_(resolve(root))
{
    if (!deviceOf(root_, device_) || FaultMakesNotReady(root_))
        throw detail::error(71, root);
}

void SameDeviceGuard::check() const
{
    std::uintmax_t now = 0;
    // A drive swapped or unmounted under the same path gives it another st_dev or leaves it
    // missing; either throws 71.
    if (!deviceOf(root_, now) || now != device_ || FaultMakesNotReady(root_))
        throw detail::error(71, root_);
}

} // namespace files

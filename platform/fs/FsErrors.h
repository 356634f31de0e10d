// Turning system failures into the run-time errors the original raised. Private to the layer.
#pragma once

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"

#include <system_error>

namespace files::detail
{

// The error for `number` naming the path concerned.
RunTimeError error(int number, const Path &p);

// The run-time error for a failed system call on `p`: ENOENT gives 53 when the folder of `p`
// exists and 76 when it does not; EEXIST 58; EACCES, EPERM, EROFS, EBUSY, ETXTBSY 70;
// ENOTDIR 76; ENOSPC, EDQUOT 61; ENOMEM 7; anything else 75.
[[noreturn]] void fail(int err, const Path &p);
[[noreturn]] inline void fail(const std::error_code &ec, const Path &p)
{
    fail(ec.value(), p);
}

// Nothing when `resolved` (the resolved form of `p`) is a folder. Else 76, unless the system could
// not look (a folder above it this user may not read): then the error of that look, 70 for a
// refusal, since a folder that cannot be seen is not one that is missing.
void requireFolder(const Path &resolved, const Path &p);

// A name for a temporary file beside `target` in `dir`, as a mkstemp template: hidden, and
// short enough for any file system whatever the length of the target's name.
std::string tempTemplate(const Path &dir, const Path &target);

// Order of names in listings: letter case ignored first, then the exact spelling.
bool nameLess(const std::string &a, const std::string &b);

} // namespace files::detail

// Whether anyone but this user and root could have put a file or folder where it is, or could
// still replace it: the question to ask before loading code from a path or keeping private files
// under it. Nothing here throws; paths are native paths used as written (no letter-case lookup).
//
// A path is trusted when, following its symbolic links, every entry on the way (each folder
// from the root down, each link, and the final file or folder) belongs to this user or to root,
// and no one else may change it:
// - a folder that others may write lets them rename or replace what is in it, so it breaks the
//   trust, unless it is sticky (like /tmp): there only an entry's owner can remove or rename it,
//   and its entry on the way already has to be this user's or root's;
// - the final file must not be writable by others (group or world), whatever its folder;
// - anything on the way that is neither a folder nor a plain file nor a link (a device, a pipe,
//   a socket) breaks it.
// When this process runs as root, "this user or root" is root alone.
#pragma once

#include <string>

namespace files
{

enum class PathTrust {
    Trusted,   // as above; `resolved` (when given) is the path with every link followed
    Missing,   // a part of the path does not exist (or cannot be looked at); nothing was found wrong
    Untrusted, // `why` (when given) names the entry and what is wrong with it
};

// `path` must be absolute; a relative path is Untrusted (its meaning depends on the current folder).
PathTrust TrustOfPath(const std::string &path, std::string *why = nullptr, std::string *resolved = nullptr);

} // namespace files

/*
 * Walks an absolute path one entry at a time, lstat-ing each name and checking its owner and mode.
 * A link is followed by putting its target's names ahead of those still to visit. The first fault
 * decides the verdict; reaching the end gives Trusted and, when asked, the path with every link
 * followed.
 */
#include "platform/fs/TrustedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

namespace files
{

namespace
{

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

// The names along a path, without its root; "." and ".." are kept for the walk to apply.
std::vector<std::string> Components(const std::string &path)
{
    std::vector<std::string> parts;
    // relative_path drops the root, so "/a//b/" yields "a" and "b"; the empty name left by a
    // trailing slash is skipped.
    for (const std::filesystem::path &part : std::filesystem::path(path).relative_path())
        if (!part.empty())
            parts.push_back(part.string());
    return parts;
}

std::string ModeText(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

PathTrust TrustOfPath(const std::string &path, std::string *why, std::string *resolved)
{
    const auto verdict = [&](PathTrust trust, const std::string &text) {
        if (why)
            *why = text;
        return trust;
    };
    if (path.empty() || path.front() != '/')
        return verdict(PathTrust::Untrusted, "\"" + path + "\" is not an absolute path");

    const uid_t user = ::getuid();
    // Checks one entry met on the way; `last` is whether nothing follows it.
    const auto entryFault = [&](const std::string &name, const struct stat &st, bool last) -> std::string {
        // The owner must be the real user or root; when the process runs as root the two coincide.
        if (st.st_uid != user && st.st_uid != 0)
            return name + " belongs to user " + std::to_string(st.st_uid);
        const bool othersWrite = (st.st_mode & 022) != 0;
        // A folder writable by group or others passes only when sticky; a plain file's mode counts
        // only as the last entry, and a link is judged by where it leads.
        if (S_ISDIR(st.st_mode))
            return othersWrite && !(st.st_mode & S_ISVTX)
                       ? name + " may be written by others (mode " + ModeText(st.st_mode) + ")"
                       : std::string();
        if (S_ISREG(st.st_mode)) {
            if (!last)
                return {};
            return othersWrite ? name + " may be written by others (mode " + ModeText(st.st_mode) + ")"
                               : std::string();
        }
        if (S_ISLNK(st.st_mode))
            return {};
        return name + " is not a plain file, folder or link";
    };

    struct stat st {
    };
    if (::lstat("/", &st) != 0)
        return verdict(PathTrust::Missing, "/ cannot be looked at");
    if (std::string fault = entryFault("/", st, false); !fault.empty())
        return verdict(PathTrust::Untrusted, fault);

    std::deque<std::string> pending;
    for (std::string &part : Components(path))
        pending.push_back(std::move(part));
    std::string current; // the folder reached so far, links followed; "" is the root
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            // `current` is a real folder (every link before it followed), so its parent is
            // the one the kernel would go to, and it was checked on the way down.
            current.resize(current.rfind('/') == std::string::npos ? 0 : current.rfind('/'));
            continue;
        }
        const std::string next = current + "/" + name;
        if (::lstat(next.c_str(), &st) != 0) {
            const int error = errno;
            return verdict(PathTrust::Missing, next + ": " + std::strerror(error));
        }
        if (std::string fault = entryFault(next, st, pending.empty()); !fault.empty())
            return verdict(PathTrust::Untrusted, fault);
        if (S_ISLNK(st.st_mode)) {
            // Links are counted over the whole walk, not per name, so a link to itself stops at
            // the 41st follow.
            if (++links > kMaxLinks)
                return verdict(PathTrust::Untrusted, path + " goes through too many links");
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size() - 1);
            if (n <= 0)
                return verdict(PathTrust::Missing, next + ": the link cannot be read");
            const std::string to(target.data(), static_cast<size_t>(n));
            // An absolute target restarts from the root; a relative one resolves against the
            // folder holding the link, which `current` still is, since it only advances past
            // entries that are not links.
            if (to.front() == '/')
                current.clear();
            const std::vector<std::string> parts = Components(to);
            // For "/a/l/b" with l pointing to "x/y", the walk continues with x, y, b.
            pending.insert(pending.begin(), parts.begin(), parts.end());
            continue;
        }
        // A plain file with names after it cannot be passed through, so this counts as Missing
        // rather than Untrusted.
        if (S_ISREG(st.st_mode) && !pending.empty())
            return verdict(PathTrust::Missing, next + " is not a folder");
        current = next;
    }
    if (resolved)
        *resolved = current.empty() ? "/" : current;
    return verdict(PathTrust::Trusted, {});
}

} // namespace files

// Sorted folder and file listings, as the folder and file list boxes showed them.
#include "platform/fs/FsErrors.h"

#include <algorithm>

namespace files
{
namespace
{

namespace stdfs = std::filesystem;

// Only a leading "." counts as hidden; no other attribute is looked at.
bool hidden(const stdfs::directory_entry &e)
{
    return e.path().filename().string().starts_with('.');
}

template <class Keep> std::vector<std::string> list(const Path &dir, Keep keep)
{
    // The case-matched spelling is what gets listed, while errors name `dir` as given.
    const Path d = resolve(dir);
    detail::requireFolder(d, dir);
    std::error_code ec;
    std::vector<std::string> names;
    // increment(ec) reports through ec instead of throwing; each step's ec is checked at the top
    // of the loop, and the last step's, or a failed open, after it.
    for (stdfs::directory_iterator it(d, ec), end; it != end; it.increment(ec)) {
        if (ec)
            detail::fail(ec, dir);
        if (keep(*it))
            names.push_back(it->path().filename().string());
    }
    if (ec)
        detail::fail(ec, dir);
    // Sorted with nameLess, so the order does not depend on the order the folder yields.
    std::sort(names.begin(), names.end(), detail::nameLess);
    return names;
}

} // namespace

std::vector<std::string> listFolders(const Path &dir, bool includeHidden)
{
    return list(dir, [includeHidden](const stdfs::directory_entry &e) {
        std::error_code ec;
        // is_directory follows links, so a link to a folder is listed as a folder; an entry whose
        // type cannot be read gives false and is left out.
        return (includeHidden || !hidden(e)) && e.is_directory(ec);
    });
}

std::vector<std::string> listFiles(const Path &dir, std::string_view patterns, bool includeHidden)
{
    return list(dir, [patterns, includeHidden](const stdfs::directory_entry &e) {
        std::error_code ec;
        // As for folders, a link to a file counts as a file, and the pattern is tried only on
        // entries kept so far.
        return (includeHidden || !hidden(e)) && e.is_regular_file(ec) &&
               matchesPattern(e.path().filename().string(), patterns);
    });
}

} // namespace files

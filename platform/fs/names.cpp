// Names: case-insensitive resolution, stored names, safe components and list patterns.
#include "platform/fs/FsErrors.h"

namespace files
{
namespace
{

namespace stdfs = std::filesystem;

// symlink_status does not follow links, so a broken link counts as present; any error counts as
// absent.
bool present(const Path &p)
{
    std::error_code ec;
    return stdfs::symlink_status(p, ec).type() != stdfs::file_type::not_found && !ec;
}

// The entry of `dir` whose name equals `name` ignoring case; empty when none.
std::string caseVariant(const Path &dir, const std::string &name)
{
    // A folder that cannot be read yields no variant; an error partway through ends the search
    // with the best name found so far.
    std::error_code ec;
    stdfs::directory_iterator it(dir.empty() ? Path(".") : dir, ec), end;
    std::string best;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // Among several case variants the nameLess-smallest wins, so the answer does not depend on
        // the folder's own order.
        if (text::equalsIgnoreCase(entry, name) && (best.empty() || detail::nameLess(entry, best)))
            best = entry;
    }
    return best;
}

// Example: "A*C" against "ABBC": A matches; "*" notes p=1 and n=1; B fails against C, so n
// restarts at 2, then at 3; C matches and the pattern is used up, giving true.
bool globMatch(std::u32string_view name, std::u32string_view pattern)
{
    // Iterative matching with one backtrack point for the last "*": linear in practice and
    // never recursive, whatever the pattern.
    size_t n = 0, p = 0, starP = std::u32string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "AB*" matches "AB".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::string foldedName(std::string_view name)
{
    // uCase changes exactly the characters whose case equalsIgnoreCase ignores.
    return text::uCase(name);
}

// Example: "photo.jpg" with the folded forms of "photo.jpg" and "photo_2.jpg" taken gives
// "photo_3.jpg"; "readme" gives "readme_2". The loop ends because a finite set always leaves some
// number free.
std::string freeName(const std::string &wanted, const std::set<std::string> &taken)
{
    if (!taken.count(foldedName(wanted)))
        return wanted;
    const auto dot = wanted.rfind('.');
    const std::string stem = dot == std::string::npos ? wanted : wanted.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : wanted.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (!taken.count(foldedName(candidate)))
            return candidate;
    }
}

Path resolve(const Path &p)
{
    // Fast path: a path that exists as written is returned unchanged, so the exact spelling always
    // wins.
    if (p.empty() || present(p))
        return p;
    Path cur;
    bool lost = false;
    for (const Path &part : p) {
        std::string c = part.string();
        Path next = cur / part;
        // The root, ".", "..", the empty part of a trailing separator and every part after the
        // first unmatched one are kept as written.
        if (lost || part == part.root_path() || c.empty() || c == "." || c == ".." || present(next)) {
            cur = std::move(next);
            continue;
        }
        // For a relative path cur starts empty, which caseVariant takes as ".". Example: with
        // "Docs/photo.mdb" on disk, "docs/Photo.MDB" gives "Docs/photo.mdb", and "docs/new/x"
        // gives "Docs/new/x".
        std::string variant = caseVariant(cur, c);
        if (variant.empty()) {
            lost = true;
            cur = std::move(next);
        } else {
            cur /= variant;
        }
    }
    return cur;
}

std::string storedName(const Path &p)
{
    Path r = resolve(p);
    if (!present(r))
        throw detail::error(53, p);
    return r.filename().string();
}

bool hasControlCharacter(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Bytes below 0x20 are the C0 controls, among them tab, CR, LF and NUL; 0x7F is DEL.
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080 to U+009F, the C1 controls, in UTF-8.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(s[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

bool isSafeName(std::string_view name)
{
    // The backslash is refused as well as "/", so a name holding a Windows separator is not a safe
    // component either.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\", 2)) == std::string_view::npos &&
           !hasControlCharacter(name);
}

Path childPath(const Path &dir, std::string_view name)
{
    if (!isSafeName(name))
        throw RunTimeError(5, text::vbErrorMessage(5) + " (" + std::string(name) + ")");
    return dir / Path(std::string(name));
}

bool isSameFolder(const Path &a, const Path &b)
{
    const auto resolved = [](const Path &p) {
        std::error_code ec;
        // absolute, then weakly_canonical for links in the existing part, then lexically_normal
        // for "." and ".."; a trailing separator leaves an empty file name, so parent_path drops
        // it: "a/b/" becomes "a/b", while the root stays as it is.
        Path r = stdfs::weakly_canonical(stdfs::absolute(p, ec), ec).lexically_normal();
        return r.has_filename() || r == r.root_path() ? r : r.parent_path();
    };
    return resolved(a) == resolved(b);
}

bool isInside(const Path &p, const Path &root)
{
    std::error_code ec;
    Path a = stdfs::weakly_canonical(stdfs::absolute(p, ec), ec).lexically_normal();
    // A path that cannot be made absolute or canonical is never inside.
    if (ec)
        return false;
    Path r = stdfs::weakly_canonical(stdfs::absolute(root, ec), ec).lexically_normal();
    if (ec)
        return false;
    auto ai = a.begin();
    // Compared component by component, not as text: root "/data" contains "/data/x" but not
    // "/data2", whose "data2" differs from "data".
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++ai) {
        if (ri->empty())
            continue; // a trailing separator of the root
        if (ai == a.end() || *ai != *ri)
            return false;
    }
    // At least one further non-empty component is needed, so the root itself is not inside.
    for (; ai != a.end(); ++ai)
        if (!ai->empty())
            return true;
    return false;
}

bool matchesPattern(std::string_view name, std::string_view patterns)
{
    // Both the name and each pattern are upper-cased with uCase, so matching ignores case; UTF-32
    // makes "?" stand for one character and not one byte.
    std::u32string upperName = text::toUtf32(text::uCase(name));
    size_t start = 0;
    // The "<=" makes the part after the last ";" be looked at too; "*.jpg;" gives "*.jpg" and then
    // an empty pattern, which matches nothing, as does an empty list.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string_view::npos)
            end = patterns.size();
        std::string one = text::trim(patterns.substr(start, end - start));
        // Taken before globMatch, so a name without any "." still matches "*.*".
        if (one == "*.*" || one == "*")
            return true;
        if (!one.empty() && globMatch(upperName, text::toUtf32(text::uCase(one))))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace files

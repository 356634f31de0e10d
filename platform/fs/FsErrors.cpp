/*
 * Turns system failures into run-time errors that name the path concerned. Also holds small
 * helpers the layer shares for checking a folder, naming temporary files and ordering listings.
 */
#include "platform/fs/FsErrors.h"

#include <cerrno>

namespace files::detail
{

RunTimeError error(int number, const Path &p)
{
    return RunTimeError(number, text::vbErrorMessage(number) + " (" + p.string() + ")");
}

void fail(int err, const Path &p)
{
    switch (err) {
    case ENOENT: {
        std::error_code ec;
        // A bare name with no folder part is taken as having its folder there.
        bool folderThere = p.has_parent_path() ? std::filesystem::is_directory(p.parent_path(), ec) : true;
        throw error(folderThere ? 53 : 76, p);
    }
    case EEXIST:
    case ENOTEMPTY:
        throw error(58, p);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
        throw error(70, p);
    case ENOTDIR:
        throw error(76, p);
    case ENOSPC:
    case EDQUOT:
        throw error(61, p);
    case ENOMEM:
        throw error(7, p);
    default:
        throw error(75, p);
    }
}

void requireFolder(const Path &resolved, const Path &p)
{
    std::error_code ec;
    if (std::filesystem::is_directory(resolved, ec))
        return;
    // A missing entry or a file along the path means no folder. Any other failure of the look,
    // such as a refusal, is thrown as itself.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        fail(ec, p);
    throw error(76, p);
}

std::string tempTemplate(const Path &dir, const Path &target)
{
    std::string stem = target.filename().string();
    // Cuts to 64 bytes, then drops trailing continuation bytes and the lead byte before them. A
    // 3-byte character cut after its second byte loses both kept bytes.
    if (stem.size() > 64) {
        stem.resize(64);
        // Do not leave half a UTF-8 character at the cut.
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.pop_back();
        if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0)
            stem.pop_back();
    }
    return (dir / ("." + stem + ".XXXXXX")).string();
}

bool nameLess(const std::string &a, const std::string &b)
{
    std::string ua = text::uCase(a);
    std::string ub = text::uCase(b);
    if (ua != ub)
        return ua < ub;
    return a < b;
}

} // namespace files::detail

/*
 * Checks constructor folder names against the photo root common.FileDir: forbidden characters,
 * numbers only, existing folders, characters outside CP932, and length beyond what the root's file
 * system allows. It also turns stored names into readable forms and into display forms with blanks
 * at either end marked, builds a folder path that stays inside the root, and converts readings
 * between their stored and shown forms.
 */
#include "main/core/ConstructorNames.h"

#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <algorithm>
#include <system_error>

bool HasForbiddenCharacter(const std::string &name)
{
    // Any of these characters refuses the name, as do a name that files::isSafeName rejects and a
    // name starting with a dot.
    if (name.find_first_of("\\?,!;:><*|/") != std::string::npos)
        return true;
    return !files::isSafeName(name) || name.front() == '.';
}

bool IsNumberOnly(const std::string &name)
{
    return text::isNumeric(name);
}

bool ConstructorFolderExists(const std::string &name)
{
    // This fixed folder name, compared without regard to case, counts as existing even when no
    // such folder is present.
    if (text::equalsIgnoreCase(name, "未整理BOX"))
        return true;
    for (const std::string &folder : files::listFolders(common.FileDir, true))
        if (folder == name)
            return true;
    // symlink_status lets a link whose target is missing count as existing; a lookup error counts
    // as absent.
    std::error_code ignored;
    return std::filesystem::exists(
        std::filesystem::symlink_status(std::filesystem::path(common.FileDir) / name, ignored));
}

std::string Cp932RefusalMessage(const std::string &name)
{
    const std::string character = text::firstOutsideCp932(name);
    // An empty result means every character fits CP932.
    return character.empty() ? std::string() : "'" + character + "'を含んだ業者名は登録できません。";
}

bool IsTooLongForFolder(const std::string &name)
{
    return name.size() > files::maxNameLength(common.FileDir);
}

std::string ReadableFolderName(const std::string &stored)
{
    if (text::isValidUtf8(stored))
        return stored;
    try {
        return text::fromCp932(stored);
    } catch (const RunTimeError &) {
    }
    // Neither: the valid UTF-8 runs as they are, every other byte as \xNN.
    std::string shown;
    for (std::size_t i = 0; i < stored.size();) {
        const auto lead = static_cast<unsigned char>(stored[i]);
        // Sequence length comes from the lead byte; a stray byte such as 0x93 is given length 2,
        // fails validation, is written as \x93, and the scan moves on by one byte.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length <= stored.size() && text::isValidUtf8(stored.substr(i, length))) {
            shown += stored.substr(i, length);
            i += length;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            shown += {'\\', 'x', digits[lead >> 4], digits[lead & 0xF]};
            ++i;
        }
    }
    return shown;
}

std::string ShownFolderName(const std::string &stored)
{
    const std::string name = ReadableFolderName(stored);
    // For "  ab ", first is 2 and end is 4, giving two marks, "ab", and one mark.
    const std::size_t first = std::min(name.find_first_not_of(' '), name.size());
    // npos + 1 wraps to 0: a name of blanks only has no middle.
    const std::size_t end = std::max(first, name.find_last_not_of(' ') + 1);
    std::string shown;
    for (std::size_t i = 0; i < first; ++i)
        shown += "␣";
    shown += name.substr(first, end - first);
    for (std::size_t i = end; i < name.size(); ++i)
        shown += "␣";
    return shown;
}

std::filesystem::path ConstructorFolderPath(const std::string &name)
{
    // An empty path means refusal, both for an unsafe name and for a path that lies outside
    // common.FileDir.
    if (!files::isSafeName(name))
        return {};
    const std::filesystem::path root(common.FileDir);
    const std::filesystem::path path = root / name;
    // A link named like a constructor could still lead out of the photo root.
    if (!files::isInside(path, root))
        return {};
    return path;
}

std::string StoredReading(const std::string &typed)
{
    // Trimmed and converted to wide hiragana; ShownReading converts back through katakana to the
    // narrow form.
    return text::strConv(text::trim(typed), text::vbWide | text::vbHiragana);
}

std::string ShownReading(const std::string &stored)
{
    return text::toNarrow(text::toKatakana(text::trim(stored)));
}

#include "main/core/ConstructorNames.h"

#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

bool HasForbiddenCharacter(const std::string &name)
{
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
    for (const std::string &folder : files::listFolders(common.FileDir, true))
        if (text::equalsIgnoreCase(folder, name))
            return true;
    return false;
}

std::filesystem::path ConstructorFolderPath(const std::string &name)
{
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
    return text::strConv(text::trim(typed), text::vbWide | text::vbHiragana);
}

std::string ShownReading(const std::string &stored)
{
    return text::toNarrow(text::toKatakana(text::trim(stored)));
}

long NextConstructorNumber()
{
    auto rs = common.PhotoDb->OpenRecordset("select max(sno) as 最大値 from 管理情報MS");
    if (rs->Eof() || rs->Fields("最大値").IsNull())
        return 1;
    return rs->Fields("最大値").AsLong() + 1;
}

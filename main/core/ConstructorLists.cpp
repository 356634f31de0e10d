// The constructor folders under the photo root and their counts.
#include "main/core/ConstructorNames.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <filesystem>

namespace
{

std::filesystem::path ConstructorDir(const std::string &folder)
{
    return std::filesystem::path(common.FileDir) / folder;
}

} // namespace

void CO_FOLDER_LIST(ConstructorFolders &lists)
{
    // Names are kept exactly as on disk: a folder whose name ends in a blank must still be found.
    lists.CoFolders = files::listFolders(common.FileDir);
    lists.CoFolderCount = long(lists.CoFolders.size());
}

void CO_PHOTO_COUNT(ConstructorFolders &lists)
{
    lists.CoPhotoCounts.assign(lists.CoFolders.size(), 0);
    for (std::size_t i = 0; i < lists.CoFolders.size(); ++i)
        lists.CoPhotoCounts[i] = long(files::listFiles(ConstructorDir(lists.CoFolders[i]), "*").size());
}

void WORK_FOLDER_COUNT(ConstructorFolders &lists)
{
    lists.WorkCounts.assign(lists.CoFolders.size(), 0);
    for (std::size_t i = 0; i < lists.CoFolders.size(); ++i)
        lists.WorkCounts[i] = long(files::listFolders(ConstructorDir(lists.CoFolders[i])).size());
}

void CountLedgerWorks(const ConstructorFolders &lists, long index, long &count, bool reportMissing)
{
    const std::string &constructor = lists.CoFolders.at(std::size_t(index));
    for (const std::string &work : files::listFolders(ConstructorDir(constructor))) {
        // The work folder exactly as on disk: "現場A " is not the register's "現場A".
        auto rs = reg::FindRow(*common.PhotoDb, constructor, work);
        if (rs->Eof()) {
            if (reportMissing)
                ui::MsgBox("エラー:管理情報MSに該当施工者(" + ReadableFolderName(constructor) + ")、工事名(" +
                           work + ")が存在しません。");
            continue;
        }
        if (photos::HasLedgerSlots(*common.PhotoDb, rs->Fields("sno").AsLong(), rs->Fields("kno").AsLong()))
            ++count;
    }
}

void LEDGER_WORK_COUNT(const ConstructorFolders &lists, long index, long &count)
{
    CountLedgerWorks(lists, index, count, true);
}

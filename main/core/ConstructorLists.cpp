// The constructor folders under the photo root, their counts, and the constructor search that
// fills the hub's grid.
#include "main/core/ConstructorNames.h"
#include "main/core/common.h"
#include "main/core/frmSelectCo.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <filesystem>
#include <optional>

namespace
{

std::filesystem::path ConstructorDir(const std::string &folder)
{
    return std::filesystem::path(common.FileDir) / folder;
}

// The search of the dialog and its repeat differ only in where the terms come from, how the
// dates are shown and whether the terms are kept.
// A term without a value adds no clause.
bool ListSearchResults(const std::optional<std::string> &nameTerm, const std::optional<std::string> &kanaTerm,
                       bool repeat)
{
    CO_FOLDER_LIST();
    CO_PHOTO_COUNT();
    WORK_FOLDER_COUNT();

    std::string sql = "select * from 管理情報MS where kno = 0";
    db::Params params;
    // The terms go in as typed: "*" and "?" in them act as wildcards.
    if (nameTerm) {
        sql += " and trim(施工者フォルダ名) like ?";
        params.push_back("*" + *nameTerm + "*");
    }
    if (kanaTerm) {
        sql += " and trim(ふりがな) like ?";
        params.push_back("*" + *kanaTerm + "*");
    }
    sql += repeat ? " order by ふりがな asc" : " order by ふりがな";
    auto rs = common.PhotoDb->OpenRecordset(sql, params);
    if (rs->Eof()) {
        ui::MsgBox("施工者データはありませんでした。");
        return false;
    }

    frmSelectCo &hub = SelectCoWindow();
    hub.ClearGrid();
    int row = 1;
    for (; !rs->Eof(); rs->MoveNext())
        if (hub.ListRegisterRow(row, *rs, repeat, true))
            ++row;
    return true;
}

} // namespace

void CO_FOLDER_LIST()
{
    common.CoFolders.clear();
    // Names are kept exactly as on disk: a folder whose name ends in a blank must still be found.
    for (const std::string &name : files::listFolders(common.FileDir))
        common.CoFolders.push_back(name);
    common.CoFolderCount = long(common.CoFolders.size());
}

void CO_PHOTO_COUNT()
{
    common.CoPhotoCounts.assign(common.CoFolders.size(), 0);
    for (std::size_t i = 0; i < common.CoFolders.size(); ++i)
        common.CoPhotoCounts[i] = long(files::listFiles(ConstructorDir(common.CoFolders[i]), "*").size());
}

void WORK_FOLDER_COUNT()
{
    common.WorkCounts.assign(common.CoFolders.size(), 0);
    for (std::size_t i = 0; i < common.CoFolders.size(); ++i)
        common.WorkCounts[i] = long(files::listFolders(ConstructorDir(common.CoFolders[i])).size());
}

void CountLedgerWorks(long index, long &count, bool reportMissing)
{
    const std::string &constructor = common.CoFolders.at(std::size_t(index));
    for (const std::string &work : files::listFolders(ConstructorDir(constructor))) {
        auto rs =
            common.PhotoDb->OpenRecordset("select sno,kno,施工者フォルダ名,工事名フォルダ from 管理情報MS"
                                          " where 施工者フォルダ名 = ? collate binary and 工事名フォルダ = ?",
                                          {constructor, text::trim(work)});
        if (rs->Eof()) {
            if (reportMissing)
                ui::MsgBox("エラー:管理情報MSに該当施工者(" + ReadableFolderName(constructor) + ")、工事名(" +
                           work + ")が存在しません。");
            continue;
        }
        auto ledgerSlots =
            common.PhotoDb->OpenRecordset("select sno,kno,pno from アルバムDT where sno = ? and kno = ?",
                                          {rs->Fields("sno").AsLong(), rs->Fields("kno").AsLong()});
        if (!ledgerSlots->Eof())
            ++count;
    }
}

void LEDGER_WORK_COUNT(long index, long &count)
{
    CountLedgerWorks(index, count, true);
}

void CO_SEARCH(const std::string &nameText, const std::string &readingText)
{
    const std::string nameTerm = text::trim(nameText);
    const std::string kanaTerm = text::trim(readingText);
    // A field of blanks still adds its clause, which then matches every value present.
    auto term = [](const std::string &typed, const std::string &trimmed) {
        return typed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    };
    if (!ListSearchResults(term(nameText, nameTerm), term(readingText, kanaTerm), false))
        return;
    common.SearchName = nameTerm;
    common.SearchKana = kanaTerm;
}

void CO_RELOAD()
{
    auto term = [](const std::string &stored) {
        return stored.empty() ? std::nullopt : std::optional<std::string>(stored);
    };
    ListSearchResults(term(common.SearchName), term(common.SearchKana), true);
}

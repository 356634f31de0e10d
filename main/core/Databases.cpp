// Opening and closing the photo database and the quality-management database.
#include "main/core/common.h"

#include "platform/ui/ui.h"

#include <filesystem>

namespace {

// Both databases open the same way; a failure of either is reported under "DB_OPEN".
void OpenInNewWorkspace(std::shared_ptr<db::Workspace> &ws, std::shared_ptr<db::Database> &database,
                        std::string &dir, const std::string &folder, const char *fileName)
{
    try {
        ws = db::CreateWorkspace("", "admin", "");
        dir = folder;
        database = ws->OpenDatabase((std::filesystem::path(dir) / fileName).string(), false, false);
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("DB_OPEN");
    }
}

} // namespace

void DB_OPEN()
{
    OpenInNewWorkspace(common.PhotoWs, common.PhotoDb, common.PhotoDbDir, common.AppDir, "Photo.mdb");
}

void QC_DB_OPEN()
{
    OpenInNewWorkspace(common.QualityWs, common.QualityDb, common.QualityDbDir, common.NKdbH,
                       "品質管理.mdb");
}

void QC_DB_USE()
{
    QC_DB_OPEN();
}

void DB_CLOSE()
{
    if (!common.PhotoDb)
        throw RunTimeError(91, "オブジェクト変数が設定されていません。");
    common.PhotoDb->Close();
    common.PhotoWs.reset();
}

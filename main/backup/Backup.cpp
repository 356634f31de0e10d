// The backup of the rows selected on the computer side. Each constructor or work is copied into
// a hidden sibling of its backup folder and put in place by rename only when the copy is whole,
// so a full card, a pulled cable or a refused name leaves the previous backup as it was. A
// constructor backed up whole gets its CSV files inside the copy before the swap; works backed
// up alone are followed by one export of their constructor after its last selected work, which
// also records this installation as the folder's writer. A backup folder another installation
// wrote, or one found by number under a name this installation never backed it up under, is
// replaced only when the user says so (BackedUpNames.h); a backup that cannot tell whether it is
// this installation's, its identity being neither readable nor made, begins nothing, and so
// does a backup drive this user may not write.
#include "main/backup/BackedUpNames.h"
#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupDrive.h"
#include "main/backup/BackupOperations.h"
#include "main/backup/ExportBackupCsv.h"
#include "main/backup/OperationMarker.h"
#include "main/backup/OperationRows.h"
#include "main/backup/frmProgress.h"
#include "main/core/InstallationLock.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/fs/ReplacementGroup.h"
#include "platform/fs/StagedFolder.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace
{

const char *const kCsvFiles = "kanri.csv;album.csv;detail.csv";

std::string exportFailure(const ExportResult &r)
{
    switch (r.status) {
    case ExportStatus::Written:
        return {};
    case ExportStatus::NoConstructor:
    case ExportStatus::NoConstructorRow:
        return "管理情報MSに業者の行がありません";
    case ExportStatus::NotCp932:
        return "CP932で表せない文字があります";
    case ExportStatus::FormerUnreadable:
        return "以前のCSVファイルを読めないため、書き換えられません (" + r.failure + ")";
    case ExportStatus::Failed:
        break;
    }
    return "CSVファイルを書き出せません (" + r.failure + ")";
}

std::string copyFailure(const RunTimeError &e, const BackupPath &source)
{
    if (e.number == 76 && !files::folderExists(source)) {
        ui::MsgBox("元データがありません (パス名:" + drive::shownPath(source) + ")");
        return "元データがありません";
    }
    return "実行時エラー " + std::to_string(e.number) + ": " + e.description;
}

class BackupPass
{
  public:
    BackupPass(const std::vector<GridRowCells> &backupSide, Installation self)
        : self_(std::move(self)), names_(BackedUpNames::Read()), backupRows_(backupSide)
    {
    }

    // The constructor view's row: the whole constructor, its CSV files written into the copy.
    void Constructor(const GridRowCells &row, long sno)
    {
        const auto name = SafeName(row.name);
        if (!name) {
            failures_.Add(row.name, "フォルダ名として使えません");
            return;
        }
        std::string backupName = *name;
        for (const GridRowCells &b : backupRows_)
            if (NumberOf(b.sno) == sno)
                backupName = text::trim(b.name);
        const BackupPath root = BackupRootPath();
        const BackupPath source = PhotoRootPath() / *name;
        const auto previous = SafeName(backupName);
        const bool hasPrevious = previous && files::folderExists(root / *previous);
        if (hasPrevious && !replace_.May(sno, 0, *previous, *name, WriterOf(root / *previous, self_))) {
            failures_.Add(*name, replace_.KeptReason(*previous, *name));
            return;
        }
        try {
            files::StagedFolder staged(source, root / *name, kCsvFiles);
            const ExportResult exported = ExportBackupCsv(sno, staged.staging());
            if (const std::string why = exportFailure(exported); !why.empty()) {
                failures_.Add(*name, why);
                return;
            }
            staged.swap(hasPrevious ? root / *previous : BackupPath());
            retired_.push_back(staged.finishLeavingRetired());
        } catch (const RunTimeError &e) {
            failures_.Add(*name, copyFailure(e, source));
            return;
        }
        // The constructor and every work its new CSV files describe are in the backup under these
        // names. The backup is made whatever becomes of this record.
        try {
            for (const backup::CsvRow &line : backup::ReadBackupCsv(backup::CsvTable::Kanri, root / *name))
                if (!line[1].IsNull())
                    names_.Add(sno, line[1].AsLong(),
                               text::trim(line[line[1].AsLong() == 0 ? 3 : 5].AsText()));
        } catch (const RunTimeError &) {
        }
    }

    // A work row. False when the work has no register row: the pass stops there.
    bool Work(const GridRowCells &row, long sno)
    {
        const auto kno = NumberOf(row.kno);
        auto rs = reg::RowOfNumbers(*common.PhotoDb, sno, kno.value_or(-1));
        if (rs->Eof())
            return false;
        const std::string coStored = rs->Fields("施工者フォルダ名").AsText();
        const std::string workStored = rs->Fields("工事名フォルダ").AsText();
        rs->Close();
        const auto co = SafeName(coStored);
        const auto work = SafeName(workStored);
        const std::string label = coStored + "\\" + workStored;
        if (!co || !work) {
            failures_.Add(label, "フォルダ名として使えません");
            return true;
        }
        std::string bco = *co;
        for (const GridRowCells &b : backupRows_)
            if (text::trim(b.sno) == std::to_string(sno) && NumberOf(b.kno) == 0)
                bco = text::trim(b.name);
        const BackupPath root = BackupRootPath();
        const auto bcoSafe = SafeName(bco);
        const bool renamesConstructor = bcoSafe && Folder_Exists(root / *bcoSafe) && *bcoSafe != *co;
        // The constructor's backup folder, before it takes the computer's name.
        const std::string foundName = renamesConstructor ? *bcoSafe : *co;
        const BackupPath found = root / foundName;
        const BackupWriter writer = Folder_Exists(found) ? WriterOf(found, self_) : BackupWriter{};
        if (replace_.Kept(sno) || (Folder_Exists(found) && !replace_.May(sno, 0, foundName, *co, writer))) {
            failures_.Add(label, replace_.KeptReason(foundName, *co));
            return true;
        }
        std::string bwork = *work;
        try {
            if (File_Exists(found / "kanri.csv"))
                for (const backup::CsvRow &line : backup::ReadBackupCsv(backup::CsvTable::Kanri, found))
                    if (!line[1].IsNull() && line[1].AsLong() == *kno)
                        bwork = text::trim(line[5].AsText());
        } catch (const RunTimeError &e) {
            failures_.Add(label, e.description);
            return true;
        }
        const auto bworkSafe = SafeName(bwork);
        if (bworkSafe && *bworkSafe != *work && Folder_Exists(found / *bworkSafe) &&
            !replace_.May(sno, *kno, *bworkSafe, *work, writer)) {
            failures_.Add(label, replace_.KeptReason(*bworkSafe, *work));
            return true;
        }
        if (renamesConstructor) {
            try {
                record(sno, *co).renamedFrom = *bcoSafe;
                MarkExportPending(*pending_);
            } catch (const RunTimeError &e) {
                pending_->renamedFrom.clear();
                failures_.Add(label, copyFailure(e, PhotoRootPath() / *co / *work));
                return true;
            }
            if (const FolderResult r = EditFolder(root / *bcoSafe, *co); !r) {
                failures_.Add(label, r.description);
                return true;
            }
        } else if (!Folder_Exists(root / *co)) {
            // A folder made for this backup goes again if nothing gets into it.
            try {
                record(sno, *co).createdFolder = true;
                MarkExportPending(*pending_);
            } catch (const RunTimeError &e) {
                pending_->createdFolder = false;
                failures_.Add(label, copyFailure(e, PhotoRootPath() / *co / *work));
                return true;
            }
            if (const FolderResult r = Folder_Make_BCK("", *co); !r) {
                failures_.Add(label, r.description);
                return true;
            }
        }
        const BackupPath source = PhotoRootPath() / *co / *work;
        try {
            auto staged = std::make_unique<files::StagedFolder>(source, root / *co / *work);
            const bool hadPrevious = bworkSafe && Folder_Exists(root / *co / *bworkSafe);
            PendingExport &pending = record(sno, *co);
            pending.works.emplace_back(*work, hadPrevious ? *bworkSafe : std::string());
            try {
                MarkExportPending(pending);
                // The former tree stays aside until the CSV files describe the new one.
                staged->swap(hadPrevious ? root / *co / *bworkSafe : BackupPath());
            } catch (...) {
                pending.works.pop_back();
                throw;
            }
            swapped_.push_back(std::move(staged));
            swappedWorks_.emplace_back(*kno, *work);
        } catch (const RunTimeError &e) {
            failures_.Add(label, copyFailure(e, source));
        }
        return true;
    }

    // The export of a constructor whose works were copied alone, after its last selected work.
    // When it fails, every work of the constructor swapped in goes back with the folder's name;
    // a disk too broken for that leaves the record for the next opening to settle.
    void ExportPending()
    {
        if (!pending_)
            return;
        PendingExport pending = std::move(*pending_);
        pending_.reset();
        std::vector<std::unique_ptr<files::StagedFolder>> swapped = std::move(swapped_);
        swapped_.clear();
        const std::vector<std::pair<long, std::string>> works = std::move(swappedWorks_);
        swappedWorks_.clear();
        const BackupPath folder = BackupRootPath() / pending.folder;
        std::string why;
        if (!swapped.empty()) {
            try {
                pending.csvDigest = CsvDigestOf(folder);
                MarkExportPending(pending);
                why = exportFailure(ExportBackupCsv(pending.sno));
            } catch (const RunTimeError &e) {
                why = "実行時エラー " + std::to_string(e.number) + ": " + e.description;
            }
            if (!why.empty())
                failures_.Add("sno " + std::to_string(pending.sno) + " のCSVファイル", why);
        }
        for (const auto &staged : swapped)
            staged->leaveAsItStands();
        try {
            // Files that changed, or their journal, show the export got through after all.
            const bool forward = !swapped.empty() && !pending.csvDigest.empty() &&
                                 (why.empty() || files::fileExists(files::replacementJournalOf(folder)) ||
                                  CsvDigestOf(folder) != pending.csvDigest);
            SettlePendingExport(pending, forward);
            if (forward) {
                names_.Add(pending.sno, 0, pending.folder);
                for (const auto &[kno, work] : works)
                    names_.Add(pending.sno, kno, work);
            }
            if (!forward)
                for (const auto &[work, former] : pending.works)
                    failures_.Add(pending.folder + "\\" + work,
                                  "CSVファイルを書き出せないため、元のバックアップに戻しました");
        } catch (const RunTimeError &) {
            // The record stays; the next opening settles the group.
        }
    }

    void Failed(const std::string &what, const std::string &reason) { failures_.Add(what, reason); }
    const OperationFailures &Failures() const { return failures_; }
    // The former backups replaced, removed once the pass has reported.
    void RemoveFormerBackups()
    {
        files::removeRetiredTrees(retired_);
        retired_.clear();
    }
    // Keeps the names backed up in this pass, after everything else it does.
    void WriteBackedUpNames() const { names_.Write(); }

  private:
    // The record of constructor `sno`'s work-view backup, begun at its first change.
    PendingExport &record(long sno, const std::string &folder)
    {
        if (!pending_)
            pending_ = PendingExport{sno, folder, {}, {}, false, {}};
        return *pending_;
    }

    Installation self_;
    std::vector<BackupPath> retired_;
    std::optional<PendingExport> pending_;
    std::vector<std::unique_ptr<files::StagedFolder>> swapped_;
    // The works of swapped_, by number and name.
    std::vector<std::pair<long, std::string>> swappedWorks_;
    BackedUpNames names_;
    ReplaceByNumber replace_{ReplaceByNumber::Side::Backup, names_};
    std::vector<GridRowCells> backupRows_;
    OperationFailures failures_;
};

} // namespace

OperationOutcome DoBackup(const OperationRequest &request)
{
    const InstallationLock lock;
    if (!lock.Held())
        return OperationOutcome::Refused;
    if (request.selectedCount == 0) {
        ui::MsgBox("バックアップする業者、現場を選択してください。");
        return OperationOutcome::Refused;
    }
    // Every row would fail the same way: the drive is named once, before anything begins.
    if (const std::string refusal = BackupWriteRefusal(); !refusal.empty()) {
        ui::MsgBox(refusal);
        return OperationOutcome::Refused;
    }
    std::optional<Installation> self = ThisInstallationOrSay("バックアップできません。");
    if (!self)
        return OperationOutcome::Refused;
    const std::vector<GridRowCells> &rows = request.rows;
    frmProgress &progress = ProgressWindow();
    progress.Start("バックアップ中です。しばらくお待ちください。", static_cast<int>(request.selectedCount));
    const bool workView = request.workView;
    BackupPass pass(request.backupSide, std::move(*self));
    int done = 1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const GridRowCells &row = rows[i];
        const auto sno = NumberOf(row.sno);
        if (sno) {
            if (text::trim(row.kno) == "0" && workView)
                continue;
            bool registered = true;
            try {
                if (text::trim(row.kno) == "0")
                    pass.Constructor(row, *sno);
                else
                    registered = pass.Work(row, *sno);
            } catch (const RunTimeError &e) {
                // The database refused a look-up: the row's backup stays as it was and is named.
                pass.Failed(text::trim(row.name),
                            "実行時エラー " + std::to_string(e.number) + ": " + e.description);
            }
            if (!registered) {
                // Works copied before the missing register row still get their CSV files.
                pass.ExportPending();
                ui::MsgBox("エラー:ﾊﾞｯｸｱｯﾌﾟ");
                pass.RemoveFormerBackups();
                pass.WriteBackedUpNames();
                progress.hide();
                return OperationOutcome::Stopped;
            }
            if (i + 1 == rows.size() || NumberOf(rows[i + 1].sno).value_or(0) != *sno)
                pass.ExportPending();
        }
        progress.Step(done++);
    }
    progress.Finish("バックアップが完了しました。");
    pass.Failures().Show("バックアップが完了しました。", "バックアップできなかったものがあります。");
    pass.RemoveFormerBackups();
    pass.WriteBackedUpNames();
    progress.hide();
    return OperationOutcome::Finished;
}

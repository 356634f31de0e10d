// The restore of the rows selected on the backup side. Everything a row needs is checked first
// (its register rows, its names, its CSV files); then the backup's folder is copied into a
// hidden sibling on the computer, the rows change in one transaction, and only after it has
// committed is the copy swapped in by rename. A refusal or a failure leaves the row as it was,
// and so does いいえ to the question asked before the computer's constructor or work of the
// row's number is replaced by another installation's (BackedUpNames.h); a restore that cannot tell
// which installation it is, its identity being neither readable nor made, begins nothing.
#include "main/backup/BackedUpNames.h"
#include "main/backup/BackupOperations.h"
#include "main/backup/ImportBackupCsv.h"
#include "main/backup/OperationMarker.h"
#include "main/backup/OperationRows.h"
#include "main/backup/frmProgress.h"
#include "main/core/InstallationLock.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/fs/StagedFolder.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <set>

namespace
{

const char *const kCsvFiles = "kanri.csv;album.csv;detail.csv";

enum class RowOutcome { Done, Stop };

std::string errorText(const RunTimeError &e)
{
    return "実行時エラー " + std::to_string(e.number) + ": " + e.description;
}

// The copy takes the folder's place inside the transaction, so that a failed commit puts the
// former folder back and a failed swap rolls the rows back. The former folder is removed at
// once, or, given `later`, noted there to be removed once the pass has reported.
void swapThenCommit(files::StagedFolder &staged, const BackupPath &previous, db::Transaction &t,
                    std::vector<BackupPath> *later = nullptr)
{
    staged.swap(previous);
    try {
        t.Commit();
    } catch (...) {
        staged.undoSwap();
        throw;
    }
    if (later)
        later->push_back(staged.finishLeavingRetired());
    else
        staged.finish();
}

class RestorePass
{
  public:
    RestorePass(const std::vector<GridRowCells> &backupSide, bool workView, Installation self)
        : workView_(workView), self_(std::move(self)), names_(BackedUpNames::Read()), backupRows_(backupSide)
    {
    }

    RowOutcome Constructor(const GridRowCells &row, long sno)
    {
        auto rs = reg::RowsOfNumber(*common.PhotoDb, sno);
        if (rs->Eof()) {
            ui::MsgBox("管理情報MSに履歴がありませんので読込できません");
            return RowOutcome::Stop;
        }
        const std::string computerName = text::trim(rs->Fields("施工者フォルダ名").AsText());
        rs->Close();
        if (workView_)
            return RowOutcome::Done;
        const auto name = SafeName(row.name);
        const auto current = SafeName(computerName);
        if (!name || !current) {
            failures_.Add(row.name, "フォルダ名として使えません");
            return RowOutcome::Done;
        }
        const BackupPath backupFolder = BackupRootPath() / *name;
        const BackupPath computerFolder = PhotoRootPath() / *current;
        // Another installation's constructor would take this one's rows even where its folder is gone.
        const BackupWriter writer = WriterOf(backupFolder, self_);
        if ((Folder_Exists(computerFolder) || writer.who == BackupWriter::Who::Other) &&
            !replace_.May(sno, 0, *name, *current, writer)) {
            failures_.Add(*name, replace_.KeptReason(*name, *current));
            return RowOutcome::Done;
        }
        try {
            const ConstructorCsv csv = ReadConstructorCsv(backupFolder);
            if (const std::string why = CheckConstructorCsv(csv, sno, {}, false); !why.empty()) {
                failures_.Add(*name, why);
                return RowOutcome::Done;
            }
            std::set<long> inBackup;
            for (const backup::CsvRow &line : LinesOf(csv.kanri))
                inBackup.insert(line[1].AsLong());
            files::StagedFolder staged(backupFolder, PhotoRootPath() / *name, kCsvFiles);
            // Works that only the computer holds keep their folders and rows.
            std::vector<std::pair<long, std::string>> kept = computerOnlyWorks(sno, computerFolder, inBackup);
            for (const auto &[kno, work] : kept) {
                files::refuseIrregularEntries(computerFolder / work);
                files::copyFolder(computerFolder / work, staged.staging() / work);
            }
            const BackupPath previousFolder = Folder_Exists(computerFolder) ? computerFolder : BackupPath();
            OperationMarker marker("restore", staged.target(), previousFolder);
            {
                db::Transaction t(*common.PhotoDb);
                if (Folder_Exists(computerFolder))
                    reg::RenameConstructorRows(*common.PhotoDb, sno, *name);
                std::vector<long> keptWorks;
                for (const auto &[kno, work] : kept)
                    keptWorks.push_back(kno);
                photos::DeleteConstructorSlots(*common.PhotoDb, sno, keptWorks);
                photos::DeleteConstructorPhotoRows(*common.PhotoDb, sno, keptWorks);
                ImportBackupCsv(sno, csv);
                marker.Stamp();
                swapThenCommit(staged, previousFolder, t, &retired_);
            }
            for (const auto &[kno, work] : kept)
                keptWorks_.push_back(*name + "\\" + work);
        } catch (const RunTimeError &e) {
            if (e.number == 76 && !Folder_Exists(backupFolder))
                ui::MsgBox("元データがありません (パス名:" + drive::shownPath(backupFolder) + ")");
            failures_.Add(*name, errorText(e));
        }
        return RowOutcome::Done;
    }

    RowOutcome Work(const GridRowCells &row, long sno, long kno)
    {
        auto rs = reg::RowOfNumbers(*common.PhotoDb, sno, kno);
        if (rs->Eof()) {
            ui::MsgBox("管理情報MSデータに現場履歴がありませんので読込できません");
            return RowOutcome::Stop;
        }
        const std::string coStored = rs->Fields("施工者フォルダ名").AsText();
        const std::string workStored = rs->Fields("工事名フォルダ").AsText();
        rs->Close();
        std::string bcoText = coStored;
        for (const GridRowCells &b : backupRows_)
            if (NumberOf(b.sno) == sno && NumberOf(b.kno) == 0)
                bcoText = text::trim(b.name);
        const auto co = SafeName(coStored);
        const auto work = SafeName(workStored);
        const auto bco = SafeName(bcoText);
        const std::string label = bcoText + "\\" + text::trim(row.name);
        if (!co || !work || !bco) {
            failures_.Add(label, "フォルダ名として使えません");
            return RowOutcome::Done;
        }
        // The computer's constructor takes the backup's name, and its work the backup's photographs.
        const BackupWriter writer = WriterOf(BackupRootPath() / *bco, self_);
        if (replace_.Kept(sno) ||
            ((Folder_Exists(PhotoRootPath() / *co) || writer.who == BackupWriter::Who::Other) &&
             !replace_.May(sno, 0, *bco, *co, writer))) {
            failures_.Add(label, replace_.KeptReason(*bco, *co));
            return RowOutcome::Done;
        }
        const BackupPath backupConstructor = BackupRootPath() / *bco;
        if (!File_Exists(backupConstructor / "kanri.csv")) {
            ui::MsgBox("CSVファイルが存在しませんので読込できません");
            return RowOutcome::Stop;
        }
        try {
            const ConstructorCsv csv = ReadConstructorCsv(backupConstructor);
            if (const std::string why = CheckConstructorCsv(csv, sno, {}, true); !why.empty()) {
                failures_.Add(label, why);
                return RowOutcome::Done;
            }
            const backup::CsvRow *own = nullptr;
            const backup::CsvRow *line = nullptr;
            for (const backup::CsvRow &r : *csv.kanri) {
                if (r[1].AsLong() == 0)
                    own = &r;
                if (r[1].AsLong() == kno)
                    line = &r;
            }
            const std::string bwork = line ? text::trim((*line)[5].AsText()) : *work;
            if (Folder_Exists(PhotoRootPath() / *co / *work) &&
                !replace_.May(sno, kno, bwork, *work, writer)) {
                failures_.Add(label, replace_.KeptReason(bwork, *work));
                return RowOutcome::Done;
            }
            // The constructor folder that receives the work is decided before the copy: the
            // computer's when it has one (it takes the backup's name afterwards), else a new one
            // under the backup's name.
            const BackupPath computerConstructor =
                Folder_Exists(PhotoRootPath() / *co) ? PhotoRootPath() / *co : PhotoRootPath() / *bco;
            if (!Folder_Exists(computerConstructor))
                files::createFolder(computerConstructor);
            files::StagedFolder staged(backupConstructor / bwork, computerConstructor / bwork);
            const BackupPath previous = computerConstructor / *work;
            const BackupPath previousFolder = Folder_Exists(previous) ? previous : BackupPath();
            const BackupPath renamedConstructor = PhotoRootPath() / *bco;
            OperationMarker marker("restore", staged.target(), previousFolder,
                                   computerConstructor != renamedConstructor ? computerConstructor
                                                                             : BackupPath(),
                                   renamedConstructor);
            {
                db::Transaction t(*common.PhotoDb);
                photos::DeleteWorkData(*common.PhotoDb, sno, kno);
                ConstructorCsv ofWork;
                ofWork.detail.emplace();
                ofWork.album.emplace();
                ofWork.kanri.emplace();
                for (const backup::CsvRow &r : LinesOf(csv.detail))
                    if (r[1].AsLong() == kno)
                        ofWork.detail->push_back(r);
                for (const backup::CsvRow &r : LinesOf(csv.album))
                    if (r[1].AsLong() == kno)
                        ofWork.album->push_back(r);
                if (line)
                    ofWork.kanri->push_back(*line);
                if (*co != *bco && own)
                    ofWork.kanri->push_back(*own);
                ImportBackupCsv(sno, ofWork);
                // The constructor's new name reaches every row of its number at once.
                if (*co != *bco)
                    reg::RenameConstructorRows(*common.PhotoDb, sno, *bco);
                marker.Stamp();
                swapThenCommit(staged, previousFolder, t);
            }
            if (computerConstructor != renamedConstructor) {
                if (const FolderResult r = EditFolder(computerConstructor, *bco); !r)
                    failures_.Add(label, r.description);
            }
        } catch (const RunTimeError &e) {
            failures_.Add(label, errorText(e));
        }
        return RowOutcome::Done;
    }

    void Failed(const std::string &what, const std::string &reason) { failures_.Add(what, reason); }
    const OperationFailures &Failures() const { return failures_; }
    const std::vector<std::string> &KeptWorks() const { return keptWorks_; }
    // The former constructor folders replaced, removed once the pass has reported.
    void RemoveFormerFolders()
    {
        files::removeRetiredTrees(retired_);
        retired_.clear();
    }

  private:
    // The works of constructor `sno` whose folders the computer holds and whose numbers the
    // backup's kanri.csv does not know.
    static std::vector<std::pair<long, std::string>>
    computerOnlyWorks(long sno, const BackupPath &computerFolder, const std::set<long> &inBackup)
    {
        std::vector<std::pair<long, std::string>> works;
        if (!Folder_Exists(computerFolder))
            return works;
        auto rs = reg::WorksOfNumber(*common.PhotoDb, sno);
        for (; !rs->Eof(); rs->MoveNext()) {
            const long kno = rs->Fields("kno").AsLong();
            const auto work = SafeName(rs->Fields("工事名フォルダ").AsText());
            if (work && !inBackup.count(kno) && Folder_Exists(computerFolder / *work))
                works.emplace_back(kno, *work);
        }
        return works;
    }

    bool workView_;
    Installation self_;
    BackedUpNames names_;
    ReplaceByNumber replace_{ReplaceByNumber::Side::Restore, names_};
    std::vector<GridRowCells> backupRows_;
    OperationFailures failures_;
    std::vector<std::string> keptWorks_;
    std::vector<BackupPath> retired_;
};

} // namespace

OperationOutcome DoRestore(const OperationRequest &request)
{
    const InstallationLock lock;
    if (!lock.Held())
        return OperationOutcome::Refused;
    if (request.selectedCount == 0) {
        ui::MsgBox("読込を行う業者、現場を選択してください。");
        return OperationOutcome::Refused;
    }
    std::optional<Installation> self = ThisInstallationOrSay("読込できません。");
    if (!self)
        return OperationOutcome::Refused;
    const std::vector<GridRowCells> &rows = request.rows;
    frmProgress &progress = ProgressWindow();
    progress.Start("データ読込中です。しばらくお待ちください。", static_cast<int>(request.selectedCount));
    RestorePass pass(request.backupSide, request.workView, std::move(*self));
    int done = 1;
    for (const GridRowCells &row : rows) {
        const auto kno = NumberOf(row.kno);
        if (!kno) {
            // A folder the backup's kanri.csv does not describe: nothing tells what it restores,
            // so it is passed over and named, and the rows after it are still restored.
            pass.Failed(text::trim(row.name), "バックアップ先の管理情報に番号がないため読込できません");
            progress.Step(done++);
            continue;
        }
        const auto sno = NumberOf(row.sno);
        RowOutcome outcome = RowOutcome::Done;
        try {
            outcome =
                *kno == 0 ? pass.Constructor(row, sno.value_or(0)) : pass.Work(row, sno.value_or(0), *kno);
        } catch (const RunTimeError &e) {
            // The database refused a look-up: the row stays as it was and is named.
            pass.Failed(text::trim(row.name), errorText(e));
        }
        if (outcome == RowOutcome::Stop) {
            pass.RemoveFormerFolders();
            progress.hide();
            return OperationOutcome::Stopped;
        }
        progress.Step(done++);
    }
    progress.Finish("データの読込が完了しました。");
    request.showPcSide();
    OperationFailures closing = pass.Failures();
    for (const std::string &work : pass.KeptWorks())
        closing.Add(work, "バックアップにない現場のため、コンピューターのまま残しました");
    closing.Show("読込が完了しました", "読込できなかったもの、残したものがあります。");
    pass.RemoveFormerFolders();
    progress.hide();
    return OperationOutcome::Finished;
}

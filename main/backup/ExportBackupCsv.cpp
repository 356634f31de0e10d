#include "main/backup/ExportBackupCsv.h"

#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupWriter.h"
#include "main/backup/FolderOperations.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/ReplacementGroup.h"
#include "platform/fs/Volumes.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

using backup::CsvRow;
using backup::CsvTable;

namespace
{

constexpr std::array<CsvTable, 3> kTables = {CsvTable::Kanri, CsvTable::Album, CsvTable::Detail};

std::vector<CsvRow> rowsOf(std::unique_ptr<db::Recordset> rs, size_t columns)
{
    std::vector<CsvRow> rows;
    while (!rs->Eof()) {
        CsvRow row;
        for (size_t c = 0; c < columns; ++c)
            row.push_back(rs->FieldValue(static_cast<int>(c)));
        rows.push_back(std::move(row));
        rs->MoveNext();
    }
    rs->Close();
    return rows;
}

// The database compares folder names ignoring the case of ASCII letters (COLLATE NOCASE).
std::string folderKey(const std::string &name)
{
    std::string key = name;
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The rows of a recordset by their work folder name, column `folderColumn` (one past the table's
// `columns` is left out of each row), in the order the database gives them.
std::map<std::string, std::vector<CsvRow>> rowsByWork(std::unique_ptr<db::Recordset> rs, size_t columns,
                                                      size_t folderColumn)
{
    std::map<std::string, std::vector<CsvRow>> byWork;
    for (CsvRow &row : rowsOf(std::move(rs), std::max(columns, folderColumn + 1))) {
        const db::Value folder = row[folderColumn];
        row.resize(columns);
        if (folder.IsNull())
            continue;
        byWork[folderKey(folder.AsText())].push_back(std::move(row));
    }
    return byWork;
}

const std::vector<CsvRow> &rowsOfWork(const std::map<std::string, std::vector<CsvRow>> &byWork,
                                      const std::string &work)
{
    static const std::vector<CsvRow> none;
    const auto it = byWork.find(folderKey(work));
    return it == byWork.end() ? none : it->second;
}

// A former file that is there but cannot be read: the lines it holds for a work the register
// no longer names would be lost with it, and a restore of that work refused.
struct FormerFileUnreadable {
    RunTimeError error;
};

// The rows the former files hold, per table; none for a file that is missing. Read only when a
// work folder the register no longer names needs them.
class FormerRows
{
  public:
    explicit FormerRows(files::Path folder) : folder_(std::move(folder)) {}

    // The former lines of the work folder `name`, by the kno its kanri.csv line gave it. Throws
    // FormerFileUnreadable for a file that is there but cannot be read.
    std::array<std::vector<CsvRow>, 3> ofWork(const std::string &name)
    {
        if (!read_) {
            for (size_t t = 0; t < kTables.size(); ++t) {
                try {
                    rows_[t] = backup::ReadBackupCsv(kTables[t], folder_);
                } catch (const RunTimeError &e) {
                    if (files::fileExists(folder_ / std::string(backup::LayoutOf(kTables[t]).fileName)))
                        throw FormerFileUnreadable{e};
                }
            }
            read_ = true;
        }
        std::array<std::vector<CsvRow>, 3> out;
        std::set<std::pair<std::int64_t, std::int64_t>> keys;
        for (const CsvRow &r : rows_[0]) {
            if (r[1].IsNull() || r[1].AsLong() == 0 || !text::equalsIgnoreCase(r[5].AsText(), name))
                continue;
            keys.insert({r[0].IsNull() ? 0 : r[0].AsLong(), r[1].AsLong()});
            out[0].push_back(r);
        }
        for (size_t t = 1; t < kTables.size(); ++t)
            for (const CsvRow &r : rows_[t])
                if (!r[0].IsNull() && !r[1].IsNull() && keys.count({r[0].AsLong(), r[1].AsLong()}))
                    out[t].push_back(r);
        return out;
    }

  private:
    files::Path folder_;
    bool read_ = false;
    std::array<std::vector<CsvRow>, 3> rows_;
};

class ExportFiles
{
  public:
    ExportFiles(std::string constructor) : constructor_(std::move(constructor))
    {
        for (size_t t = 0; t < kTables.size(); ++t)
            bytes_[t] = backup::CsvHeaderBytes(kTables[t]);
    }

    // False (after the message naming what cannot be written) when a text is not CP932.
    bool add(size_t table, const std::vector<CsvRow> &rows, const std::string &work)
    {
        for (const CsvRow &row : rows) {
            int bad = -1;
            if (!backup::AppendCsvLine(bytes_[table], kTables[table], row, bad)) {
                const backup::CsvLayout &layout = backup::LayoutOf(kTables[table]);
                ui::MsgBox("CP932で表せない文字があるため、CSVファイルを書き出せません。\n施工者: " +
                           constructor_ + "\n現場: " + work + "\nファイル: " + std::string(layout.fileName) +
                           "\n項目: " + std::string(layout.columns[static_cast<size_t>(bad)]));
                return false;
            }
        }
        return true;
    }

    // Writes the three files, and the record of the installation writing them, beside the old
    // ones and puts them in place together under a journal, so that a failure or a crash leaves
    // all former files or all new ones. Throws the run-time error of a failed write, leaving no
    // temporary behind.
    void write(const files::Path &folder) const
    {
        // No backup of this installation goes without its record.
        const std::string record = ThisInstallation().Record();
        files::SameDeviceGuard guard(folder);
        files::ReplacementGroup group(folder);
        for (size_t t = 0; t < kTables.size(); ++t) {
            guard.check();
            // The group takes a "detail.csv" left by a pruning as the file to replace, not to double.
            group.Add(std::string(backup::LayoutOf(kTables[t]).fileName), bytes_[t]);
        }
        guard.check();
        group.Add(WriterRecordName, record);
        guard.check();
        group.Commit();
    }

  private:
    std::string constructor_;
    std::array<std::string, 3> bytes_;
};

} // namespace

ExportResult ExportBackupCsv(long sno, const std::filesystem::path &folderGiven)
{
    ExportResult result;
    try {
        auto constructor = reg::RowsOfNumber(*common.PhotoDb, sno);
        if (constructor->Eof()) {
            ui::MsgBox("エラー");
            result.status = ExportStatus::NoConstructor;
            return result;
        }
        const db::Field nameField = constructor->Fields("施工者フォルダ名");
        const std::string name = nameField.IsNull() ? std::string() : nameField.AsText();
        constructor->Close();

        const auto own = rowsOf(reg::RowOfNumbers(*common.PhotoDb, sno, 0), 10);
        if (own.empty()) {
            ui::MsgBox("エラー");
            result.status = ExportStatus::NoConstructorRow;
            return result;
        }
        if (folderGiven.empty() && !files::isSafeName(name))
            throw RunTimeError(5, text::vbErrorMessage(5) + " (" + name + ")");
        const files::Path folder = folderGiven.empty() ? BackupRootPath() / name : folderGiven;
        FormerRows former(folder);

        // The register's rows keep their work folder name in column 6.
        const auto kanriByWork = rowsByWork(reg::RowsOfNumber(*common.PhotoDb, sno), 10, 5);
        const auto albumByWork = rowsByWork(reg::ConstructorSlotsWithWork(*common.PhotoDb, sno), 4, 4);
        const auto detailByWork = rowsByWork(reg::ConstructorPhotoRowsWithWork(*common.PhotoDb, sno), 11, 11);
        ExportFiles out(name);
        bool fits = out.add(0, own, "");
        for (const std::string &work : files::listFolders(folder)) {
            if (!fits)
                break;
            const auto &kanri = rowsOfWork(kanriByWork, work);
            if (kanri.empty()) {
                const auto kept = former.ofWork(work);
                fits = out.add(0, kept[0], work) && out.add(1, kept[1], work) && out.add(2, kept[2], work);
                continue;
            }
            fits = out.add(0, kanri, work) && out.add(1, rowsOfWork(albumByWork, work), work) &&
                   out.add(2, rowsOfWork(detailByWork, work), work);
        }
        for (const std::string &jpeg :
             fits ? files::listFiles(folder, "*.jpg") : std::vector<std::string>{}) {
            auto photo = rowsOf(reg::OwnFolderPhotoRow(*common.PhotoDb, sno, jpeg), 11);
            if (photo.empty()) {
                ui::MsgBox("ディレクトリ情報とレコードが一致しません (" + jpeg + ")");
                result.unmatchedJpegs.push_back(jpeg);
                continue;
            }
            photo.resize(1);
            if (!(fits = out.add(2, photo, "")))
                break;
        }
        if (!fits) {
            result.status = ExportStatus::NotCp932;
            return result;
        }
        out.write(folder);
    } catch (const FormerFileUnreadable &former) {
        result.status = ExportStatus::FormerUnreadable;
        result.failure = former.error.description;
    } catch (const RunTimeError &e) {
        result.status = ExportStatus::Failed;
        result.failure = e.description;
    }
    return result;
}

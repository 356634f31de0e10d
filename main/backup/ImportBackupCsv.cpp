/*
 * Reads, checks and loads one constructor folder's three CSV files. A missing file is read as
 * nullopt, so the checks skip it, and LinesOf shows it as having no lines. CheckConstructorCsv
 * returns the first refusal it finds as text, or empty text when there is none, and is meant to
 * pass before ImportBackupCsv runs. ImportBackupCsv opens no transaction of its own. It writes the
 * Detail lines first, then album, then kanri, all into common.PhotoDb.
 */
#include "main/backup/ImportBackupCsv.h"

#include "main/backup/FolderOperations.h"
#include "main/backup/OperationRows.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"

using backup::CsvRow;
using backup::CsvTable;

namespace
{

std::optional<std::vector<CsvRow>> readIfPresent(CsvTable table, const std::filesystem::path &folder)
{
    if (!File_Exists(folder / std::string(backup::LayoutOf(table).fileName)))
        return std::nullopt;
    return backup::ReadBackupCsv(table, folder);
}

// Index 0 gives "3行目".
std::string lineOf(const char *file, size_t index)
{
    // Data lines follow the two header lines.
    return std::string(file) + " " + std::to_string(index + 3) + "行目";
}

} // namespace

const std::vector<CsvRow> &LinesOf(const std::optional<std::vector<CsvRow>> &file)
{
    // A static empty vector, so a reference can also be returned for a missing file.
    static const std::vector<CsvRow> none;
    return file ? *file : none;
}

ConstructorCsv ReadConstructorCsv(const std::filesystem::path &folder)
{
    ConstructorCsv csv;
    csv.kanri = readIfPresent(CsvTable::Kanri, folder);
    csv.album = readIfPresent(CsvTable::Album, folder);
    csv.detail = readIfPresent(CsvTable::Detail, folder);
    return csv;
}

std::string CheckConstructorCsv(const ConstructorCsv &csv, long sno, const std::string &label, bool needKanri)
{
    // A non-empty label is followed by ": ".
    const std::string where = label.empty() ? std::string() : label + ": ";
    const std::pair<const char *, const std::optional<std::vector<CsvRow>> *> files[] = {
        {"kanri.csv", &csv.kanri}, {"album.csv", &csv.album}, {"Detail.csv", &csv.detail}};
    for (const auto &[name, rows] : files) {
        if (!*rows)
            continue;
        for (size_t i = 0; i < (*rows)->size(); ++i) {
            const CsvRow &row = (**rows)[i];
            // A null or different sno in field 1 refuses the file. The scan stops at the first bad
            // line, so only that line is named.
            if (row[0].IsNull() || row[0].AsLong() != sno)
                return where + lineOf(name, i) + ": 業者番号が " + std::to_string(sno) + " ではありません";
            // This check also ensures every kno read further down is non-null.
            if (row[1].IsNull())
                return where + lineOf(name, i) + ": 現場番号がありません";
        }
    }
    // A photograph's name becomes a file of its work folder as it stands.
    const std::pair<const char *, const std::optional<std::vector<CsvRow>> *> photoNames[] = {
        {"album.csv", &csv.album}, {"Detail.csv", &csv.detail}};
    for (const auto &[name, rows] : photoNames) {
        // The photograph's name is field 4 of album.csv and field 3 of Detail.csv; the file is
        // told apart by pointer.
        const size_t column = rows == &csv.album ? 3 : 2;
        // The loop condition skips a missing file.
        for (size_t i = 0; *rows && i < (*rows)->size(); ++i)
            if (!files::isSafeName((**rows)[i][column].AsText()))
                return where + lineOf(name, i) + ": ファイル名として使えない名前があります";
    }
    // With no kanri.csv, the file counts as a refusal only when needKanri is set; otherwise the
    // later checks do not run.
    if (!csv.kanri)
        return needKanri ? where + "kanri.csvがありません" : std::string();
    for (size_t i = 0; i < csv.kanri->size(); ++i) {
        const CsvRow &row = (*csv.kanri)[i];
        // The constructor line (kno 0) is checked only for field 4, while each work line is also
        // checked for field 6.
        const bool own = row[1].AsLong() == 0;
        // Checked as stored: blanks are trimmed where a name is used, a line break is not.
        const auto usable = [](const db::Value &v) {
            return SafeName(v.AsText()) && !files::hasControlCharacter(v.AsText());
        };
        if (!usable(row[3]) || (!own && !usable(row[5])))
            return where + lineOf("kanri.csv", i) + ": フォルダ名として使えない名前があります";
        if (files::hasControlCharacter(row[9].AsText()))
            return where + lineOf("kanri.csv", i) + ": ふりがなに使えない文字があります";
    }
    // Exactly one constructor line is required; two lines give "kanri.csvの業者の行が2行あります".
    if (const int constructorLines = ConstructorLineCount(csv); constructorLines != 1)
        return where + ConstructorLinesRefusal(constructorLines);
    return {};
}

int ConstructorLineCount(const ConstructorCsv &csv)
{
    int lines = 0;
    for (const CsvRow &row : LinesOf(csv.kanri))
        lines += !row[1].IsNull() && row[1].AsLong() == 0;
    return lines;
}

std::string ConstructorLinesRefusal(int lines)
{
    return "kanri.csvの業者の行が" + std::to_string(lines) + "行あります";
}

std::optional<long> ConstructorSnoOf(const ConstructorCsv &csv)
{
    std::optional<long> sno;
    int found = 0;
    for (const CsvRow &row : LinesOf(csv.kanri))
        if (!row[1].IsNull() && row[1].AsLong() == 0 && !row[0].IsNull()) {
            sno = row[0].AsLong();
            ++found;
        }
    // With two or more lines the sno of the last one was stored, but nullopt is returned.
    return found == 1 ? sno : std::nullopt;
}

void ImportBackupCsv(long sno, const ConstructorCsv &csv)
{
    db::Database &photoDb = *common.PhotoDb;
    // The photograph and ledger rows take their values from their own lines; sno is used only for
    // the register lines.
    for (const CsvRow &row : LinesOf(csv.detail))
        photos::AddPhotoRowValues(photoDb, row);
    for (const CsvRow &row : LinesOf(csv.album))
        photos::AddLedgerSlot(photoDb, row);
    for (const CsvRow &row : LinesOf(csv.kanri))
        reg::PutRowValues(photoDb, sno, row);
}

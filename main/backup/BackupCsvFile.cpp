/*
 * Defines the three table layouts and turns rows into and out of the backup CSV bytes. On the
 * writing side a caller puts CsvHeaderBytes first and then one AppendCsvLine per row into its own
 * buffer: numbers go out as bare digits, and texts go out between single quotes with each inner
 * quote doubled. On the reading side, ReadBackupCsv loads a file and passes its bytes to
 * ParseBackupCsv. The parser skips the two header lines, splits each row into raw fields, and
 * records whether each field was quoted. It then checks and types every field against the layout's
 * isText flags, and throws every refusal as one run-time error that names the file and the line
 * where the row began.
 */
#include "main/backup/BackupCsvFile.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <cmath>
#include <limits>
#include <optional>

namespace backup
{
namespace
{

// The isText flags line up with columns by index, and the writer and parser both walk them by
// position, so the two lists must keep the same length and order.
const CsvLayout kKanri{
    "kanri.csv",
    "管理情報MS",
    "sno,kno,品管施工者コード,施工者フォルダ名,品管工事名コード,工事名フォルダ,作成日付,更新日付,連動FLG,"
    "ふりがな",
    {"sno", "kno", "品管施工者コード", "施工者フォルダ名", "品管工事名コード", "工事名フォルダ", "作成日付",
     "更新日付", "連動FLG", "ふりがな"},
    {false, false, false, true, false, true, true, true, false, true},
};

const CsvLayout kAlbum{
    "album.csv",
    "アルバムDT",
    "sno,kno,pno,ファイル名",
    {"sno", "kno", "pno", "ファイル名"},
    {false, false, false, true},
};

const CsvLayout kDetail{
    "Detail.csv",
    "写真詳細DT",
    "sno,kno,ファイル名,項目1,項目2,項目3,項目4,項目5,項目6,項目7,項目8",
    {"sno", "kno", "ファイル名", "項目1", "項目2", "項目3", "項目4", "項目5", "項目6", "項目7", "項目8"},
    {false, false, true, true, true, true, true, true, true, true, true},
};

// A Null number is written as an empty field, which ParseBackupCsv reads back as Null; a value
// that is not an integer is written through AsLong.
std::string numberText(const db::Value &v)
{
    if (v.IsNull())
        return {};
    if (v.IsInteger())
        return std::to_string(v.Integer());
    return std::to_string(v.AsLong());
}

// A number field read as the program reads a number typed by hand (text::parseNumber), so that a
// hand-edited " 7", "+7" or "07" is 7. A value that is not whole, or lies beyond 32 bits, is no
// number here: these fields tie photographs to their constructor and work, and rounding one
// would tie them to another.
std::optional<long> wholeNumber(const std::string &cp932)
{
    const auto v = text::parseNumber(text::fromCp932(cp932, true));
    // A fraction such as 7.5 fails the trunc test and 2147483648 fails the upper bound; both give
    // nullopt, and the parser refuses the field.
    if (!v || *v != std::trunc(*v) || *v < std::numeric_limits<std::int32_t>::min() ||
        *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<long>(*v);
}

// A field as the reader meets it: the bytes between the separators, quotes resolved.
struct RawField {
    std::string bytes;
    // Needed even for empty bytes, because a text column must be quoted and a number column must
    // not be: '' is an empty text, while an empty bare field is a Null number.
    bool quoted = false;
};

// True at the end of input, at LF, at CR LF, or at a CR that is the very last byte; a CR followed
// by anything else is an ordinary byte and stays in the field.
bool lineEndAt(std::string_view s, size_t i)
{
    return i >= s.size() || s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ||
           (s[i] == '\r' && i + 1 == s.size());
}

// Moves past the line end at `i` (CR LF, LF or a last CR), counting the line.
size_t skipLineEnd(std::string_view s, size_t i, int &line)
{
    // At the end of input nothing is consumed and the line count does not move.
    if (i >= s.size())
        return i;
    ++line;
    if (s[i] == '\r')
        ++i;
    if (i < s.size() && s[i] == '\n')
        ++i;
    return i;
}

} // namespace

const CsvLayout &LayoutOf(CsvTable table)
{
    switch (table) {
    case CsvTable::Kanri:
        return kKanri;
    case CsvTable::Album:
        return kAlbum;
    case CsvTable::Detail:
        return kDetail;
    }
    // Reached only by a value outside the enum's three members, which then gets the Kanri layout.
    return kKanri;
}

std::string CsvHeaderBytes(CsvTable table)
{
    const CsvLayout &layout = LayoutOf(table);
    return text::toCp932("\"" + std::string(layout.tableName) + "\"") + "\r\n" +
           text::toCp932(layout.columnLine) + "\r\n";
}

bool AppendCsvLine(std::string &bytes, CsvTable table, const CsvRow &row, int &badColumn)
{
    const CsvLayout &layout = LayoutOf(table);
    // The line is built apart from `bytes` so that a failed conversion returns with the caller's
    // buffer untouched.
    std::string line;
    // Walks the layout's columns rather than the row: a short row gets Null for its missing
    // columns, and extra row values are ignored.
    for (size_t c = 0; c < layout.isText.size(); ++c) {
        const db::Value v = c < row.size() ? row[c] : db::Value();
        if (c > 0)
            line += ',';
        if (!layout.isText[c]) {
            line += numberText(v);
            continue;
        }
        std::string bytes932;
        try {
            // A Null text and an empty text both become '', which is why a text read back is never
            // Null.
            bytes932 = text::toCp932(v.IsNull() ? std::string() : v.AsText());
        } catch (const RunTimeError &) {
            badColumn = static_cast<int>(c);
            return false;
        }
        line += '\'';
        // Each quote is doubled, so the text it's is written as 'it''s'.
        for (char ch : bytes932) {
            line += ch;
            if (ch == '\'')
                line += '\'';
        }
        line += '\'';
    }
    bytes += line;
    bytes += "\r\n";
    return true;
}

std::vector<CsvRow> ParseBackupCsv(CsvTable table, std::string_view s, const std::string &fileLabel)
{
    const CsvLayout &layout = LayoutOf(table);
    int line = 1;
    // Only builds the error, so each site can throw it with the line where its row began.
    auto refuse = [&](int at, const std::string &why) {
        return RunTimeError(13, text::vbErrorMessage(13) + " (" + fileLabel + ", line " + std::to_string(at) +
                                    ": " + why + ")");
    };
    // These are the UTF-8, UTF-16 LE and UTF-16 BE marks; any of them means the bytes are not
    // plain CP932.
    if (s.substr(0, 3) == "\xEF\xBB\xBF" || s.substr(0, 2) == "\xFF\xFE" || s.substr(0, 2) == "\xFE\xFF")
        throw refuse(1, "byte-order mark");

    size_t i = 0;
    // Lines 1 and 2 hold no quoted value in either form: skip them as plain lines.
    for (int skip = 0; skip < 2 && i < s.size(); ++skip) {
        while (!lineEndAt(s, i))
            ++i;
        i = skipLineEnd(s, i, line);
    }

    std::vector<CsvRow> rows;
    while (i < s.size()) {
        // Kept apart from `line` because a quoted value spanning lines moves `line` forward while
        // the row is being read.
        const int lineOfRow = line;
        std::vector<RawField> fields;
        while (true) {
            RawField f;
            // A field counts as quoted only when its first byte is a quote; a quote later in a
            // bare field stays in its bytes.
            if (i < s.size() && s[i] == '\'') {
                f.quoted = true;
                ++i;
                while (true) {
                    if (i >= s.size())
                        throw refuse(lineOfRow, "a text without its closing quote");
                    // A quote closes the value only before a comma or a line end; otherwise ''
                    // gives one quote and a lone quote is kept, so 'it's' reads as it's.
                    if (s[i] == '\'') {
                        if (i + 1 < s.size() && s[i + 1] == ',') {
                            // Leaves i on the comma, where the field loop below steps past it to
                            // the next field.
                            ++i;
                            break;
                        }
                        if (lineEndAt(s, i + 1)) {
                            ++i;
                            break;
                        }
                        if (s[i + 1] == '\'') {
                            f.bytes += '\'';
                            i += 2;
                            continue;
                        }
                        f.bytes += '\'';
                        ++i;
                        continue;
                    }
                    // Only LF is counted, so a CR LF inside a value adds one line.
                    if (s[i] == '\n')
                        ++line; // a line break inside the value: counted, kept
                    f.bytes += s[i++];
                }
            } else {
                while (!lineEndAt(s, i) && s[i] != ',')
                    f.bytes += s[i++];
            }
            fields.push_back(std::move(f));
            // After a comma another field always follows, so a line that ends in a comma has one
            // more, empty field, and the count check then refuses it.
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            i = skipLineEnd(s, i, line);
            break;
        }

        if (fields.size() != layout.isText.size())
            throw refuse(lineOfRow, std::to_string(fields.size()) + " fields where there are " +
                                        std::to_string(layout.isText.size()) + " columns");
        CsvRow row;
        row.reserve(fields.size());
        for (size_t c = 0; c < fields.size(); ++c) {
            const RawField &f = fields[c];
            const std::string column(layout.columns[c]);
            if (layout.isText[c]) {
                if (!f.quoted)
                    throw refuse(lineOfRow, column + ": a text without its quotes");
                try {
                    row.emplace_back(text::fromCp932(f.bytes));
                } catch (const RunTimeError &) {
                    throw refuse(lineOfRow, column + ": bytes that are not CP932");
                }
                continue;
            }
            if (f.quoted)
                throw refuse(lineOfRow, column + ": not a number");
            // An empty bare number field is Null; a quoted one was refused just above.
            if (f.bytes.empty()) {
                row.emplace_back();
                continue;
            }
            const auto v = wholeNumber(f.bytes);
            if (!v)
                throw refuse(lineOfRow, column + ": not a number");
            row.emplace_back(*v);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CsvRow> ReadBackupCsv(CsvTable table, const std::filesystem::path &folder)
{
    // The resolved file path, not the folder, becomes the label named in any refusal.
    const files::Path file = folder / std::string(LayoutOf(table).fileName);
    const std::string bytes = files::readFile(file);
    return ParseBackupCsv(table, bytes, files::resolve(file).string());
}

} // namespace backup

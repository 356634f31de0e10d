// The three CSV copies of one constructor's rows in its backup folder: kanri.csv (管理情報MS),
// album.csv (アルバムDT) and Detail.csv (写真詳細DT). This is their one reader and writer.
//
// Layout: CP932, every line ended by CR LF, no byte-order mark. Line 1 is the table name (in
// double quotes as the export writes it, bare as a pruned file has it); line 2 the column list;
// then one line per row. A number is its decimal digits (a Null number is an empty field); a text
// stands between single quotes, a Null text as ''.
//
// The files were once spliced into SQL as they stood, so a quote, comma or line break in an item
// text broke them. The writer doubles a quote inside a text; the reader takes a comma or a line
// break inside '...' as part of the value, '' as one quote, and a quote that is not followed by a
// comma or the line end as part of the value, so that files written before quotes were doubled
// still read. Rows are typed values, never SQL text.
#pragma once

#include "platform/db/db.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace backup
{

enum class CsvTable { Kanri, Album, Detail };

struct CsvLayout {
    std::string_view fileName;   // as the export writes it ("Detail.csv"); names ignore case
    std::string_view tableName;  // line 1, without its double quotes
    std::string_view columnLine; // line 2
    std::vector<std::string_view> columns;
    std::vector<bool> isText; // per column: a text field (else a number)
};

const CsvLayout &LayoutOf(CsvTable table);

// One row: a value per column, Null for an empty number field. A text read back is never Null.
using CsvRow = std::vector<db::Value>;

// Appends the row's line with its CR LF, in CP932, to `bytes`. When a text holds a character
// that CP932 cannot hold, nothing is appended, `badColumn` is set to its column (0-based) and
// the result is false.
bool AppendCsvLine(std::string &bytes, CsvTable table, const CsvRow &row, int &badColumn);

// Lines 1 and 2 of a new file, CP932 with their CR LF.
std::string CsvHeaderBytes(CsvTable table);

// The rows of a file's bytes. A number field reads as a number typed by hand does (blanks
// around, a sign, leading zeros: " +07" is 7). A field count that differs from the columns, a
// number field that is not a whole number (32 bits), a text field without its quotes, bytes that
// are not CP932 and a byte-order mark are refused with run-time error 13 naming `fileLabel` and
// the line.
std::vector<CsvRow> ParseBackupCsv(CsvTable table, std::string_view bytes, const std::string &fileLabel);

// Reads the table's file in `folder` (its name found ignoring case). 53 when it is missing.
std::vector<CsvRow> ReadBackupCsv(CsvTable table, const std::filesystem::path &folder);

} // namespace backup

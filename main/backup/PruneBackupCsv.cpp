#include "main/backup/PruneBackupCsv.h"

#include "main/backup/BackupCsvFile.h"

#include "platform/RunTimeError.h"
#include "platform/fs/ReplacementGroup.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <string_view>
#include <vector>

namespace
{

// The byte length of the record that starts at `pos`, its line end included. A text between
// single quotes may hold commas and line breaks; '' inside it is one quote, and a quote that is
// not followed by a comma or the line end belongs to the text. CP932 trail bytes never take the
// values of the quote, the comma, CR or LF, so the bytes can be scanned as they are.
size_t recordLength(std::string_view bytes, size_t pos)
{
    size_t i = pos;
    bool fieldStart = true;
    bool quoted = false;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '\'') {
                const char next = i + 1 < bytes.size() ? bytes[i + 1] : '\n';
                if (next == '\'') {
                    i += 2;
                    continue;
                }
                if (next == ',' || next == '\r' || next == '\n')
                    quoted = false;
            }
            ++i;
            continue;
        }
        if (fieldStart && c == '\'') {
            quoted = true;
            fieldStart = false;
            ++i;
            continue;
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            return i + 2 - pos;
        if (c == '\n')
            return i + 1 - pos;
        fieldStart = c == ',';
        ++i;
    }
    return i - pos;
}

// The end of line `count` of the header (plain lines).
size_t afterHeaderLines(std::string_view bytes, int count)
{
    size_t pos = 0;
    for (int line = 0; line < count && pos < bytes.size(); ++line) {
        const size_t end = bytes.find('\n', pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    return pos;
}

struct Pruned {
    files::Path path;
    std::string bytes;
};

} // namespace

void PruneBackupCsv(const std::filesystem::path &constructorFolder, long kno,
                    const std::function<void()> &whenReplaced)
{
    std::vector<Pruned> rewritten;
    for (const backup::CsvTable table :
         {backup::CsvTable::Kanri, backup::CsvTable::Detail, backup::CsvTable::Album}) {
        const backup::CsvLayout &layout = backup::LayoutOf(table);
        const files::Path file = files::resolve(constructorFolder / std::string(layout.fileName));
        if (!files::fileExists(file))
            continue;
        const std::string bytes = files::readFile(file);
        const std::string header = backup::CsvHeaderBytes(table);
        std::string out = text::toCp932(std::string(layout.tableName)) + "\r\n" +
                          text::toCp932(std::string(layout.columnLine)) + "\r\n";
        size_t pos = afterHeaderLines(bytes, 2);
        int line = 3;
        while (pos < bytes.size()) {
            const size_t length = recordLength(bytes, pos);
            const std::string_view record(bytes.data() + pos, length);
            std::string alone = header + std::string(record);
            if (!alone.ends_with("\r\n"))
                alone += "\r\n";
            const auto rows =
                backup::ParseBackupCsv(table, alone, file.string() + " " + std::to_string(line) + "行目");
            if (rows.size() != 1 || rows[0][1].IsNull() || rows[0][1].AsLong() != kno) {
                out += record;
                if (!out.ends_with("\r\n"))
                    out += "\r\n";
            }
            pos += length;
            ++line;
        }
        rewritten.push_back({file, std::move(out)});
    }
    // The three files change together, and go back together until `whenReplaced` has run.
    files::ReplacementGroup group(constructorFolder);
    for (const Pruned &p : rewritten)
        group.Add(p.path.filename().string(), p.bytes);
    group.Swap();
    if (whenReplaced) {
        try {
            whenReplaced();
        } catch (...) {
            group.UndoSwap();
            throw;
        }
    }
    group.Finish();
}

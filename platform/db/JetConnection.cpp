// A real Jet file (the quality-management database of another system) read through libmdb.
// The file is only ever read: libmdb opens it read-only and makes no lock file, since the other
// system may have it open. The tables a statement names are copied into an SQLite database in
// memory the first time they are named, so the layer's Jet SQL answers as for the photo
// database; every change fails with 3027 (read-only).
//
// libmdb trusts the file: a page it follows past the end, or a row whose offsets point outside
// its page, is read anyway. Everything it would follow is checked here first, and a damaged file
// is refused with 3049 before libmdb sees the bad part.
#include "platform/bytes/LittleEndian.h"
#include "platform/db/Connection.h"
#include "platform/db/JetErrors.h"
#include "platform/db/JetSql.h"

#include <mdbtools.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace db
{

namespace
{

constexpr int kDamaged = 3049;
constexpr int kNotDatabase = 3343;

const std::uint8_t *At(const std::string &b, size_t at)
{
    return reinterpret_cast<const std::uint8_t *>(b.data()) + at;
}

std::uint32_t Get16(const std::string &b, size_t at)
{
    return le::GetU16(At(b, at));
}

std::uint32_t Get32(const std::string &b, size_t at)
{
    return le::GetU32(At(b, at));
}

// The file's layout as far as a reader of its tables follows it.
class JetFileCheck
{
  public:
    explicit JetFileCheck(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < 0x18 || bytes_.compare(4, 15, "Standard Jet DB") != 0 || bytes_[0] != 0)
            ThrowJet(kNotDatabase, path);
        version_ = Get32(bytes_, 0x14);
        // Jet 3 (Access 97) and Jet 4 (Access 2000-2003) are the formats of the other system.
        if (version_ > 1)
            ThrowJet(kNotDatabase, path);
        pageSize_ = version_ == 0 ? 2048 : 4096;
        if (bytes_.size() % pageSize_ != 0 || bytes_.size() / pageSize_ < 3)
            ThrowJet(kDamaged, path);
        path_ = path;
        CheckTable(2);
    }

    bool IsJet3() const { return version_ == 0; }

    bool IsDataPage(std::uint32_t number) const
    {
        return number != 0 && number < bytes_.size() / pageSize_ && bytes_[number * pageSize_] == 0x01;
    }

    // Checks the definition of a table (on one page or continued on further ones), its usage map
    // and every data page the map gives it.
    void CheckTable(std::uint32_t tdefPage) const
    {
        const size_t page = PageAt(tdefPage);
        // libmdb joins a continued definition: the first page whole, then each further page
        // after its 8-byte header.
        size_t definitionSize = 0;
        std::set<std::uint32_t> seen;
        for (std::uint32_t next = tdefPage; next != 0; next = Get32(bytes_, PageAt(next) + 4)) {
            if (!seen.insert(next).second || bytes_[PageAt(next)] != 0x02)
                Fail();
            definitionSize += next == tdefPage ? pageSize_ : pageSize_ - 8;
        }
        const size_t colsStart = IsJet3() ? 43 : 63, entrySize = IsJet3() ? 18 : 25;
        const size_t numCols = Get16(bytes_, page + (IsJet3() ? 25 : 45));
        const size_t realIdx = Get32(bytes_, page + (IsJet3() ? 31 : 51));
        if (realIdx > 64 || colsStart + realIdx * (IsJet3() ? 8 : 12) + numCols * entrySize > definitionSize)
            Fail();
        const size_t maxCols = Get16(bytes_, page + (IsJet3() ? 21 : 41));
        // libmdb reads the map of pages with free space too, though only a writer uses it.
        const std::uint32_t freePointer = Get32(bytes_, page + (IsJet3() ? 39 : 59));
        Row(freePointer >> 8, freePointer & 0xff);
        const std::uint32_t mapPointer = Get32(bytes_, page + (IsJet3() ? 35 : 55));
        const std::string map = Row(mapPointer >> 8, mapPointer & 0xff);
        if (map.size() < 5)
            Fail();
        auto checkBits = [&](const std::string &bits, size_t from, std::uint64_t firstPage) {
            for (size_t bit = 0; bit < (bits.size() - from) * 8; ++bit)
                if (static_cast<unsigned char>(bits[from + bit / 8]) & (1u << (bit % 8))) {
                    if (firstPage + bit > UINT32_MAX)
                        Fail();
                    CheckDataPage(static_cast<std::uint32_t>(firstPage + bit), tdefPage, maxCols);
                }
        };
        if (map[0] == 0) {
            // The bitmap in the row itself, from a first page on.
            checkBits(map, 5, Get32(map, 1));
        } else if (map[0] == 1) {
            // Larger files: the row lists pages that each hold the bitmap of a further range.
            const std::uint64_t perPage = (pageSize_ - 4) * 8;
            for (size_t i = 0; (i + 1) * 4 + 1 <= map.size(); ++i) {
                const std::uint32_t mapPage = Get32(map, 1 + i * 4);
                if (mapPage == 0)
                    continue;
                const size_t at = PageAt(mapPage);
                if (bytes_[at] != 0x05)
                    Fail();
                checkBits(bytes_.substr(at, pageSize_), 4, i * perPage);
            }
        } else {
            Fail();
        }
    }

  private:
    [[noreturn]] void Fail() const { ThrowJet(kDamaged, path_); }

    size_t PageAt(std::uint32_t number) const
    {
        if (number == 0 || number >= bytes_.size() / pageSize_)
            Fail();
        return static_cast<size_t>(number) * pageSize_;
    }

    size_t RowCountAt() const { return IsJet3() ? 0x08 : 0x0c; }

    // The bytes of row `row` on data page `number`, its offsets checked.
    std::string Row(std::uint32_t number, std::uint32_t row) const
    {
        const size_t page = PageAt(number);
        if (bytes_[page] != 0x01)
            Fail();
        const size_t rows = Get16(bytes_, page + RowCountAt());
        if (row >= rows || RowCountAt() + 2 + rows * 2 > pageSize_)
            Fail();
        const size_t start = Get16(bytes_, page + RowCountAt() + 2 + row * 2) & 0x1fff;
        const size_t end =
            row == 0 ? pageSize_ : Get16(bytes_, page + RowCountAt() + 2 + (row - 1) * 2) & 0x1fff;
        if (start < RowCountAt() + 2 + rows * 2 || end > pageSize_ || start >= end)
            Fail();
        return bytes_.substr(page + start, end - start);
    }

    // A page the usage map gives the table: a data page of that table whose rows lie inside it
    // and whose own offsets stay inside them. A page since given to another table is skipped by
    // the reader; a page of no kind at all (zeroed) would lose the rows silently, so the file
    // counts as damaged.
    void CheckDataPage(std::uint32_t number, std::uint32_t tdefPage, size_t maxCols) const
    {
        const size_t page = PageAt(number);
        if (bytes_[page] == 0x00)
            Fail();
        if (bytes_[page] != 0x01 || Get32(bytes_, page + 4) != tdefPage)
            return;
        const size_t rows = Get16(bytes_, page + RowCountAt());
        const size_t header = RowCountAt() + 2 + rows * 2;
        if (header > pageSize_)
            Fail();
        for (size_t r = 0; r < rows; ++r) {
            const std::uint32_t entry = Get16(bytes_, page + RowCountAt() + 2 + r * 2);
            if (entry & 0x8000)
                continue; // deleted: the reader skips it
            // As libmdb measures a row: from its offset to the offset of the row before it.
            const size_t start = entry & 0x1fff;
            const size_t end = r == 0 ? pageSize_ : Get16(bytes_, page + RowCountAt() + r * 2) & 0x1fff;
            if (start < header || start >= end || end > pageSize_)
                Fail();
            if (entry & 0x4000) {
                // Moved: the row holds a pointer to where it lives now.
                if (end - start < 4)
                    Fail();
                const std::uint32_t moved = Get32(bytes_, page + start);
                const std::string target = Row(moved >> 8, moved & 0xff);
                CheckRow(target, maxCols);
                continue;
            }
            CheckRow(bytes_.substr(page + start, end - start), maxCols);
        }
    }

    // The row's own offsets (variable columns, end of data) stay inside the row.
    void CheckRow(const std::string &row, size_t maxCols) const
    {
        const size_t unit = IsJet3() ? 1 : 2;
        auto get = [&](size_t offset) {
            return unit == 1 ? static_cast<size_t>(static_cast<unsigned char>(row[offset]))
                             : Get16(row, offset);
        };
        if (row.size() < unit)
            Fail();
        const size_t cols = get(0);
        const size_t maskSize = (cols + 7) / 8;
        if (cols == 0 || cols > maxCols || row.size() < unit + maskSize + unit)
            Fail();
        if (IsJet3() && row.size() >= 256)
            return; // long Jet 3 rows carry a jump table that libmdb reads itself
        const size_t varLenAt = row.size() - maskSize - unit;
        const size_t varCount = get(varLenAt);
        if (varLenAt < (varCount + 1) * unit)
            Fail();
        const size_t eodAt = varLenAt - (varCount + 1) * unit;
        if (get(eodAt) > eodAt)
            Fail();
        for (size_t i = 0; i < varCount; ++i)
            if (get(varLenAt - (i + 1) * unit) > eodAt)
                Fail();
    }

    std::string path_;
    std::string bytes_;
    std::uint32_t version_ = 0;
    size_t pageSize_ = 0;
};

// Jet 3 keeps text in the code page of the machine that wrote it; the other system is Japanese.
// libmdb's choice for code page 932 ("SHIFT-JIS") lacks the characters Windows added (①, 髙)
// and reads ～ as 〜; CP932 is what Windows wrote.
void UseWindowsJapaneseForJet3()
{
    ::setenv("MDB_JET3_CHARSET", "CP932", 1);
}

std::string QuotedName(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

class JetConnection final : public Connection
{
  public:
    explicit JetConnection(const std::string &path) : check_(path)
    {
        if (check_.IsJet3())
            UseWindowsJapaneseForJet3();
        handle_.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
        mdb_ = handle_.get();
        if (!mdb_)
            ThrowJet(kDamaged, path);
        GPtrArray *catalog = mdb_read_catalog(mdb_, MDB_TABLE);
        if (!catalog)
            ThrowJet(kDamaged, path);
        for (unsigned i = 0; i < catalog->len; ++i) {
            auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
            if (!mdb_is_system_table(entry))
                tables_.emplace(entry->object_name, entry);
        }
        // The tables are copied when a statement first names them, but a damaged one is
        // reported now, as the opening's failure.
        for (const auto &[name, entry] : tables_)
            check_.CheckTable(static_cast<std::uint32_t>(entry->table_pg));
        memory_ = OpenSqliteMemoryConnection(&sqlite_);
        path_ = path;
    }

    ResultSet Query(std::string_view sql, const Params &params) override
    {
        LoadNamedTables(sql);
        return memory_->Query(sql, params);
    }

    long Execute(std::string_view, const Params &, int) override { ThrowJet(3027); }
    void Begin() override { memory_->Begin(); }
    void Commit() override { memory_->Commit(); }
    void Rollback() override { memory_->Rollback(); }
    int TransactionDepth() const override { return memory_->TransactionDepth(); }

  private:
    void LoadNamedTables(std::string_view sql)
    {
        for (const auto &token : TokenizeJetSql(sql)) {
            if (token.kind != SqlToken::Word)
                continue;
            for (auto &[name, entry] : tables_)
                if (SameName(name, token.text) && !loaded_.count(name)) {
                    Load(name, entry);
                    loaded_.insert(name);
                }
        }
    }

    void Load(const std::string &name, MdbCatalogEntry *entry)
    {
        check_.CheckTable(static_cast<std::uint32_t>(entry->table_pg));
        MdbTableDef *table = mdb_read_table(entry);
        if (!table)
            ThrowJet(kDamaged, path_);
        try {
            Copy(name, table);
        } catch (const RunTimeError &e) {
            mdb_free_tabledef(table);
            // A definition the copy cannot take (two columns of one name, a name SQLite refuses)
            // is a damaged file to the caller; running out of memory stays what it is.
            if (e.number == 7)
                throw;
            ThrowJet(kDamaged, path_);
        } catch (...) {
            mdb_free_tabledef(table);
            throw;
        }
        mdb_free_tabledef(table);
    }

    static const char *Declared(int type)
    {
        switch (type) {
        case MDB_BOOL:
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
            return "INTEGER";
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_MONEY:
        case MDB_NUMERIC:
            return "REAL";
        default:
            // Text compares as Jet compares it, without regard to the case of ASCII letters.
            return "TEXT COLLATE NOCASE";
        }
    }

    void Copy(const std::string &name, MdbTableDef *table)
    {
        if (!mdb_read_columns(table))
            ThrowJet(kDamaged, path_);
        std::vector<MdbColumn *> columns;
        std::string create = "create table " + QuotedName(name) + " (";
        for (unsigned i = 0; i < table->num_cols; ++i) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            columns.push_back(column);
            create += (i ? ", " : "") + QuotedName(column->name) + " " + Declared(column->col_type);
        }
        create += ")";
        Run(create);
        std::string insert = "insert into " + QuotedName(name) + " values (";
        for (size_t i = 0; i < columns.size(); ++i)
            insert += i ? ",?" : "?";
        insert += ")";

        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(sqlite_, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            ThrowFromSqlite(sqlite3_extended_errcode(sqlite_), sqlite3_errmsg(sqlite_), "insert");
        std::vector<MdbField> fields(columns.size() + 1);
        Run("savepoint load");
        try {
            mdb_rewind_table(table);
            while (mdb_fetch_row(table)) {
                int start = 0;
                size_t size = 0;
                if (mdb_find_row(mdb_, static_cast<int>(table->cur_row) - 1, &start, &size) != 0)
                    ThrowJet(kDamaged, path_);
                const int count = mdb_crack_row(table, start, size, fields.data());
                if (count < 0 || static_cast<size_t>(count) < columns.size())
                    ThrowJet(kDamaged, path_);
                sqlite3_reset(stmt);
                for (size_t i = 0; i < columns.size(); ++i)
                    BindField(stmt, static_cast<int>(i) + 1, columns[i], fields[i], start, size);
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    ThrowFromSqlite(sqlite3_extended_errcode(sqlite_), sqlite3_errmsg(sqlite_), "insert");
            }
            Run("release load");
        } catch (...) {
            sqlite3_finalize(stmt);
            Run("rollback to load");
            Run("release load");
            Run("drop table if exists " + QuotedName(name));
            throw;
        }
        sqlite3_finalize(stmt);
    }

    void BindField(sqlite3_stmt *stmt, int index, MdbColumn *column, const MdbField &field, int rowStart,
                   size_t rowSize)
    {
        if (column->col_type == MDB_BOOL) // kept in the null mask: set is True (-1)
            return void(sqlite3_bind_int(stmt, index, field.is_null ? 0 : -1));
        if (field.is_null)
            return void(sqlite3_bind_null(stmt, index));
        if (field.start < rowStart || field.siz < 0 ||
            static_cast<size_t>(field.start - rowStart) + static_cast<size_t>(field.siz) > rowSize)
            ThrowJet(kDamaged, path_);
        const auto *at = mdb_->pg_buf + field.start;
        switch (column->col_type) {
        case MDB_BYTE:
            return void(sqlite3_bind_int(stmt, index, at[0]));
        case MDB_INT:
            if (field.siz < 2)
                ThrowJet(kDamaged, path_);
            return void(sqlite3_bind_int(stmt, index, le::GetI16(at)));
        case MDB_LONGINT:
            if (field.siz < 4)
                ThrowJet(kDamaged, path_);
            return void(sqlite3_bind_int64(stmt, index, static_cast<std::int32_t>(le::GetU32(at))));
        case MDB_OLE:
        case MDB_BINARY:
        case MDB_COMPLEX:
            // Pictures and other binary values mean nothing to the program.
            return void(sqlite3_bind_null(stmt, index));
        case MDB_MEMO:
            // A long text kept on pages of its own: libmdb follows the pointer (row in byte 4,
            // page in bytes 5 to 7), so it must name a data page of this file.
            if (field.siz < MDB_MEMO_OVERHEAD)
                ThrowJet(kDamaged, path_);
            if (!(at[3] & 0x80) && !check_.IsDataPage(le::GetU32(at + 4) >> 8))
                ThrowJet(kDamaged, path_);
            break;
        default:
            break;
        }
        char *text = mdb_col_to_string(mdb_, mdb_->pg_buf, field.start, column->col_type, field.siz);
        if (!text)
            return void(sqlite3_bind_null(stmt, index));
        const std::string value(text);
        g_free(text);
        if (std::strcmp(Declared(column->col_type), "REAL") == 0)
            sqlite3_bind_double(stmt, index, std::strtod(value.c_str(), nullptr));
        else
            sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }

    void Run(const std::string &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "";
            sqlite3_free(message);
            ThrowFromSqlite(sqlite3_extended_errcode(sqlite_), text, StatementKind(sql));
        }
    }

    JetFileCheck check_;
    std::string path_;
    std::unique_ptr<MdbHandle, decltype(&mdb_close)> handle_{nullptr, mdb_close};
    MdbHandle *mdb_ = nullptr;
    std::map<std::string, MdbCatalogEntry *> tables_;
    std::set<std::string> loaded_;
    std::unique_ptr<Connection> memory_;
    sqlite3 *sqlite_ = nullptr;
};

} // namespace

std::unique_ptr<Connection> OpenJetConnection(const std::string &path)
{
    return std::make_unique<JetConnection>(path);
}

} // namespace db

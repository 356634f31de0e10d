// A real Jet file (the quality-management database of another system) read through libmdb.
// The file is only ever read: libmdb opens it read-only and makes no lock file, since the other
// system may have it open. The tables a statement names are copied into an SQLite database in
// memory the first time they are named, so the layer's Jet SQL answers as for the photo
// database; every change fails with 3027 (read-only).
//
// libmdb trusts the file: a page it follows past the end, or a row whose offsets point outside
// its page, is read anyway. Everything it would follow is checked here first, and a damaged file
// is refused with 3049 before libmdb sees the bad part. Which rows a table has is decided here
// too, from the flags of each row's offset as the format documents them: libmdb 1.0 reads the
// deleted flag as the moved flag and the reverse (mdbtools#462), so it would give deleted rows
// and lose moved ones. libmdb only takes each row apart.
#include "platform/bytes/LittleEndian.h"
#include "platform/db/Connection.h"
#include "platform/db/JetErrors.h"
#include "platform/db/JetSql.h"

#include <mdbtools.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <vector>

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

// The high bits of a row's offset on its data page.
constexpr std::uint32_t kDeletedRow = 0x8000;
constexpr std::uint32_t kMovedRow = 0x4000; // the row's space holds a pointer to where it lives now
constexpr std::uint32_t kRowOffset = 0x1fff;

// Where a row's bytes lie: on data page `page`, `size` bytes from `start`.
struct RowPlace {
    std::uint32_t page;
    size_t start;
    size_t size;
};

// A table as a reader of its rows meets it.
struct TableRows {
    size_t maxCols = 0;         // the most columns a row may hold (columns since deleted included)
    std::vector<RowPlace> rows; // in the order of the table's scan
};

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
    size_t PageSize() const { return pageSize_; }

    bool IsDataPage(std::uint32_t number) const
    {
        return number != 0 && number < bytes_.size() / pageSize_ && bytes_[number * pageSize_] == 0x01;
    }

    // Checks the definition of a table (on one page or continued on further ones), its usage map
    // and every data page the map gives it, and gives the places of its rows.
    TableRows CheckTable(std::uint32_t tdefPage) const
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
        TableRows table;
        table.maxCols = Get16(bytes_, page + (IsJet3() ? 21 : 41));
        const bool hasVarCols = Get16(bytes_, page + (IsJet3() ? 23 : 43)) != 0;
        // libmdb reads the map of pages with free space too, though only a writer uses it.
        const std::uint32_t freePointer = Get32(bytes_, page + (IsJet3() ? 39 : 59));
        Row(freePointer >> 8, freePointer & 0xff);
        const std::uint32_t mapPointer = Get32(bytes_, page + (IsJet3() ? 35 : 55));
        const std::string map = Row(mapPointer >> 8, mapPointer & 0xff);
        if (map.size() < 5)
            Fail();
        std::vector<std::uint32_t> dataPages;
        auto checkBits = [&](const std::string &bits, size_t from, std::uint64_t firstPage) {
            for (size_t bit = 0; bit < (bits.size() - from) * 8; ++bit)
                if (static_cast<unsigned char>(bits[from + bit / 8]) & (1u << (bit % 8))) {
                    if (firstPage + bit > UINT32_MAX)
                        Fail();
                    if (IsTablePage(static_cast<std::uint32_t>(firstPage + bit), tdefPage))
                        dataPages.push_back(static_cast<std::uint32_t>(firstPage + bit));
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
        // A moved row is met at its first place; where it lives now is not a row of the scan.
        std::set<std::pair<std::uint32_t, std::uint32_t>> movedHere;
        for (std::uint32_t number : dataPages)
            for (std::uint32_t row = 0; row < RowCount(number); ++row)
                if ((Entry(number, row) & (kDeletedRow | kMovedRow)) == kMovedRow)
                    movedHere.insert(MovedTarget(number, row, tdefPage));
        for (std::uint32_t number : dataPages)
            for (std::uint32_t row = 0; row < RowCount(number); ++row) {
                const std::uint32_t entry = Entry(number, row);
                if (entry & kDeletedRow || movedHere.count({number, row}))
                    continue;
                RowPlace place = Place(number, row);
                if (entry & kMovedRow) {
                    const auto [page, at] = MovedTarget(number, row, tdefPage);
                    place = Place(page, at);
                }
                CheckRow(bytes_.substr(PageAt(place.page) + place.start, place.size), table.maxCols,
                         hasVarCols);
                table.rows.push_back(place);
            }
        return table;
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

    // The number of rows of data page `number`, their offsets inside the page.
    std::uint32_t RowCount(std::uint32_t number) const
    {
        const size_t page = PageAt(number);
        if (bytes_[page] != 0x01)
            Fail();
        const std::uint32_t rows = Get16(bytes_, page + RowCountAt());
        if (RowCountAt() + 2 + rows * 2 > pageSize_)
            Fail();
        return rows;
    }

    // The offset of row `row` on data page `number`, with its flags.
    std::uint32_t Entry(std::uint32_t number, std::uint32_t row) const
    {
        if (row >= RowCount(number))
            Fail();
        return Get16(bytes_, PageAt(number) + RowCountAt() + 2 + row * 2);
    }

    // Where row `row` of data page `number` lies, whatever its flags: from its offset to the
    // offset of the row before it, as libmdb measures a row.
    RowPlace Place(std::uint32_t number, std::uint32_t row) const
    {
        const size_t header = RowCountAt() + 2 + RowCount(number) * 2;
        const size_t start = Entry(number, row) & kRowOffset;
        const size_t end = row == 0 ? pageSize_ : Entry(number, row - 1) & kRowOffset;
        if (start < header || end > pageSize_ || start >= end)
            Fail();
        return {number, start, end - start};
    }

    // The bytes of row `row` on data page `number`, its offsets checked.
    std::string Row(std::uint32_t number, std::uint32_t row) const
    {
        const RowPlace place = Place(number, row);
        return bytes_.substr(PageAt(number) + place.start, place.size);
    }

    // The page and row a moved row's first place points at: the row number in its first byte,
    // the page in the three after it. Jet points it at the row's present place, never at
    // another pointer, and keeps the row among the pages of its table (`tdefPage`).
    std::pair<std::uint32_t, std::uint32_t> MovedTarget(std::uint32_t number, std::uint32_t row,
                                                        std::uint32_t tdefPage) const
    {
        const RowPlace place = Place(number, row);
        if (place.size < 4)
            Fail();
        const std::uint32_t pointer = Get32(bytes_, PageAt(number) + place.start);
        const std::uint32_t page = pointer >> 8, at = pointer & 0xff;
        if (Entry(page, at) & kMovedRow || Get32(bytes_, PageAt(page) + 4) != tdefPage)
            Fail();
        return {page, at};
    }

    // Whether a page the usage map gives the table holds its rows. A page since given to another
    // table is passed over; a page of no kind at all (zeroed) would lose the rows silently, so
    // the file counts as damaged.
    bool IsTablePage(std::uint32_t number, std::uint32_t tdefPage) const
    {
        const size_t page = PageAt(number);
        if (bytes_[page] == 0x00)
            Fail();
        return bytes_[page] == 0x01 && Get32(bytes_, page + 4) == tdefPage;
    }

    // The row's own offsets (variable columns, end of data) stay inside the row. A table
    // without variable columns gives its rows none of these: a row is then its column count,
    // its fixed columns and its null mask.
    void CheckRow(const std::string &row, size_t maxCols, bool hasVarCols) const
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
        if (cols == 0 || cols > maxCols || row.size() < unit + maskSize)
            Fail();
        if (!hasVarCols)
            return;
        if (row.size() < unit + maskSize + unit)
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

constexpr int kDecimalSize = 17;
constexpr int kMaxDecimalScale = 28;

// The digits of a Decimal's 17 bytes, a point before the last `scale` of them: a sign byte
// (0x80 for negative), then the unscaled value in 16 bytes as four little-endian 32-bit words,
// the most significant word first.
std::string DecimalText(const std::string &bytes, int scale)
{
    // The value in base 10^9, least significant group first, built word by word.
    std::vector<std::uint32_t> groups{0};
    for (size_t word = 0; word < 4; ++word) {
        std::uint64_t carry = Get32(bytes, 1 + word * 4);
        for (auto &group : groups) {
            const std::uint64_t next = (static_cast<std::uint64_t>(group) << 32) + carry;
            group = static_cast<std::uint32_t>(next % 1000000000);
            carry = next / 1000000000;
        }
        for (; carry != 0; carry /= 1000000000)
            groups.push_back(static_cast<std::uint32_t>(carry % 1000000000));
    }
    std::string digits = std::to_string(groups.back());
    for (size_t i = groups.size() - 1; i-- > 0;) {
        const std::string group = std::to_string(groups[i]);
        digits += std::string(9 - group.size(), '0') + group;
    }
    if (digits.size() <= static_cast<size_t>(scale))
        digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    if (scale > 0)
        digits.insert(digits.size() - static_cast<size_t>(scale), ".");
    return (static_cast<unsigned char>(bytes[0]) & 0x80 ? "-" : "") + digits;
}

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
    explicit JetConnection(const std::string &path) : check_(path), path_(path)
    {
        if (check_.IsJet3())
            UseWindowsJapaneseForJet3();
        handle_.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
        mdb_ = handle_.get();
        if (!mdb_)
            ThrowJet(kDamaged, path);
        ReadCatalog();
        // The tables are copied when a statement first names them, but a damaged one is
        // reported now, as the opening's failure.
        for (const auto &[name, entry] : tables_)
            check_.CheckTable(static_cast<std::uint32_t>(entry.table_pg));
        memory_ = OpenSqliteMemoryConnection(&sqlite_);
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
    using TableDef = std::unique_ptr<MdbTableDef, decltype(&mdb_free_tabledef)>;

    // The user tables, from the rows of the catalog (the table defined on page 2) read as the
    // rows of any table: libmdb's own reading of it would give deleted tables too.
    void ReadCatalog()
    {
        MdbCatalogEntry catalog{};
        catalog.mdb = mdb_;
        std::snprintf(catalog.object_name, sizeof catalog.object_name, "MSysObjects");
        catalog.object_type = MDB_TABLE;
        catalog.table_pg = 2;
        const TableRows rows = check_.CheckTable(2);
        TableDef table(mdb_read_table(&catalog), mdb_free_tabledef);
        if (!table || !mdb_read_columns(table.get()))
            ThrowJet(kDamaged, path_);
        const auto columns = Columns(table.get());
        auto find = [&](const char *name, int type) {
            for (size_t i = 0; i < columns.size(); ++i)
                if (std::strcmp(columns[i]->name, name) == 0 && columns[i]->col_type == type)
                    return i;
            ThrowJet(kDamaged, path_);
        };
        const size_t id = find("Id", MDB_LONGINT), name = find("Name", MDB_TEXT),
                     type = find("Type", MDB_INT), flags = find("Flags", MDB_LONGINT);
        ForEachRow(table.get(), rows, [&](const std::vector<MdbField> &fields, const RowPlace &row) {
            const auto text = [&](size_t i) { return FieldText(columns[i], fields[i], row); };
            // Type 1: a table of this file (linked tables and queries have types of their own).
            if (text(type) != "1")
                return;
            const std::string object = text(name).value_or("");
            MdbCatalogEntry entry{};
            entry.mdb = mdb_;
            if (object.empty() || object.size() > MDB_MAX_OBJ_NAME)
                ThrowJet(kDamaged, path_);
            std::memcpy(entry.object_name, object.c_str(), object.size() + 1);
            entry.object_type = MDB_TABLE;
            // The low three bytes of a table's identifier are the page of its definition.
            const auto number = [&](size_t i) {
                return std::strtoll(text(i).value_or("0").c_str(), nullptr, 10);
            };
            entry.table_pg = static_cast<unsigned long>(number(id) & 0xffffff);
            entry.flags = static_cast<int>(number(flags));
            if (!mdb_is_system_table(&entry))
                tables_.emplace(object, entry);
        });
    }

    static std::vector<MdbColumn *> Columns(MdbTableDef *table)
    {
        std::vector<MdbColumn *> columns;
        for (unsigned i = 0; i < table->num_cols; ++i)
            columns.push_back(static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i)));
        return columns;
    }

    // Calls `f` with the fields of each of the table's rows, in their order, libmdb's page
    // buffer holding the row.
    template <typename F> void ForEachRow(MdbTableDef *table, const TableRows &rows, F &&f)
    {
        // A row holds at most the table's most columns, those since deleted included.
        std::vector<MdbField> fields(std::max<size_t>(table->num_cols, rows.maxCols) + 1);
        for (const RowPlace &row : rows.rows) {
            if (mdb_read_pg(mdb_, row.page) != static_cast<ssize_t>(check_.PageSize()))
                ThrowJet(kDamaged, path_);
            const int count = mdb_crack_row(table, static_cast<int>(row.start), row.size, fields.data());
            if (count <= 0)
                ThrowJet(kDamaged, path_);
            // A row written before its table's later columns were added holds fewer columns:
            // those are Null in it.
            for (size_t i = static_cast<size_t>(count); i < table->num_cols; ++i)
                fields[i].is_null = 1;
            f(fields, row);
        }
    }

    // The bytes of a field that is not Null, checked to lie inside its row.
    const unsigned char *FieldBytes(const MdbField &field, const RowPlace &row) const
    {
        if (field.start < static_cast<int>(row.start) || field.siz < 0 ||
            static_cast<size_t>(field.start) - row.start + static_cast<size_t>(field.siz) > row.size)
            ThrowJet(kDamaged, path_);
        return mdb_->pg_buf + field.start;
    }

    // A short field (a number, a text) as libmdb writes it.
    std::optional<std::string> FieldText(MdbColumn *column, const MdbField &field, const RowPlace &row) const
    {
        if (field.is_null)
            return std::nullopt;
        FieldBytes(field, row);
        char *text = mdb_col_to_string(mdb_, mdb_->pg_buf, field.start, column->col_type, field.siz);
        if (!text)
            return std::nullopt;
        std::string value(text);
        g_free(text);
        return value;
    }

    void LoadNamedTables(std::string_view sql)
    {
        for (const auto &token : TokenizeJetSql(sql)) {
            if (token.kind != SqlToken::Word)
                continue;
            for (auto &[name, entry] : tables_)
                if (SameName(name, token.text) && !loaded_.count(name)) {
                    Load(name, &entry);
                    loaded_.insert(name);
                }
        }
    }

    void Load(const std::string &name, MdbCatalogEntry *entry)
    {
        const TableRows rows = check_.CheckTable(static_cast<std::uint32_t>(entry->table_pg));
        TableDef table(mdb_read_table(entry), mdb_free_tabledef);
        if (!table)
            ThrowJet(kDamaged, path_);
        try {
            Copy(name, table.get(), rows);
        } catch (const RunTimeError &e) {
            // A definition the copy cannot take (two columns of one name, a name SQLite refuses)
            // is a damaged file to the caller; running out of memory stays what it is.
            if (e.number == 7)
                throw;
            ThrowJet(kDamaged, path_);
        }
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

    void Copy(const std::string &name, MdbTableDef *table, const TableRows &rows)
    {
        if (!mdb_read_columns(table))
            ThrowJet(kDamaged, path_);
        const auto columns = Columns(table);
        std::string create = "create table " + QuotedName(name) + " (";
        for (size_t i = 0; i < columns.size(); ++i)
            create += (i ? ", " : "") + QuotedName(columns[i]->name) + " " + Declared(columns[i]->col_type);
        create += ")";
        Run(create);
        std::string insert = "insert into " + QuotedName(name) + " values (";
        for (size_t i = 0; i < columns.size(); ++i)
            insert += i ? ",?" : "?";
        insert += ")";

        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(sqlite_, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            ThrowFromSqlite(sqlite3_extended_errcode(sqlite_), sqlite3_errmsg(sqlite_), "insert");
        Run("savepoint load");
        try {
            ForEachRow(table, rows, [&](const std::vector<MdbField> &fields, const RowPlace &row) {
                sqlite3_reset(stmt);
                for (size_t i = 0; i < columns.size(); ++i)
                    BindField(stmt, static_cast<int>(i) + 1, columns[i], fields[i], row);
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    ThrowFromSqlite(sqlite3_extended_errcode(sqlite_), sqlite3_errmsg(sqlite_), "insert");
            });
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

    void BindField(sqlite3_stmt *stmt, int index, MdbColumn *column, const MdbField &field,
                   const RowPlace &row)
    {
        if (column->col_type == MDB_BOOL) // kept in the null mask: set is True (-1)
            return void(sqlite3_bind_int(stmt, index, field.is_null ? 0 : -1));
        if (field.is_null)
            return void(sqlite3_bind_null(stmt, index));
        const auto *at = FieldBytes(field, row);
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
        case MDB_NUMERIC: {
            // A Decimal: libmdb gives no text for it. Its scale is kept in col_prec (libmdb's
            // names of precision and scale are swapped, mdbtools#311).
            if (field.siz < kDecimalSize || column->col_prec < 0 || column->col_prec > kMaxDecimalScale)
                ThrowJet(kDamaged, path_);
            const std::string bytes(reinterpret_cast<const char *>(at), kDecimalSize);
            return void(sqlite3_bind_double(
                stmt, index, std::strtod(DecimalText(bytes, column->col_prec).c_str(), nullptr)));
        }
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
        const auto value = FieldText(column, field, row);
        if (!value)
            sqlite3_bind_null(stmt, index);
        else if (std::strcmp(Declared(column->col_type), "REAL") == 0)
            sqlite3_bind_double(stmt, index, std::strtod(value->c_str(), nullptr));
        else
            sqlite3_bind_text(stmt, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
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
    std::map<std::string, MdbCatalogEntry> tables_;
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

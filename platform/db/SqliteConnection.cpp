// The SQLite engine behind the layer.
#include "platform/db/Connection.h"
#include "platform/db/JetErrors.h"
#include "platform/db/JetFunctions.h"
#include "platform/db/JetSql.h"

#include <sqlite3.h>

#include <cctype>
#include <map>

namespace db
{

namespace
{

// How long a statement waits for another program's lock before it reports 3218.
constexpr int kBusyTimeoutMs = 2000;

// Maps a declared type to a field kind by case-insensitive substring: BIGINT gives Long,
// VARCHAR(50) Text, DOUBLE Double. A null declaration (an expression column) or no match gives
// Other, which Query may refine from the values.
FieldType TypeOfDeclared(const char *declared)
{
    if (!declared)
        return FieldType::Other;
    std::string d(declared);
    for (auto &c : d)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // SQLite's own affinity rules, in its order.
    if (d.find("INT") != std::string::npos)
        return FieldType::Long;
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos ||
        d.find("TEXT") != std::string::npos)
        return FieldType::Text;
    if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos ||
        d.find("DOUB") != std::string::npos)
        return FieldType::Double;
    return FieldType::Other;
}

// One statement on the database `db` kept in the file `path`, which its failures about the file
// name.
class Statement
{
  public:
    Statement(sqlite3 *db, const std::string &path, const std::string &sql, std::string_view kind)
        : db_(db), path_(path), kind_(kind)
    {
        const char *tail = nullptr;
        // A failed prepare throws through Fail; a text of only blanks or comments prepares to no
        // statement and gets 3129.
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail) != SQLITE_OK)
            Fail();
        if (!stmt_)
            ThrowJet(3129); // nothing but blanks
        // One statement per call: text after it would otherwise be dropped unseen.
        for (const char *p = tail; p && *p; ++p)
            if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
                sqlite3_finalize(stmt_); // the destructor does not run for a throwing constructor
                ThrowJet(3142);
            }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void Bind(const Params &params)
    {
        // The counts must match exactly: with three ? and one value the error carries "2" (3061),
        // while extra values give 3001. SQLite numbers parameters from 1, and SQLITE_TRANSIENT
        // makes it copy each text.
        const int wanted = sqlite3_bind_parameter_count(stmt_);
        if (static_cast<int>(params.size()) < wanted)
            ThrowJet(3061, std::to_string(wanted - static_cast<int>(params.size())));
        if (static_cast<int>(params.size()) > wanted)
            ThrowJet(3001);
        for (int i = 0; i < wanted; ++i) {
            const Value &v = params[static_cast<size_t>(i)];
            int rc = SQLITE_OK;
            if (v.IsNull())
                rc = sqlite3_bind_null(stmt_, i + 1);
            else if (v.IsInteger())
                rc = sqlite3_bind_int64(stmt_, i + 1, v.Integer());
            else if (v.IsDouble())
                rc = sqlite3_bind_double(stmt_, i + 1, v.Double());
            else
                rc = sqlite3_bind_text(stmt_, i + 1, v.Text().data(), static_cast<int>(v.Text().size()),
                                       SQLITE_TRANSIENT);
            if (rc != SQLITE_OK)
                Fail();
        }
    }

    // Returns true while a row is ready.
    bool Step()
    {
        // Anything other than a row or done, such as a lock or a refused key, becomes a Jet error
        // through Fail, which never returns.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        Fail();
    }

    sqlite3_stmt *get() const { return stmt_; }

    [[noreturn]] void Fail() const
    {
        ThrowFromSqlite(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_), kind_, path_);
    }

  private:
    sqlite3 *db_;
    const std::string &path_;
    sqlite3_stmt *stmt_ = nullptr;
    std::string kind_;
};

Value ColumnValue(sqlite3_stmt *stmt, int i)
{
    // Goes by this value's storage class, not the declared type, so text and blobs both come back
    // as text. The byte count is read after the text pointer so it sizes the converted text; a
    // null pointer gives an empty text.
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return Value();
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return Value(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
    }
}

// Gives every column the alias of the from-clause source it came from. A table read by two
// sources (a self-join) gives its columns to the first source until a column name repeats.
void AssignQualifiers(std::vector<ColumnInfo> &columns, std::string_view sql)
{
    const auto sources = FromClauseAliases(sql);
    std::map<std::string, size_t> nextSource; // per lower-case table: index into its sources
    std::map<std::string, std::vector<std::string>> seen;
    for (auto &c : columns) {
        // Expression columns have no origin table and stay unqualified.
        if (c.originTable.empty())
            continue;
        std::vector<const SourceAlias *> matching;
        for (const auto &s : sources)
            if (SameName(s.table, c.originTable))
                matching.push_back(&s);
        if (matching.empty()) {
            c.qualifier = c.originTable;
            continue;
        }
        std::string key;
        for (char ch : c.originTable)
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // For select * from emp a, emp b with columns id, name, id, name: id and name go to a,
        // then the repeated id moves the counter to b and restarts the list, so id and name go to
        // b. std::min keeps any further repeat on the last source.
        auto &names = seen[key];
        for (const auto &n : names)
            if (SameName(n, c.name)) {
                ++nextSource[key];
                names.clear();
                break;
            }
        names.push_back(c.name);
        c.qualifier = matching[std::min(nextSource[key], matching.size() - 1)]->alias;
    }
}

class SqliteConnection final : public Connection
{
  public:
    SqliteConnection(const std::string &path, bool exclusive, bool readOnly) : path_(path)
    {
        // Without the create flag a missing file fails instead of becoming an empty database. The
        // handle may exist even after a failure, so it is closed. SQLITE_NOTADB in the low byte
        // gives 3343; any other failure gives 3051.
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
            sqlite3_close(db_);
            db_ = nullptr;
            ThrowJet((code & 0xff) == SQLITE_NOTADB ? 3343 : 3051, path);
        }
        sqlite3_extended_result_codes(db_, 1);
        RegisterJetFunctions(db_);
        try {
            // Reading the schema tells a database from any other file now rather than at the
            // first query.
            if (exclusive) {
                // With no wait, a lock held elsewhere fails at once with 3218, reported below as
                // 3045. In exclusive locking mode SQLite keeps the locks it takes: begin exclusive
                // and commit leave the write lock held, and the read-only select leaves the shared
                // lock held.
                sqlite3_busy_timeout(db_, 0);
                Run("pragma locking_mode = exclusive");
                Run(readOnly ? "select count(*) from sqlite_master" : "begin exclusive");
                if (!readOnly)
                    Run("commit");
            } else {
                Run("select count(*) from sqlite_master");
            }
        } catch (const RunTimeError &e) {
            sqlite3_close(db_);
            db_ = nullptr;
            // The handle is closed before any rethrow, since a throwing constructor never reaches
            // the destructor. Not-a-database and damaged errors get the path; other errors pass on
            // unchanged.
            if (e.number == 3343 || e.number == 3049)
                ThrowJet(e.number, path);
            if (e.number == 3218)
                ThrowJet(3045, path);
            throw;
        }
        // Set only after the checks, so the exclusive attempt above fails at once instead of
        // waiting.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }

    // An empty database in memory.
    SqliteConnection()
    {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw RunTimeError(7, "Out of memory");
        }
        sqlite3_extended_result_codes(db_, 1);
        RegisterJetFunctions(db_);
    }

    sqlite3 *Handle() const { return db_; }

    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    ResultSet Query(std::string_view sql, const Params &params) override
    {
        const std::string kind = StatementKind(sql);
        Statement stmt(db_, path_, TranslateJetSql(sql), kind);
        const int count = sqlite3_column_count(stmt.get());
        // Checked before binding, so a change statement passed here throws 3219 without running.
        if (count == 0)
            ThrowJet(3219); // a change statement: never run it as a query
        stmt.Bind(params);
        ResultSet result;
        result.columns.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto &c = result.columns[static_cast<size_t>(i)];
            const char *name = sqlite3_column_name(stmt.get(), i);
            // An expression column has no origin table, so it gets an empty one.
            const char *table = sqlite3_column_table_name(stmt.get(), i);
            c.name = name ? name : "";
            c.originTable = table ? table : "";
            c.type = TypeOfDeclared(sqlite3_column_decltype(stmt.get(), i));
        }
        // The aliases come from the Jet text as written; SQLite only ever sees the translated
        // text.
        AssignQualifiers(result.columns, sql);
        while (stmt.Step()) {
            std::vector<Value> row;
            row.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                row.push_back(ColumnValue(stmt.get(), i));
            result.rows.push_back(std::move(row));
        }
        // An expression column has no declared kind: take it from its values.
        for (size_t i = 0; i < result.columns.size(); ++i) {
            auto &c = result.columns[i];
            // The first non-Null value decides, and the loop stops once a kind is set: for select
            // count(*) the first row's integer makes it Long. A column of only Nulls stays Other.
            for (const auto &row : result.rows) {
                if (c.type != FieldType::Other)
                    break;
                const Value &v = row[i];
                c.type = v.IsInteger()  ? FieldType::Long
                         : v.IsDouble() ? FieldType::Double
                         : v.IsText()   ? FieldType::Text
                                        : FieldType::Other;
            }
        }
        return result;
    }

    long Execute(std::string_view sql, const Params &params, int options) override
    {
        const std::string kind = StatementKind(sql);
        // Without dbFailOnError the translation adds "or ignore", so refused rows are skipped
        // instead of failing the statement.
        Statement stmt(db_, path_, TranslateJetSql(sql, (options & dbFailOnError) == 0), kind);
        // Only a read-only statement with columns (a select) gets 3065; a writing statement that
        // returns rows runs, and those rows are dropped.
        if (sqlite3_column_count(stmt.get()) > 0 && sqlite3_stmt_readonly(stmt.get()))
            ThrowJet(3065);
        stmt.Bind(params);
        while (stmt.Step()) {
        }
        // sqlite3_changes counts the rows of the last completed insert, update or delete on this
        // connection; other statements leave it unchanged.
        return static_cast<long>(sqlite3_changes(db_));
    }

    void Begin() override
    {
        // Nested transactions, as DAO allows them, are savepoints inside the outer one.
        Run(depth_ == 0 ? std::string("begin") : "savepoint level" + std::to_string(depth_));
        // depth_ rises only after Run succeeds, so a failed begin leaves it as it was. The second
        // Begin makes savepoint level1, the third level2.
        ++depth_;
    }

    void Commit() override
    {
        if (depth_ == 0)
            ThrowJet(3034);
        Run(depth_ == 1 ? std::string("commit") : "release level" + std::to_string(depth_ - 1));
        --depth_;
    }

    void Rollback() override
    {
        if (depth_ == 0)
            ThrowJet(3034);
        if (depth_ == 1) {
            Run("rollback");
        } else {
            // "rollback to" undoes the savepoint's changes but keeps it open, so release is needed
            // to remove it and match the lower depth.
            const std::string name = "level" + std::to_string(depth_ - 1);
            Run("rollback to " + name);
            Run("release " + name);
        }
        --depth_;
    }

    int TransactionDepth() const override { return depth_; }

  private:
    void Run(const std::string &sql)
    {
        // Used for the layer's own fixed texts, so there is no translation and there are no
        // parameters.
        Statement stmt(db_, path_, sql, StatementKind(sql));
        while (stmt.Step()) {
        }
    }

    sqlite3 *db_ = nullptr;
    std::string path_; // empty for a database in memory
    int depth_ = 0;
};

} // namespace

std::unique_ptr<Connection> OpenSqliteConnection(const std::string &path, bool exclusive, bool readOnly)
{
    return std::make_unique<SqliteConnection>(path, exclusive, readOnly);
}

std::unique_ptr<Connection> OpenSqliteMemoryConnection(sqlite3 **handle)
{
    auto connection = std::make_unique<SqliteConnection>();
    *handle = connection->Handle();
    return connection;
}

} // namespace db

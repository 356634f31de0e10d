// The database layer: a small DAO-like interface (workspace, database, recordset, field) over
// SQLite 3. Callers write the Jet SQL of the original program; the layer turns the few Jet forms
// that SQLite lacks into SQLite's own (`&` as concatenation, Trim/Mid/Len/Left/Right/InStr/UCase/
// LCase, `Like` with the wildcards * ? # and [..]) and runs the statement. One difference stays:
// a Null joined with `&` gives Null here, where Jet took it for an empty text. One function is the
// layer's own: `ReadingKey(text)` and `ReadingKey(text, 1)` give a reading as text::readingKey
// compares it (hiragana, katakana and their widths alike; with 1, voiced marks off), so that a
// statement finds readings however they were typed.
//
// Every value a caller puts into a statement is a bound parameter: write `?` in the SQL text and
// pass the value in `params`, in order. Nothing a caller passes is ever spliced into SQL text.
//
// Failures throw RunTimeError with the number the Jet engine gave for the same failure, so the
// program's error boxes show familiar figures:
//   3024 file not found            3044 path not valid           3343 not a database (format)
//   3049 damaged database          3051 cannot open (permission) 3045 file in use (exclusive)
//   3061 too few parameters / unknown name                        3075 syntax error (select,
//   delete; 3134 in an insert, 3144 in an update, 3129 an unknown statement)
//   3079 ambiguous name    3085 unknown function     3346 values do not match the columns
//   3078 no such table             3022 duplicate key            3027 database is read-only
//   3065 Execute given a select    3219 OpenRecordset given a change statement
//   3142 text after the end of the statement                      3034 commit without begin
//   3021 no current record         3265 no such field            3420 object closed
//   3464 data type mismatch        3218 locked by another user   3001 invalid argument
//   A Jet (.mdb) file is read through libmdb, read-only (3027 on any change); a damaged or
//   cut-short one gives 3049, another version than Jet 3 or Jet 4 3343.
// Value conversions raise the VB run-time errors 13 (type mismatch), 94 (invalid use of Null)
// and 6 (overflow); Mid/Left/Right/InStr given a start below 1 or a negative length raise 5.
#pragma once

#include "platform/RunTimeError.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db
{

// Execute options (DAO's values).
inline constexpr int dbFailOnError = 128;

// A field or parameter value: Null, a whole number, a floating number or text (UTF-8).
class Value
{
  public:
    Value() = default; // Null
    Value(std::nullptr_t) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char *v) : v_(std::string(v)) {}

    static Value Null() { return Value(); }

    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(v_); }
    bool IsDouble() const { return std::holds_alternative<double>(v_); }
    bool IsNumber() const { return IsInteger() || IsDouble(); }
    bool IsText() const { return std::holds_alternative<std::string>(v_); }

    // The value as text: Null gives an empty text, numbers their decimal form ("12", "-1",
    // "1.5"), text itself.
    std::string AsText() const;
    // The value as a 32-bit whole number (VB's CLng): numbers and texts that read as numbers
    // (blanks around allowed) are rounded half to even; Null raises 94, other text 13,
    // a value outside 32 bits 6.
    std::int32_t AsLong() const;
    // The value as a floating number; Null raises 94, text that is not a number 13.
    double AsDouble() const;

    // The stored text itself; only valid when IsText().
    const std::string &Text() const { return std::get<std::string>(v_); }
    std::int64_t Integer() const { return std::get<std::int64_t>(v_); }
    double Double() const { return std::get<double>(v_); }

    bool operator==(const Value &) const = default;

  private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

using Params = std::vector<Value>;

// The kind a column was declared with (for a Null value the only way to tell number from text).
enum class FieldType { Long, Double, Text, Other };

// One field of the current row of a recordset (a copy: it does not follow later moves).
struct Field {
    std::string Name; // "column", or "table.column" when the recordset holds that column twice
    FieldType Type = FieldType::Other;
    Value Val;

    bool IsNull() const { return Val.IsNull(); }
    std::string AsText() const { return Val.AsText(); }
    std::int32_t AsLong() const { return Val.AsLong(); }
    double AsDouble() const { return Val.AsDouble(); }
};

struct ColumnInfo; // one result column: its name, the table it came from, its kind
struct ResultSet;
class Connection;

// A snapshot of the rows a query returned, read forward or backward. The rows are taken when the
// recordset opens; changes made afterwards are not seen (and cannot disturb a loop that changes
// the rows it reads).
class Recordset
{
  public:
    explicit Recordset(std::shared_ptr<ResultSet> rows);
    ~Recordset();
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // DAO's EOF and BOF (the names EOF/BOF are taken by the C library's macro).
    bool Eof() const;
    bool Bof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // The number of rows (what DAO reports after MoveLast).
    long RecordCount() const;

    // Field of the current row, by name: "column", or "table.column" / "alias.column" (the alias
    // the query gave a table or a sub-query in its from clause). A bare name that the recordset
    // holds twice gives the first. Case of ASCII letters is ignored. 3265 when there is no such
    // field, 3021 when there is no current row.
    Field Fields(std::string_view name) const;
    Field Fields(int index) const;
    int FieldCount() const;
    // The name DAO gives field `index` ("table.column" when the bare name is not unique).
    std::string FieldName(int index) const;
    // The value of field `index` of the current row alone, without working out the field's name:
    // for loops over many rows (3265, 3021 as Fields).
    const Value &FieldValue(int index) const;

    void Close();
    bool IsOpen() const;

  private:
    int IndexOf(std::string_view name) const;
    void CheckOpen() const;
    void CheckCurrent() const;

    std::shared_ptr<ResultSet> rows_;
    long pos_ = 0; // -1: before the first row (BOF), size: after the last (EOF)
    bool open_ = true;
};

class Database
{
  public:
    explicit Database(std::string name, std::unique_ptr<Connection> connection);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs one change statement (insert, update, delete, create ...). Without dbFailOnError a
    // row that a key or a column rule refuses is skipped silently and the rest goes on, as
    // under DAO; with it the statement fails with 3022 (or 3464, 3314) and changes nothing.
    void Execute(std::string_view sql, const Params &params = {}, int options = 0);
    // Rows that the last Execute changed.
    long RecordsAffected() const;

    std::unique_ptr<Recordset> OpenRecordset(std::string_view sql, const Params &params = {});

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const;

    // The path the database was opened from.
    const std::string &Name() const { return name_; }
    void Close();
    bool IsOpen() const;

  private:
    Connection &Live() const;

    std::string name_;
    std::unique_ptr<Connection> connection_;
    long recordsAffected_ = 0;
};

// Rolls back an open transaction unless Commit was called: a failure half-way leaves nothing.
class Transaction
{
  public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void Commit();

  private:
    Database &db_;
    bool done_ = false;
};

class Workspace
{
  public:
    Workspace(std::string name, std::string user, std::string password);

    // Opens an existing database file; never creates one. A name whose exact spelling does not
    // exist is found ignoring the case of ASCII letters, as on the original's file system.
    // exclusive: no other connection may use the file while it is open; readOnly: any change
    // fails with 3027.
    std::shared_ptr<Database> OpenDatabase(const std::string &path, bool exclusive = false,
                                           bool readOnly = false);
    void Close(); // closes every database opened through this workspace

    const std::string &Name() const { return name_; }
    const std::string &UserName() const { return user_; }

  private:
    std::string name_, user_, password_;
    std::vector<std::weak_ptr<Database>> opened_;
};

// DBEngine.CreateWorkspace: the original passes an empty name, user "admin" and an empty
// password. The password is not checked: the files carry no user security.
std::shared_ptr<Workspace> CreateWorkspace(const std::string &name, const std::string &user,
                                           const std::string &password);

// Builds a new SQLite database file at `path` from an SQL script in SQLite's own dialect (the
// schema files). The file appears complete or not at all; an existing file is replaced only when
// `overwrite` is set, else the call fails with 58 (file already exists).
void CreateDatabaseFromScript(const std::string &path, const std::string &script, bool overwrite);

} // namespace db

// What a database engine behind the layer offers: one connection that runs single statements with
// bound parameters and hands back the rows of a query at once. SQLite is the engine of the photo
// database; a reader of real Jet files can stand behind the same interface.
#pragma once

#include "platform/db/db.h"

#include <string>
#include <vector>

struct sqlite3;

namespace db
{

struct ColumnInfo {
    std::string name;        // the column's own name, or the alias the query gave it
    std::string qualifier;   // the from-clause alias of its table, or the table's name
    std::string originTable; // the table the column comes from ("" for an expression)
    FieldType type = FieldType::Other;
};

struct ResultSet {
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<Value>> rows;
};

class Connection
{
  public:
    virtual ~Connection() = default;
    virtual ResultSet Query(std::string_view sql, const Params &params) = 0;
    // Returns the number of rows changed.
    virtual long Execute(std::string_view sql, const Params &params, int options) = 0;
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual int TransactionDepth() const = 0;
};

// Opens an existing SQLite database file; `path` must exist (the caller has resolved it).
std::unique_ptr<Connection> OpenSqliteConnection(const std::string &path, bool exclusive, bool readOnly);

// An empty SQLite database in memory with the layer's Jet functions; `handle` receives its
// connection so that another engine can copy its tables into it.
std::unique_ptr<Connection> OpenSqliteMemoryConnection(sqlite3 **handle);

// Opens a Jet (.mdb) file read-only through libmdb; any change fails with 3027. A file that is
// not a Jet 3 or Jet 4 database fails with 3343, a damaged or cut-short one with 3049.
std::unique_ptr<Connection> OpenJetConnection(const std::string &path);

} // namespace db

// What a database engine behind the layer offers: one connection that runs single statements with
// bound parameters and hands back the rows of a query at once. SQLite is the engine of the photo
// database; a reader of real Jet files can stand behind the same interface.
#pragma once

#include "platform/db/db.h"

#include <string>
#include <vector>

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

} // namespace db

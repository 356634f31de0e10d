#include "platform/db/Connection.h"
#include "platform/db/JetErrors.h"
#include "platform/db/JetSql.h"
#include "platform/db/StatementFaults.h"
#include "platform/fs/ReplacementFile.h"
#include "platform/fs/fs.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace db
{

namespace
{

enum class FileFormat { Sqlite, Jet, Unknown };

FileFormat DetectFormat(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    char head[32] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<size_t>(in.gcount()));
    if (bytes.substr(0, 16) == std::string_view("SQLite format 3\0", 16))
        return FileFormat::Sqlite;
    if (bytes.size() >= 19 &&
        (bytes.substr(4, 15) == "Standard Jet DB" || bytes.substr(4, 15) == "Standard ACE DB"))
        return FileFormat::Jet;
    return FileFormat::Unknown;
}

} // namespace

// ---- Database ----

Database::Database(std::string name, std::unique_ptr<Connection> connection)
    : name_(std::move(name)), connection_(std::move(connection))
{
}

Database::~Database() = default;

Connection &Database::Live() const
{
    if (!connection_)
        ThrowJet(3420);
    return *connection_;
}

void Database::Execute(std::string_view sql, const Params &params, int options)
{
    recordsAffected_ = 0;
    detail::statementFaultPoint();
    recordsAffected_ = Live().Execute(sql, params, options);
}

long Database::RecordsAffected() const
{
    return recordsAffected_;
}

std::unique_ptr<Recordset> Database::OpenRecordset(std::string_view sql, const Params &params)
{
    detail::statementFaultPoint();
    return std::make_unique<Recordset>(std::make_shared<ResultSet>(Live().Query(sql, params)));
}

void Database::BeginTrans()
{
    Live().Begin();
}
void Database::CommitTrans()
{
    detail::statementFaultPoint();
    Live().Commit();
}
void Database::Rollback()
{
    Live().Rollback();
}
bool Database::InTransaction() const
{
    return connection_ && connection_->TransactionDepth() > 0;
}

void Database::Close()
{
    Live();
    // Closing drops what an open transaction changed, as DAO does.
    while (connection_->TransactionDepth() > 0)
        connection_->Rollback();
    connection_.reset();
}

bool Database::IsOpen() const
{
    return connection_ != nullptr;
}

// ---- Transaction ----

Transaction::Transaction(Database &db) : db_(db)
{
    db_.BeginTrans();
}

Transaction::~Transaction()
{
    if (done_ || !db_.IsOpen())
        return;
    try {
        db_.Rollback();
    } catch (const RunTimeError &) {
        // Unwinding already: the failure that brought us here is the one to report.
    }
}

void Transaction::Commit()
{
    db_.CommitTrans();
    done_ = true;
}

// ---- Workspace ----

Workspace::Workspace(std::string name, std::string user, std::string password)
    : name_(std::move(name)), user_(std::move(user)), password_(std::move(password))
{
}

std::shared_ptr<Database> Workspace::OpenDatabase(const std::string &path, bool exclusive, bool readOnly)
{
    if (path.empty())
        ThrowJet(3024, path);
    const fs::path resolved = files::resolve(fs::path(path));
    std::error_code ec;
    const fs::path parent = resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
    if (!fs::is_directory(parent, ec))
        ThrowJet(3044, parent.string());
    if (!fs::exists(resolved, ec))
        ThrowJet(3024, path);
    // From here on the file is there: every message names it as it is on disk ("photo.mdb"
    // found for "Photo.mdb"), the name the user looks for.
    if (fs::is_directory(resolved, ec))
        ThrowJet(3343, resolved.string());
    const FileFormat format = DetectFormat(resolved);
    // A Jet file is only ever read, so reading it is all it needs.
    const bool readsOnly = readOnly || format == FileFormat::Jet;
    if (::access(resolved.c_str(), readsOnly ? R_OK : R_OK | W_OK) != 0)
        ThrowJet(3051, resolved.string());

    std::unique_ptr<Connection> connection;
    switch (format) {
    case FileFormat::Sqlite:
        connection = OpenSqliteConnection(resolved.string(), exclusive, readOnly);
        break;
    case FileFormat::Jet:
        // Another program's file: shared and read-only whatever the caller asked.
        connection = OpenJetConnection(resolved.string());
        break;
    case FileFormat::Unknown:
        ThrowJet(3343, resolved.string());
    }
    auto database = std::make_shared<Database>(resolved.string(), std::move(connection));
    std::erase_if(opened_, [](const auto &w) { return w.expired(); });
    opened_.push_back(database);
    return database;
}

void Workspace::Close()
{
    for (auto &weak : opened_)
        if (auto database = weak.lock(); database && database->IsOpen())
            database->Close();
    opened_.clear();
}

std::shared_ptr<Workspace> CreateWorkspace(const std::string &name, const std::string &user,
                                           const std::string &password)
{
    return std::make_shared<Workspace>(name, user, password);
}

// ---- schema files ----

void CreateDatabaseFromScript(const std::string &path, const std::string &script, bool overwrite)
{
    const fs::path target(path);
    std::error_code ec;
    if (fs::exists(target, ec) && !overwrite)
        ThrowJet(58);
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(parent, ec))
        ThrowJet(3044, parent.string());

    // Build beside the target and move it into place, so that a failing script leaves no
    // half-made database behind and an existing one untouched.
    files::ReplacementFile replacement;
    if (!replacement.Open(target.string()))
        ThrowJet(3051, ""); // what SQLite says of a file it cannot make
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(replacement.TempPath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    std::string failure;
    int failureCode = rc;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        char *message = nullptr;
        rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            failure = message ? message : sqlite3_errmsg(db);
            failureCode = sqlite3_extended_errcode(db);
        }
        sqlite3_free(message);
    } else {
        failure = db ? sqlite3_errmsg(db) : "cannot create";
    }
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        replacement.Abandon();
        try {
            ThrowFromSqlite(failureCode, failure, StatementKind(script));
        } catch (const RunTimeError &e) {
            // The script is ours: its author needs SQLite's own words for what is wrong.
            throw RunTimeError(e.number, e.description + " (" + failure + ")");
        }
    }
    if (!replacement.Commit())
        ThrowJet(75);
}

} // namespace db

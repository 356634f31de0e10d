// A fresh photo database (the installation's schema) in a private temporary folder per test.
#pragma once

#include "platform/db/db.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dbtest
{

inline std::string ReadFile(const std::filesystem::path &path)
{
    // Binary mode, so the bytes come back unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string PhotoSchema()
{
    // The schema script is read from the source tree, so tests build the same tables as an
    // installation.
    return ReadFile(std::filesystem::path(KESMAR_SOURCE_DIR) / "main/core/Photo.sql");
}

// Expects `call` to throw RunTimeError with `number`.
template <typename F> void ExpectError(int number, F &&call, const std::string &what = {})
{
    // Passes only if call throws RunTimeError with exactly number and a non-empty description. A
    // return without throwing is a failure; other exceptions pass through.
    try {
        call();
        ADD_FAILURE() << what << ": no error, expected " << number;
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, number) << what << ": " << e.description;
        EXPECT_FALSE(e.description.empty()) << what;
    }
}

class TempDir : public ::testing::Test
{
  protected:
    TempFolder tmp;
    // Declared after tmp, so the folder exists before dir is set.
    std::filesystem::path dir = tmp.path();
};

// An open Photo.mdb made from the installation's schema.
class PhotoDbTest : public TempDir
{
  protected:
    void SetUp() override
    {
        path = (dir / "Photo.mdb").string();
        // A new file per test, built from the schema, then opened through a workspace; some tests
        // reopen path after closing.
        db::CreateDatabaseFromScript(path, PhotoSchema(), false);
        ws = db::CreateWorkspace("", "admin", "");
        database = ws->OpenDatabase(path, false, false);
    }

    long Count(const std::string &sql, const db::Params &params = {})
    {
        auto rs = database->OpenRecordset(sql, params);
        // Counts the rows through RecordCount of a freshly opened recordset.
        return rs->RecordCount();
    }

    std::string path;
    std::shared_ptr<db::Workspace> ws;
    std::shared_ptr<db::Database> database;
};

} // namespace dbtest

// The quality-management database of the tests in its forms: a Jet 4 file (also with the page
// maps of a large file), a Jet 3 file (code page 932) and an SQLite file, all holding the same
// rows; and further Jet files of the forms real files take (tests/platform/db/make_jet_file.py).
#pragma once

#include "platform/db/db.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dbtest
{

enum class QualityKind { Jet4, Jet4Large, Jet3, Sqlite };

inline const char *KindName(QualityKind kind)
{
    switch (kind) {
    case QualityKind::Jet4:
        return "jet4";
    case QualityKind::Jet4Large:
        return "jet4-large";
    case QualityKind::Jet3:
        return "jet3";
    case QualityKind::Sqlite:
        break;
    }
    return "sql";
}

using ::ShellQuoted;

// Writes the file of generator kind `kind` ("jet4", "moved-jet3", ...) to `path`.
inline void MakeJetFile(const std::string &kind, const std::filesystem::path &path)
{
    const std::string script = std::string(KESMAR_SOURCE_DIR) + "/tests/platform/db/make_jet_file.py";
    const std::string command =
        "python3 " + ShellQuoted(script) + " " + kind + " " + ShellQuoted(path.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Writes the database of `kind` to `path`.
inline void MakeQualityDb(QualityKind kind, const std::filesystem::path &path)
{
    const std::filesystem::path out =
        kind == QualityKind::Sqlite ? std::filesystem::path(path.string() + ".sql") : path;
    MakeJetFile(KindName(kind), out);
    if (::testing::Test::HasFatalFailure())
        return;
    if (kind == QualityKind::Sqlite) {
        std::ifstream in(out);
        std::ostringstream text;
        text << in.rdbuf();
        db::CreateDatabaseFromScript(path.string(), text.str(), true);
        std::filesystem::remove(out);
    }
}

} // namespace dbtest

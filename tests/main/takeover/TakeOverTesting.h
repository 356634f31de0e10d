// What the take-over tests share: an installation with the quality-management database open,
// reading and selecting the list grid, and the register as text.
#pragma once

#include "tests/main/core/TestInstallation.h"
#include "tests/platform/db/QualityFiles.h"

#include "platform/ui/ui.h"

#include <QItemSelectionModel>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TakeOverInstallation : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        UseQualityDb(dbtest::QualityKind::Sqlite);
    }

    // Makes the quality-management database of `kind` and opens it as the take-over does.
    void UseQualityDb(dbtest::QualityKind kind)
    {
        const auto dir = root_ / ("qc-" + std::string(dbtest::KindName(kind)));
        std::filesystem::create_directories(dir);
        dbtest::MakeQualityDb(kind, dir / "品質管理.mdb");
        common.NKdbH = dir.string();
        QC_DB_USE();
    }

    // The grid's rows as "cell|cell|...", up to the first empty row.
    static std::vector<std::string> Listed(ui::Grid &grid)
    {
        std::vector<std::string> rows;
        for (int row = 1; row <= grid.MaxRows(); ++row) {
            std::string line;
            bool empty = true;
            grid.SetRow(row);
            for (int col = 1; col <= grid.MaxCols(); ++col) {
                grid.SetCol(col);
                line += (col > 1 ? "|" : "") + grid.Text();
                empty = empty && grid.Text().empty();
            }
            if (empty)
                break;
            rows.push_back(line);
        }
        return rows;
    }

    // Selects the grid rows whose cell in `col` holds one of `values`.
    static void Select(ui::Grid &grid, int col, const std::vector<int> &values)
    {
        auto &table = grid.table();
        table.clearSelection();
        for (int row = 1; row <= grid.MaxRows(); ++row) {
            grid.SetRow(row);
            grid.SetCol(col);
            for (int value : values)
                if (grid.Text() == std::to_string(value))
                    table.selectionModel()->select(table.model()->index(row - 1, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Every register row, "sno|kno|code|folder|work code|work|created|updated|flag|reading".
    static std::vector<std::string> Register()
    {
        std::vector<std::string> rows;
        auto rs = common.PhotoDb->OpenRecordset("select * from 管理情報MS order by sno, kno");
        for (; !rs->Eof(); rs->MoveNext()) {
            std::string line;
            for (int i = 0; i < rs->FieldCount(); ++i)
                line += (i ? "|" : "") + rs->Fields(i).AsText();
            rows.push_back(line);
        }
        return rows;
    }

    // The same rows as the sqlite3 tool reads them from the photo database file.
    std::vector<std::string> RegisterBySqlite3() const
    {
        const std::string command = "sqlite3 -separator '|' " +
                                    dbtest::ShellQuoted((root_ / "app" / "Photo.mdb").string()) +
                                    " 'select * from 管理情報MS order by sno, kno'";
        std::vector<std::string> rows;
        std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
        std::string line;
        for (int c; pipe && (c = fgetc(pipe.get())) != EOF;) {
            if (c == '\n') {
                rows.push_back(line);
                line.clear();
            } else {
                line += static_cast<char>(c);
            }
        }
        return rows;
    }

    static long Count(const std::string &sql, const db::Params &params = {})
    {
        return common.PhotoDb->OpenRecordset(sql, params)->RecordCount();
    }

    static std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const auto &call : ui::MsgBoxCalls())
            texts.push_back(call.text);
        return texts;
    }
};

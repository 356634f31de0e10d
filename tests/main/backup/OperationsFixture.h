// The backup window open over a throw-away installation, with helpers that snapshot both trees
// and the three tables, select rows by name and press a key with every question answered OK.
#pragma once

#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupWriter.h"
#include "main/backup/OperationMarker.h"
#include "main/backup/OperationRows.h"
#include "main/backup/frmBck.h"
#include "main/backup/frmProgress.h"
#include "main/hub/frmSelectCo.h"

#include "BackupInstallation.h"
#include "tests/support/ClickThrough.h"

#include "platform/db/StatementFaults.h"
#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/ToolbarButtons.h"

#include <QCoreApplication>
#include <QEvent>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <tuple>

class OperationsTest : public BackupInstallation
{
  protected:
    void SetUp() override
    {
        BackupInstallation::SetUp();
        BackupWindowState() = BckWindowState{};
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "app");
        std::filesystem::create_directories(morbeck());
    }
    void TearDown() override
    {
        delete BackupWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnloadProgressWindow();
        UnloadSelectCoWindow();
        std::filesystem::current_path(previous_);
        BackupInstallation::TearDown();
    }

    frmBck &Open()
    {
        if (BackupWindow())
            return *BackupWindow();
        frmSelectCo &hub = SelectCoWindow();
        EXPECT_EQ(clickthrough::PressToolbarButton(hub, *hub.Toolbar1, "Bck"), "");
        frmBck *w = BackupWindow();
        if (!w)
            throw std::runtime_error("the backup window did not open");
        return *w;
    }

    // Shows the work view when `workView` and the constructor view otherwise.
    void View(bool workView)
    {
        frmBck &w = Open();
        if ((w.ListMode() == 1) != workView)
            w.Toolbar1->Click("KIRIKAE");
    }

    // Selects the rows of `grid` whose first cell is one of `names` (nothing else).
    static void Select(ui::Grid &grid, const std::vector<std::string> &names)
    {
        grid.table().clearSelection();
        for (const GridRowCells &row : AllRowsOf(grid))
            for (const std::string &name : names)
                if (row.name == name)
                    ui::SelectGridRow(grid, row.row);
    }

    // Presses `key` of the toolbar where it is on the screen, answering OK to everything, and
    // returns the texts shown after its questions.
    std::vector<std::string> Press(const std::string &key)
    {
        ui::ClearMsgBoxCalls();
        answers_.clear();
        frmBck &w = Open();
        EXPECT_EQ(clickthrough::PressToolbarButton(w, *w.Toolbar1, key), "") << key;
        return Texts();
    }

    // Presses `key` on the row `row` of the view, answering `answer` to every question but the
    // key's own confirmation; the texts shown and the questions' calls.
    std::vector<std::string> PressAnswering(bool workView, const std::string &key, const std::string &row,
                                            int answer, std::vector<ui::MsgBoxCall> &questions)
    {
        View(workView);
        Open().RefreshPcSide();
        Open().RefreshBackupSide();
        Select(key == "HOZON" ? *Open().Listing().SS1 : *Open().Listing().SS2, {row});
        ui::ClearMsgBoxCalls();
        ui::ScopedMsgBoxResponder respond([&](const ui::MsgBoxCall &call) {
            if (call.buttons != ui::vbYesNo)
                return ui::vbOK;
            questions.push_back(call);
            return answer;
        });
        EXPECT_EQ(clickthrough::PressToolbarButton(Open(), *Open().Toolbar1, key), "") << key;
        return Texts();
    }

    // Every file and folder under `dir` (hidden ones included): relative path -> bytes and
    // modification time to the nanosecond.
    static std::map<std::string, std::string> Tree(const std::filesystem::path &dir)
    {
        std::map<std::string, std::string> snap;
        if (!std::filesystem::exists(dir))
            return snap;
        for (auto it = std::filesystem::recursive_directory_iterator(dir);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const std::string rel = std::filesystem::relative(it->path(), dir).string();
            if (it->is_directory()) {
                snap[rel + "/"] = "";
                continue;
            }
            struct stat st;
            ::stat(it->path().c_str(), &st);
            snap[rel] = Contents(it->path()) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
        }
        return snap;
    }
    // The tree without the three CSV files of each constructor folder and the record of the
    // installation that wrote it.
    static std::map<std::string, std::string> Photos(const std::filesystem::path &dir)
    {
        auto snap = Tree(dir);
        std::erase_if(snap, [](const auto &e) {
            const std::string name = std::filesystem::path(e.first).filename().string();
            return name == "kanri.csv" || name == "album.csv" || name == "Detail.csv" ||
                   name == "detail.csv" || name == WriterRecordName;
        });
        return snap;
    }

    // The rows of the three data tables, each table in key order.
    static std::vector<std::string> Tables()
    {
        std::vector<std::string> rows;
        for (const char *sql : {"select * from 管理情報MS order by sno, kno",
                                "select * from 写真詳細DT order by sno, kno, ファイル名",
                                "select * from アルバムDT order by sno, kno, pno"}) {
            auto rs = common.PhotoDb->OpenRecordset(sql);
            for (; !rs->Eof(); rs->MoveNext()) {
                std::string line = sql;
                for (int f = 0; f < rs->FieldCount(); ++f)
                    line += "|" +
                            (rs->FieldValue(f).IsNull() ? std::string("<null>") : rs->FieldValue(f).AsText());
                rows.push_back(line);
            }
        }
        return rows;
    }

    void AddDetail(long sno, long kno, const std::string &file, const std::string &item1 = "")
    {
        common.PhotoDb->Execute("insert into 写真詳細DT values(?,?,?,?,'','','','','','','')",
                                {sno, kno, file, item1});
    }

    // A photograph with its bytes and a modification time of its own.
    void Photo(const std::string &relative, const std::string &bytes, int day)
    {
        const auto p = photoRoot() / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        files::setLastWriteTime(p, text::DateTime{text::Date{2021, 3, day}, 10, 20, 30});
    }

    // 甲 (sno 7): works 現場1 (kno 1, two photographs) and 現場2 (kno 2, one), with rows whose
    // texts hold what a CSV line finds awkward.
    void Koh()
    {
        AddConstructorRow(7, "甲", "こう");
        AddWorkRow(7, 1, "甲", "現場1");
        AddWorkRow(7, 2, "甲", "現場2");
        Photo("甲/現場1/P1.jpg", std::string(3000, 'a'), 1);
        Photo("甲/現場1/P2.jpg", "b", 2);
        Photo("甲/現場2/Q1.jpg", "c", 3);
        AddDetail(7, 1, "P1.jpg", "基礎 'コン',\"打設\"\r\n=①髙～ ");
        AddDetail(7, 1, "P2.jpg");
        AddDetail(7, 2, "Q1.jpg", "配筋");
        AddLedgerSlot(7, 1, 1, "P1.jpg");
        AddLedgerSlot(7, 2, 1, "Q1.jpg");
    }

    // 甲 (Koh) backed up whole from the constructor view.
    void KohBackedUp()
    {
        Koh();
        View(false);
        Select(*Open().Listing().SS1, {"甲"});
        ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    }

    // The photo tree, the backup tree and the tables together.
    using State = std::tuple<std::map<std::string, std::string>, std::map<std::string, std::string>,
                             std::vector<std::string>>;
    // The CSV files and the writer's record written anew carry the time of their writing: their
    // bytes count, not it.
    State Everything()
    {
        auto card = Tree(morbeck());
        for (auto &[path, value] : card)
            if (path.ends_with(".csv") || path.ends_with(WriterRecordName))
                value = value.substr(0, value.rfind('@'));
        return {Tree(photoRoot()), card, Tables()};
    }

    // The entries of the two trees and the rows in which two states differ.
    static std::string Differences(const State &a, const State &b)
    {
        std::string out;
        const auto trees = [&out](const std::map<std::string, std::string> &x,
                                  const std::map<std::string, std::string> &y, const char *which) {
            for (const auto &[path, value] : x)
                if (!y.count(path) || y.at(path) != value)
                    out += std::string("\n  ") + which + " " + path +
                           (y.count(path) ? " differs" : " only here");
            for (const auto &[path, value] : y)
                if (!x.count(path))
                    out += std::string("\n  ") + which + " " + path + " missing";
        };
        trees(std::get<0>(a), std::get<0>(b), "computer");
        trees(std::get<1>(a), std::get<1>(b), "backup");
        if (std::get<2>(a) != std::get<2>(b))
            out += "\n  the rows differ";
        return out;
    }

    // Runs `operation` in a child process killed at its k-th file operation (or its k-th
    // database statement when `atStatements`), for k = 1, 2, ... until a run gets through, each
    // time from the state of the call, and after each recovers as the next start does. Expects
    // every killed run to end as before or as the complete run ends, some of them each way when
    // `bothWays`.
    void KillRange(const std::function<void()> &operation, bool bothWays = true, bool atStatements = false)
    {
        const State before = Everything();
        const auto db = root_ / "app" / "Photo.mdb";
        common.PhotoDb.reset();
        std::filesystem::copy_file(db, root_ / "saved.mdb",
                                   std::filesystem::copy_options::overwrite_existing);
        DB_OPEN();
        std::filesystem::remove_all(root_ / "savedPhoto");
        std::filesystem::remove_all(root_ / "savedCard");
        files::copyFolder(photoRoot(), root_ / "savedPhoto");
        files::copyFolder(morbeck(), root_ / "savedCard");
        std::vector<State> killed;
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 500);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                DB_OPEN();
                if (atStatements) {
                    db::InstallStatementKill(k);
                } else {
                    files::FaultPlan plan;
                    plan.killAt = k;
                    files::InstallFaultPlan(plan);
                }
                operation();
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            RecoverInterruptedOperations();
            const State state = Everything();
            if (!WIFSIGNALED(status)) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                ASSERT_NE(state, before);
                int forward = 0, back = 0;
                for (size_t i = 0; i < killed.size(); ++i) {
                    forward += killed[i] == state;
                    back += killed[i] == before;
                    EXPECT_TRUE(killed[i] == state || killed[i] == before)
                        << "killed at operation " << i + 1
                        << "\nagainst before:" << Differences(killed[i], before)
                        << "\nagainst after:" << Differences(killed[i], state);
                }
                if (bothWays) {
                    EXPECT_GT(forward, 0);
                    EXPECT_GT(back, 0);
                }
                return;
            }
            killed.push_back(state);
            common.PhotoDb.reset();
            std::filesystem::copy_file(root_ / "saved.mdb", db,
                                       std::filesystem::copy_options::overwrite_existing);
            DB_OPEN();
            std::filesystem::remove_all(photoRoot());
            files::copyFolder(root_ / "savedPhoto", photoRoot());
            std::filesystem::remove_all(morbeck());
            files::copyFolder(root_ / "savedCard", morbeck());
            for (const char *hidden : {".photo.staging", ".photo.retired"})
                std::filesystem::remove_all(root_ / hidden);
        }
    }

    std::filesystem::path previous_;
};

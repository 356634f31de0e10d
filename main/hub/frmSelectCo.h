// The constructor selection window, the hub of the program: it lists the constructor folders
// under the photo root with their counts, registers folders made outside the program, and opens
// every other window. It stays open while the program runs; ending it ends the program.
#pragma once

#include "main/core/common.h"

#include "platform/db/db.h"
#include "platform/ui/ui.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class frmSelectCo : public QWidget
{
  public:
    explicit frmSelectCo(QWidget *parent = nullptr);

    ui::Grid *SS;
    ui::TabStrip *TabStrip1;
    ui::Toolbar *Toolbar1;

    // The constructor folders and counts the grid lists, and the terms of the last search that
    // found rows (the "検索" tab lists by them again).
    ConstructorFolders Folders;
    std::string SearchName, SearchKana;

    // Lists the constructor folders and their counts again.
    void ListFolders();

    // Lists the register row at the recordset's current row in grid row `row`, with its folder's
    // counts; false when it gets no row (its folder is gone, or it is the unsorted box). The
    // search lists its dates as stored, the other listings as "yyyy/mm/dd".
    bool ListRegisterRow(int row, const db::Recordset &rs, bool formatDates, bool reportMissingWorks);

    void SS_SET();
    void KANA_SET(int tabIndex);
    void ClearGrid();
    void StripeGrid();
    void DeleteContractor();
    void DelFolder(const std::string &path);

    // The window became active again (after the backup window and the like): what another
    // window changed in the register since the list was made is listed anew.
    void Form_Activate();
    // Re-runs the listing of the selected tab, as a click on it does, the active cell at the
    // top left.
    void TabStrip1_Click();

  protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

  private:
    // One listed constructor: cells 1 to 7 of a grid row.
    struct ListRow {
        std::string folder;
        long photos = 0, works = 0, ledgers = 0;
        std::string created, updated;
        long sno = 0;
    };
    void WriteListRow(int row, const ListRow &cells);
    // A stored "yyyymmdd" date as the listings show it ("yyyy/mm/dd", empty when empty).
    std::string FormatListDate(const std::string &stored) const;

    void Form_Load();
    void TabStrip1_BeforeClick();
    void Toolbar1_ButtonClick(const std::string &key);
    void SS_DblClick(int col, int row);
    void SS_KeyDown(int &keyCode, int &shift);
    void OpenEditorForRow(int row);
    // The folder of the constructor that grid row `row` was listed for, exactly as registered,
    // while the row's sno still names that constructor and its folder is under the photo root.
    // Otherwise (a full reload or a restore gave the number to another constructor, or took the
    // constructor away) a message says so, the list is shown anew and nothing is returned.
    std::optional<std::string> ListedConstructor(int row);
    void ListAgain();
    // The listing of the selected tab, the active cell left where it is.
    void ListSelectedTab();
    void ChoosePrintConstructor();
    void ShowSearch();
    void NewConstructor();
    void EditConstructor();
    void LEDGER_COUNT(long index, long &count);
    bool loaded_ = false;
    // The register's change count when the list was made.
    unsigned long listedAt_ = 0;
    // The folder each grid row was listed for, by row; empty where none was.
    std::vector<std::string> listedFolders_;
};

// The hub, made on first use and kept until the program ends (or UnloadSelectCoWindow).
frmSelectCo &SelectCoWindow();
// Closes and forgets the hub, so that the next SelectCoWindow() makes a new one.
void UnloadSelectCoWindow();

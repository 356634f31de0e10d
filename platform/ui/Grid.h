// The spreadsheet-like grid of the windows' lists, with the operations the windows drive it by.
// Columns and rows are numbered from 1; row 0 is the header row (column captions) and column 0
// the row captions. Colours are Windows colour values 0x00BBGGRR.
//
// Cells are addressed by SetCol/SetRow (column -1 addresses the whole row) and, in block mode,
// by the block from the addressed cell to the second corner SetCol2/SetRow2. Text and colour
// operations act on what is addressed; reading gives the first addressed cell. Addresses outside
// the grid are ignored (reads give an empty text and white).
#pragma once

#include "platform/ui/VbKeys.h"

#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui
{

// Item data role marking a cell whose alignment the program chose: its content no longer decides.
inline constexpr int kFixedAlignmentRole = Qt::UserRole + 42;

class Grid : public QWidget
{
  public:
    Grid(int maxCols, int maxRows, QWidget *parent = nullptr);
    ~Grid() override;

    // The table inside, for appearance only: fonts, column widths, header style, edit triggers.
    QTableWidget &table();

    // ---- addressing
    void SetCol(int col);
    int Col() const;
    void SetRow(int row);
    int Row() const;
    // The cell that has the grid's focus; the grid starts with (1, 1).
    int ActiveCol() const;
    int ActiveRow() const;
    // Makes the addressed cell the active cell (column -1: column 1 of the row).
    void SetActiveCell();

    // ---- text
    std::string Text() const;
    void SetText(const std::string &text);
    // Writes one cell without addressing it; an empty value leaves the cell empty.
    void SetText(int col, int row, const std::string &value);

    // ---- block
    void SetCol2(int col);
    int Col2() const;
    void SetRow2(int row);
    int Row2() const;
    void SetBlockMode(bool on);
    bool BlockMode() const;
    // Clears the text of what is addressed (the block in block mode); colours stay.
    void ClearText();

    // ---- size
    int MaxCols() const;
    int MaxRows() const;
    // The last row that holds text in any cell (0 when none does).
    int DataRowCnt() const;

    // ---- colour of what is addressed
    std::uint32_t BackColor() const;
    void SetBackColor(std::uint32_t color);

    // Grows the grid to `rows` data rows (never shrinks it); for lists longer than the rows
    // the window was designed with, so that no listed entry falls off the end.
    void EnsureRows(int rows);

    // ---- cell kinds of a whole column (text cells by default)
    // Check-box cells: the text reads "1" when checked and "0" when not; writing "1" (or any
    // text that reads as a non-zero number) checks the box, anything else clears it. The user
    // toggles them with a click or the space key.
    void SetCheckBoxColumn(int col);
    // List cells: the user picks one of `entries` from a drop-down list; the text is the entry
    // shown. Writing a text that is no entry shows it as it is.
    void SetListColumn(int col, const std::vector<std::string> &entries);
    // Lets the user type into the text cells of a column (cells are read-only by default).
    void SetEditableColumn(int col, bool on = true);

    // ---- single cells: lock and date cells
    // A locked cell takes no typing, whatever its column allows. Acts on what is addressed.
    void SetLock(bool on);
    bool Lock() const;
    // Turns what is addressed into date cells: they show a date as "yyyy/mm/dd" and the user
    // edits it in a date editor. A text written into one that reads as a date ("2004/5/6") is
    // shown in that form; any other text is shown as it is.
    void SetDateCell();

    // ---- the user's edits
    // True once the user has changed the text of any cell since the flag was last cleared;
    // writing cells by program never sets it. Clearing it also forgets which cells were edited.
    bool ChangeMade() const;
    void SetChangeMade(bool on);
    // True when the user changed this cell since ChangeMade was last cleared.
    bool CellEdited(int col, int row) const;
    // Ends an edit in progress as leaving the cell would, so that what the user typed so far
    // counts (or is refused) before the program reads the grid.
    void CommitEdit();

    // ---- painting around bulk changes
    void SetReDraw(bool on);
    bool ReDraw() const;

    // ---- selection of several rows
    // Off (default): one cell is selected and follows the active cell. On: the user selects whole
    // rows, several with Ctrl and Shift, and moving the active cell leaves the selection alone.
    void SetMultiRowSelect(bool on);
    bool MultiRowSelect() const;
    int SelCount() const;
    // The first selected row after `row` (pass 0 for the first); -1 when there is none.
    int NextSelectedRow(int row) const;

    // ---- notifications
    // Double click on a cell or a caption: (column, row), row 0 for a column caption.
    std::function<void(int col, int row)> onDblClick;
    // Key down, before the grid acts on the key (see KeyDownHandler).
    KeyDownHandler onKeyDown;
    // The active cell left row `row` for row `newRow`.
    std::function<void(int row, int newRow)> onLeaveRow;
    // The user ended an edit that changed the cell's text to `text`, before the change counts:
    // answering false refuses it, and the cell keeps the text it had. With KeepRefusedText on,
    // the cell's editor then opens again holding the refused text, so that what was typed is
    // corrected rather than typed anew; Escape ends that edit with the cell as it was.
    std::function<bool(int col, int row, const std::string &text)> onEditEnd;
    void KeepRefusedText(bool on);

  private:
    class Table;
    struct Range {
        int col1, row1, col2, row2;
    };
    Range addressed() const;
    bool inGrid(int col, int row) const;
    void markEdited(int col, int row);

    Table *table_;
    int col_ = 1;
    int row_ = 1;
    int col2_ = 1;
    int row2_ = 1;
    bool blockMode_ = false;
    bool multiRow_ = false;
    bool keepRefusedText_ = false;
    bool changeMade_ = false;
    std::set<std::pair<int, int>> edited_; // (col, row)
};

} // namespace ui

// What the backup window's operations share: the cells of a grid row, names taken from outside
// checked to be one path component, and the list of rows an operation could not do.
#pragma once

#include "main/backup/FolderOperations.h"

#include "platform/ui/Grid.h"

#include <optional>
#include <string>
#include <vector>

// Columns 1 to 4 of one grid row: folder name, date, sno, kno, as shown.
struct GridRowCells {
    int row = 0;
    std::string name, date, sno, kno;
};

GridRowCells CellsOfRow(ui::Grid &grid, int row);
// Every row holding data, from row 1 on.
std::vector<GridRowCells> AllRowsOf(ui::Grid &grid);
// The rows `rows` names (the window's selected row numbers), in that order.
std::vector<GridRowCells> RowsOf(ui::Grid &grid, const std::vector<long> &rows);

// A cell read as a whole number the way the listings write them; nullopt for an empty cell or
// text that is no number.
std::optional<long> NumberOf(const std::string &cell);

// The trimmed name when it can be one path component below its root, else nullopt: "..\x",
// "/abs", "a/b" never reach a path.
std::optional<std::string> SafeName(const std::string &name);

// The rows an operation could not do, each with its reason, for its closing message.
class OperationFailures
{
  public:
    void Add(const std::string &what, const std::string &reason);
    bool Empty() const { return lines_.empty(); }
    const std::vector<std::string> &Lines() const { return lines_; }
    // The completion message when nothing failed, else `failedText` followed by one line per
    // failure.
    void Show(const std::string &completionText, const std::string &failedText) const;

  private:
    std::vector<std::string> lines_;
};

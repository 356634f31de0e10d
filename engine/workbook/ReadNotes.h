// Notes of the readers: what reading a book passed over because the file holds it damaged. The
// reading goes on without it and answers as it would for a sound book; the note says what was
// left out to whoever hosts the engine, through the sink the host installs (a command-line tool
// prints them). Without a sink the notes go nowhere.
#pragma once

#include <functional>
#include <string>

namespace wb
{

// Takes one note: a line of UTF-8 text that names the book and says what was left out.
using NoteSink = std::function<void(const std::string &note)>;
void SetReadNoteSink(NoteSink sink);

// The cells one walk over a sheet left out because they lie beyond the sheet's last column
// (255) or row (65535, BIFF5/7 16383): a damaged record would otherwise make every column or
// row up to it part of the sheet. Counts them and keeps the first one's place for the note.
class CellsBeyondSheet
{
  public:
    static bool Outside(int column, int row, int rowLimit) { return column > 255 || row >= rowLimit; }
    void Add(int column, int row, int cells = 1);
    // Of a run of `cells` cells from column `first` of `row`, how many lie on the sheet (those up
    // to the last column; none past the last row); the others are counted.
    int KeptOfRun(int first, int row, int cells, int rowLimit);
    // Gives one note for the cells counted, if any, and starts counting again.
    void Note(const std::string &bookPath, const std::string &sheetName, int rowLimit);
    void Clear() { *this = CellsBeyondSheet{}; }

  private:
    int count_ = 0;
    int column_ = 0, row_ = 0;
};

} // namespace wb

#include "engine/workbook/ReadNotes.h"

#include <algorithm>
#include <utility>

#include "engine/workbook/SharedHook.h"
#include "engine/workbook/api/ReadBack.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// The host's sink is one for the process, set and read by any thread that reads books.
SharedHook<NoteSink> &Sink()
{
    static SharedHook<NoteSink> sink;
    return sink;
}

} // namespace

void wb::SetReadNoteSink(NoteSink sink)
{
    Sink().Set(std::move(sink));
}

void CellsBeyondSheet::Add(int column, int row, int cells)
{
    if (count_ == 0) {
        column_ = column;
        row_ = row;
    }
    count_ += cells;
}

int CellsBeyondSheet::KeptOfRun(int first, int row, int cells, int rowLimit)
{
    const int kept = row < rowLimit ? std::clamp(256 - first, 0, cells) : 0;
    if (kept < cells)
        Add(first + kept, row, cells - kept);
    return kept;
}

void CellsBeyondSheet::Note(const std::string &bookPath, const std::string &sheetName, int rowLimit)
{
    const CellsBeyondSheet counted = std::exchange(*this, CellsBeyondSheet{});
    if (counted.count_ == 0)
        return;
    const NoteSink sink = Sink().Get();
    if (!sink)
        return;
    const int count = counted.count_;
    sink(bookPath + ": sheet \"" + text::fromCp932(sheetName, true) + "\": " + std::to_string(count) +
         (count == 1 ? " cell" : " cells") + " beyond the sheet's last column (255) or row (" +
         std::to_string(rowLimit - 1) + ") left out, the first at column " + std::to_string(counted.column_) +
         ", row " + std::to_string(counted.row_));
}

void SetReadNoteSinkEngine(ReadNoteSink sink, void *context)
{
    if (!sink) {
        wb::SetReadNoteSink(nullptr);
        return;
    }
    wb::SetReadNoteSink([sink, context](const std::string &note) { sink(note.c_str(), context); });
}

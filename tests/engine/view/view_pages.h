// A workbook as a view reads it back, written down in a test: the facade's answers for one
// sheet, with counts of the book's openings and closings.
#pragma once

#include "engine/view/BookReader.h"
#include "engine/view/XlsView.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace viewtest
{

// A shape as the scripted book reports it: `type` answers GetShapeType, `data` and `anchor` answer
// GetShapeData, and the text fields answer GetTextBox and GetTextData only when `textBox` is set.
struct ScriptedShape {
    int type = 1;       // the object's kind
    ShapeRecord data{}; // lineColour -1: no line; notFilled 1: no fill
    ShapeAnchor anchor{};
    bool textBox = false;
    std::string text;
    // Paired by index: runStarts[i] is the offset in `text` where run i begins and runFonts[i] is
    // its font.
    std::vector<std::uint16_t> runStarts, runFonts; // the last entry marks the end
};

// An in-memory BookReader: a test fills the public fields, and each override answers from them.
// Nothing is parsed, so a view built on it sees exactly what the test wrote.
class ScriptedBook : public view::BookReader
{
  public:
    // Font 0 and XF 0 exist from the start, so cells that use the default indexes resolve without
    // further setup.
    ScriptedBook()
    {
        fonts.push_back({"IPAGothic", 11, 0, 0, 0});
        formats.push_back(XfAttr{});
    }

    std::vector<std::string> sheetNames{"Sheet1"};
    std::vector<view::FontInfo> fonts;
    std::vector<XfAttr> formats;
    // Cells are handed out in vector order, so a test lists them in the order the view should read
    // them.
    std::vector<view::CellRead> cells; // `next` is filled in
    std::vector<EngineRect> merged;
    std::map<int, int> columnFormats;
    std::map<int, std::string> numberFormats;
    std::vector<ScriptedShape> shapes;
    std::string header, footer;
    int scale = 100, paperCode = 9, orientation = 2, order = 0, centring = 0;
    EngineRect margins{20, 25, 20, 25};
    int columnWidth = 2560;
    double rowHeight = 13.5;
    int dateMode = 0;
    // Counts of ReadBook and CloseBook calls, so a test can check that each opening is matched by
    // a closing.
    int reads = 0, closes = 0;

    // The comma operator counts every call, the failed one too; the path "missing" returns 2 and
    // any other path returns 0.
    int ReadBook(const std::string &path) override { return ++reads, path == "missing" ? 2 : 0; }
    void CloseBook() override { ++closes; }
    int GetVersion() override { return 1; }
    // Linear search, so the first of any duplicate names wins; an unknown name gives -1.
    int GetSheetNo(const std::string &name) override
    {
        for (std::size_t i = 0; i < sheetNames.size(); ++i)
            if (sheetNames[i] == name)
                return int(i);
        return -1;
    }
    void SheetNo(int) override {}
    std::optional<std::array<gdi::Colour, 56>> GetPalette() override { return std::nullopt; }
    int GetDateMode() override { return dateMode; }
    // An index outside `fonts` leaves `font` as the caller passed it.
    void GetFont(int index, view::FontInfo &font) override
    {
        if (index >= 0 && index < int(fonts.size()))
            font = fonts[std::size_t(index)];
    }
    void GetHeadFoot(std::string &h, std::string &f) override
    {
        h = header;
        f = footer;
    }
    // The format count is always 0; number formats are served only by GetFormat.
    void GetAttrCnt(int &xfCount, int &formatCount, int &fontCount) override
    {
        xfCount = int(formats.size());
        formatCount = 0;
        fontCount = int(fonts.size());
    }
    void GetAttr(int xf, XfAttr &attr) override
    {
        if (xf >= 0 && xf < int(formats.size()))
            attr = formats[std::size_t(xf)];
    }
    // Resets the cursor to 0; GetShapeType then advances it one shape per call.
    void GetShapeCnt(int &count, int &position) override
    {
        count = int(shapes.size());
        position = 0;
    }
    // Past the last shape this reports type 0 but still advances the cursor.
    void GetShapeType(int &type, int &position) override
    {
        type = position < int(shapes.size()) ? shapes[std::size_t(position)].type : 0;
        ++position;
    }
    // `position` must be a valid index into `shapes`; it is not checked here.
    void GetShapeData(int position, ShapeRecord &shape, ShapeAnchor &anchor) override
    {
        shape = shapes[std::size_t(position)].data;
        anchor = shapes[std::size_t(position)].anchor;
    }
    // Returns false for shapes that are not text boxes. `runs` counts every entry of runStarts,
    // including the closing one.
    bool GetTextBox(int position, int, TextBoxInfo &info) override
    {
        const ScriptedShape &s = shapes[std::size_t(position)];
        if (!s.textBox)
            return false;
        info.textSize = std::int16_t(s.text.size());
        info.runs = std::int16_t(s.runStarts.size());
        return true;
    }
    // Copies at most data.textSize bytes of text. The run loop stops at whichever is shorter, the
    // caller's runCount or the scripted runs.
    void GetTextData(int position, TextBoxData &data) override
    {
        const ScriptedShape &s = shapes[std::size_t(position)];
        std::strncpy(data.text, s.text.c_str(), std::size_t(data.textSize));
        for (int i = 0; i < data.runCount && i < int(s.runStarts.size()); ++i) {
            data.runPositions[i] = s.runStarts[std::size_t(i)];
            data.runFonts[i] = s.runFonts[std::size_t(i)];
        }
    }
    std::vector<std::vector<std::uint8_t>> GetObjectPresentations(int, int) override { return {}; }
    void GetPageMode2(int &code, int &s, int &o) override
    {
        code = paperCode;
        s = scale;
        o = orientation;
    }
    void GetPaperSize(int &length, int &width, std::string &name) override
    {
        length = width = 0;
        name.clear();
    }
    void GetMargin(EngineRect &m, int &h, int &f) override
    {
        m = margins;
        h = f = 13;
    }
    int GetfMCellCnt() override { return int(merged.size()); }
    void GetfMCellScope(EngineRect *ranges, int count) override
    {
        for (int i = 0; i < count && i < int(merged.size()); ++i)
            ranges[i] = merged[std::size_t(i)];
    }
    // `position` is an index into `cells`, and `next` is the index of the following cell; past the
    // end `next` is 0. Text that does not fit keeps capacity - 1 bytes, so a terminator fits:
    // "hello" with capacity 4 comes back as "hel".
    void GetReadBin(int position, int capacity, view::CellRead &cell) override
    {
        if (position < 0 || position >= int(cells.size())) {
            cell.next = 0;
            return;
        }
        cell = cells[std::size_t(position)];
        if (int(cell.text.size()) >= capacity)
            cell.text.resize(std::size_t(capacity - 1));
        cell.next = position + 1;
    }
    // An index with no entry gives an empty string.
    std::string GetFormat(int index) override
    {
        const auto f = numberFormats.find(index);
        return f == numberFormats.end() ? std::string() : f->second;
    }
    // -1 means the column has no format of its own.
    int GetColXfNo(int column) override
    {
        const auto f = columnFormats.find(column);
        return f == columnFormats.end() ? -1 : f->second;
    }
    int GetColWidth(int) override { return columnWidth; }
    double GetRowHeight(int) override { return rowHeight; }
    void GetBreakCnt(int &v, int &h) override { v = h = 0; }
    void GetVBreak(std::int32_t *, int) override {}
    void GetHBreak(std::int32_t *, int) override {}
    void GetSheetMode(int &o, int &c) override
    {
        o = order;
        c = centring;
    }
};

inline view::CellRead Text(int column, int row, std::string text, int xf = 0)
{
    view::CellRead cell;
    cell.column = column;
    cell.row = row;
    cell.xf = xf;
    cell.type = kCellText;
    cell.text = std::move(text);
    return cell;
}

inline view::CellRead Number(int column, int row, double value, int xf = 0)
{
    view::CellRead cell;
    cell.column = column;
    cell.row = row;
    cell.xf = xf;
    cell.type = kCellNumber;
    cell.number = value;
    return cell;
}

// `type` is left at CellRead's default, so this cell carries no value.
inline view::CellRead Blank(int column, int row, int xf = 0)
{
    view::CellRead cell;
    cell.column = column;
    cell.row = row;
    cell.xf = xf;
    return cell;
}

// What the picture file holds for a cell: its format record and its stream (markers and text).
struct StoredCell {
    int formatIndex = 0;
    XfAttr format{};
    std::string stream;
};

// A cell's record starts with two 32-bit words: the format index and the stream length. The stream
// follows 8 bytes in. The format record is then read from the position that sheet.formatPositions
// holds for that index.
inline StoredCell ReadStoredCell(view::XlsView &view, const view::ViewSheet &sheet,
                                 const view::ViewCell &cell)
{
    StoredCell stored;
    std::int32_t head[2] = {0, 0};
    view.ReadRecord(cell.recordPosition, head, sizeof head);
    stored.formatIndex = head[0];
    stored.stream.resize(std::size_t(head[1]));
    view.ReadRecord(cell.recordPosition + 8, stored.stream.data(), head[1]);
    view.ReadRecord(*const_cast<view::ViewSheet &>(sheet).formatPositions.At(head[0]), &stored.format,
                    sizeof stored.format);
    return stored;
}

// The display text of a stream: what follows its run header, without the closing zero.
inline std::string DisplayText(const std::string &stream)
{
    std::size_t at = 0;
    while (at < stream.size()) {
        const unsigned char marker = static_cast<unsigned char>(stream[at]);
        if (marker == 8)
            at = stream.find('\0', at) + 1;
        else if (marker == 9)
            at += 9;
        else if (marker == 5)
            at += 5;
        else if (marker == 6 || marker == 7)
            at += 2;
        else
            break;
    }
    // std::min keeps substr in range when the last skip went past the end of the stream.
    std::string text = stream.substr(std::min(at, stream.size()));
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

} // namespace viewtest

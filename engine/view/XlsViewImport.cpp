// The sheet import: one sheet of an output workbook read back through the view's facade into
// the current sheet of the page model. What layout needs stays in memory; what drawing needs
// (formats, fonts, cell and text-box run streams, object pictures) goes to the picture file.
#include "engine/view/DisplayText.h"
#include "engine/view/NumberFormat.h"
#include "engine/view/XlsView.h"
#include "platform/gdi/metafile.h"
#include "platform/text/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace view
{

namespace
{

// The longest cell text the workbook formats hold (32767 characters of two bytes), with room.
constexpr int kCellTextCapacity = 1 << 17;
// These are the highest column and row indexes kept. Merged areas beyond them are dropped, and the
// used extent is capped at one past them.
constexpr int kLastColumn = 255;
constexpr int kLastRow = 65535;

// Appends the value's raw bytes in host layout.
template <class T> void Put(std::string &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// The run header of a font: face, size, colour, style and underline markers.
std::string RunHeader(const FontInfo &font, const PageRenderer &renderer)
{
    // Each field follows its marker byte. The face name ends in a NUL, the size is the raw bytes
    // of `points`, the colour is resolved through the palette to 32 bits, and style and underline
    // are one byte each.
    std::string header;
    header += char(kFontName);
    header += font.name;
    header += '\0';
    header += char(kFontSize);
    Put(header, font.points);
    header += char(kColourValue);
    Put(header, std::uint32_t(renderer.PaletteColor(font.colour)));
    header += char(kFontStyle);
    header += char(font.style);
    header += char(kUnderline);
    header += char(font.underline);
    return header;
}

// A drawing object's colour: a palette index (bit 24) through the book's palette, else as given.
int ShapeColour(int value, const PageRenderer &renderer)
{
    // -1 has bit 24 set too, but is excluded so that it passes through unchanged as the unnamed
    // colour. Other values with bit 24 set use their low 16 bits as a palette index.
    if (value != -1 && (value & 0x01000000) != 0)
        return int(renderer.PaletteColor(value & 0xFFFF));
    return value;
}

int LineStyleBits(const ShapeRecord &s)
{
    int style = 0;
    switch (s.lineDashing) {
    case 0:
        style = 1;
        break;
    case 2:
        style = 2;
        break;
    case 3:
        style = 3;
        break;
    case 6:
        style = 4;
        break;
    case 7:
        style = 6;
        break;
    case 8:
        style = 5;
        break;
    case 9:
        style = 7;
        break;
    case 10:
        style = 8;
        break;
    default:
        break;
    }
    static constexpr int kCompound[] = {0x10, 0x20, 0x40, 0x30, 0x50};
    if (s.lineStyle >= 0 && s.lineStyle <= 4)
        style += kCompound[s.lineStyle];
    if (s.linePattern != 0)
        style += (s.linePattern - 195) << 8;
    return style;
}

std::uint8_t ArrowSize(int size)
{
    static constexpr std::uint8_t kSizes[] = {0, 64, 128, 16, 80, 144, 32, 96, 160};
    // Sizes outside 0..8 give 0.
    return size >= 0 && size <= 8 ? kSizes[size] : 0;
}

// The fill the record gives, or none: a fill with a colour the record leaves unnamed (-1), or of a
// kind the renderer does not draw (a picture), paints nothing over what lies beneath.
std::unique_ptr<ShapeFill> MakeFill(const ShapeRecord &s, const PageRenderer &renderer)
{
    // A transparent fill is taken as kind 5. Pattern fills add the pattern in bits 8 and up,
    // textures add texture + 1 in bits 14 and up, and gradients add the mode at bit 3 and the kind
    // at bit 5. The gradient focus maps -50 → 0x200000, 50 → 0x300000, 100 → 0 and anything else →
    // 0x100000. Kinds 3 and above 5 give no fill.
    auto fill = std::make_unique<ShapeFill>();
    int kind = s.fillTransparent != 0 ? 5 : s.fillType;
    auto unnamed = [](std::initializer_list<int> colours) {
        return std::find(colours.begin(), colours.end(), -1) != colours.end();
    };
    if (kind == 0 || kind == 5) {
        if (unnamed({s.fillColour}))
            return nullptr;
        fill->firstColour = ShapeColour(s.fillColour, renderer);
    } else if (kind == 1) {
        if (unnamed({s.patternForeColour, s.patternBackColour}))
            return nullptr;
        kind += (s.fillPattern - 195) << 8;
        fill->firstColour = ShapeColour(s.patternForeColour, renderer);
        fill->secondColour = ShapeColour(s.patternBackColour, renderer);
    } else if (kind == 2) {
        kind += (s.texture + 1) << 14;
    } else if (kind == 4) {
        if (unnamed({s.gradientColour1, s.gradientColour2}))
            return nullptr;
        fill->firstColour = ShapeColour(s.gradientColour1, renderer);
        fill->secondColour = ShapeColour(s.gradientColour2, renderer);
        kind += (s.fillMode << 3) + (s.gradientKind << 5);
        // Fill mode 3 replaces the second colour with (property196 - 135) << 24.
        if (s.fillMode == 3)
            fill->secondColour = (s.property196 - 135) << 24;
        kind += s.gradientFocus == -50   ? 0x200000
                : s.gradientFocus == 50  ? 0x300000
                : s.gradientFocus == 100 ? 0
                                         : 0x100000;
    } else {
        return nullptr;
    }
    fill->kind = kind;
    return fill;
}

// The length of the text without its trailing ASCII and full-width blanks, read character by
// character so that a blank's bytes are never the second half of another character.
std::size_t WithoutTrailingBlanks(std::string_view text)
{
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = text::cp932CharLength(text, at);
        const std::string_view character = text.substr(at, n);
        at += n;
        if (character != " " && character != "\x81\x40")
            end = at;
    }
    return end;
}

// A cell's own text as display text: the bytes the display text reads as markers never come
// from the cell. A TAB is white space, line feeds and carriage returns keep their meaning (a line
// of its own, nothing), and every other control character is dropped. No byte below 0x20 is ever
// the second byte of a double-byte character, so the text is read byte by byte.
std::string PlainCellText(std::string_view text)
{
    // Example: "a\tb" followed by byte 0x01 gives "a b".
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text) {
        if (c == '\t')
            plain += ' ';
        else if (static_cast<unsigned char>(c) >= 0x20 || c == char(kLineFeed) || c == char(kCarriageReturn))
            plain += c;
    }
    return plain;
}

// All four bounds are inclusive.
bool Inside(const EngineRect &area, int column, int row)
{
    return column >= area.left && column <= area.right && row >= area.top && row <= area.bottom;
}

// The merged area that holds a cell: the first in the book's order, as a walk over all of them
// finds it, but a cell asks only the areas whose top lies at most kShort - 1 rows above it, and
// the few taller areas one by one (a sheet of a hundred thousand cells and thousands of areas
// no longer asks every area for every cell).
class AreaFinder
{
  public:
    // An area is short when bottom - top < kShort. Short areas are sorted by (top, index), and
    // tall ones stay in book order.
    explicit AreaFinder(const std::vector<EngineRect> &areas) : areas_(areas)
    {
        for (std::size_t i = 0; i < areas.size(); ++i) {
            if (areas[i].bottom - areas[i].top < kShort)
                byTop_.push_back({areas[i].top, int(i)});
            else
                tall_.push_back(int(i));
        }
        std::sort(byTop_.begin(), byTop_.end());
    }

    // -1: none.
    int Find(int column, int row) const
    {
        // Finds the first tall area that holds the cell, then keeps any short area with a lower
        // index. The result is the lowest-index match, as a walk over all areas would give.
        int found = -1;
        for (int i : tall_)
            if (Inside(areas_[std::size_t(i)], column, row)) {
                found = i;
                break;
            }
        // A short area spans at most kShort - 1 rows, so only tops from row - 63 to row can hold
        // the row: row 100 searches tops 37..100. The guard keeps the subtraction from
        // overflowing.
        const int from = row > INT_MIN + kShort ? row - (kShort - 1) : INT_MIN;
        // The -1 index sorts before every real index, so all areas whose top equals `from` are
        // included.
        for (auto it = std::lower_bound(byTop_.begin(), byTop_.end(), std::pair{from, -1});
             it != byTop_.end() && it->first <= row; ++it)
            if ((found < 0 || it->second < found) && Inside(areas_[std::size_t(it->second)], column, row))
                found = it->second;
        return found;
    }

  private:
    static constexpr int kShort = 64;
    const std::vector<EngineRect> &areas_;
    std::vector<std::pair<int, int>> byTop_; // top row, index
    std::vector<int> tall_;
};

} // namespace

// The columns and rows the sheet's cells, areas, shapes and canvas groups reach.
struct UsedExtent {
    // Both counts are one past the highest index used. A negative index leaves them unchanged.
    int columns = 0, rows = 0;
    void Use(int column, int row)
    {
        columns = std::max(columns, column + 1);
        rows = std::max(rows, row + 1);
    }
};

namespace
{

// Indexes come from the file: one past what it holds reads as the first.
const FontInfo &FontAt(const std::vector<FontInfo> &fonts, int index)
{
    // ImportFormatsAndFonts returns fontCount + 1 fonts, so the vector is never empty and index
    // fontCount is valid.
    return fonts[std::size_t(index >= 0 && std::size_t(index) < fonts.size() ? index : 0)];
}

// The merged areas that lie on the sheet; others cannot be drawn and are passed over.
std::vector<EngineRect> MergedAreas(BookReader &book)
{
    // A negative count reads as none. erase_if keeps the order of the areas left, which
    // AreaFinder's first-in-order rule relies on. It drops areas with negative or inverted bounds,
    // or bounds beyond kLastColumn or kLastRow.
    const int areaCount = std::max(book.GetfMCellCnt(), 0);
    std::vector<EngineRect> areas(static_cast<std::size_t>(areaCount));
    if (areaCount > 0)
        book.GetfMCellScope(areas.data(), areaCount);
    std::erase_if(areas, [](const EngineRect &a) {
        return a.left < 0 || a.top < 0 || a.left > a.right || a.top > a.bottom || a.right > kLastColumn ||
               a.bottom > kLastRow;
    });
    return areas;
}

// Paper, scale, orientation and margins.
void ImportPageSetup(BookReader &book, ViewSheet &sheet)
{
    // These values remain if the call leaves the outputs unchanged. A scale outside 10..400
    // becomes 100, and any nonzero orientation is stored as portrait 1.
    int paperCode = 9, scale = 100, orientation = 2;
    book.GetPageMode2(paperCode, scale, orientation);
    sheet.paperCode = paperCode;
    sheet.scale = scale >= 10 && scale <= 400 ? scale : 100;
    sheet.portrait = orientation != 0 ? 1 : 0;
    int length = 0, width = 0;
    book.GetPaperSize(length, width, sheet.paperName);
    sheet.paperLength = length;
    sheet.paperWidth = width;
    EngineRect margins{};
    int headerMargin = 0, footerMargin = 0;
    book.GetMargin(margins, headerMargin, footerMargin);
    sheet.marginLeft = margins.left;
    sheet.marginTop = margins.top;
    sheet.marginRight = margins.right;
    sheet.marginBottom = margins.bottom;
    // The header and footer margins are stored ten times the values read.
    sheet.headerMargin = headerMargin * 10;
    sheet.footerMargin = footerMargin * 10;
}

// Column widths, row heights, page breaks, page order and centring.
void ImportSizesAndBreaks(BookReader &book, ViewSheet &sheet, const UsedExtent &used)
{
    // A width and a height are read for every used column and row. Row heights are stored × 100
    // and truncated: 12.75 gives 1275.
    sheet.rawColumnWidths.assign(std::size_t(used.columns), 0);
    for (int c = 0; c < used.columns; ++c)
        sheet.rawColumnWidths[std::size_t(c)] = book.GetColWidth(c);
    sheet.rawRowHeights.assign(std::size_t(used.rows), 0);
    for (int r = 0; r < used.rows; ++r)
        sheet.rawRowHeights[std::size_t(r)] = int(book.GetRowHeight(r) * 100);

    int verticalCount = 0, horizontalCount = 0;
    // Negative break counts read as none, and the arrays are filled only when their count is
    // positive.
    book.GetBreakCnt(verticalCount, horizontalCount);
    sheet.verticalBreaks.assign(std::size_t(std::max(verticalCount, 0)), 0);
    sheet.horizontalBreaks.assign(std::size_t(std::max(horizontalCount, 0)), 0);
    if (verticalCount > 0)
        book.GetVBreak(sheet.verticalBreaks.data(), verticalCount);
    if (horizontalCount > 0)
        book.GetHBreak(sheet.horizontalBreaks.data(), horizontalCount);

    int order = 0, centring = 0;
    book.GetSheetMode(order, centring);
    sheet.pageOrder = order;
    sheet.centring = centring;
}

} // namespace

// Must run before ImportShapes and ImportCells, which need formatPositions and the returned fonts.
// It writes xfCount + 1 formats (0..xfCount) to the picture file, so valid indexes run from 0 to
// formatCount. Fonts with colour 0 take colour 64. Each font record holds the name length with its
// NUL, the name and NUL, then points and 32-bit colour, style and underline.
std::vector<FontInfo> XlsView::ImportFormatsAndFonts(BookReader &book, ViewSheet &sheet)
{
    int xfCount = 0, numberFormatCount = 0, fontCount = 0;
    book.GetAttrCnt(xfCount, numberFormatCount, fontCount);
    xfCount = std::max(xfCount, 0);
    fontCount = std::max(fontCount, 0);
    sheet.formatCount = xfCount;
    for (int i = 0; i <= xfCount; ++i) {
        XfAttr attr{};
        book.GetAttr(i, attr);
        *sheet.formatPositions.At(i) = AppendRecord(&attr, sizeof attr);
    }
    std::vector<FontInfo> fonts(std::size_t(fontCount) + 1);
    sheet.fontCount = fontCount;
    for (int i = 0; i <= fontCount; ++i) {
        FontInfo &font = fonts[std::size_t(i)];
        book.GetFont(i, font);
        if (font.colour == 0)
            font.colour = 64;
        std::string record;
        Put(record, std::int32_t(font.name.size() + 1));
        record += font.name;
        record += '\0';
        Put(record, font.points);
        Put(record, std::int32_t(font.colour));
        Put(record, std::int32_t(font.style));
        Put(record, std::int32_t(font.underline));
        sheet.fontPositions.push_back(AppendRecord(record.data(), int(record.size())));
    }
    return fonts;
}

// GetShapeType advances `position` to the next shape. `kept` holds the current shape's position
// for the data, text box and object calls.
void XlsView::ImportShapes(BookReader &book, ViewSheet &sheet, const std::vector<FontInfo> &fonts,
                           UsedExtent &used)
{
    int shapeTotal = 0, position = 0;
    book.GetShapeCnt(shapeTotal, position);
    for (int n = 0; n < shapeTotal; ++n) {
        const int kept = position;
        int type = 0;
        book.GetShapeType(type, position);
        // Only these types are imported.
        if (type != 0 && type != 1 && type != 2 && type != 3 && type != 6 && type != 8 && type != 30)
            continue;
        ShapeRecord data{};
        ShapeAnchor anchor{};
        book.GetShapeData(kept, data, anchor);
        // The anchors are read as signed 16-bit values, so a value of 0x8000 or more reads
        // negative and the shape is skipped.
        const int firstColumn = std::int16_t(anchor.firstColumn), firstRow = std::int16_t(anchor.firstRow);
        const int lastColumn = std::int16_t(anchor.lastColumn), lastRow = std::int16_t(anchor.lastRow);
        if (firstColumn < 0 || firstRow < 0 || lastColumn < 0 || lastRow < 0)
            continue;
        // A shape with both columns 0 and no column offsets is skipped, and so is one with both
        // rows 0 and no row offsets.
        if (firstColumn == 0 && lastColumn == 0 && anchor.firstColumnOffset == 0 &&
            anchor.lastColumnOffset == 0)
            continue;
        if ((firstRow == 0 && lastRow == 0 && anchor.firstRowOffset == 0 && anchor.lastRowOffset == 0) ||
            type == 0 || type == 25)
            continue;

        auto shape = std::make_unique<ViewShape>();
        shape->typeCode = std::uint16_t(data.shapeType);
        shape->rotation = data.rotation;
        shape->firstAdjust = data.adjust1;
        shape->secondAdjust = data.adjust2;
        // Packs each column or row in the low 16 bits and its offset in the high 16, which is the
        // layout DrawSheetShapes unpacks.
        shape->firstAnchorX = firstColumn | int(anchor.firstColumnOffset) << 16;
        shape->firstAnchorY = firstRow | int(anchor.firstRowOffset) << 16;
        shape->secondAnchorX = lastColumn | int(anchor.lastColumnOffset) << 16;
        shape->secondAnchorY = lastRow | int(anchor.lastRowOffset) << 16;
        used.Use(std::max(firstColumn, lastColumn), std::max(firstRow, lastRow));

        // A line is made only when lineColour is not -1. Its colours come from lineColour2 and
        // lineBackColour.
        if (data.lineColour != -1) {
            auto line = std::make_unique<ShapeLine>();
            line->weight = data.lineWidth;
            line->style = LineStyleBits(data);
            line->firstColour = ShapeColour(data.lineColour2, renderer);
            line->secondColour = ShapeColour(data.lineBackColour, renderer);
            line->startArrowType = std::uint8_t(data.startArrow);
            line->startArrowSize = ArrowSize(data.startArrowSize);
            line->endArrowType = std::uint8_t(data.endArrow);
            line->endArrowSize = ArrowSize(data.endArrowSize);
            shape->line = std::move(line);
        }
        // MakeFill may still return null, and the shape then has no fill.
        if (data.notFilled == 0)
            shape->fill = MakeFill(data, renderer);

        TextBoxInfo info{};
        if (book.GetTextBox(kept, position, info)) {
            auto text = std::make_unique<ShapeText>();
            static constexpr std::uint8_t kHorizontal[] = {0, 1, 2, 3, 5, 0, 0, 7};
            static constexpr std::uint8_t kVertical[] = {0, 0, 1, 2, 3, 0, 0, 4};
            // Alignments outside 0..7 become 0.
            text->horizontalAlignment = info.hAlign >= 0 && info.hAlign <= 7 ? kHorizontal[info.hAlign] : 0;
            text->verticalAlignment = info.vAlign >= 0 && info.vAlign <= 7 ? kVertical[info.vAlign] : 0;
            text->rotation = info.rotation == 1   ? 255
                             : info.rotation == 2 ? 90
                             : info.rotation == 3 ? 180
                                                  : 0;
            text->lock = std::uint8_t(info.justifyLast & 0xFF);
            text->marginLeft = data.marginLeft;
            text->marginTop = data.marginTop;
            text->marginRight = data.marginRight;
            text->marginBottom = data.marginBottom;

            // One byte is added for a terminator. The zero-filled buffer keeps strlen within the
            // text.
            const int textSize = std::max<int>(info.textSize, 0) + 1;
            const int runCount = std::max<int>(info.runs, 0);
            std::string characters(std::size_t(textSize), '\0');
            std::vector<std::uint16_t> starts(static_cast<std::size_t>(runCount)),
                runFonts(static_cast<std::size_t>(runCount));
            TextBoxData request{characters.data(), textSize, starts.data(), runFonts.data(), runCount};
            book.GetTextData(kept, request);
            const std::size_t length = std::strlen(characters.c_str());
            // Runs that reach past the text, or back before the previous one, are cut to it.
            std::string stream;
            // Run r covers starts[r] up to starts[r + 1], so the last start only marks an end.
            // Example: starts {0,3,5} over "abcde" give runs "abc" and "de", each after its font's
            // run header.
            for (int r = 0; r + 1 < runCount; ++r) {
                const std::size_t from = std::min<std::size_t>(starts[std::size_t(r)], length);
                const std::size_t to = std::clamp<std::size_t>(starts[std::size_t(r) + 1], from, length);
                stream += RunHeader(FontAt(fonts, runFonts[std::size_t(r)]), renderer);
                stream.append(characters, from, to - from);
            }
            // The stream ends in a NUL and is stored after a 32-bit length.
            stream += '\0';
            std::string record;
            Put(record, std::int32_t(stream.size()));
            record += stream;
            text->runStreamPosition = AppendRecord(record.data(), int(record.size()));
            shape->textBox = std::move(text);
        }

        // For type 8, the record holds the byte length, the picture kind and the bytes, matching
        // the two-value head DrawSheetShapes reads. The position is kept only when the append
        // returns 0 or more.
        if (type == 8) {
            const auto picture =
                gdi::PictureFromPresentations(book.GetObjectPresentations(kept, data.oleObject));
            if (picture && !picture->bytes.empty()) {
                std::string record;
                Put(record, std::int32_t(picture->bytes.size()));
                Put(record, std::int32_t(picture->kind));
                record.append(reinterpret_cast<const char *>(picture->bytes.data()), picture->bytes.size());
                const int at = AppendRecord(record.data(), int(record.size()));
                if (at >= 0)
                    shape->picture = at;
            }
        }
        sheet.shapes.push_back(std::move(shape));
        ++sheet.shapeCount;
    }
}

// Reads cells until GetReadBin brings a next position below 1. Each cell's record is an xf index,
// then a stream length (0 for no text), then the stream: run header, text and NUL. Of a merged
// area, only the top-left cell becomes an entry, covering the whole area with its own copy of the
// format.
void XlsView::ImportCells(BookReader &book, ViewSheet &sheet, const std::vector<EngineRect> &areas,
                          const std::vector<FontInfo> &fonts, UsedExtent &used)
{
    std::vector<int> areaFormat(areas.size(), -1); // picture-file position of the area's own format
    const AreaFinder areaOf(areas);

    const int doubleMode = owner != nullptr ? owner->DoubleMode() : 0;
    const int dateMode = book.GetDateMode();
    auto formatPosition = [&](int index) {
        return *sheet.formatPositions.At(index >= 0 && index <= sheet.formatCount ? index : 0);
    };
    CellRead cell;
    int position = 0;
    for (;;) {
        cell = CellRead{};
        book.GetReadBin(position, kCellTextCapacity, cell);
        // The call that meets the sheet's end (or a record it cannot read) brings no cell.
        position = cell.next;
        if (position < 1)
            break;
        // A number is given a single kNumberMark, which FormatCellText then formats; a text cell
        // keeps only its plain text.
        std::string text = cell.type == kCellNumber ? std::string(1, char(kNumberMark))
                           : cell.type == kCellText ? PlainCellText(cell.text)
                                                    : std::string();
        int xf = cell.xf >= 0 && cell.xf <= sheet.formatCount ? cell.xf : 0;
        XfAttr format{};
        ReadRecord(formatPosition(xf), &format, sizeof format);

        const int area = areaOf.Find(cell.column, cell.row);
        // A blank cell widens the used extent only if it has a border, a pattern, an hAlign of 6
        // or a merged area.
        if (cell.type != kCellBlank || !text.empty() || format.topStyle != 0 || format.bottomStyle != 0 ||
            format.leftStyle != 0 || format.rightStyle != 0 || format.diagonal != 0 || format.pattern != 0 ||
            area >= 0 || format.hAlign == 6)
            used.Use(cell.column, cell.row);
        // A cell of a merged area uses the whole area: the sheet's printed extent reaches the
        // area's far edge, so that every column and row it covers is on a page.
        if (area >= 0)
            used.Use(areas[std::size_t(area)].right, areas[std::size_t(area)].bottom);

        FormatCellText(text, cell.number, book.GetFormat(format.format), doubleMode, dateMode);
        // Trailing blanks are trimmed for hAlign 7 and 8.
        if (format.hAlign == 7 || format.hAlign == 8)
            text.resize(WithoutTrailingBlanks(text));

        ViewCell entry{cell.column, cell.row, cell.column, cell.row, 0, 0, 0, 0, 0};
        if (area >= 0) {
            const EngineRect &a = areas[std::size_t(area)];
            const bool topLeft = cell.column == a.left && cell.row == a.top;
            const int own = areaFormat[std::size_t(area)];
            // Another cell of the area writes its edge into the area's format copy. The
            // bottom-left cell gives the bottom border and the top-right cell the right border.
            // This needs the top-left cell to have been read first; until then `own` is -1 and
            // nothing is written.
            if (!topLeft && own >= 0) {
                XfAttr merged{};
                bool changed = false;
                if (ReadRecord(own, &merged, sizeof merged)) {
                    if (cell.column == a.left && cell.row == a.bottom) {
                        merged.bottomStyle = format.bottomStyle;
                        merged.bottomColor = format.bottomColor;
                        changed = true;
                    }
                    if (cell.column == a.right && cell.row == a.top) {
                        merged.rightStyle = format.rightStyle;
                        merged.rightColor = format.rightColor;
                        changed = true;
                    }
                }
                // A failed seek or write sets pictureWriteFailed_, and the import continues.
                if (changed && (SeekScratchFile(pictureFile.get(), own, 0) != 0 ||
                                WriteScratchFile(pictureFile.get(), &merged, sizeof merged) != 0))
                    pictureWriteFailed_ = true;
            }
            if (!topLeft)
                continue;
            entry.lastColumn = a.right;
            entry.lastRow = a.bottom;
            // The copy gets a fresh index past the imported formats, so the later border writes
            // change only this area.
            xf = ++sheet.formatCount;
            const int at = AppendRecord(&format, sizeof format);
            *sheet.formatPositions.At(xf) = at;
            areaFormat[std::size_t(area)] = at;
        }

        // This record layout is the one CellHeader reads back in ReadCell and StreamLength.
        std::string record;
        Put(record, std::int32_t(xf));
        if (text.empty()) {
            Put(record, std::int32_t(0));
        } else {
            std::string stream = RunHeader(FontAt(fonts, format.font), renderer);
            stream += text;
            stream += '\0';
            Put(record, std::int32_t(stream.size()));
            record += stream;
        }
        entry.recordPosition = AppendRecord(record.data(), int(record.size()));
        *sheet.cells.At(sheet.cellCount++) = entry;
    }
}

// For each column with a column format, this adds a blank cell (the format, length 0) in every
// used row. It skips a row where a cell's first position or a merged area lies. `covered` is
// column-major: with 4 used rows, column 1 row 2 is bit 6. The new cells come after all imported
// cells.
void XlsView::ImportColumnFormats(BookReader &book, ViewSheet &sheet, const std::vector<EngineRect> &areas,
                                  const UsedExtent &used)
{
    std::vector<int> columnFormats(std::size_t(used.columns), -1);
    bool anyColumnFormat = false;
    for (int c = 0; c < used.columns; ++c) {
        columnFormats[std::size_t(c)] = book.GetColXfNo(c);
        anyColumnFormat = anyColumnFormat || columnFormats[std::size_t(c)] != -1;
    }
    if (anyColumnFormat) {
        std::vector<bool> covered(std::size_t(used.columns) * std::size_t(used.rows), false);
        auto cover = [&](int c0, int r0, int c1, int r1) {
            for (int c = std::max(c0, 0); c <= std::min(c1, used.columns - 1); ++c)
                for (int r = std::max(r0, 0); r <= std::min(r1, used.rows - 1); ++r)
                    covered[std::size_t(c) * std::size_t(used.rows) + std::size_t(r)] = true;
        };
        for (int i = 0; i < sheet.cellCount; ++i) {
            const ViewCell &c = *sheet.cells.At(i);
            cover(c.firstColumn, c.firstRow, c.firstColumn, c.firstRow);
        }
        for (const EngineRect &a : areas)
            cover(a.left, a.top, a.right, a.bottom);
        for (int c = 0; c < used.columns; ++c) {
            const int xf = columnFormats[std::size_t(c)];
            if (xf == -1)
                continue;
            // An out-of-range xf falls back to format 0, and the stream length is 0.
            const std::int32_t record[2] = {xf >= 0 && xf <= sheet.formatCount ? xf : 0, 0};
            for (int r = 0; r < used.rows; ++r)
                if (!covered[std::size_t(c) * std::size_t(used.rows) + std::size_t(r)])
                    *sheet.cells.At(sheet.cellCount++) =
                        ViewCell{c, r, c, r, 0, 0, 0, 0, AppendRecord(record, sizeof record)};
        }
    }
}

// The order matters. Formats and fonts come before shapes and cells, which use them. Canvas groups
// widen the extent after the cells. The extent is capped before column formats and sizes read it,
// and column formats need the cells already in place.
void XlsView::ImportSheet(int sheetNumber, const std::string &pageRange)
{
    if (book_ == nullptr || currentSheet == nullptr)
        return;
    BookReader &book = *book_;
    ViewSheet &sheet = *currentSheet;
    UsedExtent used;

    sheet.pageRangeText = pageRange;
    fontSheet_ = nullptr; // the renderer measures this sheet's default font afresh
    streamSheet_ = nullptr;
    sheet.bookFormat = renderer.bookFormat;
    sheet.palette = bookPalette_;
    book.SheetNo(sheetNumber);
    // A sheet imported again (the Excel mode reads every page twice) starts from nothing.
    sheet.cells.Clear();
    // Clearing cellRows makes PageCells rebuild its index even if the new cell count matches the
    // old one.
    sheet.cellRows = {};
    sheet.pages.Clear();
    sheet.formatPositions.Clear();
    sheet.fontPositions.clear();
    sheet.shapes.clear();
    sheet.shapeCount = 0;

    FontInfo defaultFont;
    book.GetFont(0, defaultFont);
    sheet.defaultFontName = defaultFont.name;
    sheet.defaultFontSize = defaultFont.points;
    sheet.defaultFontColour = defaultFont.colour;
    sheet.defaultFontStyle = defaultFont.style;
    sheet.defaultFontUnderline = defaultFont.underline;
    sheet.cellCount = 0;
    sheet.pageCount = 0;

    std::string header, footer;
    book.GetHeadFoot(header, footer);
    // A text not starting with &L, &C or &R becomes the centre section: "Page" gives "&CPage", and
    // an empty text gives "&C".
    auto sectioned = [](const std::string &text) {
        if (text.size() >= 2 && text[0] == '&' && (text[1] == 'L' || text[1] == 'C' || text[1] == 'R'))
            return text;
        return "&C" + text;
    };
    sheet.headerText = sectioned(header);
    sheet.footerText = sectioned(footer);

    const std::vector<FontInfo> fonts = ImportFormatsAndFonts(book, sheet);
    ImportShapes(book, sheet, fonts, used);
    ImportPageSetup(book, sheet);
    const std::vector<EngineRect> areas = MergedAreas(book);
    ImportCells(book, sheet, areas, fonts, used);

    for (int g = 0; g < sheet.canvasGroups.Count(); ++g) {
        const CanvasGroup &group = *sheet.canvasGroups.At(g);
        used.Use(group.anchorColumn, group.anchorRow);
    }

    // Caps the extent after every Use call.
    used.columns = std::min(used.columns, kLastColumn + 1);
    used.rows = std::min(used.rows, kLastRow + 1);
    ImportColumnFormats(book, sheet, areas, used);
    ImportSizesAndBreaks(book, sheet, used);
}

} // namespace view

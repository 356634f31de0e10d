// The page model of one output page: what the sheet import reads back from the page's workbook,
// what pagination makes of it in device pixels, and the pages themselves. Plain data: the import
// fills it, pagination and drawing read it.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/memory/PagedArray.h"

#include <array>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace view
{

// One stored cell; the rectangle is in pixels of the page being drawn.
struct ViewCell {
    int firstColumn = 0;
    int firstRow = 0;
    int lastColumn = 0; // of its merged area, else the first column
    int lastRow = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int recordPosition = 0; // in the picture file
};

// The cells of one page, inclusive; an empty sheet's page has its last column and row below the
// first.
struct PageSpan {
    int firstColumn = 0;
    int firstRow = 0;
    int lastColumn = 0;
    int lastRow = 0;
    friend bool operator==(const PageSpan &, const PageSpan &) = default;
};

// One entry of the view's page list.
struct PageRef {
    int sheet = 0; // index in the view's sheets
    int page = 0;  // index in that sheet's pages
    friend bool operator==(const PageRef &, const PageRef &) = default;
};

struct ShapeLine {
    int weight = 0;
    int style = 0;
    int firstColour = 0;
    int secondColour = 0;
    std::uint8_t startArrowType = 0, startArrowSize = 0;
    std::uint8_t endArrowType = 0, endArrowSize = 0;
};

struct ShapeFill {
    int kind = 0; // kind and modifier bits
    int firstColour = 0;
    int secondColour = 0;
};

struct ShapeText {
    std::uint8_t horizontalAlignment = 0;
    std::uint8_t verticalAlignment = 0;
    std::uint8_t rotation = 0;
    std::uint8_t lock = 0;
    int runStreamPosition = 0;                                            // in the picture file
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0; // 0.1 mm
};

// A drawing object. Anchors: column or row in the low 16 bits, the offset into it (1/1024 of the
// column's width, 1/256 of the row's height) in the high 16 bits.
struct ViewShape {
    int typeCode = 0;
    int rotation = 0;
    int firstAdjust = 0;
    int secondAdjust = 0;
    int firstAnchorX = 0, firstAnchorY = 0;
    int secondAnchorX = 0, secondAnchorY = 0;
    std::unique_ptr<ShapeLine> line;
    std::unique_ptr<ShapeFill> fill;
    std::unique_ptr<ShapeText> textBox;
    std::optional<int> picture; // picture-file position of the object's metafile
};

// Canvas items anchored at one cell.
struct CanvasGroup {
    std::uint8_t kind = 0;
    int anchorColumn = 0;
    int anchorRow = 0;
    int chainPosition = 0; // of the chain header in the picture file
};

// The containers are declared in the order they are made, so they are released in the reverse
// order; shapes own their records.
struct ViewSheet {
    int scale = 100;                                 // percent
    int paperCode = 9;                               // 256: a size of the user's own
    int portrait = 1;                                // 0: landscape
    int formatCount = 0;                             // format records 0..formatCount are stored
    int fontCount = 0;                               // font records 0..fontCount are stored
    int headerDistance = 0, footerDistance = 0;      // pixels
    int paperWidthPixels = 0, paperHeightPixels = 0; // after orientation
    int pageCount = 0;
    int cellCount = 0;
    int marginLeftPixels = 0, marginTopPixels = 0, marginRightPixels = 0, marginBottomPixels = 0;

    std::string name; // code page 932
    std::vector<int> columnPixels;
    std::vector<int> rowPixels;
    mem::PagedArray<PageSpan, 4> pages;
    mem::PagedArray<ViewCell, 256> cells;
    mem::PagedArray<int, 64> formatPositions;
    std::vector<int> fontPositions;
    std::string headerText, footerText; // code texts, each beginning with a section code
    mem::PagedArray<CanvasGroup, 4> canvasGroups;
    std::string pageRangeText;
    std::string defaultFontName; // font 0, code page 932
    double defaultFontSize = 11; // points
    int defaultFontColour = 0, defaultFontStyle = 0, defaultFontUnderline = 0;
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0; // millimetres
    int headerMargin = 0, footerMargin = 0;                               // 0.1 mm
    int paperWidth = 0, paperLength = 0;                                  // 0.1 mm
    std::vector<int> rawColumnWidths; // 1/256 character, one per used column
    std::vector<int> rawRowHeights;   // 1/100 point, one per used row
    std::string paperName;
    std::vector<int> verticalBreaks;   // columns that begin a page
    std::vector<int> horizontalBreaks; // rows that begin a page
    std::vector<std::unique_ptr<ViewShape>> shapes;
    int shapeCount = 0;
    int pageOrder = 0;                            // 1: across then down, otherwise down then across
    int centring = 0;                             // bit 0 horizontally, bit 1 vertically
    int centringOffsetX = 0, centringOffsetY = 0; // pixels
    // The colours of the sheet's book, which other pages' books need not share.
    int bookFormat = 1; // 0: an Excel 5/95 book
    std::optional<std::array<gdi::Colour, 56>> palette;
    // The cells by row, made by the page drawing when it first needs them, so that a page walks
    // the cells of its own rows and not every cell of the sheet; emptied when the cells are
    // imported again.
    struct CellRows {
        static constexpr int kTall = 64; // rows; cells this tall or taller are tried on every page
        int cells = -1;                  // how many cells it was made for; -1: not made
        // Cell indexes row after row, each row's in index order, and where each row begins (then
        // the end): every cell under kTall rows high, and again those of them over several rows.
        std::vector<int> byRow, rowStarts;
        std::vector<int> spanning, spanningStarts;
        std::vector<int> tall;
    } cellRows;
};

} // namespace view

// Which cells a page draws: those on its rows and columns, merged areas reaching onto it from
// the page before included, hidden rows left out, in the order the sheet keeps them however
// that order runs across its rows.
#include "engine/view/XlsView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// A sheet of 4 columns of 100 pixels and 10 rows of 40 (row 7 hidden) on two pages of five
// rows, drawn at 96 dpi from a margin of 50; no texts, so no font or paper size.
struct TwoPages {
    view::XlsView view;
    view::ViewSheet *sheet = nullptr;

    TwoPages()
    {
        view.PrepareOutput(-1);
        view.PrepareOutput(0);
        sheet = view.currentSheet;
        sheet->marginLeftPixels = sheet->marginTopPixels = 50;
        view.dpiX = view.dpiY = 96;
        sheet->columnPixels = {100, 100, 100, 100};
        sheet->rowPixels = {40, 40, 40, 40, 40, 40, 40, 0, 40, 40};
        for (const view::PageSpan &span : {view::PageSpan{0, 0, 3, 4}, view::PageSpan{0, 5, 3, 9}}) {
            *sheet->pages.At(sheet->pageCount) = span;
            *view.pageList.At(view.totalPages++) = view::PageRef{0, sheet->pageCount++};
        }
    }
    int Format(const XfAttr &format)
    {
        const int index = sheet->formatPositions.Count();
        *sheet->formatPositions.At(index) = view.AppendRecord(&format, sizeof format);
        sheet->formatCount = index;
        return index;
    }
    void Cell(int column, int row, int xf, int lastRow)
    {
        const std::int32_t record[2] = {xf, 0};
        *sheet->cells.At(sheet->cellCount++) = view::ViewCell{
            column, row, column, lastRow, 0, 0, 0, 0, view.AppendRecord(record, sizeof record)};
    }
    // The page's listing: one line a primitive.
    std::string Draw(int page)
    {
        view.SelectPage(page);
        gdi::Recorder recorder;
        gdi::Painter dc(recorder);
        view.needsPreparing = true;
        EXPECT_TRUE(view.DrawPage(dc, nullptr));
        return recorder.Take().Listing();
    }
};

TEST(PageCells, APageDrawsItsOwnCellsInTheSheetsOrder)
{
    TwoPages pages;
    // Each cell's solid fill in its own colour names it in the listing (palette 8 + index).
    std::vector<int> fills;
    for (int i = 0; i < 9; ++i) {
        XfAttr fill{};
        fill.pattern = 1;
        fill.backColor = std::int16_t(10 + i);
        fill.leftStyle = fill.rightStyle = 1;
        fill.leftColor = fill.rightColor = 8;
        fills.push_back(pages.Format(fill));
    }
    pages.Cell(2, 9, fills[0], 9);
    pages.Cell(0, 2, fills[1], 2);
    pages.Cell(1, 3, fills[2], 6); // merged down across the break
    pages.Cell(1, 2, fills[3], 2);
    pages.Cell(3, 7, fills[4], 7); // on the hidden row
    pages.Cell(0, 8, fills[5], 8);
    pages.Cell(3, 0, fills[6], 0); // a column's format, kept after the others
    pages.Cell(3, 5, fills[7], 5);
    pages.Cell(3, 1, fills[8], 80); // merged down past the sheet's end

    auto fill = [&](int i, int left, int top, int right, int bottom) {
        gdi::Recorder recorder;
        gdi::Painter dc(recorder);
        dc.FillRect({left, top, right, bottom}, gdi::Brush::Solid(pages.view.renderer.PaletteColor(10 + i)));
        std::string line = recorder.Take().Listing();
        return line.substr(0, line.find('\n'));
    };
    // The lines that draw: the clip a merged cell running past the page is drawn within is
    // left out.
    auto lines = [](const std::string &listing) {
        std::vector<std::string> all;
        for (std::size_t at = 0, end; at < listing.size(); at = end + 1) {
            end = std::min(listing.find('\n', at), listing.size());
            const std::string line = listing.substr(at, end - at);
            if (line != "push" && line != "pop" && line.rfind("clip-rect ", 0) != 0)
                all.push_back(line);
        }
        return all;
    };
    const std::vector<std::string> first = lines(pages.Draw(1)), second = lines(pages.Draw(2));
    ASSERT_GE(first.size(), 5u);
    ASSERT_GE(second.size(), 5u);
    // Page 1: cells 1, 2, 3, 6 and 8, in that order; page 2: 0, the merged cell's lower part, 5,
    // 7 and 8.
    EXPECT_EQ(
        std::vector(first.begin(), first.begin() + 5),
        (std::vector{fill(1, 50, 130, 150, 170), fill(2, 150, 170, 250, 330), fill(3, 150, 130, 250, 170),
                     fill(6, 350, 50, 450, 90), fill(8, 350, 90, 450, 410)}));
    EXPECT_EQ(
        std::vector(second.begin(), second.begin() + 5),
        (std::vector{fill(0, 250, 170, 350, 210), fill(2, 150, -30, 250, 130), fill(5, 50, 130, 150, 170),
                     fill(7, 350, 50, 450, 90), fill(8, 350, -110, 450, 210)}));
    // Cell 3's left edge is drawn as well as cell 1's right one: in the sheet's order the merged
    // cell comes between the two neighbours.
    EXPECT_EQ(
        std::count_if(first.begin(), first.end(),
                      [](const std::string &line) { return line.rfind("fill-rect 150,130 152,", 0) == 0; }),
        2);
}

} // namespace
} // namespace KESMAR_UNITY_ID

// A cell inside merged areas belongs to the first of them in the book's order, whatever their
// heights: a short area, one taller than a page of rows, and two that overlap.
#include "engine/view/XlsView.h"
#include "tests/engine/view/view_pages.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

TEST(MergedAreas, ACellBelongsToTheFirstAreaThatHoldsIt)
{
    auto *book = new viewtest::ScriptedBook;
    view::XlsView view{std::unique_ptr<view::BookReader>(book)};
    view.hasPrinterSettings = false;
    view.printers = nullptr;
    view.PrepareOutput(-1);
    // B2:C3; A5:A300; E1:F1, then F1:G2 over its right half.
    book->merged = {{1, 1, 2, 2}, {0, 4, 0, 299}, {4, 0, 5, 0}, {5, 0, 6, 1}};
    book->cells = {viewtest::Text(4, 0, "e1"),    viewtest::Text(5, 0, "f1"),   viewtest::Text(6, 1, "g2"),
                   viewtest::Text(1, 1, "b2"),    viewtest::Text(2, 2, "c3"),   viewtest::Text(3, 2, "d3"),
                   viewtest::Text(0, 4, "a5"),    viewtest::Text(0, 250, "in"), viewtest::Text(0, 299, "in"),
                   viewtest::Text(0, 300, "a301")};
    view.ClearSheets();
    view.AddViewSheet("book.xls", "Sheet1", -1, "");
    view::ViewSheet &sheet = *view.sheets.at(0);
    std::vector<std::array<int, 4>> kept;
    for (int i = 0; i < sheet.cellCount; ++i) {
        const view::ViewCell &c = *sheet.cells.At(i);
        kept.push_back({c.firstColumn, c.firstRow, c.lastColumn, c.lastRow});
    }
    // F1 lies in E1:F1 first, so F1:G2 keeps no corner and G2 goes with it.
    EXPECT_EQ(kept, (std::vector<std::array<int, 4>>{
                        {4, 0, 5, 0}, {1, 1, 2, 2}, {3, 2, 3, 2}, {0, 4, 0, 299}, {0, 300, 0, 300}}));
}

} // namespace
} // namespace KESMAR_UNITY_ID

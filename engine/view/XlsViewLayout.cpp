// Pagination: a sheet's columns and rows in device pixels, cut into bands that fit the paper
// between the margins, and the bands' crossings as pages.
#include "engine/view/PageRange.h"
#include "engine/view/RowFactors.h"
#include "engine/view/XlsView.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace view
{

namespace
{

// The size of paper code 9 (A4), in 0.1 mm, for papers the printer does not know.
constexpr int kA4Width = 2100;
constexpr int kA4Length = 2970;

// The starts of the bands, then the count. A band ends when the next piece would overrun the
// space or a manual break begins a new one. With overFit the running size is only ever the
// band's first piece, so bands end at breaks, or after a first piece that alone overruns; the
// first band has no first piece counted, so it ends at a break only.
std::vector<int> BandStarts(const std::vector<int> &pixels, const std::vector<int> &breaks, int space,
                            bool overFit)
{
    std::vector<int> starts{0};
    long long running = 0;
    const int count = int(pixels.size());
    std::vector<bool> isBreak(std::size_t(count), false);
    for (int b : breaks)
        if (b >= 0 && b < count)
            isBreak[std::size_t(b)] = true;
    for (int i = 0; i < count; ++i) {
        if (!overFit)
            running += pixels[i];
        if (running > space || isBreak[std::size_t(i)]) {
            if (i != 0)
                starts.push_back(i);
            running = pixels[i];
        }
    }
    starts.push_back(count);
    return starts;
}

// Shrinks every band wider than the space, piece by piece, in whole pixels. Margins wider than
// the paper leave no space, and the pieces none, rather than negative sizes.
void ShrinkBands(std::vector<int> &pixels, const std::vector<int> &starts, int space)
{
    space = std::max(space, 0);
    for (std::size_t b = 1; b < starts.size(); ++b) {
        long long sum = 0;
        for (int i = starts[b - 1]; i < starts[b]; ++i)
            sum += pixels[i];
        if (sum > space)
            for (int i = starts[b - 1]; i < starts[b]; ++i)
                pixels[i] = int(pixels[i] * static_cast<long long>(space) / sum);
    }
}

} // namespace

gdi::FontMetrics &XlsView::Metrics()
{
    if (fontMetrics != nullptr)
        return *fontMetrics;
    if (!ownMetrics_)
        ownMetrics_ = gdi::NewFontMetrics();
    return *ownMetrics_;
}

void XlsView::LayoutForPrinter(bool repaint)
{
    // The sheets' settings, the device's facts and its papers come from one state of the print
    // service, each asked once.
    const print::KeepAnswers oneLayout;
    DeviceFacts facts;
    bool onPrinter = false;
    if (hasPrinterSettings && printers != nullptr) {
        ApplySheetSettings(printerName, printerSettings);
        onPrinter = printers->Facts(printerName, printerSettings, facts);
    }
    if (!onPrinter)
        facts = DisplayFacts();

    paperCodes.clear();
    paperSizes.clear();
    paperNames.clear();
    if (printers != nullptr)
        for (const print::Paper &paper : printers->Papers(printerName)) {
            paperCodes.push_back(paper.number);
            paperSizes.push_back({paper.width, paper.length});
            paperNames.push_back(paper.name);
        }

    dpiX = facts.dpiX;
    // The preview lays out with square pixels; only print uses the printer's vertical resolution.
    dpiY = printing ? facts.dpiY : facts.dpiX;
    unprintableLeft = facts.unprintableLeft;
    unprintableTop = facts.unprintableTop;
    unprintableRight = facts.unprintableRight;
    unprintableBottom = facts.unprintableBottom;

    totalPages = 0;
    pageList.Clear();
    const int count = std::min(sheetCount, int(sheets.size()));
    for (int s = 0; s < count; ++s) {
        runningPage = 0;
        sheets[s]->pageCount = 0;
        PaginateSheet(s);
    }
    currentPage = std::min(std::max(currentPage, 1), totalPages);

    if (repaint) {
        // The page shown before is shown again in the new layout: its sheet and its place there
        // may have moved, and a fit zoom follows its paper.
        const int page = std::exchange(currentPage, 0);
        if (totalPages > 0 && sheetCount > 0)
            SelectPage(std::clamp(page, 1, totalPages));
        else
            currentPage = page;
        needsPreparing = true;
        if (refreshPreview)
            refreshPreview();
    }
}

void XlsView::PaginateSheet(int sheetIndex)
{
    ViewSheet &sheet = *sheets[sheetIndex];
    currentSheet = &sheet;
    const bool overFit = owner != nullptr && owner->OverFit();
    const int factor = LookupRowFactor(sheet.defaultFontName, int(sheet.defaultFontSize * 10)) *
                       static_cast<long long>(dpiY) / 300;
    SetDefaultFont(defaultFont, Metrics(), dpiY, sheet.defaultFontName, sheet.defaultFontSize,
                   sheet.defaultFontStyle, sheet.defaultFontUnderline);

    if (sheet.paperCode != 256) {
        const auto code = std::find(paperCodes.begin(), paperCodes.end(), sheet.paperCode);
        const bool found = code != paperCodes.end();
        sheet.paperWidth = found ? paperSizes[code - paperCodes.begin()].x : 0;
        sheet.paperLength = found ? paperSizes[code - paperCodes.begin()].y : 0;
    }
    if (sheet.paperWidth == 0 || sheet.paperLength == 0) {
        sheet.paperWidth = kA4Width;
        sheet.paperLength = kA4Length;
    }
    const bool portrait = sheet.portrait != 0;
    sheet.paperWidthPixels = (portrait ? sheet.paperWidth : sheet.paperLength) * dpiX / 254;
    sheet.paperHeightPixels = (portrait ? sheet.paperLength : sheet.paperWidth) * dpiY / 254;
    sheet.headerDistance = std::max(sheet.headerMargin * dpiY / 254, unprintableTop);
    sheet.footerDistance = std::max(sheet.footerMargin * dpiY / 254, unprintableBottom);
    sheet.marginLeftPixels = std::max(sheet.marginLeft * 10 * dpiX / 254, unprintableLeft);
    sheet.marginTopPixels = std::max(sheet.marginTop * 10 * dpiY / 254, unprintableTop);
    sheet.marginRightPixels = std::max(sheet.marginRight * 10 * dpiX / 254, unprintableRight);
    sheet.marginBottomPixels = std::max(sheet.marginBottom * 10 * dpiY / 254, unprintableBottom);

    sheet.columnPixels.clear();
    for (int raw : sheet.rawColumnWidths)
        sheet.columnPixels.push_back(int(static_cast<long long>(defaultFont.digitWidth) * raw / 2560) *
                                     sheet.scale / 100);
    sheet.rowPixels.clear();
    for (int raw : sheet.rawRowHeights)
        sheet.rowPixels.push_back(static_cast<int>(factor * (raw / 100.0) / 409.0) * sheet.scale / 100);

    const int width = sheet.paperWidthPixels - sheet.marginLeftPixels - sheet.marginRightPixels;
    const int height = sheet.paperHeightPixels - sheet.marginTopPixels - sheet.marginBottomPixels;
    const std::vector<int> columnStarts =
        BandStarts(sheet.columnPixels, sheet.verticalBreaks, width, overFit);
    const std::vector<int> rowStarts = BandStarts(sheet.rowPixels, sheet.horizontalBreaks, height, overFit);

    sheet.pages.Clear();
    sheet.pageCount = 0;
    const PageRange range(sheet.pageRangeText);
    auto addPage = [&](std::size_t c, std::size_t r) {
        ++runningPage;
        if (!range.Contains(runningPage))
            return;
        *pageList.At(totalPages++) = PageRef{sheetIndex, sheet.pageCount};
        *sheet.pages.At(sheet.pageCount++) =
            PageSpan{columnStarts[c - 1], rowStarts[r - 1], columnStarts[c] - 1, rowStarts[r] - 1};
    };
    if (sheet.pageOrder == 1) {
        for (std::size_t r = 1; r < rowStarts.size(); ++r)
            for (std::size_t c = 1; c < columnStarts.size(); ++c)
                addPage(c, r);
    } else {
        for (std::size_t c = 1; c < columnStarts.size(); ++c)
            for (std::size_t r = 1; r < rowStarts.size(); ++r)
                addPage(c, r);
    }

    if (overFit) {
        ShrinkBands(sheet.columnPixels, columnStarts, width);
        ShrinkBands(sheet.rowPixels, rowStarts, height);
    }
}

} // namespace view

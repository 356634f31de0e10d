// The report engine's view: the output pages read back into sheets, laid out for one device as
// a list of pages. So far it holds what the layout reads and writes; the page model around it
// (the sheet import, drawing, the preview and the view's members) fills in the rest.
#pragma once

#include "engine/view/CanvasDrawing.h"
#include "engine/view/DefaultFont.h"
#include "engine/view/IntGeometry.h"
#include "engine/view/LayoutDevice.h"
#include "engine/view/PageRenderer.h"
#include "engine/view/ViewSheet.h"
#include "engine/workbook/FileStream.h"
#include "engine/workbook/PagedArray.h"
#include "platform/print/print.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace view
{

// What the view asks of the control that owns it.
class ViewOwner
{
  public:
    virtual ~ViewOwner() = default;
    // The OverFit option: a sheet's bands shrink to the paper instead of breaking.
    virtual bool OverFit() = 0;
};

// Whether a page-range text ("1-3,5") holds a page number.
using PageRangeTest = std::function<bool(std::string_view rangeText, int page)>;

class XlsView
{
  public:
    // Lays every sheet out again for the printer with the view's settings, or for the display
    // when there is none or it cannot be used.
    void LayoutForPrinter();
    // Lays one sheet out and appends its pages within its page range to the page list.
    void PaginateSheet(int sheetIndex);
    // Adjusts printer settings to the current sheet: its paper and orientation, and the view's
    // print quality, colour mode and duplex.
    void ApplySheetSettings(const std::string &printer, print::PrinterSettings &settings);

    // The canvas items of the current page anchored on its cells: pass 0 the pictures placed
    // behind the cells, pass 1 everything else. Without a clip nothing is left out.
    void DrawCanvasGroups(gdi::Painter &dc, const IntRect *clip, int pass);

    // Services the view is given. Without printers it lays out for the display; without a page
    // range test every page is in range; without an owner OverFit is off.
    ViewOwner *owner = nullptr;
    PrinterAccess *printers = nullptr;
    gdi::FontMetrics *fontMetrics = nullptr;
    PageRangeTest pageRangeContains;

    int dpiX = 0, dpiY = 0;
    int pageIndexInSheet = 0;
    int currentPage = 0; // 1-based, 0 while there is none
    int totalPages = 0;
    int runningPage = 0;
    int unprintableLeft = 0, unprintableTop = 0, unprintableRight = 0, unprintableBottom = 0;
    ViewSheet *currentSheet = nullptr;
    std::vector<std::unique_ptr<ViewSheet>> sheets;
    int sheetCount = 0; // sheets in use; the others wait to be reused
    wb::PagedArray<PageRef, 8> pageList;
    std::vector<int> paperCodes;
    std::vector<IntPoint> paperSizes; // width and length, 0.1 mm
    std::vector<std::string> paperNames;
    DefaultFont defaultFont; // the renderer's, with the digit width on the layout device
    bool hasPrinterSettings = false;
    print::PrinterSettings printerSettings;
    std::string printerName;
    bool printing = false;
    int printQuality = -4;
    int colourMode = 2;
    int duplex = 1;

    // Drawing: layout pixels are drawn at v x effectiveZoom / 100.
    int effectiveZoom = 100;
    int zoomSetting = 100; // as the host set it; negative values fit the page to the window
    int copies = 1;
    int canvasItemCount = 0;
    // Canvas chains, formats, fonts, texts and object pictures of the current output; replaced
    // at every new output and deleted with the view.
    std::string pictureFileName;
    std::unique_ptr<wb::FileStream> pictureFile;
    std::string workBuffer; // texts read back for drawing; grows to the longest
    PageRenderer renderer;
    bool needsPreparing = true;   // the page, the zoom or the device changed since the last prepare
    bool noMessagePumping = true; // set while drawing must not let the window repaint

    // Canvas item drawing (XlsViewCanvas.cpp). The reader is the control's; without it canvas
    // items draw nothing.
    CanvasItemReader *canvasItems = nullptr;
    // One group's items from its chain at `position`, placed from the top-left corner of the
    // anchor cell (column, row), or from 0, 0 when both are -1.
    void DrawCanvasItems(gdi::Painter &dc, int column, int row, int position, int pass);
    // The pending lines of a group: `segments` ends with one that only marks the end of `points`.
    void DrawPolyline(gdi::Painter &dc, std::span<const CanvasSegment> segments,
                      std::span<const IntPoint> points);

  private:
    gdi::FontMetrics &Metrics();
    std::unique_ptr<gdi::FontMetrics> ownMetrics_;
};

} // namespace view

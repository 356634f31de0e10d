// The report engine's view: the output pages read back into sheets through a workbook facade of
// its own, kept as a page model (positions and rectangles in memory; formats, fonts, texts and
// pictures in a temporary picture file), laid out for one device as a list of pages and drawn
// page by page onto any painter.
#pragma once

#include "engine/view/BookReader.h"
#include "engine/view/CanvasDrawing.h"
#include "engine/view/DefaultFont.h"
#include "engine/view/IntGeometry.h"
#include "engine/view/LayoutDevice.h"
#include "engine/view/PageRenderer.h"
#include "engine/view/PreviewPhotos.h"
#include "engine/view/ViewSheet.h"
#include "engine/workbook/api/ScratchFile.h"
#include "platform/memory/PagedArray.h"
#include "platform/print/print.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace view
{

struct UsedExtent; // the extent ImportSheet finds, in XlsViewImport.cpp

// What the view asks of the control that owns it.
class ViewOwner
{
  public:
    virtual ~ViewOwner() = default;
    // The OverFit option: a sheet's bands shrink to the paper instead of breaking.
    virtual bool OverFit() = 0;
    // The DoubleMode option: nonzero formats numbers with 15 significant digits, else 12.
    virtual int DoubleMode() { return 0; }
};

class XlsView
{
  public:
    // A bare view: no facade, no printer, no picture file (layout and drawing of a page model
    // filled by hand).
    XlsView();
    // The view of a control: reads pages through `book` and lays out for the default printer,
    // or for the display when there is none.
    explicit XlsView(std::unique_ptr<BookReader> book);
    // The view of a host that names its device itself (PDF or PNG files of the whole paper, a
    // queue of its choice): reads pages through `book` and lays out on `device` for the printer
    // `printerName` with `settings`, asking the print service nothing on the way.
    XlsView(std::unique_ptr<BookReader> book, PrinterAccess &device, std::string printerName,
            const print::PrinterSettings &settings);
    ~XlsView();
    XlsView(const XlsView &) = delete;
    XlsView &operator=(const XlsView &) = delete;

    // -1: a new picture file and no sheets (a new output); otherwise a new sheet for the page
    // just begun, which becomes current. Answers the sheet count.
    int PrepareOutput(int n);
    // The sheet in use last is no longer: what it held goes, canvas items included, and the next
    // sheet prepared takes its place.
    void DropLastSheet();
    // No sheets in use; the sheets stay to be imported into again.
    void ClearSheets();
    // Imports sheet `sheetName` of the workbook at `path` (index -1), or sheet `index` of the
    // workbook opened for index 0 (index 0 opens it), into the next sheet; nothing when the book
    // or the sheet cannot be read.
    void AddViewSheet(const std::string &path, const std::string &sheetName, int index,
                      const std::string &pageRange);
    // Closes the view's book and lays every page out.
    void FinishSheets();
    // Reads the open book's sheet into the current sheet (the import).
    void ImportSheet(int sheetNumber, const std::string &pageRange);
    // " User 210.0 × 297.0 mm : 縦" and the like, code page 932; empty without a sheet.
    std::string PaperDescription() const;
    std::string CurrentSheetName() const;
    // The printer's name in code page 932 into a buffer of 256 bytes, cut on a character.
    void GetPrinterName(char *buffer) const;
    // Whether a printer is known. A view made while the print service did not answer was made
    // without waiting for it: the default printer is asked for again here, and the pages laid out
    // for it where one is found.
    bool HasPrinter();
    // False once a write to the picture file failed: the page model is not whole.
    bool PictureFileSound() const
    {
        return !pictureWriteFailed_ && (pictureFile == nullptr || ScratchFileIsOpen(pictureFile.get()));
    }
    // The picture file closed and deleted, every sheet freed, the page counters emptied.
    void CleanUp();

    // Draws the current page (layers: canvas pictures behind, cell backgrounds, patterns and
    // borders, texts, drawing objects, the other canvas items). False when part of it could
    // not be read back and was left undrawn.
    bool DrawPage(gdi::Painter &dc, const IntRect *clip);
    // The current page's header and footer; false as DrawPage.
    bool DrawHeadFoot(gdi::Painter &dc);
    // Centring offsets and cell rectangles of the current page, once after each change.
    void PrepareDraw(gdi::Painter &dc, bool reset);
    void ComputeCellRects();
    void DrawCellBackgrounds(gdi::Painter &dc, const IntRect *clip);
    void DrawCellBorders(gdi::Painter &dc, const IntRect *clip);
    void DrawCellTexts(gdi::Painter &dc, const IntRect *clip);
    void DrawSheetShapes(gdi::Painter &dc, const IntRect *clip);
    // Selects page `page` (1-based) of the page list as the current page.
    void SelectPage(int page);

    // The picture file: each record appended at its end; the position, or -1 when it failed.
    int AppendRecord(const void *data, int size);
    // Reads `size` bytes at `position`; false (and the drawing marked failed) when they are not
    // all there.
    bool ReadRecord(int position, void *data, int size);
    // Lays every sheet out again for the printer with the view's settings, or for the display
    // when there is none or it cannot be used. With `repaint` the current page is shown again
    // and the preview (when there is one) follows the new layout with its zoom and repaints.
    void LayoutForPrinter(bool repaint = false);
    // Lays one sheet out and appends its pages within its page range to the page list.
    void PaginateSheet(int sheetIndex);
    // Adjusts printer settings to the current sheet: its paper and orientation, and the view's
    // print quality, colour mode and duplex.
    void ApplySheetSettings(const std::string &printer, print::PrinterSettings &settings);

    // The canvas items of the current page anchored on its cells: pass 0 the pictures placed
    // behind the cells, pass 1 everything else. Without a clip nothing is left out.
    void DrawCanvasGroups(gdi::Painter &dc, const IntRect *clip, int pass);

    // Services the view is given. Without printers it lays out for the display; without an owner
    // OverFit is off.
    ViewOwner *owner = nullptr;
    PrinterAccess *printers = nullptr;
    gdi::FontMetrics *fontMetrics = nullptr;

    int dpiX = 0, dpiY = 0;
    int pageIndexInSheet = 0;
    int currentPage = 0; // 1-based, 0 while there is none
    int totalPages = 0;
    // Added to the number a header's "&P" shows: a print of pages that carry on another output's
    // numbering.
    int pageNumberShift = 0;
    int runningPage = 0;
    int unprintableLeft = 0, unprintableTop = 0, unprintableRight = 0, unprintableBottom = 0;
    ViewSheet *currentSheet = nullptr;
    std::vector<std::unique_ptr<ViewSheet>> sheets;
    int sheetCount = 0; // sheets in use; the others wait to be reused
    mem::PagedArray<PageRef, 8> pageList;
    std::vector<int> paperCodes;
    std::vector<IntPoint> paperSizes; // width and length, 0.1 mm
    std::vector<std::string> paperNames;
    DefaultFont defaultFont; // the renderer's, with the digit width on the layout device
    // A printer is known: the user's default one, or one chosen since.
    bool hasPrinterSettings = false;
    // Why no printer is known where the print service did not answer for the default one as the
    // view was made (print::WhyUnanswered); empty where it answered, with a printer or none.
    std::string printerUnanswered;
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
    std::unique_ptr<FileStream, ScratchFileCloser> pictureFile;
    std::string workBuffer; // texts read back for drawing; grows to the longest
    PageRenderer renderer;
    bool needsPreparing = true;   // the page, the zoom or the device changed since the last prepare
    bool noMessagePumping = true; // set while drawing must not let the window repaint
    // Lets the window repaint between cells while a long drawing runs (printing).
    std::function<void()> pumpMessages;

    // The preview window's display switches, stored as the host gave them: nonzero hatches the
    // printer's unprintable border, nonzero draws the margins as dotted red lines.
    int dspInvalidArea = 1;
    int dspMarginArea = 1;
    // A sheet's laid-out paper in pixels: what printing lays out anew and a preview paint in the
    // middle of it must see as the preview laid it out.
    struct SheetGeometry {
        int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
        int headerDistance = 0, footerDistance = 0;
        int paperWidth = 0, paperHeight = 0;
        int centringX = 0, centringY = 0;
        friend bool operator==(const SheetGeometry &, const SheetGeometry &) = default;
    };
    static SheetGeometry GeometryOf(const ViewSheet &sheet);
    static void SetGeometry(ViewSheet &sheet, const SheetGeometry &geometry);
    // The preview's state, kept while printing overwrites the view's own (saved when printing
    // starts, given back at its end; the preview's zoom and page changes meanwhile land here).
    struct PreviewState {
        int effectiveZoom = 100;
        int pageIndexInSheet = 0;
        int currentPage = 0;
        ViewSheet *currentSheet = nullptr;
        SheetGeometry geometry;
    };
    PreviewState savedPreview;
    // Saves the preview's state (above) from the view's current one, as printing starts.
    void SavePreviewState();
    // The printer's painter while a page prints: a preview paint in between gives it back to the
    // renderer.
    gdi::Painter *printerDC = nullptr;
    // Called by the repaint branch of LayoutForPrinter once the page is selected again: the
    // preview window applies its zoom setting and repaints. Set by the window.
    std::function<void()> refreshPreview;

    // What a drawing in progress holds beyond the page model (the renderer's set-up, the text
    // pass's lengths), so that a drawing nested in it (a preview paint while a page prints) can
    // give it back untouched.
    struct DrawingScratch;
    std::unique_ptr<DrawingScratch> KeepDrawingScratch() const;
    void RestoreDrawingScratch(const DrawingScratch &scratch);

    // The decoded photographs of the page drawn last (a screen's; paper takes the JPEG bytes).
    DecodedPhotos decodedPhotos;

    // Canvas item drawing (XlsViewCanvas.cpp). The reader is the control's; without it canvas
    // items draw nothing.
    CanvasItemReader *canvasItems = nullptr;
    // False while the pages shown are read from a book that already holds the canvas pictures
    // (the workbook the spreadsheet link made): the pages then draw no canvas item of their own.
    bool canvasShown = true;
    // One group's items from its chain at `position`, placed from the top-left corner of the
    // anchor cell (column, row), or from 0, 0 when both are -1.
    void DrawCanvasItems(gdi::Painter &dc, int column, int row, int position, int pass);
    // The pending lines of a group: `segments` ends with one that only marks the end of `points`.
    void DrawPolyline(gdi::Painter &dc, std::span<const CanvasSegment> segments,
                      std::span<const IntPoint> points);

  private:
    gdi::FontMetrics &Metrics();
    // The print service's default printer and its settings, or none.
    void AskDefaultPrinter();
    void OpenPictureFile();
    void ClosePictureFile();
    // The pixels of columns (rows) from `from` up to `to`, exclusive; negative when `to` is
    // before `from`.
    static long long SpanPixels(const std::vector<int> &pixels, int from, int to);
    // Where column `column` (row `row`) begins on the page of `span`, in layout pixels: before the
    // printed area for one of an earlier band.
    static long long ColumnLeft(const ViewSheet &sheet, const PageSpan &span, int column);
    static long long RowTop(const ViewSheet &sheet, const PageSpan &span, int row);
    // The cell record's format and stream; false when it cannot be read.
    bool ReadCell(const ViewCell &cell, XfAttr &format, int &streamLength, bool withStream);
    void SetUpRenderer(gdi::Painter &dc);
    const PageSpan &CurrentSpan();
    // Whether a cell is drawn on the current page: it overlaps the page's cells and its first
    // column and row are not hidden.
    bool OnPage(const ViewCell &cell);
    // The indexes of the cells OnPage takes, in increasing order, found through the sheet's
    // cells by row.
    std::vector<int> PageCells();
    // The rectangle of the current page's printed cells: no cell inks past it.
    IntRect PrintedArea();
    IntRect Zoomed(const IntRect &r) const;
    bool PumpsMessages() const { return !noMessagePumping; }
    void Pump();
    // The stream length of cell `index` of the current sheet, read once while the sheet's cells
    // stay as imported.
    int StreamLength(int index);
    // The stages of ImportSheet that write to the picture file: the cell formats and fonts (the
    // fonts are answered for the run streams), the shapes, the cells (a merged area as one cell
    // at its top-left), and the column formats of the used cells no cell or area covers.
    std::vector<FontInfo> ImportFormatsAndFonts(BookReader &book, ViewSheet &sheet);
    void ImportShapes(BookReader &book, ViewSheet &sheet, const std::vector<FontInfo> &fonts,
                      UsedExtent &used);
    void ImportCells(BookReader &book, ViewSheet &sheet, const std::vector<EngineRect> &areas,
                     const std::vector<FontInfo> &fonts, UsedExtent &used);
    void ImportColumnFormats(BookReader &book, ViewSheet &sheet, const std::vector<EngineRect> &areas,
                             const UsedExtent &used);

    std::unique_ptr<gdi::FontMetrics> ownMetrics_;
    std::unique_ptr<BookReader> book_;
    std::unique_ptr<PrinterAccess> ownPrinters_;
    bool pictureWriteFailed_ = false;
    bool drawingFailed_ = false;
    std::optional<std::array<gdi::Colour, 56>> bookPalette_; // of the book being imported
    const ViewSheet *fontSheet_ = nullptr;                   // whose default font the renderer has
    int fontDpi_ = 0;
    std::vector<int> streamLengths_;
    const ViewSheet *streamSheet_ = nullptr; // whose cells streamLengths_ holds
};

} // namespace view

// How the view reads an output page's workbook back: the read-back members of a workbook facade
// of its own. The control, which owns the facade, hands the view one when it makes it; the view
// stands below the control, so it knows the facade only as this interface. One book is open at
// a time; every getter reads the sheet chosen last by SheetNo. A getter whose book has no such
// record leaves its outputs as the caller set them, as the facade does.
#pragma once

#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/ReadBack.h"
#include "engine/workbook/api/Shapes.h"
#include "platform/gdi/gdi.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace view
{

struct FontInfo {
    std::string name; // code page 932
    double points = 0;
    int colour = 0; // palette index, 0 automatic
    int style = 0;
    int underline = 0;
};

struct CellRead {
    int column = 0, row = 0, xf = 0;
    int type = 0; // kCellBlank, kCellText, kCellNumber
    std::string text;
    double number = 0;
    int next = 0; // position for the next read; below 1 ends the sheet
};

class BookReader
{
  public:
    virtual ~BookReader() = default;

    // 0, or the facade's error number; the path names a file as the file system does.
    virtual int ReadBook(const std::string &path) = 0;
    virtual void CloseBook() = 0;
    virtual int GetVersion() = 0;                        // 1 for an Excel 97 and later book
    virtual int GetSheetNo(const std::string &name) = 0; // -1 when the book has no such sheet
    virtual void SheetNo(int sheet) = 0;
    // Entries 8 to 63 of the book's PALETTE record; none without one.
    virtual std::optional<std::array<gdi::Colour, 56>> GetPalette() = 0;
    // 1 when the book's serial dates count from 1904-01-01 (its DATEMODE record), else 0.
    virtual int GetDateMode() = 0;

    virtual void GetFont(int index, FontInfo &font) = 0;
    virtual void GetHeadFoot(std::string &header, std::string &footer) = 0;
    virtual void GetAttrCnt(int &xfCount, int &formatCount, int &fontCount) = 0;
    virtual void GetAttr(int xf, XfAttr &attr) = 0;
    virtual void GetShapeCnt(int &count, int &position) = 0;
    virtual void GetShapeType(int &type, int &position) = 0;
    virtual void GetShapeData(int position, ShapeRecord &shape, ShapeAnchor &anchor) = 0;
    virtual bool GetTextBox(int position, int end, TextBoxInfo &info) = 0;
    virtual void GetTextData(int position, TextBoxData &data) = 0;
    // The cached picture of the embedded object of the object record at `position`, each
    // presentation stream's bytes; empty when it has none.
    virtual std::vector<std::vector<std::uint8_t>> GetObjectPresentations(int position, int objectFlag) = 0;
    // Paper code, scale in percent, orientation (2 portrait, 0 landscape).
    virtual void GetPageMode2(int &paperCode, int &scale, int &orientation) = 0;
    virtual void GetPaperSize(int &length, int &width, std::string &paperName) = 0;
    virtual void GetMargin(EngineRect &margins, int &header, int &footer) = 0;
    virtual int GetfMCellCnt() = 0;
    virtual void GetfMCellScope(EngineRect *ranges, int count) = 0;
    // The cell at or after `position`, its text cut to `textCapacity` bytes.
    virtual void GetReadBin(int position, int textCapacity, CellRead &cell) = 0;
    virtual std::string GetFormat(int formatIndex) = 0;
    virtual int GetColXfNo(int column) = 0; // -1 when the column has no format
    virtual int GetColWidth(int column) = 0;
    virtual double GetRowHeight(int row) = 0;
    virtual void GetBreakCnt(int &vertical, int &horizontal) = 0;
    virtual void GetVBreak(std::int32_t *breaks, int count) = 0;
    virtual void GetHBreak(std::int32_t *breaks, int count) = 0;
    // Page order (1 across then down) and centring (1 horizontal + 2 vertical).
    virtual void GetSheetMode(int &order, int &centring) = 0;
};

} // namespace view

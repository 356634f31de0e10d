// The workbook facade: one book of the workbook engine at a time, its current sheet, the
// target text of the cell-level members and the attributes collected for it. Every member
// answers the error number itself (0 for success); the facade keeps the last one, which the
// control shares as its own error number.
#pragma once

#include "engine/control/facade/TargetText.h"
#include "engine/control/typelib/DispatchObject.h"
#include "engine/workbook/api/CellFormats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sheltra
{

// The attributes collected for one target text; -1 (-1.0, empty) is "not set".
struct AttrBlock {
    std::string format;
    std::string fontName;
    double fontPoint = -1.0;
    LONG fontColor = -1, fontStyle = -1, fontULine = -1;
    LONG lineTop = -1, lineBottom = -1, lineLeft = -1, lineRight = -1;
    LONG lineLeftUp = -1, lineRightUp = -1;
    LONG pattern = -1, backColor = -1;
    LONG posHorz = -1, posVert = -1, posTurn = -1;
    LONG overReturn = -1, fit = -1, joint = -1;
};

// The longest Format or FontName text the block keeps.
inline constexpr std::size_t kMaxAttrText = 64;

enum class AttrField {
    Format,
    FontName,
    FontPoint,
    FontColor,
    FontStyle,
    FontULine,
    LineTop,
    LineBottom,
    LineLeft,
    LineRight,
    LineLeftUp,
    LineRightUp,
    Pattern,
    BackColor,
    PosHorz,
    PosVert,
    PosTurn,
    OverReturn,
    Fit,
    Joint
};

// The request for the engine that the whole block stands for (the font is settled per cell).
XfRequest BuildXfRequest(int book, const AttrBlock &block);

// What keeps the workbook file at `path` from reading whole, in the workbook engine's words
// (UTF-8: the file, then what is wrong with it, as xlsview says it); empty for a sound book.
std::string BookFault(const std::string &path);

class XlsObject : public DispatchObject<IXlsObject, IXlsObjectTable>
{
  public:
    // The control's facade, which it lends to hosts (GetXlsObject): made with the door of the
    // control's children (object/ChildGuard.h), which holds its owner for each member's run and
    // answers errOtherThread on another thread than the owner's. Its owner is set by the control.
    static XlsObject *Create();
    // A facade of the engine's own, which reads books for it and is lent to no host: made with the
    // same layers as a class no control owns.
    static XlsObject *CreateOwnerless();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner) { owner_ = owner; }
    // A member that threw fails with errAppError, kept as the error number as any outcome is.
    HRESULT Thrown(HRESULT) { return SetLastErrorNo(errAppError); }

    bool IsBookOpen() const { return kind_ != 0; }
    // Rectangle of reference n of the target text: 0, 1 past the last, 32 or 217.
    int GetRefRect(int n, CellRef &rect);
    // Stores a result as the error number (absolute value; formula errors as 100) and answers it.
    LONG SetLastErrorNo(long code);

    HRESULT Cell(LPSTR Cell, LONG x, LONG y) override;
    HRESULT Pos(LONG Sx, LONG Sy, LONG Ex, LONG Ey) override;
    HRESULT GetCurrentPos(LONG *px, LONG *py) override;
    HRESULT CreateBook(LPSTR FileName, LONG Ver, LONG SheetMax) override;
    HRESULT ReadBook(LPSTR FileName) override;
    HRESULT OpenBook(LPSTR FileName, LPSTR OverlayName) override;
    HRESULT CloseBook(LONG flg) override;
    // Lets the open book go without writing or removing its files: they are another process's.
    void DropBook();
    // The open book's index, which the caller lets go of instead (wb::DropBookOf, from another
    // thread than the book's): the facade forgets the book without touching it. -1 when none.
    int TakeBookIndex();
    // The three above with paths as the file system names them (UTF-8), for the control's own
    // pages and for hosts whose paths are not ANSI text; an empty overlay opens the file itself.
    HRESULT CreateBookAt(const std::string &path, LONG Ver, LONG SheetMax);
    HRESULT ReadBookAt(const std::string &path);
    HRESULT OpenBookAt(const std::string &file, const std::string &overlay);
    HRESULT GetVersion(LONG *pVal) override;
    HRESULT SetPageMode2(LONG Orientation, LONG Scale, LONG PaperSize, LONG PageStart) override;
    HRESULT SetMargin2(LONG Left, LONG Right, LONG Top, LONG Bottom, LONG Header, LONG Footer) override;
    HRESULT SetPrintCenter(LONG Center) override;
    HRESULT SetHeaderFooter(LPSTR Left, LPSTR Center, LPSTR Right, LONG nMode) override;
    HRESULT SetSheetMode(LONG GridLine, LONG BlackWhite, LONG Draft, LONG HeadNo, LONG Comment,
                         LONG Order) override;
    HRESULT GetErrorNo(LONG *val) override;
    HRESULT SetErrorNo(LONG val) override;
    HRESULT GetErrorMessage(LPSTR str, int strsize) override;
    HRESULT PutColWidth(double val) override;
    HRESULT PutRowHeight(double val) override;
    HRESULT PutValue(VARIANT val) override;
    HRESULT PutFormat(LPSTR val) override;
    HRESULT PutFontName(LPSTR val) override;
    HRESULT PutFontPoint(double val) override;
    HRESULT PutFontColor(LONG val) override;
    HRESULT PutFontStyle(LONG val) override;
    HRESULT PutFontULine(LONG val) override;
    HRESULT PutLineTop(LONG val) override;
    HRESULT PutLineBottom(LONG val) override;
    HRESULT PutLineLeft(LONG val) override;
    HRESULT PutLineRight(LONG val) override;
    HRESULT PutLineLeftUp(LONG val) override;
    HRESULT PutLineRightUp(LONG val) override;
    HRESULT PutPattern(LONG val) override;
    HRESULT PutBackColor(LONG val) override;
    HRESULT PutPosHorz(LONG val) override;
    HRESULT PutPosVert(LONG val) override;
    HRESULT PutPosTurn(LONG val) override;
    HRESULT PutOverReturn(LONG val) override;
    HRESULT PutFit(LONG val) override;
    HRESULT PutJoint(LONG val) override;
    HRESULT PutBreak(LONG val) override;
    HRESULT PutBox(LONG BoxType, LONG LineStyle) override;
    HRESULT GetSheetName(int sno, LPSTR pstr, int strsize) override;
    HRESULT DelSheet(LONG SheetNo, LONG SheetCnt) override;
    HRESULT PutSheetName(LPSTR SheetName) override;
    HRESULT GetAttrCnt(int *xfCnt, int *FmtCnt, int *FontCnt) override;
    HRESULT SheetNo(LONG SheetNo) override;
    HRESULT GetMaxData(LONG *px, LONG *py) override;
    HRESULT GetColWidth(int col, int *val) override;
    HRESULT GetRowHeight(int row, double *val) override;
    HRESULT GetFont(int FontNo, LPSTR pstr, int strlen, double *ppoint, int *col, int *styl,
                    int *uls) override;
    HRESULT GetAttr(int xfno, LONG *pattr) override;
    HRESULT GetReadBin(int *px, int *py, int *pxfno, LPSTR pstr, int strsize, int *ptype, double *pdbl,
                       LONG *plong, LONG poffset, LONG *val) override;
    HRESULT GetFormat(int FmtNo, LPSTR pstr, int strsize) override;
    HRESULT GetPageMode(int *nPsize, int *nScale, int *nOpt, RECT *pRect) override;
    HRESULT GetPageMode2(int *nPsize, int *nScale, int *nOrientation) override;
    HRESULT GetPaperSize(LONG *PaperLength, LONG *PaperWidth, LPSTR lpszPaperName) override;
    HRESULT SetPaperSize(LONG PaperLength, LONG PaperWidth, LPSTR lpszPaperName,
                         LPSTR lpszPrinterName) override;
    HRESULT GetfMCellCnt(LONG *pVal) override;
    HRESULT GetfMCellScope(RECT *pVal, LONG cnt) override;
    HRESULT GetBreakCnt(LONG *VCnt, LONG *HCnt) override;
    HRESULT GetVBreak(LONG *VBreak, LONG VCnt) override;
    HRESULT GetHBreak(LONG *HBreak, LONG HCnt) override;
    HRESULT GetSheetNo(LPSTR SheetName, LONG *pVal) override;
    HRESULT GetHeadFoot(LPSTR pHeader, LPSTR pFooter) override;
    HRESULT GetMargin(RECT *pMargin, SHORT *pHeader, SHORT *pFooter) override;
    HRESULT GetSheetMode(LONG *GridLine, LONG *BlackWhite, LONG *Draft, LONG *HeadNo, int *Comment,
                         int *Order, int *Center) override;
    HRESULT GetShapeCnt(LONG *pCnt, LONG *pPos) override;
    HRESULT GetShapeType(LONG *ptype, LONG *pPos) override;
    HRESULT GetShapeData(LONG Pos, LONG *pShape, LONG *pSpPos) override;
    HRESULT GetTextBox(LONG Pos, LONG Pos2, LONG *pTxtBox) override;
    HRESULT GetTextData(LONG Pos, LONG *pTxtData) override;
    HRESULT GetObjectData(LONG Pos, IStorage **pStorage, LONG OleFlg) override;
    HRESULT GetColXfNo(LONG col, LONG *pVal) override;
    // Beside the interface, for the view: the book's PALETTE colours (entries 8 on, 0x00BBGGRR)
    // into `colours`, answering how many; its date system (1 when its serial dates count from
    // 1904, else 0); and the cached presentations of the embedded object of the object record at
    // Pos (empty when it has none).
    int GetPalette(std::uint32_t *colours, int count);
    int GetDateMode();
    std::vector<std::vector<std::uint8_t>> GetObjectPresentations(LONG Pos, LONG OleFlg);

  protected:
    XlsObject() = default;
    ~XlsObject() override;

  private:
    void Reset();
    // Resolves a defined name into the reference's rectangle (x1 = y1 = -1 when unknown).
    void ResolveName(CellRef &ref);
    // The references of the target text in order; `visit` answers 0 to go on.
    template <class Visit> LONG ForEachRef(Visit visit);
    HRESULT PutValueDepth(const VARIANT &val, int depth);
    // Writes one value through every reference of the target: a variable by its name, a cell
    // or rectangle cell by cell; the first failure stops the walk and is remembered.
    template <class PutVariable, class PutCell> LONG WriteEachRef(PutVariable putVariable, PutCell putCell);
    LONG WriteText(const char *text, bool formula);
    LONG WriteLong(LONG value);
    LONG WriteDouble(double value);
    LONG ApplyAttribute(AttrField field, LONG value, double point, const char *text);
    int MergeFont(int column, int row, XfRequest &request);
    LONG NeedsBook();

    ISheltra *owner_ = nullptr;
    int book_ = -1;
    int kind_ = 0; // 0 none, 1 opened for change, 2 created, 3 opened for reading
    LONG error_ = 0;
    int sheet_ = 0;
    AttrBlock attrs_;
    std::string target_ = "A1";
    std::string attrTarget_;
};

template <class Visit> inline LONG XlsObject::ForEachRef(Visit visit)
{
    std::size_t at = 0;
    while (at != std::string::npos && at <= target_.size()) {
        std::size_t next = 0;
        CellRef ref = ParseCellRef(std::string_view(target_).substr(at), next);
        if (ref.name)
            ResolveName(ref);
        if (const LONG r = visit(ref))
            return r;
        at = next == std::string::npos ? next : at + next;
    }
    return 0;
}

} // namespace sheltra

// The facade's sheet and page-setup setters and its read-back getters: each a thin layer over
// one operation of the workbook engine.
#include "engine/control/facade/XlsObject.h"
#include "engine/workbook/api/Shapes.h"
#include "engine/workbook/api/Workbook.h"

#include <algorithm>
#include <cstring>

namespace sheltra
{

namespace
{

// Negative engine codes pass through as errors. Any other result, such as 3, becomes 0.
LONG Stored(int rc)
{
    return rc < 0 ? rc : 0;
}

} // namespace

HRESULT XlsObject::SheetNo(LONG SheetNo)
{
    // Every method here first checks for an open book through NeedsBook and returns that code
    // unchanged if there is none.
    if (const LONG r = NeedsBook())
        return r;
    // There is no range check here. Each later call on a sheet uses this number as given.
    sheet_ = static_cast<int>(SheetNo);
    return 0;
}

HRESULT XlsObject::DelSheet(LONG SheetNo, LONG SheetCnt)
{
    if (const LONG r = NeedsBook())
        return r;
    return SetLastErrorNo(Stored(DelSheetEngine(book_, SheetNo, SheetCnt)));
}

HRESULT XlsObject::PutSheetName(LPSTR SheetName)
{
    if (const LONG r = NeedsBook())
        return r;
    return SetLastErrorNo(Stored(PutSheetNameEngine(book_, sheet_, SheetName ? SheetName : "")));
}

HRESULT XlsObject::SetPageMode2(LONG Orientation, LONG Scale, LONG PaperSize, LONG PageStart)
{
    if (const LONG r = NeedsBook())
        return r;
    // The three -2 arguments fill the engine parameters this setter has no input for, the same in
    // every call.
    return SetLastErrorNo(
        Stored(SetPageMode2Engine(book_, sheet_, Orientation, Scale, -2, -2, PaperSize, -2, PageStart)));
}

HRESULT XlsObject::SetMargin2(LONG Left, LONG Right, LONG Top, LONG Bottom, LONG Header, LONG Footer)
{
    if (const LONG r = NeedsBook())
        return r;
    return SetLastErrorNo(Stored(SetMargin2Engine(book_, sheet_, Left, Right, Top, Bottom, Header, Footer)));
}

HRESULT XlsObject::SetPrintCenter(LONG Center)
{
    if (const LONG r = NeedsBook())
        return r;
    return SetLastErrorNo(Stored(SetPrintCenterEngine(book_, sheet_, Center)));
}

HRESULT XlsObject::SetHeaderFooter(LPSTR Left, LPSTR Center, LPSTR Right, LONG nMode)
{
    if (const LONG r = NeedsBook())
        return r;
    return SetLastErrorNo(Stored(SetHeaderFooterEngine(book_, sheet_, Left, Center, Right, nMode)));
}

HRESULT XlsObject::SetSheetMode(LONG GridLine, LONG BlackWhite, LONG Draft, LONG HeadNo, LONG Comment,
                                LONG Order)
{
    if (const LONG r = NeedsBook())
        return r;
    return SetLastErrorNo(
        Stored(SetSheetModeEngine(book_, sheet_, GridLine, BlackWhite, Draft, HeadNo, Comment, Order)));
}

HRESULT XlsObject::SetPaperSize(LONG PaperLength, LONG PaperWidth, LPSTR lpszPaperName, LPSTR lpszPrinterName)
{
    if (const LONG r = NeedsBook())
        return r;
    // Each size is cut to 16 bits. GetPaperSize widens through uint16, so 40000, stored here as
    // -25536, reads back as 40000 if the engine returns it unchanged.
    return SetLastErrorNo(
        Stored(SetPaperSizeEngine(book_, sheet_, static_cast<int16_t>(PaperLength),
                                  static_cast<int16_t>(PaperWidth), lpszPaperName, lpszPrinterName)));
}

HRESULT XlsObject::GetSheetName(int sno, LPSTR pstr, int strsize)
{
    if (const LONG r = NeedsBook())
        return r;
    if (!pstr || strsize <= 0)
        return E_FAIL;
    // Failure here gives E_FAIL without an error number being set.
    return GetSheetNameEngine(book_, sno, pstr, strsize) != 0 ? E_FAIL : 0;
}

HRESULT XlsObject::GetSheetNo(LPSTR SheetName, LONG *pVal)
{
    if (const LONG r = NeedsBook())
        return r;
    const int n = GetSheetNoEngine(book_, SheetName ? SheetName : "");
    // *pVal receives the engine's number even when it falls outside 0..255 and error 205 is
    // recorded.
    if (pVal)
        *pVal = n;
    if (n < 0 || n > 255)
        return SetLastErrorNo(205);
    return 0;
}

HRESULT XlsObject::GetAttrCnt(int *xfCnt, int *FmtCnt, int *FontCnt)
{
    if (const LONG r = NeedsBook())
        return r;
    GetAttrCntEngine(book_, xfCnt, FmtCnt, FontCnt);
    return 0;
}

HRESULT XlsObject::GetMaxData(LONG *px, LONG *py)
{
    if (const LONG r = NeedsBook())
        return r;
    int32_t column = 0, row = 0;
    GetMaxDataEngine(book_, sheet_, &column, &row);
    if (px)
        *px = column;
    if (py)
        *py = row;
    return 0;
}

HRESULT XlsObject::GetColWidth(int col, int *val)
{
    if (const LONG r = NeedsBook())
        return r;
    const int width = GetColWidthEngine(book_, sheet_, col);
    // A negative width leaves *val as it was while still returning 0. GetRowHeight behaves the
    // same way.
    if (val && width >= 0)
        *val = width;
    return 0;
}

HRESULT XlsObject::GetRowHeight(int row, double *val)
{
    if (const LONG r = NeedsBook())
        return r;
    const double height = GetRowHeightEngine(book_, sheet_, row);
    if (val && height >= 0)
        *val = height;
    return 0;
}

HRESULT XlsObject::GetColXfNo(LONG col, LONG *pVal)
{
    if (const LONG r = NeedsBook())
        return r;
    if (pVal)
        *pVal = GetColXfNoEngine(book_, sheet_, col);
    return 0;
}

HRESULT XlsObject::GetReadBin(int *px, int *py, int *pxfno, LPSTR pstr, int strsize, int *ptype, double *pdbl,
                              LONG *, LONG poffset, LONG *val)
{
    if (const LONG r = NeedsBook())
        return r;
    int32_t column = 0, row = 0, xf = 0, type = 0;
    double number = 0;
    char scratch[1] = {0};
    // Without a caller buffer, the engine writes into a one-byte scratch, so the text is dropped
    // but the other fields still arrive.
    const int next = GetReadBinEngine(book_, sheet_, &column, &row, &xf, pstr ? pstr : scratch,
                                      pstr ? strsize : 1, &type, &number, poffset);
    if (px)
        *px = column;
    if (py)
        *py = row;
    if (pxfno)
        *pxfno = xf;
    if (ptype)
        *ptype = type;
    if (pdbl)
        *pdbl = number;
    // The engine's return value reaches the caller only through val, and the method returns 0
    // whatever that value is. The unnamed LONG pointer is never touched.
    if (val)
        *val = next;
    return 0;
}

HRESULT XlsObject::GetFont(int FontNo, LPSTR pstr, int strlen, double *ppoint, int *col, int *styl, int *uls)
{
    if (const LONG r = NeedsBook())
        return r;
    char scratch[64] = {};
    // Without a caller buffer, the name goes into a 64-byte scratch and is dropped.
    GetFontEngine(book_, FontNo, pstr ? pstr : scratch, pstr ? strlen : sizeof scratch, ppoint, col, styl,
                  uls);
    return 0;
}

HRESULT XlsObject::GetAttr(int xfno, LONG *pattr)
{
    if (const LONG r = NeedsBook())
        return r;
    // pattr must point to room for a whole XfAttr, because the engine fills it through that cast.
    if (pattr)
        GetAttrEngine(book_, xfno, reinterpret_cast<XfAttr *>(pattr));
    return 0;
}

HRESULT XlsObject::GetFormat(int FmtNo, LPSTR pstr, int strsize)
{
    if (const LONG r = NeedsBook())
        return r;
    if (pstr && strsize > 0) {
        // Clearing the first byte leaves an empty string if the engine writes nothing.
        pstr[0] = 0;
        GetFormatEngine(book_, FmtNo, pstr, strsize);
    }
    return 0;
}

HRESULT XlsObject::GetPageMode(int *nPsize, int *nScale, int *nOpt, RECT *pRect)
{
    if (const LONG r = NeedsBook())
        return r;
    int32_t paper = 0, scale = 0, options = 0;
    EngineRect margins{};
    // A failing engine call leaves every output as the caller had it, and the method still returns
    // 0.
    if (GetPageModeEngine(book_, sheet_, &paper, &scale, &options, &margins) >= 0) {
        if (nPsize)
            *nPsize = paper;
        if (nScale)
            *nScale = scale;
        if (nOpt)
            *nOpt = options;
        if (pRect)
            *pRect = RECT{margins.left, margins.top, margins.right, margins.bottom};
    }
    return 0;
}

HRESULT XlsObject::GetPageMode2(int *nPsize, int *nScale, int *nOrientation)
{
    if (const LONG r = NeedsBook())
        return r;
    int32_t orientation = 0, scale = 0, fitWidth = 0, fitHeight = 0, paper = 0, quality = 0, first = 0,
            fit = 0;
    // Of the eight values read, only paper, scale and orientation are returned.
    if (GetPageMode2Engine(book_, sheet_, &orientation, &scale, &fitWidth, &fitHeight, &paper, &quality,
                           &first, &fit) >= 0) {
        if (nPsize)
            *nPsize = paper;
        if (nScale)
            *nScale = scale;
        if (nOrientation)
            *nOrientation = orientation;
    }
    return 0;
}

HRESULT XlsObject::GetPaperSize(LONG *PaperLength, LONG *PaperWidth, LPSTR lpszPaperName)
{
    if (const LONG r = NeedsBook())
        return r;
    int16_t length = 0, width = 0;
    GetPaperSizeEngine(book_, sheet_, &length, &width, lpszPaperName);
    if (PaperLength)
        *PaperLength = static_cast<uint16_t>(length);
    if (PaperWidth)
        *PaperWidth = static_cast<uint16_t>(width);
    return 0;
}

HRESULT XlsObject::GetMargin(RECT *pMargin, SHORT *pHeader, SHORT *pFooter)
{
    if (const LONG r = NeedsBook())
        return r;
    EngineRect margins{};
    int16_t header = 0, footer = 0;
    if (GetMarginEngine(book_, sheet_, &margins, &header, &footer) >= 0) {
        if (pMargin)
            *pMargin = RECT{margins.left, margins.top, margins.right, margins.bottom};
        if (pHeader)
            *pHeader = header;
        if (pFooter)
            *pFooter = footer;
    }
    return 0;
}

HRESULT XlsObject::GetHeadFoot(LPSTR pHeader, LPSTR pFooter)
{
    if (const LONG r = NeedsBook())
        return r;
    char header[513] = {}, footer[513] = {};
    GetHeadFootEngine(book_, sheet_, header, footer);
    // Whole 513-byte buffers are copied, so each caller buffer must hold 513 bytes whatever the
    // string's length.
    if (pHeader)
        std::memcpy(pHeader, header, sizeof header);
    if (pFooter)
        std::memcpy(pFooter, footer, sizeof footer);
    return 0;
}

HRESULT XlsObject::GetSheetMode(LONG *GridLine, LONG *BlackWhite, LONG *Draft, LONG *HeadNo, int *Comment,
                                int *Order, int *Center)
{
    if (const LONG r = NeedsBook())
        return r;
    int32_t v[7] = {};
    // The seven values are gathered first, so each null pointer can be skipped on its own.
    GetSheetModeEngine(book_, sheet_, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    if (GridLine)
        *GridLine = v[0];
    if (BlackWhite)
        *BlackWhite = v[1];
    if (Draft)
        *Draft = v[2];
    if (HeadNo)
        *HeadNo = v[3];
    if (Comment)
        *Comment = v[4];
    if (Order)
        *Order = v[5];
    if (Center)
        *Center = v[6];
    return 0;
}

HRESULT XlsObject::GetfMCellCnt(LONG *pVal)
{
    if (const LONG r = NeedsBook())
        return r;
    const int n = GetfMCellCntEngine(book_, sheet_);
    // A negative count from the engine reads as 0, so a caller sizing GetfMCellScope from it asks
    // for nothing.
    if (pVal)
        *pVal = n < 0 ? 0 : n;
    return 0;
}

HRESULT XlsObject::GetfMCellScope(RECT *pVal, LONG cnt)
{
    if (const LONG r = NeedsBook())
        return r;
    // pVal is handed to the engine as cnt EngineRect entries. Nothing is read without both a
    // buffer and a positive count.
    if (pVal && cnt > 0)
        GetfMCellScopeEngine(book_, sheet_, reinterpret_cast<EngineRect *>(pVal), cnt);
    return 0;
}

HRESULT XlsObject::GetBreakCnt(LONG *VCnt, LONG *HCnt)
{
    if (const LONG r = NeedsBook())
        return r;
    int32_t v = 0, h = 0;
    GetBreakCntEngine(book_, sheet_, &v, &h);
    if (VCnt)
        *VCnt = v;
    if (HCnt)
        *HCnt = h;
    return 0;
}

HRESULT XlsObject::GetVBreak(LONG *VBreak, LONG VCnt)
{
    if (const LONG r = NeedsBook())
        return r;
    // The LONG buffer is filled as VCnt int32_t entries. GetHBreak below works the same way.
    if (VBreak && VCnt > 0)
        GetVBreakEngine(book_, sheet_, reinterpret_cast<int32_t *>(VBreak), VCnt);
    return 0;
}

HRESULT XlsObject::GetHBreak(LONG *HBreak, LONG HCnt)
{
    if (const LONG r = NeedsBook())
        return r;
    if (HBreak && HCnt > 0)
        GetHBreakEngine(book_, sheet_, reinterpret_cast<int32_t *>(HBreak), HCnt);
    return 0;
}

HRESULT XlsObject::GetShapeCnt(LONG *pCnt, LONG *pPos)
{
    if (const LONG r = NeedsBook())
        return r;
    int32_t count = 0;
    // The engine's return value is passed back as the position.
    const int position = GetShapeCntEngine(book_, sheet_, &count);
    if (pCnt)
        *pCnt = count;
    if (pPos)
        *pPos = position;
    return 0;
}

HRESULT XlsObject::GetShapeType(LONG *ptype, LONG *pPos)
{
    if (const LONG r = NeedsBook())
        return r;
    // *pPos is both input and output: on entry it is the position to read from, and after the call
    // it holds the position the engine returns next. Without it, nothing is read.
    if (!pPos)
        return 0;
    int32_t type = 0;
    const int next = GetShapeTypeEngine(book_, sheet_, &type, *pPos);
    if (ptype)
        *ptype = type;
    *pPos = next;
    return 0;
}

HRESULT XlsObject::GetShapeData(LONG Pos, LONG *pShape, LONG *pSpPos)
{
    if (const LONG r = NeedsBook())
        return r;
    // Both buffers are needed, and they are filled through ShapeRecord and ShapeAnchor casts.
    if (pShape && pSpPos)
        ReadSheetShapes(book_, sheet_, Pos, reinterpret_cast<ShapeRecord *>(pShape),
                        reinterpret_cast<ShapeAnchor *>(pSpPos));
    return 0;
}

HRESULT XlsObject::GetTextBox(LONG Pos, LONG Pos2, LONG *pTxtBox)
{
    if (const LONG r = NeedsBook())
        return r;
    if (!pTxtBox)
        return E_FAIL;
    // A null buffer, or any nonzero engine result, gives E_FAIL.
    return GetTextBoxEngine(book_, sheet_, Pos, Pos2, reinterpret_cast<TextBoxInfo *>(pTxtBox)) == 0 ? 0
                                                                                                     : E_FAIL;
}

HRESULT XlsObject::GetTextData(LONG Pos, LONG *pTxtData)
{
    if (const LONG r = NeedsBook())
        return r;
    if (pTxtData)
        GetTextDataEngine(book_, sheet_, Pos, reinterpret_cast<TextBoxData *>(pTxtData));
    return 0;
}

// Embedded objects' storages reach the view through the engine directly: this interface has no
// storage object to hand out.
HRESULT XlsObject::GetObjectData(LONG, IStorage **pStorage, LONG)
{
    // The pointer is cleared before the book check, so the caller never keeps a stale storage even
    // when no book is open.
    if (pStorage)
        *pStorage = nullptr;
    return NeedsBook();
}

int XlsObject::GetPalette(std::uint32_t *colours, int count)
{
    if (NeedsBook() != 0)
        return 0;
    // A negative engine result counts as no colours.
    return std::max(GetPaletteEngine(book_, colours, count), 0);
}

int XlsObject::GetDateMode()
{
    if (NeedsBook() != 0)
        return 0;
    // Any engine value other than 1, and the absence of an open book, both read as 0.
    return GetDateModeEngine(book_) == 1 ? 1 : 0;
}

std::vector<std::vector<std::uint8_t>> XlsObject::GetObjectPresentations(LONG Pos, LONG OleFlg)
{
    if (NeedsBook() != 0)
        return {};
    CompoundStorage *storage = nullptr;
    // On any failure the result is an empty list, and no storage is left to release.
    if (GetObjectDataEngine(book_, sheet_, Pos, &storage, OleFlg) != 0 || storage == nullptr)
        return {};
    std::vector<std::vector<std::uint8_t>> streams;
    // The callback captures nothing, so it passes as a plain function. The vector travels through
    // the context pointer, and each stream is copied into its own entry.
    ReadPresentationsEngine(
        storage,
        [](void *context, const std::uint8_t *bytes, std::size_t size) {
            static_cast<std::vector<std::vector<std::uint8_t>> *>(context)->emplace_back(bytes, bytes + size);
        },
        &streams);
    // The storage is released only after every stream has been read and copied out.
    ReleaseObjectStorage(storage);
    return streams;
}

} // namespace sheltra

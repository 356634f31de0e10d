// The other interfaces of the control's library (its children and the bridge), in slot order
// (slots 0-6 are IUnknown and IDispatch). Sheltra.h includes it: a host includes that one.
//
// ANSI texts (LPSTR) are CP932.
#pragma once

#include "engine/control/typelib/SheltraEnums.h"
#include "platform/com/ComTypes.h"
#include "platform/com/HostSite.h"

using LPSTR = char *;
using LPWSTR = OLECHAR *;

// These are declared ahead because IXlsCell and IXlsPage name them before their definitions. Only
// pointers to them appear, so an incomplete type is enough.
struct IXlsAttr;
struct IXlsPageAttr;
struct IXlsCanvas;

// Slots are counted in the vtable: 0-2 are IUnknown and 3-6 are IDispatch, so the first member
// here is slot 7. Members are laid out in declaration order, so moving or inserting one renumbers
// every later slot and breaks any host built against the old order.
struct IXlsStart : IDispatch {
    virtual HRESULT File() = 0;                  // 7
    virtual HRESULT Embed() = 0;                 // 8
    virtual HRESULT Create(VARIANT Version) = 0; // 9
};

struct IXlsCell : IDispatch {
    virtual HRESULT put_ColWidth(double newVal) = 0;  // 7
    virtual HRESULT put_RowHeight(double newVal) = 0; // 8
    // A text (VT_BSTR) that begins with "=" is written as a formula; a text handed by reference
    // (VT_BSTR | VT_BYREF) is always written as text.
    virtual HRESULT put_Value(VARIANT newVal) = 0;      // 9
    // VARIANT_BOOL is the automation boolean: true is VARIANT_TRUE (-1) and false is VARIANT_FALSE
    // (0).
    virtual HRESULT put_Break(VARIANT_BOOL newVal) = 0; // 10
    // Under COM's rule for out pointers, the interface written to *pVal carries a reference that
    // the caller must Release. get_Canvas below hands out its IXlsCanvas the same way.
    virtual HRESULT get_Attr(IXlsAttr **pVal) = 0;      // 11
    virtual HRESULT get_Canvas(IXlsCanvas **pVal) = 0;  // 12
};

struct IXlsAttr : IDispatch {
    // Under COM's rule for in parameters, the caller keeps ownership of the BSTR and frees it
    // after the call. The same holds for put_FontName.
    virtual HRESULT put_Format(BSTR newVal) = 0;                      // 7
    virtual HRESULT put_FontName(BSTR newVal) = 0;                    // 8
    virtual HRESULT put_FontPoint(double newVal) = 0;                 // 9
    // Colours are ENUM_COLOR values from SheltraEnums.h, the same type put_BackColor takes in slot
    // 20.
    virtual HRESULT put_FontColor(ENUM_COLOR newVal) = 0;             // 10
    virtual HRESULT put_FontStyle(ENUM_FONTSTYLE newVal) = 0;         // 11
    virtual HRESULT put_FontULine(ENUM_FONTULINE newVal) = 0;         // 12
    // The six setters in slots 13-18 share ENUM_LINESTYLE, which is also the type put_Box takes in
    // slot 27.
    virtual HRESULT put_LineTop(ENUM_LINESTYLE newVal) = 0;           // 13
    virtual HRESULT put_LineBottom(ENUM_LINESTYLE newVal) = 0;        // 14
    virtual HRESULT put_LineLeft(ENUM_LINESTYLE newVal) = 0;          // 15
    virtual HRESULT put_LineRight(ENUM_LINESTYLE newVal) = 0;         // 16
    virtual HRESULT put_LineLeftUp(ENUM_LINESTYLE newVal) = 0;        // 17
    virtual HRESULT put_LineRightUp(ENUM_LINESTYLE newVal) = 0;       // 18
    virtual HRESULT put_Pattern(ENUM_PATTERN newVal) = 0;             // 19
    virtual HRESULT put_BackColor(ENUM_COLOR newVal) = 0;             // 20
    // Horizontal, vertical and turn placement each have their own enum type. A value of one cannot
    // be passed where another is expected without a cast.
    virtual HRESULT put_PosHorz(ENUM_POSHORZ newVal) = 0;             // 21
    virtual HRESULT put_PosVert(ENUM_POSVERT newVal) = 0;             // 22
    virtual HRESULT put_PosTurn(ENUM_POSTURN newVal) = 0;             // 23
    virtual HRESULT put_OverReturn(VARIANT_BOOL newVal) = 0;          // 24
    virtual HRESULT put_Fit(VARIANT_BOOL newVal) = 0;                 // 25
    virtual HRESULT put_Joint(VARIANT_BOOL newVal) = 0;               // 26
    // This is the only member of the interface with two parameters. Type is a VARIANT, so its
    // signature does not limit which forms a caller may pass.
    virtual HRESULT put_Box(VARIANT Type, ENUM_LINESTYLE newVal) = 0; // 27
};

// PreView (slot 9) and get_IsPrint (slot 11) carry no slot mark of their own. Their numbers follow
// from their places between the marked members.
struct IXlsOut : IDispatch {
    // Cancel and Cancel2 are distinct members at slots 7 and 12, and neither takes a parameter.
    virtual HRESULT Cancel() = 0;                              // 7
    virtual HRESULT File(BSTR FileName, VARIANT FileType) = 0; // 8
    virtual HRESULT PreView(VARIANT x, VARIANT y, VARIANT Width, VARIANT Height) = 0;
    virtual HRESULT DoPrint(VARIANT DocumentName, VARIANT Page, VARIANT Copies) = 0; // 10
    virtual HRESULT get_IsPrint(VARIANT_BOOL *pVal) = 0;
    virtual HRESULT Cancel2() = 0; // 12
};

struct IXlsPage : IDispatch {
    // Both names are BSTRs the caller keeps. get_Attr in slot 9 hands out an IXlsPageAttr with a
    // reference the caller releases.
    virtual HRESULT Begin(BSTR SheetName, BSTR Page) = 0; // 7
    virtual HRESULT End() = 0;                            // 8
    virtual HRESULT get_Attr(IXlsPageAttr **pVal) = 0;    // 9
};

struct IXlsPageAttr : IDispatch {
    // Every argument of Size, Margin, Header and Footer is a VARIANT, so automation callers may
    // pass any variant type. put_Center and put_PageOrder take fixed enum types instead.
    virtual HRESULT Size(VARIANT Orientation, VARIANT Zoom, VARIANT PaperSize) = 0; // 7
    virtual HRESULT Margin(VARIANT Left, VARIANT Right, VARIANT Top, VARIANT Bottom, VARIANT Header,
                           VARIANT Footer) = 0;                                     // 8
    virtual HRESULT Header(VARIANT Left, VARIANT Center, VARIANT Right) = 0;        // 9
    virtual HRESULT Footer(VARIANT Left, VARIANT Center, VARIANT Right) = 0;        // 10
    virtual HRESULT put_Center(ENUM_PAGECENTER newVal) = 0;                         // 11
    virtual HRESULT put_PageOrder(ENUM_PAGEORDER newVal) = 0;                       // 12
    // SizeFree and SizeFree2 take the same two doubles. SizeFree2 adds a paper name as a BSTR in a
    // third parameter, one slot later.
    virtual HRESULT SizeFree(double Width, double Height) = 0;                      // 13
    virtual HRESULT SizeFree2(double Width, double Height, BSTR bstrPaperName) = 0; // 14
};

struct IXlsOption : IDispatch {
    // Each property is a get followed by its put in the next slot, and only the gets carry a slot
    // mark. So put_ExcelMode is 8, put_ViewZoom 10 and put_ViewPage 12.
    virtual HRESULT get_ExcelMode(VARIANT_BOOL *pVal) = 0; // 7
    virtual HRESULT put_ExcelMode(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ViewZoom(ENUM_ZOOMMODE *pVal) = 0; // 9
    virtual HRESULT put_ViewZoom(ENUM_ZOOMMODE newVal) = 0;
    virtual HRESULT get_ViewPage(LONG *pVal) = 0; // 11
    virtual HRESULT put_ViewPage(LONG newVal) = 0;
    // This getter also takes inputs: DialogMode and PrinterName go in and the answer comes back in
    // *pVal. It has no put partner, so from CanvasScale on the gets fall on even slots (14, 16,
    // and so on up to 38) and the last put, put_ViewMinimizeBox, is slot 39.
    virtual HRESULT get_SetPrinter(VARIANT_BOOL DialogMode, VARIANT PrinterName,
                                   VARIANT_BOOL *pVal) = 0;    // 13
    virtual HRESULT get_CanvasScale(ENUM_SCALEMODE *pVal) = 0; // 14
    virtual HRESULT put_CanvasScale(ENUM_SCALEMODE newVal) = 0;
    virtual HRESULT get_DspInvalidArea(VARIANT_BOOL *pVal) = 0; // 16
    virtual HRESULT put_DspInvalidArea(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_DspMarginArea(VARIANT_BOOL *pVal) = 0; // 18
    virtual HRESULT put_DspMarginArea(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ProgressDialog(VARIANT_BOOL *pVal) = 0; // 20
    virtual HRESULT put_ProgressDialog(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_OverFit(VARIANT_BOOL *pVal) = 0; // 22
    virtual HRESULT put_OverFit(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_DoubleMode(VARIANT_BOOL *pVal) = 0; // 24
    virtual HRESULT put_DoubleMode(VARIANT_BOOL newVal) = 0;
    // Text properties pass BSTRs under COM's rules. The get returns a new string that the caller
    // frees with SysFreeString, and the put only borrows the caller's string.
    virtual HRESULT get_ViewCaption(BSTR *pVal) = 0; // 26
    virtual HRESULT put_ViewCaption(BSTR newVal) = 0;
    virtual HRESULT get_ViewSaveEnable(VARIANT_BOOL *pVal) = 0; // 28
    virtual HRESULT put_ViewSaveEnable(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ViewPrintEnable(VARIANT_BOOL *pVal) = 0; // 30
    virtual HRESULT put_ViewPrintEnable(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_SaveName(BSTR *pVal) = 0; // 32
    virtual HRESULT put_SaveName(BSTR newVal) = 0;
    // These are typed with enums from SheltraEnums.h, whereas IXlsView's members of the same names
    // take plain LONG.
    virtual HRESULT get_SaveVersion(ENUM_VERSION *pVal) = 0; // 34
    virtual HRESULT put_SaveVersion(ENUM_VERSION newVal) = 0;
    virtual HRESULT get_PrintType(ENUM_PRINTTYPE *pVal) = 0; // 36
    virtual HRESULT put_PrintType(ENUM_PRINTTYPE newVal) = 0;
    virtual HRESULT get_ViewMinimizeBox(VARIANT_BOOL *pVal) = 0; // 38
    virtual HRESULT put_ViewMinimizeBox(VARIANT_BOOL newVal) = 0;
};

struct IXlsPrinter : IDispatch {
    // Three get/put pairs fill slots 7-12, each typed by its own enum. IXlsView has members of the
    // same names taking LONG in slots 22-27.
    virtual HRESULT get_PrintQuality(ENUM_PRINTQUALITY *pVal) = 0; // 7
    virtual HRESULT put_PrintQuality(ENUM_PRINTQUALITY newVal) = 0;
    virtual HRESULT get_ColorMode(ENUM_COLORMODE *pVal) = 0; // 9
    virtual HRESULT put_ColorMode(ENUM_COLORMODE newVal) = 0;
    virtual HRESULT get_Duplex(ENUM_DUPLEX *pVal) = 0; // 11
    virtual HRESULT put_Duplex(ENUM_DUPLEX newVal) = 0;
};

// The template keeper's interface: texts in and out as ANSI, so the vtable only.
struct IXlsSave : IDispatch {
    // flnm is a plain char pointer to CP932 text, and no length travels with it, so the text must
    // be zero-terminated.
    virtual HRESULT SaveName(LPSTR flnm) = 0;      // 7
    // val is a buffer the callee writes into, and no size travels with it, so the caller's buffer
    // has to be large enough.
    virtual HRESULT GetPersistName(LPSTR val) = 0; // 8
};

// The Excel side of the bridge (class XlsFromVBA).
struct IXlsFromVBA : IDispatch {
    // This is the only put here that takes a handle. The other puts (slots 16, 17 and 21) take
    // counts or an error type.
    virtual HRESULT put_Handle(HANDLE_PTR newVal) = 0;        // 7
    // cnt1 goes in by value and each name comes back as a new BSTR that the caller frees.
    virtual HRESULT get_FileName(LONG cnt1, BSTR *pVal) = 0;  // 8
    virtual HRESULT get_SheetName(LONG cnt1, BSTR *pVal) = 0; // 9
    virtual HRESULT get_SaveName(BSTR *pVal) = 0;             // 10
    // The two counts go in by value. The answer comes back through six separate out pointers plus
    // the VARIANT_BOOL, all supplied by the caller.
    virtual HRESULT get_SetClipBoad(LONG cnt1, LONG cnt2, LONG *x, LONG *y, double *xOff, double *yOff,
                                    double *w, double *h, VARIANT_BOOL *pVal) = 0; // 11
    virtual HRESULT Abort() = 0;                                                   // 12
    virtual HRESULT Idoling() = 0;                                                 // 13
    virtual HRESULT get_PrinterName(BSTR *pVal) = 0;                               // 14
    // cnt1 is passed by value but cnt2 by pointer, like StartNo, From, To and Copies, so the
    // callee can write it. The success flag comes last, in *pVal.
    virtual HRESULT get_PrintPage(LONG cnt1, LONG *cnt2, LONG *StartNo, LONG *From, LONG *To, LONG *Copies,
                                  VARIANT_BOOL *pVal) = 0; // 15
    virtual HRESULT put_FileCnt(LONG newVal) = 0;          // 16
    virtual HRESULT put_PageCnt(LONG newVal) = 0;          // 17
    virtual HRESULT SetHook(VARIANT_BOOL newVal) = 0;      // 18
    // get_FileType and get_SaveType both answer ENUM_FILETYPE, in neighbouring slots 19 and 20.
    virtual HRESULT get_FileType(ENUM_FILETYPE *pVal) = 0; // 19
    virtual HRESULT get_SaveType(ENUM_FILETYPE *pVal) = 0; // 20
    virtual HRESULT put_Error(ENUM_ERRORTYPE newVal) = 0;  // 21
    virtual HRESULT GetToolbarImage() = 0;                 // 22
    // The six BSTR outputs are one per header and footer position, each a new string the caller
    // frees. lCount comes last, by value.
    virtual HRESULT HeadFoot(BSTR *lpLeftHeader, BSTR *lpCenterHeader, BSTR *lpRightHeader,
                             BSTR *lpLeftFooter, BSTR *lpCenterFooter, BSTR *lpRightFooter,
                             LONG lCount) = 0; // 23
};

// The view: methods with explicit outputs (no property syntax); window handles and ANSI texts
// make several of them reachable through the vtable only.
struct CanvasItem;

// The view takes its flags as LONG rather than VARIANT_BOOL, unlike IXlsOption's properties. Get
// and Set order is not uniform: slots 17-27 read before writing, while 13-14 and 28-39 write
// before reading. An implementation or vtable caller must copy the order exactly.
struct IXlsView : IDispatch {
    // hwnd is a pointer-sized window handle. ViewDialog adds a position and size before it.
    virtual HRESULT ViewWindow(LONG Zoom, HANDLE_PTR hwnd) = 0;                                          // 7
    virtual HRESULT ViewDialog(LONG Zoom, LONG x, LONG y, LONG Width, LONG Height, HANDLE_PTR hwnd) = 0; // 8
    // ViewPrint takes its document name and page as CP932 char pointers but its copy count as
    // LONG. IXlsOut::DoPrint takes all three as VARIANTs.
    virtual HRESULT ViewPrint(LPSTR DocumentName, LPSTR Page, LONG Copies) = 0;                          // 9
    virtual HRESULT SetZoom(LONG newVal) = 0;                                                            // 10
    virtual HRESULT SetPage(LONG newVal) = 0;                                                            // 11
    virtual HRESULT GetPage(LONG *pVal) = 0;                                                             // 12
    virtual HRESULT SetCaption(BSTR newVal) = 0;                                                         // 13
    virtual HRESULT GetCaption(BSTR *pVal) = 0;                                                          // 14
    virtual HRESULT GetAllPage(LONG *pVal) = 0;                                                          // 15
    virtual HRESULT SetPrinter(LPSTR PrinterName, LONG flg) = 0;                                         // 16
    virtual HRESULT GetDspInvalidArea(LONG *pVal) = 0;                                                   // 17
    virtual HRESULT PutDspInvalidArea(LONG newVal) = 0;                                                  // 18
    virtual HRESULT GetDspMarginArea(LONG *pVal) = 0;                                                    // 19
    virtual HRESULT PutDspMarginArea(LONG newVal) = 0;                                                   // 20
    // CanvasItem is declared above only by name, so this header neither shows nor needs its
    // layout.
    virtual HRESULT PutCanvasData(CanvasItem *pdat) = 0;                                                 // 21
    virtual HRESULT GetPrintQuality(LONG *pVal) = 0;                                                     // 22
    virtual HRESULT SetPrintQuality(LONG newVal) = 0;                                                    // 23
    virtual HRESULT GetColorMode(LONG *pVal) = 0;                                                        // 24
    virtual HRESULT SetColorMode(LONG newVal) = 0;                                                       // 25
    virtual HRESULT GetDuplex(LONG *pVal) = 0;                                                           // 26
    virtual HRESULT SetDuplex(LONG newVal) = 0;                                                          // 27
    virtual HRESULT SetSaveEnable(LONG newVal) = 0;                                                      // 28
    virtual HRESULT GetSaveEnable(LONG *pVal) = 0;                                                       // 29
    virtual HRESULT SetPrintEnable(LONG newVal) = 0;                                                     // 30
    virtual HRESULT GetPrintEnable(LONG *pVal) = 0;                                                      // 31
    virtual HRESULT SetSaveName(BSTR newVal) = 0;                                                        // 32
    virtual HRESULT GetSaveName(BSTR *pVal) = 0;                                                         // 33
    virtual HRESULT SetSaveVersion(LONG newVal) = 0;                                                     // 34
    virtual HRESULT GetSaveVersion(LONG *pVal) = 0;                                                      // 35
    virtual HRESULT SetPrintType(LONG newVal) = 0;                                                       // 36
    virtual HRESULT GetPrintType(LONG *pVal) = 0;                                                        // 37
    virtual HRESULT SetViewMinimizeBox(LONG newVal) = 0;                                                 // 38
    virtual HRESULT GetViewMinimizeBox(LONG *pVal) = 0;                                                  // 39
    // The printer name is written into the caller's char buffer, and no size is passed with it.
    virtual HRESULT GetPrinterName(LPSTR lpszPrinterName) = 0;                                           // 40
};

// The workbook facade. Its dispatch identifiers are the automatic ones, 0x60020000 upwards
// in slot order. Texts are ANSI buffers and several outputs are arrays or records, so those
// members are reached through the vtable only.
struct IStorage;

// Cell, in slot 7, is the first member and has dispatch identifier 0x60020000.
struct IXlsObject : IDispatch {
    virtual HRESULT Cell(LPSTR Cell, LONG x, LONG y) = 0;                                           // 7
    virtual HRESULT Pos(LONG Sx, LONG Sy, LONG Ex, LONG Ey) = 0;                                    // 8
    virtual HRESULT GetCurrentPos(LONG *px, LONG *py) = 0;                                          // 9
    // The book members take file names as CP932 char pointers. CreateBook adds Ver and SheetMax,
    // and OpenBook adds OverlayName.
    virtual HRESULT CreateBook(LPSTR FileName, LONG Ver, LONG SheetMax) = 0;                        // 10
    virtual HRESULT ReadBook(LPSTR FileName) = 0;                                                   // 11
    virtual HRESULT OpenBook(LPSTR FileName, LPSTR OverlayName) = 0;                                // 12
    virtual HRESULT CloseBook(LONG flg) = 0;                                                        // 13
    virtual HRESULT GetVersion(LONG *pVal) = 0;                                                     // 14
    virtual HRESULT SetPageMode2(LONG Orientation, LONG Scale, LONG PaperSize, LONG PageStart) = 0; // 15
    virtual HRESULT SetMargin2(LONG Left, LONG Right, LONG Top, LONG Bottom, LONG Header,
                               LONG Footer) = 0;                                            // 16
    virtual HRESULT SetPrintCenter(LONG Center) = 0;                                        // 17
    virtual HRESULT SetHeaderFooter(LPSTR Left, LPSTR Center, LPSTR Right, LONG nMode) = 0; // 18
    virtual HRESULT SetSheetMode(LONG GridLine, LONG BlackWhite, LONG Draft, LONG HeadNo, LONG Comment,
                                 LONG Order) = 0;                          // 19
    // GetErrorNo and SetErrorNo in slots 20 and 21 read and write one LONG error number.
    virtual HRESULT GetErrorNo(LONG *val) = 0;                             // 20
    virtual HRESULT SetErrorNo(LONG val) = 0;                              // 21
    // GetErrorMessage, GetSheetName, GetFormat and GetReadBin pass a text buffer together with its
    // size as an int. GetHeadFoot and GetPaperSize pass bare char pointers with no size.
    virtual HRESULT GetErrorMessage(LPSTR str, int strsize) = 0;           // 22
    virtual HRESULT PutColWidth(double val) = 0;                           // 23
    virtual HRESULT PutRowHeight(double val) = 0;                          // 24
    // PutValue is the only setter of the facade that takes a VARIANT. The others take LONG, double
    // or a char pointer.
    virtual HRESULT PutValue(VARIANT val) = 0;                             // 25
    // The attribute setters repeat IXlsAttr's order shifted by 19: PutFormat at 26 matches
    // put_Format at 7, and PutJoint at 45 matches put_Joint at 26. PutBreak at 46 comes in
    // between, so PutBox lands at 47, 20 after put_Box. Values that are enums there are LONG here.
    virtual HRESULT PutFormat(LPSTR val) = 0;                              // 26
    virtual HRESULT PutFontName(LPSTR val) = 0;                            // 27
    virtual HRESULT PutFontPoint(double val) = 0;                          // 28
    virtual HRESULT PutFontColor(LONG val) = 0;                            // 29
    virtual HRESULT PutFontStyle(LONG val) = 0;                            // 30
    virtual HRESULT PutFontULine(LONG val) = 0;                            // 31
    virtual HRESULT PutLineTop(LONG val) = 0;                              // 32
    virtual HRESULT PutLineBottom(LONG val) = 0;                           // 33
    virtual HRESULT PutLineLeft(LONG val) = 0;                             // 34
    virtual HRESULT PutLineRight(LONG val) = 0;                            // 35
    virtual HRESULT PutLineLeftUp(LONG val) = 0;                           // 36
    virtual HRESULT PutLineRightUp(LONG val) = 0;                          // 37
    virtual HRESULT PutPattern(LONG val) = 0;                              // 38
    virtual HRESULT PutBackColor(LONG val) = 0;                            // 39
    virtual HRESULT PutPosHorz(LONG val) = 0;                              // 40
    virtual HRESULT PutPosVert(LONG val) = 0;                              // 41
    virtual HRESULT PutPosTurn(LONG val) = 0;                              // 42
    virtual HRESULT PutOverReturn(LONG val) = 0;                           // 43
    virtual HRESULT PutFit(LONG val) = 0;                                  // 44
    virtual HRESULT PutJoint(LONG val) = 0;                                // 45
    virtual HRESULT PutBreak(LONG val) = 0;                                // 46
    virtual HRESULT PutBox(LONG BoxType, LONG LineStyle) = 0;              // 47
    virtual HRESULT GetSheetName(int sno, LPSTR pstr, int strsize) = 0;    // 48
    virtual HRESULT DelSheet(LONG SheetNo, LONG SheetCnt) = 0;             // 49
    virtual HRESULT PutSheetName(LPSTR SheetName) = 0;                     // 50
    // GetAttrCnt answers three counts through int pointers. GetColWidth, GetRowHeight, GetFont,
    // GetAttr and GetFormat each take an int index by value.
    virtual HRESULT GetAttrCnt(int *xfCnt, int *FmtCnt, int *FontCnt) = 0; // 51
    virtual HRESULT SheetNo(LONG SheetNo) = 0;                             // 52
    virtual HRESULT GetMaxData(LONG *px, LONG *py) = 0;                    // 53
    // GetColWidth answers an int, while GetRowHeight in the next slot answers a double.
    virtual HRESULT GetColWidth(int col, int *val) = 0;                    // 54
    virtual HRESULT GetRowHeight(int row, double *val) = 0;                // 55
    virtual HRESULT GetFont(int FontNo, LPSTR pstr, int strlen, double *ppoint, int *col, int *styl,
                            int *uls) = 0;              // 56
    virtual HRESULT GetAttr(int xfno, LONG *pattr) = 0; // 57
    // Apart from strsize, poffset is the only parameter of GetReadBin passed by value; all the
    // others are pointers.
    virtual HRESULT GetReadBin(int *px, int *py, int *pxfno, LPSTR pstr, int strsize, int *ptype,
                               double *pdbl, LONG *plong, LONG poffset, LONG *val) = 0;         // 58
    virtual HRESULT GetFormat(int FmtNo, LPSTR pstr, int strsize) = 0;                          // 59
    // GetPageMode fills a RECT, while GetPageMode2 in the next slot answers three ints instead.
    virtual HRESULT GetPageMode(int *nPsize, int *nScale, int *nOpt, RECT *pRect) = 0;          // 60
    virtual HRESULT GetPageMode2(int *nPsize, int *nScale, int *nOrientation) = 0;              // 61
    virtual HRESULT GetPaperSize(LONG *PaperLength, LONG *PaperWidth, LPSTR lpszPaperName) = 0; // 62
    virtual HRESULT SetPaperSize(LONG PaperLength, LONG PaperWidth, LPSTR lpszPaperName,
                                 LPSTR lpszPrinterName) = 0;                      // 63
    // GetfMCellCnt gives a count that GetfMCellScope takes as cnt beside its RECT pointer.
    // GetBreakCnt likewise reports VCnt and HCnt, the names of the count parameters of GetVBreak
    // and GetHBreak.
    virtual HRESULT GetfMCellCnt(LONG *pVal) = 0;                                 // 64
    virtual HRESULT GetfMCellScope(RECT *pVal, LONG cnt) = 0;                     // 65
    virtual HRESULT GetBreakCnt(LONG *VCnt, LONG *HCnt) = 0;                      // 66
    virtual HRESULT GetVBreak(LONG *VBreak, LONG VCnt) = 0;                       // 67
    virtual HRESULT GetHBreak(LONG *HBreak, LONG HCnt) = 0;                       // 68
    virtual HRESULT GetSheetNo(LPSTR SheetName, LONG *pVal) = 0;                  // 69
    virtual HRESULT GetHeadFoot(LPSTR pHeader, LPSTR pFooter) = 0;                // 70
    // GetMargin splits its output over a RECT and two SHORTs, while SetMargin2 in slot 16 takes
    // six LONGs.
    virtual HRESULT GetMargin(RECT *pMargin, SHORT *pHeader, SHORT *pFooter) = 0; // 71
    virtual HRESULT GetSheetMode(LONG *GridLine, LONG *BlackWhite, LONG *Draft, LONG *HeadNo, int *Comment,
                                 int *Order, int *Center) = 0;                     // 72
    // GetShapeCnt and GetShapeType both answer through a second pointer, pPos. The shape, text box
    // and text members that follow take Pos by value.
    virtual HRESULT GetShapeCnt(LONG *pCnt, LONG *pPos) = 0;                       // 73
    virtual HRESULT GetShapeType(LONG *ptype, LONG *pPos) = 0;                     // 74
    virtual HRESULT GetShapeData(LONG Pos, LONG *pShape, LONG *pSpPos) = 0;        // 75
    virtual HRESULT GetTextBox(LONG Pos, LONG Pos2, LONG *pTxtBox) = 0;            // 76
    virtual HRESULT GetTextData(LONG Pos, LONG *pTxtData) = 0;                     // 77
    // IStorage is declared above only by name, so this header does not depend on its definition.
    // Under COM's rule, the storage written to *pStorage carries a reference the caller releases.
    virtual HRESULT GetObjectData(LONG Pos, IStorage **pStorage, LONG OleFlg) = 0; // 78
    virtual HRESULT GetColXfNo(LONG col, LONG *pVal) = 0;                          // 79
};

// The canvas: drawing members take their settings as optional VARIANTs; the picture-file
// members serve the view only (its FileStream travels as an untyped pointer).
struct IXlsCanvas : IDispatch {
    // Draw takes the object to draw as an IDispatch followed by seven VARIANTs, so automation
    // callers may pass each setting in any variant type.
    virtual HRESULT Draw(IDispatch *pObj, VARIANT x, VARIANT y, VARIANT Width, VARIANT Height, VARIANT Bottom,
                         VARIANT RepeatX, VARIANT RepeatY) = 0;    // 7
    // MoveTo and LineTo take the point as doubles and the rest as VARIANTs. LineTo alone adds
    // style, weight and both colours.
    virtual HRESULT MoveTo(double x, double y, VARIANT Arrow) = 0; // 8
    virtual HRESULT LineTo(double x, double y, VARIANT Style, VARIANT Weight, VARIANT ForeColor,
                           VARIANT BackColor, VARIANT Arrow) = 0;                           // 9
    virtual HRESULT FillColor(VARIANT Color, VARIANT Translucence) = 0;                     // 10
    virtual HRESULT FillPattern(VARIANT Pattern, VARIANT ForeColor, VARIANT BackColor) = 0; // 11
    virtual HRESULT FillTexture(VARIANT Texture) = 0;                                       // 12
    virtual HRESULT FillGradation(VARIANT Type, VARIANT Color1, VARIANT Color2) = 0;        // 13
    // TextOut places text at x and y. TextOut2 in slot 16 has the same font and colour settings
    // but no coordinates, and TextRect in slot 15 has a rectangle but no text.
    virtual HRESULT TextOut(double x, double y, BSTR Text, VARIANT FontName, VARIANT FontPoint,
                            VARIANT FontStyle, VARIANT UnderLine, VARIANT Color) = 0; // 14
    virtual HRESULT TextRect(double x, double y, double Width, double Height, VARIANT Horz, VARIANT Vert,
                             VARIANT Orientation, VARIANT Fit) = 0; // 15
    virtual HRESULT TextOut2(BSTR Text, VARIANT FontName, VARIANT FontPoint, VARIANT FontStyle,
                             VARIANT UnderLine, VARIANT Color) = 0; // 16
    virtual HRESULT Shape(double x, double y, double Width, double Height, VARIANT ShapeType,
                          VARIANT LineStyle, VARIANT LineWeight, VARIANT LineForeColor, VARIANT LineBackColor,
                          VARIANT Angle, VARIANT Point) = 0;                  // 17
    // SetScaleMode and GetScaleMode use plain LONG, whereas IXlsOption's CanvasScale uses
    // ENUM_SCALEMODE.
    virtual HRESULT SetScaleMode(LONG val) = 0;                               // 18
    virtual HRESULT GetScaleMode(LONG *pVal) = 0;                             // 19
    // WriteData takes a CanvasItem pointer and ReadData a pointer to one, so ReadData can hand
    // back an item. Both take the offset through a pointer, so the callee can write a new offset
    // for the next call.
    virtual HRESULT WriteData(CanvasItem *pdat, LONG *poff, void *pfile) = 0; // 20
    virtual HRESULT ReadData(CanvasItem **pdat, LONG *poff, void *pfile) = 0; // 21
    // Initialize holds the last slot, 22. A member declared anywhere before it would renumber it
    // and every member after the insertion point.
    virtual HRESULT Initialize() = 0;                                         // 22
};

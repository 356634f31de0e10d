/*
 * Builds the dispatch table of each child interface a host reaches from the control. For every
 * member it records a position, a dispatch id, the name GetIDsOfNames matches, whether the member
 * is a method, a property get or a property put, a flag, its parameters with their variant types
 * and flags, and the adapter that calls the C++ member. Each table is a function-local static: it
 * is built on the first call and then returned by reference for the rest of the program, so every
 * caller shares one copy. In every table the positions start at 7 and rise by one, while the
 * dispatch ids are a separate sequence that need not follow them.
 */
#include "engine/control/InterfaceTables.h"

namespace sheltra
{

namespace
{

// These are the flags of the last parameter of each property get below. The parameter is an out
// pointer that also stands as the call's return value, so reading the property yields whatever the
// member writes there.
constexpr unsigned RetOut = ParamOut | ParamRetval;
constexpr VARTYPE Ref(VARTYPE vt)
{
    // Adds VT_BYREF to a type, as every out pointer in these tables needs. For example,
    // Ref(VT_BOOL) is VT_BOOL | VT_BYREF.
    return static_cast<VARTYPE>(vt | VT_BYREF);
}
// Short names that keep each entry on one line: M is a method, G a property get and P a property
// put.
constexpr MemberKind M = MemberKind::Method, G = MemberKind::Get, P = MemberKind::Put;

} // namespace

// Like every table function below, this builds its table once and hands out the same object on
// every later call.
const InterfaceInfo &IXlsStartTable()
{
    using I = IXlsStart;
    // Three methods with dispatch ids 500 to 502. Only Create takes an argument, and its Version
    // argument is marked optional, so it may be left out.
    static const InterfaceInfo table{
        "IXlsStart",
        IID_IXlsStart,
        false,
        {
            {7, 500, "File", M, false, {}, Invoke<&I::File>()},
            {8, 501, "Embed", M, false, {}, Invoke<&I::Embed>()},
            {9, 502, "Create", M, false, {{"Version", VT_VARIANT, ParamOptional}}, Invoke<&I::Create>()},
        }};
    // The reference stays valid after the function returns because the table it names is static.
    return table;
}

const InterfaceInfo &IXlsCellTable()
{
    using I = IXlsCell;
    // Every entry except the two gets is a put of one argument. Attr and Canvas each return an
    // IDispatch through a by-reference out parameter. The ids do not track the positions here:
    // Break sits at position 10 with id 405, while the two gets after it have 403 and 404.
    static const InterfaceInfo table{
        "IXlsCell",
        IID_IXlsCell,
        false,
        {
            {7, 400, "ColWidth", P, false, {{"newVal", VT_R8}}, Invoke<&I::put_ColWidth>()},
            {8, 401, "RowHeight", P, false, {{"newVal", VT_R8}}, Invoke<&I::put_RowHeight>()},
            {9, 402, "Value", P, false, {{"newVal", VT_VARIANT}}, Invoke<&I::put_Value>()},
            {10, 405, "Break", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_Break>()},
            {11, 403, "Attr", G, false, {{"pVal", Ref(VT_DISPATCH), RetOut}}, Invoke<&I::get_Attr>()},
            {12, 404, "Canvas", G, false, {{"pVal", Ref(VT_DISPATCH), RetOut}}, Invoke<&I::get_Canvas>()},
        }};
    return table;
}

const InterfaceInfo &IXlsAttrTable()
{
    using I = IXlsAttr;
    // Put-only properties with ids 600 to 620, in step with positions 7 to 27. Most take a VT_I4,
    // and a few take a VT_R8, VT_BSTR or VT_BOOL. Box alone takes two arguments: an optional Type
    // comes before newVal, the value being put.
    static const InterfaceInfo table{
        "IXlsAttr",
        IID_IXlsAttr,
        false,
        {
            {7, 600, "Format", P, false, {{"newVal", VT_BSTR}}, Invoke<&I::put_Format>()},
            {8, 601, "FontName", P, false, {{"newVal", VT_BSTR}}, Invoke<&I::put_FontName>()},
            {9, 602, "FontPoint", P, false, {{"newVal", VT_R8}}, Invoke<&I::put_FontPoint>()},
            {10, 603, "FontColor", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_FontColor>()},
            {11, 604, "FontStyle", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_FontStyle>()},
            {12, 605, "FontULine", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_FontULine>()},
            {13, 606, "LineTop", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_LineTop>()},
            {14, 607, "LineBottom", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_LineBottom>()},
            {15, 608, "LineLeft", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_LineLeft>()},
            {16, 609, "LineRight", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_LineRight>()},
            {17, 610, "LineLeftUp", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_LineLeftUp>()},
            {18, 611, "LineRightUp", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_LineRightUp>()},
            {19, 612, "Pattern", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_Pattern>()},
            {20, 613, "BackColor", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_BackColor>()},
            {21, 614, "PosHorz", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_PosHorz>()},
            {22, 615, "PosVert", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_PosVert>()},
            {23, 616, "PosTurn", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_PosTurn>()},
            {24, 617, "OverReturn", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_OverReturn>()},
            {25, 618, "Fit", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_Fit>()},
            {26, 619, "Joint", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_Joint>()},
            {27,
             620,
             "Box",
             P,
             false,
             {{"Type", VT_VARIANT, ParamOptional}, {"newVal", VT_I4}},
             Invoke<&I::put_Box>()},
        }};
    return table;
}

const InterfaceInfo &IXlsOutTable()
{
    using I = IXlsOut;
    // Ids 200 to 205 run in step with the positions. IsPrint is the only get. File needs FileName
    // but may leave out FileType. All four placement arguments of PreView and all three of DoPrint
    // are optional VARIANTs, so each may be left out.
    static const InterfaceInfo table{
        "IXlsOut",
        IID_IXlsOut,
        false,
        {
            {7, 200, "Cancel", M, false, {}, Invoke<&I::Cancel>()},
            {8,
             201,
             "File",
             M,
             false,
             {{"FileName", VT_BSTR}, {"FileType", VT_VARIANT, ParamOptional}},
             Invoke<&I::File>()},
            {9,
             202,
             "PreView",
             M,
             false,
             {{"x", VT_VARIANT, ParamOptional},
              {"y", VT_VARIANT, ParamOptional},
              {"Width", VT_VARIANT, ParamOptional},
              {"Height", VT_VARIANT, ParamOptional}},
             Invoke<&I::PreView>()},
            {10,
             203,
             "DoPrint",
             M,
             false,
             {{"DocumentName", VT_VARIANT, ParamOptional},
              {"Page", VT_VARIANT, ParamOptional},
              {"Copies", VT_VARIANT, ParamOptional}},
             Invoke<&I::DoPrint>()},
            {11, 204, "IsPrint", G, false, {{"pVal", Ref(VT_BOOL), RetOut}}, Invoke<&I::get_IsPrint>()},
            {12, 205, "Cancel2", M, false, {}, Invoke<&I::Cancel2>()},
        }};
    return table;
}

const InterfaceInfo &IXlsPageTable()
{
    using I = IXlsPage;
    // Begin takes two strings, a sheet name and a page, and End takes none. Attr returns an
    // IDispatch through its out parameter, as the Attr of IXlsCell does.
    static const InterfaceInfo table{
        "IXlsPage",
        IID_IXlsPage,
        false,
        {
            {7, 700, "Begin", M, false, {{"SheetName", VT_BSTR}, {"Page", VT_BSTR}}, Invoke<&I::Begin>()},
            {8, 701, "End", M, false, {}, Invoke<&I::End>()},
            {9, 702, "Attr", G, false, {{"pVal", Ref(VT_DISPATCH), RetOut}}, Invoke<&I::get_Attr>()},
        }};
    return table;
}

const InterfaceInfo &IXlsPageAttrTable()
{
    using I = IXlsPageAttr;
    // Size, Margin, Header and Footer take only optional VARIANTs. The ids do not follow the
    // positions here: Center has 802 but sits at position 11, after Header (803) and Footer (804)
    // at 9 and 10. SizeFree takes two VT_R8 sizes, and SizeFree2 adds a paper name string after
    // them.
    static const InterfaceInfo table{
        "IXlsPageAttr",
        IID_IXlsPageAttr,
        false,
        {
            {7,
             800,
             "Size",
             M,
             false,
             {{"Orientation", VT_VARIANT, ParamOptional},
              {"Zoom", VT_VARIANT, ParamOptional},
              {"PaperSize", VT_VARIANT, ParamOptional}},
             Invoke<&I::Size>()},
            {8,
             801,
             "Margin",
             M,
             false,
             {{"Left", VT_VARIANT, ParamOptional},
              {"Right", VT_VARIANT, ParamOptional},
              {"Top", VT_VARIANT, ParamOptional},
              {"Bottom", VT_VARIANT, ParamOptional},
              {"Header", VT_VARIANT, ParamOptional},
              {"Footer", VT_VARIANT, ParamOptional}},
             Invoke<&I::Margin>()},
            {9,
             803,
             "Header",
             M,
             false,
             {{"Left", VT_VARIANT, ParamOptional},
              {"Center", VT_VARIANT, ParamOptional},
              {"Right", VT_VARIANT, ParamOptional}},
             Invoke<&I::Header>()},
            {10,
             804,
             "Footer",
             M,
             false,
             {{"Left", VT_VARIANT, ParamOptional},
              {"Center", VT_VARIANT, ParamOptional},
              {"Right", VT_VARIANT, ParamOptional}},
             Invoke<&I::Footer>()},
            {11, 802, "Center", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_Center>()},
            {12, 805, "PageOrder", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_PageOrder>()},
            {13, 806, "SizeFree", M, false, {{"Width", VT_R8}, {"Height", VT_R8}}, Invoke<&I::SizeFree>()},
            {14,
             807,
             "SizeFree2",
             M,
             false,
             {{"Width", VT_R8}, {"Height", VT_R8}, {"bstrPaperName", VT_BSTR}},
             Invoke<&I::SizeFree2>()},
        }};
    return table;
}

const InterfaceInfo &IXlsOptionTable()
{
    using I = IXlsOption;
    // Most properties here come as a pair: a get and a put at adjacent positions that share one
    // dispatch id and are told apart only by their kind. For example, ExcelMode has id 300 at both
    // position 7 and position 8. SetPrinter is a get with no matching put, and unlike the other
    // gets it takes arguments before its result: a required DialogMode flag and an optional
    // PrinterName.
    static const InterfaceInfo table{
        "IXlsOption",
        IID_IXlsOption,
        false,
        {
            {7, 300, "ExcelMode", G, false, {{"pVal", Ref(VT_BOOL), RetOut}}, Invoke<&I::get_ExcelMode>()},
            {8, 300, "ExcelMode", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_ExcelMode>()},
            {9, 301, "ViewZoom", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_ViewZoom>()},
            {10, 301, "ViewZoom", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_ViewZoom>()},
            {11, 302, "ViewPage", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_ViewPage>()},
            {12, 302, "ViewPage", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_ViewPage>()},
            {13,
             303,
             "SetPrinter",
             G,
             false,
             {{"DialogMode", VT_BOOL},
              {"PrinterName", VT_VARIANT, ParamOptional},
              {"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_SetPrinter>()},
            {14, 304, "CanvasScale", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_CanvasScale>()},
            {15, 304, "CanvasScale", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_CanvasScale>()},
            {16,
             305,
             "DspInvalidArea",
             G,
             false,
             {{"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_DspInvalidArea>()},
            {17, 305, "DspInvalidArea", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_DspInvalidArea>()},
            {18,
             306,
             "DspMarginArea",
             G,
             false,
             {{"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_DspMarginArea>()},
            {19, 306, "DspMarginArea", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_DspMarginArea>()},
            {20,
             307,
             "ProgressDialog",
             G,
             false,
             {{"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_ProgressDialog>()},
            {21, 307, "ProgressDialog", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_ProgressDialog>()},
            {22, 308, "OverFit", G, false, {{"pVal", Ref(VT_BOOL), RetOut}}, Invoke<&I::get_OverFit>()},
            {23, 308, "OverFit", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_OverFit>()},
            {24, 309, "DoubleMode", G, false, {{"pVal", Ref(VT_BOOL), RetOut}}, Invoke<&I::get_DoubleMode>()},
            {25, 309, "DoubleMode", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_DoubleMode>()},
            {26,
             310,
             "ViewCaption",
             G,
             false,
             {{"pVal", Ref(VT_BSTR), RetOut}},
             Invoke<&I::get_ViewCaption>()},
            {27, 310, "ViewCaption", P, false, {{"newVal", VT_BSTR}}, Invoke<&I::put_ViewCaption>()},
            {28,
             311,
             "ViewSaveEnable",
             G,
             false,
             {{"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_ViewSaveEnable>()},
            {29, 311, "ViewSaveEnable", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_ViewSaveEnable>()},
            {30,
             312,
             "ViewPrintEnable",
             G,
             false,
             {{"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_ViewPrintEnable>()},
            {31, 312, "ViewPrintEnable", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_ViewPrintEnable>()},
            {32, 313, "SaveName", G, false, {{"pVal", Ref(VT_BSTR), RetOut}}, Invoke<&I::get_SaveName>()},
            {33, 313, "SaveName", P, false, {{"newVal", VT_BSTR}}, Invoke<&I::put_SaveName>()},
            {34, 314, "SaveVersion", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_SaveVersion>()},
            {35, 314, "SaveVersion", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_SaveVersion>()},
            {36, 315, "PrintType", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_PrintType>()},
            {37, 315, "PrintType", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_PrintType>()},
            {38,
             316,
             "ViewMinimizeBox",
             G,
             false,
             {{"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_ViewMinimizeBox>()},
            {39, 316, "ViewMinimizeBox", P, false, {{"newVal", VT_BOOL}}, Invoke<&I::put_ViewMinimizeBox>()},
        }};
    return table;
}

const InterfaceInfo &IXlsPrinterTable()
{
    using I = IXlsPrinter;
    // Three get/put pairs, each pair sharing one id from 920 to 922, in the same paired pattern as
    // IXlsOption.
    static const InterfaceInfo table{
        "IXlsPrinter",
        IID_IXlsPrinter,
        false,
        {
            {7,
             920,
             "PrintQuality",
             G,
             false,
             {{"pVal", Ref(VT_I4), RetOut}},
             Invoke<&I::get_PrintQuality>()},
            {8, 920, "PrintQuality", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_PrintQuality>()},
            {9, 921, "ColorMode", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_ColorMode>()},
            {10, 921, "ColorMode", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_ColorMode>()},
            {11, 922, "Duplex", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_Duplex>()},
            {12, 922, "Duplex", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_Duplex>()},
        }};
    return table;
}

const InterfaceInfo &IXlsSaveTable()
{
    using I = IXlsSave;
    // These are the only entries in this file whose fifth field is true. Both are built with
    // VtableOnly instead of Invoke, and each one's single parameter is typed VT_NOAUTOMATION.
    // Their ids are written as hexadecimal constants rather than the small decimal ids the other
    // tables use.
    static const InterfaceInfo table{
        "IXlsSave",
        IID_IXlsSave,
        false,
        {
            {7, 0x60020000, "SaveName", M, true, {{"flnm", VT_NOAUTOMATION}}, VtableOnly(&I::SaveName)},
            {8,
             0x60020001,
             "GetPersistName",
             M,
             true,
             {{"val", VT_NOAUTOMATION}},
             VtableOnly(&I::GetPersistName)},
        }};
    return table;
}

const InterfaceInfo &IXlsFromVBATable()
{
    using I = IXlsFromVBA;
    // Marks by-reference parameters the member writes. Unlike RetOut, none of these is the call's
    // return value, so the caller reads them back through its own arguments.
    constexpr unsigned Out = ParamOut;
    // Marks parameters the member both reads and may write, such as PrintPage's cnt2 and
    // HeadFoot's six header and footer strings.
    constexpr unsigned InOut = ParamIn | ParamOut;
    // Handle is a put built with VtableOnly and a VT_NOAUTOMATION parameter, like the IXlsSave
    // entries, yet its fifth field is false where theirs is true. The ids mostly follow the
    // positions from 5000, but SaveType (5014) stands at position 20 before Error (5013) at 21.
    // SetClipBoad and PrintPage are gets that take counts and write several out values besides
    // their VT_BOOL result.
    static const InterfaceInfo table{
        "IXlsFromVBA",
        IID_IXlsFromVBA,
        false,
        {
            {7, 5000, "Handle", P, false, {{"newVal", VT_NOAUTOMATION}}, VtableOnly(&I::put_Handle)},
            {8,
             5001,
             "FileName",
             G,
             false,
             {{"cnt1", VT_I4}, {"pVal", Ref(VT_BSTR), RetOut}},
             Invoke<&I::get_FileName>()},
            {9,
             5002,
             "SheetName",
             G,
             false,
             {{"cnt1", VT_I4}, {"pVal", Ref(VT_BSTR), RetOut}},
             Invoke<&I::get_SheetName>()},
            {10, 5003, "SaveName", G, false, {{"pVal", Ref(VT_BSTR), RetOut}}, Invoke<&I::get_SaveName>()},
            {11,
             5004,
             "SetClipBoad",
             G,
             false,
             {{"cnt1", VT_I4},
              {"cnt2", VT_I4},
              {"x", Ref(VT_I4), Out},
              {"y", Ref(VT_I4), Out},
              {"xOff", Ref(VT_R8), Out},
              {"yOff", Ref(VT_R8), Out},
              {"w", Ref(VT_R8), Out},
              {"h", Ref(VT_R8), Out},
              {"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_SetClipBoad>()},
            {12, 5005, "Abort", M, false, {}, Invoke<&I::Abort>()},
            {13, 5006, "Idoling", M, false, {}, Invoke<&I::Idoling>()},
            {14,
             5007,
             "PrinterName",
             G,
             false,
             {{"pVal", Ref(VT_BSTR), RetOut}},
             Invoke<&I::get_PrinterName>()},
            {15,
             5008,
             "PrintPage",
             G,
             false,
             {{"cnt1", VT_I4},
              {"cnt2", Ref(VT_I4), InOut},
              {"StartNo", Ref(VT_I4), Out},
              {"From", Ref(VT_I4), Out},
              {"To", Ref(VT_I4), Out},
              {"Copies", Ref(VT_I4), Out},
              {"pVal", Ref(VT_BOOL), RetOut}},
             Invoke<&I::get_PrintPage>()},
            {16, 5009, "FileCnt", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_FileCnt>()},
            {17, 5010, "PageCnt", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_PageCnt>()},
            {18, 5011, "SetHook", M, false, {{"newVal", VT_BOOL}}, Invoke<&I::SetHook>()},
            {19, 5012, "FileType", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_FileType>()},
            {20, 5014, "SaveType", G, false, {{"pVal", Ref(VT_I4), RetOut}}, Invoke<&I::get_SaveType>()},
            {21, 5013, "Error", P, false, {{"newVal", VT_I4}}, Invoke<&I::put_Error>()},
            {22, 5015, "GetToolbarImage", M, false, {}, Invoke<&I::GetToolbarImage>()},
            {23,
             5016,
             "HeadFoot",
             M,
             false,
             {{"lpLeftHeader", Ref(VT_BSTR), InOut},
              {"lpCenterHeader", Ref(VT_BSTR), InOut},
              {"lpRightHeader", Ref(VT_BSTR), InOut},
              {"lpLeftFooter", Ref(VT_BSTR), InOut},
              {"lpCenterFooter", Ref(VT_BSTR), InOut},
              {"lpRightFooter", Ref(VT_BSTR), InOut},
              {"lCount", VT_I4}},
             Invoke<&I::HeadFoot>()},
        }};
    return table;
}

} // namespace sheltra

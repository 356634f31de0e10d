// The application's objects as late-bound automation objects: each is a dual interface whose
// table gives the members' names and dispatch identifiers, over the models of ExcelModel.h.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/excel/ExcelModel.h"
#include "engine/excel/ExcelServer.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/TableObject.h"
#include "platform/com/Variant.h"
#include "platform/text/text.h"
#include "platform/win/clipboard.h"

namespace excel
{

namespace
{

PictureClipboardReader &ClipboardReader()
{
    static PictureClipboardReader reader;
    return reader;
}

PrintService &Printer()
{
    static PrintService service;
    return service;
}

// The picture a paste takes: through the installed reader, else from the process's picture
// clipboard, where the engine puts each photograph (only JPEG and PNG pictures can be placed).
bool ReadClipboard(PastedPicture &picture)
{
    if (ClipboardReader())
        return ClipboardReader()(picture.bytes, picture.width, picture.height);
    std::optional<win::ClipPicture> clip = win::GetClipboardPicture();
    if (!clip || (clip->format != win::ClipFormat::Jpeg && clip->format != win::ClipFormat::Png))
        return false;
    picture.bytes = std::move(clip->bytes);
    // Hundredths of a millimetre to points; a picture of no known size starts an inch square.
    picture.width = clip->widthHimetric > 0 ? clip->widthHimetric * 72.0 / 2540 : 72;
    picture.height = clip->heightHimetric > 0 ? clip->heightHimetric * 72.0 / 2540 : 72;
    return true;
}

// The value of an optional argument, or `fallback` when it was left out or does not convert.
long LongOf(const VARIANT &v, long fallback)
{
    if (v.vt == VT_ERROR || v.vt == VT_EMPTY)
        return fallback;
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &v, 0, VT_I4)))
        return fallback;
    return converted.lVal;
}

bool TextOf(const VARIANT &v, std::string &out)
{
    if (v.vt == VT_ERROR || v.vt == VT_EMPTY)
        return false;
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &v, 0, VT_BSTR)))
        return false;
    out = Utf8FromBstr(converted.bstrVal);
    VariantClear(&converted);
    return true;
}

IDispatch *DispatchOf(const VARIANT &v)
{
    if (v.vt == VT_DISPATCH)
        return v.pdispVal;
    if (v.vt == (VT_DISPATCH | VT_BYREF) && v.ppdispVal)
        return *v.ppdispVal;
    return nullptr;
}

// Interfaces, in vtable order after IDispatch.
struct IApplication : IDispatch {
    virtual HRESULT get_Workbooks(IDispatch **out) = 0;
    virtual HRESULT get_Version(BSTR *out) = 0;
    virtual HRESULT get_DisplayAlerts(SHORT *out) = 0;
    virtual HRESULT put_DisplayAlerts(SHORT value) = 0;
    virtual HRESULT Quit() = 0;
};
struct IWorkbooks : IDispatch {
    virtual HRESULT Add(VARIANT kind, IDispatch **out) = 0;
    virtual HRESULT get_Count(LONG *out) = 0;
    virtual HRESULT get_Item(VARIANT index, IDispatch **out) = 0;
    virtual HRESULT Open(BSTR path, IDispatch **out) = 0;
    virtual HRESULT Close() = 0;
};
struct IWorkbook : IDispatch {
    virtual HRESULT get_Sheets(IDispatch **out) = 0;
    virtual HRESULT get_ActiveSheet(IDispatch **out) = 0;
    virtual HRESULT get_Styles(IDispatch **out) = 0;
    virtual HRESULT SaveAs(VARIANT name, VARIANT format) = 0;
    virtual HRESULT Close(VARIANT saveChanges) = 0;
};
struct ISheets : IDispatch {
    virtual HRESULT get_Count(LONG *out) = 0;
    virtual HRESULT get_Item(VARIANT index, IDispatch **out) = 0;
};
struct IWorksheet : IDispatch {
    virtual HRESULT get_Name(BSTR *out) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Delete() = 0;
    virtual HRESULT Copy(VARIANT before, VARIANT after) = 0;
    virtual HRESULT Select(VARIANT replace) = 0;
    virtual HRESULT Paste(VARIANT destination, VARIANT link) = 0;
    virtual HRESULT get_Cells(VARIANT row, VARIANT column, IDispatch **out) = 0;
    virtual HRESULT get_Shapes(IDispatch **out) = 0;
    virtual HRESULT get_PageSetup(IDispatch **out) = 0;
    virtual HRESULT PrintOut(VARIANT from, VARIANT to, VARIANT copies, VARIANT preview, VARIANT printer) = 0;
};
struct IShapes : IDispatch {
    virtual HRESULT get_Count(LONG *out) = 0;
    virtual HRESULT Item(VARIANT index, IDispatch **out) = 0;
};
struct IShape : IDispatch {
    virtual HRESULT put_LockAspectRatio(SHORT value) = 0;
    virtual HRESULT get_Height(float *out) = 0;
    virtual HRESULT put_Height(float value) = 0;
    virtual HRESULT get_Width(float *out) = 0;
    virtual HRESULT put_Width(float value) = 0;
    virtual HRESULT IncrementLeft(float by) = 0;
    virtual HRESULT IncrementTop(float by) = 0;
};
struct IRange : IDispatch {
    virtual HRESULT Select() = 0;
};
struct IStyles : IDispatch {
    virtual HRESULT Merge(VARIANT workbook) = 0;
};
struct IPageSetup : IDispatch {
    virtual HRESULT put_FirstPageNumber(LONG value) = 0;
    virtual HRESULT put_Text(LONG which, BSTR text) = 0; // reached through the six names below
    virtual HRESULT put_LeftHeader(BSTR text) = 0;
    virtual HRESULT put_CenterHeader(BSTR text) = 0;
    virtual HRESULT put_RightHeader(BSTR text) = 0;
    virtual HRESULT put_LeftFooter(BSTR text) = 0;
    virtual HRESULT put_CenterFooter(BSTR text) = 0;
    virtual HRESULT put_RightFooter(BSTR text) = 0;
};

constexpr GUID Iid(uint32_t first)
{
    return {first, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

const ParamInfo kOut{"", VT_DISPATCH | VT_BYREF, ParamRetval};
ParamInfo Optional(const char *name)
{
    return {name, VT_VARIANT, ParamIn | ParamOptional};
}

const InterfaceInfo &ApplicationTable()
{
    static const InterfaceInfo table{
        "_Application",
        Iid(0x000208D5),
        false,
        {
            {7, 0x23C, "Workbooks", MemberKind::Get, false, {kOut}, Invoke<&IApplication::get_Workbooks>()},
            {8,
             0x188,
             "Version",
             MemberKind::Get,
             false,
             {{"", VT_BSTR | VT_BYREF, ParamRetval}},
             Invoke<&IApplication::get_Version>()},
            {9,
             0x157,
             "DisplayAlerts",
             MemberKind::Get,
             false,
             {{"", VT_BOOL | VT_BYREF, ParamRetval}},
             Invoke<&IApplication::get_DisplayAlerts>()},
            {10,
             0x157,
             "DisplayAlerts",
             MemberKind::Put,
             false,
             {{"RHS", VT_BOOL}},
             Invoke<&IApplication::put_DisplayAlerts>()},
            {11, 0x12E, "Quit", MemberKind::Method, false, {}, Invoke<&IApplication::Quit>()},
        }};
    return table;
}

const InterfaceInfo &WorkbooksTable()
{
    static const InterfaceInfo table{
        "Workbooks",
        Iid(0x000208DB),
        false,
        {
            {7,
             0xB5,
             "Add",
             MemberKind::Method,
             false,
             {Optional("Template"), kOut},
             Invoke<&IWorkbooks::Add>()},
            {8,
             0x76,
             "Count",
             MemberKind::Get,
             false,
             {{"", VT_I4 | VT_BYREF, ParamRetval}},
             Invoke<&IWorkbooks::get_Count>()},
            {9,
             0xAA,
             "Item",
             MemberKind::Get,
             false,
             {{"Index", VT_VARIANT}, kOut},
             Invoke<&IWorkbooks::get_Item>()},
            {10,
             0x2AA,
             "Open",
             MemberKind::Method,
             false,
             {{"Filename", VT_BSTR}, kOut},
             Invoke<&IWorkbooks::Open>()},
            {11, 0x115, "Close", MemberKind::Method, false, {}, Invoke<&IWorkbooks::Close>()},
        }};
    return table;
}

const InterfaceInfo &WorkbookTable()
{
    static const InterfaceInfo table{
        "_Workbook",
        Iid(0x000208DA),
        false,
        {
            {7, 0x1E5, "Sheets", MemberKind::Get, false, {kOut}, Invoke<&IWorkbook::get_Sheets>()},
            {7, 0x1EE, "Worksheets", MemberKind::Get, false, {kOut}, Invoke<&IWorkbook::get_Sheets>()},
            {8, 0x133, "ActiveSheet", MemberKind::Get, false, {kOut}, Invoke<&IWorkbook::get_ActiveSheet>()},
            {9, 0x1ED, "Styles", MemberKind::Get, false, {kOut}, Invoke<&IWorkbook::get_Styles>()},
            {10,
             0x11C,
             "SaveAs",
             MemberKind::Method,
             false,
             {{"Filename", VT_VARIANT}, Optional("FileFormat")},
             Invoke<&IWorkbook::SaveAs>()},
            {11,
             0x115,
             "Close",
             MemberKind::Method,
             false,
             {Optional("SaveChanges")},
             Invoke<&IWorkbook::Close>()},
        }};
    return table;
}

const InterfaceInfo &SheetsTable()
{
    static const InterfaceInfo table{"Sheets",
                                     Iid(0x000208D7),
                                     false,
                                     {
                                         {7,
                                          0x76,
                                          "Count",
                                          MemberKind::Get,
                                          false,
                                          {{"", VT_I4 | VT_BYREF, ParamRetval}},
                                          Invoke<&ISheets::get_Count>()},
                                         {8,
                                          0xAA,
                                          "Item",
                                          MemberKind::Get,
                                          false,
                                          {{"Index", VT_VARIANT}, kOut},
                                          Invoke<&ISheets::get_Item>()},
                                     }};
    return table;
}

const InterfaceInfo &WorksheetTable()
{
    static const InterfaceInfo table{
        "_Worksheet",
        Iid(0x000208D8),
        false,
        {
            {7,
             0x6E,
             "Name",
             MemberKind::Get,
             false,
             {{"", VT_BSTR | VT_BYREF, ParamRetval}},
             Invoke<&IWorksheet::get_Name>()},
            {8, 0x6E, "Name", MemberKind::Put, false, {{"RHS", VT_BSTR}}, Invoke<&IWorksheet::put_Name>()},
            {9, 0x75, "Delete", MemberKind::Method, false, {}, Invoke<&IWorksheet::Delete>()},
            {10,
             0x227,
             "Copy",
             MemberKind::Method,
             false,
             {Optional("Before"), Optional("After")},
             Invoke<&IWorksheet::Copy>()},
            {11,
             0xEB,
             "Select",
             MemberKind::Method,
             false,
             {Optional("Replace")},
             Invoke<&IWorksheet::Select>()},
            {12,
             0xD3,
             "Paste",
             MemberKind::Method,
             false,
             {Optional("Destination"), Optional("Link")},
             Invoke<&IWorksheet::Paste>()},
            {13,
             0xEE,
             "Cells",
             MemberKind::Get,
             false,
             {Optional("RowIndex"), Optional("ColumnIndex"), kOut},
             Invoke<&IWorksheet::get_Cells>()},
            {14, 0x561, "Shapes", MemberKind::Get, false, {kOut}, Invoke<&IWorksheet::get_Shapes>()},
            {15, 0x3E6, "PageSetup", MemberKind::Get, false, {kOut}, Invoke<&IWorksheet::get_PageSetup>()},
            {16,
             0x389,
             "PrintOut",
             MemberKind::Method,
             false,
             {Optional("From"), Optional("To"), Optional("Copies"), Optional("Preview"),
              Optional("ActivePrinter")},
             Invoke<&IWorksheet::PrintOut>()},
        }};
    return table;
}

const InterfaceInfo &ShapesTable()
{
    static const InterfaceInfo table{"Shapes",
                                     Iid(0x0002443A),
                                     false,
                                     {
                                         {7,
                                          0x76,
                                          "Count",
                                          MemberKind::Get,
                                          false,
                                          {{"", VT_I4 | VT_BYREF, ParamRetval}},
                                          Invoke<&IShapes::get_Count>()},
                                         {8,
                                          0x00,
                                          "Item",
                                          MemberKind::Method,
                                          false,
                                          {{"Index", VT_VARIANT}, kOut},
                                          Invoke<&IShapes::Item>()},
                                     }};
    return table;
}

const InterfaceInfo &ShapeTable()
{
    static const InterfaceInfo table{
        "Shape",
        Iid(0x00024439),
        false,
        {
            {7,
             0x6A4,
             "LockAspectRatio",
             MemberKind::Put,
             false,
             {{"RHS", VT_BOOL}},
             Invoke<&IShape::put_LockAspectRatio>()},
            {8,
             0x7B,
             "Height",
             MemberKind::Get,
             false,
             {{"", VT_R4 | VT_BYREF, ParamRetval}},
             Invoke<&IShape::get_Height>()},
            {9, 0x7B, "Height", MemberKind::Put, false, {{"RHS", VT_R4}}, Invoke<&IShape::put_Height>()},
            {10,
             0x7A,
             "Width",
             MemberKind::Get,
             false,
             {{"", VT_R4 | VT_BYREF, ParamRetval}},
             Invoke<&IShape::get_Width>()},
            {11, 0x7A, "Width", MemberKind::Put, false, {{"RHS", VT_R4}}, Invoke<&IShape::put_Width>()},
            {12,
             0x6A0,
             "IncrementLeft",
             MemberKind::Method,
             false,
             {{"Increment", VT_R4}},
             Invoke<&IShape::IncrementLeft>()},
            {13,
             0x6A1,
             "IncrementTop",
             MemberKind::Method,
             false,
             {{"Increment", VT_R4}},
             Invoke<&IShape::IncrementTop>()},
        }};
    return table;
}

const InterfaceInfo &RangeTable()
{
    static const InterfaceInfo table{
        "Range",
        Iid(0x00020846),
        false,
        {{7, 0xEB, "Select", MemberKind::Method, false, {}, Invoke<&IRange::Select>()}}};
    return table;
}

const InterfaceInfo &StylesTable()
{
    static const InterfaceInfo table{"Styles",
                                     Iid(0x00020853),
                                     false,
                                     {{7,
                                       0x234,
                                       "Merge",
                                       MemberKind::Method,
                                       false,
                                       {{"Workbook", VT_VARIANT}},
                                       Invoke<&IStyles::Merge>()}}};
    return table;
}

const InterfaceInfo &PageSetupTable()
{
    static const InterfaceInfo table{"PageSetup",
                                     Iid(0x000208B4),
                                     false,
                                     {
                                         {7,
                                          0x3F0,
                                          "FirstPageNumber",
                                          MemberKind::Put,
                                          false,
                                          {{"RHS", VT_I4}},
                                          Invoke<&IPageSetup::put_FirstPageNumber>()},
                                         {9,
                                          0x3FA,
                                          "LeftHeader",
                                          MemberKind::Put,
                                          false,
                                          {{"RHS", VT_BSTR}},
                                          Invoke<&IPageSetup::put_LeftHeader>()},
                                         {10,
                                          0x3F2,
                                          "CenterHeader",
                                          MemberKind::Put,
                                          false,
                                          {{"RHS", VT_BSTR}},
                                          Invoke<&IPageSetup::put_CenterHeader>()},
                                         {11,
                                          0x402,
                                          "RightHeader",
                                          MemberKind::Put,
                                          false,
                                          {{"RHS", VT_BSTR}},
                                          Invoke<&IPageSetup::put_RightHeader>()},
                                         {12,
                                          0x3F9,
                                          "LeftFooter",
                                          MemberKind::Put,
                                          false,
                                          {{"RHS", VT_BSTR}},
                                          Invoke<&IPageSetup::put_LeftFooter>()},
                                         {13,
                                          0x3F1,
                                          "CenterFooter",
                                          MemberKind::Put,
                                          false,
                                          {{"RHS", VT_BSTR}},
                                          Invoke<&IPageSetup::put_CenterFooter>()},
                                         {14,
                                          0x401,
                                          "RightFooter",
                                          MemberKind::Put,
                                          false,
                                          {{"RHS", VT_BSTR}},
                                          Invoke<&IPageSetup::put_RightFooter>()},
                                     }};
    return table;
}

// The plumbing of platform/com's table objects, holding this module; the application's objects
// do not answer for their errors through ISupportErrorInfo.
template <class Interface, const InterfaceInfo &(*Table)()>
using Object = TableObject<Interface, Table, Module, E_NOINTERFACE>;

template <class T> HRESULT Hand(T *made, IDispatch **out)
{
    if (!out) {
        made->Release();
        return E_POINTER;
    }
    *out = made;
    return S_OK;
}

using AppPtr = std::shared_ptr<AppModel>;
using BookPtr = std::shared_ptr<BookModel>;
using SheetPtr = std::shared_ptr<SheetModel>;

class WorkbookObject;
class WorksheetObject;

template <class Wanted, class Interface> Wanted *Ours(IDispatch *d, REFIID iid)
{
    if (!d)
        return nullptr;
    Interface *i = nullptr;
    if (FAILED(d->QueryInterface(iid, reinterpret_cast<void **>(&i))) || !i)
        return nullptr;
    Wanted *ours = dynamic_cast<Wanted *>(i);
    i->Release(); // the caller's reference keeps it alive
    return ours;
}

class RangeObject final : public Object<IRange, RangeTable>
{
  public:
    RangeObject(SheetPtr sheet, long row, long column) : sheet_(std::move(sheet)), row_(row), column_(column)
    {
    }
    HRESULT Select() override
    {
        sheet_->selectedRow = row_;
        sheet_->selectedColumn = column_;
        return S_OK;
    }

  private:
    SheetPtr sheet_;
    long row_, column_;
};

class ShapeObject final : public Object<IShape, ShapeTable>
{
  public:
    // `picture` is the index among the pasted pictures; -1 for one of the sheet's own shapes,
    // which keep their place and size.
    ShapeObject(SheetPtr sheet, int picture) : sheet_(std::move(sheet)), picture_(picture) {}
    HRESULT put_LockAspectRatio(SHORT value) override
    {
        if (PastedPicture *p = Picture())
            p->keepAspect = value != 0;
        return S_OK;
    }
    HRESULT get_Height(float *out) override { return Get(out, &PastedPicture::height); }
    HRESULT get_Width(float *out) override { return Get(out, &PastedPicture::width); }
    HRESULT put_Height(float value) override
    {
        return Size(value, &PastedPicture::height, &PastedPicture::width);
    }
    HRESULT put_Width(float value) override
    {
        return Size(value, &PastedPicture::width, &PastedPicture::height);
    }
    HRESULT IncrementLeft(float by) override
    {
        if (PastedPicture *p = Picture())
            p->left += by;
        return S_OK;
    }
    HRESULT IncrementTop(float by) override
    {
        if (PastedPicture *p = Picture())
            p->top += by;
        return S_OK;
    }

  private:
    PastedPicture *Picture()
    {
        return picture_ >= 0 && size_t(picture_) < sheet_->pictures.size()
                   ? &sheet_->pictures[size_t(picture_)]
                   : nullptr;
    }
    HRESULT Get(float *out, double PastedPicture::*field)
    {
        if (!out)
            return E_POINTER;
        PastedPicture *p = Picture();
        *out = p ? float(p->*field) : 0.0f;
        return S_OK;
    }
    HRESULT Size(float value, double PastedPicture::*field, double PastedPicture::*other)
    {
        if (!(value > 0))
            return E_INVALIDARG;
        if (PastedPicture *p = Picture()) {
            if (p->keepAspect && p->*field > 0)
                p->*other *= value / p->*field;
            p->*field = value;
        }
        return S_OK;
    }
    SheetPtr sheet_;
    int picture_;
};

class ShapesObject final : public Object<IShapes, ShapesTable>
{
  public:
    explicit ShapesObject(SheetPtr sheet) : sheet_(std::move(sheet)) {}
    HRESULT get_Count(LONG *out) override
    {
        if (!out)
            return E_POINTER;
        *out = LONG(sheet_->ownShapes + int(sheet_->pictures.size()));
        return S_OK;
    }
    HRESULT Item(VARIANT index, IDispatch **out) override
    {
        const long n = LongOf(index, 0);
        const long own = sheet_->ownShapes;
        if (n < 1 || n > own + long(sheet_->pictures.size()))
            return E_INVALIDARG;
        return Hand(new ShapeObject(sheet_, n <= own ? -1 : int(n - own - 1)), out);
    }

  private:
    SheetPtr sheet_;
};

class PageSetupObject final : public Object<IPageSetup, PageSetupTable>
{
  public:
    explicit PageSetupObject(SheetPtr sheet) : sheet_(std::move(sheet)) {}
    HRESULT put_FirstPageNumber(LONG value) override
    {
        sheet_->firstPageNumber = value;
        return S_OK;
    }
    HRESULT put_Text(LONG which, BSTR text) override
    {
        if (which < 0 || which > 5)
            return E_INVALIDARG;
        sheet_->headersFooters[size_t(which)] = Utf8FromBstr(text);
        sheet_->headerFooterSet[size_t(which)] = true;
        return S_OK;
    }
    HRESULT put_LeftHeader(BSTR text) override { return put_Text(0, text); }
    HRESULT put_CenterHeader(BSTR text) override { return put_Text(1, text); }
    HRESULT put_RightHeader(BSTR text) override { return put_Text(2, text); }
    HRESULT put_LeftFooter(BSTR text) override { return put_Text(3, text); }
    HRESULT put_CenterFooter(BSTR text) override { return put_Text(4, text); }
    HRESULT put_RightFooter(BSTR text) override { return put_Text(5, text); }

  private:
    SheetPtr sheet_;
};

class WorksheetObject final : public Object<IWorksheet, WorksheetTable>
{
  public:
    WorksheetObject(BookPtr book, SheetPtr sheet) : book_(std::move(book)), sheet_(std::move(sheet)) {}
    const BookPtr &Book() const { return book_; }
    const SheetPtr &Sheet() const { return sheet_; }

    HRESULT get_Name(BSTR *out) override
    {
        if (!out)
            return E_POINTER;
        *out = BstrFromUtf8(text::fromCp932(sheet_->name, true));
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        const std::string ansi = text::toCp932(Utf8FromBstr(name), true);
        size_t chars = 0;
        for (size_t at = 0; at < ansi.size(); at += text::cp932CharLength(ansi, at))
            ++chars;
        if (ansi.empty() || chars > 31 || book_->Holds(ansi))
            return ansi == sheet_->name ? S_OK : E_FAIL;
        book_->Rename(*sheet_, ansi);
        return S_OK;
    }
    HRESULT Delete() override
    {
        auto &sheets = book_->sheets;
        const auto it = std::find(sheets.begin(), sheets.end(), sheet_);
        // A book keeps at least one sheet.
        if (it == sheets.end() || sheets.size() == 1)
            return E_FAIL;
        book_->Erase(size_t(it - sheets.begin()));
        book_->active = std::min(book_->active, sheets.size() - 1);
        return S_OK;
    }
    HRESULT Copy(VARIANT before, VARIANT after) override
    {
        WorksheetObject *place = Ours<WorksheetObject, IWorksheet>(DispatchOf(after), WorksheetTable().iid);
        const bool behind = place != nullptr;
        if (!place)
            place = Ours<WorksheetObject, IWorksheet>(DispatchOf(before), WorksheetTable().iid);
        // A copy into a new book of its own is not offered.
        if (!place)
            return E_FAIL;
        auto &sheets = place->Book()->sheets;
        auto at = std::find(sheets.begin(), sheets.end(), place->Sheet());
        if (at == sheets.end())
            return E_FAIL;
        auto copy = std::make_shared<SheetModel>(*sheet_);
        copy->name = place->Book()->CopyName(sheet_->name);
        place->Book()->Insert(size_t(at - sheets.begin()) + (behind ? 1 : 0), copy);
        return S_OK;
    }
    HRESULT Select(VARIANT) override
    {
        const auto &sheets = book_->sheets;
        const auto it = std::find(sheets.begin(), sheets.end(), sheet_);
        if (it == sheets.end())
            return E_FAIL;
        book_->active = size_t(it - sheets.begin());
        return S_OK;
    }
    HRESULT Paste(VARIANT, VARIANT) override
    {
        PastedPicture picture;
        if (!ReadClipboard(picture) || picture.bytes.empty())
            return E_FAIL;
        picture.row = sheet_->selectedRow;
        picture.column = sheet_->selectedColumn;
        sheet_->pictures.push_back(std::move(picture));
        return S_OK;
    }
    HRESULT get_Cells(VARIANT row, VARIANT column, IDispatch **out) override
    {
        const long r = LongOf(row, 1), c = LongOf(column, 1);
        if (r < 1 || r > 65536 || c < 1 || c > 256)
            return E_INVALIDARG;
        return Hand(new RangeObject(sheet_, r, c), out);
    }
    HRESULT get_Shapes(IDispatch **out) override { return Hand(new ShapesObject(sheet_), out); }
    HRESULT get_PageSetup(IDispatch **out) override { return Hand(new PageSetupObject(sheet_), out); }
    HRESULT PrintOut(VARIANT from, VARIANT to, VARIANT copies, VARIANT, VARIANT printer) override
    {
        if (!Printer() || sheet_->sourcePath.empty())
            return E_FAIL;
        PrintRequest request;
        request.path = sheet_->sourcePath;
        request.sheet = sheet_->sourceSheet;
        request.sheetName = sheet_->name;
        request.from = LongOf(from, 0);
        request.to = LongOf(to, 0);
        request.copies = LongOf(copies, 1);
        request.firstPageNumber = sheet_->firstPageNumber;
        request.headersFooters = sheet_->headersFooters;
        request.headerFooterSet = sheet_->headerFooterSet;
        TextOf(printer, request.printer);
        request.pictures = sheet_->pictures;
        if (request.copies < 1 || request.from < 0 || request.to < 0)
            return E_INVALIDARG;
        return Printer()(request);
    }

  private:
    BookPtr book_;
    SheetPtr sheet_;
};

class SheetsObject final : public Object<ISheets, SheetsTable>
{
  public:
    explicit SheetsObject(BookPtr book) : book_(std::move(book)) {}
    HRESULT get_Count(LONG *out) override
    {
        if (!out)
            return E_POINTER;
        *out = LONG(book_->sheets.size());
        return S_OK;
    }
    HRESULT get_Item(VARIANT index, IDispatch **out) override
    {
        std::string name;
        if (index.vt == VT_BSTR && TextOf(index, name)) {
            const std::string ansi = text::toCp932(name, true);
            for (const SheetPtr &s : book_->sheets)
                if (s->name == ansi)
                    return Hand(new WorksheetObject(book_, s), out);
            return E_INVALIDARG;
        }
        const long n = LongOf(index, 0);
        if (n < 1 || n > long(book_->sheets.size()))
            return E_INVALIDARG;
        return Hand(new WorksheetObject(book_, book_->sheets[size_t(n - 1)]), out);
    }

  private:
    BookPtr book_;
};

class StylesObject final : public Object<IStyles, StylesTable>
{
  public:
    explicit StylesObject(BookPtr book) : book_(std::move(book)) {}
    HRESULT Merge(VARIANT workbook) override;

  private:
    BookPtr book_;
};

class WorkbookObject final : public Object<IWorkbook, WorkbookTable>
{
  public:
    WorkbookObject(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
    const BookPtr &Book() const { return book_; }

    HRESULT get_Sheets(IDispatch **out) override { return Hand(new SheetsObject(book_), out); }
    HRESULT get_ActiveSheet(IDispatch **out) override
    {
        if (book_->sheets.empty())
            return E_FAIL;
        return Hand(
            new WorksheetObject(book_, book_->sheets[std::min(book_->active, book_->sheets.size() - 1)]),
            out);
    }
    HRESULT get_Styles(IDispatch **out) override { return Hand(new StylesObject(book_), out); }
    HRESULT SaveAs(VARIANT name, VARIANT format) override
    {
        std::string path;
        if (!TextOf(name, path))
            return E_INVALIDARG;
        return SaveBook(*book_, path, LongOf(format, kNormalFormat));
    }
    HRESULT Close(VARIANT) override
    {
        auto &books = app_->books;
        books.erase(std::remove(books.begin(), books.end(), book_), books.end());
        book_->open = false;
        return S_OK;
    }

  private:
    AppPtr app_;
    BookPtr book_;
};

HRESULT StylesObject::Merge(VARIANT workbook)
{
    WorkbookObject *other = Ours<WorkbookObject, IWorkbook>(DispatchOf(workbook), WorkbookTable().iid);
    if (!other)
        return E_INVALIDARG;
    // Only a stored workbook brings styles of its own.
    if (!other->Book()->path.empty())
        book_->mergedStyles.push_back(other->Book()->path);
    return S_OK;
}

class WorkbooksObject final : public Object<IWorkbooks, WorkbooksTable>
{
  public:
    explicit WorkbooksObject(AppPtr app) : app_(std::move(app)) {}
    HRESULT Add(VARIANT, IDispatch **out) override
    {
        BookPtr book = NewBook();
        app_->books.push_back(book);
        return Hand(new WorkbookObject(app_, book), out);
    }
    HRESULT get_Count(LONG *out) override
    {
        if (!out)
            return E_POINTER;
        *out = LONG(app_->books.size());
        return S_OK;
    }
    HRESULT get_Item(VARIANT index, IDispatch **out) override
    {
        const long n = LongOf(index, 0);
        if (n < 1 || n > long(app_->books.size()))
            return E_INVALIDARG;
        return Hand(new WorkbookObject(app_, app_->books[size_t(n - 1)]), out);
    }
    HRESULT Open(BSTR path, IDispatch **out) override
    {
        BookPtr book = OpenBook(Utf8FromBstr(path));
        if (!book)
            return E_FAIL;
        app_->books.push_back(book);
        return Hand(new WorkbookObject(app_, book), out);
    }
    HRESULT Close() override
    {
        for (const BookPtr &b : app_->books)
            b->open = false;
        app_->books.clear();
        return S_OK;
    }

  private:
    AppPtr app_;
};

class ApplicationObject final : public Object<IApplication, ApplicationTable>
{
  public:
    HRESULT get_Workbooks(IDispatch **out) override { return Hand(new WorkbooksObject(app_), out); }
    HRESULT get_Version(BSTR *out) override
    {
        if (!out)
            return E_POINTER;
        *out = BstrFromUtf8(kVersion);
        return S_OK;
    }
    HRESULT get_DisplayAlerts(SHORT *out) override
    {
        if (!out)
            return E_POINTER;
        *out = app_->displayAlerts ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_DisplayAlerts(SHORT value) override
    {
        app_->displayAlerts = value != 0;
        return S_OK;
    }
    HRESULT Quit() override
    {
        app_->books.clear();
        return S_OK;
    }

  private:
    AppPtr app_ = std::make_shared<AppModel>();
};

} // namespace

ComModule &Module()
{
    static ComModule module;
    return module;
}

HRESULT CreateApplication(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    auto *app = new ApplicationObject();
    const HRESULT hr = app->QueryInterface(iid, object);
    app->Release();
    return hr;
}

void SetPictureClipboardReader(PictureClipboardReader reader)
{
    ClipboardReader() = std::move(reader);
}

void SetPrintService(PrintService service)
{
    Printer() = std::move(service);
}

} // namespace excel

// The application's objects as late-bound automation objects: each is a dual interface whose
// table gives the members' names and dispatch identifiers, over the models of ExcelModel.h.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/excel/ExcelModel.h"
#include "engine/excel/ExcelServer.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/TableObject.h"
#include "platform/com/Variant.h"
#include "platform/text/text.h"
#include "platform/win/clipboard.h"

namespace excel
{

namespace
{

// The services of the calling thread: the application works on the thread of the output that
// drives it, and each output sets its own for its run.
PictureClipboardReader &ClipboardReader()
{
    // Each thread has its own reader. It stays empty until SetPictureClipboardReader is called on
    // that thread, so ReadClipboard falls back to the process's picture clipboard.
    thread_local PictureClipboardReader reader;
    return reader;
}

PrintService &Printer()
{
    // This is the thread's print service. While it is empty, every PrintOut on the thread returns
    // E_FAIL.
    thread_local PrintService service;
    return service;
}

// The picture a paste takes: through the installed reader, else from the process's picture
// clipboard, where the engine puts each photograph (only JPEG and PNG pictures can be placed).
bool ReadClipboard(PastedPicture &picture)
{
    // An installed reader decides alone: when it returns false, the platform clipboard is not
    // consulted.
    if (ClipboardReader())
        return ClipboardReader()(picture.bytes, picture.width, picture.height);
    std::optional<win::ClipPicture> clip = win::GetClipboardPicture();
    // Any other clipboard format, or an empty clipboard, makes the paste fail rather than place
    // something the sheet cannot hold.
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
    // VT_ERROR is how an omitted optional argument arrives, and VT_EMPTY is an unset variant. Both
    // count as left out.
    if (v.vt == VT_ERROR || v.vt == VT_EMPTY)
        return fallback;
    VARIANT converted;
    VariantInit(&converted);
    // Strings, doubles and booleans are converted where possible; for example "3" gives 3. Text
    // that does not convert gives the fallback instead of an error.
    if (FAILED(VariantChangeType(&converted, &v, 0, VT_I4)))
        return fallback;
    return converted.lVal;
}

// This converts an optional argument to UTF-8 text. It returns false, leaving `out` untouched,
// when the argument was left out or does not convert. Callers rely on that to keep a default such
// as an empty printer name.
bool TextOf(const VARIANT &v, std::string &out)
{
    if (v.vt == VT_ERROR || v.vt == VT_EMPTY)
        return false;
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &v, 0, VT_BSTR)))
        return false;
    out = Utf8FromBstr(converted.bstrVal);
    // The converted BSTR belongs to this function and is freed once it has been copied into `out`.
    VariantClear(&converted);
    return true;
}

// This accepts an object passed directly or by reference. Any other variant, such as a number or a
// sheet name, yields null, which callers treat as "no object given".
IDispatch *DispatchOf(const VARIANT &v)
{
    if (v.vt == VT_DISPATCH)
        return v.pdispVal;
    if (v.vt == (VT_DISPATCH | VT_BYREF) && v.ppdispVal)
        return *v.ppdispVal;
    return nullptr;
}

// Every interface id shares this fixed tail and differs only in its first field, the value taken
// from the interface list.
constexpr GUID Iid(uint32_t first)
{
    return {first, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

// This is the hidden return-value parameter through which a member hands back an object.
const ParamInfo kOut{"", VT_DISPATCH | VT_BYREF, ParamRetval};
ParamInfo Optional(const char *name)
{
    return {name, VT_VARIANT, ParamIn | ParamOptional};
}

// The first pass over the interface list declares each interface as an abstract IDispatch
// subclass. Named and unnamed members become pure virtual methods in list order, and aliases add
// nothing, so the vtable order matches the list.
#define EXCEL_INTERFACE(Name, dispatchName, first) struct I##Name : IDispatch {
#define EXCEL_MEMBER(member, params, ...) virtual HRESULT member params = 0;
#define EXCEL_ALIAS(...)
#define EXCEL_UNNAMED(member, params) virtual HRESULT member params = 0;
#define EXCEL_INTERFACE_END(Name)                                                                            \
    }                                                                                                        \
    ;
#include "engine/excel/ExcelInterfaces.def"
#undef EXCEL_INTERFACE
#undef EXCEL_MEMBER
#undef EXCEL_ALIAS
#undef EXCEL_UNNAMED
#undef EXCEL_INTERFACE_END

#define EXCEL_UNPAREN(...) __VA_ARGS__
// The second pass builds one lazily made, static description table per interface. Each table maps
// names and dispatch ids to vtable slots and invokers.
#define EXCEL_INTERFACE(Name, dispatchName, first)                                                           \
    const InterfaceInfo &Name##Table()                                                                       \
    {                                                                                                        \
        using Self = I##Name;                                                                                \
        static const InterfaceInfo table = [] {                                                             \
            InterfaceInfo t{dispatchName, Iid(first), false, {}};                                           \
            int slot = 7;
#define EXCEL_MEMBER(member, params, dispid, name, kind, args)                                               \
    t.members.push_back(                                                                                     \
        {slot++, dispid, name, MemberKind::kind, false, {EXCEL_UNPAREN args}, Invoke<&Self::member>()});
// An alias exposes the member just declared under another name or dispatch id. It therefore reuses
// the previous slot (slot - 1) instead of taking a new one.
#define EXCEL_ALIAS(member, dispid, name, kind, args)                                                        \
    t.members.push_back(                                                                                     \
        {slot - 1, dispid, name, MemberKind::kind, false, {EXCEL_UNPAREN args}, Invoke<&Self::member>()});
// An unnamed member occupies a vtable slot but gets no table entry. Advancing the counter keeps
// the slots of later members aligned with the declarations.
#define EXCEL_UNNAMED(member, params) ++slot;
#define EXCEL_INTERFACE_END(Name)                                                                            \
    return t;                                                                                                \
    }                                                                                                        \
    ();                                                                                                      \
    return table;                                                                                            \
    }
#include "engine/excel/ExcelInterfaces.def"
#undef EXCEL_INTERFACE
#undef EXCEL_MEMBER
#undef EXCEL_ALIAS
#undef EXCEL_UNNAMED
#undef EXCEL_INTERFACE_END
#undef EXCEL_UNPAREN

// The plumbing of platform/com's table objects, holding this module; the application's objects
// do not answer for their errors through ISupportErrorInfo.
template <class Interface, const InterfaceInfo &(*Table)()>
using Object = TableObject<Interface, Table, Module, E_NOINTERFACE>;

// The new object is adopted before `out` is checked, so a null `out` frees it instead of leaking
// it. Otherwise the caller receives the one reference.
template <class T> HRESULT Hand(T *made, IDispatch **out)
{
    auto held = ComPtr<T>::Adopt(made);
    if (!out)
        return E_POINTER;
    *out = held.Detach();
    return S_OK;
}

using AppPtr = std::shared_ptr<AppModel>;
using BookPtr = std::shared_ptr<BookModel>;
using SheetPtr = std::shared_ptr<SheetModel>;

class WorkbookObject;
class WorksheetObject;

// This returns the concrete object behind `d` only when it answers `iid` and is one of this
// module's own classes. Any other implementation of the interface yields null.
template <class Wanted, class Interface> Wanted *Ours(IDispatch *d, REFIID iid)
{
    if (!d)
        return nullptr;
    ComPtr<Interface> i;
    if (FAILED(d->QueryInterface(iid, i.PutVoid())) || !i)
        return nullptr;
    // The reference taken by QueryInterface is released when `i` goes out of scope, so the pointer
    // stays valid only through the reference held by whoever passed `d`.
    return dynamic_cast<Wanted *>(i.Get()); // the caller's reference keeps it alive
}

class RangeObject final : public Object<IRange, RangeTable>
{
  public:
    RangeObject(SheetPtr sheet, long row, long column) : sheet_(std::move(sheet)), row_(row), column_(column)
    {
    }
    // The selected cell is where the sheet's next Paste anchors its picture. Selecting has no
    // other effect.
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
    // An own shape (index -1) or an index no longer in range has no picture behind it. All the
    // setters then succeed without changing anything, and the getters report 0.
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
    // This looks the picture up by index on every call instead of holding a pointer, because later
    // pastes may reallocate the vector.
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
        // The test `!(value > 0)` rejects zero, negative sizes and NaN alike.
        if (!(value > 0))
            return E_INVALIDARG;
        if (PastedPicture *p = Picture()) {
            // With the aspect ratio kept, the other side is scaled by the same ratio. For example,
            // width 100 and height 50 set to width 200 gives height 50 * 200 / 100 = 100. A side
            // of 0 cannot give a ratio, so only the named side changes.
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
        // The count covers the stored sheet's own shapes first, then the pasted pictures.
        if (!out)
            return E_POINTER;
        *out = LONG(sheet_->ownShapes + int(sheet_->pictures.size()));
        return S_OK;
    }
    HRESULT Item(VARIANT index, IDispatch **out) override
    {
        // Indices are 1-based, own shapes come first, then pictures. With 2 own shapes and 3
        // pictures, index 2 is an own shape (-1), and index 4 is picture 4 - 2 - 1 = 1.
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
        // Indices 0 to 5 are left, centre and right header, then the same for the footer, matching
        // the order of PrintRequest.headersFooters.
        if (which < 0 || which > 5)
            return E_INVALIDARG;
        sheet_->headersFooters[size_t(which)] = Utf8FromBstr(text);
        // The flag records that the text was set, so an empty text replaces the sheet's own text
        // instead of being read as "left as the sheet has it".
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
        // This counts characters, not bytes, in the CP932 form the book keeps. A double-byte
        // character counts once toward the 31-character limit.
        const std::string ansi = text::toCp932(Utf8FromBstr(name), true);
        size_t chars = 0;
        for (size_t at = 0; at < ansi.size(); at += text::cp932CharLength(ansi, at))
            ++chars;
        // Holds ignores letter case, so a name already in the book is refused even when it differs
        // only in case. Setting the sheet's own current name is the one refusal reported as
        // success.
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
        // This keeps the active index inside the shorter list. For example, with 3 sheets, active
        // 2, deleting any sheet leaves 2 sheets and active min(2, 1) = 1.
        book_->active = std::min(book_->active, sheets.size() - 1);
        return S_OK;
    }
    HRESULT Copy(VARIANT before, VARIANT after) override
    {
        // `after` wins when both are given. The copy goes behind that sheet, or else in front of
        // `before`. The target sheet may belong to another book, and the copy then goes there.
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
        // The copy carries the source reference, pictures and page setup changes. Its name is made
        // unique among the target book's sheets, not the source's.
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
        // The picture is anchored at the cell last chosen through Cells(...).Select, or A1 when
        // none was chosen. Its offsets start at 0 and its size is the one the clipboard gave.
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
        // Omitted coordinates mean row 1 and column 1. The limits are 65536 rows and 256 columns,
        // a sheet's full extent in this format.
        if (r < 1 || r > 65536 || c < 1 || c > 256)
            return E_INVALIDARG;
        return Hand(new RangeObject(sheet_, r, c), out);
    }
    HRESULT get_Shapes(IDispatch **out) override { return Hand(new ShapesObject(sheet_), out); }
    HRESULT get_PageSetup(IDispatch **out) override { return Hand(new PageSetupObject(sheet_), out); }
    HRESULT PrintOut(VARIANT from, VARIANT to, VARIANT copies, VARIANT, VARIANT printer) override
    {
        // Only a sheet of a stored workbook can be printed, because the request names a file and a
        // sheet index in it. An added, empty sheet fails.
        if (!Printer() || sheet_->sourcePath.empty())
            return E_FAIL;
        PrintRequest request;
        request.path = sheet_->sourcePath;
        request.sheet = sheet_->sourceSheet;
        request.sheetName = sheet_->name;
        request.from = LongOf(from, 0);
        request.to = LongOf(to, 0);
        // Left-out arguments mean from the first page, to the last page, and one copy. The printer
        // name stays empty (the default printer) when it is omitted or does not convert.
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
        // A text index matches the CP932 name exactly, letter case included, unlike Holds. Any
        // other index, a numeric string in a variant of another type among them, is taken as a
        // 1-based position.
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
        // The stored active index may have gone past the end after sheets were removed, so it is
        // clamped before use.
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
        std::string why;
        const HRESULT saved = SaveBook(*book_, path, LongOf(format, kNormalFormat), &why);
        // On failure, the reason SaveBook gave (folder and system message) becomes the thread's
        // error information for the script to read.
        return SUCCEEDED(saved) ? saved : ReportError(saved, CLSID_ExcelApplication, u"", WideFromUtf8(why));
    }
    HRESULT Close(VARIANT) override
    {
        auto &books = app_->books;
        // The book leaves the application's list and is marked closed. Objects still holding it
        // can go on reading it.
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
        // A new book starts with the three sheets of a new workbook and is appended, so
        // Item(Count) returns it.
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
        // OpenBook returns null for a file it cannot read, and the list is then left as it was.
        BookPtr book = OpenBook(Utf8FromBstr(path));
        if (!book)
            return E_FAIL;
        app_->books.push_back(book);
        return Hand(new WorkbookObject(app_, book), out);
    }
    HRESULT Close() override
    {
        // Every open book is marked closed before the list is emptied, so objects still holding
        // one can see it closed.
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
    // Each application object has its own model, shared by every workbooks, workbook and sheet
    // object reached from it. Two applications therefore never see each other's books.
    AppPtr app_ = std::make_shared<AppModel>();
};

} // namespace

ComModule &Module()
{
    // This module counts only the spreadsheet application's objects, and DllCanUnloadNow asks it
    // alongside the library's own module.
    static ComModule module;
    return module;
}

HRESULT CreateApplication(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The creation reference is released when the temporary goes away. The object lives on only
    // through the reference QueryInterface gave, and it is freed when the interface is not
    // supported.
    return ComPtr<ApplicationObject>::Adopt(new ApplicationObject())->QueryInterface(iid, object);
}

void SetPictureClipboardReader(PictureClipboardReader reader)
{
    // This replaces the reader for the calling thread only. Other threads keep their own readers.
    ClipboardReader() = std::move(reader);
}

void SetPrintService(PrintService service)
{
    // As with the reader, this affects only print-outs made on the calling thread. An empty
    // service makes them fail.
    Printer() = std::move(service);
}

} // namespace excel

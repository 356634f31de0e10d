/*
 * Implements the workbook facade: it opens, creates, reads and closes one engine book, chooses
 * cells through the target text, and writes values, widths, heights and breaks to every reference
 * of that text. SetLastErrorNo stores each outcome as error_ and returns it, so most members both
 * answer and remember their result. kind_ records how the book was obtained and decides how
 * CloseBook releases it, and Reset returns every field except the owner to its starting value. The
 * cell-level writers walk target_ through ForEachRef or WriteEachRef, which resolve variables and
 * defined names against book_ and sheet_.
 */
#include "engine/control/facade/XlsObject.h"

#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/ErrorTable.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace sheltra
{

XlsObject::~XlsObject()
{
    // A created book is written rather than lost.
    if (IsBookOpen())
        CloseBook(1);
}

void XlsObject::Reset()
{
    // book_ -1 with kind_ 0 is the "no book" state. The attributes and their target are cleared
    // too, so nothing collected carries over to the next book.
    book_ = -1;
    kind_ = 0;
    error_ = 0;
    sheet_ = 0;
    attrs_ = AttrBlock{};
    target_ = "A1";
    attrTarget_.clear();
}

LONG XlsObject::SetLastErrorNo(long code)
{
    // -217 is stored as 217, and any code from 100 to 199 (for example -150) is stored as 100.
    long n = code < 0 ? -code : code;
    if (n >= 100 && n <= 199)
        n = 100;
    error_ = static_cast<LONG>(n);
    return error_;
}

LONG XlsObject::NeedsBook()
{
    // Answers 0 with a book open, so a caller can write `if (const LONG r = NeedsBook()) return
    // r;`.
    return IsBookOpen() ? 0 : SetLastErrorNo(EngineErrorNumber::errNotOpen);
}

// A target longer than the facade keeps is refused and leaves an empty target, so that no
// later member writes to the cells of the previous one.
HRESULT XlsObject::Cell(LPSTR Cell, LONG x, LONG y)
{
    std::string text = Cell ? Cell : "";
    // Cell("B2", 1, -1) gives "B2_[1:-1]"; nothing is appended when both offsets are 0.
    if (x != 0 || y != 0) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, "_[%d:%d]", static_cast<int>(x), static_cast<int>(y));
        text += suffix;
    }
    if (text.size() > kMaxTargetText) {
        target_.clear();
        return SetLastErrorNo(EngineErrorNumber::errLength);
    }
    target_ = std::move(text);
    return 0;
}

HRESULT XlsObject::Pos(LONG Sx, LONG Sy, LONG Ex, LONG Ey)
{
    target_ = A1Text(Sx, Sy);
    // Ex -1 makes a single cell and Ey is then ignored; Pos(0, 0, 2, 4) gives "A1:C5".
    if (Ex != -1)
        target_ += ":" + A1Text(Ex, Ey);
    return 0;
}

void XlsObject::ResolveName(CellRef &ref)
{
    EngineRect rect{};
    // A nonzero answer from FindDefinedName means the name is unknown, and x1 = y1 = -1 then makes
    // Unresolved() true.
    if (!IsBookOpen() || FindDefinedName(book_, sheet_, ref.text.c_str(), &rect) != 0) {
        ref.x1 = ref.y1 = -1;
        return;
    }
    // The offset of the text shifts all four corners of the named rectangle.
    ref.x1 = rect.left + ref.dx;
    ref.y1 = rect.top + ref.dy;
    ref.x2 = rect.right + ref.dx;
    ref.y2 = rect.bottom + ref.dy;
}

int XlsObject::GetRefRect(int n, CellRef &rect)
{
    std::size_t at = 0;
    // Counts references from 0 and answers 1 once position n lies past the last one.
    for (int i = 0;; ++i) {
        if (at == std::string::npos || at > target_.size())
            return 1;
        std::size_t next = 0;
        CellRef ref = ParseCellRef(std::string_view(target_).substr(at), next);
        if (i == n) {
            if (ref.variable) {
                CellPosition place{};
                if (!IsBookOpen() || FindVariableCell(book_, sheet_, ref.text.c_str(), &place) != 0)
                    return 217;
                ref.x1 = place.column + ref.dx;
                ref.y1 = place.row + ref.dy;
                ref.x2 = ref.y2 = -1;
                rect = ref;
                return 0;
            }
            if (ref.name)
                ResolveName(ref);
            if (ref.Unresolved())
                return EngineErrorNumber::errLocate;
            rect = ref;
            return 0;
        }
        // `next` is relative to the substring just parsed, so it is added to `at`.
        at = next == std::string::npos ? next : at + next;
    }
}

HRESULT XlsObject::GetCurrentPos(LONG *px, LONG *py)
{
    CellRef ref;
    const int r = GetRefRect(0, ref);
    // GetRefRect(0) always parses at position 0, so it can answer only 0, 217 or errLocate. None
    // of these is stored as the error number here.
    if (r == 217) {
        // The outputs tell the offset alone.
        std::size_t next = 0;
        const CellRef first = ParseCellRef(target_, next);
        if (px)
            *px = first.dx;
        if (py)
            *py = first.dy;
        return r;
    }
    if (r != 0)
        return EngineErrorNumber::errLocate;
    if (px)
        *px = ref.x1;
    if (py)
        *py = ref.y1;
    return 0;
}

HRESULT XlsObject::CreateBook(LPSTR FileName, LONG Ver, LONG SheetMax)
{
    return CreateBookAt(PathFromAnsi(FileName), Ver, SheetMax);
}

HRESULT XlsObject::ReadBook(LPSTR FileName)
{
    return ReadBookAt(PathFromAnsi(FileName));
}

HRESULT XlsObject::OpenBook(LPSTR FileName, LPSTR OverlayName)
{
    const std::string file = PathFromAnsi(FileName);
    const std::string overlay = PathFromAnsi(OverlayName);
    // A name that is no CP932 text opens nothing: the other book must not be opened in its place.
    const bool unreadable =
        (FileName && *FileName && file.empty()) || (OverlayName && *OverlayName && overlay.empty());
    // A book already open is left to OpenBookAt, which answers errDupOpen.
    if (unreadable && !IsBookOpen())
        return SetLastErrorNo(EngineErrorNumber::errDontOpen);
    return OpenBookAt(file, overlay);
}

HRESULT XlsObject::CreateBookAt(const std::string &path, LONG Ver, LONG SheetMax)
{
    if (IsBookOpen())
        return SetLastErrorNo(EngineErrorNumber::errDupOpen);
    // When SheetMax is 0 or less, a default is chosen: CreateBook(name, 97, 0) makes 3 sheets, and
    // Ver 95 makes 16.
    const int sheets = SheetMax > 0 ? static_cast<int>(SheetMax) : (Ver < 97 ? 16 : 3);
    const int b = CreateBookEntry(path.c_str(), sheets, static_cast<int>(Ver));
    // A negative engine answer is an error code, and SetLastErrorNo stores its absolute value.
    if (b < 0)
        return SetLastErrorNo(b);
    book_ = b;
    kind_ = 2;
    return 0;
}

HRESULT XlsObject::ReadBookAt(const std::string &path)
{
    if (IsBookOpen())
        return SetLastErrorNo(EngineErrorNumber::errDupOpen);
    const int b = ReadBookEntry(path.c_str());
    if (b < 0)
        return SetLastErrorNo(b);
    book_ = b;
    kind_ = 3;
    return 0;
}

HRESULT XlsObject::OpenBookAt(const std::string &file, const std::string &overlay)
{
    if (IsBookOpen())
        return SetLastErrorNo(EngineErrorNumber::errDupOpen);
    // With an overlay, the overlay is passed first and the file second; without one, the file is
    // opened alone.
    const int b = !overlay.empty() ? OpenBookEngine(overlay.c_str(), file.c_str())
                                   : OpenBookEngine(file.c_str(), nullptr);
    if (b < 0)
        return SetLastErrorNo(b);
    book_ = b;
    kind_ = 1;
    return 0;
}

void XlsObject::DropBook()
{
    if (IsBookOpen())
        DropBookEngine(book_);
    Reset();
}

int XlsObject::TakeBookIndex()
{
    // The index is handed out and the facade resets without any engine call, so the book is
    // released only by whoever takes the index.
    const int index = IsBookOpen() ? book_ : -1;
    Reset();
    return index;
}

HRESULT XlsObject::CloseBook(LONG flg)
{
    int r = 0;
    // The way the book was obtained decides its release: a changed book is closed, a created one
    // is written or abandoned by flg, and a read one is freed.
    switch (kind_) {
    case 1:
        r = CloseBookEngine(book_);
        break;
    case 2:
        r = flg ? WriteBook(book_) : AbandonBook(book_);
        break;
    case 3:
        r = FreeBook(book_);
        break;
    default:
        return SetLastErrorNo(EngineErrorNumber::errNotOpen);
    }
    // The facade resets even when the engine call failed, so after CloseBook no book is open
    // either way.
    Reset();
    return SetLastErrorNo(r < 0 ? r : 0);
}

HRESULT XlsObject::GetVersion(LONG *pVal)
{
    if (const LONG r = NeedsBook())
        return r;
    if (pVal)
        *pVal = GetVersionEngine(book_) > 0 ? 1 : 0;
    return 0;
}

HRESULT XlsObject::GetErrorNo(LONG *val)
{
    if (val)
        *val = error_;
    return 0;
}

HRESULT XlsObject::SetErrorNo(LONG val)
{
    // Stored as given, unlike SetLastErrorNo, which takes the absolute value and folds 100 to 199.
    error_ = val;
    return 0;
}

// The message never runs past strsize: a long one is cut on a character boundary.
HRESULT XlsObject::GetErrorMessage(LPSTR str, int strsize)
{
    if (!str || strsize <= 0)
        return 0;
    str[0] = 0;
    const std::string message = ErrorMessageCp932(error_);
    // One byte is kept back for the terminator, so a strsize of 1 gives an empty string.
    const std::size_t keep = text::cp932Prefix(message, static_cast<std::size_t>(strsize - 1));
    std::memcpy(str, message.data(), keep);
    str[keep] = 0;
    return 0;
}

// ---- values -------------------------------------------------------------------------------

template <class PutVariable, class PutCell>
LONG XlsObject::WriteEachRef(PutVariable putVariable, PutCell putCell)
{
    const LONG r = ForEachRef([&](const CellRef &ref) -> LONG {
        if (ref.variable) {
            const int rc = putVariable(ref);
            return rc < 0 ? rc : 0;
        }
        if (ref.Unresolved())
            return EngineCode::errLocate;
        // A single cell has x2 and y2 of -1, which become the first corner. "A1:B2" then writes
        // (0,0), (1,0), (0,1) and (1,1), row by row.
        const int x2 = ref.x2 == -1 ? ref.x1 : ref.x2, y2 = ref.y2 == -1 ? ref.y1 : ref.y2;
        for (int row = ref.y1; row <= y2; ++row)
            for (int column = ref.x1; column <= x2; ++column)
                if (const int rc = putCell(column, row); rc < 0)
                    return rc;
        return 0;
    });
    // A success stores 0, which clears any earlier error number.
    return SetLastErrorNo(r);
}

LONG XlsObject::WriteText(const char *value, bool formula)
{
    return WriteEachRef(
        [&](const CellRef &ref) {
            int rc = formula ? PutVariableFormula(book_, sheet_, ref.text.c_str(), ref.dx, ref.dy, value)
                             : PutVariableString(book_, sheet_, ref.text.c_str(), ref.dx, ref.dy, value);
            // A text box named like the variable takes the text too.
            if (!formula && PutVariableTextBox(book_, sheet_, ref.text.c_str(), value) == 0)
                rc = 0;
            return rc;
        },
        [&](int column, int row) {
            return formula ? PutCellFormula(book_, sheet_, column, row, value)
                           : PutCellString(book_, sheet_, column, row, value);
        });
}

LONG XlsObject::WriteLong(LONG value)
{
    return WriteEachRef(
        [&](const CellRef &ref) {
            return PutVariableLong(book_, sheet_, ref.text.c_str(), ref.dx, ref.dy, value);
        },
        [&](int column, int row) { return PutCellLong(book_, sheet_, column, row, value); });
}

// A number no workbook cell can hold is refused, not written as something else.
LONG XlsObject::WriteDouble(double value)
{
    // Checked before any reference is walked, so a refused number writes no cell.
    if (const int e = RefuseUnholdable({value}))
        return SetLastErrorNo(e);
    return WriteEachRef(
        [&](const CellRef &ref) {
            return PutVariableDouble(book_, sheet_, ref.text.c_str(), ref.dx, ref.dy, value);
        },
        [&](int column, int row) { return PutCellDouble(book_, sheet_, column, row, value); });
}

HRESULT XlsObject::PutValue(VARIANT val)
{
    return PutValueDepth(val, 0);
}

HRESULT XlsObject::PutValueDepth(const VARIANT &val, int depth)
{
    // The check comes before the type is looked at, so even VT_EMPTY fails without a book.
    if (const LONG r = NeedsBook())
        return r;
    // An object's value, or a reference to a VARIANT, is followed a few steps only: a chain
    // that goes on (or loops) writes nothing.
    constexpr int kMaxDepth = 4;
    switch (val.vt) {
    case VT_EMPTY:
        return 0;
    case VT_NULL:
        return WriteText("", false);
    case VT_I2:
        return WriteLong(val.iVal);
    case VT_BOOL:
        // True is written as -1, the VARIANT_BOOL value of true.
        return WriteLong(val.boolVal ? -1 : 0);
    case VT_I1:
        return WriteLong(val.cVal);
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return WriteLong(val.lVal);
    case VT_UI1:
        return WriteLong(val.bVal);
    case VT_UI2:
        return WriteLong(val.uiVal);
    case VT_R4:
        return WriteDouble(val.fltVal);
    case VT_R8:
    case VT_DATE:
        return WriteDouble(val.dblVal);
    case VT_CY:
        // Currency is a 64-bit integer scaled by 10000, so int64 12345 is written as 1.2345.
        return WriteDouble(static_cast<double>(val.cyVal.int64) / 10000.0);
    case VT_BSTR: {
        if (!val.bstrVal)
            return WriteText("", false);
        // What CP932 cannot hold is written as "?", as the system's conversion did.
        const std::string ansi = text::toCp932(Utf8FromBstr(val.bstrVal), true);
        // A text beginning with "=" goes to the engine as a formula.
        return WriteText(ansi.c_str(), !ansi.empty() && ansi[0] == '=');
    }
    case VT_DISPATCH: {
        if (!val.pdispVal || depth >= kMaxDepth)
            return E_FAIL;
        IDispatch *object = val.pdispVal;
        OLECHAR name[] = u"Value";
        LPOLESTR names[] = {name};
        DISPID id = 0;
        // The object's "Value" member is looked up by name and read with no arguments. Its result
        // is written by recursion at depth+1, so kMaxDepth bounds the chain. Either call failing
        // answers E_FAIL without storing an error number.
        if (object->GetIDsOfNames(IID_NULL, names, 1, 0x0400, &id) != S_OK)
            return E_FAIL;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VariantHolder value;
        if (object->Invoke(id, IID_NULL, 0x0400, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &value,
                           nullptr, nullptr) != S_OK)
            return E_FAIL;
        return PutValueDepth(value.get(), depth + 1);
    }
    case VT_BSTR | VT_BYREF: {
        // A text handed by reference is written as text even when it begins with "=": the form
        // for hosts whose texts are data, never formulas.
        if (!val.pbstrVal || !*val.pbstrVal)
            return WriteText("", false);
        const std::string ansi = text::toCp932(Utf8FromBstr(*val.pbstrVal), true);
        return WriteText(ansi.c_str(), false);
    }
    case VT_VARIANT | VT_BYREF:
        if (!val.pvarVal || depth >= kMaxDepth)
            return 0;
        return PutValueDepth(*val.pvarVal, depth + 1);
    default:
        // The in-process text form (256) is for the flat functions only; from a COM caller its
        // "pointer" could be anything.
        return 0;
    }
}

// ---- widths, heights, breaks ---------------------------------------------------------------

HRESULT XlsObject::PutColWidth(double val)
{
    if (const LONG r = NeedsBook())
        return r;
    // The engine takes the width in hundredths of a character as an int.
    if (const int e = RefuseUnholdable({val}, std::numeric_limits<int>::max() / 100.0))
        return SetLastErrorNo(e);
    // The guard keeps val * 100 within int, so 8.5 becomes 850.
    const int width = static_cast<int>(val * 100);
    const LONG r = ForEachRef([&](CellRef ref) -> LONG {
        if (ref.variable) {
            CellPosition place{};
            // NeedsBook above ensures a book is open. A variable fixes the column alone, and an
            // unknown one answers errVerPoint.
            if (FindVariableCell(book_, sheet_, ref.text.c_str(), &place) != 0)
                return EngineCode::errVerPoint;
            ref.x1 = place.column + ref.dx;
            ref.x2 = -1;
        } else if (ref.Unresolved())
            return EngineCode::errLocate;
        // A range of columns is sent to the engine in one call, from x1 to x2.
        const int rc = PutColWidthEngine(book_, sheet_, ref.x1, ref.x2 == -1 ? ref.x1 : ref.x2, width);
        return rc < 0 ? rc : 0;
    });
    return SetLastErrorNo(r);
}

HRESULT XlsObject::PutRowHeight(double val)
{
    if (const LONG r = NeedsBook())
        return r;
    if (const int e = RefuseUnholdable({val}))
        return SetLastErrorNo(e);
    const LONG r = ForEachRef([&](CellRef ref) -> LONG {
        if (ref.variable) {
            CellPosition place{};
            if (FindVariableCell(book_, sheet_, ref.text.c_str(), &place) != 0)
                return EngineCode::errVerPoint;
            ref.y1 = place.row + ref.dy;
            ref.y2 = -1;
        } else if (ref.Unresolved())
            return EngineCode::errLocate;
        // Heights go one row at a time as the double given, and the first failing row stops the
        // walk.
        for (int row = ref.y1; row <= (ref.y2 == -1 ? ref.y1 : ref.y2); ++row)
            if (const int rc = PutRowHeightEngine(book_, sheet_, row, val); rc < 0)
                return rc;
        return 0;
    });
    return SetLastErrorNo(r);
}

// A whole row or a whole column breaks on that axis only.
HRESULT XlsObject::PutBreak(LONG val)
{
    if (const LONG r = NeedsBook())
        return r;
    LONG column = 0, row = 0;
    if (const HRESULT r = GetCurrentPos(&column, &row))
        return SetLastErrorNo(r);
    // A column of -1 asks for kind 1, a row of -1 for kind 0, and a known cell for kind 2. Any
    // nonzero val sets the break as 1.
    const int kind = column == -1 ? 1 : row == -1 ? 0 : 2;
    const int rc = PutBreakEngine(book_, sheet_, kind, column, row, val ? 1 : 0);
    return SetLastErrorNo(rc < 0 ? rc : 0);
}

std::string BookFault(const std::string &path)
{
    char why[512];
    // The engine fills `why`; a sound book answers an empty text, any other the path followed by
    // ": " and that text.
    if (CheckBookFileEngine(path.c_str(), nullptr, why, sizeof why) == kBookSound)
        return {};
    return path + ": " + why;
}

} // namespace sheltra

// A recording double of the spreadsheet application's automation objects: books of named sheets
// with shape counts, answered by member name through IDispatch, every call written to a log as
// "Kind.Member(arguments)". Property gets that only fetch a child object (Sheets, Styles,
// Shapes, PageSetup, Workbooks) are left out of the log, so it reads as what the road asked for.
#pragma once

#include "platform/com/com.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace fake_excel
{

struct Sheet {
    Sheet(std::string n = {}) : name(std::move(n)) {}
    std::string name;
    int shapes = 0;
    // Set by PageSetup.FirstPageNumber and copied into each Printed record.
    int firstPage = 0;
    std::map<std::string, std::string> texts; // header and footer texts by member
};

// id comes from State::nextId and never repeats; path is empty for Books.Add and the opened path
// for Open.
struct Book {
    int id = 0;
    std::string path;
    std::vector<Sheet> sheets;
};

// from, to and copies are PrintOut's first three arguments, printer its fifth; firstPage and
// centerHeader come from the sheet's page setup.
struct Printed {
    std::string sheet;
    int from, to, copies, firstPage;
    std::string printer, centerHeader;
};

// One State is shared by every Object; objects keep a book id and sheet index, not pointers, so
// they see later changes, and once a book closes they answer E_FAIL.
struct State {
    std::vector<std::string> log;
    std::vector<Book> books; // the open books, in order
    int nextId = 1;
    std::string version = "8.0";
    std::set<std::string> failing;                              // "Kind.Member" calls that fail
    std::set<std::string> throwing;                             // ... and calls that throw (memory)
    std::map<std::string, std::vector<std::string>> pageSheets; // sheets of a book opened by path
    std::vector<std::string> openedSheets{"Ledger"};            // of any other book opened
    // Zero never matches, since opens is already 1 or more when compared.
    int refuseOpen = 0;                                         // the Open (counted from 1) that fails
    int opens = 0;
    int shapesPerPaste = 1;
    int quits = 0;
    std::string savedPath;
    int savedFormat = 0;
    std::vector<std::string> savedSheets;
    std::vector<Printed> printed;
    std::string activeSheet;

    // Linear search over open books; null once a book is closed.
    Book *Find(int id)
    {
        for (Book &b : books)
            if (b.id == id)
                return &b;
        return nullptr;
    }
};

// A null BSTR reads as an empty string.
inline std::string Utf8(const VARIANT &v)
{
    return v.bstrVal ? Utf8FromBstr(v.bstrVal) : std::string();
}

// One class serves every kind; kind_ picks the branch in Answer, and book_ and sheet_ say which
// book and sheet in the State it stands for.
class Object final : public IDispatch
{
  public:
    enum Kind { App, Books, BookObj, Sheets, SheetObj, Shapes, Shape, Range, Styles, PageSetup };
    static const char *KindName(Kind k)
    {
        static const char *names[] = {"App",    "Books", "Book",  "Sheets", "Sheet",
                                      "Shapes", "Shape", "Range", "Styles", "PageSetup"};
        return names[k];
    }

    Object(State &state, Kind kind, int book = 0, int sheet = -1)
        : s_(state), kind_(kind), book_(book), sheet_(sheet)
    {
    }
    // The object starts with one reference, which the caller owns.
    static IDispatch *Make(State &state, Kind kind, int book = 0, int sheet = -1)
    {
        return new Object(state, kind, book, sheet);
    }

    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (!left)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT *count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    // Ids live in one static list shared by all objects and kinds; an unknown name is added
    // instead of rejected, so the first name ever asked gets 100, the next new one 101, and so on.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        for (UINT i = 0; i < count; ++i) {
            const std::string name = Utf8FromBstr(names[i]);
            auto it = std::find(Names().begin(), Names().end(), name);
            if (it == Names().end()) {
                Names().push_back(name);
                it = Names().end() - 1;
            }
            ids[i] = static_cast<DISPID>(it - Names().begin()) + 100;
        }
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *) override
    {
        // at throws for an id this double never issued.
        const std::string member = Names().at(static_cast<std::size_t>(id - 100));
        // DISPPARAMS holds arguments last first; after reversing, args[0] is the first argument.
        std::vector<VARIANT> args(params->rgvarg, params->rgvarg + params->cArgs);
        std::reverse(args.begin(), args.end());
        const std::string call = std::string(KindName(kind_)) + "." + member;
        static const std::set<std::string> quiet = {"App.Workbooks", "Book.Sheets", "Book.Styles",
                                                    "Sheet.Shapes", "Sheet.PageSetup"};
        // A property put is logged with a trailing "=", e.g. "Sheet.Name(\"Ledger\")=".
        if (!quiet.count(call))
            s_.log.push_back(call + "(" + Format(args, params) + ")" +
                             (flags == DISPATCH_PROPERTYPUT ? "=" : ""));
        // Both checks come after logging, so a failing or throwing call still shows in the log; a
        // throwing call lets std::bad_alloc leave Invoke.
        if (s_.failing.count(call))
            return E_FAIL;
        if (s_.throwing.count(call))
            throw std::bad_alloc();
        return Answer(member, flags, args, result);
    }

  private:
    static std::vector<std::string> &Names()
    {
        static std::vector<std::string> names;
        return names;
    }

    static std::string Format(const std::vector<VARIANT> &args, const DISPPARAMS *params)
    {
        std::string text;
        // A lone named DISPID_PROPERTYPUT argument is the value of a put and gets no label.
        const UINT named = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT
                               ? 0
                               : params->cNamedArgs;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i)
                text += ",";
            // Named arguments are the last `named` of the reversed list while their ids keep the
            // original order; with 3 arguments and 1 named, only i 2 is labelled, from
            // rgdispidNamedArgs[0].
            if (named && i + named >= args.size())
                text += Names().at(
                            static_cast<std::size_t>(params->rgdispidNamedArgs[args.size() - 1 - i] - 100)) +
                        ":";
            text += One(args[i]);
        }
        return text;
    }
    static std::string One(const VARIANT &v)
    {
        char buf[64];
        switch (v.vt) {
        case VT_I4:
            return std::to_string(v.lVal);
        case VT_I2:
            return std::to_string(v.iVal);
        case VT_R4:
            std::snprintf(buf, sizeof buf, "%g", v.fltVal);
            return std::string(buf) + "f";
        case VT_R8:
            std::snprintf(buf, sizeof buf, "%g", v.dblVal);
            return buf;
        case VT_BOOL:
            // VARIANT_TRUE is -1; any value other than -1 or 0 shows as "bool?".
            return v.boolVal == VARIANT_TRUE ? "true" : v.boolVal == 0 ? "false" : "bool?";
        case VT_BSTR:
            return "\"" + Utf8(v) + "\"";
        case VT_DISPATCH:
            // The cast takes any dispatch argument to be one of this double's objects; Describe
            // gives e.g. "Sheet#2:Ledger".
            return v.pdispVal ? static_cast<Object *>(v.pdispVal)->Describe() : "null";
        case VT_VARIANT | VT_BYREF:
            // An argument passed by reference is logged as the value it points to.
            return One(*v.pvarVal);
        default:
            return "vt" + std::to_string(v.vt);
        }
    }

    std::string Describe() const
    {
        std::string d = KindName(kind_);
        if (const Book *b = s_.Find(book_)) {
            d += "#" + std::to_string(b->id);
            if (sheet_ >= 0 && static_cast<std::size_t>(sheet_) < b->sheets.size())
                d += ":" + b->sheets[sheet_].name;
        }
        return d;
    }

    // With no result slot the new object is released at once, so nothing is leaked.
    static void Give(VARIANT *result, IDispatch *object)
    {
        if (result) {
            VariantInit(result);
            result->vt = VT_DISPATCH;
            result->pdispVal = object;
        } else {
            object->Release();
        }
    }
    static void GiveLong(VARIANT *result, LONG v)
    {
        if (result)
            *result = MakeVariant(v);
    }

    // Unknown members of Books, Book, Sheets, Sheet and Shapes give DISP_E_MEMBERNOTFOUND; App and
    // the remaining kinds accept any member.
    HRESULT Answer(const std::string &m, WORD flags, std::vector<VARIANT> &args, VARIANT *result)
    {
        Book *book = s_.Find(book_);
        switch (kind_) {
        case App:
            if (m == "Workbooks")
                return Give(result, Make(s_, Books)), S_OK;
            if (m == "Version") {
                if (result)
                    *result = MakeVariant(std::string_view(s_.version));
                return S_OK;
            }
            if (m == "Quit")
                return ++s_.quits, S_OK;
            return S_OK; // DisplayAlerts
        case Books:
            if (m == "Count")
                return GiveLong(result, static_cast<LONG>(s_.books.size())), S_OK;
            if (m == "Add") {
                // A new book always has three sheets.
                Book b{s_.nextId++, "", {{"Sheet1"}, {"Sheet2"}, {"Sheet3"}}};
                s_.books.push_back(b);
                return Give(result, Make(s_, BookObj, b.id)), S_OK;
            }
            if (m == "Item") {
                // The index may come by reference; anything outside 1 to the book count gives
                // DISP_E_BADPARAMCOUNT.
                const LONG i = args[0].vt == (VT_VARIANT | VT_BYREF) ? args[0].pvarVal->lVal : args[0].lVal;
                if (i < 1 || static_cast<std::size_t>(i) > s_.books.size())
                    return DISP_E_BADPARAMCOUNT;
                return Give(result, Make(s_, BookObj, s_.books[i - 1].id)), S_OK;
            }
            if (m == "Open") {
                const std::string path = Utf8(args[0]);
                // The count rises before the test, so refuseOpen 2 fails only the second Open.
                if (++s_.opens == s_.refuseOpen)
                    return E_FAIL;
                Book b{s_.nextId++, path, {}};
                const auto sheets = s_.pageSheets.find(path);
                // Sheets come from pageSheets for that path, otherwise from openedSheets; Open
                // hands no object back.
                for (const std::string &name :
                     sheets != s_.pageSheets.end() ? sheets->second : s_.openedSheets)
                    b.sheets.push_back({name});
                s_.books.push_back(b);
                return S_OK;
            }
            // Closing through the collection closes every open book.
            if (m == "Close")
                return s_.books.clear(), S_OK;
            return DISP_E_MEMBERNOTFOUND;
        case BookObj:
            if (!book)
                return E_FAIL;
            if (m == "Sheets")
                return Give(result, Make(s_, Sheets, book_)), S_OK;
            if (m == "Styles")
                return Give(result, Make(s_, Styles, book_)), S_OK;
            // The active sheet is found by the name last Selected; E_FAIL when this book has no
            // sheet of that name.
            if (m == "ActiveSheet") {
                for (std::size_t i = 0; i < book->sheets.size(); ++i)
                    if (book->sheets[i].name == s_.activeSheet)
                        return Give(result, Make(s_, SheetObj, book_, static_cast<int>(i))), S_OK;
                return E_FAIL;
            }
            // A small file is written so the saved path exists on disk, and each sheet is recorded
            // as "name/shapes", e.g. "Sheet1/2".
            if (m == "SaveAs") {
                s_.savedPath = Utf8(args[0]);
                s_.savedFormat = args[1].lVal;
                if (FILE *f = std::fopen(s_.savedPath.c_str(), "wb")) {
                    std::fputs("book", f);
                    std::fclose(f);
                }
                s_.savedSheets.clear();
                for (const Sheet &sh : book->sheets)
                    s_.savedSheets.push_back(sh.name + "/" + std::to_string(sh.shapes));
                return S_OK;
            }
            if (m == "Close") {
                s_.books.erase(std::remove_if(s_.books.begin(), s_.books.end(),
                                              [&](const Book &b) { return b.id == book_; }),
                               s_.books.end());
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND;
        case Sheets:
            if (!book)
                return E_FAIL;
            if (m == "Count")
                return GiveLong(result, static_cast<LONG>(book->sheets.size())), S_OK;
            if (m == "Item") {
                // A sheet is found by its 1-based number or by its name.
                const VARIANT &w = args[0].vt == (VT_VARIANT | VT_BYREF) ? *args[0].pvarVal : args[0];
                for (std::size_t i = 0; i < book->sheets.size(); ++i)
                    if ((w.vt == VT_I4 && static_cast<std::size_t>(w.lVal) == i + 1) ||
                        (w.vt == VT_BSTR && Utf8(w) == book->sheets[i].name))
                        return Give(result, Make(s_, SheetObj, book_, static_cast<int>(i))), S_OK;
                return E_FAIL;
            }
            return DISP_E_MEMBERNOTFOUND;
        case SheetObj: {
            // The index is checked because a Delete can leave other Sheet objects pointing past
            // the end.
            if (!book || sheet_ < 0 || static_cast<std::size_t>(sheet_) >= book->sheets.size())
                return E_FAIL;
            Sheet &sheet = book->sheets[sheet_];
            if (m == "Shapes")
                return Give(result, Make(s_, Shapes, book_, sheet_)), S_OK;
            if (m == "PageSetup")
                return Give(result, Make(s_, PageSetup, book_, sheet_)), S_OK;
            if (m == "Cells")
                return Give(result, Make(s_, Range, book_, sheet_)), S_OK;
            if (m == "Name")
                return sheet.name = Utf8(args[0]), S_OK;
            // Later sheets shift down one place, so other Sheet objects of this book then stand
            // for the next sheet.
            if (m == "Delete")
                return book->sheets.erase(book->sheets.begin() + sheet_), S_OK;
            if (m == "Select")
                return s_.activeSheet = sheet.name, S_OK;
            if (m == "Paste")
                return sheet.shapes += s_.shapesPerPaste, S_OK;
            // The copy goes in right after the target sheet; the target must be one of this
            // double's objects.
            if (m == "Copy") {
                const VARIANT &a = args[0].vt == (VT_VARIANT | VT_BYREF) ? *args[0].pvarVal : args[0];
                const auto *target = static_cast<Object *>(a.pdispVal);
                Book *into = s_.Find(target->book_);
                if (!into)
                    return E_FAIL;
                Sheet copy = sheet;
                into->sheets.insert(into->sheets.begin() + target->sheet_ + 1, copy);
                return S_OK;
            }
            if (m == "PrintOut") {
                // PrintOut reads arguments 0, 1, 2 and 4; argument 3 is not used.
                s_.printed.push_back({sheet.name, args[0].lVal, args[1].lVal, args[2].lVal, sheet.firstPage,
                                      Utf8(args[4]), sheet.texts["CenterHeader"]});
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND;
        }
        case Shapes:
            if (!book)
                return E_FAIL;
            // The sheet index is not range-checked here.
            if (m == "Count")
                return GiveLong(result, book->sheets[sheet_].shapes), S_OK;
            if (m == "Item")
                return Give(result, Make(s_, Shape, book_, sheet_)), S_OK;
            return DISP_E_MEMBERNOTFOUND;
        case PageSetup:
            if (!book)
                return E_FAIL;
            if (m == "FirstPageNumber")
                return book->sheets[sheet_].firstPage = args[0].lVal, S_OK;
            // Any other PageSetup member stores its first argument as text under the member's
            // name.
            book->sheets[sheet_].texts[m] = Utf8(args[0]);
            return S_OK;
        // Shape, Range and Styles accept any member and answer S_OK.
        default:
            (void)flags;
            return S_OK;
        }
    }

    State &s_;
    Kind kind_;
    int book_;
    int sheet_;
    ULONG refs_ = 1;
};

// A starter that hands out a new application over `state`.
inline std::function<HRESULT(IDispatch **)> Starter(State &state)
{
    // The state is captured by reference, so it must outlive every application this starter hands
    // out.
    return [&state](IDispatch **app) {
        *app = Object::Make(state, Object::App);
        return S_OK;
    };
}

} // namespace fake_excel

// The engine's client side of the spreadsheet application's automation: late-bound calls by
// member name (`InvokeByName`), the small wrappers over the application's object model that the
// output roads use, typed calls (`InvokeTyped`) and the typed application that runs add-in
// macros, and the detection of an installed application class.
//
// The application is reached by name only, through IDispatch; nothing here knows how it is
// built. Every failure comes back as the 0, null, -1 or HRESULT results the operations list;
// nothing here shows a message or sets an error number.
#pragma once

#include "platform/ThreadEnd.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace sheltra
{

inline constexpr DWORD CLSCTX_LOCAL_SERVER_ = 4;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT_ = 0x800;

// The application classes the engine starts and probes: 97 and later, and 95.
inline constexpr GUID CLSID_ExcelApplication97 = {
    0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID CLSID_ExcelApplication95 = {
    0x00020841, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// One value of InvokeByName's argument list, in the slot the caller's list gave it: a 32-bit
// integer, a double or a pointer. The code string says how each is read; a slot of another form
// than its code needs is refused (DISP_E_TYPEMISMATCH) rather than read as something it is not.
struct ByNameArg {
    enum class Slot : std::uint8_t { Int, Double, Pointer };
    Slot slot;
    union {
        std::int32_t i;
        double d;
        const void *p;
    };
    ByNameArg(int v) : slot(Slot::Int), i(v) {}
    ByNameArg(double v) : slot(Slot::Double), d(v) {}
    ByNameArg(const void *v) : slot(Slot::Pointer), p(v) {}
    ByNameArg(const char16_t *v) : slot(Slot::Pointer), p(v) {}
};

// Calls `name` on `object`. `codes` holds one VARTYPE byte per argument (null: no arguments);
// `resultType` 0 asks for no result, otherwise the result is converted to that type and stored
// through `result` (2: 16 bits, 3 and 10: 32, 4: float, 5, 6, 7: 8 bytes, 8: a BSTR the caller
// frees, 9: an IDispatch the caller releases, 11: 32-bit 1 or 0, 12: the whole VARIANT, 13: an
// IUnknown, 17: one byte). Answers the HRESULT of the last call made on the object.
HRESULT InvokeByName(IDispatch *object, const char16_t *name, WORD flags, VARTYPE resultType, void *result,
                     const char16_t *const *namedArgs, UINT namedCount, const char *codes,
                     std::initializer_list<ByNameArg> args = {});

// ---- wrappers ------------------------------------------------------------------------------

// Holds at most one reference to an object of the application.
class ExcelObject
{
  public:
    ExcelObject() = default;
    ~ExcelObject();
    ExcelObject(const ExcelObject &) = delete;
    ExcelObject &operator=(const ExcelObject &) = delete;

    IDispatch *Get() const { return object_; }
    bool Held() const { return object_ != nullptr; }

  protected:
    // Takes over the reference; releases what was held.
    void Take(IDispatch *object);
    // A property get of an object; null when it failed.
    IDispatch *GetObject(const char16_t *name) const;
    bool Call(const char16_t *name, const char *codes = nullptr,
              std::initializer_list<ByNameArg> args = {}) const;
    bool Put(const char16_t *name, const char *codes, std::initializer_list<ByNameArg> args) const;
    LONG Count() const; // "Count", -1 on failure

    IDispatch *object_ = nullptr;
};

class ExcelShape : public ExcelObject
{
  public:
    void Attach(IDispatch *shape) { Take(shape); }
    bool KeepAspect(bool keep) const;
    bool Height(double points) const;
    bool Width(double points) const;
    bool MoveLeft(double points) const;
    bool MoveTop(double points) const;
};

class ExcelShapes : public ExcelObject
{
  public:
    bool Attach(IDispatch *sheet);
    LONG Count() const { return ExcelObject::Count(); }
    ExcelShape *Item(LONG index);

  private:
    ExcelShape shape_;
};

class ExcelRange : public ExcelObject
{
  public:
    void Attach(IDispatch *range) { Take(range); }
    bool Select() const { return Call(u"Select"); }
};

class ExcelPageSetup : public ExcelObject
{
  public:
    bool Attach(IDispatch *sheet);
    bool FirstPageNumber(LONG number) const;
    // The six header and footer texts (left, center, right header; left, center, right footer),
    // UTF-16; each one's result.
    bool PutText(const char16_t *member, const std::u16string &text) const;
};

class ExcelSheet : public ExcelObject
{
  public:
    void Attach(IDispatch *sheet); // also fetches Shapes and PageSetup
    bool Rename(const std::u16string &name) const;
    bool Delete() const { return Call(u"Delete"); }
    bool CopyAfter(IDispatch *target) const;
    bool Select() const;
    bool Paste() const { return Call(u"Paste"); }
    ExcelRange *Cell(LONG row, LONG column);
    ExcelShape *ShapeByIndex(LONG index) { return shapes_.Item(index); }
    ExcelShapes &Shapes() { return shapes_; }
    ExcelPageSetup &PageSetup() { return pageSetup_; }
    bool PrintOut(LONG from, LONG to, LONG copies, bool preview, const std::u16string &printer) const;

  private:
    ExcelShapes shapes_;
    ExcelRange range_;
    ExcelPageSetup pageSetup_;
};

class ExcelSheets : public ExcelObject
{
  public:
    bool Attach(IDispatch *workbook);
    LONG Count() const { return ExcelObject::Count(); }
    // By index (VT_I4) or name (VT_BSTR); a VT_DISPATCH sheet is attached as it is.
    ExcelSheet *Item(const VARIANT &which);

  private:
    ExcelSheet sheet_;
};

class ExcelStyles : public ExcelObject
{
  public:
    bool Attach(IDispatch *workbook);
    bool Merge(IDispatch *workbook) const;
};

class ExcelWorkbook : public ExcelObject
{
  public:
    void Attach(IDispatch *workbook); // also fetches Sheets and Styles
    ExcelSheet *SheetByIndex(LONG index);
    ExcelSheet *SheetByName(const std::u16string &name);
    ExcelSheet *ActiveSheet();
    ExcelSheets &Sheets() { return sheets_; }
    ExcelStyles &Styles() { return styles_; }
    bool SaveAs(const std::u16string &fileName, LONG fileFormat) const;
    bool Close(bool saveChanges) const;

  private:
    ExcelSheets sheets_;
    ExcelStyles styles_;
};

class ExcelWorkbooks : public ExcelObject
{
  public:
    bool Attach(IDispatch *application);
    bool Add();
    LONG Count() const { return ExcelObject::Count(); }
    // second: the second cursor, else the first.
    ExcelWorkbook *Item(LONG index, bool second);
    bool Open(const std::u16string &path);
    bool CloseAll() const { return Call(u"Close"); }
    ExcelWorkbook &First() { return first_; }
    ExcelWorkbook &Second() { return second_; }

  private:
    ExcelWorkbook first_;
    ExcelWorkbook second_;
};

// How the application is started: an IDispatch of a new application, or a failure. The default
// resolves "Excel.Application" and creates it from the registry; with nothing registered under
// that name, or with the engine's application registered in the library of the report control (a
// report engine's registration, of this copy or another), it is this engine's own application,
// made in process.
using ExcelStarter = std::function<HRESULT(IDispatch **application)>;
HRESULT StartRegisteredExcel(IDispatch **application);

class ExcelApp : public ExcelObject
{
  public:
    explicit ExcelApp(ExcelStarter starter = StartRegisteredExcel);
    // Lets go of the application without asking it anything: a question asked here could throw or
    // end the thread, and neither may leave a destructor. Whoever started it asks it to quit, on a
    // throw too (QuitWhenThrown).
    ~ExcelApp();

    bool Start();
    // An application that refuses is kept for another attempt; one that quits, or whose quit
    // throws, is let go of and never asked again.
    bool Quit();
    bool DisplayAlerts(bool on) const;
    // The "Version" text; false when it cannot be read.
    bool Version(std::u16string &version) const;
    ExcelWorkbook *WorkbookByIndex(LONG index, bool second) { return workbooks_.Item(index, second); }
    ExcelWorkbooks &Workbooks() { return workbooks_; }

  private:
    void LetGo();

    ExcelStarter starter_;
    ExcelWorkbooks workbooks_;
};

// 97 when the 97 application class is registered, else 95 when the 95 class is, else 0. Asked
// once per process; the answer is kept.
int DetectExcelVersion();
// Forgets the kept answer (tests that change the registry).
void ForgetExcelVersion();

// ---- typed calls ---------------------------------------------------------------------------

// One argument of a typed call (the flat functions' argument holder): its VARIANT as given.
// Null holders fill the parameters that carry no value.
struct TypedArg {
    VARIANT value;
    static TypedArg Long(LONG v);
    static TypedArg Text(const std::u16string &v); // a BSTR the call frees
    static TypedArg Dispatch(IDispatch *v);
    static TypedArg Null();
};

// Calls `name` by the parameter types a description table declares for it: the object answers
// the name's identifier, and the first member of `candidates` with that identifier whose kind is
// in `kinds` (1 method, 2 get, 4 put) gives the types and the count (`count` -1: as many as
// declared; a larger count is cut to the declared one). Nothing is called, and `result` is not
// written, when no member matches. `result` (when given) receives the result VARIANT.
HRESULT InvokeTyped(const std::vector<const InterfaceInfo *> &candidates, int count, unsigned kinds,
                    IDispatch *object, VARIANT *result, const char *name, std::vector<TypedArg> args);

// The typed application that opens the add-in workbook and runs its macros. Nothing in this
// system offers typed macros, so the default start finds no application and the typed road is
// reached in tests only, through a starter of theirs.
struct TypedExcel {
    IDispatch *application = nullptr; // one reference
    int version = 0;                  // 97 or 95
    std::vector<const InterfaceInfo *> typeInfo;
};
using TypedExcelStarter = std::function<bool(TypedExcel &)>;
void SetTypedExcelStarter(TypedExcelStarter starter); // empty: the default (none)

class TypedExcelApp
{
  public:
    TypedExcelApp() = default;
    // Lets go of the thread's application without asking it anything, as ~ExcelApp does.
    ~TypedExcelApp() { LetGo(); }
    TypedExcelApp(const TypedExcelApp &) = delete;
    TypedExcelApp &operator=(const TypedExcelApp &) = delete;

    void Start();
    static bool IsRunning();
    int Version() const { return version_; }
    HRESULT OpenWorkbook(const std::string &path);
    // A macro with one argument, or none when `arg` is null.
    void RunMacro(const char *macro, const TypedArg *arg);
    // Asked once: the thread's application is let go of however its quit ends.
    void Quit();

  private:
    void LetGo();

    int version_ = 0;
};

// Runs `road` on a started application. When the road throws, the application is asked to quit
// before the exception goes on, once the handler has ended (see platform/ThreadEnd.h: the
// application's code may end the thread); a quit that throws in turn is the exception that goes
// on, so the output answers one throw. The thread's end passes untouched: the application's
// destructor lets go of it.
template <class Application, class Road> auto QuitWhenThrown(Application &application, Road &&road)
{
    std::exception_ptr thrown;
    try {
        return road();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        thrown = std::current_exception();
    }
    application.Quit();
    std::rethrow_exception(thrown);
}

} // namespace sheltra

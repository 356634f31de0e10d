// The control object: answers ISheltra, IDispatch, ISupportErrorInfo and
// IConnectionPointContainer (its events and property notifications) and the embedding
// interface through which a host places it. It owns the nine child objects, the list of output
// pages and the error and progress hooks. It also answers IPerPropertyBrowsing. The other OLE container
// interfaces are not offered (E_NOINTERFACE): IPersistStorage among them, since no container here has
// storages.
#pragma once

#include "engine/control/support/PageFiles.h"
#include "engine/control/typelib/Sheltra.h"
#include "engine/workbook/api/ThreadBooks.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/HostSite.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace sheltra
{

class XlsObject;
class XlsSave;
class XlsCell;
class XlsOut;
class XlsStart;
class XlsPage;
class XlsOption;
class XlsPrinter;
class ViewService;
class ExcelOutput;
struct ExcelJob;

// The procedures a host registers, pointer-sized, set through the vtable only.
using ErrorProcedure = void (*)(LONG *err, HANDLE_PTR lParam);
using ProgressProcedure = void (*)(LONG type, LONG count, LONG total, LONG *stop, HANDLE_PTR lParam);

// One page workbook of the current output.
struct OutputPage {
    // The page's workbook: the control's own, under the name this process holds it by, or a book
    // named by `path` alone, which no one holds (a caller's own).
    std::shared_ptr<const HeldFile> book;
    std::string path;
    std::string sheetName; // at most 64 bytes kept
    std::string pageText;  // at most 63 bytes kept
    long lastPage = 0;     // total page count up to and including this page
    // The process that began the page (ThisProcess): only it writes the book of a page still open.
    std::uint64_t maker = 0;

    const std::string &Path() const { return book ? book->Path() : path; }
};

class ControlWindow;
class SheltraControl;

// What a member would change of an output under way (SheltraControl::Refused).
enum class OutputPart {
    pages,   // the page books and the save copy the output reads
    view,    // what the view shows: its pages, its picture file, its dialog and the window it is in
    output,  // a save or a print of the same pages
    printer, // the printer and its settings
};

// A connection point of the control: made with the layers of ChildGuard.h over IConnectionPoint,
// so that a sink's QueryInterface and Release, host code that may release the control, run while
// the point's member holds it.
class ControlPoint : public ConnectionPoint
{
  public:
    ControlPoint(SheltraControl &owner, REFIID iid);
    ISheltra *Owner() const { return owner_; }

  private:
    ISheltra *owner_;
};

// The control answers every face a host reaches it by through the layers of ChildGuard.h
// (ControlGuard): every member a host calls runs inside a MemberHold, so host code the member
// reaches (its error procedure, events, property sinks, its site, progress, the modal loops of the
// dialogs and the preview) may release the control, which is then deleted as the outermost member
// returns; and no C++ exception leaves through a vtable.
class SheltraControl : public ISheltra,
                       public ISupportErrorInfo,
                       public IConnectionPointContainer,
                       public IControlEmbedding,
                       public IPerPropertyBrowsing
{
  public:
    static HRESULT Create(REFIID iid, void **object);
    // The same with the view and the Excel output given (tests pass scripted doubles); the
    // control takes both over, and gives them back when it cannot be made (a failure inside its
    // making throws on, to the class factory or SheltraCreate, which answer it).
    static HRESULT CreateWith(ViewService *view, ExcelOutput *excel, REFIID iid, void **object);

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IDispatch
    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, void **typeInfo) override;
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *argErr) override;
    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints **points) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // IControlEmbedding
    HRESULT SetClientSite(IHostSite *site) override;
    HRESULT GetClientSite(IHostSite **site) override;
    HRESULT ActivateInPlace(void *parentWidget) override;
    HRESULT Deactivate() override;
    HRESULT SetExtent(const SIZEL *extent) override;
    HRESULT GetExtent(SIZEL *extent) override;
    HRESULT DoVerb(LONG verb) override;
    HRESULT InitNew() override;
    HRESULT Save(std::uint8_t **bytes, ULONG *size) override;
    HRESULT Load(const std::uint8_t *bytes, ULONG size) override;
    HRESULT ReadProperty(LPCOLESTR name, BSTR *value) override;
    HRESULT WriteProperty(LPCOLESTR name, LPCOLESTR value) override;

    // IPerPropertyBrowsing
    HRESULT GetDisplayString(DISPID id, BSTR *text) override;
    HRESULT MapPropertyToPage(DISPID id, CLSID *page) override;
    HRESULT GetPredefinedStrings(DISPID id, CALPOLESTR *strings, CADWORD *cookies) override;
    HRESULT GetPredefinedValue(DISPID id, DWORD cookie, VARIANT *value) override;

    // A host's child window becomes the control's window as it is (the plain functions' hosts
    // give theirs this way): the preview of a control-mode control shows inside it.
    void AdoptWindow(HANDLE_PTR window);

    // Draws the control into its bounds: at design time its frame and name (or, in object mode,
    // its icon frame); at run time in control mode the view's current page.
    void DrawControl(QPainter &painter, const RECT &bounds);

    // SetErrorNo, with `reason` (UTF-8, the words of whatever refused) after the number's message
    // in the error information, so a host hears why and not only what failed.
    HRESULT SetErrorNoWithReason(ULONG err, const std::string &reason);

    // Child 1, the keeper of the embedded template workbook (for the control's own tools and tests).
    XlsSave &TemplateKeeper() { return *save_; }

    // The placement of an object-mode control: the control window's moves and resizes are
    // corrected to what this answers (x, y, width, height).
    RECT CorrectPlacement(const RECT &proposed);

    // The thread that made the control, while it runs, is the only one a member may run on; any
    // other may only release it (the door refuses the rest with errOtherThread). Its books are in
    // that thread's table, which the control keeps, so a release from another thread, also after
    // the thread has ended, finds them there.
    bool OnItsThread() const noexcept { return books_->IsCallersOwn(); }

    // The members under way, one inside another on the control's own thread: a Release of the last
    // reference while one runs leaves the delete to the outermost, as it returns. Another thread
    // never sees one under way.
    bool InMember() const noexcept { return entered_.load(std::memory_order_relaxed) == wb::CallingThread(); }
    void EnterMember() noexcept
    {
        ++memberDepth_;
        entered_.store(wb::CallingThread(), std::memory_order_relaxed);
    }
    void LeaveMember() noexcept
    {
        if (--memberDepth_ != 0) [[unlikely]]
            LeftInMember();
        else
            entered_.store(nullptr, std::memory_order_relaxed);
    }

    // 0, or 221 (errNowPrint) while an output runs that `part` would change: while a save, a print
    // or the workbook of a preview is made, every part; while the preview is shown, what the view
    // shows (the viewer dialog saves, prints and changes the printer itself, and OutCancel2 closes
    // it).
    ULONG Refused(OutputPart part) const;
    // Why the view found no printer, or did not take the one last named, where the print service
    // did not answer (UTF-8); empty where it answered.
    std::string PrinterUnanswered() const;

    // ISheltra
    HRESULT SetOnErrorProc(HANDLE_PTR proc, HANDLE_PTR lParam) override;
    HRESULT SetOnProgressProc(HANDLE_PTR proc, HANDLE_PTR lParam) override;
    HRESULT About() override;
    HRESULT get_FileName(BSTR *pVal) override;
    HRESULT put_FileName(BSTR newVal) override;
    HRESULT get_EmbedName(BSTR *pVal) override;
    HRESULT put_EmbedName(BSTR newVal) override;
    HRESULT get_ObjectMode(ENUM_OBJECTMODE *pVal) override;
    HRESULT put_ObjectMode(ENUM_OBJECTMODE newVal) override;
    HRESULT get_Cell(BSTR Cell, VARIANT xOff, VARIANT yOff, IXlsCell **pVal) override;
    HRESULT get_Pos(LONG Sx, VARIANT Sy, VARIANT Ex, VARIANT Ey, IXlsCell **pVal) override;
    HRESULT get_Out(IXlsOut **pVal) override;
    HRESULT get_Start(IXlsStart **pVal) override;
    HRESULT get_Page(IXlsPage **pVal) override;
    HRESULT get_Option(IXlsOption **pVal) override;
    HRESULT put_Printer(VARIANT newVal) override;
    HRESULT get_Printer(IXlsPrinter **pVal) override;
    HRESULT get_ErrorNo(LONG *pVal) override;
    HRESULT get_ErrorMessage(BSTR *pVal) override;
    HRESULT put_Parent(HANDLE_PTR newVal) override;
    HRESULT Resume() override;
    HRESULT SetErrorNo(ULONG err) override;
    HRESULT SetProgress(HANDLE_PTR window) override;
    HRESULT StartFile() override;
    HRESULT StartEmbed(HANDLE_PTR hInst, LPWSTR prid) override;
    HRESULT StartCreate(LONG Version) override;
    HRESULT PageBegin(LPSTR SheetName, LPSTR Page) override;
    HRESULT PageEnd() override;
    HRESULT OutCancel() override;
    HRESULT OutFile(LPSTR FileName, LONG FileType) override;
    HRESULT OutPreView(LONG x, LONG y, LONG Width, LONG Height, LONG Zoom) override;
    HRESULT OutDoPrint(LPSTR DocumentName, LPSTR Page, LONG Copies) override;
    HRESULT OutGetIsPrint(VARIANT_BOOL *pVal) override;
    HRESULT OutCancel2() override;
    HRESULT SetViewMinimizeBox(VARIANT_BOOL newVal) override;
    HRESULT GetViewMinimizeBox(VARIANT_BOOL *pVal) override;
    HRESULT GetViewSaveEnable(VARIANT_BOOL *pVal) override;
    HRESULT SetViewSaveEnable(VARIANT_BOOL val) override;
    HRESULT GetViewPrintEnable(VARIANT_BOOL *pVal) override;
    HRESULT SetViewPrintEnable(VARIANT_BOOL val) override;
    HRESULT GetSaveName(BSTR *pVal) override;
    HRESULT SetSaveName(BSTR val) override;
    HRESULT GetSaveVersion(ENUM_VERSION *pVal) override;
    HRESULT SetSaveVersion(ENUM_VERSION val) override;
    HRESULT GetPrintType(ENUM_PRINTTYPE *pVal) override;
    HRESULT SetPrintType(ENUM_PRINTTYPE val) override;
    HRESULT GetViewCaption(BSTR *pVal) override;
    HRESULT SetViewCaption(BSTR val) override;
    HRESULT GetDoubleMode(LONG *pVal) override;
    HRESULT SetDoubleMode(LONG val) override;
    HRESULT SetExcelMode(LONG val) override;
    HRESULT GetExcelMode(LONG *pVal) override;
    HRESULT GetViewZoom(LONG *pVal) override;
    HRESULT SetViewZoom(LONG newVal) override;
    // The page a host turns the view to, page by page: inline, so that the option's ViewPage,
    // which reaches it past the control's door, makes one call, the view's.
    HRESULT GetViewPage(LONG *pVal) override
    {
        viewObject_->GetPage(pVal);
        return S_OK;
    }
    HRESULT SetViewPage(LONG newVal) override
    {
        viewObject_->SetPage(newVal);
        return S_OK;
    }
    HRESULT SetPrinter(LONG DialogMode, LPSTR PrinterName) override;
    HRESULT GetFileType(LONG *pVal) override;
    HRESULT GetXlsView(IXlsView **pVal) override;
    HRESULT GetXlsObject(IXlsObject **pVal) override;
    HRESULT GetXlsCell(IXlsCell **pVal) override;
    HRESULT GetXlsOption(IXlsOption **pVal) override;
    HRESULT GetXlsCanvas(IXlsCanvas **pVal) override;
    HRESULT GetXlsPrinter(IXlsPrinter **pVal) override;
    HRESULT OnProgress(LONG Type, LONG cnt, LONG Total, LONG *pStop) override;
    HRESULT Dummy(ENUM_ZOOMMODE, ENUM_PAPERSIZE, ENUM_ORIENTATION, ENUM_BOXTYPE, ENUM_ARROWTYPE,
                  ENUM_LINESTYLE2, ENUM_FILLPATTERN, ENUM_GRADATIONTYPE, ENUM_VERSION, ENUM_SHAPETYPE,
                  ENUM_FILETYPE) override;

  protected:
    SheltraControl(ViewService *view, ExcelOutput *excel);
    virtual ~SheltraControl();

  private:
    // The output under way: a save, a print, the workbook or the view a preview is made from, or
    // the preview shown. It runs up to its outcome, which reaches the host once it has ended.
    enum class Output { none, save, print, preview, shown };
    // Marks an output as running for its scope, then puts back what ran before (a print from the
    // viewer dialog returns to the preview it was made from).
    class Running
    {
      public:
        Running(Output &field, Output now) : field_(field), before_(field) { field_ = now; }
        ~Running() { field_ = before_; }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

      private:
        Output &field_;
        const Output before_;
    };

    // Set in memberDepth_ when the last reference goes while a member runs.
    static constexpr unsigned kReleasedInMember = 1u << 31;
    void LeftInMember();

    HRESULT StoreName(std::u16string &field, BSTR value, DISPID id);
    // SetErrorNo, with `message` (UTF-8) in place of the number's own message wherever the host
    // reads it (ErrorMessage and the error information), as long as the number stays.
    HRESULT SetErrorNoWithMessage(ULONG err, const std::string &message, const std::string &reason = {});
    // S_OK for a member that did what it was asked and still has something to tell the host:
    // `err` stands in ErrorNo and `notice` (UTF-8) in ErrorMessage, and neither the error
    // procedure, the Error event nor the error information hears of it, as of a success.
    HRESULT SucceedWithNotice(ULONG err, const std::string &notice);
    HRESULT StartCommon(); // the first steps every start member shares: 0 or the number
    // The template the pages are copied from: the start source, under this process's name for it
    // when it is the template copy.
    std::string StartTemplate() const;
    // Whether the page open was begun by another process (this one's parent, before the fork).
    bool OpenPageOfAnotherProcess() const;
    // Ends the page open, if any, unwritten.
    void CloseOpenPage();
    // Takes the last page begun out of the output, once its book is closed: a page whose book was
    // not written is none of the output's pages.
    void DropLastPage();
    // What is wrong with the output's template file, when anything is (empty for a sound one or
    // none): looked at once per output, at its first failure.
    const std::string &TemplateFault();
    // 0 or the number, with `reason` saying why where the number alone would not.
    HRESULT PageBeginSteps(LPSTR SheetName, LPSTR Page, std::string &reason);
    // The work of a print and of a save while they run: 0 or the number, with `reason` saying why
    // where the number alone would not; `held`, the print's jobs wait on a stopped queue.
    long PrintSteps(LPSTR DocumentName, std::string pages, LONG Copies, std::string &reason, bool &held);
    long SaveSteps(LPSTR FileName, LONG FileType, std::string &reason);
    void DeleteOutputPages();
    std::string RenewSaveTempName(bool makeNew);
    // Whether the save copy is made and named by this process (the one the next output may reuse).
    bool SaveCopyOwn() const;
    int ReadyView();
    int LoadViewFromPages();
    // Loads the view from the pages when they have canvas pictures, which the road through the
    // spreadsheet application asks of the view by page: 0 or the view's error number.
    int LoadViewForPictures();
    void FillExcelJob(ExcelJob &job);
    bool PageOpen() const;
    bool RunTime();
    void MakeWindow(void *parent, const RECT &rect, bool show);
    void PlaceControl();
    void TellViewChanged(); // OnViewChange of the site, if any

    ObjectRefCount refs_;
    std::shared_ptr<wb::BookTable> books_;       // the table of the thread that made the control
    unsigned memberDepth_ = 0;                   // the members under way (kReleasedInMember aside)
    std::atomic<const void *> entered_{nullptr}; // the thread running them: the control's, or none
    std::u16string templateName_;
    std::u16string embedName_;
    LONG objectMode_ = 0;
    LONG excelMode_ = 0;
    bool viewReady_ = false;
    Output running_ = Output::none;
    LONG objectModeAssignments_ = 0;
    LONG fileType_ = 0;
    LONG excelFileType_ = 0;
    HANDLE_PTR progressWindow_ = 0;
    long totalPages_ = 0;
    bool started_ = false;
    LONG doubleMode_ = 0;
    ErrorProcedure errorProc_ = nullptr;
    HANDLE_PTR errorLParam_ = 0;
    ProgressProcedure progressProc_ = nullptr;
    HANDLE_PTR progressLParam_ = 0;
    std::string saveCopy_;
    std::uint64_t saveCopyMaker_ = 0; // the process that named the save copy (ThisProcess)
    std::string startSource_;         // a template path, or "\x01" and the version byte of a new workbook
    // The template copy the start source names, when it is one, as long as the keeper holds it: a
    // fork's child holds it under a name of its own.
    std::weak_ptr<const HeldFile> startCopy_;
    std::vector<OutputPage> pages_;
    std::size_t pageCount_ = 0;
    PageFolder pageFolder_; // where the output's page books are named
    // The message of the stored error number when it is not the number's own (CP932), and the
    // number it belongs to.
    std::string errorMessage_;
    LONG errorMessageNumber_ = 0;
    std::optional<std::string> templateFault_;

    // The children, one counted reference each, in the order they are made.
    ComPtr<XlsSave> save_;
    // The facade keeps the error number and the current cell, which members read and write on
    // nearly every call: those calls name the facade's own members (XlsObject::SetErrorNo) and so
    // pass by its door, as a member runs inside the control's door already.
    ComPtr<XlsObject> object_;
    ComPtr<XlsCell> cell_;
    ComPtr<XlsOut> out_;
    ComPtr<XlsStart> start_;
    ViewService *view_ = nullptr;
    ComPtr<IXlsView> viewObject_; // the view's face and its one reference, dropped after it closes
    ComPtr<XlsPage> page_;
    ComPtr<XlsOption> option_;
    ComPtr<XlsPrinter> printer_;
    std::unique_ptr<ExcelOutput> excel_;

    // Embedding: the host's site (one reference), the remembered extent in HIMETRIC and the
    // control's own window.
    ComPtr<IHostSite> site_;
    SIZEL extent_{0, 0};
    bool inPlaceSizing_ = true;
    ControlWindow *window_ = nullptr;
    HANDLE_PTR windowHandle_ = 0;
    // The connection points, made with their door (ControlPoint).
    std::unique_ptr<ConnectionPoint> events_;
    std::unique_ptr<ConnectionPoint> propertyNotify_;
};

// A member under way on a control (none for null): the control is not deleted while one lives.
class MemberHold
{
  public:
    explicit MemberHold(SheltraControl *control = nullptr) noexcept : control_(control)
    {
        if (control_)
            control_->EnterMember();
    }
    explicit MemberHold(SheltraControl &control) noexcept : control_(&control) { control.EnterMember(); }
    MemberHold(MemberHold &&other) noexcept : control_(std::exchange(other.control_, nullptr)) {}
    MemberHold(const MemberHold &) = delete;
    MemberHold &operator=(const MemberHold &) = delete;
    MemberHold &operator=(MemberHold &&) = delete;
    ~MemberHold()
    {
        if (control_)
            control_->LeaveMember();
    }
    SheltraControl *Get() const noexcept { return control_; }
    SheltraControl *operator->() const noexcept { return control_; }
    explicit operator bool() const noexcept { return control_ != nullptr; }

  private:
    SheltraControl *control_;
};

} // namespace sheltra

// The plain functions: each turns the host's plain arguments into one member's COM arguments
// and the member's result into a plain integer. They keep no state but the picture slot and the
// tables of the handles and pictures they gave out.
// No exception leaves a function: one that reaches here gives 0 (or null).
// A COM host reads why a member failed in the thread's error information; a plain host has none,
// so the description a failed acting function left is kept with its handle and is the message
// SheltraGetErrorMessage gives.
#include "engine/flat/FlatFunctions.h"
#include "engine/control/canvas/Canvas.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/ErrorTable.h"
#include "engine/control/support/HostApplication.h"
#include "engine/flat/FlatArguments.h"
#include "engine/flat/LiveHandles.h"
#include "engine/workbook/api/Resources.h"
#include "platform/ThreadEnd.h"
#include "platform/com/ComPtr.h"
#include "platform/fork/fork.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
#include "engine/flat/sheltra_flat.h"
#pragma GCC visibility pop

using namespace sheltra;

// The host's resource table is the engine's own, entry for entry.
static_assert(sizeof(SHELTRA_RESOURCE) == sizeof(wb::ResourceEntry));
static_assert(offsetof(SHELTRA_RESOURCE, name) == offsetof(wb::ResourceEntry, name));
static_assert(offsetof(SHELTRA_RESOURCE, size) == offsetof(wb::ResourceEntry, size));
static_assert(sizeof(SHELTRA_RESOURCE_TABLE) == sizeof(wb::ResourceTable));

namespace
{

// The pictures handed to the host, each with the one reference SheltraReleasePicture gives back.
// A value not here (released already, or never given out) is left alone: released through, it
// would free a picture twice or call into whatever it points at. A picture the host releases
// twice after a new one took its address gives back the new one's reference, never more.
class GivenPictures
{
  public:
    IPicture *Add(IPicture *picture)
    {
        const std::lock_guard lock(mutex_);
        if (picture)
            given_.insert(picture);
        return picture;
    }
    bool Take(const void *picture)
    {
        const std::lock_guard lock(mutex_);
        return given_.erase(picture) != 0;
    }

  private:
    std::mutex mutex_;
    forks::HeldAcrossForks<std::mutex> mutexAcrossForks_{mutex_, forks::Rank::givenPictures};
    std::set<const void *> given_;
};

GivenPictures &Pictures()
{
    static GivenPictures *pictures = new GivenPictures; // never destroyed, as the handles
    return *pictures;
}

// The control of a live handle, held for the call (MemberHold): a host's error or progress
// procedure may release the handle while the member runs. None for any other value, and none on
// another thread than the control's, where every function but SheltraRelease does nothing: there
// `otherThread` (when given) is set, as the error number and message read on that thread are
// errOtherThread's.
MemberHold Control(SHELTRA_HANDLE h, bool *otherThread = nullptr)
{
    const LiveHandles::Found found = LiveHandles::Of().Find(h);
    if (found.otherThread && otherThread) [[unlikely]]
        *otherThread = true;
    return MemberHold(found.control);
}

// The control of a live handle for an acting or setting function, its error number and the
// description of its last failure cleared: what the host reads afterwards is this call's own
// outcome. An action on another thread than the control's is none of its own: it changes nothing.
MemberHold Acted(SHELTRA_HANDLE h)
{
    const LiveHandles::Found found = LiveHandles::Of().Find(h);
    if (!found.control)
        return MemberHold();
    if (!found.failure->empty())
        found.failure->clear();
    MemberHold control(found.control);
    control->SetErrorNo(0);
    return control;
}

// How many descriptions of failures were kept, so that a member that succeeded looks for one kept
// while it ran only where there can be one.
std::atomic<std::uint64_t> failuresKept{0};

// Keeps the description of the error information the failed member left with its handle, unless
// the member's host code let go of the handle.
void KeepFailure(SHELTRA_HANDLE h)
{
    std::string described = text::toCp932(TakeErrorDescription(), true);
    if (const LiveHandles::Found found = LiveHandles::Of().Find(h); found.control) {
        *found.failure = std::move(described);
        failuresKept.fetch_add(1, std::memory_order_relaxed);
    }
}

// A member that succeeded leaves no description: one kept meanwhile (`keptBefore` counted as it
// began) is the failure of a call its host code made (a progress procedure's call that a running
// print refused), which ended before it. The message the host reads is then the member's own, as
// its error number is.
void KeepSuccess(SHELTRA_HANDLE h, std::uint64_t keptBefore)
{
    if (failuresKept.load(std::memory_order_relaxed) == keptBefore)
        return;
    if (const LiveHandles::Found found = LiveHandles::Of().Find(h); found.control && !found.failure->empty())
        found.failure->clear();
}

// The children, borrowed for one call: a reference a getter adds is given back at once (the
// control keeps each child alive as long as itself). The children the control lends without a
// reference are taken from it past its door: the call holds the control already, and lending one
// runs no host code.
template <class I> I *Borrowed(I *child)
{
    if (child)
        child->Release();
    return child;
}

ISheltra *Self(ISheltra *c)
{
    return c;
}
IXlsStart *StartOf(ISheltra *c)
{
    IXlsStart *p = nullptr;
    c->get_Start(&p);
    return Borrowed(p);
}
IXlsOut *OutOf(ISheltra *c)
{
    IXlsOut *p = nullptr;
    c->get_Out(&p);
    return Borrowed(p);
}
IXlsPage *PageOf(ISheltra *c)
{
    IXlsPage *p = nullptr;
    c->get_Page(&p);
    return Borrowed(p);
}
IXlsPageAttr *PageAttrOf(ISheltra *c)
{
    IXlsPage *page = PageOf(c);
    IXlsPageAttr *p = nullptr;
    if (page)
        page->get_Attr(&p);
    return Borrowed(p);
}
IXlsOption *OptionOf(ISheltra *c)
{
    IXlsOption *p = nullptr;
    static_cast<SheltraControl *>(c)->SheltraControl::GetXlsOption(&p);
    return p;
}
IXlsPrinter *PrinterOf(ISheltra *c)
{
    IXlsPrinter *p = nullptr;
    static_cast<SheltraControl *>(c)->SheltraControl::GetXlsPrinter(&p);
    return p;
}
IXlsCell *CellOf(ISheltra *c)
{
    IXlsCell *p = nullptr;
    static_cast<SheltraControl *>(c)->SheltraControl::GetXlsCell(&p);
    return p;
}
IXlsAttr *AttrOf(ISheltra *c)
{
    IXlsCell *cell = CellOf(c);
    IXlsAttr *p = nullptr;
    if (cell)
        cell->get_Attr(&p);
    return Borrowed(p);
}
IXlsCanvas *CanvasOf(ISheltra *c)
{
    IXlsCanvas *p = nullptr;
    static_cast<SheltraControl *>(c)->SheltraControl::GetXlsCanvas(&p);
    return p;
}

// An acting or setting function: 1 when the member returned S_OK, else 0.
template <class Child, class Call> int32_t Acting(SHELTRA_HANDLE h, Child *(*of)(ISheltra *), Call call)
{
    const MemberHold control = Acted(h);
    if (!control)
        return 0;
    const std::uint64_t keptBefore = failuresKept.load(std::memory_order_relaxed);
    try {
        Child *child = of(control.Get());
        if (child && call(child) == S_OK) {
            KeepSuccess(h, keptBefore);
            return 1;
        }
        KeepFailure(h);
        return 0;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

template <class Child, class T, class V>
int32_t Put(SHELTRA_HANDLE h, Child *(*of)(ISheltra *), HRESULT (Child::*put)(T), V value)
{
    return Acting(h, of, [&](Child *c) { return (c->*put)(static_cast<T>(value)); });
}

template <class Child>
int32_t PutBool(SHELTRA_HANDLE h, Child *(*of)(ISheltra *), HRESULT (Child::*put)(VARIANT_BOOL),
                int32_t value)
{
    return Put(h, of, put, BooleanArg(value));
}

// A getter: the value as the member delivered it, whatever its result.
template <class Child, class T>
T Got(SHELTRA_HANDLE h, Child *(*of)(ISheltra *), HRESULT (Child::*get)(T *), bool *otherThread = nullptr)
{
    T value{};
    const MemberHold control = Control(h, otherThread);
    if (!control)
        return value;
    try {
        if (Child *child = of(control.Get()))
            (child->*get)(&value);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
    }
    return value;
}

template <class Child, class T>
int32_t Number(SHELTRA_HANDLE h, Child *(*of)(ISheltra *), HRESULT (Child::*get)(T *),
               bool *otherThread = nullptr)
{
    return static_cast<int32_t>(Got(h, of, get, otherThread));
}

template <class Child>
int32_t Boolean(SHELTRA_HANDLE h, Child *(*of)(ISheltra *), HRESULT (Child::*get)(VARIANT_BOOL *))
{
    return Got(h, of, get) != 0 ? 1 : 0;
}

// No buffer: nothing can be handed back, which is no success.
template <class Child>
int32_t TextGetter(SHELTRA_HANDLE h, Child *(*of)(ISheltra *), HRESULT (Child::*get)(BSTR *), char *buffer)
{
    const MemberHold control = Control(h);
    if (!control || !buffer)
        return 0;
    try {
        Child *child = of(control.Get());
        if (!child)
            return 0;
        BSTR text = nullptr;
        (child->*get)(&text);
        CopyTextOut(text, buffer);
        SysFreeString(text);
        return 1;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

// The picture of a drawing goes to the caller and, with a reference of its own, to the picture
// slot. A drawing that failed hands out none and empties the slot: the picture is given back at
// once, and with it the gdi object it owns, as the host's release would have.
IPicture *CanvasDrawCommon(ISheltra *control, SHELTRA_HGDIOBJ object, double x, double y, double Width,
                           double Height, int32_t Bottom, int32_t RepeatX, int32_t RepeatY, HRESULT &result)
{
    result = E_FAIL;
    const ArgVariant ax = ArgVariant::DoubleOmit(x), ay = ArgVariant::DoubleOmit(y),
                     aw = ArgVariant::DoubleOmit(Width), ah = ArgVariant::DoubleOmit(Height),
                     ab = ArgVariant::LongOmit(Bottom), arx = ArgVariant::Long(RepeatX),
                     ary = ArgVariant::Long(RepeatY);
    auto picture = ComPtr<IPicture>::Adopt(PictureFromGdiObject(object));
    ComPtr<IDispatch> drawn;
    if (picture)
        picture->QueryInterface(IID_IDispatch, drawn.PutVoid());
    if (IXlsCanvas *canvas = CanvasOf(control))
        result = canvas->Draw(drawn.Get(), ax, ay, aw, ah, ab, arx, ary);
    if (result != S_OK) {
        PutSlotPicture(nullptr);
        return nullptr;
    }
    PutSlotPicture(picture.Get());
    return Pictures().Add(picture.Detach());
}

} // namespace

void *sheltra::GiveOutHandle(ISheltra *control)
{
    return control ? LiveHandles::Of().Add(control) : nullptr;
}

ISheltra *sheltra::ControlOfHandle(void *handle)
{
    return Control(handle).Get(); // the handle's own reference keeps it
}

// ---- life and pictures ------------------------------------------------------------------

// Without a place for the handle no control is made: one made would be out of the host's reach.
int32_t SheltraCreate(SHELTRA_HWND window, SHELTRA_HANDLE *out)
{
    if (!out)
        return 0;
    *out = nullptr;
    try {
        EnsureApplication();
        ISheltra *control = nullptr;
        SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&control));
        if (!control)
            return 0;
        *out = GiveOutHandle(control);
        if (!*out) {
            control->Release();
            return 0;
        }
        control->put_ObjectMode(xlomObject);
        // A child window becomes the control's place; a top-level window only its owner. With
        // no window there is nothing a child window could be made under; where this thread can
        // make no window (off the application's thread) the host's is neither, and the control's
        // windows are answered unseen, as those of a control made without one.
        const HANDLE_PTR handle = static_cast<HANDLE_PTR>(window);
        QWidget *widget = handle && ui::CanMakeWindows() ? win::WidgetOfHandle(handle) : nullptr;
        if (widget && widget->parentWidget()) {
            static_cast<SheltraControl *>(control)->AdoptWindow(handle);
            control->put_ObjectMode(xlomControl);
        } else if (widget) {
            control->put_Parent(handle);
        }
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
    }
    return *out ? 1 : 0;
}

int32_t SheltraRelease(SHELTRA_HANDLE h)
{
    ISheltra *control = LiveHandles::Of().Remove(h);
    if (!control)
        return 0;
    try {
        control->Release();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
    }
    return 1;
}

SHELTRA_PICTURE SheltraOlePicture(SHELTRA_HGDIOBJ object)
{
    try {
        return Pictures().Add(PictureFromGdiObject(object));
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

SHELTRA_PICTURE SheltraGetPicture(void)
{
    return SlotPicture();
}

void SheltraReleasePicture(SHELTRA_PICTURE picture)
{
    if (!picture || !Pictures().Take(picture))
        return;
    auto *p = static_cast<IPicture *>(picture);
    ForgetSlotPicture(p);
    p->Release();
}

// ---- the control ------------------------------------------------------------------------

int32_t SheltraAbout(SHELTRA_HANDLE h)
{
    const MemberHold control = Acted(h);
    if (!control)
        return 0;
    try {
        return control->About();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

int32_t SheltraPos(SHELTRA_HANDLE h, int32_t Sx, int32_t Sy, int32_t Ex, int32_t Ey)
{
    return Acting(h, Self, [&](ISheltra *c) {
        ComPtr<IXlsCell> cell;
        const ArgVariant sy = ArgVariant::Long(Sy), ex = ArgVariant::Long(Ex), ey = ArgVariant::Long(Ey);
        return c->get_Pos(Sx, sy, ex, ey, cell.Put());
    });
}

int32_t SheltraCell(SHELTRA_HANDLE h, const char *Cell, int32_t xOff, int32_t yOff)
{
    return Acting(h, Self, [&](ISheltra *c) {
        ComPtr<IXlsCell> cell;
        const AnsiBstr target(Cell);
        const ArgVariant x = ArgVariant::Long(xOff), y = ArgVariant::Long(yOff);
        return c->get_Cell(target, x, y, cell.Put());
    });
}

int32_t SheltraPutFileName(SHELTRA_HANDLE h, const char *FileName)
{
    return Acting(h, Self, [&](ISheltra *c) { return c->put_FileName(AnsiBstr(FileName)); });
}

int32_t SheltraGetErrorNo(SHELTRA_HANDLE h)
{
    bool otherThread = false;
    const int32_t number = Number(h, Self, &ISheltra::get_ErrorNo, &otherThread);
    return otherThread ? static_cast<int32_t>(errOtherThread) : number;
}

namespace
{
// An error message with its NUL in the host's buffer, when it gives one: its length with the NUL.
int32_t MessageOut(const std::string &ansi, char *buffer)
{
    if (buffer)
        std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
    return static_cast<int32_t>(ansi.size() + 1);
}
} // namespace

int32_t SheltraGetErrorMessage(SHELTRA_HANDLE h, char *buffer)
{
    const LiveHandles::Found found = LiveHandles::Of().Find(h);
    if (found.otherThread)
        return MessageOut(ErrorMessageCp932(errOtherThread), buffer);
    const MemberHold control(found.control);
    if (!control)
        return 0;
    try {
        LONG number = 0;
        control->get_ErrorNo(&number);
        std::string ansi = number != 0 ? *found.failure : std::string();
        if (ansi.empty()) {
            BSTR text = nullptr;
            control->get_ErrorMessage(&text);
            ansi = AnsiLenient(text);
            SysFreeString(text);
        }
        return MessageOut(ansi, buffer);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

// prid is a name (CP932) or a number below 65536, which travels unchanged.
int32_t SheltraStartEmbed(SHELTRA_HANDLE h, const SHELTRA_RESOURCE_TABLE *hInst, const char *prid)
{
    return Acting(h, Self, [&](ISheltra *c) {
        std::u16string name;
        LPWSTR resource = reinterpret_cast<LPWSTR>(const_cast<char *>(prid));
        if (reinterpret_cast<std::uintptr_t>(prid) >= 0x10000) {
            name = WideFromUtf8(text::fromCp932(prid, true));
            resource = name.data();
        }
        const HostResources module(reinterpret_cast<const wb::ResourceTable *>(hInst));
        return c->StartEmbed(module.Module(), resource);
    });
}

int32_t SheltraSetOnErrorProc(SHELTRA_HANDLE h, SHELTRA_ERRORPROC proc, SHELTRA_LPARAM lParam)
{
    return Acting(h, Self, [&](ISheltra *c) {
        return c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(proc), static_cast<HANDLE_PTR>(lParam));
    });
}

int32_t SheltraSetOnProgressProc(SHELTRA_HANDLE h, SHELTRA_PROGRESSPROC proc, SHELTRA_LPARAM lParam)
{
    return Acting(h, Self, [&](ISheltra *c) {
        return c->SetOnProgressProc(reinterpret_cast<HANDLE_PTR>(proc), static_cast<HANDLE_PTR>(lParam));
    });
}

// ---- start, output and page ---------------------------------------------------------------

int32_t SheltraStartFile(SHELTRA_HANDLE h)
{
    return Acting(h, StartOf, [](IXlsStart *s) { return s->File(); });
}

int32_t SheltraStartCreate(SHELTRA_HANDLE h, int32_t Version)
{
    return Acting(h, StartOf, [&](IXlsStart *s) { return s->Create(ArgVariant::Long(Version)); });
}

int32_t SheltraOutCancel(SHELTRA_HANDLE h)
{
    return Acting(h, OutOf, [](IXlsOut *o) { return o->Cancel(); });
}

int32_t SheltraOutPreView(SHELTRA_HANDLE h, int32_t x, int32_t y, int32_t Width, int32_t Height)
{
    return Acting(h, OutOf, [&](IXlsOut *o) {
        return o->PreView(ArgVariant::LongOmit(x), ArgVariant::LongOmit(y), ArgVariant::LongOmit(Width),
                          ArgVariant::LongOmit(Height));
    });
}

int32_t SheltraOutFile(SHELTRA_HANDLE h, const char *FileName, int32_t FileType)
{
    return Acting(h, OutOf,
                  [&](IXlsOut *o) { return o->File(AnsiBstr(FileName), ArgVariant::LongOmit(FileType)); });
}

int32_t SheltraOutDoPrint(SHELTRA_HANDLE h, const char *DocumentName, const char *Page, int32_t Copies)
{
    return Acting(h, OutOf, [&](IXlsOut *o) {
        return o->DoPrint(ArgVariant::Text(DocumentName), ArgVariant::Text(Page),
                          ArgVariant::LongOmit(Copies));
    });
}

int32_t SheltraOutGetIsPrint(SHELTRA_HANDLE h)
{
    return Boolean(h, OutOf, &IXlsOut::get_IsPrint);
}

int32_t SheltraPageBegin(SHELTRA_HANDLE h, const char *SheetName, const char *Page)
{
    return Acting(h, PageOf, [&](IXlsPage *p) { return p->Begin(AnsiBstr(SheetName), AnsiBstr(Page)); });
}

int32_t SheltraPageEnd(SHELTRA_HANDLE h)
{
    return Acting(h, PageOf, [](IXlsPage *p) { return p->End(); });
}

int32_t SheltraPageAttrPutCenter(SHELTRA_HANDLE h, int32_t value)
{
    return Put(h, PageAttrOf, &IXlsPageAttr::put_Center, value);
}

int32_t SheltraPageAttrPutPageOrder(SHELTRA_HANDLE h, int32_t value)
{
    return Put(h, PageAttrOf, &IXlsPageAttr::put_PageOrder, value);
}

int32_t SheltraPageAttrSize(SHELTRA_HANDLE h, int32_t Orientation, int32_t Zoom, int32_t PaperSize)
{
    return Acting(h, PageAttrOf, [&](IXlsPageAttr *a) {
        return a->Size(ArgVariant::LongOmit(Orientation), ArgVariant::LongOmit(Zoom),
                       ArgVariant::LongOmit(PaperSize));
    });
}

int32_t SheltraPageAttrSizeFree(SHELTRA_HANDLE h, double Width, double Height)
{
    return Acting(h, PageAttrOf, [&](IXlsPageAttr *a) { return a->SizeFree(Width, Height); });
}

int32_t SheltraPageAttrSizeFree2(SHELTRA_HANDLE h, double Width, double Height, const char *bstrPaperName)
{
    return Acting(h, PageAttrOf,
                  [&](IXlsPageAttr *a) { return a->SizeFree2(Width, Height, AnsiBstr(bstrPaperName)); });
}

int32_t SheltraPageAttrMargin(SHELTRA_HANDLE h, int32_t Left, int32_t Right, int32_t Top, int32_t Bottom,
                              int32_t Header, int32_t Footer)
{
    return Acting(h, PageAttrOf, [&](IXlsPageAttr *a) {
        return a->Margin(ArgVariant::LongOmit(Left), ArgVariant::LongOmit(Right), ArgVariant::LongOmit(Top),
                         ArgVariant::LongOmit(Bottom), ArgVariant::LongOmit(Header),
                         ArgVariant::LongOmit(Footer));
    });
}

int32_t SheltraPageAttrHeader(SHELTRA_HANDLE h, const char *Left, const char *Center, const char *Right)
{
    return Acting(h, PageAttrOf, [&](IXlsPageAttr *a) {
        return a->Header(ArgVariant::Text(Left), ArgVariant::Text(Center), ArgVariant::Text(Right));
    });
}

int32_t SheltraPageAttrFooter(SHELTRA_HANDLE h, const char *Left, const char *Center, const char *Right)
{
    return Acting(h, PageAttrOf, [&](IXlsPageAttr *a) {
        return a->Footer(ArgVariant::Text(Left), ArgVariant::Text(Center), ArgVariant::Text(Right));
    });
}

// ---- options ----------------------------------------------------------------------------

#define SHELTRA_OPTION_BOOL(Name)                                                                            \
    int32_t SheltraOptionPut##Name(SHELTRA_HANDLE h, int32_t value)                                          \
    {                                                                                                        \
        return PutBool(h, OptionOf, &IXlsOption::put_##Name, value);                                         \
    }                                                                                                        \
    int32_t SheltraOptionGet##Name(SHELTRA_HANDLE h)                                                         \
    {                                                                                                        \
        return Boolean(h, OptionOf, &IXlsOption::get_##Name);                                                \
    }
#define SHELTRA_OPTION_NUMBER(Name)                                                                          \
    int32_t SheltraOptionPut##Name(SHELTRA_HANDLE h, int32_t value)                                          \
    {                                                                                                        \
        return Put(h, OptionOf, &IXlsOption::put_##Name, value);                                             \
    }                                                                                                        \
    int32_t SheltraOptionGet##Name(SHELTRA_HANDLE h)                                                         \
    {                                                                                                        \
        return Number(h, OptionOf, &IXlsOption::get_##Name);                                                 \
    }
#define SHELTRA_OPTION_TEXT(Name)                                                                            \
    int32_t SheltraOptionPut##Name(SHELTRA_HANDLE h, const char *value)                                      \
    {                                                                                                        \
        return Acting(h, OptionOf, [&](IXlsOption *o) { return o->put_##Name(AnsiBstr(value)); });           \
    }                                                                                                        \
    int32_t SheltraOptionGet##Name(SHELTRA_HANDLE h, char *buffer)                                           \
    {                                                                                                        \
        return TextGetter(h, OptionOf, &IXlsOption::get_##Name, buffer);                                     \
    }

SHELTRA_OPTION_BOOL(ExcelMode)
SHELTRA_OPTION_BOOL(DoubleMode)
SHELTRA_OPTION_TEXT(ViewCaption)
SHELTRA_OPTION_BOOL(ViewSaveEnable)
SHELTRA_OPTION_BOOL(ViewPrintEnable)
SHELTRA_OPTION_TEXT(SaveName)
SHELTRA_OPTION_NUMBER(SaveVersion)
SHELTRA_OPTION_NUMBER(PrintType)
SHELTRA_OPTION_NUMBER(ViewZoom)
SHELTRA_OPTION_NUMBER(ViewPage)
SHELTRA_OPTION_NUMBER(CanvasScale)
SHELTRA_OPTION_BOOL(DspInvalidArea)
SHELTRA_OPTION_BOOL(DspMarginArea)
SHELTRA_OPTION_BOOL(ProgressDialog)
SHELTRA_OPTION_BOOL(OverFit)

int32_t SheltraOptionPutViewMinimizeBox(SHELTRA_HANDLE h, int32_t value)
{
    return PutBool(h, OptionOf, &IXlsOption::put_ViewMinimizeBox, value);
}

// Any true is -1, as hosts written against the 16-bit Boolean expect: a member that stored 1
// would otherwise come back as 1 here.
int32_t SheltraOptionGetViewMinimizeBox(SHELTRA_HANDLE h)
{
    return Got(h, OptionOf, &IXlsOption::get_ViewMinimizeBox) != 0 ? -1 : 0;
}

// Bytes that are no CP932 text name no queue: converted, they would name another one.
int32_t SheltraOptionSetPrinter(SHELTRA_HANDLE h, int32_t DialogMode, const char *PrinterName)
{
    const MemberHold control = Acted(h);
    if (!control)
        return 0;
    try {
        if (PrinterName && *PrinterName && PathFromAnsi(PrinterName).empty()) {
            static_cast<SheltraControl *>(control.Get())
                ->SetErrorNoWithReason(errParam, "プリンタ名 (PrinterName) は CP932 の文字列ではありません");
            KeepFailure(h);
            return 0;
        }
        IXlsOption *option = OptionOf(control.Get());
        if (!option)
            return 0;
        VARIANT_BOOL done = 0;
        option->get_SetPrinter(BooleanArg(DialogMode), ArgVariant::Text(PrinterName), &done);
        if (!done)
            KeepFailure(h);
        return done ? 1 : 0;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

// ---- printer ----------------------------------------------------------------------------

#define SHELTRA_PRINTER(Name)                                                                                \
    int32_t SheltraPrinterPut##Name(SHELTRA_HANDLE h, int32_t value)                                         \
    {                                                                                                        \
        return Put(h, PrinterOf, &IXlsPrinter::put_##Name, value);                                           \
    }                                                                                                        \
    int32_t SheltraPrinterGet##Name(SHELTRA_HANDLE h)                                                        \
    {                                                                                                        \
        return Number(h, PrinterOf, &IXlsPrinter::get_##Name);                                               \
    }

SHELTRA_PRINTER(PrintQuality)
SHELTRA_PRINTER(ColorMode)
SHELTRA_PRINTER(Duplex)

// ---- the current cell ---------------------------------------------------------------------

int32_t SheltraPutValueLong(SHELTRA_HANDLE h, int32_t value)
{
    return Acting(h, CellOf, [&](IXlsCell *c) { return c->put_Value(ArgVariant::Long(value)); });
}

int32_t SheltraPutValueDouble(SHELTRA_HANDLE h, double value)
{
    return Acting(h, CellOf, [&](IXlsCell *c) { return c->put_Value(ArgVariant::Double(value)); });
}

int32_t SheltraPutValueString(SHELTRA_HANDLE h, const char *value)
{
    return Acting(h, CellOf, [&](IXlsCell *c) { return c->put_Value(ArgVariant::Text(value)); });
}

int32_t SheltraPutColWidth(SHELTRA_HANDLE h, double value)
{
    return Put(h, CellOf, &IXlsCell::put_ColWidth, value);
}

int32_t SheltraPutRowHeight(SHELTRA_HANDLE h, double value)
{
    return Put(h, CellOf, &IXlsCell::put_RowHeight, value);
}

int32_t SheltraPutBreak(SHELTRA_HANDLE h, int32_t value)
{
    return PutBool(h, CellOf, &IXlsCell::put_Break, value);
}

// ---- attributes -----------------------------------------------------------------------------

#define SHELTRA_ATTR(Name)                                                                                   \
    int32_t SheltraAttrPut##Name(SHELTRA_HANDLE h, int32_t value)                                            \
    {                                                                                                        \
        return Put(h, AttrOf, &IXlsAttr::put_##Name, value);                                                 \
    }
#define SHELTRA_ATTR_BOOL(Name)                                                                              \
    int32_t SheltraAttrPut##Name(SHELTRA_HANDLE h, int32_t value)                                            \
    {                                                                                                        \
        return PutBool(h, AttrOf, &IXlsAttr::put_##Name, value);                                             \
    }

int32_t SheltraAttrPutFormat(SHELTRA_HANDLE h, const char *value)
{
    return Acting(h, AttrOf, [&](IXlsAttr *a) { return a->put_Format(AnsiBstr(value)); });
}

int32_t SheltraAttrPutFontName(SHELTRA_HANDLE h, const char *value)
{
    return Acting(h, AttrOf, [&](IXlsAttr *a) { return a->put_FontName(AnsiBstr(value)); });
}

int32_t SheltraAttrPutFontPoint(SHELTRA_HANDLE h, double value)
{
    return Put(h, AttrOf, &IXlsAttr::put_FontPoint, value);
}

SHELTRA_ATTR(FontColor)
SHELTRA_ATTR(FontStyle)
SHELTRA_ATTR(FontULine)
SHELTRA_ATTR(LineTop)
SHELTRA_ATTR(LineBottom)
SHELTRA_ATTR(LineLeft)
SHELTRA_ATTR(LineRight)
SHELTRA_ATTR(LineLeftUp)
SHELTRA_ATTR(LineRightUp)
SHELTRA_ATTR(Pattern)
SHELTRA_ATTR(BackColor)
SHELTRA_ATTR(PosHorz)
SHELTRA_ATTR(PosVert)
SHELTRA_ATTR(PosTurn)
SHELTRA_ATTR_BOOL(OverReturn)
SHELTRA_ATTR_BOOL(Fit)
SHELTRA_ATTR_BOOL(Joint)

int32_t SheltraAttrPutBox(SHELTRA_HANDLE h, int32_t Type, int32_t value)
{
    return Acting(h, AttrOf, [&](IXlsAttr *a) {
        return a->put_Box(ArgVariant::Long(Type), static_cast<ENUM_LINESTYLE>(value));
    });
}

// ---- canvas -------------------------------------------------------------------------------

int32_t SheltraCanvasDraw(SHELTRA_HANDLE h, SHELTRA_HGDIOBJ object, double x, double y, double Width,
                          double Height, int32_t Bottom, int32_t RepeatX, int32_t RepeatY)
{
    const MemberHold control = Acted(h);
    if (!control)
        return 0;
    try {
        HRESULT result = E_FAIL;
        CanvasDrawCommon(control.Get(), object, x, y, Width, Height, Bottom, RepeatX, RepeatY, result);
        if (result != S_OK)
            KeepFailure(h);
        return result == S_OK ? 1 : 0;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

SHELTRA_PICTURE SheltraCanvasDraw2(SHELTRA_HANDLE h, SHELTRA_HGDIOBJ object, double x, double y, double Width,
                                   double Height, int32_t Bottom, int32_t RepeatX, int32_t RepeatY)
{
    const MemberHold control = Acted(h);
    if (!control)
        return nullptr;
    try {
        HRESULT result = E_FAIL;
        SHELTRA_PICTURE picture =
            CanvasDrawCommon(control.Get(), object, x, y, Width, Height, Bottom, RepeatX, RepeatY, result);
        if (result != S_OK)
            KeepFailure(h);
        return picture;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

int32_t SheltraCanvasMoveTo(SHELTRA_HANDLE h, double x, double y, int32_t Arrow)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) { return c->MoveTo(x, y, ArgVariant::LongOmit(Arrow)); });
}

int32_t SheltraCanvasLineTo(SHELTRA_HANDLE h, double x, double y, int32_t Style, double Weight,
                            int32_t ForeColor, int32_t BackColor, int32_t Arrow)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->LineTo(x, y, ArgVariant::LongOmit(Style), ArgVariant::DoubleOmit(Weight),
                         ArgVariant::LongOmit(ForeColor), ArgVariant::LongOmit(BackColor),
                         ArgVariant::LongOmit(Arrow));
    });
}

int32_t SheltraCanvasFillColor(SHELTRA_HANDLE h, int32_t Color, int32_t Translucence)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->FillColor(ArgVariant::LongOmit(Color), ArgVariant::LongOmit(Translucence));
    });
}

int32_t SheltraCanvasFillPattern(SHELTRA_HANDLE h, int32_t Pattern, int32_t ForeColor, int32_t BackColor)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->FillPattern(ArgVariant::LongOmit(Pattern), ArgVariant::LongOmit(ForeColor),
                              ArgVariant::LongOmit(BackColor));
    });
}

int32_t SheltraCanvasFillTexture(SHELTRA_HANDLE h, int32_t Texture)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) { return c->FillTexture(ArgVariant::LongOmit(Texture)); });
}

int32_t SheltraCanvasFillGradation(SHELTRA_HANDLE h, int32_t Type, int32_t Color1, int32_t Color2)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->FillGradation(ArgVariant::LongOmit(Type), ArgVariant::LongOmit(Color1),
                                ArgVariant::LongOmit(Color2));
    });
}

int32_t SheltraCanvasTextOut(SHELTRA_HANDLE h, double x, double y, const char *Text, const char *FontName,
                             double FontPoint, int32_t FontStyle, int32_t UnderLine, int32_t Color)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->TextOut(x, y, AnsiBstr(Text), ArgVariant::Text(FontName), ArgVariant::DoubleOmit(FontPoint),
                          ArgVariant::LongOmit(FontStyle), ArgVariant::LongOmit(UnderLine),
                          ArgVariant::LongOmit(Color));
    });
}

int32_t SheltraCanvasTextRect(SHELTRA_HANDLE h, double x, double y, double Width, double Height, int32_t Horz,
                              int32_t Vert, int32_t Orientation, int32_t Fit)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->TextRect(x, y, Width, Height, ArgVariant::LongOmit(Horz), ArgVariant::LongOmit(Vert),
                           ArgVariant::LongOmit(Orientation), ArgVariant::LongOmit(Fit));
    });
}

int32_t SheltraCanvasTextOut2(SHELTRA_HANDLE h, const char *Text, const char *FontName, double FontPoint,
                              int32_t FontStyle, int32_t UnderLine, int32_t Color)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->TextOut2(AnsiBstr(Text), ArgVariant::Text(FontName), ArgVariant::DoubleOmit(FontPoint),
                           ArgVariant::LongOmit(FontStyle), ArgVariant::LongOmit(UnderLine),
                           ArgVariant::LongOmit(Color));
    });
}

int32_t SheltraCanvasShape(SHELTRA_HANDLE h, double x, double y, double Width, double Height,
                           int32_t ShapeType, int32_t LineStyle, double LineWeight, int32_t LineForeColor,
                           int32_t LineBackColor, int32_t Angle, double Point)
{
    return Acting(h, CanvasOf, [&](IXlsCanvas *c) {
        return c->Shape(x, y, Width, Height, ArgVariant::LongOmit(ShapeType), ArgVariant::LongOmit(LineStyle),
                        ArgVariant::DoubleOmit(LineWeight), ArgVariant::LongOmit(LineForeColor),
                        ArgVariant::LongOmit(LineBackColor), ArgVariant::LongOmit(Angle),
                        ArgVariant::DoubleOmit(Point));
    });
}

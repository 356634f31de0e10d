// The control in its host: the site, the extent, the object mode and its placement, and the
// control's own window (made by in-place activation or by Parent).
#include "engine/control/object/SheltraControl.h"
#include "platform/ThreadEnd.h"
#include "platform/ui/WidgetHandlers.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace sheltra
{

namespace
{

constexpr LONG kObjectSize = 28;    // pixels of an object-mode control at design time
constexpr LONG kObjectExtent = 741; // the same in HIMETRIC
constexpr SIZEL kNewExtent{7937, 5291};

} // namespace

// The control's window: every move or resize is corrected by the object-mode placement. The
// correction and the painting ask the host's site, whose code may let go of the control or of this
// window: each handler holds the control for its run, as a member does (MemberHold), and the
// window outlives its handlers. A control let go of on another thread leaves the window to its own
// thread, and the window's handlers reach the control no more (WidgetHandlers).
class ControlWindow final : public QWidget
{
  public:
    ControlWindow(SheltraControl &control, QWidget *parent) : QWidget(parent), control_(control) {}

    // The control lets go of its window, which calls it no more.
    void LetGo() { handlers_.LetGo(this); }

  protected:
    bool event(QEvent *e) override
    {
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && !correcting_)
            Handle([this] { CorrectGeometry(); });
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        Handle([this] {
            QPainter painter(this);
            control_.DrawControl(painter, RECT{0, 0, width(), height()});
        });
    }

  private:
    template <class Work> void Handle(Work work)
    {
        handlers_.Run([&] {
            const MemberHold hold(control_);
            work();
        });
    }
    void CorrectGeometry()
    {
        const QRect g = geometry();
        const RECT wanted =
            control_.CorrectPlacement(RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
        if (handlers_.Gone())
            return; // the site the placement asked let go of the window
        const QRect corrected(wanted.left, wanted.top, wanted.right - wanted.left,
                              wanted.bottom - wanted.top);
        if (corrected != g) {
            correcting_ = true;
            setGeometry(corrected);
            correcting_ = false;
        }
    }

    SheltraControl &control_;
    ui::WidgetHandlers handlers_;
    bool correcting_ = false;
};

// Every call on the site holds the site for the call and reads it afresh: the host's code in a
// call may let go of the site (SetClientSite), of the control's window or of the control itself.
bool SheltraControl::RunTime()
{
    VARIANT_BOOL userMode = VARIANT_TRUE;
    if (const ComPtr<IHostSite> site = site_)
        site->GetAmbientUserMode(&userMode);
    return userMode != 0;
}

RECT SheltraControl::CorrectPlacement(const RECT &proposed)
{
    if (objectMode_ != 0)
        return proposed;
    const bool runTime = RunTime();
    if (objectMode_ != 0)
        return proposed; // the site's code changed the mode meanwhile
    if (runTime)
        return RECT{-100, -100, -100, -100};
    return RECT{proposed.left, proposed.top, proposed.left + kObjectSize, proposed.top + kObjectSize};
}

HRESULT SheltraControl::SetClientSite(IHostSite *site)
{
    site_.Reset(site);
    return S_OK;
}

HRESULT SheltraControl::GetClientSite(IHostSite **site)
{
    if (!site)
        return E_POINTER;
    *site = ComPtr(site_).Detach();
    return S_OK;
}

void SheltraControl::MakeWindow(void *parent, const RECT &rect, bool show)
{
    window_ = new ControlWindow(*this, static_cast<QWidget *>(parent));
    window_->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    windowHandle_ = win::HandleOfWidget(window_);
    if (show)
        window_->show();
}

HRESULT SheltraControl::ActivateInPlace(void *parentWidget)
{
    // Qt makes widgets on its application's thread alone.
    if (!parentWidget || !ui::CanMakeWindows())
        return E_UNEXPECTED;
    if (window_)
        return S_OK;
    RECT rect{0, 0, 0, 0};
    if (const ComPtr<IHostSite> site = site_) {
        site->GetPositionRect(&rect);
        if (window_)
            return S_OK; // the site's code activated the control itself
    }
    MakeWindow(parentWidget, rect, true);
    return S_OK;
}

HRESULT SheltraControl::Deactivate()
{
    if (ControlWindow *window = std::exchange(window_, nullptr)) {
        windowHandle_ = 0;
        window->LetGo();
    }
    return S_OK;
}

// A proposal of exactly 28 pixels (the object-mode size) is not the container's size.
HRESULT SheltraControl::SetExtent(const SIZEL *extent)
{
    if (!extent)
        return E_POINTER;
    if (extent->cx == kObjectExtent && extent->cy == kObjectExtent)
        return S_OK;
    extent_ = *extent;
    return S_OK;
}

HRESULT SheltraControl::GetExtent(SIZEL *extent)
{
    if (!extent)
        return E_POINTER;
    *extent = objectMode_ == 1 ? extent_ : SIZEL{kObjectExtent, kObjectExtent};
    return S_OK;
}

HRESULT SheltraControl::DoVerb(LONG verb)
{
    return verb == 0 ? About() : S_OK;
}

HRESULT SheltraControl::InitNew()
{
    extent_ = kNewExtent;
    return S_OK;
}

// A site let go of while it was asked places nothing more and hears of nothing more.
void SheltraControl::PlaceControl()
{
    RECT rect{0, 0, 0, 0};
    if (inPlaceSizing_) {
        const ComPtr<IHostSite> site = site_;
        if (!site || site->GetPositionRect(&rect) != S_OK) {
            TellViewChanged();
            return;
        }
    } else if (window_) {
        const QRect g = window_->geometry();
        rect = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    if (objectMode_ != 0) {
        if (extent_.cx != 0 || extent_.cy != 0) {
            rect.right = rect.left + extent_.cx * 96 / 2540;
            rect.bottom = rect.top + extent_.cy * 96 / 2540;
        }
    } else {
        if (extent_.cx == 0) {
            LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
            if (width < 30) {
                width = 300;
                height = 200;
            }
            extent_ = SIZEL{width * 26, height * 26};
        }
        rect.right = rect.left + kObjectSize;
        rect.bottom = rect.top + kObjectSize;
    }
    if (inPlaceSizing_) {
        const ComPtr<IHostSite> site = site_;
        if (!site)
            return;
        if (site->OnPositionChange(&rect) != S_OK)
            inPlaceSizing_ = false; // the site cannot place it: the window is moved from now on
    }
    if (!inPlaceSizing_ && window_)
        window_->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    TellViewChanged();
}

void SheltraControl::TellViewChanged()
{
    if (const ComPtr<IHostSite> site = site_)
        site->OnViewChange();
}

HRESULT SheltraControl::put_ObjectMode(ENUM_OBJECTMODE newVal)
{
    try {
        ++objectModeAssignments_;
        if (objectModeAssignments_ > 1 && site_ && RunTime())
            return SetErrorNo(208);
        objectMode_ = newVal;
        PlaceControl();
        return SetErrorNo(0);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(206);
}

void SheltraControl::AdoptWindow(HANDLE_PTR window)
{
    Deactivate();
    windowHandle_ = window;
}

// A handle that names no widget is the host's mistake, told as errAppError, and so is a window
// where this thread can make none (see ActivateInPlace). The window an output runs in (its
// progress box, the viewer dialog) stays until the output has ended.
HRESULT SheltraControl::put_Parent(HANDLE_PTR newVal)
{
    if (const ULONG refused = Refused(OutputPart::view))
        return SetErrorNo(refused);
    QWidget *parent = win::WidgetOfHandle(newVal);
    if (!parent || !ui::CanMakeWindows())
        return SetErrorNo(206);
    Deactivate();
    MakeWindow(parent, RECT{0, 0, 0, 0}, false);
    return S_OK;
}

} // namespace sheltra

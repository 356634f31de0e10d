// The control's own window: made by in-place activation or by Parent, placed by the object-mode
// rule, and the place where an object-mode-1 control shows its preview.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "platform/win/winqt.h"
#include "tests/engine/control/HeldHostObject.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

struct Site final : IHostSite {
    VARIANT_BOOL userMode = VARIANT_TRUE;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        *o = iid == IID_IUnknown || iid == IID_IHostSite ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetAmbientUserMode(VARIANT_BOOL *mode) override { return *mode = userMode, S_OK; }
    HRESULT GetPositionRect(RECT *rect) override { return *rect = RECT{5, 6, 305, 206}, S_OK; }
    HRESULT OnPositionChange(const RECT *) override { return S_OK; }
    HRESULT OnPropertyChanged(DISPID) override { return S_OK; }
    HRESULT OnViewChange() override { return S_OK; }
};

struct WindowView final : SettingsView {
    HANDLE_PTR shownIn = 0;
    bool HasPrinter() override { return true; }
    HRESULT ViewWindow(LONG, HANDLE_PTR hwnd) override { return shownIn = hwnd, S_OK; }
};

struct NoExcel final : ExcelOutput {
    int MakeExcelFile(const ExcelJob &, const std::string &) override { return 202; }
    int OutputThroughExcel(const ExcelJob &, const std::string &, bool) override { return 202; }
};

TEST(ControlWindow, ObjectModePlacementAndThePreviewInsideTheControl)
{
    QWidget form;
    form.resize(640, 480);
    form.show(); // a hidden window hears of its moves only when it is shown
    auto *view = new WindowView;
    ISheltra *c = nullptr;
    ASSERT_EQ(SheltraControl::CreateWith(view, new NoExcel, IID_ISheltra, reinterpret_cast<void **>(&c)),
              S_OK);
    IControlEmbedding *embedding = nullptr;
    c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding));
    Site site;
    embedding->SetClientSite(&site);
    ASSERT_EQ(embedding->ActivateInPlace(&form), S_OK);
    QWidget *window = form.findChild<QWidget *>();
    ASSERT_NE(window, nullptr);
    // Object mode 0 at run time: every move or resize ends off the form, at no size.
    window->setGeometry(10, 10, 200, 100);
    EXPECT_EQ(window->geometry(), QRect(-100, -100, 0, 0));
    // At design time the proposal keeps its place at 28 x 28 pixels.
    site.userMode = VARIANT_FALSE;
    window->setGeometry(10, 10, 200, 100);
    EXPECT_EQ(window->geometry(), QRect(10, 10, 28, 28));
    // In object mode 1 the window is left alone and shows the preview.
    c->put_ObjectMode(static_cast<ENUM_OBJECTMODE>(1));
    window->setGeometry(10, 10, 200, 100);
    EXPECT_EQ(window->geometry(), QRect(10, 10, 200, 100));
    ASSERT_EQ(c->StartCreate(97), S_OK);
    char sheet[] = "S", page[] = "1";
    ASSERT_EQ(c->PageBegin(sheet, page), S_OK);
    ASSERT_EQ(c->PageEnd(), S_OK);
    EXPECT_EQ(c->OutPreView(0, 0, 640, 480, 100), S_OK);
    EXPECT_EQ(win::WidgetOfHandle(view->shownIn), window);

    // Parent makes a hidden child window of the widget a handle names.
    embedding->Deactivate();
    QWidget other;
    const win::HWND handle = win::HandleOfWidget(&other);
    EXPECT_EQ(c->put_Parent(handle), S_OK);
    QWidget *child = other.findChild<QWidget *>();
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->isVisible());
    embedding->SetClientSite(nullptr);
    embedding->Release();
    c->Release();
    EXPECT_EQ(other.findChild<QWidget *>(), nullptr); // the window goes with the control
}

// ---- a site that lets go from inside its own call ----

enum class SiteCall { userMode, positionRect, positionChange, viewChange };
const char *const kSiteCallNames[] = {"GetAmbientUserMode", "GetPositionRect", "OnPositionChange",
                                      "OnViewChange"};

// What a site lets go of from inside one of its calls: itself (SetClientSite(NULL)), or the
// control (the host's last reference to it).
enum class LetGo { site, control };

// What a site heard, kept apart from it: the site is gone once the control lets go of it.
struct SiteLife {
    bool letGo = false;
    int heardAfterLettingGo = 0; // calls the site heard after it left the control
    bool gone = false;
};

// A site a host makes and hands over to the control, keeping no reference of its own. Once
// armed, at its first call of `at` it lets go as `how` says, and then goes on to answer from its
// own fields, as a site's member goes on with its work.
class LettingGoSite final : public HeldHostObject<IHostSite, IID_IHostSite>
{
  public:
    LettingGoSite(SiteLife &life, ISheltra *control, SiteCall at, LetGo how)
        : HeldHostObject(life.gone), life_(life), control_(control), at_(at), how_(how)
    {
    }
    bool armed = false;

    HRESULT GetAmbientUserMode(VARIANT_BOOL *mode) override
    {
        Hear(SiteCall::userMode);
        return *mode = userMode_, S_OK;
    }
    HRESULT GetPositionRect(RECT *rect) override
    {
        Hear(SiteCall::positionRect);
        return *rect = place_, S_OK;
    }
    HRESULT OnPositionChange(const RECT *) override { return Hear(SiteCall::positionChange), answer_; }
    HRESULT OnPropertyChanged(DISPID) override { return answer_; }
    HRESULT OnViewChange() override { return Hear(SiteCall::viewChange), answer_; }

  private:
    void Hear(SiteCall call)
    {
        if (life_.letGo && how_ == LetGo::site)
            ++life_.heardAfterLettingGo;
        if (!armed || call != at_ || life_.letGo)
            return;
        life_.letGo = true;
        if (how_ == LetGo::control) {
            control_->Release();
            return;
        }
        IControlEmbedding *embedding = nullptr;
        control_->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding));
        embedding->SetClientSite(nullptr);
        embedding->Release();
    }

    SiteLife &life_;
    ISheltra *control_;
    const SiteCall at_;
    const LetGo how_;
    VARIANT_BOOL userMode_ = VARIANT_FALSE; // design time: every member that asks goes on
    RECT place_{5, 6, 305, 206};
    HRESULT answer_ = S_OK;
};

// What a control saved in object mode leaves.
std::vector<std::uint8_t> SavedObjectMode()
{
    ISheltra *c = nullptr;
    EXPECT_EQ(
        SheltraControl::CreateWith(new WindowView, new NoExcel, IID_ISheltra, reinterpret_cast<void **>(&c)),
        S_OK);
    IControlEmbedding *embedding = nullptr;
    c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding));
    std::uint8_t *bytes = nullptr;
    ULONG size = 0;
    EXPECT_EQ(embedding->Save(&bytes, &size), S_OK);
    std::vector<std::uint8_t> saved(bytes, bytes + size);
    CoTaskMemFree(bytes);
    embedding->Release();
    c->Release();
    return saved;
}

// A site may let go of itself, or of the control, from inside every call the control makes on
// it, whichever member of the control or event of its window made the call: the call and the
// member finish, the control calls a site it has let go of no more, and each goes once nothing
// holds it.
TEST(ControlSite, ASiteMayLetGoFromInsideEachOfItsCalls)
{
    QWidget form;
    form.resize(640, 480);
    form.show();
    const std::vector<std::uint8_t> saved = SavedObjectMode();
    using enum SiteCall;
    struct Road {
        const char *name;
        std::vector<SiteCall> reaches;
        bool activated; // the control's window is made before the site is armed
        std::function<HRESULT(ISheltra *, IControlEmbedding *)> drive;
    };
    const Road roads[] = {
        {"ObjectMode assigned again at design time",
         {userMode, positionRect, positionChange, viewChange},
         false,
         [](ISheltra *c, IControlEmbedding *) { return c->put_ObjectMode(xlomObject); }},
        {"Load",
         {userMode, positionRect, positionChange, viewChange},
         false,
         [&](ISheltra *, IControlEmbedding *e) {
             return e->Load(saved.data(), static_cast<ULONG>(saved.size()));
         }},
        {"ObjectMode written to the property bag",
         {userMode, positionRect, positionChange, viewChange},
         false,
         [](ISheltra *, IControlEmbedding *e) { return e->WriteProperty(u"ObjectMode", u"0"); }},
        {"ActivateInPlace",
         {positionRect, userMode},
         false,
         [&](ISheltra *, IControlEmbedding *e) { return e->ActivateInPlace(&form); }},
        {"the host moves the control's window",
         {userMode},
         true,
         [&](ISheltra *, IControlEmbedding *) {
             form.findChild<QWidget *>()->setGeometry(10, 10, 200, 100);
             return S_OK;
         }},
        {"the control's window is painted",
         {userMode},
         true,
         [&](ISheltra *, IControlEmbedding *) {
             form.findChild<QWidget *>()->grab();
             return S_OK;
         }},
    };
    for (const Road &road : roads)
        for (const SiteCall at : road.reaches)
            for (const LetGo how : {LetGo::site, LetGo::control}) {
                const std::string name = std::string(road.name) + ", " +
                                         kSiteCallNames[static_cast<int>(at)] +
                                         (how == LetGo::site ? ", the site itself" : ", the control");
                SCOPED_TRACE(name);
                ISheltra *c = nullptr;
                ASSERT_EQ(SheltraControl::CreateWith(new WindowView, new NoExcel, IID_ISheltra,
                                                     reinterpret_cast<void **>(&c)),
                          S_OK);
                IControlEmbedding *embedding = nullptr;
                c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding));
                embedding->Release(); // the host's one reference is the one it holds in `c`
                SiteLife life;
                auto *site = new LettingGoSite(life, c, at, how);
                embedding->SetClientSite(site);
                site->Release();
                ASSERT_EQ(c->put_ObjectMode(xlomObject), S_OK);
                if (road.activated) {
                    ASSERT_EQ(embedding->ActivateInPlace(&form), S_OK);
                }
                site->armed = true;
                EXPECT_EQ(road.drive(c, embedding), S_OK);
                EXPECT_TRUE(life.letGo);
                EXPECT_EQ(life.heardAfterLettingGo, 0);
                if (how == LetGo::site) {
                    EXPECT_TRUE(life.gone);
                    c->Release();
                }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(life.gone);
                EXPECT_EQ(form.findChild<QWidget *>(), nullptr);
            }
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

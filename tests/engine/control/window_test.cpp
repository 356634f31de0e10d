// The control's own window: made by in-place activation or by Parent, placed by the object-mode
// rule, and the place where an object-mode-1 control shows its preview.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "platform/win/winqt.h"

#include <QWidget>
#include <gtest/gtest.h>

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

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

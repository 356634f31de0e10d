// The page of the two workbook names, shown in a frame and clicked where its buttons are: the
// names it shows and applies, its dirty notices, the browser's "..." that opens the page with the
// file dialog on its way, and the "編集" button that opens only an existing file.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/persistence/ControlPersistence.h"
#include "engine/control/persistence/PropXlsName.h"
#include "platform/ui/OpenDocument.h"
#include "platform/ui/OpenFileDialog.h"
#include "tests/engine/control/HeldHostObject.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

struct PageSite final : IPropertyPageSite {
    std::vector<DWORD> notices;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        *o = iid == IID_IUnknown || iid == IID_IPropertyPageSite ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStatusChange(DWORD flags) override { return notices.push_back(flags), S_OK; }
};

struct Framed {
    QWidget frame;
    ISheltra *control = nullptr;
    IPropertyPage *page = nullptr;
    PageSite site;
    explicit Framed(const char *fileName, const char *embedName)
    {
        frame.resize(600, 200);
        frame.show();
        SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&control));
        BSTR name = BstrFromUtf8(fileName);
        control->put_FileName(name);
        SysFreeString(name);
        name = BstrFromUtf8(embedName);
        control->put_EmbedName(name);
        SysFreeString(name);
        PropXlsName::Create(IID_IPropertyPage, reinterpret_cast<void **>(&page));
        page->SetPageSite(&site);
        IUnknown *objects[] = {control};
        page->SetObjects(1, objects);
    }
    ~Framed()
    {
        page->Deactivate();
        page->Release();
        control->Release();
    }
    QWidget *Widget() { return static_cast<PropXlsName *>(page)->Widget(); }
    QLineEdit *Edit(int id) { return Widget()->findChild<QLineEdit *>(QString::number(id)); }
    // Clicks the button where it is on the screen: a button hidden under another is not reached.
    void Click(int id)
    {
        auto *button = Widget()->findChild<QPushButton *>(QString::number(id));
        ASSERT_NE(button, nullptr);
        const QPoint centre = button->geometry().center();
        ASSERT_EQ(Widget()->childAt(centre), button) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::string Name(HRESULT (ISheltra::*get)(BSTR *))
    {
        BSTR b = nullptr;
        (control->*get)(&b);
        std::string utf8 = Utf8FromBstr(b);
        SysFreeString(b);
        return utf8;
    }
};

TEST(PropertyPage, ShowsEditsAndAppliesTheNames)
{
    PropertyToEdit() = 0;
    Framed f("a.xls", "b.xls");
    ASSERT_EQ(f.page->Activate(&f.frame), S_OK);
    QApplication::processEvents();
    EXPECT_EQ(f.Edit(2001)->text(), "a.xls");
    EXPECT_EQ(f.Edit(2004)->text(), "b.xls");
    EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(f.site.notices.empty());
    EXPECT_TRUE(ui::OpenFileDialogCalls().empty());

    // Clean to dirty: two notices; a further change: one.
    QTest::keyClicks(f.Edit(2001), "x");
    EXPECT_EQ(f.page->IsPageDirty(), S_OK);
    EXPECT_EQ(f.site.notices.size(), 2u);
    EXPECT_EQ(f.site.notices[0], PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    QTest::keyClicks(f.Edit(2004), "y");
    EXPECT_EQ(f.site.notices.size(), 3u);

    // "..." of EmbedName: the dialog starts from the edit's name; a choice lands in the edit.
    ui::ScopedOpenFileDialogResponder responder(
        [](const ui::OpenFileDialogCall &) { return std::optional<std::string>("/data/台帳.XLS"); });
    f.Click(2005);
    ASSERT_EQ(ui::OpenFileDialogCalls().size(), 1u);
    const ui::OpenFileDialogCall &call = ui::OpenFileDialogCalls()[0];
    EXPECT_EQ(call.title, "MS-Excelファイルのオープン");
    EXPECT_EQ(call.filterName, "Excelﾌｧｲﾙ");
    EXPECT_EQ(call.pattern, "*.XLS");
    EXPECT_EQ(call.startFile, "b.xlsy");
    EXPECT_EQ(call.defaultExtension, "xls");
    EXPECT_EQ(f.Edit(2004)->text(), "/data/台帳.XLS");
    EXPECT_EQ(f.Edit(2004)->selectedText(), "/data/台帳.XLS");

    EXPECT_EQ(f.page->Apply(), S_OK);
    EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(f.Name(&ISheltra::get_FileName), "a.xlsx");
    EXPECT_EQ(f.Name(&ISheltra::get_EmbedName), "/data/台帳.XLS");
}

TEST(PropertyPage, TheBrowsersEllipsisOpensThePageWithTheDialogOnItsWay)
{
    Framed f("a.xls", "");
    IPerPropertyBrowsing *browsing = nullptr;
    f.control->QueryInterface(IID_IPerPropertyBrowsing, reinterpret_cast<void **>(&browsing));
    CLSID clsid{};
    ASSERT_EQ(browsing->MapPropertyToPage(100, &clsid), S_OK);
    browsing->Release();
    ui::ScopedOpenFileDialogResponder cancel([](const ui::OpenFileDialogCall &) { return std::nullopt; });
    ASSERT_EQ(f.page->Activate(&f.frame), S_OK);
    EXPECT_TRUE(ui::OpenFileDialogCalls().empty()); // not yet: it is posted
    for (int i = 0; i < 5 && ui::OpenFileDialogCalls().empty(); ++i)
        QApplication::processEvents();
    ASSERT_EQ(ui::OpenFileDialogCalls().size(), 1u);
    EXPECT_EQ(ui::OpenFileDialogCalls()[0].startFile, "a.xls");
    EXPECT_EQ(f.Edit(2001)->selectedText(), "a.xls");
    // Cancel changes nothing.
    EXPECT_EQ(f.Edit(2001)->text(), "a.xls");
    EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
    PropertyToEdit() = 0;
}

TEST(PropertyPage, EditOpensOnlyAnExistingRegularFile)
{
    const TempFolder work;
    const std::string book = (work / "book.xls").string();
    std::ofstream(book) << "x";
    PropertyToEdit() = 0;
    Framed f(book.c_str(), work.path().string().c_str());
    ui::ScopedOpenDocumentResponder desktop([](const std::string &) { return true; });
    ASSERT_EQ(f.page->Activate(&f.frame), S_OK);
    QApplication::processEvents();
    f.Click(2003);
    f.Click(2006); // a folder: nothing is opened
    QTest::keyClicks(f.Edit(2001), "; rm -rf ~");
    f.Click(2003); // no such file: nothing
    ASSERT_EQ(ui::OpenedDocuments().size(), 1u);
    EXPECT_EQ(ui::OpenedDocuments()[0], book);
}

// What the frame's code lets go of from inside a call of the page: the page's site (itself), the
// page (the frame's last reference) or the page's dialog (Deactivate).
enum class PageLetGo { site, page, dialog };

// The frame's life, kept apart from its site: the site is gone once the page lets go of it.
struct FrameLife {
    IPropertyPage *page = nullptr; // the frame's one reference
    PageLetGo how = PageLetGo::site;
    bool armed = false, letGo = false, siteGone = false;
    int notices = 0, noticesAfterLettingGo = 0;
    void LetGo()
    {
        if (!armed || std::exchange(letGo, true))
            return;
        if (how == PageLetGo::site)
            page->SetPageSite(nullptr);
        else if (how == PageLetGo::page)
            page->Release();
        else
            page->Deactivate();
    }
};

// A site the page's reference alone keeps: at its first notice once armed it lets go, and then
// counts the notice on its own fields.
class LettingGoPageSite final : public HeldHostObject<IPropertyPageSite, IID_IPropertyPageSite>
{
  public:
    explicit LettingGoPageSite(FrameLife &life) : HeldHostObject(life.siteGone), life_(life) {}
    HRESULT OnStatusChange(DWORD) override
    {
        if (life_.letGo && life_.how == PageLetGo::site)
            ++life_.noticesAfterLettingGo;
        life_.LetGo();
        ++heard_;
        life_.notices = heard_;
        return S_OK;
    }

  private:
    FrameLife &life_;
    int heard_ = 0;
};

// A property sink of the control whose code lets go as the frame's does.
struct LettingGoNotifySink final : IPropertyNotifySink {
    FrameLife *life = nullptr;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        *o = iid == IID_IUnknown || iid == IID_IPropertyNotifySink ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnChanged(DISPID) override { return life->LetGo(), S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

// The frame's code that the page reaches, its site told of a change as the user types and the
// control's property sinks told of the names Apply assigns, may let go of the site, the page or
// its dialog: the page finishes what it was doing (Apply assigns both names), tells a site it let
// go of nothing more, and each goes once nothing holds it.
TEST(PropertyPage, TheFrameMayLetGoFromInsideEachCallOfThePage)
{
    struct Case {
        const char *name;
        bool apply; // else the user types into an edit of a clean page
        PageLetGo how;
    };
    const Case cases[] = {
        {"typing, the site lets go of itself", false, PageLetGo::site},
        {"typing, the frame lets go of the page", false, PageLetGo::page},
        {"typing, the frame deactivates the page", false, PageLetGo::dialog},
        {"Apply, the frame lets go of the page", true, PageLetGo::page},
        {"Apply, the frame deactivates the page", true, PageLetGo::dialog},
    };
    PropertyToEdit() = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QWidget frame;
        frame.resize(600, 200);
        frame.show();
        ISheltra *control = nullptr;
        ASSERT_EQ(SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&control)), S_OK);
        FrameLife life;
        life.how = k.how;
        ASSERT_EQ(PropXlsName::Create(IID_IPropertyPage, reinterpret_cast<void **>(&life.page)), S_OK);
        auto *site = new LettingGoPageSite(life);
        life.page->SetPageSite(site);
        site->Release();
        IUnknown *objects[] = {control};
        life.page->SetObjects(1, objects);
        ASSERT_EQ(life.page->Activate(&frame), S_OK);
        QApplication::processEvents();
        const auto edit = [&](int id) { return frame.findChild<QLineEdit *>(QString::number(id)); };
        LettingGoNotifySink sink;
        sink.life = &life;
        IConnectionPointContainer *container = nullptr;
        control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
        IConnectionPoint *point = nullptr;
        container->FindConnectionPoint(IID_IPropertyNotifySink, &point);
        DWORD cookie = 0;
        point->Advise(&sink, &cookie);
        if (k.apply) {
            QTest::keyClicks(edit(2001), "a.xls");
            QTest::keyClicks(edit(2004), "b.xls");
            life.armed = true;
            EXPECT_EQ(life.page->Apply(), S_OK);
            BSTR name = nullptr;
            control->get_FileName(&name);
            EXPECT_EQ(Utf8FromBstr(name), "a.xls");
            SysFreeString(name);
            control->get_EmbedName(&name);
            EXPECT_EQ(Utf8FromBstr(name), "b.xls");
            SysFreeString(name);
        } else {
            life.armed = true;
            QTest::keyClicks(edit(2001), "x");
            EXPECT_EQ(life.notices, k.how == PageLetGo::site ? 1 : 2);
        }
        EXPECT_TRUE(life.letGo);
        EXPECT_EQ(life.noticesAfterLettingGo, 0);
        if (k.how == PageLetGo::site) {
            EXPECT_TRUE(life.siteGone);
        }
        if (k.how != PageLetGo::page) {
            life.page->Deactivate();
            life.page->Release();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(life.siteGone);
        EXPECT_EQ(edit(2001), nullptr);
        point->Unadvise(cookie);
        point->Release();
        container->Release();
        control->Release();
    }
}

TEST(PropertyPage, PatternLettersMatchEitherCase)
{
    EXPECT_EQ(ui::CaseFreePattern("*.XLS"), "*.[xX][lL][sS]");
    EXPECT_EQ(ui::CaseFreePattern("a_1.?"), "[aA]_1.?");
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

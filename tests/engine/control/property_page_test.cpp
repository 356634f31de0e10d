// The page of the two workbook names, shown in a frame and clicked where its buttons are: the
// names it shows and applies, its dirty notices, the browser's "..." that opens the page with the
// file dialog on its way, and the "編集" button that opens only an existing file.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/persistence/ControlPersistence.h"
#include "engine/control/persistence/PropXlsName.h"
#include "platform/ui/OpenDocument.h"
#include "platform/ui/OpenFileDialog.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <fstream>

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

TEST(PropertyPage, PatternLettersMatchEitherCase)
{
    EXPECT_EQ(ui::CaseFreePattern("*.XLS"), "*.[xX][lL][sS]");
    EXPECT_EQ(ui::CaseFreePattern("a_1.?"), "[aA]_1.?");
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra

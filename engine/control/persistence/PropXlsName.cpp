#include "engine/control/persistence/PropXlsName.h"

#include "engine/control/object/SheltraControl.h"
#include "engine/control/persistence/ControlPersistence.h"
#include "engine/control/support/DialogUnits.h"
#include "engine/control/typelib/ControlModule.h"
#include "engine/control/typelib/Sheltra.h"
#include "platform/ui/OpenDocument.h"
#include "platform/ui/OpenFileDialog.h"
#include "platform/ui/WidgetHandlers.h"
#include "platform/ui/ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <new>
#include <utility>

// The page's layers (platform/com/Caught.h): no exception leaves it through its vtable.
#define COM_INTERFACE_LIST "platform/com/PageInterfaces.def"
#include "platform/com/CatchMembers.h"
#undef COM_INTERFACE_LIST

namespace sheltra
{

namespace
{

constexpr int kFileNameEdit = 2001, kEmbedNameEdit = 2004;
constexpr int kMaxName = 255; // characters taken from an edit at Apply

} // namespace

// The dialog of the page, laid out in dialog units of its font: 257 x 61 units. Its handlers
// reach the frame's code (the page's site, the control's property sinks), which may deactivate the
// page or let go of it: each holds the page for its run, and the dialog outlives its handlers
// (WidgetHandlers).
class PropXlsNamePage final : public QWidget
{
  public:
    PropXlsNamePage(PropXlsName &owner, QWidget *parent)
        : QWidget(parent), owner_(&owner), units_(DialogFont())
    {
        setFont(DialogFont());
        resize(units_.Size(257, 61));
        Label(15, 15, 34, 8, "FileName : ");
        Label(6, 37, 43, 8, "EmbedName : ");
        fileName_ = Edit(kFileNameEdit, 52, 13);
        Button(2002, 218, 14, 12, "...");
        Button(2003, 232, 14, 22, "編集");
        embedName_ = Edit(kEmbedNameEdit, 52, 35);
        Button(2005, 218, 36, 12, "...");
        Button(2006, 232, 36, 22, "編集");
    }

    QLineEdit *EditOf(int id)
    {
        return id == kFileNameEdit ? fileName_ : id == kEmbedNameEdit ? embedName_ : nullptr;
    }
    // Sets an edit's text without the page becoming dirty.
    void Show(int id, const QString &text)
    {
        loading_ = true;
        EditOf(id)->setText(text);
        loading_ = false;
    }
    // The page lets go of its dialog, which calls it no more.
    void LetGo()
    {
        owner_ = nullptr;
        handlers_.LetGo(this);
    }
    // Runs `work` on the page as one of the dialog's handlers, the page held for the run.
    template <class Work> void OnOwner(Work work)
    {
        if (!owner_)
            return;
        handlers_.Run([&] {
            const ComPtr<PropXlsName> held(owner_);
            work(*held.Get());
        });
    }

  private:
    int X(int du) const { return units_.X(du); }
    int Y(int du) const { return units_.Y(du); }
    void Label(int x, int y, int w, int h, const char *text)
    {
        auto *label = new QLabel(QString::fromUtf8(text), this);
        label->setGeometry(X(x), Y(y), X(w), Y(h));
    }
    QLineEdit *Edit(int id, int x, int y)
    {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setGeometry(X(x), Y(y), X(165), Y(14));
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!loading_)
                OnOwner([](PropXlsName &page) { page.MakeDirty(); });
        });
        return edit;
    }
    void Button(int id, int x, int y, int w, const char *text)
    {
        auto *button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::number(id));
        button->setGeometry(X(x), Y(y), X(w), Y(14));
        const bool pick = id == 2002 || id == 2005;
        connect(button, &QPushButton::clicked, this, [this, id, pick] {
            OnOwner([id, pick](PropXlsName &page) {
                if (pick)
                    page.PickFile(id);
                else
                    page.OpenNamed(id);
            });
        });
    }

    PropXlsName *owner_;
    ui::WidgetHandlers handlers_;
    QLineEdit *fileName_ = nullptr;
    QLineEdit *embedName_ = nullptr;
    DialogUnits units_;
    bool loading_ = false;
};

PropXlsName::PropXlsName() : refs_(Module()) {}

PropXlsName::~PropXlsName()
{
    Deactivate();
    site_.Reset();
    object_.Reset();
}

HRESULT PropXlsName::Create(REFIID iid, void **object)
{
    auto *page = new (std::nothrow) Caught<PropXlsName, IPropertyPage>;
    if (!page) {
        *object = nullptr;
        return E_OUTOFMEMORY;
    }
    return ComPtr<PropXlsName>::Adopt(page)->QueryInterface(iid, object);
}

HRESULT PropXlsName::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
        *object = static_cast<IPropertyPage *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG PropXlsName::AddRef()
{
    return refs_.Add();
}

ULONG PropXlsName::Release()
{
    const ULONG left = refs_.Drop();
    if (left == 0)
        delete this;
    return left;
}

HRESULT PropXlsName::SetPageSite(IPropertyPageSite *site)
{
    site_.Reset(site);
    return S_OK;
}

HRESULT PropXlsName::SetObjects(ULONG count, IUnknown **objects)
{
    if (count && !objects)
        return E_POINTER;
    object_.Reset(count ? objects[0] : nullptr);
    return S_OK;
}

// The names as the control holds them; then, after the widget is up, the edit the browser asked
// for gets the focus and its "..." is pressed for the user. Qt makes the page's widgets on its
// application's thread alone.
HRESULT PropXlsName::Activate(void *parentWidget)
{
    if (page_)
        return S_OK;
    if (!ui::CanMakeWindows())
        return E_UNEXPECTED;
    page_ = new PropXlsNamePage(*this, static_cast<QWidget *>(parentWidget));
    ComPtr<ISheltra> control;
    if (object_ && object_->QueryInterface(IID_ISheltra, control.PutVoid()) == S_OK) {
        BSTR name = nullptr;
        control->get_FileName(&name);
        page_->Show(kFileNameEdit, QString::fromStdString(Utf8FromBstr(name)));
        SysFreeString(name);
        name = nullptr;
        control->get_EmbedName(&name);
        page_->Show(kEmbedNameEdit, QString::fromStdString(Utf8FromBstr(name)));
        SysFreeString(name);
    }
    page_->show();
    QTimer::singleShot(0, page_,
                       [page = page_] { page->OnOwner([](PropXlsName &self) { self.AfterInit(); }); });
    return S_OK;
}

void PropXlsName::AfterInit()
{
    const DISPID id = PropertyToEdit();
    const int editId = id == 100 ? kFileNameEdit : id == 101 ? kEmbedNameEdit : 0;
    if (!editId || !page_)
        return;
    QLineEdit *edit = page_->EditOf(editId);
    edit->setFocus();
    edit->selectAll();
    QTimer::singleShot(0, page_, [page = page_, editId] {
        page->OnOwner([editId](PropXlsName &self) { self.PickFile(editId + 1); });
    });
}

HRESULT PropXlsName::Deactivate()
{
    if (PropXlsNamePage *page = std::exchange(page_, nullptr))
        page->LetGo();
    return S_OK;
}

HRESULT PropXlsName::IsPageDirty()
{
    return dirty_ ? S_OK : S_FALSE;
}

// Both names are read before either is assigned, and the page is held meanwhile: an assignment
// tells the control's property sinks, whose code may deactivate the page or let go of it.
HRESULT PropXlsName::Apply()
{
    const ComPtr<PropXlsName> self(this);
    ComPtr<ISheltra> control;
    if (page_ && object_ && object_->QueryInterface(IID_ISheltra, control.PutVoid()) == S_OK) {
        const std::string fileName = page_->EditOf(kFileNameEdit)->text().left(kMaxName).toStdString();
        const std::string embedName = page_->EditOf(kEmbedNameEdit)->text().left(kMaxName).toStdString();
        for (const auto &[put, text] : {std::pair{&ISheltra::put_FileName, &fileName},
                                        std::pair{&ISheltra::put_EmbedName, &embedName}}) {
            BSTR name = BstrFromUtf8(*text);
            (control.Get()->*put)(name);
            SysFreeString(name);
        }
    }
    dirty_ = false;
    return S_OK;
}

QWidget *PropXlsName::Widget() const
{
    return page_;
}

// A page that turns dirty tells its site twice, as the frame's first notice enables Apply and the
// second revalidates; an already dirty page tells it once. The site is held for each notice and
// read afresh for the next: the frame's code may let go of it (SetPageSite).
void PropXlsName::MakeDirty()
{
    const bool wasClean = !dirty_;
    dirty_ = true;
    for (int notices = wasClean ? 2 : 1; notices > 0; --notices)
        if (const ComPtr<IPropertyPageSite> site = site_)
            site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

void PropXlsName::PickFile(int buttonId)
{
    if (!page_)
        return;
    QLineEdit *edit = page_->EditOf(buttonId - 1);
    if (!edit)
        return;
    QPointer<QLineEdit> guard(edit);
    const std::optional<std::string> chosen = ui::ChooseOpenFile(
        page_, {"MS-Excelファイルのオープン", "Excelﾌｧｲﾙ", "*.XLS", edit->text().toStdString(), "xls"});
    // The frame's code may have run meanwhile and deactivated the page.
    if (!chosen || !guard || !page_ || page_->EditOf(buttonId - 1) != edit)
        return;
    const QString path = QString::fromStdString(*chosen);
    if (edit->text() != path)
        edit->setText(path); // the edit's change makes the page dirty
    else
        MakeDirty();
    edit->setFocus();
    edit->selectAll();
}

void PropXlsName::OpenNamed(int buttonId)
{
    if (!page_)
        return;
    if (QLineEdit *edit = page_->EditOf(buttonId - 2))
        ui::OpenDocument(edit->text().toStdString());
}

} // namespace sheltra

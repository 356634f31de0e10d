// The property page of the control's two workbook names, FileName and EmbedName: an edit for
// each, a "..." button that picks a workbook and an "編集" button that opens the named workbook
// in the desktop's spreadsheet program. Applying assigns both names to the control.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/HostSite.h"

class QWidget;

namespace sheltra
{

class PropXlsNamePage;

class PropXlsName : public IPropertyPage
{
  public:
    static HRESULT Create(REFIID iid, void **object);

    HRESULT QueryInterface(REFIID iid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SetPageSite(IPropertyPageSite *site) override;
    HRESULT SetObjects(ULONG count, IUnknown **objects) override;
    HRESULT Activate(void *parentWidget) override;
    HRESULT Deactivate() override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;

    // The page's widget while it is active (for the frame and tests), else null.
    QWidget *Widget() const;

    // Called by the page's widget.
    void MakeDirty();
    void PickFile(int buttonId);
    void OpenNamed(int buttonId);

  protected:
    PropXlsName();
    virtual ~PropXlsName();

  private:
    void AfterInit();

    ObjectRefCount refs_;
    ComPtr<IPropertyPageSite> site_;
    ComPtr<IUnknown> object_; // the first object set
    PropXlsNamePage *page_ = nullptr;
    bool dirty_ = false;
};

} // namespace sheltra

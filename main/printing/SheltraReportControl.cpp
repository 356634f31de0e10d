// The report control as the review window hosts it: made by class identifier, placed in a widget
// of the window in object mode 1, and called through its interfaces.
#include "main/printing/ReportControl.h"

#include "engine/control/typelib/Sheltra.h"
#include "platform/RunTimeError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/com.h"
#include "platform/gdi/paperpicture.h"
#include "platform/gdi/picture.h"

#include <QResizeEvent>
#include <QWidget>

#include <cmath>
#include <cstdint>

namespace
{

struct Bstr {
    BSTR p;
    explicit Bstr(const std::string &utf8) : p(BstrFromUtf8(utf8)) {}
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    ~Bstr() { SysFreeString(p); }
};

// The widget the control's window lives in: the window is kept filling it, so the preview takes
// whatever room the review window gives.
class ControlHost final : public QWidget
{
  public:
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// The site of a control that fills its widget, at run time.
class FillingSite final : public IHostSite
{
  public:
    explicit FillingSite(QWidget *widget) : widget_(widget) {}
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        if (iid == IID_IUnknown || iid == IID_IHostSite) {
            *o = this;
            return S_OK;
        }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    // Owned by the adapter, which outlives the control's use of it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetAmbientUserMode(VARIANT_BOOL *mode) override { return *mode = VARIANT_TRUE, S_OK; }
    HRESULT GetPositionRect(RECT *rect) override
    {
        *rect = RECT{0, 0, widget_->width(), widget_->height()};
        return S_OK;
    }
    HRESULT OnPositionChange(const RECT *) override { return S_OK; }
    HRESULT OnPropertyChanged(DISPID) override { return S_OK; }
    HRESULT OnViewChange() override { return S_OK; }

  private:
    QWidget *widget_;
};

class SheltraReportControl final : public ReportControl
{
  public:
    SheltraReportControl(QWidget *parent, ControlCreation create)
        : widget_(new ControlHost(parent)), site_(widget_)
    {
        widget_->setObjectName("Sheltra1");
        SetErrorInfo(0, nullptr);
        const HRESULT made = create ? create(IID_ISheltra, control_.PutVoid())
                                    : CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER,
                                                       IID_ISheltra, control_.PutVoid());
        if (FAILED(made))
            ThrowNotMade(made);
        Check(control_->QueryInterface(IID_IControlEmbedding, embedding_.PutVoid()));
        embedding_->SetClientSite(&site_);
        Check(embedding_->ActivateInPlace(widget_));
        Check(control_->put_ObjectMode(xlomControl));
    }
    ~SheltraReportControl() override
    {
        if (embedding_) {
            embedding_->Deactivate();
            embedding_->SetClientSite(nullptr);
        }
    }

    QWidget *Window() override { return widget_; }

    void SetFileName(const std::string &path) override
    {
        const Bstr name(path);
        Check(control_->put_FileName(name.p));
    }
    void StartFile() override { Check(control_->StartFile()); }
    void PageBegin(const std::string &sheet, const std::string &pages) override
    {
        ComPtr<IXlsPage> page;
        Check(control_->get_Page(page.Put()));
        const Bstr sheetName(sheet), range(pages);
        Check(page->Begin(sheetName.p, range.p));
    }
    void PageEnd() override
    {
        ComPtr<IXlsPage> page;
        Check(control_->get_Page(page.Put()));
        Check(page->End());
    }
    void SetCellText(const std::string &name, const std::string &text) override
    {
        ComPtr<IXlsCell> cell;
        CellOf(name, cell);
        // A text handed by reference is written as text whatever its first character.
        BSTR value = BstrFromUtf8(text);
        VARIANT byReference;
        VariantInit(&byReference);
        byReference.vt = VT_BSTR | VT_BYREF;
        byReference.pbstrVal = &value;
        const HRESULT result = cell->put_Value(byReference);
        SysFreeString(value);
        Check(result);
    }
    void DrawPicture(const std::string &name, const imaging::PaperPicture &photograph, double x, double y,
                     double width, double height) override
    {
        ComPtr<IXlsCell> cell;
        CellOf(name, cell);
        ComPtr<IXlsCanvas> canvas;
        Check(cell->get_Canvas(canvas.Put()));
        ComPtr<IDispatch> picture;
        MakePicture(photograph, picture);
        const VARIANT missing = MakeMissingArg();
        Check(canvas->Draw(picture.Get(), MakeVariant(x), MakeVariant(y), MakeVariant(width),
                           MakeVariant(height), missing, missing, missing));
    }
    void SetOverFit(bool on) override
    {
        ComPtr<IXlsOption> option;
        Check(control_->get_Option(option.Put()));
        Check(option->put_OverFit(on ? VARIANT_TRUE : VARIANT_FALSE));
    }
    void SetViewZoom(long zoom) override
    {
        ComPtr<IXlsOption> option;
        Check(control_->get_Option(option.Put()));
        Check(option->put_ViewZoom(static_cast<ENUM_ZOOMMODE>(zoom)));
    }
    void SetViewPage(long page) override
    {
        ComPtr<IXlsOption> option;
        Check(control_->get_Option(option.Put()));
        Check(option->put_ViewPage(page));
    }
    bool SetPrinter(const std::string &printerName) override
    {
        ComPtr<IXlsOption> option;
        Check(control_->get_Option(option.Put()));
        VariantHolder name(MakeVariant(printerName));
        VARIANT_BOOL done = VARIANT_FALSE;
        Check(option->get_SetPrinter(VARIANT_FALSE, name.get(), &done));
        return done != VARIANT_FALSE;
    }
    void PreView() override
    {
        ComPtr<IXlsOut> out;
        Check(control_->get_Out(out.Put()));
        const VARIANT missing = MakeMissingArg();
        Check(out->PreView(missing, missing, missing, missing));
    }
    std::string DoPrint(const std::string &documentName, const std::string &pages, long copies) override
    {
        ComPtr<IXlsOut> out;
        Check(control_->get_Out(out.Put()));
        VariantHolder document(MakeVariant(documentName)), range(MakeVariant(pages));
        Check(out->DoPrint(document.get(), range.get(), MakeVariant(static_cast<LONG>(copies))));
        // A print that succeeded with 223 is held on a stopped queue; ErrorMessage says so.
        LONG number = 0;
        control_->get_ErrorNo(&number);
        if (number != errPrintEnd)
            return {};
        BSTR text = nullptr;
        control_->get_ErrorMessage(&text);
        const std::string held = Utf8FromBstr(text);
        SysFreeString(text);
        return held;
    }
    void OutFile(const std::string &path) override
    {
        ComPtr<IXlsOut> out;
        Check(control_->get_Out(out.Put()));
        const Bstr name(path);
        Check(out->File(name.p, MakeMissingArg()));
    }
    void OutCancel() override
    {
        ComPtr<IXlsOut> out;
        Check(control_->get_Out(out.Put()));
        Check(out->Cancel());
    }

  private:
    // The photograph as a picture object holding its JPEG bytes as they are: the page, its print
    // and its saved workbook carry the file itself, never a decoded copy. A photograph that was
    // not loaded offers no object, and the canvas answers that it was given no picture.
    static void MakePicture(const imaging::PaperPicture &photograph, ComPtr<IDispatch> &object)
    {
        std::shared_ptr<const gdi::Picture> content = gdi::PictureFromPaper(photograph);
        if (!content)
            return;
        const HRESULT made = gdi::CreatePictureObject(std::move(content), IID_IDispatch, object.PutVoid());
        if (FAILED(made))
            throw RunTimeError(481, "Invalid picture");
    }
    void CellOf(const std::string &name, ComPtr<IXlsCell> &cell)
    {
        const Bstr cellName(name);
        Check(control_->get_Cell(cellName.p, MakeMissingArg(), MakeMissingArg(), cell.Put()));
    }
    // A failed member is the control's error number with its description, as its host hears of
    // it: the error information the control set, which says why where the control was told (a
    // print queue's refusal), else the message of the number.
    void Check(HRESULT result) const
    {
        const std::string described = TakeErrorDescription();
        if (SUCCEEDED(result))
            return;
        LONG number = 0;
        std::string message = described;
        if (control_) {
            control_->get_ErrorNo(&number);
            if (message.empty()) {
                BSTR text = nullptr;
                control_->get_ErrorMessage(&text);
                message = Utf8FromBstr(text);
                SysFreeString(text);
            }
        }
        if (number == 0) {
            number = static_cast<LONG>(static_cast<unsigned long>(result) & 0xFFFF);
            if (described.empty())
                message = "report control failure " + std::to_string(number);
        }
        throw RunTimeError(number, message);
    }
    // A control that could not be made. A library refused as unsafe to load reads as a class
    // that is not registered, one registered by a relative path as a bad path, and one that is
    // not there or cannot be loaded as a missing module, each with the reason (the registry entry
    // or the file, and what is wrong with it) in the thread's error information: the user is told
    // which file to mend.
    [[noreturn]] static void ThrowNotMade(HRESULT result)
    {
        const LONG number = static_cast<LONG>(static_cast<unsigned long>(result) & 0xFFFF);
        const std::string why = TakeErrorDescription();
        if (why.empty())
            throw RunTimeError(number, "report control failure " + std::to_string(number));
        if (result == REGDB_E_CLASSNOTREG)
            throw RunTimeError(number,
                               "帳票エンジン(Sheltra)を読み込みませんでした。ほかのユーザーが置いたか、"
                               "書き換えられるおそれがあります。次のファイルかフォルダの持ち主と"
                               "書き込みの許可を直してください。\r\n" +
                                   why);
        if (result == CO_E_BAD_PATH)
            throw RunTimeError(number,
                               "帳票エンジン(Sheltra)を読み込みませんでした。登録されたライブラリの場所が"
                               "完全なパスではありません。インストールし直すか、regsvr で完全なパスを"
                               "登録し直してください。\r\n" +
                                   why);
        if (result == HRESULT_MOD_NOT_FOUND)
            throw RunTimeError(
                number, "帳票エンジン(Sheltra)を読み込めませんでした。登録されたライブラリのファイルが"
                        "ないか、読み込めません。インストールし直すか、regsvr でライブラリを登録し直して"
                        "ください。\r\n" +
                            why);
        throw RunTimeError(number, "帳票エンジン(Sheltra)を作れませんでした。\r\n" + why);
    }

    QWidget *widget_;
    FillingSite site_;
    // Released embedding first, then the control, before the site they were given goes.
    ComPtr<ISheltra> control_;
    ComPtr<IControlEmbedding> embedding_;
};

} // namespace

std::unique_ptr<ReportControl> CreateSheltraControl(QWidget *parent)
{
    return std::make_unique<SheltraReportControl>(parent, nullptr);
}

std::unique_ptr<ReportControl> CreateSheltraControl(QWidget *parent, ControlCreation create)
{
    return std::make_unique<SheltraReportControl>(parent, create);
}

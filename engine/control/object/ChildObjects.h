// The control's child objects. Each keeps plain owner links (no counted reference on the
// control), so a child never keeps its control alive; the control clears them when it goes, and
// a child without its owner answers every member with OwnerGone(): each is made with the owner
// check of ChildGuard.h over it, which also holds the owner while the member runs, so no member
// body checks.
#pragma once

#include "engine/control/support/PageFiles.h"
#include "engine/control/typelib/DispatchObject.h"
#include "engine/control/typelib/InterfaceCatalog.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sheltra
{

class SheltraControl;
class XlsObject;

// What a child answers once its control has gone: a failure with errCanvasObject (215, "the
// object cannot be used"), its message in the error information.
HRESULT OwnerGone();
// The owner's SetErrorNo with a reason after the number's message (UTF-8): a child that refuses
// an argument says which and why. A child's owner is always the control that made it.
HRESULT SetErrorNoWithReason(ISheltra *owner, ULONG err, const std::string &reason);
// 0, or the owner's refusal (221) of a change of its printer's settings while an output it makes
// would print otherwise.
ULONG PrinterChangeRefused(ISheltra *owner);
// Why the printer the owner's view was last asked for was not taken where the print service did
// not answer (UTF-8); empty where it answered.
std::string PrinterUnanswered(ISheltra *owner);

class XlsStart : public DispatchObject<IXlsStart, IXlsStartTable>
{
  public:
    static XlsStart *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner) { owner_ = owner; }
    HRESULT File() override;
    HRESULT Embed() override;
    HRESULT Create(VARIANT Version) override;

  protected:
    XlsStart() = default;

  private:
    ISheltra *owner_ = nullptr;
};

class XlsAttr : public DispatchObject<IXlsAttr, IXlsAttrTable>
{
  public:
    static XlsAttr *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner, IXlsObject *facade)
    {
        owner_ = owner;
        facade_ = facade;
    }
    HRESULT put_Format(BSTR newVal) override;
    HRESULT put_FontName(BSTR newVal) override;
    HRESULT put_FontPoint(double newVal) override;
    HRESULT put_FontColor(ENUM_COLOR newVal) override;
    HRESULT put_FontStyle(ENUM_FONTSTYLE newVal) override;
    HRESULT put_FontULine(ENUM_FONTULINE newVal) override;
    HRESULT put_LineTop(ENUM_LINESTYLE newVal) override;
    HRESULT put_LineBottom(ENUM_LINESTYLE newVal) override;
    HRESULT put_LineLeft(ENUM_LINESTYLE newVal) override;
    HRESULT put_LineRight(ENUM_LINESTYLE newVal) override;
    HRESULT put_LineLeftUp(ENUM_LINESTYLE newVal) override;
    HRESULT put_LineRightUp(ENUM_LINESTYLE newVal) override;
    HRESULT put_Pattern(ENUM_PATTERN newVal) override;
    HRESULT put_BackColor(ENUM_COLOR newVal) override;
    HRESULT put_PosHorz(ENUM_POSHORZ newVal) override;
    HRESULT put_PosVert(ENUM_POSVERT newVal) override;
    HRESULT put_PosTurn(ENUM_POSTURN newVal) override;
    HRESULT put_OverReturn(VARIANT_BOOL newVal) override;
    HRESULT put_Fit(VARIANT_BOOL newVal) override;
    HRESULT put_Joint(VARIANT_BOOL newVal) override;
    HRESULT put_Box(VARIANT Type, ENUM_LINESTYLE newVal) override;

  protected:
    XlsAttr() = default;

  private:
    HRESULT End(HRESULT facadeResult);
    ISheltra *owner_ = nullptr;
    IXlsObject *facade_ = nullptr;
};

// The canvas: each drawing member turns its arguments and the current settings into one canvas
// item and hands it to the view, which ties it to the current cell (Canvas.cpp).
class XlsCanvas : public DispatchObject<IXlsCanvas, IXlsCanvasTable>
{
  public:
    static XlsCanvas *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner) { owner_ = owner; }
    HRESULT Draw(IDispatch *, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) override;
    HRESULT MoveTo(double, double, VARIANT) override;
    HRESULT LineTo(double, double, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) override;
    HRESULT FillColor(VARIANT, VARIANT) override;
    HRESULT FillPattern(VARIANT, VARIANT, VARIANT) override;
    HRESULT FillTexture(VARIANT) override;
    HRESULT FillGradation(VARIANT, VARIANT, VARIANT) override;
    HRESULT TextOut(double, double, BSTR, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) override;
    HRESULT TextRect(double, double, double, double, VARIANT, VARIANT, VARIANT, VARIANT) override;
    HRESULT TextOut2(BSTR, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT) override;
    HRESULT Shape(double, double, double, double, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                  VARIANT) override;
    HRESULT SetScaleMode(LONG val) override;
    HRESULT GetScaleMode(LONG *pVal) override;
    HRESULT WriteData(CanvasItem *, LONG *, void *) override;
    HRESULT ReadData(CanvasItem **, LONG *, void *) override;
    HRESULT Initialize() override;

    // The current settings: what each member's optional arguments default to.
    struct TextSettings {
        std::string fontName; // code page 932, at most 32 bytes
        double fontPoint = 10.0;
        std::uint8_t fontStyle = 0, underLine = 0;
        LONG color = 0;
    };
    struct Settings {
        LONG moveArrow = 0;
        LONG lineArrow = 0, lineStyle = 1, lineWeight = 0, lineForeColor = 0, lineBackColor = 0xFFFFFF;
        LONG fillColor = 0, translucence = 0;
        LONG pattern = 256, patternForeColor = 0, patternBackColor = 0xFFFFFF;
        LONG texture = 16384;
        LONG gradationType = 48, color1 = 0, color2 = 0xFFFFFF;
        TextSettings text, text2;
        std::uint8_t horz = 21, vert = 0, fit = 0;
        LONG orientation = 0;
        LONG shapeType = 18, shapeLineStyle = 1, shapeLineWeight = 0, shapeLineForeColor = 0,
             shapeLineBackColor = 0xFFFFFF, angle = 0, point = 0;
    };
    const Settings &CurrentSettings() const { return settings_; }

  protected:
    XlsCanvas();
    ~XlsCanvas() override;

  private:
    void ResetSettings();
    // Hands the item to the view and reports its answer through SetErrorNo.
    HRESULT Store(CanvasItem *item);
    HRESULT Report(LONG error);
    HRESULT PutText(bool second, const double *x, const double *y, BSTR text, const VARIANT &fontName,
                    const VARIANT &fontPoint, const VARIANT &fontStyle, const VARIANT &underLine,
                    const VARIANT &color);
    ISheltra *owner_ = nullptr;
    LONG scaleMode_ = 6; // millimetres
    Settings settings_;
    InterfaceCatalog catalogue_;
};

// The current cell: each member writes through the control's facade, by the facade's own member
// (XlsObject::PutValue) past its door, as the cell's own door holds the control already.
class XlsCell : public DispatchObject<IXlsCell, IXlsCellTable>
{
  public:
    static XlsCell *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner, XlsObject *facade);
    HRESULT put_ColWidth(double newVal) override;
    HRESULT put_RowHeight(double newVal) override;
    HRESULT put_Value(VARIANT newVal) override;
    HRESULT put_Break(VARIANT_BOOL newVal) override;
    HRESULT get_Attr(IXlsAttr **pVal) override;
    HRESULT get_Canvas(IXlsCanvas **pVal) override;

  protected:
    XlsCell();
    ~XlsCell() override;

  private:
    ISheltra *owner_ = nullptr;
    XlsObject *facade_ = nullptr;
    ComPtr<XlsAttr> attr_;
    ComPtr<XlsCanvas> canvas_;
};

class XlsOut : public DispatchObject<IXlsOut, IXlsOutTable>
{
  public:
    static XlsOut *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner) { owner_ = owner; }
    HRESULT Cancel() override;
    HRESULT File(BSTR FileName, VARIANT FileType) override;
    HRESULT PreView(VARIANT x, VARIANT y, VARIANT Width, VARIANT Height) override;
    HRESULT DoPrint(VARIANT DocumentName, VARIANT Page, VARIANT Copies) override;
    HRESULT get_IsPrint(VARIANT_BOOL *pVal) override;
    HRESULT Cancel2() override;

  protected:
    XlsOut() = default;

  private:
    ISheltra *owner_ = nullptr;
};

class XlsPageAttr : public DispatchObject<IXlsPageAttr, IXlsPageAttrTable>
{
  public:
    static XlsPageAttr *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner) { owner_ = owner; }
    HRESULT Size(VARIANT Orientation, VARIANT Zoom, VARIANT PaperSize) override;
    HRESULT Margin(VARIANT Left, VARIANT Right, VARIANT Top, VARIANT Bottom, VARIANT Header,
                   VARIANT Footer) override;
    HRESULT Header(VARIANT Left, VARIANT Center, VARIANT Right) override;
    HRESULT Footer(VARIANT Left, VARIANT Center, VARIANT Right) override;
    HRESULT put_Center(ENUM_PAGECENTER newVal) override;
    HRESULT put_PageOrder(ENUM_PAGEORDER newVal) override;
    HRESULT SizeFree(double Width, double Height) override;
    HRESULT SizeFree2(double Width, double Height, BSTR bstrPaperName) override;

  protected:
    XlsPageAttr() = default;

  private:
    IXlsObject *Facade();
    HRESULT HeaderFooter(const VARIANT &left, const VARIANT &center, const VARIANT &right, LONG mode);
    ISheltra *owner_ = nullptr;
};

class XlsPage : public DispatchObject<IXlsPage, IXlsPageTable>
{
  public:
    static XlsPage *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner);
    HRESULT Begin(BSTR SheetName, BSTR Page) override;
    HRESULT End() override;
    HRESULT get_Attr(IXlsPageAttr **pVal) override;

  protected:
    XlsPage();

  private:
    ISheltra *owner_ = nullptr;
    ComPtr<XlsPageAttr> attr_;
};

class XlsOption : public DispatchObject<IXlsOption, IXlsOptionTable, S_FALSE>
{
  public:
    static XlsOption *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner) { owner_ = owner; }
    LONG ProgressDialog() const { return progressDialog_; }
    LONG OverFit() const { return overFit_; }
    HRESULT get_ExcelMode(VARIANT_BOOL *pVal) override;
    HRESULT put_ExcelMode(VARIANT_BOOL newVal) override;
    HRESULT get_ViewZoom(ENUM_ZOOMMODE *pVal) override;
    HRESULT put_ViewZoom(ENUM_ZOOMMODE newVal) override;
    HRESULT get_ViewPage(LONG *pVal) override;
    HRESULT put_ViewPage(LONG newVal) override;
    HRESULT get_SetPrinter(VARIANT_BOOL DialogMode, VARIANT PrinterName, VARIANT_BOOL *pVal) override;
    HRESULT get_CanvasScale(ENUM_SCALEMODE *pVal) override;
    HRESULT put_CanvasScale(ENUM_SCALEMODE newVal) override;
    HRESULT get_DspInvalidArea(VARIANT_BOOL *pVal) override;
    HRESULT put_DspInvalidArea(VARIANT_BOOL newVal) override;
    HRESULT get_DspMarginArea(VARIANT_BOOL *pVal) override;
    HRESULT put_DspMarginArea(VARIANT_BOOL newVal) override;
    HRESULT get_ProgressDialog(VARIANT_BOOL *pVal) override;
    HRESULT put_ProgressDialog(VARIANT_BOOL newVal) override;
    HRESULT get_OverFit(VARIANT_BOOL *pVal) override;
    HRESULT put_OverFit(VARIANT_BOOL newVal) override;
    HRESULT get_DoubleMode(VARIANT_BOOL *pVal) override;
    HRESULT put_DoubleMode(VARIANT_BOOL newVal) override;
    HRESULT get_ViewCaption(BSTR *pVal) override;
    HRESULT put_ViewCaption(BSTR newVal) override;
    HRESULT get_ViewSaveEnable(VARIANT_BOOL *pVal) override;
    HRESULT put_ViewSaveEnable(VARIANT_BOOL newVal) override;
    HRESULT get_ViewPrintEnable(VARIANT_BOOL *pVal) override;
    HRESULT put_ViewPrintEnable(VARIANT_BOOL newVal) override;
    HRESULT get_SaveName(BSTR *pVal) override;
    HRESULT put_SaveName(BSTR newVal) override;
    HRESULT get_SaveVersion(ENUM_VERSION *pVal) override;
    HRESULT put_SaveVersion(ENUM_VERSION newVal) override;
    HRESULT get_PrintType(ENUM_PRINTTYPE *pVal) override;
    HRESULT put_PrintType(ENUM_PRINTTYPE newVal) override;
    HRESULT get_ViewMinimizeBox(VARIANT_BOOL *pVal) override;
    HRESULT put_ViewMinimizeBox(VARIANT_BOOL newVal) override;

  protected:
    XlsOption() = default;

  private:
    SheltraControl &Control();
    IXlsView *View();
    ISheltra *owner_ = nullptr;
    LONG progressDialog_ = 1;
    LONG overFit_ = 0;
};

class XlsPrinter : public DispatchObject<IXlsPrinter, IXlsPrinterTable>
{
  public:
    static XlsPrinter *Create();
    ISheltra *Owner() const { return owner_; }
    void SetOwner(ISheltra *owner)
    {
        owner_ = owner;
        view_ = nullptr;
    }
    HRESULT get_PrintQuality(ENUM_PRINTQUALITY *pVal) override;
    HRESULT put_PrintQuality(ENUM_PRINTQUALITY newVal) override;
    HRESULT get_ColorMode(ENUM_COLORMODE *pVal) override;
    HRESULT put_ColorMode(ENUM_COLORMODE newVal) override;
    HRESULT get_Duplex(ENUM_DUPLEX *pVal) override;
    HRESULT put_Duplex(ENUM_DUPLEX newVal) override;

  protected:
    XlsPrinter() = default;

  private:
    IXlsView *View();
    ISheltra *owner_ = nullptr;
    IXlsView *view_ = nullptr; // fetched at the first use; the control's own pointer
};

// The template keeper: the workbook a control carries in its persisted data. It writes the file
// named by its save name into a saved stream, and makes a temporary template copy from a loaded
// stream or from a module's resource; the copy goes with the keeper.
class XlsSave final : public DispatchObject<IXlsSave, IXlsSaveTable>
{
  public:
    static XlsSave *Create() { return new XlsSave; }
    HRESULT SaveName(LPSTR flnm) override;
    HRESULT GetPersistName(LPSTR val) override;

    // Appends the size of the save-name file and its bytes; S_OK. A file that does not open (or
    // does not fit a 32-bit size) appends a 0 size and answers E_FAIL.
    HRESULT SaveTo(std::vector<std::uint8_t> &stream);
    // Reads a size and exactly that many bytes into a new template copy; a 0 size makes no copy.
    // A stream shorter than its size, or a copy that cannot be written, leaves no copy (E_FAIL).
    // `at` moves past what was read.
    HRESULT LoadFrom(const std::uint8_t *stream, std::size_t size, std::size_t &at);
    // Copies the resource of type "EXCEL" with that name (a wide name, or a number below 65536
    // in pointer form) from the resources of the module named by its handle (ResourcesOfModule)
    // into a new template copy; E_FAIL when the handle names no module's resources or the module
    // has no such resource.
    HRESULT ExtractEmbeddedBook(HANDLE_PTR module, LPWSTR name);
    void DeleteTemplateCopy();
    // The template copy, for an output that starts from it while it lasts; none when there is none.
    std::weak_ptr<const HeldFile> TemplateCopy() const { return copy_; }

  private:
    ~XlsSave() override;
    HRESULT WriteTemplateCopy(const std::uint8_t *bytes, std::size_t size);
    std::shared_ptr<const HeldFile> copy_; // named in ASCII (a temporary name), at most 255 bytes
    std::string saveName_;                 // CP932, at most 255 bytes
};

} // namespace sheltra

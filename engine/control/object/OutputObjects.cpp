// The start, output, page and page-attribute objects: optional arguments read with their
// defaults, then one member of the control or its facade.
#include "engine/control/object/ChildObjects.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "platform/print/print.h"
#include "platform/win/winqt.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace sheltra
{

namespace
{

// The book keeps a paper's length and width in tenths of a millimetre in 16 bits.
constexpr double kLargestPaper = std::numeric_limits<std::int16_t>::max() / 10.0;

// An optional text as ANSI; nothing (null) when it was left out. 0 or the reader's error.
int OptionalAnsi(const VARIANT &arg, std::optional<std::string> &out)
{
    BSTR text = nullptr;
    if (const int e = OptionalStringArg(arg, text))
        return e;
    if (text)
        out = AnsiLenient(text);
    else
        out.reset();
    SysFreeString(text);
    return 0;
}

char *Ptr(std::optional<std::string> &text)
{
    return text ? text->data() : nullptr;
}

// Why the default printer gave no settings: the print service that did not answer, no default at
// all (none chosen, or the one chosen is no queue of the service's), or the default that went.
std::string NoDefaultPrinterReason()
{
    const std::string printer = print::DefaultPrinter();
    if (std::string why = print::WhyUnanswered(); !why.empty())
        return why;
    if (printer.empty())
        return "既定のプリンタがありません: SizeFree の用紙は既定のプリンタの設定に付けて保存します";
    return "既定のプリンタ「" + printer + "」が見つかりません";
}

} // namespace

// ---- XlsStart ----------------------------------------------------------------------------------

HRESULT XlsStart::File()
{
    return owner_->StartFile();
}

HRESULT XlsStart::Embed()
{
    return owner_->StartEmbed(0, nullptr);
}

HRESULT XlsStart::Create(VARIANT Version)
{
    LONG version = 97;
    if (const int e = OptionalLongArg(Version, version))
        return owner_->SetErrorNo(e);
    return owner_->StartCreate(version);
}

// ---- XlsOut ------------------------------------------------------------------------------------

HRESULT XlsOut::Cancel()
{
    return owner_->OutCancel();
}

// A target path CP932 cannot hold fails with errDontOpen: a "?" would name another file.
HRESULT XlsOut::File(BSTR FileName, VARIANT FileType)
{
    LONG type = 0;
    owner_->GetFileType(&type);
    if (const int e = OptionalLongArg(FileType, type))
        return owner_->SetErrorNo(e);
    std::optional<std::string> path = AnsiStrict(FileName);
    if (!path)
        return owner_->SetErrorNo(1);
    return owner_->OutFile(path->data(), type);
}

HRESULT XlsOut::PreView(VARIANT x, VARIANT y, VARIANT Width, VARIANT Height)
{
    LONG zoom = 100;
    owner_->GetViewZoom(&zoom);
    LONG width = 640, height = 480;
    const int ew = OptionalLongArg(Width, width);
    const int eh = OptionalLongArg(Height, height);
    int screenWidth = 0, screenHeight = 0;
    win::ScreenSize(screenWidth, screenHeight);
    LONG left = (screenWidth - width) / 2, top = (screenHeight - height) / 2;
    const int ex = OptionalLongArg(x, left);
    const int ey = OptionalLongArg(y, top);
    for (int e : {ex, ey, ew, eh})
        if (e)
            return owner_->SetErrorNo(e);
    return owner_->OutPreView(left, top, width, height, zoom);
}

HRESULT XlsOut::DoPrint(VARIANT DocumentName, VARIANT Page, VARIANT Copies)
{
    std::optional<std::string> name, page;
    LONG copies = 0; // left out: the view's own count
    if (const int e = OptionalAnsi(DocumentName, name))
        return owner_->SetErrorNo(e);
    if (const int e = OptionalAnsi(Page, page))
        return owner_->SetErrorNo(e);
    if (const int e = OptionalLongArg(Copies, copies))
        return owner_->SetErrorNo(e);
    // A count of no copies would print nothing and report it done. (The control reads the page
    // list.)
    if (ArgGiven(Copies) && copies < 1)
        return SetErrorNoWithReason(owner_, errParam,
                                    "部数 (Copies) が " + std::to_string(copies) +
                                        " です: 1 部以上を指定してください");
    return owner_->OutDoPrint(Ptr(name), Ptr(page), copies);
}

HRESULT XlsOut::get_IsPrint(VARIANT_BOOL *pVal)
{
    return owner_->OutGetIsPrint(pVal);
}

HRESULT XlsOut::Cancel2()
{
    return owner_->OutCancel2();
}

// ---- XlsPage -----------------------------------------------------------------------------------

XlsPage::XlsPage() : attr_(ComPtr<XlsPageAttr>::Adopt(XlsPageAttr::Create())) {}

void XlsPage::SetOwner(ISheltra *owner)
{
    owner_ = owner;
    attr_->SetOwner(owner);
}

// A sheet name CP932 cannot hold names no sheet of the template: errNotSheet.
HRESULT XlsPage::Begin(BSTR SheetName, BSTR Page)
{
    std::optional<std::string> sheet = AnsiStrict(SheetName);
    if (!sheet)
        return owner_->SetErrorNo(205);
    std::string page = AnsiLenient(Page);
    return owner_->PageBegin(sheet->data(), page.data());
}

HRESULT XlsPage::End()
{
    return owner_->PageEnd();
}

HRESULT XlsPage::get_Attr(IXlsPageAttr **pVal)
{
    return attr_->QueryInterface(IID_IXlsPageAttr, reinterpret_cast<void **>(pVal));
}

// ---- XlsPageAttr -------------------------------------------------------------------------------

IXlsObject *XlsPageAttr::Facade()
{
    IXlsObject *facade = nullptr;
    owner_->GetXlsObject(&facade);
    return facade;
}

HRESULT XlsPageAttr::Size(VARIANT Orientation, VARIANT Zoom, VARIANT PaperSize)
{
    LONG orientation = -2, zoom = -2, paper = -2;
    for (auto [arg, out] : {std::pair{&Orientation, &orientation}, {&Zoom, &zoom}, {&PaperSize, &paper}})
        if (const int e = OptionalLongArg(*arg, *out))
            return owner_->SetErrorNo(e);
    return owner_->SetErrorNo(static_cast<ULONG>(Facade()->SetPageMode2(orientation, zoom, paper, -2)));
}

HRESULT XlsPageAttr::Margin(VARIANT Left, VARIANT Right, VARIANT Top, VARIANT Bottom, VARIANT Header,
                            VARIANT Footer)
{
    LONG v[6] = {-2, -2, -2, -2, -2, -2};
    const VARIANT *args[6] = {&Left, &Right, &Top, &Bottom, &Header, &Footer};
    for (int i = 0; i < 6; ++i)
        if (const int e = OptionalLongArg(*args[i], v[i]))
            return owner_->SetErrorNo(e);
    return owner_->SetErrorNo(static_cast<ULONG>(Facade()->SetMargin2(v[0], v[1], v[2], v[3], v[4], v[5])));
}

HRESULT XlsPageAttr::HeaderFooter(const VARIANT &left, const VARIANT &center, const VARIANT &right, LONG mode)
{
    std::optional<std::string> l, c, r;
    if (const int e = OptionalAnsi(left, l))
        return owner_->SetErrorNo(e);
    if (const int e = OptionalAnsi(center, c))
        return owner_->SetErrorNo(e);
    if (const int e = OptionalAnsi(right, r))
        return owner_->SetErrorNo(e);
    return owner_->SetErrorNo(static_cast<ULONG>(Facade()->SetHeaderFooter(Ptr(l), Ptr(c), Ptr(r), mode)));
}

HRESULT XlsPageAttr::Header(VARIANT Left, VARIANT Center, VARIANT Right)
{
    return HeaderFooter(Left, Center, Right, 0);
}

HRESULT XlsPageAttr::Footer(VARIANT Left, VARIANT Center, VARIANT Right)
{
    return HeaderFooter(Left, Center, Right, 1);
}

HRESULT XlsPageAttr::put_Center(ENUM_PAGECENTER newVal)
{
    return owner_->SetErrorNo(static_cast<ULONG>(Facade()->SetPrintCenter(newVal)));
}

HRESULT XlsPageAttr::put_PageOrder(ENUM_PAGEORDER newVal)
{
    return owner_->SetErrorNo(static_cast<ULONG>(Facade()->SetSheetMode(-2, -2, -2, -2, -2, newVal)));
}

HRESULT XlsPageAttr::SizeFree(double Width, double Height)
{
    if (const int e = RefuseUnholdable({Width, Height}, kLargestPaper))
        return owner_->SetErrorNo(static_cast<ULONG>(e));
    // One state of the print service for the paper and for what is said of its failure.
    const print::KeepAnswers oneState;
    const LONG r = Facade()->SetPaperSize(static_cast<LONG>(Height * 10), static_cast<LONG>(Width * 10),
                                          nullptr, nullptr);
    // The engine's only refusal of a sound paper is a default printer without settings.
    if (r == errParam)
        return SetErrorNoWithReason(owner_, errParam, NoDefaultPrinterReason());
    return owner_->SetErrorNo(static_cast<ULONG>(r));
}

HRESULT XlsPageAttr::SizeFree2(double Width, double Height, BSTR bstrPaperName)
{
    if (const int e = RefuseUnholdable({Width, Height}, kLargestPaper))
        return owner_->SetErrorNo(static_cast<ULONG>(e));
    IXlsView *view = nullptr;
    owner_->GetXlsView(&view);
    char printer[256] = {};
    if (view)
        view->GetPrinterName(printer);
    std::string paper = AnsiLenient(bstrPaperName);
    return owner_->SetErrorNo(static_cast<ULONG>(Facade()->SetPaperSize(
        static_cast<LONG>(Height * 10), static_cast<LONG>(Width * 10), paper.data(), printer)));
}

} // namespace sheltra

/*
 * The modal viewer dialog around a ControlView preview: a row of picture buttons, a page counter
 * and an editable zoom box sit above a pane that the view's preview window fills, with a two-part
 * status bar below. Button presses, Enter, Escape and focus leaving the counter or zoom box all
 * end up in Command, which moves pages through GoToPage, zooms through ApplyZoom, and changes
 * printers, opens the print settings or saves through the view and the control that owns it. After
 * any printer change FollowViewPrinter reads the printer, page count and page back from the view,
 * because a new layout may change them. PrintSettingsDialog collects the pages, copies and Excel
 * mode and prints through the control's OutDoPrint.
 */
#include "engine/control/viewer/ViewerDialog.h"

#include "engine/control/support/DialogUnits.h"
#include "engine/control/support/ResourcePicture.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/control/viewer/BitmapButton.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "engine/view/PageRange.h"
#include "platform/ThreadEnd.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/SaveDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ui.h"
#include "platform/win/win.h"
#include "platform/win/winqt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace sheltra
{

// Of the calling thread, whose members show the dialog and read where it was left.
ViewerGeometry &LastViewerGeometry()
{
    // One per thread: End writes it just before the dialog closes, so code on that thread can read
    // where the last dialog was left.
    thread_local ViewerGeometry geometry;
    return geometry;
}

namespace
{

// The profile file and section keep the last save path under SAVEPATH; kDocumentName titles the
// jobs printed from PrintSettingsDialog.
const char *const kProfile = "Vendrake.ini";
const char *const kSection = "PREVIEW";
const char *const kDocumentName = "Vendrake ver1.0";
// The constructor converts this to pixels with DialogUnits and the dialog's font, and uses the
// result as the smallest size.
constexpr QSize kTemplateSize{326, 228}; // dialog units
constexpr int kIconViewer = 208;

// A negative zoom is a fit mode, and it is chosen by index -zoom-1, so the first three items must
// stay in the order -1, -2, -3 (zoom -2 selects index 1).
struct ZoomItem {
    const char *label;
    int zoom;
};
constexpr ZoomItem kZoomItems[] = {{"全体の表示", -1}, {"横に合わせる", -2}, {"縦に合わせる", -3},
                                   {"50%", 50},        {"100%", 100},        {"200%", 200},
                                   {"300%", 300},      {"600%", 600}};

// The leading digits of a text as a number, as a dialog item's number is read ("3/10" is 3);
// 0 without any.
int LeadingNumber(const QString &text)
{
    const std::string s = text.trimmed().toStdString();
    long long n = 0;
    for (const char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        // Capped at 2^30 so that a long run of digits cannot overflow: "99999999999" reads as
        // 1073741824. A leading sign stops the scan at once, so "-5" reads as 0.
        n = std::min(n * 10 + (c - '0'), 1LL << 30);
    }
    return static_cast<int>(n);
}

QString FromCp932(const std::string &text)
{
    return QString::fromStdString(text::fromCp932(text, true));
}

std::string ErrorMessageOf(ISheltra *control)
{
    BSTR text = nullptr;
    control->get_ErrorMessage(&text);
    std::string message = Utf8FromBstr(text);
    SysFreeString(text);
    return message;
}

// The failure of the member that just returned `result` as the control described it, its cause
// included; the number's message where it left no description.
std::string FailureOf(ISheltra *control, HRESULT result)
{
    // The description is taken only for a failing result; any other result gets the control's
    // current error message.
    const std::string description = FAILED(result) ? TakeErrorDescription() : std::string();
    return description.empty() ? ErrorMessageOf(control) : description;
}

LONG ErrorNoOf(ISheltra *control)
{
    // Starts at 0, so a call that writes nothing reads as error number 0.
    LONG n = 0;
    control->get_ErrorNo(&n);
    return n;
}

bool SameName(const std::string &a, const std::string &b)
{
    // The sizes are compared first, so names of different lengths never match, whatever their
    // letters.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string ViewPrinterName(ControlView &view)
{
    // A zeroed 256-byte buffer, so a name the view leaves unwritten reads as empty.
    char name[256] = {};
    view.GetPrinterName(name);
    return text::fromCp932(name, true);
}

} // namespace

void RunViewerDialog(ControlView &view, QWidget *owner, int zoom, int page, const ViewerGeometry &rect,
                     const std::u16string &caption)
{
    // Blocks until End or a close; the constructor has already built the preview in the pane.
    ViewerDialog dialog(view, owner, zoom, page, rect, caption);
    ui::ShowModal(dialog);
}

ViewerDialog::ViewerDialog(ControlView &view, QWidget *owner, int zoom, int page, const ViewerGeometry &rect,
                           const std::u16string &caption)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      view_(view), zoomApplied_(zoom)
{
    setObjectName("ViewerDialog");
    setFont(DialogFont());
    setWindowIcon(QIcon(QPixmap::fromImage(ResourcePicture(kIconViewer, "ICON"))));
    // Every queue of the print service, as it answers now; read once.
    printers_ = print::Printers();
    setWindowTitle(QString::fromStdU16String(caption));
    // Registers this window with the view; the destructor sets it back to 0.
    view_.SetDialogWindow(win::HandleOfWidget(this));
    const std::string current = ViewPrinterName(view_);
    // Marks the first queue whose name matches the view's printer, letter case aside; the print
    // menu checks that queue.
    for (std::size_t i = 0; i < printers_.size() && selected_ < 0; ++i)
        if (SameName(printers_[i], current))
            selected_ = static_cast<int>(i);

    // The picture buttons left to right, 4 pixels apart, the page counter and the zoom box among
    // them.
    const auto command = [this](int item) { Command(item); };
    struct ButtonSpec {
        int item;
        const char *label;
        QSize size;
    };
    int x = 0;
    const auto place = [&](QWidget *w, QSize size) {
        w->setGeometry(x, 1, size.width(), size.height());
        x += size.width() + 4;
    };
    const auto add = [&](const ButtonSpec &spec) {
        // The item number becomes the object name, and Button finds the button again by that item.
        auto *b = new BitmapButton(this, spec.item, BitmapButton::MakeStrip(spec.label, spec.size), command);
        b->setObjectName(QString::number(spec.item));
        place(b, b->ImageSize());
        buttons_.push_back(b);
        return b;
    };
    for (const ButtonSpec &spec : {ButtonSpec{kItemSave, "保存(S)", {72, 21}},
                                   {kItemPrint, "印刷(P)", {72, 21}},
                                   {kItemNarrowPrint, "|", {12, 21}},
                                   {kItemPrevious, "前ﾍﾟｰｼﾞ", {72, 21}},
                                   {kItemNext, "次ﾍﾟｰｼﾞ", {72, 21}}})
        add(spec);
    // Previous starts disabled; from then on GoToPage enables or disables it for the page shown.
    Button(kItemPrevious)->Enable(false);
    counter_ = new QLineEdit(this);
    counter_->setObjectName(QString::number(kItemPageCounter));
    counter_->setAlignment(Qt::AlignCenter);
    place(counter_, {66, 21});
    for (const ButtonSpec &spec : {ButtonSpec{kItemNarrowZoom, "|", {12, 21}},
                                   {kItemZoomIn, "+", {21, 21}},
                                   {kItemZoomOut, "-", {21, 21}}})
        add(spec);
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName(QString::number(kItemZoomBox));
    zoomBox_->setEditable(true);
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    // Each item keeps its zoom as item data, and the activated handler applies that value.
    for (const ZoomItem &item : kZoomItems)
        zoomBox_->addItem(item.label, item.zoom);
    place(zoomBox_, {96, 21});
    // The pane's top and the separator lines in resizeEvent and paintEvent are placed from this
    // height.
    buttonHeight_ = Button(kItemNext)->ImageSize().height();

    // Focus events from the counter, the combo box and its line edit reach eventFilter. Focus-in
    // records which field Enter acts on, and focus-out applies what was typed.
    counter_->installEventFilter(this);
    zoomBox_->installEventFilter(this);
    zoomBox_->lineEdit()->installEventFilter(this);
    // textEdited fires only when the user types, not on setEditText, so zoomTyped_ marks only text
    // the user typed, and ZoomBoxLeft leaves text set by code alone.
    connect(zoomBox_->lineEdit(), &QLineEdit::textEdited, this, [this] { zoomTyped_ = true; });
    // A chosen item is applied at once, and its text is no longer counted as typed: choosing
    // "200%" applies 200.
    connect(zoomBox_, &QComboBox::activated, this, [this](int index) {
        zoomTyped_ = false;
        ApplyZoom(zoomBox_->itemData(index).toInt());
    });

    status_ = new ui::StatusBar(this);
    status_->setObjectName(QString::number(kItemStatusBar));
    // Both part widths are counted in widths of the ■ glyph, so they grow and shrink with the
    // dialog's font.
    const int square = fontMetrics().horizontalAdvance(QString("■"));
    status_->SetParts({16 * square, 32 * square});

    if (view_.MinimizeBox() == 1)
        setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    pane_ = new QWidget(this);
    pane_->setObjectName("pane");
    // The dialog's own size, its template's in units of its font, is the smallest it can be
    // made; then it takes the place it is given.
    const QSize smallest = DialogUnits(font()).Size(kTemplateSize.width(), kTemplateSize.height());
    // setMinimumSize holds a requested rect smaller than the template size at the smallest size,
    // and the resize that follows cannot undo that.
    resize(smallest);
    setMinimumSize(smallest);
    move(rect.x, rect.y);
    resize(rect.width, rect.height);
    // The preview is made inside pane_ from its handle; with no pages ViewWindow makes none.
    view_.ViewWindow(zoom, win::HandleOfWidget(pane_));

    // A negative zoom selects its item and is applied as a choice would be; any other is shown.
    if (zoom >= -3 && zoom <= -1) {
        zoomBox_->setCurrentIndex(-zoom - 1);
        // ViewWindow has already applied `zoom`, and zoomApplied_ begins equal to it, so this call
        // returns before calling SetZoom again.
        ApplyZoom(zoom);
    } else {
        // Index -1 clears the selection so that the edit text can show a plain percentage, such as
        // "150%" for 150.
        zoomBox_->setCurrentIndex(-1);
        zoomBox_->setEditText(QString("%1%").arg(zoom));
    }

    LONG count = 0;
    view_.GetAllPage(&count);
    pageCount_ = static_cast<int>(count);
    if (pageCount_ > 0) {
        // A page below 1 opens page 1.
        GoToPage(std::max(page, 1));
    } else {
        // With no pages, only the narrow buttons, Previous (already off) and nothing else stay in
        // their first state.
        for (const int item : {kItemSave, kItemPrint, kItemNext, kItemZoomIn, kItemZoomOut})
            Button(item)->Enable(false);
        counter_->setEnabled(false);
        zoomBox_->setEnabled(false);
    }
    // Saving needs Excel installed and SaveEnable; printing needs PrintEnable and at least one
    // queue.
    if (!view_.ExcelInstalled() || view_.SaveEnable() == 0)
        Button(kItemSave)->Enable(false);
    if (view_.PrintEnable() == 0 || printers_.empty())
        Button(kItemPrint)->Enable(false);
}

ViewerDialog::~ViewerDialog()
{
    // The preview window goes with the pane; the zoom it came to stays the view's.
    view_.KeepPreviewZoom();
    view_.SetDialogWindow(0);
}

BitmapButton *ViewerDialog::Button(int item)
{
    // A linear search by item number; the answer is nullptr for an item that no button has.
    for (BitmapButton *b : buttons_)
        if (b->Item() == item)
            return b;
    return nullptr;
}

void ViewerDialog::GoToPage(int n)
{
    // Previous and next follow the page that is shown, so page 1 of a 1-page report offers
    // neither whatever number was typed.
    const int b = std::clamp(n, 1, std::max(pageCount_, 1));
    Button(kItemPrevious)->Enable(b > 1);
    Button(kItemNext)->Enable(b < pageCount_);
    // n is compared rather than b, so typing 9 on page 5 of 5 still writes "5/5" back into the
    // counter.
    if (n != pageShown_) {
        view_.SetPage(b);
        pageShown_ = b;
        counter_->setText(QString("%1/%2").arg(b).arg(pageCount_));
        status_->SetPartText(1, text::fromCp932(view_.View().CurrentSheetName(), true));
        // The counter's text is selected so the next typing replaces it, and Enter now acts on the
        // counter.
        counter_->setFocus();
        counter_->selectAll();
        counterFocusedLast_ = true;
    }
    // The paper description is refreshed on every call, even when the page stays the same.
    status_->SetPartText(0, text::fromCp932(view_.View().PaperDescription(), true));
}

void ViewerDialog::ApplyZoom(int a)
{
    // Only positive zooms are bounded: 15 disables zoom out and becomes 20, 650 becomes 600, and
    // 600 disables zoom in. Fit modes pass through unchanged.
    if (a > 0) {
        Button(kItemZoomOut)->Enable(a > 20);
        a = std::max(a, 20);
        Button(kItemZoomIn)->Enable(a <= 599);
        a = std::min(a, 600);
        zoomBox_->setEditText(QString("%1%").arg(a));
    }
    // The same zoom again neither reapplies nor moves the focus.
    if (a == zoomApplied_)
        return;
    view_.SetZoom(a);
    zoomApplied_ = a;
    // The zoom box takes the focus, so the next Enter applies the zoom.
    zoomBox_->setFocus();
    zoomBox_->lineEdit()->selectAll();
    counterFocusedLast_ = false;
}

void ViewerDialog::PageCounterLeft()
{
    // "3/10" goes to page 3; text without leading digits reads as 0 and GoToPage clamps it to page
    // 1.
    if (pageCount_ > 0)
        GoToPage(LeadingNumber(counter_->text()));
}

void ViewerDialog::ZoomBoxLeft()
{
    // A chosen item was applied when it was activated, so only typed text is applied here.
    if (!zoomTyped_ || pageCount_ == 0)
        return;
    // "abc%" reads as 0, is taken as 1, and ApplyZoom raises it to 20.
    zoomTyped_ = false;
    // Only a positive number is a zoom; anything else typed counts as the smallest.
    ApplyZoom(std::max(LeadingNumber(zoomBox_->currentText()), 1));
}

bool ViewerDialog::eventFilter(QObject *watched, QEvent *event)
{
    const bool onCounter = watched == counter_;
    const bool onZoom = watched == zoomBox_ || watched == zoomBox_->lineEdit();
    if (event->type() == QEvent::FocusIn && (onCounter || onZoom))
        counterFocusedLast_ = onCounter;
    if (event->type() == QEvent::FocusOut) {
        if (onCounter)
            PageCounterLeft();
        else if (onZoom)
            ZoomBoxLeft();
    }
    // The base class's answer is returned, so events go on to the watched widgets as well.
    return QDialog::eventFilter(watched, event);
}

void ViewerDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter applies the field last focused instead of pressing a button. Escape is handled here
    // rather than by QDialog, whose Escape would reject without End recording the geometry.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Command(1);
    else if (event->key() == Qt::Key_Escape)
        Command(2);
    else
        QDialog::keyPressEvent(event);
}

void ViewerDialog::closeEvent(QCloseEvent *event)
{
    // ended_ keeps a close that follows End from running End a second time.
    if (!ended_)
        Command(2);
    QDialog::closeEvent(event);
}

void ViewerDialog::End()
{
    ended_ = true;
    // The geometry is recorded before done, so the caller finds it as soon as the modal call
    // returns.
    LastViewerGeometry() = {pos().x(), pos().y(), width(), height()};
    done(QDialog::Rejected);
}

void ViewerDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The pane starts below the three lines that paintEvent draws; with 21-pixel buttons it starts
    // at y 24.
    const int top = buttonHeight_ + 3;
    status_->setGeometry(0, height() - status_->height(), width(), status_->height());
    // The pane's height is clamped at 0 for a dialog too short to show it.
    pane_->setGeometry(0, top, width(), std::max(0, status_->y() - top));
    // The preview window, a direct child of the pane, is kept over the whole pane.
    for (QWidget *child : pane_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(pane_->rect());
}

void ViewerDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(Qt::white);
    p.drawLine(0, 0, width(), 0);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, buttonHeight_ + 1, width(), buttonHeight_ + 1);
    p.setPen(Qt::black);
    p.drawLine(0, buttonHeight_ + 2, width(), buttonHeight_ + 2);
}

void ViewerDialog::Command(int item)
{
    switch (item) {
    case kItemNext:
        GoToPage(pageShown_ + 1);
        return;
    case kItemPrevious:
        GoToPage(pageShown_ - 1);
        return;
    case kItemZoomIn:
    case kItemZoomOut: {
        LONG z = view_.GetZoomPercent();
        // A fit mode reads back as negative, so zoom steps then start from 100: zoom in from a
        // fitted view gives 110.
        if (z < 0)
            z = 100;
        ApplyZoom(static_cast<int>(item == kItemZoomIn ? z + 10 : z - 10));
        return;
    }
    // 1 and 2 are the commands that Enter and Escape send from keyPressEvent.
    case 1:
        if (counterFocusedLast_)
            PageCounterLeft();
        else
            ZoomBoxLeft();
        return;
    case 2:
        End();
        return;
    case kItemPrint:
        PrintMenu();
        return;
    // Uses the queue checked in the menu, or the view's own printer when none is checked. Flag 1
    // asks SetPrinter to show the properties dialog; the view is then laid out again and read
    // back.
    case kCommandProperties: {
        const std::string name =
            selected_ >= 0 ? printers_[static_cast<std::size_t>(selected_)] : ViewPrinterName(view_);
        std::string ansi = text::toCp932(name, true);
        view_.SetPrinter(ansi.data(), 1);
        view_.LayOutAgain();
        FollowViewPrinter();
        return;
    }
    case kCommandPrintSettings: {
        PrintSettingsDialog settings(view_, this);
        ui::ShowModal(settings);
        FollowViewPrinter();
        return;
    }
    case kItemSave:
        SaveAsWorkbook();
        return;
    default:
        // Printer items are numbered from kCommandFirstPrinter, so the offset is the index into
        // printers_.
        if (item >= kCommandFirstPrinter && item < kCommandFirstPrinter + kMenuPrinters)
            SelectFromMenu(item - kCommandFirstPrinter);
        return;
    }
}

void ViewerDialog::FollowViewPrinter()
{
    const std::string current = ViewPrinterName(view_);
    // Reset first, so a printer not among printers_ leaves no menu item checked.
    selected_ = -1;
    for (std::size_t i = 0; i < printers_.size() && selected_ < 0; ++i)
        if (SameName(printers_[i], current))
            selected_ = static_cast<int>(i);
    // A new printer or paper may make more or fewer pages.
    LONG count = 0;
    view_.GetAllPage(&count);
    pageCount_ = static_cast<int>(count);
    LONG page = 0;
    view_.GetPage(&page);
    if (pageCount_ > 0) {
        // pageShown_ is cleared so that GoToPage redraws the counter and sheet name even when the
        // page number stays the same.
        pageShown_ = 0;
        GoToPage(static_cast<int>(page));
    }
}

void ViewerDialog::SelectFromMenu(int index)
{
    // An index outside the list read at construction is ignored.
    if (index < 0 || index >= static_cast<int>(printers_.size()))
        return;
    std::string ansi = text::toCp932(printers_[static_cast<std::size_t>(index)], true);
    // A printer that cannot be taken leaves the view's printer as it was.
    if (view_.SelectPrinter(false, ansi.c_str(), win::HandleOfWidget(this)) != S_OK)
        return;
    FollowViewPrinter();
}

void ViewerDialog::PrintMenu()
{
    BitmapButton *print = Button(kItemPrint);
    ui::PopupMenu menu;
    menu.AddItem(std::to_string(kCommandProperties), "ﾌﾟﾘﾝﾀの設定(&S)");
    menu.AddItem(std::to_string(kCommandPrintSettings), "印刷(&P)");
    menu.AddSeparator();
    // Only the first kMenuPrinters queues appear, numbered from kCommandFirstPrinter, and the
    // view's queue is checked.
    const int shown = std::min<int>(static_cast<int>(printers_.size()), kMenuPrinters);
    for (int i = 0; i < shown; ++i) {
        const std::string key = std::to_string(kCommandFirstPrinter + i);
        menu.AddItem(key, printers_[static_cast<std::size_t>(i)]);
        menu.SetItemChecked(key, i == selected_);
    }
    // The menu opens under the print button; its answer is the key of the chosen item, and an
    // empty string means nothing was chosen.
    const std::string chosen = menu.Popup(this, print->mapToGlobal(print->rect().bottomLeft()));
    if (!chosen.empty())
        Command(std::stoi(chosen));
}

void ViewerDialog::SaveAsWorkbook()
{
    ISheltra *control = view_.Owner();
    if (!control)
        return;
    // The path remembered in the profile is the start, unless the view has a save name.
    std::string start = win::GetProfileString(kProfile, kSection, "SAVEPATH", "");
    if (!view_.SaveName().empty())
        start = Utf8FromWide(view_.SaveName());
    // The first filter is preselected when SaveVersion is 97, the second otherwise; the OutFile
    // call below maps the chosen filter back to 97 or 95.
    ui::SaveDialogCall call{"Excelファイルへの保存",
                            start,
                            {{"Excel 97-2002 ﾌｧｲﾙ", "*.xls"}, {"Excel 95 ﾌｧｲﾙ", "*.xls"}},
                            view_.SaveVersion() == 97 ? 0 : 1,
                            "xls"};
    const auto answer = ui::ChooseSaveFile(this, call);
    if (!answer)
        return;
    // The path is remembered before the overwrite question, so declining to overwrite still keeps
    // it.
    win::WriteProfileString(kProfile, kSection, "SAVEPATH", answer->path);
    std::error_code ec;
    // With an error code exists does not throw; a path whose existence cannot be checked counts as
    // absent.
    if (std::filesystem::exists(answer->path, ec) &&
        ui::MsgBox("ファイルが既に存在します。\n上書きしますか？", ui::vbYesNo, answer->path) != ui::vbYes)
        return;
    std::optional<std::string> ansi;
    // When the conversion throws, ansi stays empty. ThreadEnd is rethrown so that the thread's
    // ending is not swallowed here.
    try {
        ansi = text::toCp932(answer->path, false);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // told below, once out of the handler (platform/ThreadEnd.h)
    }
    if (!ansi) {
        ui::MsgBox("このファイル名では保存できません。", ui::vbOKOnly, "Error");
        return;
    }
    if (control->OutFile(ansi->data(), answer->filter == 0 ? 97 : 95) != S_OK)
        ui::MsgBox(ErrorMessageOf(control), ui::vbOKOnly, "Error");
    else
        ui::MsgBox("保存しました", ui::vbOKOnly, "確認");
}

// ---- print settings ---------------------------------------------------------------------------

PrintSettingsDialog::PrintSettingsDialog(ControlView &view, QWidget *owner) : QDialog(owner), view_(view)
{
    setObjectName("PrintSettingsDialog");
    setWindowTitle("印刷の指定");
    setFixedSize(375, 220);
    LONG page = 0;
    view_.GetPage(&page);
    // The page field starts with the page shown now.
    pageText_ = std::to_string(page);

    auto *pageGroup = new QGroupBox("ページの指定", this);
    pageGroup->setGeometry(8, 8, 360, 92);
    all_ = new QRadioButton("全てのページ", pageGroup);
    all_->setGeometry(14, 20, 160, 18);
    shown_ = new QRadioButton("表示しているページ", pageGroup);
    shown_->setGeometry(14, 42, 160, 18);
    select_ = new QRadioButton("ページを選択する", pageGroup);
    select_->setGeometry(14, 64, 120, 18);
    pages_ = new QLineEdit(QString::fromStdString(pageText_), pageGroup);
    pages_->setGeometry(136, 62, 60, 22);
    pages_->setMaxLength(255);
    auto *hint = new QLabel("(例 1, 3-6 というように指定して下さい)", pageGroup);
    hint->setGeometry(200, 64, 156, 18);
    all_->setObjectName("237");
    shown_->setObjectName("225");
    select_->setObjectName("228");
    pages_->setObjectName("221");

    auto *copyGroup = new QGroupBox("部数の指定", this);
    copyGroup->setGeometry(8, 106, 120, 62);
    copies_ = new QLineEdit(QString::number(view_.GetCopies()), copyGroup);
    copies_->setObjectName("233");
    copies_->setGeometry(8, 26, 44, 22);
    new QLabel("部 印刷する", copyGroup);
    // This label is the group's only QLabel, so front() finds it.
    copyGroup->findChildren<QLabel *>().front()->setGeometry(56, 28, 60, 18);

    auto *printerGroup = new QGroupBox("プリンタの指定", this);
    printerGroup->setGeometry(134, 106, 234, 62);
    // The printer's name is read into a zeroed 256-byte buffer and converted from code page 932
    // for display.
    printer_ = new QLabel(FromCp932([this] {
                              char name[256] = {};
                              view_.GetPrinterName(name);
                              return std::string(name);
                          }()),
                          printerGroup);
    printer_->setObjectName("235");
    printer_->setGeometry(8, 18, 218, 16);
    auto *choose = new QPushButton("設定(&S)", printerGroup);
    choose->setObjectName("236");
    choose->setGeometry(176, 36, 50, 22);

    excel_ = new QCheckBox("Excelを使用して印刷する。", this);
    excel_->setObjectName("241");
    excel_->setGeometry(14, 176, 180, 18);
    // Stays 0 when the view has no owner, leaving the box unchecked.
    LONG excelMode = 0;
    if (ISheltra *control = view_.Owner())
        control->GetExcelMode(&excelMode);
    excel_->setChecked(excelMode != 0);
    excel_->setEnabled(view_.ExcelInstalled());

    auto *print = new QPushButton("印刷(&P)", this);
    print->setObjectName("1");
    print->setDefault(true);
    print->setGeometry(222, 186, 72, 24);
    auto *cancel = new QPushButton("ｷｬﾝｾﾙ", this);
    cancel->setObjectName("2");
    cancel->setGeometry(298, 186, 70, 24);

    // PrintType 1 selects the shown page, 2 a typed range, and any other value all pages; the
    // range field can be edited only for a typed range.
    QRadioButton *chosen = all_;
    if (view_.PrintType() == 1)
        chosen = shown_;
    else if (view_.PrintType() == 2)
        chosen = select_;
    chosen->setChecked(true);
    pages_->setEnabled(chosen == select_);
    chosen->setFocus();

    connect(all_, &QRadioButton::clicked, this, [this] { pages_->setEnabled(false); });
    connect(shown_, &QRadioButton::clicked, this, [this] { pages_->setEnabled(false); });
    connect(select_, &QRadioButton::clicked, this, [this] { pages_->setEnabled(true); });
    connect(choose, &QPushButton::clicked, this, [this] { ChoosePrinter(); });
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

int PrintSettingsDialog::Copies() const
{
    return LeadingNumber(copies_->text());
}

void PrintSettingsDialog::ChoosePrinter()
{
    // The copies typed so far go to the view first, so the print dialog opens with them; after
    // S_OK the copies and printer it chose are shown.
    view_.SetCopies(Copies());
    if (view_.SelectPrinter(true, nullptr, win::HandleOfWidget(this)) != S_OK)
        return;
    copies_->setText(QString::number(view_.GetCopies()));
    char name[256] = {};
    view_.GetPrinterName(name);
    printer_->setText(FromCp932(name));
}

void PrintSettingsDialog::Print()
{
    // The dialog is accepted before the print starts, so printing runs with it already closed.
    accept();
    ISheltra *control = view_.Owner();
    if (!control)
        return;
    std::string pages;
    if (shown_->isChecked()) {
        LONG page = 0;
        view_.GetPage(&page);
        pages = std::to_string(page);
    } else if (all_->isChecked()) {
        pages = view::kAllPages;
    } else {
        // The typed range is converted to code page 932 and cut to at most 256 bytes.
        pages = text::toCp932(pages_->text().toStdString(), true).substr(0, 256);
    }
    // Excel mode is set from the checkbox before every print; the count comes from the leading
    // digits, so "3部" gives 3 and an empty field gives 0.
    control->SetExcelMode(excel_->isChecked() ? 1 : 0);
    std::string document = kDocumentName;
    const HRESULT r = control->OutDoPrint(document.data(), pages.data(), Copies());
    // Jobs a stopped queue holds come back as success with 223 and the queue's words: they print
    // once it is started, and the user, told so, does not print them again.
    if (r != S_OK)
        ui::MsgBox(FailureOf(control, r), ui::vbOKOnly, "Error");
    else if (ErrorNoOf(control) == errPrintEnd)
        ui::MsgBox(ErrorMessageOf(control), ui::vbOKOnly | ui::vbInformation, "印刷");
}

} // namespace sheltra

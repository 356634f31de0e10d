#include "main/printing/frmReview.h"

#include "main/core/common.h"

#include "platform/print/PrintJob.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/SaveDialog.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace
{

constexpr const char *SaveTitle = "台帳EXCEL保存";
// Said after the control's words of a print a stopped queue holds.
constexpr const char *HeldLedgerMessage =
    "台帳はプリンタが再開されると印刷されます。もう一度印刷する必要はありません。";

struct ButtonSpec {
    const char *key, *caption, *toolTip;
    const char *picture; // a freedesktop icon name close in meaning, one the picture theme has
};
constexpr ButtonSpec kButtons[] = {
    {"HOZON", "保存", "エクセル保存します", "document-save"},
    {"PRINT", "印刷", "台帳印刷します", "document-print"},
    {"PREPAGE", "前ページ", "前ページへ移動", "go-previous"},
    {"NEXTPAGE", "次ページ", "次ページへ移動", "go-next"},
    {"SMALL", "縮小", "印刷画面の縮小", "list-remove"},
    {"BIG", "拡大", "印刷画面の拡大", "list-add"},
    {"END", "終了", "印刷画面を閉じます", "system-log-out"},
};

// A common dialog the user cancelled: the command ends without a word.
struct DialogCancelled {
};

std::optional<std::string> DefaultSaveDialog(QWidget *owner, const std::string &title,
                                             const std::string &start)
{
    ui::SaveDialogCall call;
    call.title = title;
    call.startPath = start;
    call.filters = {{"EXCEL ファイル", "*.xls"}};
    call.defaultExtension = "xls";
    const std::optional<ui::SaveDialogAnswer> answer = ui::ChooseSaveFile(owner, call);
    if (!answer)
        return std::nullopt;
    return answer->path;
}

// The print dialog's page range in the pages offered: "n" or "a-b"; false for anything else.
bool ParsePageRange(const std::string &range, long lowest, long highest, long &from, long &to)
{
    const std::string trimmed = text::trim(range);
    if (trimmed.empty()) {
        from = lowest;
        to = highest;
        return lowest <= highest;
    }
    const auto number = [](const std::string &digits, long &value) {
        if (digits.empty() || digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        value = std::stol(digits);
        return true;
    };
    const auto dash = trimmed.find('-');
    if (dash == std::string::npos) {
        if (!number(trimmed, from))
            return false;
        to = from;
    } else if (!number(text::trim(trimmed.substr(0, dash)), from) ||
               !number(text::trim(trimmed.substr(dash + 1)), to)) {
        return false;
    }
    return lowest <= from && from <= to && to <= highest;
}

// The platform's print dialog: every queue with its facts, the page range offered. The collation
// chosen and the orientation the dialog was opened with are kept for the user as the queue's
// settings (the report control prints with that collation), and the queue as the one the dialog
// last chose; the copies go with the print call.
bool DefaultPrintDialog(const std::vector<std::string> &queues, QWidget *owner, long lowest, long highest,
                        PrintChoice &choice)
{
    ui::PrintDialogCall call;
    for (const std::string &queue : queues) {
        print::QueueFacts facts;
        print::FactsOfQueue(queue, facts);
        call.printers.push_back({queue, facts.status, facts.type, facts.location, facts.comment});
    }
    call.printer = choice.Printer;
    call.copies = static_cast<int>(std::max(choice.Copies, 1L));
    call.collate = choice.Collate;
    call.offerPageRange = true;
    call.pageRange = std::to_string(choice.FromPage) + "-" + std::to_string(choice.ToPage);
    for (;;) {
        const std::optional<ui::PrintDialogAnswer> answer = ui::ShowPrintDialog(owner, call);
        if (!answer)
            return false;
        if (!ParsePageRange(answer->pageRange, lowest, highest, choice.FromPage, choice.ToPage)) {
            // Asked again, as the system's dialog does, with what was typed.
            ui::MsgBox("ページ範囲は " + std::to_string(lowest) + " から " + std::to_string(highest) +
                       " の間で指定してください");
            call.printer = answer->printer;
            call.copies = answer->copies;
            call.collate = answer->collate;
            call.pageRange = answer->pageRange;
            continue;
        }
        choice.Printer = answer->printer;
        choice.Copies = std::max(answer->copies, 1);
        choice.Collate = answer->collate;
        print::PrinterSettings settings;
        settings.collate = choice.Collate ? 1 : 0;
        settings.orientation = static_cast<std::int16_t>(choice.Orientation);
        settings.fields = print::kFieldCollate | print::kFieldOrientation;
        print::RememberDialogChoice(choice.Printer, settings);
        return true;
    }
}

// The dialog opens on the printer it last chose for the user (kept with the orientation and
// collation chosen), as its printer-default setting made that printer the user's own, while
// that printer is there; else on the default printer.
std::string StartingPrinter(const std::vector<std::string> &queues)
{
    const std::string last = print::LastDialogPrinter();
    if (!last.empty() && std::find(queues.begin(), queues.end(), last) != queues.end())
        return last;
    return print::DefaultPrinter();
}

// The services left empty filled with the platform's.
ReviewServices WithPlatformServices(ReviewServices services)
{
    if (!services.createControl)
        services.createControl = [](QWidget *parent) { return CreateSheltraControl(parent); };
    if (!services.availablePrinters) {
        services.availablePrinters = print::Printers;
        services.printersUnanswered = print::WhyUnanswered;
    }
    if (!services.choosePrint)
        services.choosePrint = [queues = services.availablePrinters](QWidget *owner, long lowest,
                                                                     long highest, PrintChoice &choice) {
            return DefaultPrintDialog(queues(), owner, lowest, highest, choice);
        };
    if (!services.chooseSaveFile)
        services.chooseSaveFile = DefaultSaveDialog;
    return services;
}

} // namespace

std::string WithXlsExtension(const std::string &path)
{
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".xls" ? path : path + ".xls";
}

void ShowReviewWindow(const PrintTarget &target, const ReviewServices &services, QWidget *owner)
{
    std::unique_ptr<frmReview> window;
    try {
        window = std::make_unique<frmReview>(target, services, owner);
    } catch (const RunTimeError &err) {
        // Without its report control the window has nothing to show.
        ui::MsgBox("台帳印刷エラー(frmReview)\r\n" + err.description);
        return;
    }
    // Loaded before it is shown, as a form is: a ledger that could not be built whole has said
    // why, and the window does not open on a page count it cannot print. An error no handler of
    // the load takes is the window's own, as in any of its event handlers.
    RunEventHandler([&window] { window->Form_Load(); });
    if (ui::ProgramEnding() || window->State.Stopped)
        return;
    ui::ShowModal(*window);
}

frmReview::frmReview(const PrintTarget &target, ReviewServices services, QWidget *parent)
    : QDialog(parent), target_(target), services_(WithPlatformServices(std::move(services)))
{
    setObjectName("frmReview");
    setWindowTitle(QString::fromUtf8("台帳印刷"));
    resize(960, 720);

    Toolbar1 = new ui::Toolbar(this);
    for (const ButtonSpec &b : kButtons) {
        Toolbar1->AddButton(b.key, b.caption, b.toolTip);
        Toolbar1->SetButtonPicture(b.key, b.picture);
    }
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    imText1 = new ui::TextBox(this);
    imText1->setObjectName("imText1");
    imText1->setReadOnly(true);
    imText1->setFixedWidth(90);

    control_ = services_.createControl(this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(Toolbar1);
    bar->addStretch();
    bar->addWidget(Combo1);
    bar->addWidget(imText1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(control_->Window(), 1);

    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    connect(Combo1, &QComboBox::activated, this, [this] { RunEventHandler([this] { Combo1_Click(); }); });
}

frmReview::~frmReview() = default;

void frmReview::Form_Load()
{
    ui::CentreOnScreen(*this);
    control_->SetViewZoom(-1);
    control_->SetViewPage(1);
    State.CurViewPage = 1;
    Combo1->clear();
    for (const ZoomEntry &entry : ZoomEntries)
        Combo1->addItem(QString::fromUtf8(entry.text));
    Combo1->setCurrentIndex(0);
    const bool quick = target_.QuickPrint;
    Build();
    ViewZoomPercent = 80;
    ui::Arrow();
    Toolbar1->SetButtonEnabled("PREPAGE", !quick);
    Toolbar1->SetButtonEnabled("NEXTPAGE", !quick);
}

void frmReview::Build()
{
    if (target_.QuickPrint) {
        BuildQuickPrintPreview(*control_, target_, State);
        // The quick print is one page whatever became of its build.
        imText1->SetText("1/1");
    } else {
        BuildLedgerPreview(*control_, target_, State);
        ShowPageBox();
    }
}

void frmReview::ShowPageBox()
{
    imText1->SetText(std::to_string(State.CurViewPage) + "/" + std::to_string(State.LedgerPageCount));
}

void frmReview::SetZoom(long zoom)
{
    control_->SetViewZoom(zoom);
}

void frmReview::Combo1_Click()
{
    const std::string chosen = Combo1->currentText().toStdString();
    for (const ZoomEntry &entry : ZoomEntries)
        if (chosen == entry.text) {
            SetZoom(entry.zoom);
            return;
        }
}

void frmReview::Toolbar1_ButtonClick(const std::string &key)
{
    try {
        if (key == "HOZON") {
            Save();
        } else if (key == "PRINT") {
            Print();
        } else if (key == "PREPAGE") {
            if (State.CurViewPage <= 1)
                return;
            control_->SetViewPage(State.CurViewPage - 1);
            --State.CurViewPage;
            ShowPageBox();
        } else if (key == "NEXTPAGE") {
            if (State.CurViewPage >= State.LedgerPageCount)
                return;
            control_->SetViewPage(State.CurViewPage + 1);
            ++State.CurViewPage;
            ShowPageBox();
        } else if (key == "BIG") {
            if (ViewZoomPercent > 600)
                return;
            ViewZoomPercent += 20;
            SetZoom(ViewZoomPercent);
        } else if (key == "SMALL") {
            if (ViewZoomPercent < 50)
                return;
            ViewZoomPercent -= 20;
            SetZoom(ViewZoomPercent);
        } else if (key == "END") {
            accept();
        }
    } catch (const DialogCancelled &) {
    } catch (const RunTimeError &err) {
        ui::MsgBox("台帳印刷エラー(frmReview)\r\n" + err.description);
    }
}

void frmReview::Save()
{
    if (ui::MsgBox("保存してもよろしいですか？", ui::vbOKCancel, SaveTitle) != ui::vbOK)
        return;
    const std::optional<std::string> chosen =
        services_.chooseSaveFile(this, SaveTitle, QDir::homePath().toStdString());
    if (!chosen || chosen->empty())
        throw DialogCancelled{};
    const std::string path = WithXlsExtension(*chosen);
    if (target_.QuickPrint)
        SaveQuickPrintXls(*control_, target_, State, path);
    else
        SaveLedgerXls(*control_, target_, State, path);
    control_->OutCancel();
    State.CurViewPage = 1;
    control_->SetViewPage(1);
    Build();
    ViewZoomPercent = 80;
    // The rebuild has said what stopped it; nothing it left can be shown or printed.
    if (State.Stopped)
        reject();
}

void frmReview::Print()
{
    const std::vector<std::string> queues = services_.availablePrinters();
    if (queues.empty()) {
        // A print service that did not answer is named, not taken for one without printers.
        const std::string why = services_.printersUnanswered ? services_.printersUnanswered() : std::string();
        ui::MsgBox(why.empty() ? "利用可能なプリンタが存在しません" : why);
        return;
    }
    // A build that stopped left no pages: there is nothing to offer the dialog.
    if (State.LedgerPageCount < 1 || State.Stopped) {
        ui::MsgBox("印刷するページがありません");
        return;
    }
    PrintChoice choice;
    choice.Printer = StartingPrinter(queues);
    // The ledger is a portrait page: whatever a queue is set to by default, or was last chosen.
    choice.Orientation = 1;
    choice.FromPage = 1;
    choice.ToPage = target_.QuickPrint ? 1 : State.LedgerPageCount;
    if (!services_.choosePrint(this, 1, State.LedgerPageCount, choice))
        throw DialogCancelled{};
    const std::string pages = std::to_string(choice.FromPage) + "-" + std::to_string(choice.ToPage);
    if (!control_->SetPrinter(choice.Printer)) {
        ui::MsgBox("プリンタ「" + choice.Printer + "」を使用できません");
        return;
    }
    // A stopped queue holds the job and prints it once it is started: a user who took that for a
    // failure would print again and get two copies.
    if (const std::string held = control_->DoPrint(State.TemplatePath, pages, choice.Copies); !held.empty())
        ui::MsgBox(held + "\r\n\r\n" + HeldLedgerMessage, ui::vbOKOnly | ui::vbInformation, "台帳印刷");
}

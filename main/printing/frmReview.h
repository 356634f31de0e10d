// The review window "台帳印刷": the ledger (or the quick print of the editor's open page) as a
// print preview inside the report control, with paging, zoom, printing and saving as a workbook.
// Shown modally by the print-site list and by the ledger editor; what it prints is the target its
// opener hands it.
#pragma once

#include "main/printing/LedgerBuild.h"

#include "platform/ui/ui.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;

// What the printer dialog gives back.
struct PrintChoice {
    std::string Printer; // the queue chosen; it becomes the current printer
    long FromPage = 1, ToPage = 1;
    long Copies = 1;
    bool Collate = true;
    int Orientation = 1; // the chosen printer's setting, 1 portrait or 2 landscape
};

// What the review window asks of the platform, given by its opener (tests give doubles); a
// service left empty is the platform's own.
struct ReviewServices {
    // The report control the window makes.
    std::function<std::unique_ptr<ReportControl>(QWidget *parent)> createControl;
    // The print queues there are.
    std::function<std::vector<std::string>()> availablePrinters;
    // Why availablePrinters found none where the print service did not answer (UTF-8), asked right
    // after it; empty (or left empty) where it answered. The platform's with the platform's queues.
    std::function<std::string()> printersUnanswered;
    // The printer dialog, offering pages lowest..highest and starting at `choice`; false when
    // cancelled.
    std::function<bool(QWidget *owner, long lowest, long highest, PrintChoice &choice)> choosePrint;
    // The save dialog: the full path chosen, nullopt when cancelled.
    std::function<std::optional<std::string>(QWidget *owner, const std::string &title,
                                             const std::string &startFolder)>
        chooseSaveFile;
};

class frmReview : public QDialog
{
  public:
    frmReview(const PrintTarget &target, ReviewServices services = {}, QWidget *parent = nullptr);
    ~frmReview() override;

    // ---- controls ----
    ui::Toolbar *Toolbar1;
    QComboBox *Combo1;
    ui::TextBox *imText1; // the page box, "page/pages"
    ReportControl &Sheltra1() { return *control_; }

    // ---- state ----
    LedgerState State;
    long ViewZoomPercent = 80;

    // Builds the preview; ShowReviewWindow loads the window before it shows it.
    void Form_Load();
    void Toolbar1_ButtonClick(const std::string &key);
    void Combo1_Click();

  private:
    void Build();
    void ShowPageBox();
    void Save();
    void Print();
    void SetZoom(long zoom);

    PrintTarget target_;
    ReviewServices services_;
    std::unique_ptr<ReportControl> control_;
};

// The zoom list's entries and the zoom each sets.
struct ZoomEntry {
    const char *text;
    long zoom;
};
inline constexpr ZoomEntry ZoomEntries[] = {
    {"全体の表示", -1}, {"横に合わせる", -2}, {"縦に合わせる", -3}, {"50％", 50},
    {"100％", 100},     {"200％", 200},       {"300％", 300},       {"600％", 600},
};

// Shows the review window modally over `owner` for `target`; a report control that cannot be
// made is named instead.
void ShowReviewWindow(const PrintTarget &target, const ReviewServices &services, QWidget *owner);

// The save dialog's path: ".xls" added when the name has no such ending.
std::string WithXlsExtension(const std::string &path);

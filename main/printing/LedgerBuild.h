// The ledger builds: a work's whole ledger, or the editor's open page (the quick print), filled
// into the report control from the template Morlake.xls, three photographs to a page, then shown
// as the preview or saved as a workbook.
//
// The template's contract: sheets "台帳" (ruled) and "罫線なし", each carrying the variables
// "**sekou" and "**genba" (header lines), "**koumoku<slot><item>" and "**shousai<slot><item>"
// (caption and value of display item 1-8 of slot 1-3) and "**gazou<slot>" (the photograph's
// anchor; the picture is placed 0.5 mm right of and below its top-left corner in a 107.95 x
// 83.3 mm box on paper, 130.4 x 101 mm in the saved workbook, which the template leaves free).
//
// A build reads nothing of another window: the opener hands it a PrintTarget. Every name goes
// into the queries as a bound parameter and every item is written as text.
#pragma once

#include "main/printing/ReportControl.h"

#include "platform/db/db.h"

#include <array>
#include <memory>
#include <string>

// What a build prints. On the print-site road the work is found by its register numbers as the
// list shows them (texts, parsed by the build); on the editor's road by its two folder names.
struct PrintTarget {
    std::string Constructor; // the constructor's folder
    std::string Work;        // the work's folder; empty on a quick print without a selected work
    bool ByNumbers = false;
    std::string SnoText, KnoText;
    std::array<std::string, 3> QuickPrintFiles; // the open page's slots 1 to 3; empty: no photograph
    bool QuickPrint = false;                    // the editor's open page alone, from QuickPrintFiles
};

// The review window's state that the builds set.
struct LedgerState {
    std::string TemplatePath;
    long CurSno = 0, CurKno = 0;
    long LedgerPageCount = 0; // output pages the last preview build ended
    long CurViewPage = 1;
    // The last preview build left nothing to show: it stopped (its output discarded) or a guard's
    // message ended it before its first page.
    bool Stopped = false;
};

// The photograph box, in millimetres from the "**gazou" variable's first place.
inline constexpr double PhotoX = 0.5, PhotoY = 0.5, PhotoWidth = 107.95, PhotoHeight = 83.3;
// The box of a saved workbook's photograph. The preview and the paper draw a picture at its own
// size whatever the sheet's print scale, while a picture pasted into the saved workbook is part
// of the sheet and shrinks with it when printed: this box, at the template's scale of 83 %, is
// printed as the one above.
inline constexpr double SavedPhotoWidth = 130.4, SavedPhotoHeight = 101;

// Ledger pages of the work (sno, kno): its highest pno over three, rounded up.
long GetPageCount(long sno, long kno);
// The detail row of the quick print's slot (1 to 3) in the target's work.
std::unique_ptr<db::Recordset> SlotDetail(const PrintTarget &target, int slot);

// The preview builds: a new output in the control, shown at whole-page zoom. A build that stops
// names the error and discards its output; the review window does not show it then.
void BuildLedgerPreview(ReportControl &control, const PrintTarget &target, LedgerState &state);
void BuildQuickPrintPreview(ReportControl &control, const PrintTarget &target, LedgerState &state);

// The saves: the same pages once more, written as one workbook at `path`. The file at `path` is
// replaced only by the finished workbook; a failure is named in the common error box's text
// titled "EXCEL_Preserve" and leaves the file as it was: a path that cannot be written stops the
// save before anything is built, and a folder that is missing, write-protected or without room
// (the target's, or the report engine's for its pages) is named with the system's reason. True
// when the workbook was written. Either leaves the control holding the saved output: the caller
// cancels it and rebuilds.
bool SaveLedgerXls(ReportControl &control, const PrintTarget &target, LedgerState &state,
                   const std::string &path);
bool SaveQuickPrintXls(ReportControl &control, const PrintTarget &target, LedgerState &state,
                       const std::string &path);

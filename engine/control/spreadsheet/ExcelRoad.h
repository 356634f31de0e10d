// The output through the spreadsheet application: the save of every output page as one workbook
// and the print in the control's Excel mode, each on the engine's own road (the application
// reports any version but "7.0") or on the add-in road (it reports "7.0": the add-in workbook's
// macro works through the bridge). One error number comes back.
//
// Sound forms kept throughout: a failure never comes back as a bare E_FAIL (it is 216, which a
// print turns into 219), and FailureReason says why (the step the application failed, in its own
// words where it gave them: a printer that takes no jobs, a folder that cannot take the save copy);
// a failed save leaves no save copy; a page book that cannot be opened ends the road with every
// book closed; a canvas picture that cannot be read is skipped and the page's later pictures are
// still placed.
#pragma once

#include "engine/control/spreadsheet/ExcelAutomation.h"
#include "engine/control/spreadsheet/ExcelBridge.h"
#include "engine/control/viewer/ProgressWindow.h"

#include <functional>
#include <optional>
#include <vector>

namespace sheltra
{

inline constexpr int errNotExcel = 202;
inline constexpr int errExcelOpen = 203;
inline constexpr int errSaveStop = 214;
inline constexpr int errSaveAbort = 216;

// The add-in workbook's bytes; none when the engine carries no add-in (this build: the resource
// "ExcelFile" 246 of the engine).
using AddInSource = std::function<std::optional<std::vector<std::uint8_t>>()>;
std::optional<std::vector<std::uint8_t>> EngineAddInWorkbook();
// Writes the add-in workbook into `path`, a temporary file just named, whole. False when the
// source has none (`why` empty), or when no name could be had or the file could not be written
// whole (`why` says so, naming the file and the system's reason; the caller removes the file).
bool WriteAddInCopy(const AddInSource &source, const std::string &path, std::string &why);

class ExcelRoad final : public ExcelOutput
{
  public:
    explicit ExcelRoad(ExcelStarter starter = StartRegisteredExcel);

    int MakeExcelFile(const ExcelJob &job, const std::string &caption) override;
    int OutputThroughExcel(const ExcelJob &job, const std::string &caption, bool print) override;
    std::vector<long> PrintedSheetPages(const ExcelJob &job) override;
    int DetectExcelVersion() override { return sheltra::DetectExcelVersion(); }
    std::string FailureReason() const override { return failureReason_; }
    bool PrintHeld() const override { return !held_.empty(); }

    // The roads of 97 and later: true when the workbook was saved or every page printed.
    bool SaveThroughExcel(ExcelApp &excel);
    bool PrintThroughExcel(ExcelApp &excel);

    HostBridge &Bridge() { return bridge_; }
    void SetAddInSource(AddInSource source) { addIn_ = std::move(source); }

  private:
    // Ends an output's use of the road on every path out of OutputThroughExcel.
    class RoadInUse
    {
      public:
        RoadInUse(ExcelRoad &road, const ExcelJob &job, bool print) : road_(road), job_(job), print_(print) {}
        RoadInUse(const RoadInUse &) = delete;
        RoadInUse &operator=(const RoadInUse &) = delete;
        ~RoadInUse();

      private:
        ExcelRoad &road_;
        const ExcelJob &job_;
        bool print_;
    };

    int AddInRoad(ExcelApp &excel, bool print);
    // False when the road is to end (a stop was asked for).
    bool PlacePictures(ExcelSheet &sheet, LONG page, bool save);
    // The application failed `member`, a step that gives no words of its own: false, naming it.
    bool StepFailed(const char *member);
    // Ends the road with every book closed: false. A step the application failed is named where
    // nothing has said why yet; a stop is no failure and names none (no `member`).
    bool EndRoad(ExcelWorkbooks &books, const char *member = nullptr);
    bool Report(LONG page);

    ExcelStarter starter_;
    AddInSource addIn_;
    HostBridge bridge_;
    const ExcelJob *job_ = nullptr;
    // The progress box of the running output, when the ProgressDialog option shows one.
    ProgressWindow *box_ = nullptr;
    std::string failureReason_;
    // What a stopped queue that took a print-out and holds it said (UTF-8).
    std::string held_;
};

} // namespace sheltra

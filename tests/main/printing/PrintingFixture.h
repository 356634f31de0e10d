// An installation with a work's ledger and real JPEG photographs, and a report control double
// that records every call the printing makes of it, in order, and fails where a test says.
#pragma once

#include "main/printing/LedgerBuild.h"
#include "main/printing/frmReview.h"

#include "platform/fs/fs.h"
#include "platform/print/print.h"

#include "tests/main/ledger/EditorFixture.h"
#include "tests/support/ScopedEnv.h"

#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the double heard, and how it answers.
struct ControlScript {
    std::vector<std::string> calls;
    // The first call whose record begins with `failAt` throws `failure` (and every later such call).
    std::string failAt;
    RunTimeError failure{0, ""};
    bool printerOpens = true;
    std::string workbook = "workbook"; // what OutFile writes
    std::string held;                  // what DoPrint says of jobs a stopped queue holds

    // One output page as the builds filled it.
    struct Page {
        std::string sheet, range;
        std::map<std::string, std::string> cells; // variable -> last text written
        std::vector<std::string> draws;           // "**gazou<slot> x,y,w,h"
    };
    // The pages begun since the last StartFile, ended or not.
    std::vector<Page> Pages() const
    {
        std::vector<Page> pages;
        for (const std::string &call : calls) {
            if (call == "StartFile")
                pages.clear();
            else if (call.rfind("Begin ", 0) == 0) {
                const auto space = call.find(' ', 6);
                pages.push_back({call.substr(6, space - 6), call.substr(space + 1), {}, {}});
            } else if (call.rfind("Cell ", 0) == 0 && !pages.empty()) {
                const auto eq = call.find('=');
                pages.back().cells[call.substr(5, eq - 5)] = call.substr(eq + 1);
            } else if (call.rfind("Draw ", 0) == 0 && !pages.empty())
                pages.back().draws.push_back(call.substr(5));
        }
        return pages;
    }
    int Count(const std::string &call) const
    {
        int n = 0;
        for (const std::string &c : calls)
            n += c == call;
        return n;
    }
};

class RecordingControl final : public ReportControl
{
  public:
    RecordingControl(std::shared_ptr<ControlScript> script, QWidget *parent)
        : script_(std::move(script)), widget_(new QWidget(parent)), owned_(parent ? nullptr : widget_)
    {
    }
    QWidget *Window() override { return widget_; }
    void SetFileName(const std::string &path) override { Hear("FileName " + path); }
    void StartFile() override { Hear("StartFile"); }
    void PageBegin(const std::string &sheet, const std::string &pages) override
    {
        Hear("Begin " + sheet + " " + pages);
    }
    void PageEnd() override { Hear("End"); }
    void SetCellText(const std::string &name, const std::string &text) override
    {
        Hear("Cell " + name + "=" + text);
    }
    void DrawPicture(const std::string &name, const imaging::PaperPicture &picture, double x, double y,
                     double w, double h) override
    {
        char box[64];
        std::snprintf(box, sizeof box, "%g,%g,%g,%g", x, y, w, h);
        Hear("Draw " + name + " " + box + (picture.jpeg && !picture.bytes.empty() ? " jpeg" : " other"));
    }
    void SetOverFit(bool on) override { Hear(std::string("OverFit ") + (on ? "1" : "0")); }
    void SetViewZoom(long zoom) override { Hear("Zoom " + std::to_string(zoom)); }
    void SetViewPage(long page) override { Hear("ViewPage " + std::to_string(page)); }
    bool SetPrinter(const std::string &name) override
    {
        Hear("Printer " + name);
        return script_->printerOpens;
    }
    void PreView() override { Hear("PreView"); }
    std::string DoPrint(const std::string &document, const std::string &pages, long copies) override
    {
        Hear("Print " + std::filesystem::path(document).filename().string() + " " + pages + " " +
             std::to_string(copies));
        return script_->held;
    }
    // As the control does, the workbook is written beside the file and renamed over it.
    void OutFile(const std::string &path) override
    {
        Hear("OutFile");
        files::replaceFile(path, script_->workbook);
    }
    void OutCancel() override { Hear("Cancel"); }

  private:
    void Hear(const std::string &call)
    {
        script_->calls.push_back(call);
        if (!script_->failAt.empty() && call.rfind(script_->failAt, 0) == 0)
            throw script_->failure;
    }
    std::shared_ptr<ControlScript> script_;
    QWidget *widget_;
    std::unique_ptr<QWidget> owned_;
};

// A work "山田建設\A工事" (sno 1, kno 1) with photographs P01.jpg ... on disk, ready for a ledger.
class PrintingTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // What the windows keep per user (the printer last chosen) stays with the test.
        configHome_.emplace("XDG_CONFIG_HOME", (root_ / "config").string());
        AddConstructorRow(1, "山田建設", "やまだけんせつ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        MakePhotos("山田建設/A工事", 9);
        script_ = std::make_shared<ControlScript>();
        review_.createControl = [script = script_](QWidget *parent) {
            return std::make_unique<RecordingControl>(script, parent);
        };
        review_.availablePrinters = [] { return std::vector<std::string>{"cups-pdf"}; };
    }
    static std::string Photo(int i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d.jpg", i);
        return name;
    }
    // Ledger slots pno -> photograph P<pno % 9 or 9>.jpg, each with a detail row naming its pno.
    void Ledger(const std::vector<long> &pnos, long sno = 1, long kno = 1)
    {
        for (long pno : pnos) {
            const std::string file = Photo(pno % 9 == 0 ? 9 : pno % 9);
            AddLedgerSlot(sno, kno, pno, file);
            common.PhotoDb->Execute("insert or ignore into 写真詳細DT values(?,?,?,'','',?,'','','','','')",
                                    {sno, kno, file, "pno" + std::to_string(pno)});
        }
    }
    PrintTarget SiteTarget(const std::string &sno = "1", const std::string &kno = "1") const
    {
        PrintTarget target;
        target.Constructor = "山田建設";
        target.Work = "A工事";
        target.ByNumbers = true;
        target.SnoText = sno;
        target.KnoText = kno;
        return target;
    }
    PrintTarget EditorTarget(const std::string &constructor = "山田建設",
                             const std::string &work = "A工事") const
    {
        PrintTarget target;
        target.Constructor = constructor;
        target.Work = work;
        return target;
    }
    RecordingControl MakeControl() { return RecordingControl(script_, nullptr); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto &call : ui::MsgBoxCalls())
            texts.push_back(call.text);
        return texts;
    }

    void TearDown() override
    {
        configHome_.reset();
        EditorTest::TearDown();
    }

    std::shared_ptr<ControlScript> script_;
    // The services the review windows of a test are given: a recording control and one queue.
    ReviewServices review_;
    std::optional<ScopedEnv> configHome_;
};

// The demo installation of scripts/run prints: a demo work's ledger printed from the review
// window, as the print-site list opens it, on the cups-pdf queue, with the installation's own
// settings, database, photographs and registered report engine. Run by demo_print_test.sh, which
// makes the demo and names its program folder in KESMAR_DEMO_APP.
#include "main/core/common.h"
#include "main/printing/frmReview.h"

#include "platform/ui/ModalWindow.h"
#include "platform/ui/PrintDialog.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PrintedJobs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The current folder while the program's settings are read from it, as the program starts in
// its own folder.
class InFolder
{
  public:
    explicit InFolder(const std::filesystem::path &folder) : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before_); }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

  private:
    std::filesystem::path before_;
};

struct DemoWork {
    long sno = 0, kno = 0;
    std::string constructor, work;
    long lastPno = 0;
    long ledgerRows = 0;
};

// Every work of the demo with a ledger, as the print-site list would offer them.
std::vector<DemoWork> WorksWithLedgers()
{
    std::vector<DemoWork> works;
    const auto rows = common.PhotoDb->OpenRecordset(
        "select kanri.sno as sno, kanri.kno as kno, kanri.施工者フォルダ名 as constructor,"
        " kanri.工事名フォルダ as work, max(album.pno) as lastPno, count(album.pno) as ledgerRows"
        " from 管理情報MS kanri join アルバムDT album on album.sno = kanri.sno and album.kno = kanri.kno"
        " group by kanri.sno, kanri.kno order by kanri.sno, kanri.kno");
    for (; !rows->Eof(); rows->MoveNext())
        works.push_back({rows->Fields("sno").AsLong(), rows->Fields("kno").AsLong(),
                         rows->Fields("constructor").AsText(), rows->Fields("work").AsText(),
                         rows->Fields("lastPno").AsLong(), rows->Fields("ledgerRows").AsLong()});
    return works;
}

TEST(DemoPrint, EveryDemoLedgerPrintsFromTheReviewWindow)
{
    const char *app = std::getenv("KESMAR_DEMO_APP");
    if (!app)
        GTEST_SKIP() << "run by demo_print_test.sh, which makes the demo";
    if (std::system("lpstat -p PDF >/dev/null 2>&1") != 0 ||
        std::system("command -v pdfimages >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    common = CommonValues{};
    {
        const InFolder programFolder(app);
        INI_PATH();
    }
    DB_OPEN();
    const std::vector<DemoWork> works = WorksWithLedgers();
    ASSERT_FALSE(works.empty()) << "the demo has no ledger";
    for (const DemoWork &work : works) {
        SCOPED_TRACE(work.constructor + "\\" + work.work);
        common.CurrentConstructor = work.constructor;
        common.PrintHeaderNames = 1;
        PrintTarget target;
        target.Constructor = work.constructor;
        target.Work = work.work;
        target.ByNumbers = true;
        target.SnoText = std::to_string(work.sno);
        target.KnoText = std::to_string(work.kno);

        printedjobs::SentJobs sent;
        ui::ScopedPrintDialogResponder dialog([](const ui::PrintDialogCall &) {
            return ui::PrintDialogAnswer{"PDF", 1, false, ""};
        });
        std::vector<std::string> messages;
        ui::ScopedMsgBoxResponder answer([&](const ui::MsgBoxCall &call) {
            messages.push_back(call.text);
            return ui::vbOK;
        });
        long built = 0;
        ui::ScopedModalResponder modal([&](QDialog &window) {
            auto &review = dynamic_cast<frmReview &>(window);
            built = review.State.LedgerPageCount;
            EXPECT_EQ(clickthrough::PressToolbarButton(review, *review.Toolbar1, "PRINT"), "");
        });
        ShowReviewWindow(target, {}, nullptr);
        EXPECT_TRUE(messages.empty()) << messages.front();
        const long pages = (work.lastPno + 2) / 3;
        EXPECT_EQ(built, pages);
        const auto jobs = sent.Take();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].queue, "PDF");
        const std::filesystem::path pdf = printedjobs::JobPdf(jobs[0].id);
        ASSERT_FALSE(pdf.empty()) << "job " << jobs[0].id << " wrote no PDF";
        EXPECT_EQ(printedjobs::PdfPages(pdf), pages);
        // Every slot of the demo's ledgers holds a photograph.
        std::istringstream list(CommandOutput("pdfimages -list '" + pdf.string() + "' 2>/dev/null"));
        long pictures = 0;
        for (std::string line; std::getline(list, line);)
            pictures += line.find(" image ") != std::string::npos;
        EXPECT_EQ(pictures, work.ledgerRows);
        std::string text = printedjobs::PdfText(pdf);
        std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
        EXPECT_NE(text.find("施工者名:" + work.constructor), std::string::npos) << text;
        // The demo's texts stand under the items typed in (工種, 種別, 撮影箇所); the date is the
        // one the ledger computes from the photograph's file, in its own form.
        for (const std::string piece : {"工種掘削工", "種別床掘り", "撮影箇所No.1付近"}) {
            EXPECT_NE(text.find(piece), std::string::npos) << piece;
        }
        EXPECT_EQ(text.find("2026/11/1"), std::string::npos) << text;
    }
    DB_CLOSE();
}

} // namespace

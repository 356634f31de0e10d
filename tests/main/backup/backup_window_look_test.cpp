// The backup window as the user sees it: opened centred, its buttons answering clicks where they
// are drawn, its columns as wide as what they hold and all of them in sight. With
// KESMAR_BACKUP_SCREENSHOT naming a PNG file, a picture of the window is saved too.
#include "main/backup/frmBck.h"

#include "main/backup/frmProgress.h"
#include "main/hub/frmSelectCo.h"

#include "BackupInstallation.h"
#include "tests/support/ClickThrough.h"

#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include <cstdlib>

namespace
{

// Builds an installation with one constructor (sno 1) and one work (kno 12345) that has a folder,
// so both views of the window have a row to show. SetUp and TearDown must run as a pair, because
// the working directory is changed and then restored.
class BackupWindowLook : public BackupInstallation
{
  protected:
    void SetUp() override
    {
        BackupInstallation::SetUp();
        ui::ApplyProgramLook();
        // Resets the stored window state so the window opens from its defaults and not from a
        // state left behind by an earlier test.
        BackupWindowState() = BckWindowState{};
        previous_ = std::filesystem::current_path();
        // Relative paths now resolve inside the temporary installation, and previous_ keeps the
        // former folder for TearDown.
        std::filesystem::current_path(root_ / "app");
        std::filesystem::create_directories(card() / "Morbeck");
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 12345, "山田建設", "駅前道路改良工事");
        MakeFolder("山田建設/駅前道路改良工事", 1);
    }
    void TearDown() override
    {
        // Deleting the window and then flushing deferred deletions lets any deleteLater objects go
        // before the progress and selection windows are unloaded.
        delete BackupWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UnloadProgressWindow();
        UnloadSelectCoWindow();
        std::filesystem::current_path(previous_);
        BackupInstallation::TearDown();
    }
    frmBck &Open()
    {
        // Opens the window the way the user does. BackupWindow() stays null if the click created
        // nothing.
        SelectCoWindow().Toolbar1->Click("Bck");
        frmBck *w = BackupWindow();
        if (!w)
            throw std::runtime_error("the backup window did not open");
        // Lets pending layout and resize events run, so geometry and column widths are final
        // before they are measured.
        QCoreApplication::processEvents();
        return *w;
    }

    std::filesystem::path previous_;
};

TEST_F(BackupWindowLook, OpensCentredWithEveryColumnWideEnoughAndInSight)
{
    frmBck &w = Open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels of slack absorb integer rounding of the two centre points.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - screen.center().y()), 2);

    w.Toolbar1->Click("KIRIKAE"); // the work view lists a kno of five digits
    for (ui::Grid *grid : {w.SS1, w.SS2}) {
        QTableWidget &table = grid->table();
        const QFontMetrics metrics(table.font());
        const struct {
            int col;
            QString widest;
        } columns[] = {{2, "0000/00/00"}, {3, "SNO"}, {4, "99999"}, {4, "KNO"}};
        for (const auto &c : columns) {
            SCOPED_TRACE(c.widest.toStdString());
            // Eight pixels of padding go beyond the text's advance. If "0000/00/00" measures 70
            // pixels, the column must be at least 78.
            EXPECT_GE(table.columnWidth(c.col - 1), metrics.horizontalAdvance(c.widest) + 8);
        }
        // The header's length is the sum of every section width. If it fits the viewport, no
        // column is scrolled out of sight.
        const int allColumns = table.horizontalHeader()->length();
        EXPECT_LE(allColumns, table.viewport()->width());
    }

    if (const char *shot = std::getenv("KESMAR_BACKUP_SCREENSHOT")) {
        EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(shot), "PNG"));
    }
}

TEST_F(BackupWindowLook, EveryButtonAnswersAClickWhereItIsDrawn)
{
    frmBck &w = Open();
    const clickthrough::Report report = clickthrough::ClickEveryControl(w);
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    // The expected list fixes which controls answered and also the order in which they were
    // reached.
    EXPECT_EQ(report.clicked, (std::vector<std::string>{"HOZON", "INPUT", "DELETE", "DELETE2", "KIRIKAE",
                                                        "END", "cmdBckAllAct", "cmdInputAllAct"}));
}

} // namespace

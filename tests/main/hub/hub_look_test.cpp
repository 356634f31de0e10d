// The hub as the user sees it: a picture on every toolbar button and the counts right-aligned.
// With KESMAR_HUB_SCREENSHOT naming a PNG file, the test also saves a picture of the window.
#include "main/hub/frmSelectCo.h"

#include "tests/main/core/TestInstallation.h"
#include "tests/support/ClickThrough.h"

#include "platform/ui/ui.h"

#include <QPixmap>
#include <QTableWidget>

#include <cstdlib>

namespace
{

class HubLook : public TestInstallation
{
  protected:
    void TearDown() override
    {
        UnloadSelectCoWindow();
        TestInstallation::TearDown();
    }
};

// Col 1 and the two date columns, 5 and 6, stand left; every count stands right. For col 2 number
// is true, so the right-alignment bit must be set.
TEST_F(HubLook, ButtonsShowPicturesAndCountsStandRight)
{
    ui::ApplyProgramLook();
    AddConstructorRow(0, "山田建設", "やまだ");
    MakeFolder("山田建設/A工事", 12);
    MakeFolder("山田建設", 3);
    MakeFolder("ABC ", 1);
    frmSelectCo &hub = SelectCoWindow();
    hub.show();

    for (const std::string &key : hub.Toolbar1->Keys())
        EXPECT_TRUE(hub.Toolbar1->HasPicture(key)) << key;
    const QTableWidget &table = hub.SS->table();
    for (int col = 1; col <= 7; ++col) {
        // Grid column col is table column col - 1; table row 0 is the first data row.
        const QTableWidgetItem *cell = table.item(0, col - 1);
        ASSERT_NE(cell, nullptr) << col;
        const bool number = col != 1 && col != 5 && col != 6;
        EXPECT_EQ(bool(cell->textAlignment() & Qt::AlignRight), number) << col;
    }

    // The picture is saved only when the variable is set; otherwise this part is skipped.
    if (const char *shot = std::getenv("KESMAR_HUB_SCREENSHOT")) {
        EXPECT_TRUE(hub.grab().save(QString::fromLocal8Bit(shot), "PNG"));
    }
}

TEST_F(HubLook, EveryToolbarButtonAnswersAClickWhereItIsDrawn)
{
    ui::ApplyProgramLook();
    AddConstructorRow(0, "山田建設", "やまだ");
    MakeFolder("山田建設/A工事", 2);
    frmSelectCo &hub = SelectCoWindow();
    // The window is never shown here; ClickEveryControl reaches the toolbar as it is drawn.
    const clickthrough::Report report = clickthrough::ClickEveryControl(hub);
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    // All nine buttons are clicked, in the toolbar's key order.
    EXPECT_EQ(report.clicked, hub.Toolbar1->Keys());
    EXPECT_EQ(report.clicked.size(), 9u);
}

} // namespace

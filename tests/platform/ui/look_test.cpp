// The program's look: one Japanese UI font everywhere, numbers right-aligned in grids, toolbar
// buttons drawn as buttons with a picture above the caption.
#include "platform/ui/ui.h"

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

class Look : public ::testing::Test
{
  protected:
    void SetUp() override { ui::ApplyProgramLook(); }
};

TEST_F(Look, OneFontForWindowsMessageBoxesAndGrids)
{
    QMessageBox box;
    ui::Grid grid(2, 2);
    for (const QFont &font :
         {QApplication::font(), box.font(), grid.table().font(), grid.table().horizontalHeader()->font()}) {
        // As drawn: the face the font system picked, so a missing font package shows here.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "IPAPGothic");
        EXPECT_EQ(font.pointSize(), 9);
    }
}

TEST_F(Look, NumbersStandRightInGridCells)
{
    ui::Grid grid(1, 8);
    const struct {
        const char *text;
        bool right;
    } cases[] = {{"12", true},          {"-3", true},        {"1,234", true}, {"0.5", true},
                 {"2024/01/02", false}, {"山田建設", false}, {"12a", false},  {"1,2", false}};
    int row = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        grid.SetText(1, row, c.text);
        const QTableWidgetItem *item = grid.table().item(row - 1, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(bool(item->textAlignment() & Qt::AlignRight), c.right);
        ++row;
    }
    // A cell whose text changes goes with it, whoever changed it.
    grid.table().item(5, 0)->setText("7");
    EXPECT_TRUE(grid.table().item(5, 0)->textAlignment() & Qt::AlignRight);
}

TEST_F(Look, ToolbarButtonsAreRaisedWithThePictureAboveTheCaption)
{
    ui::Toolbar bar;
    bar.AddButton("PRT", "印刷");
    bar.AddButton("OK", "確定");
    bar.SetButtonPicture("PRT", "document-print");
    EXPECT_TRUE(bar.HasPicture("PRT"));
    EXPECT_FALSE(bar.HasPicture("OK"));
    EXPECT_FALSE(bar.HasPicture("missing"));
    EXPECT_EQ(bar.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    for (QAction *a : bar.actions()) {
        auto *button = qobject_cast<QToolButton *>(bar.widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->autoRaise());
    }
}

} // namespace

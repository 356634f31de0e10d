// The tab strip: a user's choice raises before-click on the old tab and click on the new one;
// selecting in code raises nothing; highlights stand apart from the selection.
#include "platform/ui/ui.h"

#include <QShortcutEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class TabStripTest : public ::testing::Test
{
  protected:
    // Tabs are added as key then caption; show gives the strip its geometry, so tab rectangles and
    // clicks at their centres work.
    void SetUp() override
    {
        strip.AddTab("Ledger", "台帳");
        strip.AddTab("Photo", "写真");
        strip.AddTab("Print", "印刷");
        // Each event records the tab selected when it runs.
        strip.onBeforeClick = [this] { events.push_back("before:" + strip.SelectedKey()); };
        strip.onClick = [this] { events.push_back("click:" + strip.SelectedKey()); };
        strip.show();
    }
    // Tests number tabs from 1, tabRect from 0.
    QPoint tabCentre(int index) { return strip.tabRect(index - 1).center(); }

    ui::TabStrip strip;
    std::vector<std::string> events;
};

TEST_F(TabStripTest, TabsAreNumberedFromOneWithCaptionAndKey)
{
    EXPECT_EQ(strip.TabCount(), 3);
    EXPECT_EQ(strip.Caption(2), "写真");
    EXPECT_EQ(strip.Key(3), "Print");
    // A number past the last tab gives an empty key.
    EXPECT_EQ(strip.Key(4), "");
    EXPECT_EQ(strip.SelectedIndex(), 1);
    // A strip without tabs has nothing selected, 0, while one with tabs starts on the first.
    EXPECT_EQ(ui::TabStrip().SelectedIndex(), 0);
}

TEST_F(TabStripTest, SelectingInCodeRaisesNothing)
{
    strip.SelectTab(3);
    // 0 and 4 are out of range and leave tab 3 selected.
    strip.SelectTab(0);
    strip.SelectTab(4);
    EXPECT_EQ(strip.SelectedKey(), "Print");
    EXPECT_TRUE(events.empty());
}

TEST_F(TabStripTest, MouseClickRaisesBeforeClickOnTheOldTabThenClickOnTheNew)
{
    QTest::mouseClick(&strip, Qt::LeftButton, {}, tabCentre(2));
    EXPECT_EQ(events, (std::vector<std::string>{"before:Ledger", "click:Photo"}));

    events.clear();
    // Clicking the tab already selected still raises both events, with the same key.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, tabCentre(2));
    EXPECT_EQ(events, (std::vector<std::string>{"before:Photo", "click:Photo"})) << "clicked again";

    events.clear();
    // A right click neither selects nor raises anything.
    QTest::mouseClick(&strip, Qt::RightButton, {}, tabCentre(3));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(strip.SelectedIndex(), 2);
}

TEST_F(TabStripTest, ArrowKeysChooseLikeAClickAndTheWheelDoesNothing)
{
    struct Case {
        Qt::Key key;
        std::vector<std::string> want;
    };
    // Each arrow moves one tab and raises the pair as a click does; Right on the last tab has
    // nowhere to go and raises nothing.
    const Case cases[] = {
        {Qt::Key_Right, {"before:Ledger", "click:Photo"}},
        {Qt::Key_Right, {"before:Photo", "click:Print"}},
        {Qt::Key_Right, {}}, // already on the last tab
        {Qt::Key_Left, {"before:Print", "click:Photo"}},
    };
    for (const auto &c : cases) {
        events.clear();
        QTest::keyClick(&strip, c.key);
        EXPECT_EQ(events, c.want) << strip.SelectedKey();
    }

    events.clear();
    const QPointF at = tabCentre(2);
    // One wheel notch down, −120 in eighths of a degree, over tab 2; the strip must ignore it,
    // keeping both selection and events unchanged.
    QWheelEvent wheel(at, strip.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&strip, &wheel);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(strip.SelectedKey(), "Photo");
}

TEST_F(TabStripTest, AnAccessKeyChoosesLikeAClick)
{
    strip.AddTab("Memo", "備考(&M)");
    // The caption's "&" makes M the new tab's access key; the shortcut event, Alt+M with id 0,
    // selects tab 4 as a click would.
    QShortcutEvent accessKey(QKeySequence(Qt::ALT | Qt::Key_M), 0);
    QCoreApplication::sendEvent(&strip, &accessKey);
    EXPECT_EQ(events, (std::vector<std::string>{"before:Ledger", "click:Memo"}));
}

TEST_F(TabStripTest, HighlightIsKeptApartFromTheSelection)
{
    strip.SetHighlighted(3, true);
    strip.SelectTab(2);
    EXPECT_FALSE(strip.Highlighted(2));
    EXPECT_TRUE(strip.Highlighted(3));
    // tabTextColor takes a 0-based index, so 2 is tab 3; a valid colour marks it.
    EXPECT_TRUE(strip.tabTextColor(2).isValid()) << "a highlighted tab is drawn marked";
    strip.SetHighlighted(3, false);
    EXPECT_FALSE(strip.Highlighted(3));
    EXPECT_FALSE(strip.tabTextColor(2).isValid());
}

} // namespace

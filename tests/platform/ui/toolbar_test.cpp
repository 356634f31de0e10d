// The toolbar: buttons known by key, and a click raised once whichever way the button is pressed.
#include "platform/RunTimeError.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Fixture with a shown toolbar of three buttons, in the order added, whose onButtonClick appends
// each raised key to clicks, so a test checks both how many clicks were raised and for which keys.
class ToolbarTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        bar.AddButton("Search", "検索", "工事を検索します");
        // Print is added without a tooltip; Search and Exit are given one.
        bar.AddButton("Print", "印刷");
        bar.AddButton("Exit", "終了", "終了します");
        // The handler captures this, which stays valid because clicks and bar live exactly as long
        // as the fixture.
        bar.onButtonClick = [this](const std::string &key) { clicks.push_back(key); };
        bar.show();
    }
    // Finds the tool button for a key by matching each action's data against it; nullptr for an
    // unknown key, so the "None" case below is pressed only through Click.
    QToolButton *button(const std::string &key)
    {
        for (QAction *a : bar.actions())
            if (a->data().toString().toStdString() == key)
                return qobject_cast<QToolButton *>(bar.widgetForAction(a));
        return nullptr;
    }
    ui::Toolbar bar;
    std::vector<std::string> clicks;
};

TEST_F(ToolbarTest, ButtonsKeepTheirOrderCaptionsAndToolTips)
{
    EXPECT_EQ(bar.Keys(), (std::vector<std::string>{"Search", "Print", "Exit"}));
    EXPECT_EQ(bar.Caption("Print"), "印刷");
    EXPECT_EQ(bar.ToolTip("Search"), "工事を検索します");
    // An unknown key reads as an empty caption rather than raising an error.
    EXPECT_EQ(bar.Caption("None"), "");
    EXPECT_FALSE(bar.HasButton("None"));
    ASSERT_NE(button("Exit"), nullptr);
    EXPECT_EQ(button("Exit")->text().toStdString(), "終了");
    EXPECT_EQ(button("Exit")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST_F(ToolbarTest, ASecondButtonWithTheSameKeyIsRefused)
{
    // The duplicate must throw RunTimeError; the checks after the try show that the refused add
    // changes neither the count nor the first button's caption.
    try {
        bar.AddButton("Print", "印刷2");
        FAIL() << "a duplicate key was accepted";
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, 35602);
        EXPECT_EQ(e.description, "キーが一意ではありません。");
    }
    EXPECT_EQ(bar.Keys().size(), 3u);
    EXPECT_EQ(bar.Caption("Print"), "印刷");
}

TEST_F(ToolbarTest, MouseClickAndClickRaiseOnceOnlyForEnabledButtons)
{
    // Disabling Print must silence both ways of pressing it, checked case by case below.
    bar.SetButtonEnabled("Print", false);
    EXPECT_FALSE(bar.ButtonEnabled("Print"));
    EXPECT_TRUE(bar.ButtonEnabled("Exit"));

    struct Case {
        std::string key;
        bool byMouse;
        std::vector<std::string> want;
    };
    // Each case gives the key, whether it is pressed by mouse or by Click, and the keys expected
    // in clicks; an empty list means no click is raised.
    const Case cases[] = {
        {"Search", true, {"Search"}}, {"Search", false, {"Search"}}, {"Print", true, {}},
        {"Print", false, {}},         {"None", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key + (c.byMouse ? " by mouse" : " by Click"));
        // Cleared per case so a click raised by one case cannot satisfy the next.
        clicks.clear();
        if (c.byMouse)
            QTest::mouseClick(button(c.key), Qt::LeftButton);
        else
            bar.Click(c.key);
        EXPECT_EQ(clicks, c.want);
    }

    // Re-enabling shows that disabling only held back the clicks and left the button and its
    // handler in place.
    bar.SetButtonEnabled("Print", true);
    clicks.clear();
    QTest::mouseClick(button("Print"), Qt::LeftButton);
    EXPECT_EQ(clicks, std::vector<std::string>{"Print"});
}

} // namespace

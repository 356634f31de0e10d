// The date box: its value, its invalid-entry flag and its events with the box's index.
#include "platform/ui/ui.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

TEST(DateBox, ValueAndInvalidEntryFlag)
{
    // SetValue writes the date as yyyy/mm/dd: "2003/8/7" becomes 2003/08/07 and "20030817" becomes
    // 2003/08/17. An impossible date keeps its text but sets InvalidEntry. 2004 is a leap year and
    // 2003 is not, so only 2003/02/29 is flagged. Month 13, year 0000 and an empty box are flagged
    // as well.
    struct Case {
        std::string set;
        std::string value;
        bool invalid;
    };
    const Case cases[] = {
        {"2003/08/17", "2003/08/17", false},
        {"2003/8/7", "2003/08/07", false},
        {"20030817", "2003/08/17", false},
        {"2004/02/29", "2004/02/29", false},
        {"2003/02/29", "2003/02/29", true},
        {"2003/13/01", "2003/13/01", true},
        {"", "", true},
        {"0000/01/01", "0000/01/01", true},
    };
    for (const auto &c : cases) {
        ui::DateBox box;
        box.SetValue(c.set);
        EXPECT_EQ(box.Value(), c.value) << c.set;
        EXPECT_EQ(box.InvalidEntry(), c.invalid) << c.set;
    }
}

TEST(DateBox, TypedDigitsFillTheDateAndAnIncompleteOneIsInvalid)
{
    struct Case {
        const char *typed;
        bool invalid;
        std::string value;
    };
    // Typed digits fill the mask in order. "200308" leaves the day empty ("2003/08/") and is
    // invalid, and day 32 is kept but flagged.
    const Case cases[] = {
        {"20030817", false, "2003/08/17"},
        {"200308", true, "2003/08/"},
        {"20031232", true, "2003/12/32"},
    };
    for (const auto &c : cases) {
        ui::DateBox box;
        box.SetValue("2000/01/01");
        // The old date is cleared and the cursor moved to the start, so the typed digits fill the
        // mask from its first place.
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Delete);
        box.home(false);
        QTest::keyClicks(&box, c.typed);
        EXPECT_EQ(box.InvalidEntry(), c.invalid) << c.typed;
        EXPECT_EQ(box.Value(), c.value) << c.typed;
    }
}

TEST(DateBox, ArrayEventsCarryTheIndex)
{
    QWidget window;
    std::vector<std::unique_ptr<ui::DateBox>> imDate;
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i) {
        imDate.push_back(std::make_unique<ui::DateBox>(i, &window));
        // Every handler gets the index the box was built with, so one handler can serve the whole
        // array; Return arrives as key code 13.
        imDate.back()->onKeyDown = [&](int index, int &code, int &) {
            log.push_back("key " + std::to_string(index) + " " + std::to_string(code));
        };
        imDate.back()->onValidate = [&](int index, bool &) {
            log.push_back("validate " + std::to_string(index));
        };
        imDate.back()->onLostFocus = [&](int index) { log.push_back("lost " + std::to_string(index)); };
    }
    window.show();
    // The window is made active so that focus changes between its boxes produce the focus-out
    // events behind onLostFocus.
    QApplication::setActiveWindow(&window);

    imDate[2]->setFocus();
    log.clear(); // the window gave its first box the focus on showing
    QTest::keyClick(imDate[2].get(), Qt::Key_Return);
    imDate[0]->setFocus();
    // The order is fixed: the key first, then validation of the box being left, then its loss of
    // focus.
    EXPECT_EQ(log, (std::vector<std::string>{"key 2 13", "validate 2", "lost 2"}));
}

} // namespace

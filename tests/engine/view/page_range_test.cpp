// The one reader of page-range texts: the forms it takes and the pages they name, the forms it
// refuses with why (naming the item at fault where the list has others: a list of one item is
// named by whoever quotes the list), and "every page".
#include "engine/view/PageRange.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

TEST(PageRangeText, TakesPageListsAndRefusesEveryOtherForm)
{
    struct Case {
        std::string text;
        std::int64_t count; // refused: 0
        std::vector<long> inside, outside;
        std::string fault; // empty: taken
    };
    const std::vector<Case> cases = {
        {"1-3,5", 4, {1, 2, 3, 5}, {0, 4, 6}, ""},
        {" 7 ", 1, {7}, {6, 8}, ""},
        {"2 - 4 , 9", 4, {2, 3, 4, 9}, {5}, ""},
        {"3,3", 2, {3}, {2}, ""},
        // Every page, however many; the items read as written.
        {"", 9999, {1, 5000, 9999, 10000, 32164, LONG_MAX}, {0}, ""},
        {view::kAllPages, 9999, {1, 9999, 10000, 32164}, {0}, ""},
        // A range of the host's own keeps its limits.
        {"1-10000", 10000, {1, 10000}, {0, 10001}, ""},
        {"2-9999", 9998, {2, 9999}, {1, 10000}, ""},
        {"99999999999999999999", 1, {LONG_MAX}, {1}, ""},
        {"-5--9,abc", 0, {}, {1, 5, 9}, "「-5--9」はページ番号でも「3-5」のような範囲でもありません"},
        {"3-1", 0, {}, {1, 2, 3}, "範囲の始めが終わりより後ろです"},
        {"0", 0, {}, {0, 1}, "ページ番号は 1 から数えます"},
        {"2,0,5", 0, {}, {2, 5}, "「0」: ページ番号は 1 から数えます"},
        {"1,,2", 0, {}, {1, 2}, "空の項目があります"},
        {"1,", 0, {}, {1}, "空の項目があります"},
        {"5-", 0, {}, {5}, "ページ番号でも「3-5」のような範囲でもありません"},
        {"-5", 0, {}, {1, 5}, "ページ番号でも「3-5」のような範囲でもありません"},
        {"1-2-3", 0, {}, {1}, "ページ番号でも「3-5」のような範囲でもありません"},
        {"x,3", 0, {}, {3}, "「x」はページ番号でも「3-5」のような範囲でもありません"},
        {"+3", 0, {}, {3}, "ページ番号でも「3-5」のような範囲でもありません"},
        {"１", 0, {}, {1}, "ページ番号でも「3-5」のような範囲でもありません"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        view::PageRange range(c.text);
        EXPECT_EQ(range.Valid(), c.fault.empty());
        EXPECT_EQ(range.Fault(), c.fault);
        EXPECT_EQ(range.Count(), c.count);
        for (long n : c.inside)
            EXPECT_TRUE(range.Contains(n)) << n;
        for (long n : c.outside)
            EXPECT_FALSE(range.Contains(n)) << n;
        // Its items, read twice, name the same pages.
        for (int pass = 0; pass < 2; ++pass) {
            range.Rewind();
            std::int64_t named = 0;
            long first = 0, last = 0;
            while (range.Next(first, last))
                named += last - first + 1;
            EXPECT_EQ(named, c.count);
        }
    }
    // A text of any length is read to its end.
    std::string longText;
    for (int page = 1; page <= 200; ++page)
        longText += std::to_string(page) + ",";
    longText += "300";
    const view::PageRange range(longText);
    EXPECT_EQ(range.Count(), 201);
    EXPECT_TRUE(range.Contains(300));
}

} // namespace
} // namespace KESMAR_UNITY_ID

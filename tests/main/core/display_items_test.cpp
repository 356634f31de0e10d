// Display-item formatting: the caption and value of one detail item by its row of 表示項目MS.
#include "main/core/CurrentWork.h"
#include "main/core/DisplayItems.h"
#include "main/core/common.h"

#include "TestInstallation.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

class FixedWork : public CurrentWorkSource
{
  public:
    FixedWork(std::string caption, std::string key) : caption_(std::move(caption)), key_(std::move(key)) {}
    std::string ConstructorCaption() override { return caption_; }
    std::string SelectedNodeKey() override { return key_; }

  private:
    std::string caption_, key_;
};

class DisplayItems : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        SetCurrentWorkSource(nullptr);
        photo_ = (MakeFolder("山田建設/第1工事", 1) / "P1.jpg").string();
        files::setLastWriteDay(photo_, {2003, 5, 12});
    }
    void TearDown() override
    {
        SetCurrentWorkSource(nullptr);
        TestInstallation::TearDown();
    }

    // Item 3 with the caption "工種"; a flag of nullopt is stored as Null.
    void SetItem(std::optional<long> title, std::optional<long> content, std::optional<long> kind,
                 std::optional<long> hide)
    {
        auto value = [](std::optional<long> v) { return v ? db::Value(*v) : db::Value::Null(); };
        common.PhotoDb->Execute(
            "update 表示項目MS set 項目名 = '工種', タイトル表示 = ?, 内容表示 = ?, 属性FLG = ?, "
            "データ非表示 = ? where 行番号 = 3",
            {value(title), value(content), value(kind), value(hide)});
    }

    // The pair DISP_ITEM gives for `stored` as item `itemNo`, with the empty caption callers pass;
    // the rules a build reads once give the same pair.
    std::pair<std::string, std::string> Format(const std::string &stored, long itemNo = 3)
    {
        std::string caption, value = stored;
        DISP_ITEM(caption, value, photo_, itemNo);
        const auto items = common.PhotoDb->OpenRecordset("select * from 表示項目MS");
        std::string ruledCaption, ruledValue = stored;
        DisplayItemRules(*items).Apply(ruledCaption, ruledValue, photo_, itemNo);
        EXPECT_EQ(std::make_pair(ruledCaption, ruledValue), std::make_pair(caption, value));
        return {caption, value};
    }

    std::string photo_;
};

TEST_F(DisplayItems, FlagsAndKindsDecideCaptionAndValue)
{
    common.CurrentConstructor = "  山田建設 ";
    const std::optional<long> null;
    struct Case {
        std::optional<long> title, content, kind, hide;
        std::string stored, caption, value;
    } cases[] = {
        {1, 1, 0, 0, "床掘", "工種", "床掘"},
        {1, 0, 0, 0, "床掘", "", ""}, // caption without content shows nothing
        {0, 1, 0, 0, "床掘", "", "床掘"},
        {0, 0, 0, 0, "床掘", "", ""},
        {0, 1, 1, 1, "", "", "2003/05/12"}, // hiding is not read without a caption
        {1, 1, 0, 1, "", "", ""},           // empty value hides the caption
        {1, 1, 0, 1, "床掘", "工種", "床掘"},
        {1, 1, 0, 2, "", "工種", ""},            // hiding counts only when exactly 1
        {2, 1, 0, 0, "床掘", "工種", "床掘"},    // any non-zero flag is set
        {null, null, 0, null, "", "工種", ""},   // empty flags: shown, not hidden
        {1, 1, null, 0, "床掘", "工種", "床掘"}, // empty kind is plain
        {1, 1, 1, 0, "床掘", "工種", "2003/05/12"},
        {1, 1, 2, 0, "床掘", "工種", "平成15年5月12日"},
        {1, 1, 3, 0, "床掘", "工種", "P1.jpg"},
        {1, 1, 4, 0, "床掘", "工種", "山田建設"}, // no editor open: the hub's constructor
        {1, 1, 5, 0, "床掘", "工種", ""},         // no editor open: no work
        {1, 1, 5, 1, "床掘", "", ""},
        {1, 1, 9, 0, "床掘", "工種", "床掘"}, // unknown kind is plain
    };
    for (const Case &c : cases) {
        SetItem(c.title, c.content, c.kind, c.hide);
        SCOPED_TRACE(testing::Message()
                     << c.title.value_or(-1) << c.content.value_or(-1) << c.kind.value_or(-1)
                     << c.hide.value_or(-1) << " '" << c.stored << "'");
        EXPECT_EQ(Format(c.stored), std::make_pair(c.caption, c.value));
    }
}

TEST_F(DisplayItems, ItemWithoutRowLeavesBothAsPassed)
{
    std::string caption = "x", value = "床掘";
    DISP_ITEM(caption, value, photo_, 9);
    EXPECT_EQ(caption, "x");
    EXPECT_EQ(value, "床掘");
}

TEST_F(DisplayItems, EraDateFollowsTheEraOfTheDay)
{
    SetItem(1, 1, 2, 0);
    struct Case {
        text::Date day;
        std::string value;
    } cases[] = {
        {{1989, 1, 7}, "昭和64年1月7日"},    {{1989, 1, 8}, "平成1年1月8日"},
        {{2019, 4, 30}, "平成31年4月30日"},  {{2019, 5, 1}, "令和1年5月1日"},
        {{2024, 12, 31}, "令和6年12月31日"},
    };
    for (const Case &c : cases) {
        files::setLastWriteDay(photo_, c.day);
        EXPECT_EQ(Format("").second, c.value);
    }
}

TEST_F(DisplayItems, ConstructorAndWorkComeFromTheOpenEditor)
{
    common.CurrentConstructor = "別の施工者";
    struct Case {
        std::string key;
        long kind, hide;
        std::string caption, value;
    } cases[] = {
        {"山田建設\\第1工事", 5, 1, "工種", "第1工事"},
        {"山田建設\\第1工事\\A", 5, 0, "工種", "第1工事\\A"}, // split at the first backslash
        {"山田建設", 5, 1, "", ""},                           // constructor node: no work
        {"山田建設", 5, 0, "工種", ""},
        {"山田建設\\第1工事", 4, 0, "工種", "山田建設"}, // caption trimmed, hub ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        FixedWork editor("  山田建設  ", c.key);
        SetCurrentWorkSource(&editor);
        SetItem(1, 1, c.kind, c.hide);
        EXPECT_EQ(Format("床掘"), std::make_pair(c.caption, c.value));
        SetCurrentWorkSource(nullptr);
    }
}

TEST_F(DisplayItems, MissingPhotographFileGoesToTheCaller)
{
    for (long kind : {1, 2, 3}) {
        SetItem(1, 1, kind, 0);
        std::string caption, value;
        try {
            DISP_ITEM(caption, value, (photoRoot() / "山田建設" / "無い.jpg").string(), 3);
            ADD_FAILURE() << "kind " << kind << " did not fail";
        } catch (const RunTimeError &err) {
            EXPECT_EQ(err.number, 53) << "kind " << kind;
        }
    }
}

} // namespace

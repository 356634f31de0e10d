// Finding the detail window's photograph: a ledger slot of the open page, a strip entry of a work
// and of the unsorted box, a renamed one, no row, a Null item.
#include "main/intake/DetailPhoto.h"

#include "main/core/CurrentWork.h"
#include "tests/main/core/TestInstallation.h"
#include "tests/main/intake/DetailTestSupport.h"

namespace
{

// Fixture: work 3 of constructor 7 with photographs P11.jpg and P2.jpg, one photograph in the
// unsorted box, a ledger slot holding P11.jpg, and a fake editor open on that work whose strip
// lists both photographs.
class DetailPhotoTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        AddConstructorRow(-1, "未整理BOX", "");
        AddConstructorRow(7, "山田建設", "やまだ");
        AddWorkRow(7, 3, "山田建設", "橋梁工事");
        common.PhotoDb->Execute("insert into 写真詳細DT values(7,3,'P11.jpg','十一','','','','','','','')");
        common.PhotoDb->Execute("insert into 写真詳細DT values(7,3,'P2.jpg','二','','','','','','','')");
        common.PhotoDb->Execute(
            "insert into 写真詳細DT values(-1,0,'スキャナー1.jpg','箱','','','','','','','')");
        AddLedgerSlot(7, 3, 11, "P11.jpg");
        editor_.caption = "山田建設";
        editor_.key = "山田建設\\橋梁工事";
        editor_.strip = {"P11.jpg", "P2.jpg"};
        SetCurrentWorkSource(&editor_);
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            said_.push_back(call.text);
            return ui::vbOK;
        });
    }
    void TearDown() override
    {
        // The source is cleared before editor_ is destroyed with the fixture, so no pointer to it
        // is left behind.
        SetCurrentWorkSource(nullptr);
        ui::SetMsgBoxResponder({});
        TestInstallation::TearDown();
    }
    FakeEditor editor_;
    EditorSelection selection_;
    std::vector<std::string> said_;
};

TEST_F(DetailPhotoTest, SlotTwoOfPageFourReadsPnoEleven)
{
    // As the test's name states, page 4 with DetailPhotoNo 1 reaches ledger pno 11, which holds
    // P11.jpg.
    selection_.CurrentPage = 4;
    selection_.DetailPhotoNo = 1;
    const intake::DetailPhoto p = intake::FindDetailPhoto(selection_);
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.storedName, "P11.jpg");
    EXPECT_EQ(p.items[0], "十一");
    EXPECT_EQ(p.folder, photoRoot() / "山田建設" / "橋梁工事");
    // Packs both numbers into one check: sno 7 and kno 3 give 73.
    EXPECT_EQ(p.sno * 10 + p.kno, 73);
}

TEST_F(DetailPhotoTest, StripEntriesOfAWorkAndOfTheUnsortedBox)
{
    // Here number 4 reaches P2.jpg, the strip's second entry.
    selection_.DetailPhotoNo = 4;
    EXPECT_EQ(intake::FindDetailPhoto(selection_).items[0], "二");
    editor_.caption = editor_.key = "未整理BOX";
    editor_.strip = {"スキャナー1.jpg"};
    // With the editor on the unsorted box, number 3 reaches its one strip entry, which is found
    // under sno -1 in the box's own folder.
    selection_.DetailPhotoNo = 3;
    const intake::DetailPhoto box = intake::FindDetailPhoto(selection_);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.sno, -1);
    EXPECT_EQ(box.folder, photoRoot() / "未整理BOX");
}

TEST_F(DetailPhotoTest, ARenamedPhotographIsFoundByItsNewName)
{
    // The row is renamed while the strip still lists the old name.
    common.PhotoDb->Execute("update 写真詳細DT set ファイル名 = 'new.jpg' where ファイル名 = 'P2.jpg'");
    selection_.DetailPhotoNo = 4;
    // Looked up by the strip's name, the row is missing and "no data" is said; given the new name,
    // it is found.
    EXPECT_FALSE(intake::FindDetailPhoto(selection_).found);
    EXPECT_EQ(said_, std::vector<std::string>{"データがありません"});
    EXPECT_EQ(intake::FindDetailPhoto(selection_, "new.jpg").items[0], "二");
}

TEST_F(DetailPhotoTest, NoRowOrANullItemIsSaidAndNothingEnds)
{
    // Page 1, slot 0 has no ledger slot, and number 9 is past the strip, so both lookups fail with
    // a message and nothing throws.
    selection_.CurrentPage = 1;
    selection_.DetailPhotoNo = 0;
    EXPECT_FALSE(intake::FindDetailPhoto(selection_).found);
    selection_.DetailPhotoNo = 9;
    EXPECT_FALSE(intake::FindDetailPhoto(selection_).found);
    EXPECT_EQ(said_, (std::vector<std::string>{"データがありません", "データがありません"}));
    // A Null item still finds the photograph: the item reads as empty and its own message is
    // shown.
    common.PhotoDb->Execute("update 写真詳細DT set 項目3 = null where ファイル名 = 'P2.jpg'");
    selection_.DetailPhotoNo = 4;
    const intake::DetailPhoto p = intake::FindDetailPhoto(selection_);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.items[2], "");
    EXPECT_EQ(said_.back(), "項目にデータがありません");
}

} // namespace

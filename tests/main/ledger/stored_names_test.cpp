// A ledger row whose photograph name is not one path component (brought in from a crafted
// backup before its names were checked) never shows a file from outside its work's folder.
#include "EditorFixture.h"

namespace
{

class StoredNames : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "Morlake", "もーれいく");
        AddWorkRow(1, 1, "Morlake", "現場1");
        MakePhotos("Morlake/現場1", 2);
    }
};

TEST_F(StoredNames, ANameReachingOutOfTheWorkShowsNoPicture)
{
    const auto work = photoRoot() / "Morlake/現場1";
    const std::string outside = "../../../outside.jpg";
    std::filesystem::copy_file(work / "P01.jpg", root_ / "outside.jpg");
    ASSERT_TRUE(std::filesystem::exists(work / outside));
    AddLedgerSlot(1, 1, 1, outside);
    AddLedgerSlot(1, 1, 2, "P01.jpg");
    frmKesmarDat &editor = Open("Morlake");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Click("Morlake\\現場1");
    EXPECT_FALSE(editor.Pages().PicDaichou[0]->HasPicture());
    EXPECT_EQ(editor.Pages().PicDaichou[0]->EmptyText().toStdString(), outside);
    EXPECT_TRUE(editor.Pages().PicDaichou[1]->HasPicture());
}

} // namespace

// The editor's ledger page on its own: opened, edited and saved with no editor window, everything
// it asks of the editor answered through its hooks.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/LedgerPages.h"

#include "EditorFixture.h"

#include <QLabel>
#include <QWidget>

namespace
{

// A LedgerPages built on a bare widget, with hooks answering as if the work A工事 of 山田建設 were open
// and slots 1 and 2 were saved.
class LedgerPagesAlone : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        MakePhotos("山田建設/A工事", 4);
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddLedgerSlot(1, 1, 2, "P02.jpg");
        pages_.Build(&owner_, 0, 0, 440, 600);
        pages_.SetHooks({
            .openedKey = [] { return std::string("山田建設\\A工事"); },
            .caption = [] { return std::string("山田建設"); },
            .splitSelectedWork =
                [](std::string &work, long &found) {
                    work = "A工事";
                    found = 1;
                },
            .findSelectedPhoto =
                [this](long &found, long &index) {
                    index = pages_.SelectedSlot();
                    found = index >= 0 ? 1 : 0;
                },
            .unmarkStrip = [] {},
            .openedNodeText = [] { return std::string("A工事"); },
            .saved = [this](long mode) { saves_.push_back(mode); },
        });
    }

    QWidget owner_;
    // Declared before pages_, so it is built first; members are initialised in declaration order,
    // and pages_ is constructed holding it.
    EditorSelection selection_;
    LedgerPages pages_{selection_};
    std::vector<long> saves_;
};

TEST_F(LedgerPagesAlone, OpensEditsAndSavesTheWorksLedgerWithNoWindow)
{
    // Resets the page for a new node before its first page is shown.
    pages_.ResetForNode();
    pages_.ShowFirstPage("A工事");
    EXPECT_EQ(pages_.PageSlotFiles, (std::array<std::string, 3>{"P01.jpg", "P02.jpg", ""}));
    EXPECT_EQ(pages_.imDaichou->text().toStdString(), "台帳イメージ  1/1ﾍﾟｰｼﾞ");

    pages_.PicDaichou_DragDrop(3, "P03.jpg");
    pages_.SelectSlot(1);
    // Slot 1 is selected and cleared, so the working copy holds only P02 and P03.
    pages_.ClearSelectedSlot();
    EXPECT_EQ(pages_.LedgerDirty, 1);
    EXPECT_EQ(pages_.SlotFile3, "P03.jpg");
    EXPECT_EQ(pages_.PageSlotFiles[0], "");

    long mode = 0;
    ASSERT_TRUE(pages_.SaveLedger(mode));
    // Only the working copy is stored: slot 1 cleared, slots 2 and 3 kept.
    EXPECT_EQ(StoredLedger(1, 1), (std::vector<std::string>{"2:P02.jpg", "3:P03.jpg"}));
    EXPECT_EQ(pages_.LedgerDirty, 0);
    // The strip is told once, in the save's mode, to show the saved marks again.
    EXPECT_EQ(saves_, std::vector<long>{0});
    EXPECT_EQ(pages_.imDaichou->text().toStdString(), "台帳イメージ  1/1ﾍﾟｰｼﾞ");
}

} // namespace

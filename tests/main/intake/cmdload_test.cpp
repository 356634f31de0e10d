// The editor's import buttons: 読込 with the flagged entries, nothing flagged, Cancel; 読込先 選択
// through the chooser.
#include "main/intake/CmdLoad.h"

#include "main/intake/frmSelectInput.h"
#include "platform/ui/KeyedTree.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/Toolbar.h"
#include "tests/main/core/TestInstallation.h"

#include <QImage>
#include <QListWidget>

namespace
{

// Fixture: a card folder holding three 40x30 red JPEGs, constructor 7 (山田建設) as the import target,
// and a message responder that records each text and answers with answer_.
class CmdLoadTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        source_ = root_ / "card";
        std::filesystem::create_directories(source_);
        for (const char *name : {"A.JPG", "B.JPG", "C.JPG"}) {
            QImage image(40, 30, QImage::Format_RGB888);
            image.fill(Qt::red);
            image.save(QString::fromStdString((source_ / name).string()), "JPEG");
        }
        AddConstructorRow(-1, "未整理BOX", "");
        AddConstructorRow(7, "山田建設", "やまだ");
        MakeFolder("山田建設");
        selection_.ImportTarget = "山田建設";
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            said_.push_back(call.text);
            return answer_;
        });
    }
    void TearDown() override
    {
        // Clears the responder so that the lambda capturing this fixture is not called after the
        // fixture is gone.
        ui::SetMsgBoxResponder({});
        TestInstallation::TearDown();
    }
    // Lists the filed photographs as "sno:name", ordered by sno and then name, so each row shows
    // which register number it was filed under.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        auto rs =
            common.PhotoDb->OpenRecordset("select sno, ファイル名 from 写真詳細DT order by sno, ファイル名");
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back(std::to_string(rs->Fields("sno").AsLong()) + ":" +
                           rs->Fields("ファイル名").AsText());
        return rows;
    }

    EditorSelection selection_;
    std::filesystem::path source_;
    // The import list in display order; SelectFlags is read position by position against it.
    const std::vector<std::string> list_{"A.JPG", "B.JPG", "C.JPG"};
    std::vector<std::string> said_;
    int answer_ = ui::vbOK;
};

TEST_F(CmdLoadTest, ImportTakesTheFlaggedEntries)
{
    // Flags 1,0,1 pick A and C. The names come back with lower-case extensions, are filed under
    // sno 7 after one confirmation, and the target becomes the current constructor.
    selection_.SelectFlags = {1, 0, 1};
    const intake::ImportResult r = intake::ImportFromImportList(selection_, source_.string(), list_);
    EXPECT_EQ(r.names, (std::vector<std::string>{"A.jpg", "C.jpg"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"7:A.jpg", "7:C.jpg"}));
    EXPECT_EQ(said_, std::vector<std::string>{"山田建設へ読込開始してもよろしいですか？"});
    EXPECT_EQ(common.CurrentConstructor, "山田建設");
}

TEST_F(CmdLoadTest, NothingFlaggedOrCancelFilesNothing)
{
    // With no entry flagged, a request to select images is shown, nothing is filed, and the
    // pointer is put back to the arrow.
    selection_.SelectFlags = {0, 0};
    EXPECT_FALSE(intake::ImportFromImportList(selection_, source_.string(), list_).filed);
    EXPECT_EQ(said_.back(), "読込を行なう画像を選択してください");
    EXPECT_EQ(ui::ScreenMousePointer(), ui::vbArrow);
    selection_.SelectFlags = {1, 1, 1};
    // Every entry is flagged this time, but Cancel on the confirmation still leaves the table
    // empty.
    answer_ = ui::vbCancel;
    EXPECT_FALSE(intake::ImportFromImportList(selection_, source_.string(), list_).filed);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(CmdLoadTest, TheChooserSetsTheTargetThenTheImportFollowsIt)
{
    selection_.SelectFlags = {};
    {
        // Acting on the chooser while it is modal, the responder picks the unsorted box node,
        // selects the second list entry and presses INPUT.
        ui::ScopedModalResponder answer([](QDialog &w) {
            auto &chooser = static_cast<frmSelectInput &>(w);
            chooser.TreeView1->SelectNode("未整理BOX");
            chooser.listInput->item(1)->setSelected(true);
            chooser.Toolbar1->Click("INPUT");
        });
        EXPECT_TRUE(intake::ChooseImportTarget(nullptr, selection_, source_.string(), list_));
    }
    EXPECT_EQ(selection_.ImportTarget, "未整理BOX");
    // The chooser rewrites both the target and the flags, one per list entry, so the second entry
    // alone is flagged.
    EXPECT_EQ(selection_.SelectFlags, (std::vector<short>{0, 1, 0}));
    intake::ImportFromImportList(selection_, source_.string(), list_);
    // The import then follows the chosen target: B is filed under sno -1 and its file is copied
    // into the unsorted box folder.
    EXPECT_EQ(Rows(), std::vector<std::string>{"-1:B.jpg"});
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "未整理BOX" / "B.jpg"));
}

} // namespace

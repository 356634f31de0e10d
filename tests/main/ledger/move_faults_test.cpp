// A drop of several photographs with a failure injected at each step in turn (every file
// operation of the layer, and the rows through a trigger): no photograph is lost, each stays
// whole at the source or at the target, and the user is told.
#include "EditorFixture.h"

#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"

namespace
{

class MoveFaults : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        reference_ = MakePhotos("reference", photos);
    }
    static constexpr int photos = 3;
    static std::string Name(int i) { return "P0" + std::to_string(i) + ".jpg"; }

    // A source and a target work of their own for round k, each photograph with its row.
    void Prepare(int k)
    {
        AddWorkRow(1, 2 * k + 1, "山田建設", "S" + std::to_string(k));
        AddWorkRow(1, 2 * k + 2, "山田建設", "T" + std::to_string(k));
        MakePhotos("山田建設/S" + std::to_string(k), photos);
        MakeFolder("山田建設/T" + std::to_string(k));
        for (int i = 1; i <= photos; ++i)
            AddDetail(1, 2 * k + 1, Name(i), "item" + std::to_string(i));
        Open("山田建設");
        Click("山田建設\\S" + std::to_string(k));
        editor_->Strip().SelectAllStripPhotos();
    }
    void Drop(int k)
    {
        editor_->Tree().TreeView1->SetDropHighlight("山田建設\\T" + std::to_string(k));
        editor_->TreeView1_DragDrop();
    }
    long Rows(long kno, const std::string &file)
    {
        return common.PhotoDb
            ->OpenRecordset("select count(*) from 写真詳細DT where sno = 1 and kno = ? and ファイル名 = ?",
                            {kno, file})
            ->Fields(0)
            .AsLong();
    }
    std::string Bytes(const std::filesystem::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Every photograph is whole somewhere, its one row beside a file; returns how many moved.
    int CheckNothingLost(int k)
    {
        int moved = 0;
        const auto source = photoRoot() / "山田建設" / ("S" + std::to_string(k));
        const auto target = photoRoot() / "山田建設" / ("T" + std::to_string(k));
        for (int i = 1; i <= photos; ++i) {
            const std::string original = Bytes(reference_ / Name(i));
            const bool atSource = std::filesystem::exists(source / Name(i));
            const bool atTarget = std::filesystem::exists(target / Name(i));
            const long sourceRows = Rows(2 * k + 1, Name(i)), targetRows = Rows(2 * k + 2, Name(i));
            EXPECT_EQ(sourceRows + targetRows, 1) << k << " " << Name(i);
            if (sourceRows == 1) {
                EXPECT_TRUE(atSource) << k << " " << Name(i);
                EXPECT_FALSE(atTarget) << k << " " << Name(i);
                EXPECT_EQ(Bytes(source / Name(i)), original) << k;
            } else {
                EXPECT_TRUE(atTarget) << k << " " << Name(i);
                EXPECT_EQ(Bytes(target / Name(i)), original) << k;
                if (atSource) {
                    EXPECT_EQ(Bytes(source / Name(i)), original) << k;
                    // Left in both folders only when the source could not be deleted: said so.
                    bool told = false;
                    for (const auto &call : ui::MsgBoxCalls())
                        told = told || call.text.rfind(Name(i) + "は移動先に写しましたが", 0) == 0;
                    EXPECT_TRUE(told) << k << " " << Name(i);
                } else {
                    ++moved;
                }
            }
        }
        return moved;
    }
    std::filesystem::path reference_;
};

TEST_F(MoveFaults, AFailureAtAnyFileOperationLosesNothingAndIsNamed)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    int operations = 0;
    Prepare(0);
    {
        files::ScopedFaultPlan counting;
        Drop(0);
        operations = files::FaultCountsSoFar().operations;
    }
    EXPECT_EQ(CheckNothingLost(0), photos);
    ASSERT_GT(operations, photos * 2);
    for (int k = 1; k <= operations; ++k) {
        Prepare(k);
        ui::ClearMsgBoxCalls();
        {
            files::FaultPlan plan;
            plan.failOperationAt = k;
            files::ScopedFaultPlan failing(plan);
            Drop(k);
        }
        const int moved = CheckNothingLost(k);
        if (moved < photos) {
            // The question, then one message naming the photograph that stopped the drop.
            ASSERT_EQ(ui::MsgBoxCalls().size(), 2u) << k;
            EXPECT_NE(ui::MsgBoxCalls()[1].text.find(".jpg"), std::string::npos) << k;
        }
        // The drop still refreshed the strip and cleared its selection.
        EXPECT_EQ(static_cast<int>(editor_->Strip().filGazou.ListCount()),
                  static_cast<int>(files::listFiles(editor_->Strip().filGazou.Path, "*.jpg").size()));
        EXPECT_EQ(
            std::count(editor_->Selection().SelectFlags.begin(), editor_->Selection().SelectFlags.end(), 1),
            0)
            << k;
    }
}

TEST_F(MoveFaults, ARowTheDatabaseRefusesKeepsThatPhotographAtTheSource)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Prepare(1);
    common.PhotoDb->Execute(
        "create trigger refuse_p02 before insert on 写真詳細DT when new.ファイル名 = 'P02.jpg'"
        " begin select raise(abort, 'refused'); end");
    Drop(1);
    EXPECT_EQ(CheckNothingLost(1), 1);
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "山田建設" / "S1" / "P02.jpg"));
    EXPECT_EQ(
        ui::MsgBoxCalls().back().text.rfind("P02.jpgを移動できませんでした。元の場所に残っています。", 0),
        0u);
}

} // namespace

// Photographs of the strip dropped on a node of the tree: moved with their detail rows to a
// work, a constructor or the box, the questions, and what refuses a move.
#include "EditorFixture.h"

#include "main/ledger/EditorKeys.h"

#include "platform/text/text.h"

#include <QProcess>
#include <QWindow>

#include <sys/stat.h>

namespace
{

// Every test starts with two constructors in the tree: 山田建設 (sno 1, works A工事 kno 1 and B工事 kno 2)
// and 鈴木組 (sno 2, work A工事 kno 1). There are five photographs, P01 to P05, in 山田建設/A工事, each with
// a detail row whose 項目3 is item1 to item5, and P05 sits in slot 1 of that work's stored ledger.
// The editor opens 山田建設 and shows A工事 in the strip.
class MovePhotos : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The clock is pinned so that the update date a move writes into 管理情報MS is known in
        // advance; TearDown releases it so later tests see the real time.
        text::setFixedNow(text::DateTime{{2026, 3, 4}, 10, 0, 0});
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        AddWorkRow(1, 2, "山田建設", "B工事");
        AddConstructorRow(2, "鈴木組", "すずき");
        AddWorkRow(2, 1, "鈴木組", "A工事");
        source_ = MakePhotos("山田建設/A工事", 5);
        MakeFolder("山田建設/B工事");
        MakeFolder("鈴木組/A工事");
        for (int i = 1; i <= 5; ++i)
            AddDetail(1, 1, Name(i), "item" + std::to_string(i));
        // P05 is the only photograph in the stored ledger, and the ledger refusal below relies on
        // it.
        AddLedgerSlot(1, 1, 1, Name(5));
        Open("山田建設");
        Click("山田建設\\A工事");
    }
    void TearDown() override
    {
        text::setFixedNow(std::nullopt);
        EditorTest::TearDown();
    }
    static std::string Name(int i) { return "P0" + std::to_string(i) + ".jpg"; }
    // The first cell gets a plain press, which replaces any earlier selection, and each later cell
    // gets a Ctrl press that adds to it. The numbers are cells of the strip page shown, so once a
    // move has removed photographs the same number names a different file.
    void Select(std::initializer_list<int> cells)
    {
        bool first = true;
        for (int c : cells) {
            Press(c, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }
    // Skips the mouse: the node under the given key is marked as the drop highlight and the drop
    // handler is called directly, so the handler takes that node as the target. An empty key
    // highlights no node.
    void DropOn(const std::string &key)
    {
        editor_->Tree().TreeView1->SetDropHighlight(key);
        editor_->TreeView1_DragDrop();
    }
    // Detail rows as the sqlite3 tool reads them: "sno/kno/file/項目3".
    std::vector<std::string> Rows()
    {
        // Reads through a separate sqlite3 process, so only what the editor has written to the
        // database file is seen. Empty lines are dropped, so an empty table gives an empty vector,
        // and the wait is capped at ten seconds.
        QProcess tool;
        tool.start("sqlite3", {QString::fromStdString(common.AppDir + "/Photo.mdb"),
                               "select sno || '/' || kno || '/' || ファイル名 || '/' || 項目3 from 写真詳細DT"
                               " order by sno, kno, ファイル名"});
        tool.waitForFinished(10000);
        std::vector<std::string> rows;
        for (const QString &line :
             QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            rows.push_back(line.toStdString());
        return rows;
    }
    // cmp exits 0 only when both files hold the same bytes; a difference, a missing file or a tool
    // that cannot start all give false.
    static bool SameBytes(const std::filesystem::path &a, const std::filesystem::path &b)
    {
        return QProcess::execute(
                   "cmp", {QString::fromStdString(a.string()), QString::fromStdString(b.string())}) == 0;
    }
    // st starts zeroed, so a failed stat yields 0; the time has whole-second resolution.
    static long long MTime(const std::filesystem::path &p)
    {
        struct stat st {
        };
        ::stat(p.c_str(), &st);
        return st.st_mtime;
    }
    // Every file under the photo root outside `a` and `b`, with its size and time, as find sees it.
    std::string Elsewhere(const std::string &a, const std::string &b)
    {
        // %P prints each path relative to the photo root, which is why a and b are relative
        // prefixes ending in a slash. %T@ has fractional seconds, so a changed size or
        // modification time of any other file changes the result.
        QProcess find;
        find.start("find",
                   {QString::fromStdString(photoRoot().string()), "-type", "f", "-printf", "%P %s %T@\n"});
        find.waitForFinished(10000);
        std::string kept;
        for (const QString &line :
             QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith(QString::fromStdString(a)) && !line.startsWith(QString::fromStdString(b)))
                kept += line.toStdString() + "\n";
        return kept;
    }
    std::filesystem::path source_;
};

TEST_F(MovePhotos, SelectedPhotographsMoveToAWorkByteForByteWithTheirRowsAndTimes)
{
    // This copy of P02 is taken before the drop and kept at the photo root, outside both excluded
    // prefixes. It shows that unrelated files are left alone and serves as the byte reference for
    // the moved file.
    const auto kept = photoRoot() / "kept.jpg";
    std::filesystem::copy_file(source_ / Name(2), kept);
    // P02's modification time is set two days back, so a move that rewrote the file with the
    // current time can be told apart from one that keeps the time.
    std::filesystem::last_write_time(source_ / Name(2),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    const long long mtime = MTime(source_ / Name(2));
    // Photographs under the other constructor give the snapshot something to compare; the find
    // check below proves they are in it.
    MakePhotos("鈴木組/A工事", 2);
    const std::string before = Elsewhere("山田建設/A工事/", "山田建設/B工事/");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Cells 1 and 3 are P02 and P04.
    Select({1, 3});
    DropOn("山田建設\\B工事");
    EXPECT_EQ(Elsewhere("山田建設/A工事/", "山田建設/B工事/"), before);
    EXPECT_NE(before.find("鈴木組/A工事/P01.jpg"), std::string::npos);
    // The only question is the confirmation naming the target work; nothing else is asked when the
    // target has no such files or rows.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "B工事へ移動してもよろしいですか？");
    const auto target = photoRoot() / "山田建設" / "B工事";
    EXPECT_TRUE(SameBytes(target / Name(2), kept));
    EXPECT_EQ(MTime(target / Name(2)), mtime);
    EXPECT_FALSE(std::filesystem::exists(source_ / Name(2)));
    EXPECT_FALSE(std::filesystem::exists(source_ / Name(4)));
    // Rows are moved, not copied: P02 and P04 keep their 項目3 texts and change kno from 1 to 2
    // within sno 1, while the unselected three stay at 1/1.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1/1/P01.jpg/item1", "1/1/P03.jpg/item3", "1/1/P05.jpg/item5",
                                                "1/2/P02.jpg/item2", "1/2/P04.jpg/item4"}));
    // The strip reloads with the three photographs left and no selection flag set.
    EXPECT_EQ(editor_->Strip().filGazou.ListCount(), 3);
    EXPECT_EQ(Flags(), std::vector<int>(3, 0));
    // The source work's 更新日付 is stamped with the pinned day in yyyymmdd form.
    auto rs = common.PhotoDb->OpenRecordset("select 更新日付 from 管理情報MS where sno = 1 and kno = 1");
    EXPECT_EQ(rs->Fields(0).AsText(), "20260304");
}

TEST_F(MovePhotos, ConstructorsBoxAndASameNamedWorkOfAnotherConstructorReceive)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Each Select({0}) takes whatever is first in the strip at that moment: P01 for the first
    // drop, P02 once P01 has gone, then P03.
    Select({0});
    DropOn("鈴木組\\A工事"); // same text as the open work, another key
    Select({0});
    // A constructor node receives into its own folder, and the row gets kno 0 with that
    // constructor's sno.
    DropOn("鈴木組");
    Select({0});
    // The box receives rows with sno -1 and kno 0.
    DropOn("未整理BOX");
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "鈴木組" / "A工事" / Name(1)));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "鈴木組" / Name(2)));
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "未整理BOX" / Name(3)));
    // The first drop landed on sno 2 kno 1, so the key, not the shown text, chose the work.
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"-1/0/P03.jpg/item3", "1/1/P04.jpg/item4", "1/1/P05.jpg/item5",
                                        "2/0/P02.jpg/item2", "2/1/P01.jpg/item1"}));
}

TEST_F(MovePhotos, RootSameNodeNoNodeAndLedgerPhotographsMoveNothing)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // P01 and P02 stay selected through all four drops, since the first three move nothing.
    Select({0, 1});
    // The root is asked about, then refused because it has no registered folder.
    DropOn(editor::RootKey);
    // A drop on the open work itself is asked about and then does nothing more.
    DropOn("山田建設\\A工事");
    // No node at all gives the message asking for a proper target, without a confirmation.
    DropOn("");
    DropOn("山田建設"); // a constructor with its row, but no other reason to refuse ...
    std::vector<std::string> texts;
    for (const auto &call : ui::MsgBoxCalls())
        texts.push_back(call.text);
    EXPECT_EQ(texts[0], "Morlakeへ移動してもよろしいですか？");
    EXPECT_EQ(texts[1], "移動先が登録されていないため、写真は移動できません。");
    EXPECT_EQ(texts[2], "A工事へ移動してもよろしいですか？");
    EXPECT_EQ(texts[3], "正しい移動先を指定してください。");
    // The fifth message comes from the constructor drop, which does move P01 and P02, as the next
    // check shows.
    EXPECT_EQ(texts.size(), 5u);
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "山田建設" / Name(1)));
    // ... while one photograph of the ledger stops the whole drop.
    Click("山田建設\\A工事");
    ui::ClearMsgBoxCalls();
    Select({0, 2});
    DropOn("山田建設\\B工事");
    EXPECT_EQ(ui::MsgBoxCalls().back().text, "台帳に登録された画像があります。");
    // P03 has no ledger slot yet stays too: the refusal covers the whole selection.
    EXPECT_TRUE(std::filesystem::exists(source_ / Name(3)));
}

TEST_F(MovePhotos, TheCollisionQuestionComesForAFileOrARowAndCancelKeepsThatPhotographOnly)
{
    const auto target = MakeFolder("山田建設/B工事");
    std::ofstream(target / Name(1)) << "older"; // a file without a row
    AddDetail(1, 2, Name(2), "old row");        // a row without a file
    // The test runs in two passes. First, every collision question is cancelled with P01, P02 and
    // P03 selected. Then, with P03 gone, P01 and P02 are selected again and overwriting is
    // accepted. Every other question is answered OK.
    for (int answerOverwrite : {ui::vbCancel, ui::vbOK}) {
        ui::ScopedMsgBoxResponder answers([&](const ui::MsgBoxCall &call) {
            // Only messages whose text starts with 同じファイル名 get the chosen answer; rfind at
            // position 0 is a prefix test.
            return call.text.rfind("同じファイル名", 0) == 0 ? answerOverwrite : ui::vbOK;
        });
        if (answerOverwrite == ui::vbCancel)
            Select({0, 1, 2});
        else
            Select({0, 1});
        DropOn("山田建設\\B工事");
        std::vector<std::string> titles;
        for (const auto &call : ui::MsgBoxCalls())
            if (call.text == "同じファイル名が存在します。上書きしてもよろしいですか？")
                titles.push_back(call.title);
        // The collision question carries the file name as its title. It comes for P01, whose file
        // exists in B工事 without a row, and for P02, which has only a row there.
        EXPECT_EQ(titles, (std::vector<std::string>{Name(1), Name(2)}));
        // Cancelling keeps just that photograph: in the first pass P03, which collides with
        // nothing, still moves, and in the second pass P01 moves over the old file.
        EXPECT_FALSE(std::filesystem::exists(source_ / Name(answerOverwrite == ui::vbOK ? 1 : 3)));
    }
    // The old row for P02 was replaced by the moved one, item2, and no duplicate remains.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1/1/P04.jpg/item4", "1/1/P05.jpg/item5", "1/2/P01.jpg/item1",
                                                "1/2/P02.jpg/item2", "1/2/P03.jpg/item3"}));
    // The file written as older is five bytes, so a larger size shows the photograph replaced it.
    EXPECT_GT(std::filesystem::file_size(target / Name(1)), 5u); // the photograph, not "older"
}

TEST_F(MovePhotos, APhotographWithoutItsDetailRowStopsTheDropThereAndIsNamed)
{
    // P02 keeps its file but loses its detail row.
    common.PhotoDb->Execute("delete from 写真詳細DT where ファイル名 = 'P02.jpg'");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Select({0, 1, 2});
    DropOn("山田建設\\B工事");
    // There is the confirmation, then one failure message. P01, ahead of P02, has already moved,
    // and P03, after it, stays where it is.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u);
    EXPECT_EQ(ui::MsgBoxCalls()[1].text, "P02.jpgを移動できませんでした。元の場所に残っています。\r\n"
                                         "この写真の情報（写真詳細DT）がありません。");
    const auto target = photoRoot() / "山田建設" / "B工事";
    EXPECT_TRUE(std::filesystem::exists(target / Name(1)));
    for (int kept : {2, 3}) {
        EXPECT_TRUE(std::filesystem::exists(source_ / Name(kept))) << kept;
        EXPECT_FALSE(std::filesystem::exists(target / Name(kept))) << kept;
    }
    // P02 has no row at all now, and P03 stays at 1/1.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1/1/P03.jpg/item3", "1/1/P04.jpg/item4", "1/1/P05.jpg/item5",
                                                "1/2/P01.jpg/item1"}));
}

TEST_F(MovePhotos, AChangedLedgerIsSavedOrTheDropCancelled)
{
    // The working copy now differs from the stored ledger by P02 in slot 2 and is marked unsaved.
    editor_->Pages().LedgerSlotFiles[2] = Name(2);
    editor_->Pages().LedgerDirty = 1;
    int answer = ui::vbCancel;
    ui::ScopedMsgBoxResponder answers([&](const ui::MsgBoxCall &) { return answer; });
    Select({0});
    editor_->Pages().LedgerDirty = 1;
    DropOn("山田建設\\B工事");
    // An unsaved ledger makes the drop first ask to save, with the open work's name in the title;
    // Cancel keeps it unsaved and moves nothing.
    EXPECT_EQ(ui::MsgBoxCalls().back().title, "A工事の保存");
    EXPECT_EQ(editor_->Pages().LedgerDirty, 1);
    EXPECT_TRUE(std::filesystem::exists(source_ / Name(1)));
    answer = ui::vbOK;
    // The earlier selection is still in place. With OK, the ledger is saved, slot 2 included, and
    // then P01 moves.
    DropOn("山田建設\\B工事");
    EXPECT_EQ(StoredLedger(1, 1), (std::vector<std::string>{"1:P05.jpg", "2:P02.jpg"}));
    EXPECT_FALSE(std::filesystem::exists(source_ / Name(1)));
}

TEST_F(MovePhotos, DraggingAStripPhotographOntoANodeMovesIt)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::KeyedTree *tree = editor_->Tree().TreeView1;
    QRect rect;
    // Finds the B工事 item by the key stored in its UserRole data; its rect is in viewport
    // coordinates.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toByteArray().toStdString() == "山田建設\\B工事")
            rect = tree->visualItemRect(*it);
    ASSERT_TRUE(rect.isValid());
    QWidget *from = editor_->Strip().PicGazou[1];
    // All events go to the cell, so the release point is the node's centre translated from the
    // tree viewport into the cell's coordinates by way of global coordinates.
    const QPoint target = from->mapFromGlobal(tree->viewport()->mapToGlobal(rect.center()));
    Mouse(from, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    // A small first move, 10 by 5 pixels from the press, comes before the jump to the node.
    Mouse(from, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::LeftButton);
    Mouse(from, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    Mouse(from, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ui::MsgBoxCalls().front().text, "B工事へ移動してもよろしいですか？");
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "山田建設" / "B工事" / Name(2)));
    EXPECT_FALSE(std::filesystem::exists(source_ / Name(2)));
    // Only the node the editor has open is drawn highlighted afterwards.
    EXPECT_EQ(tree->DropHighlight(), "");
    int highlighted = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        highlighted += (*it)->isSelected() || (*it)->background(0).style() != Qt::NoBrush;
    EXPECT_EQ(highlighted, 1);
}

// As the user does it on the screen: the window receives the press on a cell, the moves and the
// release over the node, and the system routes them; two photographs selected before go together.
TEST_F(MovePhotos, PhotographsDraggedOnTheScreenOntoAnotherWorksNodeMoveThere)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Cells 1 and 3, P02 and P04, are selected first. The press below lands on cell 3, which is
    // already selected, so both are kept.
    Select({1, 3});
    ui::KeyedTree *tree = editor_->Tree().TreeView1;
    QRect node;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toByteArray().toStdString() == "鈴木組\\A工事") {
            // Scrolling first makes the node's rect a visible area the release can reach.
            tree->scrollToItem(*it);
            node = tree->visualItemRect(*it);
        }
    ASSERT_TRUE(node.isValid());
    QWindow *screen = editor_->windowHandle();
    ASSERT_NE(screen, nullptr);
    QWidget *cell = editor_->Strip().PicGazou[3];
    // Both points are taken in the editor's coordinates and handed to its window.
    const QPoint from = cell->mapTo(editor_.get(), cell->rect().center());
    const QPoint to = tree->viewport()->mapTo(editor_.get(), node.center());
    // Guards that the release point is really over the tree viewport and not covered by another
    // widget.
    ASSERT_EQ(editor_->childAt(to), tree->viewport());
    QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, from);
    // Several moves, the first a few pixels from the press, carry the drag across to the node.
    QTest::mouseMove(screen, from + QPoint(8, 6));
    QTest::mouseMove(screen, (from + to) / 2);
    QTest::mouseMove(screen, to);
    QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_FALSE(ui::MsgBoxCalls().empty());
    EXPECT_EQ(ui::MsgBoxCalls().front().text, "A工事へ移動してもよろしいですか？");
    for (int i : {2, 4}) {
        EXPECT_TRUE(std::filesystem::exists(photoRoot() / "鈴木組" / "A工事" / Name(i))) << i;
        EXPECT_FALSE(std::filesystem::exists(source_ / Name(i))) << i;
    }
    // Both moved rows now have sno 2 kno 1, the other constructor's A工事.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1/1/P01.jpg/item1", "1/1/P03.jpg/item3", "1/1/P05.jpg/item5",
                                                "2/1/P02.jpg/item2", "2/1/P04.jpg/item4"}));
}

} // namespace

// The detail window's save, row by row of what the user did, and its refusals.
#include "main/intake/DetailPreserve.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "tests/main/core/TestInstallation.h"
#include "tests/main/intake/DetailTestSupport.h"

#include <QImage>

namespace
{

// Each test starts from one work (constructor 7, work 3) with a folder holding P1.jpg, a detail
// row for it and ledger slot 2 naming it. Every message box is recorded in said_ and answered OK,
// so no dialog blocks and each test can compare the exact messages shown.
class DetailPreserveTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        AddConstructorRow(7, "山田建設", "やまだ");
        AddWorkRow(7, 3, "山田建設", "橋梁工事");
        work_ = MakeFolder("山田建設/橋梁工事");
        Photo("P1.jpg", Qt::red);
        // The stored second item is the plain text '2004/05/06', while Edit() shows it in display
        // form. The expectations below rely on that unedited item keeping its stored text, not the
        // display text.
        common.PhotoDb->Execute(
            "insert into 写真詳細DT values(7,3,'P1.jpg','橋','2004/05/06','','','','','','')");
        AddLedgerSlot(7, 3, 2, "P1.jpg");
        // The lambda captures this, so TearDown must clear it before the fixture is destroyed.
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            said_.push_back(call.text);
            return ui::vbOK;
        });
    }
    void TearDown() override
    {
        ui::SetMsgBoxResponder({});
        TestInstallation::TearDown();
    }
    void Photo(const std::string &name, QColor colour)
    {
        // ASSERT_TRUE inside a void helper only returns from the helper, so a failed JPEG write
        // also fails the calling test.
        QImage image(640, 480, QImage::Format_RGB888);
        image.fill(colour);
        std::string error;
        ASSERT_TRUE(imaging::SaveJpeg(image, (work_ / name).string(), error));
        // Each file is stamped 17:45 on 2004/05/06. A save that puts the file back to its day
        // moves the stamp to 00:00, so the two are easy to tell apart.
        files::setLastWriteTime(work_ / name, {{2004, 5, 6}, 17, 45, 0});
    }
    // Builds an edit that matches the stored state, with every changed flag left at its default.
    // Each test then sets only the flags and fields its case needs.
    intake::PhotoDetailEdit Edit()
    {
        intake::PhotoDetailEdit e;
        e.folder = work_;
        e.sno = 7;
        e.kno = 3;
        e.storedName = "P1.jpg";
        e.items = {"橋", "2004年5月6日", "", "", "", "", "", ""}; // item 2 shown in its display form
        e.fileName = "P1.jpg";
        e.fileDate = "2004/05/06";
        return e;
    }
    // Returns the stored items of the named row as fields joined by '|', as the expected strings
    // show.
    static std::string Row(const std::string &name) { return StoredItems(name); }
    static std::string LedgerName() { return LedgerNameAt(2); }
    text::DateTime Stamp(const std::string &name) { return files::lastWriteTime(work_ / name); }

    std::filesystem::path work_;
    std::vector<std::string> said_;
};

// With nothing flagged, the save still returns the stored name and resets the stamp from 17:45 to
// 00:00 of the stored day. The row's text is left as it was.
TEST_F(DetailPreserveTest, NothingChangedPutsTheFileAtMidnightOfItsDay)
{
    std::string saved;
    ASSERT_TRUE(intake::Detail_Preserve(Edit(), saved));
    EXPECT_EQ(saved, "P1.jpg");
    EXPECT_EQ(Stamp("P1.jpg"), (text::DateTime{{2004, 5, 6}, 0, 0, 0}));
    EXPECT_EQ(Row("P1.jpg"), "橋|2004/05/06|||||||");
}

// Only item 2 is flagged as edited. Item 1, shown as 2004年5月6日, is not flagged, so its stored
// '2004/05/06' stays. The apostrophe in the new text checks that a quote reaches the store intact.
TEST_F(DetailPreserveTest, EditedItemsAreStoredAndTheOthersKeepTheirStoredText)
{
    intake::PhotoDetailEdit e = Edit();
    e.gridChanged = true;
    e.items[2] = "it's 工種";
    e.itemEdited[2] = true;
    std::string saved;
    ASSERT_TRUE(intake::Detail_Preserve(e, saved));
    EXPECT_EQ(Row("P1.jpg"), "橋|2004/05/06|it's 工種||||||");
}

// The typed name carries spaces on both sides. The saved name is expected trimmed, and the file,
// its detail row and ledger slot 2 all follow it.
TEST_F(DetailPreserveTest, ANewNameRenamesTheFileItsDetailRowAndItsLedgerSlots)
{
    intake::PhotoDetailEdit e = Edit();
    e.gridChanged = true;
    e.fileName = "  橋脚.JPG ";
    std::string saved;
    ASSERT_TRUE(intake::Detail_Preserve(e, saved));
    EXPECT_EQ(saved, "橋脚.JPG");
    EXPECT_TRUE(std::filesystem::exists(work_ / "橋脚.JPG"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "P1.jpg"));
    EXPECT_EQ(Row("橋脚.JPG"), "橋|2004/05/06|||||||");
    EXPECT_EQ(LedgerName(), "橋脚.JPG");
}

TEST_F(DetailPreserveTest, RefusedSavesWriteNothing)
{
    Photo("P2.jpg", Qt::blue);
    const struct {
        const char *name;
        const char *item;
        const char *said;
    } cases[] = {
        {"a/b.jpg", "", "'\\''?''!'';'':''>''<''*''/''|'','を含んだファイル名は登録できません。"},
        {"a,b.jpg", "", "'\\''?''!'';'':''>''<''*''/''|'','を含んだファイル名は登録できません。"},
        {"P1.jpg", "\xF0\xA0\xAE\xB7野家", "「\xF0\xA0\xAE\xB7」(U+20BB7)は登録できない文字です。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        said_.clear();
        intake::PhotoDetailEdit e = Edit();
        e.gridChanged = true;
        e.fileName = c.name;
        // An empty item in the table means "変更" is typed instead. The first two cases therefore
        // refuse on the name alone, and the third on the item's character.
        e.items[0] = c.item[0] ? c.item : "変更";
        e.itemEdited[0] = true;
        std::string saved;
        EXPECT_FALSE(intake::Detail_Preserve(e, saved));
        // Exactly one message per refusal, and the stamp below is still 17:45: the refusal comes
        // before the file is put back to midnight.
        EXPECT_EQ(said_, std::vector<std::string>{c.said});
        EXPECT_EQ(Row("P1.jpg"), "橋|2004/05/06|||||||");
        EXPECT_EQ(Stamp("P1.jpg"), (text::DateTime{{2004, 5, 6}, 17, 45, 0}));
        EXPECT_TRUE(std::filesystem::exists(work_ / "P2.jpg"));
    }
}

// The name stays and the rest is saved: the items, and the day put back at midnight.
TEST_F(DetailPreserveTest, ANameTheFileCannotTakeIsSaidAndTheRestIsSaved)
{
    // P2.jpg is present so that "p2.JPG" meets an existing file that differs only in letter case.
    Photo("P2.jpg", Qt::blue);
    const struct {
        const char *name;
        const char *said;
    } cases[] = {
        {"P1.Jpg", "ファイル名の変更ができませんでした。"},
        {"橋脚", "ファイル名の変更ができませんでした。"},
        {"橋脚.jpeg", "ファイル名の変更ができませんでした。"},
        {"p2.JPG", "p2.JPG は既にあります。ファイル名の変更ができませんでした。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        said_.clear();
        // The stamp is reset to 17:45 every round, because the previous round's save moved it to
        // midnight.
        files::setLastWriteTime(work_ / "P1.jpg", {{2004, 5, 6}, 17, 45, 0});
        intake::PhotoDetailEdit e = Edit();
        e.gridChanged = true;
        e.fileName = c.name;
        // The item text includes the name, so each round's row differs from the last and proves
        // that this round's save happened.
        e.items[0] = std::string("変更 ") + c.name;
        e.itemEdited[0] = true;
        std::string saved;
        // The save is expected to succeed even though the rename did not. saved keeps "P1.jpg",
        // and only the rename message is shown.
        EXPECT_TRUE(intake::Detail_Preserve(e, saved));
        EXPECT_EQ(saved, "P1.jpg");
        EXPECT_EQ(said_, std::vector<std::string>{c.said});
        EXPECT_EQ(Row("P1.jpg"), std::string("変更 ") + c.name + "|2004/05/06|||||||");
        EXPECT_EQ(LedgerName(), "P1.jpg");
        EXPECT_EQ(Stamp("P1.jpg"), (text::DateTime{{2004, 5, 6}, 0, 0, 0}));
        // Exactly two files: nothing is left behind under the rejected name.
        EXPECT_EQ(files::listFiles(work_, "*").size(), 2u);
    }
}

// A file that refuses writing keeps its time: put back or typed, the date is not forced on it.
TEST_F(DetailPreserveTest, AReadOnlyPhotographKeepsItsDate)
{
    // A read-only photograph: the midnight reset must not be able to write its time.
    files::setReadOnly(work_ / "P1.jpg", true);
    intake::PhotoDetailEdit e = Edit();
    e.gridChanged = true;
    e.items[0] = "変更";
    e.itemEdited[0] = true;
    std::string saved;
    ASSERT_TRUE(intake::Detail_Preserve(e, saved));
    EXPECT_EQ(Row("P1.jpg"), "変更|2004/05/06|||||||");
    // Putting back the stored day on a read-only file is expected to be skipped silently. The
    // stamp stays 17:45 and no message is shown.
    EXPECT_EQ(Stamp("P1.jpg"), (text::DateTime{{2004, 5, 6}, 17, 45, 0}));
    EXPECT_TRUE(said_.empty());

    // A typed date on the same read-only file is reported instead: one message starting with
    // "APIエラーコード = ", with the stamp still unchanged.
    e.fileDate = "2010/01/02";
    ASSERT_TRUE(intake::Detail_Preserve(e, saved));
    EXPECT_EQ(Stamp("P1.jpg"), (text::DateTime{{2004, 5, 6}, 17, 45, 0}));
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_EQ(said_[0].rfind("APIエラーコード = ", 0), 0u) << said_[0];
    // Makes the file writable again at the end of the test.
    files::setReadOnly(work_ / "P1.jpg", false);
}

TEST_F(DetailPreserveTest, RowsThatCannotBeRenamedPutTheFileNameBack)
{
    // The trigger aborts any update of the ファイル名 column, so renaming the detail row fails.
    common.PhotoDb->Execute("create trigger refuse before update of ファイル名 on 写真詳細DT "
                            "begin select raise(abort, 'refused'); end");
    intake::PhotoDetailEdit e = Edit();
    e.gridChanged = true;
    e.fileName = "new.jpg";
    e.items[0] = "変更";
    e.itemEdited[0] = true;
    std::string saved;
    // After that failure, the file, the row and the ledger slot are all expected back at "P1.jpg",
    // with one message shown.
    EXPECT_FALSE(intake::Detail_Preserve(e, saved));
    EXPECT_EQ(said_.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(work_ / "P1.jpg"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "new.jpg"));
    EXPECT_EQ(Row("P1.jpg"), "橋|2004/05/06|||||||");
    EXPECT_EQ(LedgerName(), "P1.jpg");
}

// A new name, a new date and a new picture in one save all have to land on the renamed P9.jpg.
TEST_F(DetailPreserveTest, TheWorkingPictureAndANewDateAreWritten)
{
    intake::PhotoDetailEdit e = Edit();
    e.gridChanged = true;
    e.fileDate = "2010/01/02";
    e.fileName = "P9.jpg";
    QImage green(640, 480, QImage::Format_RGB888);
    green.fill(Qt::green);
    e.picture = green;
    e.pictureChanged = true;
    std::string saved;
    ASSERT_TRUE(intake::Detail_Preserve(e, saved));
    const QImage back = imaging::LoadForDisplay((work_ / "P9.jpg").string()).image;
    // The threshold of 200 on the green channel allows for JPEG loss on a plain green fill.
    EXPECT_GT(back.pixelColor(320, 240).green(), 200);
    EXPECT_EQ(Stamp("P9.jpg").date, (text::Date{2010, 1, 2}));

    said_.clear();
    // SetFileDate is called directly with month 13 and day 45. One message is expected asking for
    // a correct date.
    intake::SetFileDate(work_ / "P9.jpg", "2010/13/45");
    EXPECT_EQ(said_, std::vector<std::string>{"正しい日付を入力してください。"});
}

} // namespace

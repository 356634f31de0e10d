// A backup drive this user cannot write (a write-protected card, a folder of another user): the
// save is refused before it begins, saying so, instead of running row by row into failures.
#include "OperationsFixture.h"

#include "tests/support/DeniedFolder.h"

namespace
{

using UnwritableDrive = OperationsTest;

const char *const kRefused = "このドライブには保存できません(書き込み禁止)";

// Morbeck there and locked, with an earlier backup in it; or the drive itself locked, so that
// Morbeck could not be made when the window opened.
TEST_F(UnwritableDrive, TheSaveIsRefusedBeforeItBeginsAndNothingChanges)
{
    const struct {
        bool morbeckThere;
        std::vector<std::string> opening; // what opening the window says
    } cases[] = {
        {true, {}},
        {false,
         {"Morbeckフォルダがありません。新規フォルダを作成します。",
          "このドライブにはバックアップ先フォルダを作成できません"}},
    };
    Koh();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.morbeckThere ? "Morbeck locked" : "drive locked");
        delete BackupWindow();
        std::filesystem::remove_all(morbeck());
        if (c.morbeckThere) {
            std::filesystem::create_directories(morbeck());
            View(false);
            Select(*Open().Listing().SS1, {"甲"});
            ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
            delete BackupWindow();
        }
        const DeniedFolder unwritable(c.morbeckThere ? morbeck() : card(), DeniedFolder::Writing);
        SKIP_UNLESS_ENFORCED(unwritable);
        ui::ClearMsgBoxCalls();
        View(false);
        std::vector<std::string> opening = Texts();
        for (std::string &text : opening)
            text = text.substr(0, text.find('\n')); // the system's own words follow
        EXPECT_EQ(opening, c.opening);
        const State before = Everything();
        Select(*Open().Listing().SS1, {"甲"});
        EXPECT_EQ(Press("HOZON"), (std::vector<std::string>{"保存してもよろしいですか？", kRefused}));
        EXPECT_FALSE(ProgressWindow().isVisible());
        EXPECT_EQ(Everything(), before) << Differences(Everything(), before);
    }
}

} // namespace

// Ending the program unwinds the handler that ended it: its open transaction rolls back and
// nothing after the end runs, whether the handler ends the program itself or through the error
// box of an error it did not catch.
#include "tests/main/core/TestInstallation.h"

#include "platform/RunTimeError.h"

namespace
{

class EndingTheProgram : public TestInstallation
{
};

TEST_F(EndingTheProgram, AnOpenTransactionRollsBackAndTheHandlerGoesNoFurther)
{
    ui::ScopedEndProgramTestMode testMode;
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    const struct {
        const char *road;
        std::function<void()> end;
    } roads[] = {
        {"EndProgram", [] { ui::EndProgram(); }},
        {"an uncaught error", [] { throw RunTimeError(76, "パスが見つかりません。"); }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        bool wentOn = false;
        EXPECT_THROW(RunEventHandler([&] {
                         db::Transaction change(*common.PhotoDb);
                         AddConstructorRow(900, "途中", "とちゅう");
                         road.end();
                         change.Commit();
                         wentOn = true;
                     }),
                     ui::ProgramEnded);
        EXPECT_FALSE(wentOn);
        auto rs = common.PhotoDb->OpenRecordset("select count(*) as n from 管理情報MS where sno = 900");
        EXPECT_EQ(rs->Fields("n").AsLong(), 0);
    }
}

} // namespace

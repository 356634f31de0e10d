// The test seam that fails the k-th statement: every kind of statement counts, the failing one
// changes nothing, and a transaction it breaks rolls back whole.
#include "platform/db/StatementFaults.h"

#include "TempDb.h"

using namespace dbtest;

TEST_F(PhotoDbTest, TheChosenStatementFailsAndItsTransactionLeavesNothing)
{
    for (int k = 1; k <= 4; ++k) {
        database->Execute("delete from アルバムDT");
        {
            db::ScopedStatementFault fault(k);
            try {
                db::Transaction t(*database);
                database->Execute("insert into アルバムDT values(1,1,1,'a.jpg')");
                database->OpenRecordset("select * from アルバムDT")->Close();
                database->Execute("insert into アルバムDT values(1,1,2,'b.jpg')");
                t.Commit();
                ADD_FAILURE() << "no failure at " << k;
            } catch (const RunTimeError &e) {
                EXPECT_EQ(e.number, 3043);
                EXPECT_EQ(db::StatementsSoFar(), k);
            }
        }
        auto rs = database->OpenRecordset("select count(*) as n from アルバムDT");
        EXPECT_EQ(rs->Fields("n").AsLong(), 0) << k;
    }
    // Without a plan nothing fails and nothing is counted.
    database->Execute("insert into アルバムDT values(1,1,1,'a.jpg')");
    EXPECT_EQ(db::StatementsSoFar(), 0);
}

// A drive that the file layer's test seam has taken away is reported not ready by the drive layer.
#include "platform/drive/drive.h"
#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"

#include "platform/RunTimeError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

// The plan takes the card's drive away after one file operation under it. isReady is true before
// createFolder and false after it, and freeBytes must then throw 71. When faults leaves scope the
// plan ends and the drive is ready again. The table path is reset at the end so later tests get
// the default.
TEST(DriveFaults, ADriveGoneAfterKOperationsIsNotReady)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    std::filesystem::create_directories(dir / "card");
    std::ofstream(dir / "drives.ini") << "E=" << (dir / "card").string() << "\nE.type=fixed\n";
    drive::setTablePath(dir / "drives.ini");
    files::FaultPlan plan;
    plan.notReadyAfter = 1;
    plan.notReadyRoot = dir / "card";
    {
        files::ScopedFaultPlan faults(plan);
        EXPECT_TRUE(drive::isReady('E'));
        files::createFolder(dir / "card" / "Morbeck");
        EXPECT_FALSE(drive::isReady('E'));
        try {
            drive::freeBytes('E');
            ADD_FAILURE() << "free bytes of a drive that is gone";
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 71);
        }
    }
    EXPECT_TRUE(drive::isReady('E'));
    drive::setTablePath({});
}

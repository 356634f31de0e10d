// The backup drive unmounted while the backup window is open: its mount folder stays behind on
// the system disk, and the free-space box must not show that disk's free space as the drive's.
#include "OperationsFixture.h"

#include <sys/stat.h>

namespace
{

using UnmountedDrive = OperationsTest;

TEST_F(UnmountedDrive, TheFreeSpaceBoxSaysNotReadyOnceTheDriveIsGone)
{
    // The card: a file system of its own (the shared-memory one) standing at the drive's folder.
    const std::filesystem::path medium = "/dev/shm/kesmar-card-" + std::to_string(::getpid());
    struct stat here, shm;
    if (::stat(root_.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to stand for the card";
    struct RemoveMedium {
        std::filesystem::path p;
        ~RemoveMedium() { std::filesystem::remove_all(p); }
    } removeMedium{medium};
    std::filesystem::remove_all(card());
    std::filesystem::create_directories(medium / "Morbeck");
    std::filesystem::create_directory_symlink(medium, card());

    frmBck &w = Open();
    ASSERT_TRUE(w.imSpace2->text().startsWith(QString::fromUtf8(" 空き領域 ")))
        << w.imSpace2->text().toStdString();
    RefreshFreeSpace(w, 2);
    ASSERT_TRUE(w.imSpace2->text().startsWith(QString::fromUtf8(" 空き領域 ")));

    // Unmounted behind the program: an empty folder of the system disk stands at the drive's
    // place, even one that has a Morbeck of its own.
    std::filesystem::remove(card());
    std::filesystem::create_directories(morbeck());
    RefreshFreeSpace(w, 2);
    EXPECT_EQ(w.imSpace2->text().toStdString(), NotReadyFreeSpaceText);
    // The computer's own drive is still there.
    RefreshFreeSpace(w, 1);
    EXPECT_TRUE(w.imSpace1->text().startsWith(QString::fromUtf8(" 空き領域 ")));
}

} // namespace

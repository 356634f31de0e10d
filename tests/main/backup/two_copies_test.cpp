// Two copies of the program on one installation: while one replaces folders, the other refuses
// every operation that would replace folders too, and its start-up recovery leaves the first
// one's work alone. Real processes: the test forks its copies.
#include "main/backup/BackupOperations.h"
#include "main/core/InstallationLock.h"

#include "OperationsFixture.h"

#include <fcntl.h>

namespace
{

class TwoCopies : public OperationsTest
{
  protected:
    // 甲 backed up once, then changed on the computer, so that backup and restore each have
    // something to replace.
    void BackedUpThenChanged()
    {
        KohBackedUp();
        Photo("甲/現場1/P3.jpg", "new", 4);
        Photo("甲/現場1/P1.jpg", "changed", 5);
        AddDetail(7, 1, "P3.jpg");
    }

    // No hidden copy or former tree left anywhere in either tree or beside the photo root.
    void ExpectNothingHidden()
    {
        for (const auto &dir : {morbeck(), morbeck() / "甲", photoRoot(), photoRoot() / "甲", root_}) {
            if (!std::filesystem::exists(dir))
                continue;
            for (const std::string &name : files::listFolders(dir, true))
                EXPECT_FALSE(name.starts_with(".")) << (dir / name);
        }
    }

    static void WriteByte(int fd)
    {
        const char c = 'x';
        ASSERT_EQ(::write(fd, &c, 1), 1);
    }
    static bool ReadByte(int fd)
    {
        char c = 0;
        return ::read(fd, &c, 1) == 1;
    }
};

TEST_F(TwoCopies, WhileOneCopyBacksUpTheOtherRefusesEveryOperationAndChangesNothing)
{
    BackedUpThenChanged();
    Select(*Open().Listing().SS2, {"甲"});
    int paused[2], resume[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first copy stops at its closing message, its former backup still set aside.
        DB_OPEN();
        ui::ScopedMsgBoxResponder answer([&](const ui::MsgBoxCall &call) {
            if (call.text == "バックアップが完了しました。") {
                WriteByte(paused[1]);
                ReadByte(resume[0]);
            }
            return ui::vbOK;
        });
        try {
            Open().Toolbar1->Click("HOZON");
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    ASSERT_TRUE(ReadByte(paused[0]));
    const State during = Everything();

    // The second copy starts: its recovery finds the first one's work, and leaves it.
    EXPECT_FALSE(RecoverInterruptedOperations());
    EXPECT_EQ(Differences(Everything(), during), "");

    struct Case {
        const char *key;
        const char *question;
    };
    for (const Case &c :
         {Case{"HOZON", "保存してもよろしいですか？"}, Case{"INPUT", "データを読みこんでもよろしいですか？"},
          Case{"DELETE", "本当によろしいですか？"}, Case{"DELETE2", "本当によろしいですか？"}}) {
        Select(*Open().Listing().SS1, {"甲"});
        Select(*Open().Listing().SS2, {"甲"});
        const std::vector<std::string> texts = Press(c.key);
        ASSERT_GE(texts.size(), 2u) << c.key;
        EXPECT_EQ(texts[texts.size() - 2], c.question) << c.key;
        EXPECT_EQ(texts.back(), InstallationBusyMessage) << c.key;
        EXPECT_EQ(Differences(Everything(), during), "") << c.key;
    }
    ui::ClearMsgBoxCalls();
    Open();
    ReloadAllData();
    EXPECT_EQ(Texts(), std::vector<std::string>{InstallationBusyMessage});
    EXPECT_EQ(Differences(Everything(), during), "");

    WriteByte(resume[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Photos(morbeck() / "甲"), Photos(photoRoot() / "甲"));
    ExpectNothingHidden();
    // Once the first copy is done, the second may work.
    Select(*Open().Listing().SS1, {"甲"});
    EXPECT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    for (int fd : {paused[0], paused[1], resume[0], resume[1]})
        ::close(fd);
}

// Both copies start their operation at the same moment, several times over: whichever order
// the kernel gives them, each either completes or refuses, and each constructor's backup and
// photo folder end as one of the complete states.
TEST_F(TwoCopies, OperationsStartedAtOnceEndAsOneOfTheCompleteStates)
{
    BackedUpThenChanged();
    AddConstructorRow(8, "乙", "おつ");
    AddWorkRow(8, 1, "乙", "現場A");
    Photo("乙/現場A/R1.jpg", std::string(5000, 'r'), 6);
    AddDetail(8, 1, "R1.jpg");
    Open().RefreshPcSide();
    const auto computerBefore = Photos(photoRoot() / "甲");
    const auto backupBefore = Photos(morbeck() / "甲");
    ASSERT_NE(computerBefore, backupBefore);

    struct Case {
        const char *name;
        const char *first, *second;
    };
    for (const Case &c : {Case{"two backups", "HOZON", "HOZON"}, Case{"backup and restore", "HOZON", "INPUT"},
                          Case{"two restores", "INPUT", "INPUT"}}) {
        for (int round = 0; round < 4; ++round) {
            Open().RefreshBackupSide();
            Select(*Open().Listing().SS1, {"甲", "乙"});
            Select(*Open().Listing().SS2, {"甲"});
            int start[2], ready[2];
            ASSERT_EQ(::pipe(start), 0);
            ASSERT_EQ(::pipe(ready), 0);
            pid_t copies[2];
            for (int i = 0; i < 2; ++i) {
                copies[i] = ::fork();
                ASSERT_GE(copies[i], 0);
                if (copies[i] == 0) {
                    ::close(start[1]);
                    try {
                        DB_OPEN();
                        WriteByte(ready[1]);
                        // The write end closes in the parent once both copies are ready: they
                        // wake at once.
                        ReadByte(start[0]);
                        ui::ClearMsgBoxCalls();
                        Open().Toolbar1->Click(i == 0 ? c.first : c.second);
                    } catch (const RunTimeError &e) {
                        std::fprintf(stderr, "copy %d: %d %s\n", i, e.number, e.description.c_str());
                        ::_exit(3);
                    } catch (...) {
                        // Never the test's own tear-down in a copy: it would remove the installation.
                        for (const std::string &t : Texts())
                            std::fprintf(stderr, "copy %d: %s\n", i, t.c_str());
                        ::_exit(3);
                    }
                    const std::string last = Texts().empty() ? std::string() : Texts().back();
                    const int outcome =
                        last == InstallationBusyMessage                                          ? 1
                        : last == "バックアップが完了しました。" || last == "読込が完了しました" ? 0
                                                                                                 : 2;
                    if (outcome == 2)
                        for (const std::string &t : Texts())
                            std::fprintf(stderr, "copy %d: %s\n", i, t.c_str());
                    ::_exit(outcome);
                }
            }
            ::close(ready[1]);
            const bool bothReady = ReadByte(ready[0]) && ReadByte(ready[0]);
            for (const int fd : {start[0], start[1], ready[0]})
                ::close(fd);
            EXPECT_TRUE(bothReady) << c.name;
            int refused = 0;
            for (const pid_t copy : copies) {
                int status = 0;
                ASSERT_EQ(::waitpid(copy, &status, 0), copy);
                ASSERT_TRUE(WIFEXITED(status)) << c.name;
                ASSERT_LE(WEXITSTATUS(status), 1) << c.name << ": a copy neither completed nor refused";
                refused += WEXITSTATUS(status) == 1;
            }
            EXPECT_LE(refused, 1) << c.name;
            const auto backup = Photos(morbeck() / "甲");
            const auto computer = Photos(photoRoot() / "甲");
            EXPECT_TRUE(backup == computerBefore || backup == backupBefore) << c.name << " round " << round;
            EXPECT_TRUE(computer == computerBefore || computer == backupBefore)
                << c.name << " round " << round;
            if (std::filesystem::exists(morbeck() / "乙")) {
                EXPECT_EQ(Photos(morbeck() / "乙"), Photos(photoRoot() / "乙")) << c.name;
            }
            ExpectNothingHidden();
            EXPECT_FALSE(RecoverInterruptedOperations()) << c.name;
        }
    }
}

} // namespace

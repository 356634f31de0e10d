// Two offices, two installations, one backup drive: both number their first constructor 0, and
// their works of it 1, and they may name it alike. A folder the backup or the restore would replace
// that the other installation wrote, or that it finds by such a number under another name than this
// installation ever backed it up under, is replaced only when the user answers はい to the question
// naming both (and the installation that wrote it), and いいえ (the default) keeps it and goes on.
#include "main/backup/BackupOperations.h"
#include "main/backup/BackupWriter.h"

#include "OperationsFixture.h"

#include "platform/fs/ThisComputer.h"

#include <QString>
#include <QSysInfo>

#include <sstream>

namespace
{

class SharedDrive : public OperationsTest
{
  protected:
    // The other office's installation (the same one every time) backs up its constructor `sno`,
    // `constructor`, with its work 1, `work`, onto the card this installation uses, answering
    // いいえ to any question; the questions it was asked.
    std::vector<std::string> OtherOfficeBacksUp(const std::string &constructor, const std::string &work,
                                                long sno = 0)
    {
        const CommonValues here = common;
        const auto other = root_ / "other";
        std::filesystem::remove_all(other / "photo");
        std::filesystem::remove(other / "app" / "Photo.mdb");
        std::filesystem::remove(other / "app" / ".backup-names");
        std::filesystem::create_directories(other / "app");
        std::filesystem::copy_file(std::filesystem::path(KESMAR_BINARY_DIR) / "Photo.mdb",
                                   other / "app" / "Photo.mdb");
        common.AppDir = (other / "app").string();
        common.FileDir = (other / "photo").string();
        DB_OPEN();
        AddConstructorRow(sno, constructor, "よそ");
        AddWorkRow(sno, 1, constructor, work);
        std::filesystem::create_directories(other / "photo" / constructor / work);
        std::ofstream(other / "photo" / constructor / work / "S1.jpg") << "other office";
        AddDetail(sno, 1, "S1.jpg", "よその写真");
        OperationRequest request;
        request.rows = {GridRowCells{1, constructor, "", std::to_string(sno), "0"}};
        request.selectedCount = 1;
        ui::ClearMsgBoxCalls();
        EXPECT_EQ(DoBackup(request), OperationOutcome::Finished);
        std::vector<std::string> questions;
        for (const ui::MsgBoxCall &call : ui::MsgBoxCalls())
            if (call.buttons == ui::vbYesNo)
                questions.push_back(call.text);
        common.PhotoDb.reset();
        common = here;
        return questions;
    }

    // This office's constructor 0, `constructor`, with its work 1, 現場B.
    void ThisOffice(const std::string &constructor)
    {
        AddConstructorRow(0, constructor, "がいぶ");
        AddWorkRow(0, 1, constructor, "現場B");
        Photo(constructor + "/現場B/T1.jpg", "this office", 1);
        AddDetail(0, 1, "T1.jpg", "ここの写真");
    }

    // An installation as the questions name it: its computer and its program folder.
    static std::string Writer(const std::filesystem::path &app,
                              const std::string &computer = QSysInfo::machineHostName().toStdString())
    {
        return "コンピューター「" + computer + "」のフォルダ「" + app.string() + "」";
    }
    std::string OtherOffice() const { return Writer(root_ / "other" / "app"); }

    // The questions before the backup's folder `backup` is replaced by the computer's `computer`,
    // and before the computer's is replaced by the backup's, when `writer` (the other office
    // unless named) wrote it.
    std::string BackupQuestion(const std::string &backup, const std::string &computer,
                               std::string writer = {}) const
    {
        return "バックアップ先の「" + backup + "」を「" + computer +
               "」のバックアップで置き換えます。よろしいですか？\nバックアップ先の「" + backup +
               "」は、別のKesmar（" + (writer.empty() ? OtherOffice() : writer) + "）が書いたものです。";
    }
    std::string RestoreQuestion(const std::string &computer, const std::string &backup,
                                std::string writer = {}) const
    {
        return "本体の「" + computer + "」を「" + backup +
               "」のバックアップで置き換えます。よろしいですか？\nバックアップの「" + backup +
               "」は、別のKesmar（" + (writer.empty() ? OtherOffice() : writer) + "）が書いたものです。";
    }

    // The lines of a constructor's record of its writer: the installation's identity, its
    // computer's name, its program folder and its computer's key.
    std::vector<std::string> Record(const std::string &constructor) const
    {
        std::vector<std::string> lines;
        std::istringstream record(Contents(morbeck() / constructor / WriterRecordName));
        for (std::string line; std::getline(record, line);)
            lines.push_back(line);
        return lines;
    }
    // The installation a constructor's backup folder records as its writer.
    std::string RecordedWriter(const std::string &constructor) const { return Record(constructor).at(0); }
    // The identities the program folder `app` keeps, one a computer that uses it, in the order
    // they were made.
    std::vector<std::string> Identities(const std::filesystem::path &app) const
    {
        std::vector<std::string> identities;
        std::istringstream lines(Contents(app / ".installation"));
        for (std::string line; std::getline(lines, line);)
            identities.push_back(line.substr(0, line.find(' ')));
        return identities;
    }
    std::string Identity(const std::filesystem::path &app) const { return Identities(app).at(0); }

    // The program as started from the folder `app`, with its database.
    void UseProgramFolder(const std::filesystem::path &app)
    {
        common.PhotoDb.reset();
        common.AppDir = app.string();
        DB_OPEN();
    }

    // A computer named `name` whose system's machine identity is `machineId` (none when null),
    // for as long as the stand-in lives.
    std::unique_ptr<files::ScopedComputerStandIn> OnComputer(const char *machineId, const std::string &name)
    {
        const auto file = root_ / ("machine-id of " + name);
        std::filesystem::remove(file);
        if (machineId)
            std::ofstream(file) << machineId << "\n";
        return std::make_unique<files::ScopedComputerStandIn>(file, name);
    }
};

TEST_F(SharedDrive, AnotherOfficesFolderIsReplacedOnlyWhenTheUserSaysSo)
{
    struct Case {
        std::string other;    // the other office's constructor
        long otherSno;        // and its number
        bool workView;        // the row pressed on: the constructor, or its work 1
        std::string key, row; // HOZON on this office's row, INPUT on the other's
        std::string question, kept;
    };
    const std::string backupDone = "バックアップできなかったものがあります。\n";
    const std::string restoreDone = "読込できなかったもの、残したものがあります。\n";
    const Case cases[] = {
        // Another name, the same number.
        {"山田建設", 0, false, "HOZON", "外部設置建設", BackupQuestion("山田建設", "外部設置建設"),
         backupDone + "外部設置建設: バックアップ先の「山田建設」を置き換えませんでした"},
        {"山田建設", 0, true, "HOZON", "現場B", BackupQuestion("山田建設", "外部設置建設"),
         backupDone + "外部設置建設\\現場B: バックアップ先の「山田建設」を置き換えませんでした"},
        {"山田建設", 0, false, "INPUT", "山田建設", RestoreQuestion("外部設置建設", "山田建設"),
         restoreDone + "山田建設: 本体の「外部設置建設」を置き換えませんでした"},
        {"山田建設", 0, true, "INPUT", "現場A", RestoreQuestion("外部設置建設", "山田建設"),
         restoreDone + "山田建設\\現場A: 本体の「外部設置建設」を置き換えませんでした"},
        // The same name and the same number: both offices registered the same constructor first.
        {"外部設置建設", 0, false, "HOZON", "外部設置建設", BackupQuestion("外部設置建設", "外部設置建設"),
         backupDone + "外部設置建設: バックアップ先の「外部設置建設」を置き換えませんでした"},
        {"外部設置建設", 0, true, "HOZON", "現場B", BackupQuestion("外部設置建設", "外部設置建設"),
         backupDone + "外部設置建設\\現場B: バックアップ先の「外部設置建設」を置き換えませんでした"},
        {"外部設置建設", 0, false, "INPUT", "外部設置建設", RestoreQuestion("外部設置建設", "外部設置建設"),
         restoreDone + "外部設置建設: 本体の「外部設置建設」を置き換えませんでした"},
        {"外部設置建設", 0, true, "INPUT", "現場A", RestoreQuestion("外部設置建設", "外部設置建設"),
         restoreDone + "外部設置建設\\現場A: 本体の「外部設置建設」を置き換えませんでした"},
        // The same name, another number.
        {"外部設置建設", 3, false, "HOZON", "外部設置建設", BackupQuestion("外部設置建設", "外部設置建設"),
         backupDone + "外部設置建設: バックアップ先の「外部設置建設」を置き換えませんでした"},
        {"外部設置建設", 3, true, "HOZON", "現場B", BackupQuestion("外部設置建設", "外部設置建設"),
         backupDone + "外部設置建設\\現場B: バックアップ先の「外部設置建設」を置き換えませんでした"},
    };
    ThisOffice("外部設置建設");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key + " " + c.row + " of " + c.other + " " + std::to_string(c.otherSno));
        std::filesystem::remove_all(morbeck());
        std::filesystem::create_directories(morbeck());
        OtherOfficeBacksUp(c.other, "現場A", c.otherSno);
        const State before = Everything();
        std::vector<ui::MsgBoxCall> questions;
        const std::vector<std::string> texts = PressAnswering(c.workView, c.key, c.row, ui::vbNo, questions);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, c.question);
        EXPECT_EQ(questions[0].defaultButton, ui::vbDefaultButton2);
        EXPECT_EQ(texts.back(), c.kept);
        EXPECT_EQ(Differences(Everything(), before), "");
    }

    // はい replaces the other office's backup of the same name and number, as the user asked; the
    // folder then records this installation, and the next backup asks nothing.
    std::filesystem::remove_all(morbeck());
    std::filesystem::create_directories(morbeck());
    OtherOfficeBacksUp("外部設置建設", "現場A");
    EXPECT_EQ(RecordedWriter("外部設置建設"), Identity(root_ / "other" / "app"));
    std::vector<ui::MsgBoxCall> questions;
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbYes, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(files::listFolders(morbeck()), std::vector<std::string>{"外部設置建設"});
    EXPECT_EQ(Photos(morbeck() / "外部設置建設"), Photos(photoRoot() / "外部設置建設"));
    EXPECT_EQ(RecordedWriter("外部設置建設"), Identity(root_ / "app"));
    EXPECT_NE(Identity(root_ / "app"), Identity(root_ / "other" / "app"));
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(questions.size(), 1u);
}

// A folder that records no writer was backed up before installations were told apart: it is taken
// as it always was, and the backup that replaces it records its writer, so that the other office
// is asked before it replaces it in turn, naming this installation.
TEST_F(SharedDrive, AFolderWithoutARecordIsTakenAsBeforeAndEveryBackupRecordsItsWriter)
{
    ThisOffice("外部設置建設");
    OtherOfficeBacksUp("外部設置建設", "現場A");
    std::filesystem::remove(morbeck() / "外部設置建設" / WriterRecordName);
    std::vector<ui::MsgBoxCall> questions;
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(questions.size(), 0u);
    EXPECT_EQ(RecordedWriter("外部設置建設"), Identity(root_ / "app"));
    // The restore never brings the record into the photo root.
    EXPECT_EQ(PressAnswering(false, "INPUT", "外部設置建設", ui::vbNo, questions).back(),
              "読込が完了しました");
    EXPECT_EQ(questions.size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "外部設置建設" / WriterRecordName));
    EXPECT_EQ(Photos(morbeck() / "外部設置建設"), Photos(photoRoot() / "外部設置建設"));

    const State before = Everything();
    const std::vector<std::string> asked = OtherOfficeBacksUp("外部設置建設", "現場A");
    EXPECT_EQ(asked, std::vector<std::string>{
                         "バックアップ先の「外部設置建設」を「外部設置建設」のバックアップで置き換え"
                         "ます。よろしいですか？\nバックアップ先の「外部設置建設」は、別のKesmar（" +
                         Writer(root_ / "app") + "）が書いたものです。"});
    EXPECT_EQ(Differences(Everything(), before), "");
}

// This office's own backup under a former name is its rename, on whichever of its cards it is:
// every name the office backed a constructor or a work up under is its own.
TEST_F(SharedDrive, ARenameOfThisOfficesConstructorOrWorkAsksNothing)
{
    ThisOffice("外部設置建設");
    std::vector<ui::MsgBoxCall> questions;
    const auto firstCard = [&] {
        std::filesystem::remove_all(morbeck());
        files::copyFolder(root_ / "first card", morbeck());
    };
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    files::copyFolder(morbeck(), root_ / "first card");

    std::filesystem::rename(photoRoot() / "外部設置建設", photoRoot() / "外部設置");
    std::filesystem::rename(photoRoot() / "外部設置/現場B", photoRoot() / "外部設置/第二");
    common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '外部設置' where sno = 0");
    common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '第二' where sno = 0 and kno = 1");
    EXPECT_EQ(PressAnswering(true, "HOZON", "第二", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(files::listFolders(morbeck() / "外部設置"), std::vector<std::string>{"第二"});

    firstCard();
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(files::listFolders(morbeck()), std::vector<std::string>{"外部設置"});

    firstCard();
    EXPECT_EQ(PressAnswering(false, "INPUT", "外部設置建設", ui::vbNo, questions).back(),
              "読込が完了しました");
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "外部設置建設/現場B/T1.jpg"));
    EXPECT_EQ(questions.size(), 0u);
}

// Offices set up a second computer by copying the program folder. Each computer then holds an
// installation of its own: a backup or a restore on one replaces a folder the other wrote only when
// the user says so, and the question names the computer that wrote it. A computer is told by the
// system's machine identity, or by its name where it has none; renamed, it is the same computer.
TEST_F(SharedDrive, AProgramFolderCopiedToAnotherComputerIsAnotherInstallation)
{
    struct Computer {
        const char *machineId;
        std::string name;
    };
    const struct {
        const char *what;
        Computer first, second;
        bool another;
    } cases[] = {
        {"told by machine identities",
         {"11111111111111111111111111111111", "事務所1"},
         {"22222222222222222222222222222222", "事務所2"},
         true},
        {"told by names, without machine identities", {nullptr, "事務所1"}, {nullptr, "事務所2"}, true},
        {"the same computer renamed",
         {"11111111111111111111111111111111", "事務所1"},
         {"11111111111111111111111111111111", "本社"},
         false},
    };
    ThisOffice("外部設置建設");
    const auto first = root_ / "app", copy = root_ / "copy";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(morbeck());
        std::filesystem::create_directories(morbeck());
        std::filesystem::remove(first / ".installation");
        std::filesystem::remove(first / ".backup-names");
        UseProgramFolder(first);
        std::vector<ui::MsgBoxCall> questions;
        {
            const auto computer = OnComputer(c.first.machineId, c.first.name);
            EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions).back(),
                      "バックアップが完了しました。");
        }
        common.PhotoDb.reset();
        std::filesystem::remove_all(copy);
        files::copyFolder(first, copy);
        UseProgramFolder(copy);
        {
            const auto computer = OnComputer(c.second.machineId, c.second.name);
            const State before = Everything();
            PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions);
            PressAnswering(false, "INPUT", "外部設置建設", ui::vbNo, questions);
            if (!c.another) {
                EXPECT_EQ(questions.size(), 0u);
                EXPECT_EQ(Identities(copy), Identities(first));
                continue;
            }
            ASSERT_EQ(questions.size(), 2u);
            EXPECT_EQ(questions[0].text,
                      BackupQuestion("外部設置建設", "外部設置建設", Writer(first, c.first.name)));
            EXPECT_EQ(questions[1].text,
                      RestoreQuestion("外部設置建設", "外部設置建設", Writer(first, c.first.name)));
            EXPECT_EQ(Differences(Everything(), before), "");
            // The copy keeps the first computer's identity, and has one of its own beside it.
            ASSERT_EQ(Identities(copy).size(), 2u);
            EXPECT_EQ(Identities(copy)[0], Identity(first));
            EXPECT_NE(Identities(copy)[1], Identity(first));
            EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbYes, questions).back(),
                      "バックアップが完了しました。");
            EXPECT_EQ(RecordedWriter("外部設置建設"), Identities(copy)[1]);
        }
        // The first computer, whose folder the copy left as it was, is asked in turn.
        UseProgramFolder(first);
        const auto computer = OnComputer(c.first.machineId, c.first.name);
        questions.clear();
        const State before = Everything();
        PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text,
                  BackupQuestion("外部設置建設", "外部設置建設", Writer(copy, c.second.name)));
        EXPECT_EQ(Differences(Everything(), before), "");
    }
}

// One program folder used from two computers: on a shared drive, or copied with settings that
// still name the first computer's folder. The folder keeps an identity for each computer, made the
// first time and never replaced, however often the two take turns: each computer's backups are its
// own, and only the other computer's ask, naming it. An identity as the release before kept it, on
// a line of its own followed by its computer's key, reads as it did.
TEST_F(SharedDrive, OneProgramFolderUsedFromTwoComputersKeepsAnIdentityForEach)
{
    ThisOffice("外部設置建設");
    AddConstructorRow(1, "内部建設", "ないぶ");
    AddWorkRow(1, 1, "内部建設", "現場C");
    Photo("内部建設/現場C/U1.jpg", "second computer", 2);
    const auto app = root_ / "app";
    const struct {
        const char *machineId;
        std::string name, own, other; // the constructor it backs up, and the other computer's
    } computers[] = {{"11111111111111111111111111111111", "事務所1", "外部設置建設", "内部建設"},
                     {"22222222222222222222222222222222", "事務所2", "内部建設", "外部設置建設"}};
    std::string kept;
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < 2; ++c) {
            const auto &self = computers[c], &peer = computers[1 - c];
            SCOPED_TRACE("round " + std::to_string(round) + " on " + self.name);
            const auto computer = OnComputer(self.machineId, self.name);
            std::vector<ui::MsgBoxCall> questions;
            EXPECT_EQ(PressAnswering(false, "HOZON", self.own, ui::vbNo, questions).back(),
                      "バックアップが完了しました。");
            EXPECT_EQ(PressAnswering(false, "INPUT", self.own, ui::vbNo, questions).back(),
                      "読込が完了しました");
            EXPECT_EQ(questions.size(), 0u);
            if (round == 0 && c == 0) {
                const std::vector<std::string> record = Record(self.own);
                std::ofstream(app / ".installation") << record.at(0) << "\n" << record.at(3) << "\n";
                continue;
            }
            const State before = Everything();
            PressAnswering(false, "HOZON", self.other, ui::vbNo, questions);
            PressAnswering(false, "INPUT", self.other, ui::vbNo, questions);
            ASSERT_EQ(questions.size(), 2u);
            EXPECT_EQ(questions[0].text, BackupQuestion(self.other, self.other, Writer(app, peer.name)));
            EXPECT_EQ(questions[1].text, RestoreQuestion(self.other, self.other, Writer(app, peer.name)));
            EXPECT_EQ(Differences(Everything(), before), "");
        }
        if (round == 0)
            kept = Contents(app / ".installation");
        EXPECT_EQ(Contents(app / ".installation"), kept);
    }
    const std::vector<std::string> identities = Identities(app);
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(RecordedWriter("外部設置建設"), identities[0]);
    EXPECT_EQ(RecordedWriter("内部建設"), identities[1]);
}

// What the release before wrote: an identity without its computer, and records that tell their
// computer by its name alone. The identity is taken for this computer's and kept, now with it; a
// record of that identity naming this computer is this installation's, and one naming another was
// written there by a copy of the program folder made before computers were told apart: it asks.
TEST_F(SharedDrive, AnIdentityWithoutItsComputerIsThisComputersAndAnOldRecordTellsItsComputerByName)
{
    const std::string identity = "0123456789abcdef0123456789abcdef";
    ThisOffice("外部設置建設");
    std::ofstream(root_ / "app" / ".installation") << identity << "\n";
    const auto computer = OnComputer("11111111111111111111111111111111", "事務所1");
    std::vector<ui::MsgBoxCall> questions;
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(Identity(root_ / "app"), identity);
    EXPECT_EQ(RecordedWriter("外部設置建設"), identity);
    const std::string rewritten = Contents(root_ / "app" / ".installation");
    EXPECT_EQ(rewritten, identity + " " + Record("外部設置建設").at(3) + "\n");

    const auto record = morbeck() / "外部設置建設" / WriterRecordName;
    std::ofstream(record) << identity << "\n事務所1\n" << (root_ / "app").string() << "\n";
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(questions.size(), 0u);
    EXPECT_EQ(Contents(root_ / "app" / ".installation"), rewritten);

    std::ofstream(record) << identity << "\n事務所2\n" << (root_ / "app").string() << "\n";
    const State before = Everything();
    PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text,
              BackupQuestion("外部設置建設", "外部設置建設", Writer(root_ / "app", "事務所2")));
    EXPECT_EQ(Differences(Everything(), before), "");
}

} // namespace

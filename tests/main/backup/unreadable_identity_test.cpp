// An installation's identity that cannot be read or made, and a writer's record on the backup
// drive that is there but cannot be read, are never taken for none. The first stops a backup or a
// restore before anything is written, with a message naming the file and what happened; the
// second is another installation's, and the user is asked. Unreadable files are made in ways that
// hold for root too, which reads whatever permissions say: a folder in the file's place, or an I/O
// error or a refused permission the file layer's fault plan injects.
#include "main/backup/BackupOperations.h"

#include "OperationsFixture.h"

#include "platform/fs/ThisComputer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace
{

class UnreadableIdentity : public OperationsTest
{
  protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        KohBackedUp();
        identity_ = Contents(identityFile());
    }

    std::filesystem::path identityFile() const { return root_ / "app" / ".installation"; }

    // The identity as the backup of 甲 left it.
    void PutIdentityBack()
    {
        std::filesystem::remove_all(identityFile());
        std::ofstream(identityFile()) << identity_;
    }

    std::string identity_;
};

TEST_F(UnreadableIdentity, AnIdentityThatCannotBeReadOrMadeStopsBackupAndRestoreBeforeAnythingIsWritten)
{
    std::unique_ptr<files::ScopedComputerStandIn> computer;
    const auto failing = [](const std::filesystem::path &p, int error = 0) {
        return files::FaultPlan{.failingPath = p, .failingPathError = error};
    };
    const struct {
        const char *what;
        std::function<void()> arrange;
        files::FaultPlan plan;
        std::filesystem::path file; // the file the message names
        int number;
        std::string words; // what happened
    } cases[] = {
        {"a folder in the identity's place",
         [&] {
             std::filesystem::remove(identityFile());
             std::filesystem::create_directory(identityFile());
         },
         {},
         identityFile(),
         75,
         "ファイルの場所にフォルダがあります。"},
        {"a file too large to be an identity",
         [&] { std::ofstream(identityFile(), std::ios::app) << std::string(1 << 20, 'x'); },
         {},
         identityFile(),
         321,
         "識別情報としては大きすぎるファイルです。"},
        {"an identity whose read is refused", [] {}, failing(identityFile(), EACCES), identityFile(), 70,
         "ファイルを読み取る権限がありません。"},
        {"an identity that cannot be read", [] {}, failing(identityFile()), identityFile(), 75,
         text::vbErrorMessage(75)},
        {"an identity that cannot be made", [&] { std::filesystem::remove(identityFile()); },
         failing(identityFile()), identityFile(), 75, text::vbErrorMessage(75)},
        {"an identity of the release before that cannot be rewritten",
         [&] {
             std::ofstream(identityFile()) << identity_.substr(0, identity_.find_first_of(" \n")) << "\n";
         },
         {.failWriteAt = 1},
         identityFile(),
         61,
         text::vbErrorMessage(61)},
        {"a machine identity that cannot be read",
         [&] {
             std::filesystem::create_directories(root_ / "machine-id");
             computer = std::make_unique<files::ScopedComputerStandIn>(root_ / "machine-id", "事務所1");
         },
         {},
         root_ / "machine-id",
         75,
         text::vbErrorMessage(75)},
    };
    for (const auto &c : cases) {
        for (const std::string key : {"HOZON", "INPUT"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + key);
            PutIdentityBack();
            computer.reset();
            c.arrange();
            const State before = Everything();
            std::vector<ui::MsgBoxCall> questions;
            std::vector<std::string> texts;
            {
                files::ScopedFaultPlan faults(c.plan);
                texts = PressAnswering(false, key, "甲", ui::vbYes, questions);
            }
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[1],
                      "このKesmarの識別情報を読み書きできないため、" +
                          std::string(key == "HOZON" ? "バックアップできません。" : "読込できません。") +
                          "\n実行時エラー " + std::to_string(c.number) + ": " + c.words + " (" +
                          c.file.string() + ")");
            EXPECT_EQ(questions.size(), 0u);
            EXPECT_FALSE(ProgressWindow().isVisible());
            EXPECT_EQ(Differences(Everything(), before), "");
        }
    }
}

// A program folder used from many computers keeps a line for each. This computer's is found among
// many others; a file without room for it stops the backup, naming that, and is left as it was
// rather than grown past what can be read back.
TEST_F(UnreadableIdentity, ALineAmongManyComputersIsFoundAndAFileWithoutRoomForOneStops)
{
    const auto others = [](int count) {
        std::string lines;
        for (int i = 0; i < count; ++i) {
            char line[80];
            std::snprintf(line, sizeof line, "%032x %032x\n", i, i + 0x100000);
            lines += line;
        }
        return lines;
    };
    std::vector<ui::MsgBoxCall> questions;
    std::ofstream(identityFile()) << others(900) << identity_;
    const std::string many = Contents(identityFile());
    EXPECT_EQ(PressAnswering(false, "HOZON", "甲", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(questions.size(), 0u);
    EXPECT_EQ(Contents(identityFile()), many);

    // 64 KiB, the most an identity file may hold, hold the lines of 992 computers and not one more.
    std::ofstream(identityFile()) << others(992);
    const std::string full = Contents(identityFile());
    const State before = Everything();
    const std::vector<std::string> texts = PressAnswering(false, "HOZON", "甲", ui::vbNo, questions);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1],
              "このKesmarの識別情報を読み書きできないため、バックアップできません。\n実行時エラー 321: "
              "このコンピューターの識別情報を書き足すと、識別情報としては大きすぎるファイルになります。 (" +
                  identityFile().string() + ")");
    EXPECT_EQ(questions.size(), 0u);
    EXPECT_EQ(Contents(identityFile()), full);
    EXPECT_EQ(Differences(Everything(), before), "");
}

// A file whose lines do not all read as identities is damaged, not absent: backup and restore stop
// before anything is written, naming the file, that it is damaged and what the user can do, and the
// file stays as it was. Line ends another editor wrote, empty lines and a last line without its line
// feed are no damage: such a file reads, and is left as it is.
TEST_F(UnreadableIdentity, ADamagedIdentityFileStopsBackupAndRestoreAndIsNeverReplaced)
{
    const std::string own = identity_; // this computer's line, as the backup of 甲 wrote it
    const std::string other = std::string(32, 'a') + " " + std::string(32, 'b');
    std::string random(300, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 151 + 7) % 256);
    std::string withNul = own;
    withNul[5] = '\0';
    std::string shouted = own;
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                   [](char c) { return char(std::toupper(c)); });
    const auto crlf = [](std::string lines) {
        for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 2)
            lines.insert(at, 1, '\r');
        return lines;
    };
    const struct {
        const char *what;
        std::string bytes;
        bool reads;
    } cases[] = {
        {"300 random bytes", random, false},
        {"a file cut inside its first line", (other + "\n" + own).substr(0, 10), false},
        {"a cut last line after whole lines", other + "\n" + own.substr(0, 40), false},
        {"a line of another length", std::string(31, 'c') + " " + std::string(32, 'd') + "\n" + own, false},
        {"NUL bytes in a line", withNul, false},
        {"capital letters in a line", other + "\n" + shouted, false},
        {"no line at all", "", false},
        {"only empty lines", "\n\r\n\n", false},
        {"CR LF line ends of another editor", crlf(other + "\n" + own), true},
        {"empty lines between whole ones", "\n" + other + "\n\n" + own + "\n", true},
        {"a whole last line without its line feed", other + "\n" + own.substr(0, own.size() - 1), true},
    };
    for (const auto &c : cases) {
        for (const std::string key : {"HOZON", "INPUT"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + key);
            std::filesystem::remove_all(identityFile());
            std::ofstream(identityFile(), std::ios::binary) << c.bytes;
            const State before = Everything();
            std::vector<ui::MsgBoxCall> questions;
            const std::vector<std::string> texts = PressAnswering(false, key, "甲", ui::vbNo, questions);
            EXPECT_EQ(questions.size(), 0u);
            if (c.reads) {
                EXPECT_EQ(texts.back(),
                          key == "HOZON" ? "バックアップが完了しました。" : "読込が完了しました");
                EXPECT_EQ(Contents(identityFile()), c.bytes);
                continue;
            }
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(
                texts[1],
                "このKesmarの識別情報を読み書きできないため、" +
                    std::string(key == "HOZON" ? "バックアップできません。" : "読込できません。") +
                    "\n実行時エラー 321: 識別情報のファイルが壊れています。以前の写しがあれば、このファイル"
                    "をその写しで置き換えてください。写しがなければ、このファイルを削除するとこのKesmarの識"
                    "別情報が作り直されます(これまでのバックアップは、置き換える前に確認されます)。 (" +
                    identityFile().string() + ")");
            EXPECT_FALSE(ProgressWindow().isVisible());
            EXPECT_EQ(Differences(Everything(), before), "");
            EXPECT_EQ(Contents(identityFile()), c.bytes);
        }
    }
}

TEST_F(UnreadableIdentity, AWritersRecordThatIsThereButCannotBeReadIsAnotherInstallations)
{
    const auto record = morbeck() / "甲" / WriterRecordName;
    files::FaultPlan failingRecord;
    failingRecord.failingPath = record;
    const struct {
        const char *what;
        bool folder; // a folder in the record's place, else the record and an I/O error reading it
    } records[] = {{"a folder in its place", true}, {"an I/O error", false}};
    const struct {
        std::string key;
        bool workView;
        std::string row, question, kept;
    } presses[] = {
        {"HOZON", false, "甲",
         "バックアップ先の「甲」を「甲」のバックアップで置き換えます。よろしいですか？\nバックアップ先の「甲"
         "」"
         "は、別のKesmarが書いたものです。",
         "バックアップできなかったものがあります。\n甲: バックアップ先の「甲」を置き換えませんでした"},
        {"HOZON", true, "現場1",
         "バックアップ先の「甲」を「甲」のバックアップで置き換えます。よろしいですか？\nバックアップ先の「甲"
         "」"
         "は、別のKesmarが書いたものです。",
         "バックアップできなかったものがあります。\n甲\\現場1: バックアップ先の「甲」を置き換えませんでした"},
        {"INPUT", false, "甲",
         "本体の「甲」を「甲」のバックアップで置き換えます。よろしいですか？\nバックアップの「甲」は、別のKes"
         "m"
         "arが書いたものです。",
         "読込できなかったもの、残したものがあります。\n甲: 本体の「甲」を置き換えませんでした"},
        {"INPUT", true, "現場1",
         "本体の「甲」を「甲」のバックアップで置き換えます。よろしいですか？\nバックアップの「甲」は、別のKes"
         "m"
         "arが書いたものです。",
         "読込できなかったもの、残したものがあります。\n甲\\現場1: 本体の「甲」を置き換えませんでした"},
    };
    const std::string written = Contents(record);
    for (const auto &r : records) {
        std::filesystem::remove_all(record);
        if (r.folder)
            std::filesystem::create_directory(record);
        else
            std::ofstream(record) << written;
        for (const auto &p : presses) {
            SCOPED_TRACE(std::string(r.what) + ", " + p.key + " " + p.row);
            const State before = Everything();
            std::vector<ui::MsgBoxCall> questions;
            std::vector<std::string> texts;
            {
                files::ScopedFaultPlan faults(r.folder ? files::FaultPlan{} : failingRecord);
                texts = PressAnswering(p.workView, p.key, p.row, ui::vbNo, questions);
            }
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].text, p.question);
            EXPECT_EQ(questions[0].defaultButton, ui::vbDefaultButton2);
            EXPECT_EQ(texts.back(), p.kept);
            EXPECT_EQ(Differences(Everything(), before), "");
        }
    }
}

} // namespace

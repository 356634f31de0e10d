// The import pipeline into a work, a constructor's own folder and the unsorted box; the mends
// around clashes, refusals and the register; the source folder kept in Morlake.ini.
#include "main/intake/PhotoImport.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "tests/main/core/TestInstallation.h"
#include "tests/support/NodesInPlace.h"

#include <QBuffer>
#include <QImage>

#include <fstream>

namespace
{

// Each test starts with constructor row 7 and its work row 3 in the register, the matching work
// folder under the photo root, and an empty source folder "card". Every message box is answered
// with answer_ and its text is recorded in asked_.
class ImportTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        // The base SetUp runs first because root_, photoRoot() and common.PhotoDb all come from
        // it.
        TestInstallation::SetUp();
        source_ = root_ / "card";
        std::filesystem::create_directories(source_);
        AddConstructorRow(7, "山田建設", "やまだ");
        AddWorkRow(7, 3, "山田建設", "橋梁工事");
        std::filesystem::create_directories(photoRoot() / "山田建設" / "橋梁工事");
        // Imports never wait on a real dialog: each call's text is appended so tests can count and
        // read questions and reports. The reply is read from answer_ at call time, so a test may
        // change answer_ between imports.
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            asked_.push_back(call.text);
            return answer_;
        });
    }
    void TearDown() override
    {
        // The default responder is restored before the base teardown, so the lambda capturing this
        // is not left installed after the fixture goes.
        ui::SetMsgBoxResponder({});
        TestInstallation::TearDown();
    }
    // Writes an 80x60 picture of one colour in the given format into the source folder and sets
    // its modification time to 15:30 on the given day. Tests then check that the filed JPEG keeps
    // the day but has its time cleared to midnight.
    void Source(const std::string &name, const char *format, QColor colour, text::Date day)
    {
        QImage image(80, 60, QImage::Format_RGB888);
        image.fill(colour);
        image.save(QString::fromStdString((source_ / name).string()), format);
        files::setLastWriteTime(source_ / name, {day, 15, 30, 0});
    }
    // Returns one work's register rows as "file name|項目1", sorted by file name. One check
    // therefore covers both which photographs got rows and whether a field written earlier
    // survived.
    std::vector<std::string> Rows(long sno, long kno)
    {
        std::vector<std::string> rows;
        auto rs = common.PhotoDb->OpenRecordset(
            "select ファイル名, 項目1 from 写真詳細DT where sno = ? and kno = ? order by ファイル名",
            {sno, kno});
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back(rs->Fields("ファイル名").AsText() + "|" + rs->Fields("項目1").AsText());
        return rows;
    }
    // Requires a filed photograph to have been resized from its 80x60 source to 640x480, then
    // returns its centre pixel. For a one-colour source, that pixel shows whose picture the file
    // now holds.
    QColor Centre(const std::filesystem::path &p)
    {
        const QImage image = imaging::LoadForDisplay(p.string()).image;
        EXPECT_EQ(image.size(), QSize(640, 480)) << p;
        return image.pixelColor(320, 240);
    }

    std::filesystem::path source_;
    std::vector<std::string> asked_;
    // Yes by default, the answer under which clashing files are replaced.
    int answer_ = ui::vbYes;
};

// The target is trimmed, then split at its last backslash: " a\b\c " gives constructor "a\b" and
// work "c". A target with no backslash, or ending in one, gives an empty work.
TEST_F(ImportTest, SplitTargetFolderTakesTheLastBackslash)
{
    const struct {
        const char *target, *constructor, *work;
    } cases[] = {{"山田建設\\橋梁工事", "山田建設", "橋梁工事"},
                 {"山田建設\\", "山田建設", ""},
                 {"山田建設", "山田建設", ""},
                 {" a\\b\\c ", "a\\b", "c"}};
    for (const auto &c : cases) {
        std::string constructor, work;
        intake::SplitTargetFolder(c.target, constructor, work);
        EXPECT_EQ(constructor, c.constructor) << c.target;
        EXPECT_EQ(work, c.work) << c.target;
    }
}

// Three sources of mixed format and case are filed under lower-case ".jpg" names, each with its
// own day and a row with an empty 項目1. The BMP becomes plan.jpg with no plan.bmp left beside it,
// the RESIZE folder under app is gone afterwards, and the pointer is back to the arrow.
TEST_F(ImportTest, PhotographsAreFiledWithTheirOwnDaysAndOneRowEach)
{
    Source("IMG_0002.JPG", "JPEG", Qt::red, {2004, 5, 6});
    Source("plan.bmp", "BMP", Qt::blue, {2003, 1, 2});
    // The quote in "it's.jpg" checks that such a name is still filed and gets its row.
    Source("it's.jpg", "JPEG", Qt::green, {2005, 7, 8});
    const intake::ImportResult r = intake::ImportPhotos(
        source_.string(), {"plan.bmp", "IMG_0002.JPG", "it's.jpg"}, "山田建設\\橋梁工事");
    ASSERT_TRUE(r.filed);
    EXPECT_TRUE(asked_.empty());
    const auto work = photoRoot() / "山田建設" / "橋梁工事";
    // Rows come back sorted by name, not in the order the names were passed.
    EXPECT_EQ(Rows(7, 3), (std::vector<std::string>{"IMG_0002.jpg|", "it's.jpg|", "plan.jpg|"}));
    EXPECT_GT(Centre(work / "plan.jpg").blue(), 200);
    EXPECT_GT(Centre(work / "IMG_0002.jpg").red(), 200);
    EXPECT_EQ(files::lastWriteTime(work / "plan.jpg"), (text::DateTime{{2003, 1, 2}, 0, 0, 0}));
    EXPECT_EQ(files::lastWriteTime(work / "IMG_0002.jpg"), (text::DateTime{{2004, 5, 6}, 0, 0, 0}));
    EXPECT_EQ(files::listFiles(work, "*").size(), 3u); // no source copy beside its JPEG
    EXPECT_FALSE(std::filesystem::exists(root_ / "app" / "RESIZE"));
    EXPECT_EQ(ui::ScreenMousePointer(), ui::vbArrow);
}

// An empty work part files into the constructor's own folder under kno 0. The unsorted box,
// registered as constructor -1, also takes kno 0.
TEST_F(ImportTest, ConstructorFolderAndUnsortedBoxTakeKnoZero)
{
    AddConstructorRow(-1, "未整理BOX", "");
    Source("a.jpg", "JPEG", Qt::red, {2004, 5, 6});
    ASSERT_TRUE(intake::ImportPhotos(source_.string(), {"a.jpg"}, "山田建設\\").filed);
    EXPECT_EQ(Rows(7, 0), std::vector<std::string>{"a.jpg|"});
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "山田建設" / "a.jpg"));
    ASSERT_TRUE(intake::ImportPhotos(source_.string(), {"a.jpg"}, "未整理BOX").filed);
    EXPECT_EQ(Rows(-1, 0), std::vector<std::string>{"a.jpg|"});
}

TEST_F(ImportTest, ClashingNamesAreAskedOnceAndYesReplacesKeepingTheRow)
{
    const auto work = photoRoot() / "山田建設" / "橋梁工事";
    Source("IMG_0001.JPG", "JPEG", Qt::red, {2004, 5, 6});
    Source("IMG_0002.JPG", "JPEG", Qt::red, {2004, 5, 6});
    ASSERT_TRUE(
        intake::ImportPhotos(source_.string(), {"IMG_0001.JPG", "IMG_0002.JPG"}, "山田建設\\橋梁工事").filed);
    // 項目1 is set here so the second import can show that replacing the file keeps the existing row
    // and its field, rather than adding a row.
    common.PhotoDb->Execute("update 写真詳細DT set 項目1 = '橋脚' where ファイル名 = 'IMG_0001.jpg'");
    // A second camera's photographs of the same names.
    Source("IMG_0001.JPG", "JPEG", Qt::blue, {2010, 1, 1});
    Source("IMG_0002.JPG", "JPEG", Qt::blue, {2010, 1, 1});
    answer_ = ui::vbYes;
    ASSERT_TRUE(
        intake::ImportPhotos(source_.string(), {"IMG_0001.JPG", "IMG_0002.JPG"}, "山田建設\\橋梁工事").filed);
    // Both clashing names appear in a single question, not one question per file.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_NE(asked_[0].find("IMG_0001.jpg"), std::string::npos);
    EXPECT_NE(asked_[0].find("IMG_0002.jpg"), std::string::npos);
    EXPECT_EQ(Rows(7, 3), (std::vector<std::string>{"IMG_0001.jpg|橋脚", "IMG_0002.jpg|"}));
    EXPECT_GT(Centre(work / "IMG_0001.jpg").blue(), 200);
}

// With the answer No, the clashing photograph is filed as IMG_0001_2.jpg with a row of its own,
// while the old file keeps its red picture.
TEST_F(ImportTest, ClashingNamesAnsweredNoAreFiledUnderFreeNames)
{
    const auto work = photoRoot() / "山田建設" / "橋梁工事";
    Source("IMG_0001.JPG", "JPEG", Qt::red, {2004, 5, 6});
    ASSERT_TRUE(intake::ImportPhotos(source_.string(), {"IMG_0001.JPG"}, "山田建設\\橋梁工事").filed);
    Source("IMG_0001.JPG", "JPEG", Qt::blue, {2010, 1, 1});
    answer_ = ui::vbNo;
    const intake::ImportResult r =
        intake::ImportPhotos(source_.string(), {"IMG_0001.JPG"}, "山田建設\\橋梁工事");
    EXPECT_EQ(r.names, std::vector<std::string>{"IMG_0001_2.jpg"});
    EXPECT_EQ(Rows(7, 3), (std::vector<std::string>{"IMG_0001.jpg|", "IMG_0001_2.jpg|"}));
    EXPECT_GT(Centre(work / "IMG_0001.jpg").red(), 200);
    EXPECT_GT(Centre(work / "IMG_0001_2.jpg").blue(), 200);
}

// Roman numerals are CP932 characters in both cases, outside the alphabets whose case file names
// ignore: the file layer keeps "Ⅰ.jpg" and "ⅰ.jpg" apart, and intake files one beside the other
// without a question. Inside those alphabets both take the full-width "Ａ" and "ａ" as one name.
TEST_F(ImportTest, IntakeTakesTwoNamesAsOneExactlyWhereTheFileLayerDoes)
{
    const auto work = photoRoot() / "山田建設" / "橋梁工事";
    const struct {
        const char *present, *camera, *filed;
        bool asked;
    } cases[] = {{"ⅰ.jpg", "Ⅰ.jpg", "Ⅰ.jpg", false}, {"ａ.jpg", "Ａ.jpg", "Ａ_2.jpg", true}};
    answer_ = ui::vbNo;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.camera);
        asked_.clear();
        Source(c.present, "JPEG", Qt::red, {2004, 5, 6});
        ASSERT_TRUE(intake::ImportPhotos(source_.string(), {c.present}, "山田建設\\橋梁工事").filed);
        // The first source is removed so the card folder holds only the camera's file when the
        // second import runs.
        std::filesystem::remove(source_ / c.present);
        Source(c.camera, "JPEG", Qt::blue, {2010, 1, 1});
        // The expectation is tied to files::resolve: only a name that resolves to another existing
        // file must be treated as a clash.
        EXPECT_EQ(files::resolve(work / c.camera) != work / c.camera, c.asked);
        const intake::ImportResult r =
            intake::ImportPhotos(source_.string(), {c.camera}, "山田建設\\橋梁工事");
        EXPECT_EQ(asked_.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(r.names, std::vector<std::string>{c.filed});
        EXPECT_GT(Centre(work / c.present).red(), 200);
        EXPECT_GT(Centre(work / c.filed).blue(), 200);
    }
}

// An unreadable file is reported once by name, and the readable one is still filed with its row.
// r.names lists only the files that were filed.
TEST_F(ImportTest, BrokenFilesAreNamedAndTheRestGoOn)
{
    Source("good.jpg", "JPEG", Qt::red, {2004, 5, 6});
    std::ofstream(source_ / "broken.jpg") << "not a picture";
    answer_ = ui::vbOK;
    const intake::ImportResult r =
        intake::ImportPhotos(source_.string(), {"broken.jpg", "good.jpg"}, "山田建設\\橋梁工事");
    EXPECT_EQ(r.names, std::vector<std::string>{"good.jpg"});
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_NE(asked_[0].find("broken.jpg"), std::string::npos);
    EXPECT_EQ(Rows(7, 3), std::vector<std::string>{"good.jpg|"});
}

// A pipe where a photograph would be filed is not replaced: the photograph is named among those
// not taken in, and the others are filed.
TEST_F(ImportTest, APipeInAPhotographsPlaceIsNamedAndLeftAsItWas)
{
    const auto work = photoRoot() / "山田建設" / "橋梁工事";
    // MakePipe puts a FIFO exactly where pipe.jpg would be filed. The last check shows it is still
    // a FIFO afterwards.
    ASSERT_TRUE(MakePipe(work / "pipe.jpg"));
    Source("pipe.jpg", "JPEG", Qt::red, {2004, 5, 6});
    Source("good.jpg", "JPEG", Qt::blue, {2004, 5, 6});
    answer_ = ui::vbOK;
    const intake::ImportResult r =
        intake::ImportPhotos(source_.string(), {"pipe.jpg", "good.jpg"}, "山田建設\\橋梁工事");
    EXPECT_EQ(r.names, std::vector<std::string>{"good.jpg"});
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_NE(asked_[0].find("pipe.jpg"), std::string::npos);
    EXPECT_EQ(Rows(7, 3), std::vector<std::string>{"good.jpg|"});
    EXPECT_TRUE(std::filesystem::is_fifo(work / "pipe.jpg"));
}

// Every reason the user reads is Japanese, whatever the library that failed said.
TEST_F(ImportTest, TheReasonsForRefusedFilesAreJapanese)
{
    Source("good.jpg", "JPEG", Qt::red, {2004, 5, 6});
    std::ofstream(source_ / "text.jpg") << "not a picture";
    {
        // A JPEG is encoded in memory and only its first third is written. The file therefore
        // starts as a JPEG but is cut short, which draws the "broken image" reason rather than the
        // "unreadable format" one.
        QByteArray whole;
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        QImage image(80, 60, QImage::Format_RGB888);
        image.fill(Qt::blue);
        image.save(&buffer, "JPEG");
        std::ofstream(source_ / "cut.jpg", std::ios::binary).write(whole.constData(), whole.size() / 3);
    }
    answer_ = ui::vbOK;
    intake::ImportPhotos(source_.string(), {"cut.jpg", "good.jpg", "missing.jpg", "text.jpg"},
                         "山田建設\\橋梁工事");
    ASSERT_EQ(asked_.size(), 1u);
    // The expected text fixes the heading, one line per refused file, and their order, which
    // differs from the order the names were passed. good.jpg is absent because it was filed.
    EXPECT_EQ(asked_[0], "次の写真は取り込まれませんでした。\n"
                         "missing.jpg: ファイルが見つかりません。\n"
                         "cut.jpg: 画像が壊れています\n"
                         "text.jpg: 読み込める形式の画像ではありません");
}

// Two failures are covered: nothing in the batch converts, and the target work ない工事 has no
// register row. Each produces exactly one message and leaves no rows, and the RESIZE folder and
// the arrow pointer are both restored.
TEST_F(ImportTest, NothingConvertibleOrNoRegisterRowFilesNothingAndRemovesResize)
{
    std::ofstream(source_ / "broken.jpg") << "not a picture";
    answer_ = ui::vbOK;
    EXPECT_FALSE(intake::ImportPhotos(source_.string(), {"broken.jpg"}, "山田建設\\橋梁工事").filed);
    ASSERT_EQ(asked_.size(), 1u);
    Source("a.jpg", "JPEG", Qt::red, {2004, 5, 6});
    EXPECT_FALSE(intake::ImportPhotos(source_.string(), {"a.jpg"}, "山田建設\\ない工事").filed);
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(root_ / "app" / "RESIZE"));
    EXPECT_EQ(ui::ScreenMousePointer(), ui::vbArrow);
    auto rs = common.PhotoDb->OpenRecordset("select count(*) as n from 写真詳細DT");
    EXPECT_EQ(rs->Fields("n").AsLong(), 0);
}

// A directory symlink sits where the RESIZE working folder goes and points elsewhere. The import
// still files, and keep.txt surviving shows that cleanup did not delete through the link.
TEST_F(ImportTest, ALinkNamedResizeIsRemovedNotFollowed)
{
    const auto elsewhere = root_ / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "x";
    std::filesystem::create_directory_symlink(elsewhere, root_ / "app" / "RESIZE");
    Source("a.jpg", "JPEG", Qt::red, {2004, 5, 6});
    EXPECT_TRUE(intake::ImportPhotos(source_.string(), {"a.jpg"}, "山田建設\\橋梁工事").filed);
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "keep.txt"));
}

// The ini file is rewritten as exactly five keys in this order, with the new DatDir and without
// the extra=1 line, and common.DatDir is updated to match.
TEST_F(ImportTest, SourceFolderIsRememberedInTheIniFile)
{
    const auto ini = root_ / "app" / "Morlake.ini";
    common.BackPcDir = "C:\\back";
    files::writeLines(ini, {"AppDir=" + common.AppDir, "DatDir=/old", "FileDir=" + common.FileDir,
                            "BackDir=D:", "BackPcDir=C:\\back", "extra=1"});
    intake::RememberSourceFolder("/media/カード");
    EXPECT_EQ(files::readLines(ini),
              (std::vector<std::string>{"AppDir=" + common.AppDir, "DatDir=/media/カード",
                                        "FileDir=" + common.FileDir, "BackDir=D:", "BackPcDir=C:\\back"}));
    EXPECT_EQ(common.DatDir, "/media/カード");
    // The same folder again: untouched (an added line stays).
    files::writeLines(ini, {"AppDir=x", "DatDir=/media/カード", "extra"});
    intake::RememberSourceFolder("/media/カード");
    EXPECT_EQ(files::readLines(ini).size(), 3u);
    // A folder that CP932 cannot hold, or with a line break: said once, not written.
    intake::RememberSourceFolder("/media/\xF0\xA0\xAE\xB7");
    intake::RememberSourceFolder("/media/a\nb");
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(files::readLines(ini).size(), 3u);
    // The file is not read again: a line 2 without "=" is never looked at, and the folder is
    // compared with the DatDir the program holds.
    files::writeLines(ini, {"AppDir=x", "/media/card"});
    intake::RememberSourceFolder("/media/card");
    EXPECT_EQ(asked_.size(), 2u);
    // "/media/card" differs from the held DatDir, so the file is rewritten whole in the five-key
    // form, with DatDir second.
    EXPECT_EQ(files::readLines(ini)[1], "DatDir=/media/card");
    EXPECT_EQ(files::readLines(ini).size(), 5u);
}

} // namespace

namespace
{

// A register made before, whose name columns ignore case: the photographs still go to the row of
// the work folder of exactly that name.
TEST_F(ImportTest, WorksWhoseNamesDifferOnlyInCaseKeepTheirOwnRowsOnAnOlderDatabase)
{
    // The register's name columns ignore case here, and constructor row 7 is added to it before
    // the two works.
    MakeRegisterIgnoreCase();
    AddConstructorRow(7, "山田建設", "やまだ");
    // 現場a and 現場A are one name to the register's collation, so only an exact-name lookup sends
    // each folder's photograph to kno 4 or 5 respectively.
    AddWorkRow(7, 4, "山田建設", "現場a");
    AddWorkRow(7, 5, "山田建設", "現場A");
    const struct {
        const char *work;
        long kno;
    } cases[] = {{"現場A", 5}, {"現場a", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.work);
        std::filesystem::create_directories(photoRoot() / "山田建設" / c.work);
        // Each work gets a source named after it, so the rows of kno 4 and 5 can be told apart.
        Source(std::string(c.work) + ".jpg", "JPEG", Qt::red, {2004, 5, 6});
        ASSERT_TRUE(intake::ImportPhotos(source_.string(), {std::string(c.work) + ".jpg"},
                                         std::string("山田建設\\") + c.work)
                        .filed);
        EXPECT_EQ(Rows(7, c.kno), std::vector<std::string>{std::string(c.work) + ".jpg|"});
    }
}

} // namespace

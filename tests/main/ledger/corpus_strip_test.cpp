// Real photographs nobody here made, damaged ones too, in a work folder: every one is listed,
// the readable ones shown, the broken ones an empty cell with their name, every date as
// `date -r` gives it.
#include "EditorFixture.h"

#include <QProcess>

namespace
{

// KESMAR_CORPUS_DIR comes from the build, and the photographs are in its jpg folder.
const std::filesystem::path corpus = std::filesystem::path(KESMAR_CORPUS_DIR) / "jpg";

// Gives the file's modification day as date -r prints it, or an empty string if date fails or
// takes longer than 10 seconds.
std::string DateOf(const std::filesystem::path &file)
{
    QProcess tool;
    tool.start("date", {"-r", QString::fromStdString(file.string()), "+%Y/%m/%d"});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toStdString();
}

class CorpusStrip : public EditorTest
{
};

TEST_F(CorpusStrip, EveryCorpusPhotographIsListedShownOrNamedWithItsDate)
{
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    AddConstructorRow(1, "山田建設", "やまだ");
    AddWorkRow(1, 1, "山田建設", "A工事");
    const auto work = MakeFolder("山田建設/A工事");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        // overwrite_existing lets a copy replace a file of the same name already in the work
        // folder.
        std::filesystem::copy_file(entry.path(), work / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
        names.push_back(entry.path().filename().string());
    }
    frmKesmarDat &editor = Open("山田建設");
    Click("山田建設\\A工事");
    ASSERT_EQ(editor.Strip().filGazou.ListCount(), static_cast<long>(names.size()));

    std::size_t seen = 0;
    // The strip shows ten cells a page: each pass checks the page number and compares its cells in
    // order with the listed files, then CmdGazouUp moves on to the next page.
    for (long page = 1; seen < names.size(); ++page) {
        ASSERT_EQ(editor.Strip().StripPage, page);
        for (int c = 0; c < 10 && seen < names.size(); ++c, ++seen) {
            const std::string &name = editor_->Strip().StripFiles[c];
            SCOPED_TRACE(name);
            EXPECT_EQ(name, editor.Strip().filGazou.Files[seen]);
            // Only corrupted.jpg is expected to fail to show, and its empty cell carries its name.
            EXPECT_EQ(editor.Strip().PicGazou[c]->HasPicture(), name != "corrupted.jpg");
            if (name == "corrupted.jpg") {
                EXPECT_EQ(editor.Strip().PicGazou[c]->EmptyText().toStdString(), name);
            }
            EXPECT_EQ(Text(editor.Strip().LblGazou[c]), DateOf(work / name));
        }
        editor.Strip().CmdGazouUp->click();
    }
}

} // namespace

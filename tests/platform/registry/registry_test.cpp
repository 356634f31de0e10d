/*
 * Tests of the registry module, each run against its own file: the fixture points KESMAR_REGISTRY
 * at a file in a fresh temporary folder, and the tests write and read it through SetValue,
 * QueryString, Read, Update and DeleteTree. They cover case-blind names that keep their first
 * spelling, awkward texts that survive Serialize and Parse, whole-subtree deletes, forked writers
 * sharing one file, trust judged from the modes of the file and its folder, and refusals on
 * damaged or read-only files. The environment variable is the only state the tests share, and
 * TearDown clears it.
 */
#include "platform/registry/registry.h"

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using registry::Hive;

class RegistryTest : public ::testing::Test
{
  protected:
    // The variable is overwritten on every SetUp, so a test starts on its own empty file whatever
    // the test before it set.
    void SetUp() override
    {
        file_ = dir_ / "registry";
        ::setenv("KESMAR_REGISTRY", file_.c_str(), 1);
    }
    // Clearing the variable here also undoes the trust test, which points it at other files and
    // links along the way.
    void TearDown() override { ::unsetenv("KESMAR_REGISTRY"); }
    TempFolder tmp_;
    // tmp_ is declared before dir_, and members are built in that order, so dir_ reads the path of
    // a folder that already exists.
    std::filesystem::path dir_ = tmp_.path(), file_;
};

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    ASSERT_EQ(registry::SetValue(Hive::ClassesRoot, "CLSID\\{AB}\\InprocServer32", "", "/x/lib.so"),
              registry::Ok);
    // The second write names the same key in other letters; the asserts below expect one key,
    // still spelled "CLSID" as the first write spelled it.
    ASSERT_EQ(registry::SetValue(Hive::ClassesRoot, "clsid\\{ab}\\INPROCSERVER32", "ThreadingModel", "Both"),
              registry::Ok);
    EXPECT_EQ(registry::QueryString(Hive::ClassesRoot, "Clsid\\{Ab}\\inprocserver32", ""), "/x/lib.so");
    EXPECT_EQ(registry::QueryString(Hive::ClassesRoot, "CLSID\\{AB}\\InprocServer32", "threadingmodel"),
              "Both");
    const registry::Tree tree = registry::Read();
    ASSERT_EQ(tree.classesRoot.subkeys.size(), 1u);
    EXPECT_EQ(tree.classesRoot.subkeys.begin()->first, "CLSID");
    // The hives are apart: the same path below HKCU is not there.
    EXPECT_FALSE(registry::QueryString(Hive::CurrentUser, "CLSID\\{AB}\\InprocServer32", ""));
}

TEST_F(RegistryTest, AwkwardNamesAndTextsRoundTripAndNeverBecomeKeys)
{
    // Some of these texts look like section headers, assignments or line breaks to a line-based
    // reader; the key "x]=y" mixes a bracket and an equals sign in the same way.
    std::vector<std::string> texts = {
        "line\nbreak", "a=b", "]", "[HKEY_CLASSES_ROOT\\Evil]", "100%", "@", "", "日本語\r\n", "tab\there"};
    // Names a line reader could take for a comment or trim.
    texts.insert(texts.end(), {"#not a comment", ";nor this", " blanks around "});
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        // The empty text is stored under the name "empty", so it gets a slot of its own rather
        // than the empty name used for a key's own value.
        const std::string name = text.empty() ? "empty" : text;
        ASSERT_EQ(registry::SetValue(Hive::CurrentUser, "K\\" + std::string("x]=y"), name, text),
                  registry::Ok);
        EXPECT_EQ(registry::QueryString(Hive::CurrentUser, "K\\x]=y", name), text);
    }
    // 4294967295 is the largest std::uint32_t, so any narrowing or sign change on the way through
    // the file would show.
    ASSERT_EQ(registry::SetValue(Hive::CurrentUser, "K", "n", std::uint32_t{4294967295u}), registry::Ok);
    EXPECT_EQ(std::get<std::uint32_t>(*registry::QueryValue(Hive::CurrentUser, "K", "n")), 4294967295u);
    const registry::Tree tree = registry::Read();
    // None of the texts became a key: the classes hive stays empty and K keeps only its one subkey
    // "x]=y".
    EXPECT_EQ(tree.classesRoot.subkeys.size(), 0u);
    ASSERT_EQ(tree.currentUser.subkeys.size(), 1u);
    EXPECT_EQ(tree.currentUser.Find("K")->subkeys.size(), 1u);
    // Serializing, parsing that text and serializing again must give the same text, so Parse
    // accepts all that Serialize writes.
    EXPECT_EQ(registry::Serialize(tree), registry::Serialize([&] {
                  registry::Tree again;
                  EXPECT_TRUE(registry::Parse(registry::Serialize(tree), again));
                  return again;
              }()));
}

TEST_F(RegistryTest, SubtreesAreDeletedWholeAndMissingOnesReportNotFound)
{
    registry::Update([](registry::Tree &t) {
        t.classesRoot.Make("A\\B\\C").values["v"] = std::string("1");
        t.classesRoot.Make("A\\D");
        return true;
    });
    // The path in lower case still matches, and B goes with its subkey C and C's value.
    EXPECT_EQ(registry::DeleteTree(Hive::ClassesRoot, "a\\b"), registry::Ok);
    const registry::Tree tree = registry::Read();
    EXPECT_EQ(tree.classesRoot.Find("A\\B"), nullptr);
    EXPECT_NE(tree.classesRoot.Find("A\\D"), nullptr); // an empty key survives the file
    // A second delete, and a missing value in a key that exists, both report NotFound.
    EXPECT_EQ(registry::DeleteTree(Hive::ClassesRoot, "A\\B"), registry::NotFound);
    EXPECT_EQ(registry::DeleteValue(Hive::ClassesRoot, "A\\D", "none"), registry::NotFound);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoKey)
{
    constexpr int kWriters = 6, kEach = 15;
    std::vector<pid_t> children;
    // Six children each write 15 values under their own key W0 to W5, all into the one file at
    // once.
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i)
                if (registry::SetValue(Hive::CurrentUser, "W" + std::to_string(w), std::to_string(i),
                                       std::uint32_t(i)) != registry::Ok)
                    ::_exit(1);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const registry::Tree tree = registry::Read();
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(tree.currentUser.Find("W" + std::to_string(w))->values.size(), size_t(kEach));
}

// The file is trusted as a library is before it is loaded: it and everything on the way to it
// this user's or root's, and no one else able to change or swap them.
TEST_F(RegistryTest, AFileIsTrustedOnlyWhenNoOneElseCanChangeItOrItsFolders)
{
    struct Case {
        const char *what;
        mode_t folderMode, fileMode;
        bool throughLink; // the file is named by a link beside it in the folder
        bool trusted;
        const char *fault; // the entry named when it is not trusted ("folder" or "file")
    };
    // A sticky folder that everyone may write is trusted, because others there cannot remove or
    // rename a file they do not own.
    const Case cases[] = {
        {"a private file in a closed folder", 0700, 0600, false, true, ""},
        {"a file others may write", 0700, 0664, false, false, "file"},
        {"a private file in a folder everyone may write", 0777, 0600, false, false, "folder"},
        {"a private file in a sticky folder everyone may write", 01777, 0600, false, true, ""},
        {"a link in a closed folder to a private file", 0700, 0600, true, true, ""},
        {"a link in a folder everyone may write", 0777, 0600, true, false, "folder"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = dir_ / ("place" + std::to_string(index++));
        std::filesystem::create_directory(folder);
        const auto file = folder / "registry";
        ::setenv("KESMAR_REGISTRY", file.c_str(), 1);
        // The file is written before its modes change, so this write is never refused by the
        // case's own modes.
        ASSERT_EQ(registry::SetValue(Hive::ClassesRoot, "K", "", "v"), registry::Ok);
        if (c.throughLink) {
            std::filesystem::create_symlink(file, folder / "link");
            ::setenv("KESMAR_REGISTRY", (folder / "link").c_str(), 1);
        }
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const registry::Tree tree = registry::Read();
        EXPECT_EQ(tree.trusted, c.trusted);
        if (!c.trusted) {
            const auto atFault = std::string(c.fault) == "folder" ? folder : file;
            // rfind with position 0 checks that the distrust text begins with the path at fault.
            EXPECT_EQ(tree.distrust.rfind(atFault.string() + " may be written by others", 0), 0u)
                << tree.distrust;
        }
        // Its keys still read; only the libraries named in it are not loaded.
        EXPECT_EQ(registry::QueryString(Hive::ClassesRoot, "K", ""), "v");
        ::chmod(folder.c_str(), 0700);
    }
}

TEST_F(RegistryTest, ADamagedFileIsNeverOverwritten)
{
    {
        // A valid header followed by a line that does not parse.
        std::ofstream(file_) << "# kesmar registry 1\nnot a line\n";
    }
    registry::Status status = registry::Ok;
    // Reading a damaged file reports WriteFault, and the SetValue below is refused the same way.
    registry::Read(&status);
    EXPECT_EQ(status, registry::WriteFault);
    EXPECT_EQ(registry::SetValue(Hive::ClassesRoot, "K", "", "v"), registry::WriteFault);
    std::ifstream in(file_);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The file is left byte for byte as it was.
    EXPECT_EQ(all, "# kesmar registry 1\nnot a line\n");
}

TEST_F(RegistryTest, AReadOnlyFileRefusesWrites)
{
    registry::SetValue(Hive::ClassesRoot, "K", "", "v");
    ::chmod(file_.c_str(), 0400);
    // Processes that ignore file modes can still write the file, so the case cannot be met and the
    // test is skipped.
    if (::access(file_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with privileges that ignore file modes";
    EXPECT_FALSE(registry::Writable());
    EXPECT_EQ(registry::SetValue(Hive::ClassesRoot, "K", "", "w"), registry::AccessDenied);
    // The refused write left the old value in place.
    EXPECT_EQ(registry::QueryString(Hive::ClassesRoot, "K", ""), "v");
}

} // namespace

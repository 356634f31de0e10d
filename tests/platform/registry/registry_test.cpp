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
    void SetUp() override
    {
        file_ = dir_ / "registry";
        ::setenv("KESMAR_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("KESMAR_REGISTRY"); }
    TempFolder tmp_;
    std::filesystem::path dir_ = tmp_.path(), file_;
};

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    ASSERT_EQ(registry::SetValue(Hive::ClassesRoot, "CLSID\\{AB}\\InprocServer32", "", "/x/lib.so"),
              registry::Ok);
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
    std::vector<std::string> texts = {
        "line\nbreak", "a=b", "]", "[HKEY_CLASSES_ROOT\\Evil]", "100%", "@", "", "日本語\r\n", "tab\there"};
    // Names a line reader could take for a comment or trim.
    texts.insert(texts.end(), {"#not a comment", ";nor this", " blanks around "});
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const std::string name = text.empty() ? "empty" : text;
        ASSERT_EQ(registry::SetValue(Hive::CurrentUser, "K\\" + std::string("x]=y"), name, text),
                  registry::Ok);
        EXPECT_EQ(registry::QueryString(Hive::CurrentUser, "K\\x]=y", name), text);
    }
    ASSERT_EQ(registry::SetValue(Hive::CurrentUser, "K", "n", std::uint32_t{4294967295u}), registry::Ok);
    EXPECT_EQ(std::get<std::uint32_t>(*registry::QueryValue(Hive::CurrentUser, "K", "n")), 4294967295u);
    const registry::Tree tree = registry::Read();
    EXPECT_EQ(tree.classesRoot.subkeys.size(), 0u);
    ASSERT_EQ(tree.currentUser.subkeys.size(), 1u);
    EXPECT_EQ(tree.currentUser.Find("K")->subkeys.size(), 1u);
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
    EXPECT_EQ(registry::DeleteTree(Hive::ClassesRoot, "a\\b"), registry::Ok);
    const registry::Tree tree = registry::Read();
    EXPECT_EQ(tree.classesRoot.Find("A\\B"), nullptr);
    EXPECT_NE(tree.classesRoot.Find("A\\D"), nullptr); // an empty key survives the file
    EXPECT_EQ(registry::DeleteTree(Hive::ClassesRoot, "A\\B"), registry::NotFound);
    EXPECT_EQ(registry::DeleteValue(Hive::ClassesRoot, "A\\D", "none"), registry::NotFound);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoKey)
{
    constexpr int kWriters = 6, kEach = 15;
    std::vector<pid_t> children;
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

TEST_F(RegistryTest, OnlyAPrivateFileOfThisUserIsTrusted)
{
    registry::SetValue(Hive::ClassesRoot, "K", "", "v");
    EXPECT_TRUE(registry::Read().trusted);
    ::chmod(file_.c_str(), 0664);
    EXPECT_FALSE(registry::Read().trusted);
    ::chmod(file_.c_str(), 0600);
    const auto link = dir_ / "link";
    std::filesystem::create_symlink(file_, link);
    ::setenv("KESMAR_REGISTRY", link.c_str(), 1);
    EXPECT_FALSE(registry::Read().trusted);
    EXPECT_EQ(registry::QueryString(Hive::ClassesRoot, "K", ""), "v");
}

TEST_F(RegistryTest, ADamagedFileIsNeverOverwritten)
{
    {
        std::ofstream(file_) << "# kesmar registry 1\nnot a line\n";
    }
    registry::Status status = registry::Ok;
    registry::Read(&status);
    EXPECT_EQ(status, registry::WriteFault);
    EXPECT_EQ(registry::SetValue(Hive::ClassesRoot, "K", "", "v"), registry::WriteFault);
    std::ifstream in(file_);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "# kesmar registry 1\nnot a line\n");
}

TEST_F(RegistryTest, AReadOnlyFileRefusesWrites)
{
    registry::SetValue(Hive::ClassesRoot, "K", "", "v");
    ::chmod(file_.c_str(), 0400);
    if (::access(file_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with privileges that ignore file modes";
    EXPECT_FALSE(registry::Writable());
    EXPECT_EQ(registry::SetValue(Hive::ClassesRoot, "K", "", "w"), registry::AccessDenied);
    EXPECT_EQ(registry::QueryString(Hive::ClassesRoot, "K", ""), "v");
}

} // namespace

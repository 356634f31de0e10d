// Compound files laid out anew by our writer, read by outside programs: xlrd (its own strict
// compound-file reader) and LibreOffice must see the same workbook as in the original file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/workbook/CompoundFile.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace fs = std::filesystem;

namespace
{

const fs::path kCorpus = fs::path(KESMAR_CORPUS_DIR) / "xls";

std::string RunCommand(const std::string &command)
{
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// A python with xlrd, or empty.
std::string XlrdPython()
{
    for (const char *py : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(py) + " -c 'import xlrd' >/dev/null 2>&1").c_str()) == 0)
            return py;
    return {};
}

// Every sheet's name and cell values as xlrd reads them.
std::string XlrdDump(const std::string &python, const fs::path &file)
{
    std::string script = "import sys, xlrd\n"
                         "b = xlrd.open_workbook(sys.argv[1], on_demand=False)\n"
                         "for s in b.sheets():\n"
                         "    print('#', s.name, s.nrows, s.ncols)\n"
                         "    for r in range(s.nrows):\n"
                         "        print(repr(s.row_values(r)))\n";
    fs::path py = file.parent_path() / "dump.py";
    std::ofstream(py) << script;
    return RunCommand(python + " " + py.string() + " '" + file.string() + "' 2>&1");
}

class OutsideReadersTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!fs::is_directory(kCorpus))
            GTEST_SKIP() << "no corpus";
    }

    // A copy of a corpus file whose whole compound file our writer has laid out anew.
    fs::path Relaid(const char *name)
    {
        fs::path copy = dir / fs::path(name).filename();
        fs::copy_file(kCorpus / name, copy);
        CompoundFile f;
        EXPECT_EQ(f.Open(copy.string(), true), CfbStatus::Ok) << name;
        EXPECT_EQ(f.Commit(), CfbStatus::Ok) << name;
        return copy;
    }

    TempFolder tmp_;
    fs::path dir = tmp_.path();
};

TEST_F(OutsideReadersTest, XlrdReadsRelaidFilesAsTheOriginals)
{
    std::string python = XlrdPython();
    if (python.empty())
        GTEST_SKIP() << "xlrd not installed";
    // BIFF8 with a workbook in sectors, BIFF8 with a small workbook in the mini stream beside a
    // macro storage, BIFF5, and a file with embedded-object storages.
    for (const char *name :
         {"libxls/iris-excel-xls.xls", "poi/45761.xls", "poi/testEXCEL_95.xls", "poi/ole2-embedding.xls"}) {
        fs::path copy = Relaid(name);
        std::string original = XlrdDump(python, kCorpus / name);
        ASSERT_NE(original.find("# "), std::string::npos) << name << ": " << original;
        EXPECT_EQ(XlrdDump(python, copy), original) << name;
    }
}

TEST_F(OutsideReadersTest, LibreOfficeReadsARelaidFileAsTheOriginal)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice not installed";
    const char *name = "libxls/iris-excel-xls.xls";
    fs::path copy = Relaid(name);
    fs::path original = dir / "original";
    fs::create_directories(original);
    fs::copy_file(kCorpus / name, original / copy.filename());
    for (const fs::path &file : {copy, original / copy.filename()})
        ASSERT_TRUE(ConvertWithLibreOffice(dir, {file.string()}, "csv",
                                           {.outdir = file.parent_path().string(), .ipaFaces = false}));
    auto read = [](const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string want = read(original / "iris-excel-xls.csv");
    ASSERT_FALSE(want.empty()) << "LibreOffice converted nothing";
    EXPECT_EQ(read(dir / "iris-excel-xls.csv"), want);
}

} // namespace
} // namespace KESMAR_UNITY_ID

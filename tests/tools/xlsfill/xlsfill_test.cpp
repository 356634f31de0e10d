/*
 * Runs RunXlsFill on the repository's ledger template inside a temporary folder. A fill with a
 * plain text and a formula must succeed and write its output. Each refusal must report the
 * expected engine code in its message and leave no output file. Writing over the input under
 * another spelling of its path must be refused without changing it, and XlsFillExitStatus must map
 * codes to shell statuses.
 */
#include "tests/support/TempFolder.h"
#include "tools/xlsfill/XlsFill.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{

const fs::path kTemplate = fs::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls";

std::string Bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class XlsFillRun : public ::testing::Test
{
  protected:
    XlsFillResult Fill(const fs::path &input, const fs::path &output,
                       std::vector<std::pair<std::string, std::string>> values)
    {
        XlsFillRequest request;
        request.input = input.string();
        request.output = output.string();
        request.values = std::move(values);
        return RunXlsFill(request);
    }

    TempFolder tmp_;
    // Declared after tmp_, so it is initialized after the folder exists and can take its path.
    fs::path dir_ = tmp_.path();
};

TEST_F(XlsFillRun, FillsTheLedgerTemplate)
{
    const fs::path out = dir_ / "out.xls";
    const auto result = Fill(kTemplate, out, {{"**sekou", "施工者名:山田建設"}, {"**shousai11", "=1+2"}});
    EXPECT_EQ(result.code, 0) << result.message;
    EXPECT_TRUE(fs::exists(out));
}

// Every refusal names its reason, gives the engine's code and leaves no output behind.
TEST_F(XlsFillRun, RefusalsLeaveNoOutput)
{
    struct Case {
        const char *what;
        fs::path input;
        std::vector<std::pair<std::string, std::string>> values;
        int code;
    };
    // The first two cases fail at opening with -1. The unknown variable gives -37 even though the
    // known one before it was put. A character with no CP932 form gives -34.
    const Case cases[] = {
        {"missing template", dir_ / "absent.xls", {}, -1},
        {"not a workbook", KESMAR_SOURCE_DIR "/main/printing/template/Morlake.fods", {}, -1},
        {"unknown variable", kTemplate, {{"**sekou", "a"}, {"**nosuchvariable", "b"}}, -37},
        {"character outside CP932", kTemplate, {{"**genba", "\xF0\x9F\x98\x80"}}, -34},
    };
    for (const auto &c : cases) {
        // Every case writes to the same path, and none may leave it behind, so a leftover from one
        // case would also fail the next.
        const fs::path out = dir_ / "out.xls";
        const auto result = Fill(c.input, out, c.values);
        EXPECT_EQ(result.code, c.code) << c.what << ": " << result.message;
        EXPECT_NE(result.message.find(std::to_string(c.code)), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST_F(XlsFillRun, RefusesToWriteOverItsInput)
{
    const fs::path copy = dir_ / "book.xls";
    fs::copy_file(kTemplate, copy);
    const std::string before = Bytes(copy);
    // The same file under another spelling of its name.
    const auto result = Fill(copy, dir_ / "." / "book.xls", {});
    // dir/./book.xls names the same file as the copy, so it must be refused and the copy's bytes
    // must match those read before.
    EXPECT_EQ(result.code, -34);
    EXPECT_EQ(Bytes(copy), before);
}

TEST(XlsFillExit, StatusCarriesTheCodeWithinTheShellRange)
{
    // Negative codes lose their sign and are capped at 125: -105 stays 105, while -5001 gives 125.
    const std::pair<int, int> cases[] = {{0, 0}, {-1, 1}, {-37, 37}, {-105, 105}, {-5001, 125}};
    for (const auto &[code, status] : cases)
        EXPECT_EQ(XlsFillExitStatus(code), status) << code;
}

} // namespace

// The user's options files are read as libcups reads them: each file's text line by line, with
// libcups's own reading (lpoptions, on the queue "PDF") beside the layer's where the queue is there;
// and the files where libcups finds them.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/print/PrintJob.h"
#include "platform/print/UserOptions.h"
#include "platform/print/print.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

namespace
{

// The options a text of "name=value ..." lines gives, each line over those before, as libcups
// parses them; only those named in `wanted`.
std::map<std::string, std::string> ParsedOptions(const std::string &lines,
                                                 const std::vector<std::string> &wanted)
{
    cups_option_t *options = nullptr;
    int count = 0;
    std::istringstream text(lines);
    for (std::string line; std::getline(text, line);)
        count = cupsParseOptions(line.c_str(), count, &options);
    std::map<std::string, std::string> found;
    for (const std::string &name : wanted)
        if (const char *value = cupsGetOption(name.c_str(), count, options))
            found[name] = value;
    cupsFreeOptions(count, options);
    return found;
}

// A file's text and the options it gives the queue PDF.
struct FileCase {
    const char *what;
    std::string text;
    std::map<std::string, std::string> options;
};

// A line of `length` bytes: "Dest PDF a=1 " and a long option of its own.
std::string LongLine(std::size_t length)
{
    const std::string start = "Dest PDF a=1 long=";
    return start + std::string(length - start.size(), 'y');
}

} // namespace

TEST(PrintUserOptions, LinesAreReadAsLibcupsReadsThem)
{
    const FileCase cases[] = {
        {"a # ends the line's options",
         "Dest PDF print-quality=5 # sides=two-sided-long-edge\n",
         {{"print-quality", "5"}}},
        {"a # inside a word", "Dest PDF a=1#2 b=3\n", {{"a", "1"}}},
        // Only the line's first # is looked at.
        {"a # a backslash quotes", "Dest PDF a=\\#1 b=2 # c=3\n", {{"a", "#1"}, {"b", "2"}, {"c", "3"}}},
        {"a quoted value with spaces", "Dest PDF a=\"x y\" b=2\n", {{"a", "x y"}, {"b", "2"}}},
        {"a # inside quotes", "Dest PDF a=\"x # y\" b=2\n", {{"a", "x"}}},
        {"a comment line", "# Dest PDF a=1\nDest PDF b=2\n", {{"b", "2"}}},
        {"lines ended by carriage returns",
         "Dest PDF a=1\rDest PDF b=2\r\nDest PDF c=3\n",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a last line with no end", "Dest PDF a=1 b=2", {{"a", "1"}, {"b", "2"}}},
        {"a NUL ends the line",
         std::string("Dest PDF a=1") + '\0' + " b=2\nDest PDF c=3\n",
         {{"a", "1"}, {"c", "3"}}},
        {"keywords and names in any case, tabs between",
         "  dest\tpdf\ta=1\nDEFAULT Pdf b=2\n",
         {{"a", "1"}, {"b", "2"}}},
        {"another queue's and an instance's lines",
         "Dest PDF-OTHER a=1\nDest PDF/draft b=2\nDest PDF c=3\n",
         {{"c", "3"}}},
        {"a keyword of its own", "Option PDF a=1\nDest PDF\n", {}},
        // What follows the first 8191 bytes of a line is read as a line of its own.
        {"a long line's end is lost", LongLine(8191) + " b=2\n", {{"a", "1"}}},
        {"a long line's end read as a line", LongLine(8191) + "Dest PDF b=2\n", {{"a", "1"}, {"b", "2"}}},
        {"a line just short enough", LongLine(8187) + " b=2\n", {{"a", "1"}, {"b", "2"}}},
    };
    const std::vector<std::string> wanted = {"a", "b", "c", "print-quality", "sides"};
    const bool libcups = !std::getenv("KESMAR_NO_PRINT_SERVICE") && QueueThere("PDF");
    const TempFolder folder;
    std::filesystem::create_directories(folder.path() / ".cups");
    std::filesystem::create_directories(folder.path() / "etc");
    const ScopedEnv home("HOME", folder.path().string());
    const ScopedEnv system("CUPS_SERVERROOT", (folder.path() / "etc").string());
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<print::detail::UserOptionsLine> lines = print::detail::UserOptionsLines(c.text);
        EXPECT_EQ(ParsedOptions(print::detail::UserOptionsOf(lines, "PDF"), wanted), c.options);
        if (!libcups)
            continue;
        std::ofstream(folder.path() / ".cups" / "lpoptions", std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(ParsedOptions(CommandOutput("lpoptions -p PDF 2>/dev/null"), wanted), c.options)
            << "as libcups reads it";
    }
}

TEST(PrintUserOptions, AreFoundWhereLibcupsFindsThem)
{
    const struct passwd *user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string own = std::string(user->pw_dir) + "/.cups/lpoptions";
    const struct {
        const char *what;
        std::optional<std::string> home, root;
        std::vector<std::string> files;
    } cases[] = {
        {"in HOME", "/home/someone", std::nullopt, {"/etc/cups/lpoptions", "/home/someone/.cups/lpoptions"}},
        {"where HOME is unset, the password file's home",
         std::nullopt,
         std::nullopt,
         {"/etc/cups/lpoptions", own}},
        {"an empty HOME is the root", "", std::nullopt, {"/etc/cups/lpoptions", "/.cups/lpoptions"}},
        {"the server root's", "/h", "/srv/cups", {"/srv/cups/lpoptions", "/h/.cups/lpoptions"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv home("HOME", c.home);
        const ScopedEnv root("CUPS_SERVERROOT", c.root);
        EXPECT_EQ(print::detail::UserOptionsFiles(), c.files);
    }
}

// An instance is one the options files name: another of the same queue is no printer, for its
// settings as for a job; the files' own instances, in either's letter case, are.
TEST(PrintUserOptions, AnInstanceNoLineNamesIsNoPrinter)
{
    if (std::getenv("KESMAR_NO_PRINT_SERVICE") || !QueueThere("PDF"))
        GTEST_SKIP() << "no cups-pdf queue";
    const TempFolder folder;
    std::filesystem::create_directories(folder.path() / ".cups");
    std::ofstream(folder.path() / ".cups" / "lpoptions") << "Dest PDF/draft media=A5\n";
    const ScopedEnv home("HOME", folder.path().string());
    const auto backend = print::NewCupsJobBackend();
    for (const auto &[printer, there] : {std::pair<std::string, bool>{"PDF/draft", true},
                                         {"pdf/DRAFT", true},
                                         {"PDF", true},
                                         {"PDF/nosuch", false},
                                         {"PDF/", false}}) {
        SCOPED_TRACE(printer);
        print::PrinterSettings settings;
        EXPECT_EQ(print::CurrentSettings(printer, settings), there);
        EXPECT_EQ(settings.paperSize == 11, there && printer != "PDF") << "the instance's own paper";
        print::JobResult opened;
        const auto job = backend->Open(printer, 300, 300, opened);
        EXPECT_EQ(job != nullptr, there) << opened.message;
        if (!there) {
            EXPECT_NE(opened.message.find("見つかりません"), std::string::npos) << opened.message;
        }
    }
}

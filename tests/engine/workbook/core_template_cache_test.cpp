// Templates kept between pages: every page is the page a fresh read of the template makes, and
// a template changed on disk, replaced or taken away is never served from what was kept.
#include "tests/engine/workbook/core_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/workbook/TemplateCache.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;
using namespace coretest;

namespace
{

const std::string kTemplate = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";

std::vector<uint8_t> Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The template with its title's first character changed (工 to 仕 in the shared strings): a file
// of the same size whose pages differ.
std::vector<uint8_t> Variant(std::vector<uint8_t> bytes)
{
    const uint8_t title[] = {0xE5, 0x5D, 0x20, 0x00, 0x8B, 0x4E}; // "工 事" in UTF-16LE
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(title), std::end(title));
    if (at != bytes.end()) {
        at[0] = 0xD5;
        at[1] = 0x4E;
    }
    return bytes;
}

} // namespace

class CoreTemplateCache : public BookTest
{
  protected:
    void SetUp() override
    {
        BookTest::SetUp();
        if (!std::filesystem::exists(kTemplate))
            GTEST_SKIP() << "template not in the checkout";
        original_ = Bytes(kTemplate);
        variant_ = Variant(original_);
        ASSERT_NE(variant_, original_);
        ForgetTemplates();
    }
    void TearDown() override
    {
        ForgetTemplates();
        SetTemplateSettleTime(std::chrono::seconds(2));
        BookTest::TearDown();
    }

    // One filled page from `tpl`: its workbook stream.
    std::vector<uint8_t> Page(const std::string &tpl, const std::string &label)
    {
        const std::string out = Path("page-" + std::to_string(pages_++) + ".xls");
        const int b = OpenBookEngine(tpl.c_str(), out.c_str());
        EXPECT_GE(b, 0) << label;
        if (b < 0)
            return {};
        EXPECT_EQ(PutVariableString(b, 0, "**genba", 0, 0, label.c_str()), 0);
        EXPECT_EQ(PutVariableLong(b, 1, "**koumoku11", 0, 0, pages_), 0);
        EXPECT_EQ(CloseBookEngine(b), 0);
        return ReadStream(out, "Workbook");
    }
    // The same page made with nothing kept, as the first page of a process is.
    std::vector<uint8_t> FreshPage(const std::vector<uint8_t> &templateBytes, const std::string &label)
    {
        const std::string tpl = Path("fresh.xls");
        Put(tpl, templateBytes);
        ForgetTemplates();
        --pages_; // the same number in the page as the page compared with
        std::vector<uint8_t> page = Page(tpl, label);
        ForgetTemplates();
        std::filesystem::remove(tpl);
        return page;
    }

    std::vector<uint8_t> original_, variant_;
    int pages_ = 0;
};

TEST_F(CoreTemplateCache, PagesFromAKeptTemplateAreThePagesOfAFreshRead)
{
    SetTemplateSettleTime(std::chrono::milliseconds(0)); // trust the file's identity at once
    const std::string tpl = Path("template.xls");
    Put(tpl, original_);
    const TemplateCacheCounts before = TemplateCacheCountsNow();
    std::vector<std::vector<uint8_t>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(Page(tpl, "Site " + std::to_string(i)));
    const TemplateCacheCounts after = TemplateCacheCountsNow();
    EXPECT_EQ(after.parsed - before.parsed, 1) << "one parse for three pages";
    EXPECT_EQ(after.read - before.read, 1) << "a settled file is not read again";
    for (int i = 2; i >= 0; --i) {
        ASSERT_FALSE(pages[size_t(i)].empty());
        pages_ = i + 1;
        EXPECT_EQ(pages[size_t(i)], FreshPage(original_, "Site " + std::to_string(i))) << i;
    }
    EXPECT_NE(pages[0], pages[1]) << "each page carries its own values";
}

// Whatever changes the template between two pages, the second page is made from the file as it
// is then, with the file's identity trusted at once or only after a while.
TEST_F(CoreTemplateCache, ATemplateChangedOnDiskIsReadAgain)
{
    struct Change {
        const char *name;
        std::function<void(const std::string &tpl, const std::vector<uint8_t> &bytes)> apply;
    };
    const Change changes[] = {
        {"rewritten in place, same size, times put back",
         [](const std::string &tpl, const std::vector<uint8_t> &bytes) {
             struct stat info {
             };
             ASSERT_EQ(::stat(tpl.c_str(), &info), 0);
             Put(tpl, bytes);
             const timespec times[2] = {info.st_atim, info.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, tpl.c_str(), times, 0), 0);
         }},
        {"replaced by another file renamed over it",
         [](const std::string &tpl, const std::vector<uint8_t> &bytes) {
             Put(tpl + ".new", bytes);
             std::filesystem::rename(tpl + ".new", tpl);
         }},
        {"grown by a trailing byte",
         [](const std::string &tpl, const std::vector<uint8_t> &bytes) {
             std::vector<uint8_t> longer = bytes;
             longer.push_back(0);
             Put(tpl, longer);
         }},
    };
    for (const int settleMs : {0, 2000}) {
        SetTemplateSettleTime(std::chrono::milliseconds(settleMs));
        for (const Change &change : changes) {
            SCOPED_TRACE(std::string(change.name) + ", settle " + std::to_string(settleMs) + " ms");
            ForgetTemplates();
            const std::string tpl = Path("template.xls");
            Put(tpl, original_);
            ASSERT_FALSE(Page(tpl, "before").empty());
            change.apply(tpl, variant_);
            const std::vector<uint8_t> changed = Bytes(tpl);
            ASSERT_NE(changed, original_);
            const std::vector<uint8_t> page = Page(tpl, "after");
            ASSERT_FALSE(page.empty());
            EXPECT_EQ(page, FreshPage(changed, "after"));
            EXPECT_NE(page, FreshPage(original_, "after")) << "the kept template was served";
        }
    }
}

TEST_F(CoreTemplateCache, TwoTemplatesInTurnEachGiveTheirOwnPages)
{
    SetTemplateSettleTime(std::chrono::milliseconds(0));
    const std::string a = Path("a.xls"), b = Path("b.xls");
    Put(a, original_);
    Put(b, variant_);
    const TemplateCacheCounts before = TemplateCacheCountsNow();
    struct Made {
        const std::vector<uint8_t> *bytes;
        int number;
        std::vector<uint8_t> page;
    };
    std::vector<Made> made;
    for (int i = 0; i < 4; ++i) {
        const bool first = i % 2 == 0;
        made.push_back({first ? &original_ : &variant_, pages_ + 1, Page(first ? a : b, "turn")});
    }
    EXPECT_EQ(TemplateCacheCountsNow().parsed - before.parsed, 2);
    for (const Made &m : made) {
        pages_ = m.number;
        EXPECT_EQ(m.page, FreshPage(*m.bytes, "turn")) << m.number;
    }
}

// A template taken away, or a folder in its place, fails the page instead of being served from
// what was kept; the output is not made.
TEST_F(CoreTemplateCache, ATemplateGoneIsNeverServedFromWhatWasKept)
{
    SetTemplateSettleTime(std::chrono::milliseconds(0));
    const std::string tpl = Path("template.xls");
    Put(tpl, original_);
    ASSERT_FALSE(Page(tpl, "kept").empty());
    std::filesystem::remove(tpl);
    const std::string out = Path("gone.xls");
    EXPECT_LT(OpenBookEngine(tpl.c_str(), out.c_str()), 0);
    std::filesystem::create_directory(tpl);
    EXPECT_LT(OpenBookEngine(tpl.c_str(), out.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The copy reaches its path only when the page is written: a file already there keeps its bytes
// while the page is open and when the page is abandoned, and is replaced whole by a written page.
TEST_F(CoreTemplateCache, AnOutputAlreadyThereStaysUntilThePageIsWritten)
{
    const std::string tpl = Path("template.xls");
    Put(tpl, original_);
    const std::string out = Path("kept.xls");
    const std::vector<uint8_t> users = {'m', 'i', 'n', 'e'};
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "written" : "abandoned");
        Put(out, users);
        const int b = OpenBookEngine(tpl.c_str(), out.c_str());
        ASSERT_GE(b, 0);
        EXPECT_EQ(Bytes(out), users);
        if (write) {
            EXPECT_EQ(CloseBookEngine(b), 0);
            EXPECT_FALSE(ReadStream(out, "Workbook").empty());
        } else {
            EXPECT_EQ(AbandonBook(b), 0);
            EXPECT_EQ(Bytes(out), users);
        }
    }
}
} // namespace KESMAR_UNITY_ID

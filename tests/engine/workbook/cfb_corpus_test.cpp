// Real workbooks from outside, good and deliberately broken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/CompoundFile.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace fs = std::filesystem;

namespace
{

// Every test in this file skips itself when this folder is missing, so a checkout without the
// corpus still passes.
const fs::path kCorpus = fs::path(KESMAR_CORPUS_DIR) / "xls";

// GTEST_SKIP returns from the test body, so this has to be the first statement of a test. The bare
// if has no braces, so nothing may follow it on the same logical line.
#define REQUIRE_CORPUS()                                                                                     \
    if (!fs::is_directory(kCorpus))                                                                          \
    GTEST_SKIP() << "no corpus at " << kCorpus

TEST(CorpusTest, WorkbookStreamsOfRealFilesAreFound)
{
    REQUIRE_CORPUS();
    // Each case pins the name the workbook stream is asked for and its exact byte size. storage
    // names a sub-storage that must also open.
    struct Case {
        const char *file;
        const char *stream;
        uint64_t size;
        const char *storage; // a sub-storage the file holds, or null
    } cases[] = {
        {"libxls/biff5-label-records.xls", "Book", 8362, nullptr},
        {"poi/testEXCEL_95.xls", "Book", 3748, nullptr},
        {"libxls/iris-excel-xls.xls", "Workbook", 13115, nullptr},
        {"poi/OddStyleRecord.xls", "Workbook", 15015, nullptr}, // stored as "WORKBOOK"
        {"poi/SimpleMacro.xls", "Workbook", 13142, "_VBA_PROJECT_CUR"},
        {"poi/ole2-embedding.xls", "Workbook", 14042, "MBD06CAB431"},
        {"poi/drawings.xls", "Workbook", 829719, nullptr},
        // A damaged summary stream does not hide the workbook.
        {"poi/61300.xls", "Workbook", 22218, nullptr},
    };
    for (const auto &c : cases) {
        CompoundFile f;
        ASSERT_EQ(f.Open((kCorpus / c.file).string(), false), CfbStatus::Ok) << c.file;
        auto root = f.Root();
        std::unique_ptr<CompoundStream> s;
        // The OddStyleRecord case asks for "Workbook" while the file stores "WORKBOOK", so this
        // passes only if stream lookup ignores case.
        ASSERT_EQ(root->OpenStream(c.stream, s), CfbStatus::Ok) << c.file;
        EXPECT_EQ(s->Size(), c.size) << c.file;
        std::vector<uint8_t> head(4);
        ASSERT_EQ(s->Read(head.data(), 4), 4u);
        // The first two bytes are taken as a little-endian 16-bit record type. It must match the
        // beginning-of-file record, whichever stream name the file uses.
        EXPECT_EQ(head[0] | (head[1] << 8), 0x0809) << c.file << ": starts with BOF";
        // The sub-storage is only opened, not walked.
        if (c.storage) {
            std::unique_ptr<CompoundStorage> sub;
            EXPECT_EQ(root->OpenStorage(c.storage, sub), CfbStatus::Ok) << c.file;
        }
    }
}

TEST(CorpusTest, BrokenAndForeignFilesAreRefused)
{
    REQUIRE_CORPUS();
    // status is what the raw compound-file parser answers. bookResult is what the workbook layer
    // answers for the same path, opened separately.
    struct Case {
        const char *file;
        CfbStatus status;
        wb::Result bookResult;
    } cases[] = {
        {"libxls/xls2csv_ole_read_MSAT_772.xls", CfbStatus::Corrupt, wb::Result::FormatError},
        {"libxls/xls2csv_ole_read_MSAT_body_637.xls", CfbStatus::Corrupt, wb::Result::FormatError},
        {"libxls/xls2csv_ole_ole2_fread_327.xls", CfbStatus::Corrupt, wb::Result::FormatError},
        {"poi/clusterfuzz-testcase-minimized-POIHSSFFuzzer-4651309315719168.xls", CfbStatus::Corrupt,
         wb::Result::FormatError},
        {"poi/testEXCEL_4.xls", CfbStatus::NotCompoundFile,
         wb::Result::FormatError}, // BIFF4, no compound file
        {"xlrd/biff4_no_format_no_window2.xls", CfbStatus::NotCompoundFile, wb::Result::FormatError},
        // The compound file is sound, its workbook stream's chain is not.
        {"poi/clusterfuzz-testcase-minimized-POIHSSFFuzzer-6537773940867072.xls", CfbStatus::Ok,
         wb::Result::NotFound},
    };
    // The last case separates the layers: the container parses with Ok, but a broken chain in the
    // workbook stream makes OpenRead answer NotFound rather than FormatError.
    for (const auto &c : cases) {
        std::string path = (kCorpus / c.file).string();
        CompoundFile f;
        EXPECT_EQ(f.Open(path, false), c.status) << c.file;
        CompoundBookFile book;
        EXPECT_EQ(book.OpenRead(path), c.bookResult) << c.file;
    }
}

// Dual-format ("97 & 5.0/95") saves: read through "Workbook", as spreadsheet programs read them.
TEST(CorpusTest, FilesHoldingBothWorkbookStreamsAreReadThroughWorkbook)
{
    REQUIRE_CORPUS();
    struct Case {
        const char *file;
        int sheets;
    } cases[] = {{"poi/ex42564-21503.xls", 1}, {"poi/SimpleWithPageBreaks.xls", 3}, {"poi/43251.xls", 1}};
    // For files that hold both the older and the BIFF8 streams, the book must pick "Workbook" and
    // mark itself biff8 == 1. sheetCount is then checked against the known sheet count.
    for (const auto &c : cases) {
        CompoundBookFile book;
        ASSERT_EQ(book.OpenRead((kCorpus / c.file).string()), wb::Result::Ok) << c.file;
        EXPECT_EQ(book.stream->Name(), "Workbook") << c.file;
        EXPECT_EQ(book.biff8, 1) << c.file;
        EXPECT_EQ(book.sheetCount, c.sheets) << c.file;
        EXPECT_EQ(book.Close(), wb::Result::Ok);
    }
}

// Every file of the corpus: open, read every stream, open as a book. Whatever the file holds,
// each step ends with a result, never a crash or a hang.
TEST(CorpusTest, EveryFileOpensOrFailsCleanly)
{
    REQUIRE_CORPUS();
    int files = 0, books = 0;
    // Walks every subfolder and counts only regular files toward files.
    for (const auto &e : fs::recursive_directory_iterator(kCorpus)) {
        if (!e.is_regular_file())
            continue;
        ++files;
        std::string path = e.path().string();
        CompoundFile f;
        if (f.Open(path, false) == CfbStatus::Ok) {
            auto root = f.Root();
            // Only the root's direct streams are read; streams inside sub-storages are not opened
            // here.
            for (const auto &el : root->Elements()) {
                if (el.type != CfbElementType::Stream)
                    continue;
                std::unique_ptr<CompoundStream> s;
                if (root->OpenStream(el.name, s) == CfbStatus::Ok) {
                    std::vector<uint8_t> all(size_t(s->Size()));
                    // Every stream that opens must read back its full declared size in one call. A
                    // shorter count means the chain ended early without being reported at open.
                    EXPECT_EQ(s->Read(all.data(), uint32_t(all.size())), all.size()) << path;
                }
            }
        }
        CompoundBookFile book;
        const wb::Result r = book.OpenRead(path);
        // Any answer outside these three counts as a failure, as does a crash or hang.
        EXPECT_TRUE(r == wb::Result::Ok || r == wb::Result::NotFound || r == wb::Result::FormatError)
            << path << " answered " << int(r);
        if (r == wb::Result::Ok) {
            ++books;
            EXPECT_GT(book.sheetCount, 0) << path;
            EXPECT_EQ(book.Close(), wb::Result::Ok) << path;
        }
    }
    EXPECT_GT(files, 200);
    // Integer thresholds. For example, with 240 files, files * 3 / 4 is 180, so at least 181 must
    // open as books with at least one sheet.
    EXPECT_GT(books, files * 3 / 4) << "most of the corpus are sound workbooks";
}

} // namespace
} // namespace KESMAR_UNITY_ID

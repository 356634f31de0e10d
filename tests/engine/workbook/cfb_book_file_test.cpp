/*
 * Tests CompoundBookFile, which keeps a book as one record stream inside a compound file built
 * with CompoundFile. Create writes a stream named for the format, with a matching root class id.
 * OpenRead finds that stream and reports its format, row limit and sheet count. OpenUpdate
 * rewrites the book stream while other streams and storages stay. ReadRecord refuses record bodies
 * that are too large or cut short. Record and Globals build raw little-endian record bytes, and
 * the fixture's MakeFile wraps them with a summary stream and a sub-storage that later checks
 * compare.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/CompoundFile.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<uint8_t>;

// Appends one record: the opcode, then the body length, each as two little-endian bytes, then the
// body; only the low 16 bits of the size are kept. Example: Record(out, 0x000A, {}) appends 0A 00
// 00 00.
void Record(Bytes &out, uint16_t opcode, const Bytes &body)
{
    out.push_back(uint8_t(opcode));
    out.push_back(uint8_t(opcode >> 8));
    out.push_back(uint8_t(body.size()));
    out.push_back(uint8_t(body.size() >> 8));
    out.insert(out.end(), body.begin(), body.end());
}

// Globals naming the given sheets (BIFF8 or BIFF5 BOUNDSHEET form), then EOF.
Bytes Globals(bool biff8, const std::vector<std::string> &sheets)
{
    Bytes out;
    // The stream opens with a 0x0809 record whose body is 16 zero bytes for BIFF8 or 8 for BIFF5.
    Record(out, 0x0809, Bytes(biff8 ? 16 : 8, 0));
    for (const auto &name : sheets) {
        // Each sheet body is six zero bytes, then the name length as one byte, then for BIFF8 one
        // more zero byte, then the name's bytes; "A" in BIFF5 gives 00 00 00 00 00 00 01 41.
        Bytes body = {0, 0, 0, 0, 0, 0, uint8_t(name.size())};
        if (biff8)
            body.push_back(0);
        body.insert(body.end(), name.begin(), name.end());
        Record(out, 0x0085, body);
    }
    // An empty 0x000A record ends the globals; these are the same four bytes the update tests
    // write.
    Record(out, 0x000A, {});
    return out;
}

class BookFileTest : public ::testing::Test
{
  protected:
    // A compound file holding the given streams, a summary stream and a sub-storage.
    std::string MakeFile(const std::string &name, const std::vector<std::pair<std::string, Bytes>> &streams)
    {
        std::string path = (dir / name).string();
        CompoundFile f;
        EXPECT_EQ(f.Create(path), CfbStatus::Ok);
        auto root = f.Root();
        // Makes and writes each stream in one step; a failed ASSERT_EQ here leaves only the
        // lambda, not MakeFile.
        auto put = [](CompoundStorage &s, const std::string &n, const Bytes &b) {
            std::unique_ptr<CompoundStream> st;
            ASSERT_EQ(s.CreateStream(n, st), CfbStatus::Ok);
            st->Write(b.data(), uint32_t(b.size()));
        };
        for (const auto &[n, b] : streams)
            put(*root, n, b);
        // The summary stream and the MBD0001 storage with its CONTENTS stream are extra content
        // that the update tests expect to survive a rewrite of the book stream.
        put(*root, "\x05SummaryInformation", Bytes(600, 0x5A));
        std::unique_ptr<CompoundStorage> sub;
        EXPECT_EQ(root->CreateStorage("MBD0001", sub), CfbStatus::Ok);
        put(*sub, "CONTENTS", Bytes(9000, 0xC3));
        // The storage and root handles are released before Commit, the order every test here
        // follows.
        sub.reset();
        root.reset();
        EXPECT_EQ(f.Commit(), CfbStatus::Ok);
        return path;
    }

    // Reads a whole stream from a file opened read-only. A missing file or stream gives an empty
    // vector, so the tests use empty() to mean the stream is gone.
    static Bytes Stream(const std::string &path, const std::string &name)
    {
        CompoundFile f;
        if (f.Open(path, false) != CfbStatus::Ok)
            return {};
        std::unique_ptr<CompoundStream> s;
        if (f.Root()->OpenStream(name, s) != CfbStatus::Ok)
            return {};
        Bytes b(size_t(s->Size()));
        s->Read(b.data(), uint32_t(b.size()));
        return b;
    }

    TempFolder tmp_;
    // dir is built from tmp_, which works only because tmp_ is declared first and members are
    // initialised in declaration order.
    fs::path dir = tmp_.path();
};

TEST_F(BookFileTest, CreateWritesTheStreamAndClassIdOfEachFormat)
{
    // The value 7 checks that any nonzero format flag acts like 1: the Workbook stream, its class
    // id and 65536 rows.
    struct Case {
        int biff8;
        const char *stream;
        const char *clsid;
    } cases[] = {{1, "Workbook", "{00020820-0000-0000-C000-000000000046}"},
                 {0, "Book", "{00020810-0000-0000-C000-000000000046}"},
                 {7, "Workbook", "{00020820-0000-0000-C000-000000000046}"}};
    for (const auto &c : cases) {
        std::string path = (dir / "new.xls").string();
        // Every case writes new.xls again; the single root element checked below shows that
        // nothing from the previous case is left.
        CompoundBookFile book;
        ASSERT_EQ(book.Create(path, c.biff8), wb::Result::Ok);
        EXPECT_TRUE(fs::exists(path)) << "the file exists from Create on";
        EXPECT_EQ(book.rowLimit, c.biff8 ? 65536 : 16384);
        // The record comes out as 09 08 02 00 01 02: the opcode and length in little-endian order,
        // then the two body bytes.
        EXPECT_EQ(book.WriteRecord(0x0809, 2, "\x01\x02"), wb::Result::Ok);
        EXPECT_EQ(book.WriteRecord(0x000A, 0, nullptr), wb::Result::Ok);
        ASSERT_EQ(book.Close(), wb::Result::Ok);
        // A second Close answers NotOpen, not Ok.
        EXPECT_EQ(book.Close(), wb::Result::NotOpen) << "nothing left to close";

        EXPECT_EQ(Stream(path, c.stream), (Bytes{0x09, 0x08, 2, 0, 1, 2, 0x0A, 0, 0, 0}));
        CompoundFile f;
        ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
        CfbClsid want{};
        ParseClsid(c.clsid, want);
        EXPECT_EQ(f.Root()->Clsid(), want);
        // Only the book stream sits under the root, so Create adds no other stream or storage.
        EXPECT_EQ(f.Root()->Elements().size(), 1u);
    }
}

TEST_F(BookFileTest, CreateFailsWhereNoFileCanBeMade)
{
    CompoundBookFile book;
    // A path under folders that do not exist gives NotFound, while a path naming an existing
    // folder gives IoError.
    EXPECT_EQ(book.Create((dir / "no" / "such" / "folder.xls").string(), 1), wb::Result::NotFound);
    EXPECT_EQ(book.Create(dir.string(), 1), wb::Result::IoError) << "a folder stands there";
    // After both failures the object is not open and refuses records with NotOpen.
    EXPECT_FALSE(book.IsOpen());
    EXPECT_EQ(book.WriteRecord(0x000A, 0, nullptr), wb::Result::NotOpen);
}

TEST_F(BookFileTest, OpenReadTellsTheFormatAndRefusesEmptyFiles)
{
    // Each case gives the streams to store, the expected result, the format flag, the row limit
    // and the sheet count; the last three are checked only when the result is Ok.
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, Bytes>> streams;
        wb::Result result;
        int biff8, rowLimit, sheets;
    } cases[] = {
        {"BIFF8", {{"Workbook", Globals(true, {"Sheet1", "Sheet2"})}}, wb::Result::Ok, 1, 65536, 2},
        {"BIFF5", {{"Book", Globals(false, {"A"})}}, wb::Result::Ok, 0, 16384, 1},
        {"stream name in other case", {{"WORKBOOK", Globals(true, {"S"})}}, wb::Result::Ok, 1, 65536, 1},
        // A dual-format save is read through its BIFF8 stream, never through "Book" instead.
        {"both streams",
         {{"Book", Globals(false, {"A"})}, {"Workbook", Globals(true, {"A", "B"})}},
         wb::Result::Ok,
         1,
         65536,
         2},
        {"both streams, no sheet in Workbook",
         {{"Book", Globals(false, {"A"})}, {"Workbook", Globals(true, {})}},
         wb::Result::NotFound,
         0,
         0,
         0},
        {"neither stream", {{"Other", Globals(true, {"A"})}}, wb::Result::NotFound, 0, 0, 0},
        {"no sheet in the globals", {{"Workbook", Globals(true, {})}}, wb::Result::NotFound, 0, 0, 0},
    };
    for (const auto &c : cases) {
        std::string path = MakeFile("read.xls", c.streams);
        CompoundBookFile book;
        // Stream lookup ignores case, so "WORKBOOK" is found. When both streams exist, the
        // Workbook stream decides, so a Workbook without sheet records gives NotFound even though
        // Book holds one. The sheet count is the number of sheet records in the globals.
        ASSERT_EQ(book.OpenRead(path), c.result) << c.what;
        if (c.result != wb::Result::Ok) {
            // A failed open leaves nothing open.
            EXPECT_FALSE(book.IsOpen()) << c.what;
            continue;
        }
        EXPECT_EQ(book.biff8, c.biff8) << c.what;
        EXPECT_EQ(book.rowLimit, c.rowLimit) << c.what;
        EXPECT_EQ(book.sheetCount, c.sheets) << c.what;
        EXPECT_EQ(book.Close(), wb::Result::Ok);
    }
    // Text that is not a compound file gives FormatError, and a missing file gives NotFound, both
    // through the same object.
    std::ofstream((dir / "plain.xls").string()) << "not a compound file at all";
    CompoundBookFile book;
    EXPECT_EQ(book.OpenRead((dir / "plain.xls").string()), wb::Result::FormatError);
    EXPECT_EQ(book.OpenRead((dir / "missing.xls").string()), wb::Result::NotFound);
}

TEST_F(BookFileTest, OpenUpdateRewritesOnlyTheWorkbookStream)
{
    std::string path = MakeFile("copy.xls", {{"Workbook", Globals(true, {"Old"})}});
    Bytes summary = Stream(path, "\x05SummaryInformation");
    {
        CompoundBookFile book;
        // Format 1 rewrites the Workbook stream; the 65536 row limit follows from the format
        // passed, as it does with Create.
        ASSERT_EQ(book.OpenUpdate(path, 1), wb::Result::Ok);
        EXPECT_EQ(book.rowLimit, 65536);
        EXPECT_EQ(book.WriteRecord(0x000A, 0, nullptr), wb::Result::Ok);
        ASSERT_EQ(book.Close(), wb::Result::Ok);
    }
    // The old globals are gone, and the stream holds only the one record written.
    EXPECT_EQ(Stream(path, "Workbook"), (Bytes{0x0A, 0, 0, 0}));
    EXPECT_EQ(Stream(path, "\x05SummaryInformation"), summary);
    CompoundFile f;
    ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
    std::unique_ptr<CompoundStorage> sub;
    ASSERT_EQ(f.Root()->OpenStorage("MBD0001", sub), CfbStatus::Ok);
    std::unique_ptr<CompoundStream> s;
    ASSERT_EQ(sub->OpenStream("CONTENTS", s), CfbStatus::Ok);
    // All 9000 bytes of the sub-storage stream are read and compared with the fill that MakeFile
    // wrote.
    Bytes contents(9000);
    EXPECT_EQ(s->Read(contents.data(), 9000), 9000u);
    EXPECT_EQ(contents, Bytes(9000, 0xC3));

    // The stream named for the other format is not there to be replaced.
    CompoundBookFile other;
    // Format 0 would rewrite "Book", which this file lacks, so OpenUpdate gives IoError; unlike
    // OpenRead, a missing file also gives IoError here.
    EXPECT_EQ(other.OpenUpdate(path, 0), wb::Result::IoError);
    EXPECT_EQ(other.OpenUpdate((dir / "missing.xls").string(), 1), wb::Result::IoError);
}

TEST_F(BookFileTest, OpenUpdateOfADualFormatCopyLeavesOnlyTheRewrittenStream)
{
    // MakeFile rebuilds dual.xls on each pass, so the second format starts from a fresh two-stream
    // file.
    for (int biff8 : {1, 0}) {
        std::string path =
            MakeFile("dual.xls", {{"Book", Globals(false, {"Old"})}, {"Workbook", Globals(true, {"Old"})}});
        Bytes summary = Stream(path, "\x05SummaryInformation");
        {
            CompoundBookFile book;
            ASSERT_EQ(book.OpenUpdate(path, biff8), wb::Result::Ok);
            EXPECT_EQ(book.WriteRecord(0x000A, 0, nullptr), wb::Result::Ok);
            ASSERT_EQ(book.Close(), wb::Result::Ok);
        }
        const std::string kept = biff8 ? "Workbook" : "Book", gone = biff8 ? "Book" : "Workbook";
        EXPECT_EQ(Stream(path, kept), (Bytes{0x0A, 0, 0, 0})) << biff8;
        // The stream of the other format is removed, so the file keeps no stale copy of the book.
        EXPECT_TRUE(Stream(path, gone).empty()) << "the stale copy of the book goes, biff8 " << biff8;
        EXPECT_EQ(Stream(path, "\x05SummaryInformation"), summary);
    }
}

TEST_F(BookFileTest, ReadRecordRefusesBodiesBeyondTheBufferAndShortBodies)
{
    Bytes globals = Globals(true, {"S"});
    // 0x2021 read little-endian is 8225, and the body really follows, so its size is the only
    // fault.
    Bytes tooLong = {0x3C, 0x00, 0x21, 0x20}; // CONTINUE claiming 8225 bytes
    tooLong.resize(tooLong.size() + 8225, 0);
    Bytes shortBody = {0x3C, 0x00, 0x10, 0x00, 1, 2, 3};
    // Each tail is one record placed after the globals. A header claiming 0x2020 = 8224 bytes with
    // no body is Truncated, so 8224 passes the size check, while 8225 with a full body is
    // TooLarge. A body claiming 16 bytes with 3 present is Truncated, and an empty EOF record is
    // Ok.
    struct Case {
        Bytes tail;
        wb::Result result;
    } cases[] = {{{0x3C, 0, 0x20, 0x20}, wb::Result::Truncated},
                 {tooLong, wb::Result::TooLarge},
                 {shortBody, wb::Result::Truncated},
                 {{0x0A, 0, 0, 0}, wb::Result::Ok}};
    for (const auto &c : cases) {
        Bytes stream = globals;
        stream.insert(stream.end(), c.tail.begin(), c.tail.end());
        std::string path = MakeFile("records.xls", {{"Workbook", stream}});
        CompoundBookFile book;
        ASSERT_EQ(book.OpenRead(path), wb::Result::Ok);
        // Puts the reader at the first byte after the globals, where the tail record starts.
        book.Seek(int32_t(globals.size()));
        uint16_t opcode = 0, length = 0;
        EXPECT_EQ(book.ReadRecord(opcode, length), c.result);
        EXPECT_EQ(book.Close(), wb::Result::Ok);
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID

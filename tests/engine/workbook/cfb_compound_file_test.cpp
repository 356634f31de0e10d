/*
 * Tests CompoundFile, which reads and writes compound files: a tree of streams and storages is
 * written, committed, reopened and compared byte for byte and class id by class id.
 * CheckDirectoryTrees walks the raw bytes of a 512-byte-sector file without the library, going
 * through the header, the allocation table and the directory chain, to prove that each sibling
 * tree is an ordered red-black tree. Other tests rewrite one stream in place and check names and
 * their case-blind order, stream seeking, a commit that fails on a corrupt chain, files damaged
 * field by field or byte by byte, a file large enough to need DIFAT sectors, and a hand-built
 * version 4 file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/EngineTypes.h"
#include "platform/text/text.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace fs = std::filesystem;

namespace
{

// Byte i is seed + 7i + i/512, modulo 256. Without the i>>9 term, 7 * 512 = 3584 is a multiple of
// 256 and the pattern would repeat every 512 bytes. With it, seed 1 gives 1 at i=0 but 2 at i=512,
// so a sector read from the wrong place shows.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = uint8_t(seed + i * 7 + (i >> 9));
    return v;
}

std::vector<uint8_t> FileBytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path &p, const std::vector<uint8_t> &bytes)
{
    // trunc makes the file exactly the given bytes, so a shorter image fully replaces a longer
    // one.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void PutStream(CompoundStorage &storage, const std::string &name, const std::vector<uint8_t> &data)
{
    std::unique_ptr<CompoundStream> s;
    ASSERT_EQ(storage.CreateStream(name, s), CfbStatus::Ok) << name;
    // A short write fails the check, so every helper stream holds all of its bytes.
    ASSERT_EQ(s->Write(data.data(), uint32_t(data.size())), data.size());
}

// status, when given, receives the open result; on any failure the answer is empty.
std::vector<uint8_t> GetStream(CompoundStorage &storage, const std::string &name, CfbStatus *status = nullptr)
{
    std::unique_ptr<CompoundStream> s;
    CfbStatus st = storage.OpenStream(name, s);
    if (status)
        *status = st;
    if (st != CfbStatus::Ok)
        return {};
    std::vector<uint8_t> out(size_t(s->Size()));
    // A zero-length stream is not read at all.
    if (!out.empty()) {
        EXPECT_EQ(s->Read(out.data(), uint32_t(out.size())), out.size());
    }
    return out;
}

// Every stream of a storage tree, by path, with every storage's class id.
void Snapshot(CompoundStorage &storage, const std::string &prefix,
              std::map<std::string, std::vector<uint8_t>> &out)
{
    auto id = storage.Clsid();
    // Keys are paths: "<clsid>" under each storage's prefix holds its class id, and the prefix
    // plus a stream's name holds that stream, so two snapshots compare as one map.
    out[prefix + "<clsid>"] = std::vector<uint8_t>(id.begin(), id.end());
    for (const auto &e : storage.Elements()) {
        if (e.type == CfbElementType::Stream) {
            out[prefix + e.name] = GetStream(storage, e.name);
        } else {
            std::unique_ptr<CompoundStorage> sub;
            ASSERT_EQ(storage.OpenStorage(e.name, sub), CfbStatus::Ok);
            // Sub-storages recurse with their name and a slash added to the prefix.
            Snapshot(*sub, prefix + e.name + "/", out);
        }
    }
}

// Reads a version 3 file as written by us and checks each sibling tree: ordered as the
// directory orders names, no red node with a red child, one black height on every path.
void CheckDirectoryTrees(const std::vector<uint8_t> &image)
{
    // The walk assumes a version 3 file with 512-byte sectors, where sector n starts at byte (n +
    // 1) * 512, after the 512-byte header.
    ASSERT_GE(image.size(), 1024u);
    const uint8_t *h = image.data();
    std::vector<uint32_t> fat;
    // The count at header byte 44 gives the number of FAT sectors, which are listed from byte 76.
    // Only the 109 header slots are read, and each sector adds 128 four-byte entries.
    for (uint32_t i = 0; i < wb::GetU32(h + 44) && i < 109; ++i) {
        const uint8_t *s = h + (wb::GetU32(h + 76 + 4 * i) + 1) * 512;
        for (int k = 0; k < 128; ++k)
            fat.push_back(wb::GetU32(s + 4 * k));
    }
    std::vector<const uint8_t *> entries;
    // The directory chain starts at the sector named at byte 48 and follows the FAT until
    // 0xFFFFFFFE, with four 128-byte entries per sector.
    for (uint32_t sec = wb::GetU32(h + 48); sec != 0xFFFFFFFE; sec = fat.at(sec))
        for (int k = 0; k < 4; ++k)
            entries.push_back(h + (sec + 1) * 512 + 128 * k);
    auto name = [&](uint32_t id) {
        std::u16string n;
        // Byte 64 holds the name length in bytes, including its terminating zero, so i + 2 <
        // length stops before that zero; "Sub" has length 8 and reads offsets 0, 2 and 4.
        for (int i = 0; i + 2 < entries[id][64]; i += 2)
            n.push_back(char16_t(entries[id][i] | (entries[id][i + 1] << 8)));
        return n;
    };
    std::function<int(uint32_t, const std::u16string *, const std::u16string *)> check =
        [&](uint32_t id, const std::u16string *low, const std::u16string *high) -> int {
        if (id == 0xFFFFFFFF)
            return 1;
        const uint8_t *e = entries.at(id);
        std::u16string n = name(id);
        if (low) {
            EXPECT_LT(CfbCompareNames(*low, n), 0);
        }
        if (high) {
            EXPECT_LT(CfbCompareNames(n, *high), 0);
        }
        // Colour byte 0 is taken as red, and any other value as black.
        bool red = e[67] == 0;
        for (uint32_t kid : {wb::GetU32(e + 68), wb::GetU32(e + 72)}) {
            if (red && kid != 0xFFFFFFFF) {
                EXPECT_NE(entries.at(kid)[67], 0) << "red node with a red child";
            }
        }
        // Left children must sort below this name and right children above it, and both sides must
        // report the same black height.
        int left = check(wb::GetU32(e + 68), low, &n);
        int right = check(wb::GetU32(e + 72), &n, high);
        EXPECT_EQ(left, right) << "black heights differ";
        // Entries that are not type 2 streams carry a child tree of their own; it is checked with
        // no bounds because it orders a separate storage.
        if (e[66] != 2)
            check(wb::GetU32(e + 76), nullptr, nullptr);
        return left + (red ? 0 : 1);
    };
    // Entry 0 must be the root entry, type 5, and its child is the root storage's sibling tree.
    EXPECT_EQ(entries[0][66], 5);
    check(wb::GetU32(entries[0] + 76), nullptr, nullptr);
}

class CompoundFileTest : public ::testing::Test
{
  protected:
    // A file with small and large streams, a nested storage with a class id, and many entries.
    std::string MakeSample()
    {
        // Exactly4096 and Just4095 sit on either side of 4096 bytes, Empty has no data, and the 40
        // streams s0 to s39 hold 0 to 1443 bytes, enough entries to fill several directory
        // sectors.
        std::string path = (dir / "sample.cf").string();
        CompoundFile f;
        EXPECT_EQ(f.Create(path), CfbStatus::Ok);
        auto root = f.Root();
        CfbClsid id{};
        EXPECT_TRUE(ParseClsid("{00020820-0000-0000-C000-000000000046}", id));
        EXPECT_EQ(root->SetClass(id), CfbStatus::Ok);
        PutStream(*root, "Workbook", Pattern(70000, 1));
        PutStream(*root, "\x05SummaryInformation", Pattern(300, 2));
        PutStream(*root, "Exactly4096", Pattern(4096, 3));
        PutStream(*root, "Just4095", Pattern(4095, 4));
        PutStream(*root, "Empty", {});
        for (int i = 0; i < 40; ++i)
            PutStream(*root, "s" + std::to_string(i), Pattern(size_t(i * 37), uint8_t(i)));
        std::unique_ptr<CompoundStorage> sub, deeper;
        // The nested storage gets its own class id, different from the root's, and a storage
        // inside it, making three levels in all.
        EXPECT_EQ(root->CreateStorage("_VBA_PROJECT_CUR", sub), CfbStatus::Ok);
        EXPECT_TRUE(ParseClsid("{12345678-9ABC-DEF0-1122-334455667788}", id));
        EXPECT_EQ(sub->SetClass(id), CfbStatus::Ok);
        PutStream(*sub, "PROJECT", Pattern(900, 9));
        EXPECT_EQ(sub->CreateStorage("VBA", deeper), CfbStatus::Ok);
        PutStream(*deeper, "dir", Pattern(5000, 10));
        deeper.reset();
        sub.reset();
        // The handles are released before Commit, the order every test here follows.
        root.reset();
        EXPECT_EQ(f.Commit(), CfbStatus::Ok);
        return path;
    }

    TempFolder tmp_;
    fs::path dir = tmp_.path();
};

TEST_F(CompoundFileTest, WrittenFileReadsBackWithEveryStreamStorageAndClassId)
{
    std::string path = MakeSample();
    CompoundFile f;
    ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
    EXPECT_EQ(f.MajorVersion(), 3);
    auto root = f.Root();
    CfbClsid id{};
    ParseClsid("{00020820-0000-0000-C000-000000000046}", id);
    EXPECT_EQ(root->Clsid(), id);
    EXPECT_EQ(GetStream(*root, "Workbook"), Pattern(70000, 1));
    EXPECT_EQ(GetStream(*root, "Exactly4096"), Pattern(4096, 3));
    EXPECT_EQ(GetStream(*root, "Just4095"), Pattern(4095, 4));
    EXPECT_EQ(GetStream(*root, "\x05SummaryInformation"), Pattern(300, 2));
    EXPECT_TRUE(GetStream(*root, "Empty").empty());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(GetStream(*root, "s" + std::to_string(i)), Pattern(size_t(i * 37), uint8_t(i)));
    std::unique_ptr<CompoundStorage> sub, deeper;
    ASSERT_EQ(root->OpenStorage("_VBA_PROJECT_CUR", sub), CfbStatus::Ok);
    ParseClsid("{12345678-9ABC-DEF0-1122-334455667788}", id);
    EXPECT_EQ(sub->Clsid(), id);
    EXPECT_EQ(GetStream(*sub, "PROJECT"), Pattern(900, 9));
    ASSERT_EQ(sub->OpenStorage("VBA", deeper), CfbStatus::Ok);
    EXPECT_EQ(GetStream(*deeper, "dir"), Pattern(5000, 10));
    // 46 counts Workbook, the summary stream, Exactly4096, Just4095, Empty, s0 to s39 and the
    // _VBA_PROJECT_CUR storage; streams inside the storage are not counted at the root.
    EXPECT_EQ(root->Elements().size(), 46u);
    CheckDirectoryTrees(FileBytes(path));
}

// The sibling trees are valid red-black trees whatever the number of elements.
TEST_F(CompoundFileTest, DirectoryTreesAreValidForEveryCount)
{
    for (int count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 100, 300}) {
        std::string path = (dir / ("n" + std::to_string(count) + ".cf")).string();
        {
            CompoundFile f;
            ASSERT_EQ(f.Create(path), CfbStatus::Ok);
            auto root = f.Root();
            std::unique_ptr<CompoundStorage> sub;
            ASSERT_EQ(root->CreateStorage("Sub", sub), CfbStatus::Ok);
            for (int i = 0; i < count; ++i) {
                // 7919 shares no factor with 1000, so i * 7919 % 1000 gives a distinct name for
                // every i below 1000 and adds the names out of sorted order; i = 1 gives e919 and
                // i = 2 gives e838.
                PutStream(*root, "e" + std::to_string(i * 7919 % 1000), Pattern(size_t(i), uint8_t(i)));
                PutStream(*sub, "Item" + std::to_string(i), Pattern(3, uint8_t(i)));
            }
            sub.reset();
            root.reset();
            ASSERT_EQ(f.Commit(), CfbStatus::Ok);
        }
        CheckDirectoryTrees(FileBytes(path));
        CompoundFile f;
        ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
        auto root = f.Root();
        // The count adds 1 for the Sub storage.
        EXPECT_EQ(root->Elements().size(), size_t(count) + 1);
        // The names are looked up as "E…", so every read also checks case-blind lookup.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(GetStream(*root, "E" + std::to_string(i * 7919 % 1000)),
                      Pattern(size_t(i), uint8_t(i)));
    }
}

TEST_F(CompoundFileTest, RewritingOneStreamKeepsEveryOtherStreamAndStorage)
{
    std::string path = MakeSample();
    std::map<std::string, std::vector<uint8_t>> before, after;
    {
        CompoundFile f;
        ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
        Snapshot(*f.Root(), "", before);
    }
    {
        CompoundFile f;
        ASSERT_EQ(f.Open(path, true), CfbStatus::Ok);
        auto root = f.Root();
        // The lowercase name finds "Workbook" because lookup ignores case.
        ASSERT_EQ(root->DestroyElement("workbook"), CfbStatus::Ok);
        PutStream(*root, "Workbook", Pattern(100, 42));
        root.reset();
        ASSERT_EQ(f.Commit(), CfbStatus::Ok);
    }
    CompoundFile f;
    ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
    Snapshot(*f.Root(), "", after);
    // Only the Workbook entry may differ; every other stream and every class id must match the
    // snapshot taken before the rewrite.
    before["Workbook"] = Pattern(100, 42);
    EXPECT_EQ(before, after);
    CheckDirectoryTrees(FileBytes(path));
}

TEST_F(CompoundFileTest, NamesAreFoundWithoutRegardToCaseAndBadNamesAreRefused)
{
    std::string path = (dir / "names.cf").string();
    CompoundFile f;
    ASSERT_EQ(f.Create(path), CfbStatus::Ok);
    auto root = f.Root();
    PutStream(*root, "Workbook", {1, 2, 3});
    for (const char *name : {"WORKBOOK", "workbook", "WorkBook"})
        EXPECT_EQ(GetStream(*root, name), (std::vector<uint8_t>{1, 2, 3}));
    // Creating under another case replaces the stream rather than adding a second one.
    PutStream(*root, "WORKBOOK", {9});
    EXPECT_EQ(root->Elements().size(), 1u);

    std::unique_ptr<CompoundStream> s;
    // The refused names are the empty name, names containing /, \, : or !, and a 34-character
    // name.
    for (const char *bad : {"", "a/b", "a\\b", "a:b", "a!b", "0123456789012345678901234567890123"})
        EXPECT_EQ(root->CreateStream(bad, s), CfbStatus::InvalidName) << bad;
    EXPECT_EQ(root->OpenStream("Book", s), CfbStatus::NotFound);
    EXPECT_EQ(root->DestroyElement("Book"), CfbStatus::NotFound);

    // An open stream cannot be destroyed; a read-only file refuses every change.
    ASSERT_EQ(root->OpenStream("Workbook", s), CfbStatus::Ok);
    EXPECT_EQ(root->DestroyElement("Workbook"), CfbStatus::InUse);
    s.reset();
    root.reset();
    ASSERT_EQ(f.Commit(), CfbStatus::Ok);
    CompoundFile r;
    ASSERT_EQ(r.Open(path, false), CfbStatus::Ok);
    auto rr = r.Root();
    EXPECT_EQ(rr->CreateStream("New", s), CfbStatus::ReadOnly);
    EXPECT_EQ(rr->DestroyElement("Workbook"), CfbStatus::ReadOnly);
    ASSERT_EQ(rr->OpenStream("Workbook", s), CfbStatus::Ok);
    // On a read-only file, Write reports 0 bytes written.
    EXPECT_EQ(s->Write("x", 1), 0u);
}

TEST_F(CompoundFileTest, NameOrderIsLengthFirstThenUpperCase)
{
    // "B" sorts before "AA" because it is shorter. Names of the same length compare after
    // upper-casing, so "abc" < "ABD" and "Book" < "Boom". The folding reaches beyond ASCII: é
    // equals É, and fullwidth a equals fullwidth A.
    struct Case {
        std::u16string a, b;
        int sign;
    } cases[] = {
        {u"B", u"AA", -1},         {u"abc", u"ABD", -1},      {u"Workbook", u"WORKBOOK", 0},
        {u"\u00e9", u"\u00c9", 0}, {u"\uff41", u"\uff21", 0}, {u"Book", u"Boom", -1},
        {u"z", u"Z", 0},
    };
    for (const auto &c : cases) {
        int r = CfbCompareNames(c.a, c.b);
        // Only the sign of the comparison is checked, folded to -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << text::fromUtf16(c.a) << " / " << text::fromUtf16(c.b);
    }
}

TEST_F(CompoundFileTest, StreamSeekReadWriteAndSize)
{
    std::string path = (dir / "rw.cf").string();
    CompoundFile f;
    ASSERT_EQ(f.Create(path), CfbStatus::Ok);
    std::unique_ptr<CompoundStream> s;
    ASSERT_EQ(f.Root()->CreateStream("S", s), CfbStatus::Ok);
    uint64_t at = 0;
    // Seeking past the end is allowed; writing at 10 makes the stream 13 bytes long, with a
    // 10-byte gap before the data.
    EXPECT_TRUE(s->Seek(10, CfbSeek::Begin, &at));
    EXPECT_EQ(s->Write("abc", 3), 3u);
    EXPECT_EQ(s->Size(), 13u);
    EXPECT_TRUE(s->Seek(-3, CfbSeek::End, &at));
    EXPECT_EQ(at, 10u);
    char buf[8] = {};
    // Only 3 bytes remain after position 10, and buf starts zeroed, so it ends as the string
    // "abc".
    EXPECT_EQ(s->Read(buf, 8), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(s->Read(buf, 8), 0u);
    // A seek to before the start fails and leaves the position at 13.
    EXPECT_FALSE(s->Seek(-20, CfbSeek::Current));
    EXPECT_EQ(s->Position(), 13u);
    EXPECT_EQ(s->SetSize(2), CfbStatus::Ok);
    EXPECT_EQ(s->Size(), 2u);
}

// A failed commit (a stream of the file cannot be read) leaves the file exactly as it was.
TEST_F(CompoundFileTest, FailedCommitLeavesTheFileUntouched)
{
    std::string path = MakeSample();
    auto image = FileBytes(path);
    // Break the chain of the large stream "Workbook" (the first stream sector, sector 0):
    // make it point beyond the allocation table.
    uint32_t fatSector = wb::GetU32(image.data() + 76);
    // The FAT entry for sector 0 sits at the start of the first FAT sector, and 0x00FFFFFF names
    // no sector of this file.
    wb::PutU32(image.data() + (fatSector + 1) * 512, 0x00FFFFFF);
    WriteBytes(path, image);

    CompoundFile f;
    // Open succeeds because the broken chain is followed only when the stream is read.
    ASSERT_EQ(f.Open(path, true), CfbStatus::Ok);
    auto root = f.Root();
    CfbStatus st;
    GetStream(*root, "Workbook", &st);
    EXPECT_EQ(st, CfbStatus::Corrupt);
    PutStream(*root, "Other", {1});
    root.reset();
    // Commit has to copy Workbook, so it meets the broken chain and fails.
    EXPECT_EQ(f.Commit(), CfbStatus::Corrupt);
    EXPECT_EQ(FileBytes(path), image);
    // No temporary file is left beside sample.cf.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename(), "sample.cf");
}

TEST_F(CompoundFileTest, DamagedFilesAreRefusedWithAnErrorCode)
{
    std::string path = MakeSample();
    const auto good = FileBytes(path);
    const uint32_t fatSector = wb::GetU32(good.data() + 76);
    const uint32_t dirSector = wb::GetU32(good.data() + 48);
    // fatAt gives the address of FAT entry i in the first FAT sector, and dirEntry that of
    // directory entry i counted from the first directory sector; both point into the copy being
    // damaged.
    auto fatAt = [&](std::vector<uint8_t> &b, uint32_t i) {
        return b.data() + (fatSector + 1) * 512 + 4 * i;
    };
    auto dirEntry = [&](std::vector<uint8_t> &b, uint32_t i) {
        return b.data() + (dirSector + 1) * 512 + 128 * i;
    };
    // Each damage changes one field of a copy of good. For most of them the open itself must fail,
    // while the looping stream chain and the oversized stream size still open and fail only when
    // Workbook is read.
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        bool opens; // the damage shows only when the stream "Workbook" is read
    } cases[] = {
        {"no signature", [](auto &b) { b[0] = 0; }, false},
        {"shorter than a header", [](auto &b) { b.resize(300); }, false},
        {"wrong sector shift", [](auto &b) { b[30] = 10; }, false},
        {"FAT sector beyond the file", [&](auto &b) { wb::PutU32(b.data() + 76, 0x7FFFFF); }, false},
        {"FAT count beyond the file", [&](auto &b) { wb::PutU32(b.data() + 44, 0x7FFFFFFF); }, false},
        {"directory chain loops", [&](auto &b) { wb::PutU32(fatAt(b, dirSector), dirSector); }, false},
        {"root child beyond the directory", [&](auto &b) { wb::PutU32(dirEntry(b, 0) + 76, 100000); }, false},
        {"directory tree loops", [&](auto &b) { wb::PutU32(dirEntry(b, 1) + 68, 1); }, false},
        {"root is not a root entry", [&](auto &b) { dirEntry(b, 0)[66] = 1; }, false},
        {"stream chain loops", [&](auto &b) { wb::PutU32(fatAt(b, 0), 0); }, true},
        {"stream size beyond the file",
         [&](auto &b) {
             // Steps through the bytes in 128-byte entries from the first directory sector,
             // looking for a stream entry whose name begins with 'W', and sets its size field at
             // byte 120 far beyond the file.
             for (uint32_t i = 1; i < 60; ++i)
                 if (dirEntry(b, i)[0] == 'W' && dirEntry(b, i)[66] == 2)
                     wb::PutU32(dirEntry(b, i) + 120, 0x7FFFFF00);
         },
         true},
        {"file cut in the middle", [](auto &b) { b.resize(b.size() / 2); }, false},
    };
    for (const auto &c : cases) {
        auto bytes = good;
        c.damage(bytes);
        WriteBytes(path, bytes);
        CompoundFile f;
        CfbStatus st = f.Open(path, false);
        // For damage the open must catch, any status other than Ok passes; the exact code is not
        // checked.
        if (!c.opens) {
            EXPECT_NE(st, CfbStatus::Ok) << c.what;
            continue;
        }
        ASSERT_EQ(st, CfbStatus::Ok) << c.what;
        GetStream(*f.Root(), "Workbook", &st);
        EXPECT_NE(st, CfbStatus::Ok) << c.what;
    }
}

// Every byte of the header, the allocation table and the directory set to 0x00, 0x7F or 0xFF:
// the file opens or is refused, and every stream either reads completely or is refused.
TEST_F(CompoundFileTest, AnyDamagedTableByteEndsInAResult)
{
    std::string path = (dir / "small.cf").string();
    {
        CompoundFile f;
        ASSERT_EQ(f.Create(path), CfbStatus::Ok);
        PutStream(*f.Root(), "Workbook", Pattern(5000, 1));
        PutStream(*f.Root(), "Mini", Pattern(200, 2));
        std::unique_ptr<CompoundStorage> sub;
        ASSERT_EQ(f.Root()->CreateStorage("Sub", sub), CfbStatus::Ok);
        PutStream(*sub, "Inner", Pattern(70, 3));
        sub.reset();
        ASSERT_EQ(f.Commit(), CfbStatus::Ok);
    }
    const auto good = FileBytes(path);
    std::vector<size_t> places;
    // The places are the 512 header bytes and the first sectors of the FAT, the directory and the
    // mini FAT, which are named at header bytes 76, 48 and 60.
    for (size_t i = 0; i < 512; ++i)
        places.push_back(i);
    for (uint32_t sector :
         {wb::GetU32(good.data() + 76), wb::GetU32(good.data() + 48), wb::GetU32(good.data() + 60)})
        for (size_t i = 0; i < 512; ++i)
            places.push_back((sector + 1) * 512 + i);
    int opened = 0;
    for (size_t at : places) {
        for (uint8_t value : {0x00, 0x7F, 0xFF}) {
            auto bytes = good;
            // A value equal to the byte already there changes nothing, so it is skipped.
            if (bytes[at] == value)
                continue;
            bytes[at] = value;
            WriteBytes(path, bytes);
            CompoundFile f;
            // A refused file is a valid outcome; only files that open go on to the walk.
            if (f.Open(path, false) != CfbStatus::Ok)
                continue;
            ++opened;
            // pending holds the storages still to visit; sub-storages that fail to open are
            // skipped, not counted as failures.
            std::vector<std::unique_ptr<CompoundStorage>> pending;
            pending.push_back(f.Root());
            while (!pending.empty()) {
                auto storage = std::move(pending.back());
                pending.pop_back();
                for (const auto &e : storage->Elements()) {
                    if (e.type == CfbElementType::Storage) {
                        std::unique_ptr<CompoundStorage> sub;
                        if (storage->OpenStorage(e.name, sub) == CfbStatus::Ok)
                            pending.push_back(std::move(sub));
                        continue;
                    }
                    std::unique_ptr<CompoundStream> s;
                    if (storage->OpenStream(e.name, s) != CfbStatus::Ok)
                        continue;
                    std::vector<uint8_t> all(size_t(s->Size()));
                    // A stream that opens must read back its whole reported size.
                    EXPECT_EQ(s->Read(all.data(), uint32_t(all.size())), all.size());
                }
            }
        }
    }
    // At least some damaged bytes must leave the file openable, so that the walk above really
    // runs.
    EXPECT_GT(opened, 0) << "bytes that matter little leave the file readable";
}

// More than 109 FAT sectors: the allocation table is listed in DIFAT sectors as well.
TEST_F(CompoundFileTest, LargeFilesListTheirAllocationTableInDifatSectors)
{
    std::string path = (dir / "large.cf").string();
    // 9 MiB is 18432 sectors of 512 bytes. At 128 entries per FAT sector, that needs 144 FAT
    // sectors, more than the 109 slots in the header.
    const auto big = Pattern(9 * 1024 * 1024 + 123, 77);
    {
        CompoundFile f;
        ASSERT_EQ(f.Create(path), CfbStatus::Ok);
        PutStream(*f.Root(), "Workbook", big);
        PutStream(*f.Root(), "Small", Pattern(10, 1));
        ASSERT_EQ(f.Commit(), CfbStatus::Ok);
    }
    auto image = FileBytes(path);
    // Header byte 44 holds the FAT sector count, and byte 72 the DIFAT sector count.
    EXPECT_GT(wb::GetU32(image.data() + 44), 109u) << "FAT sectors";
    EXPECT_GT(wb::GetU32(image.data() + 72), 0u) << "DIFAT sectors";
    CompoundFile f;
    ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
    EXPECT_EQ(GetStream(*f.Root(), "Workbook"), big);
    EXPECT_EQ(GetStream(*f.Root(), "Small"), Pattern(10, 1));
}

// A version 4 file (4096-byte sectors) made by hand: one large and one small stream.
TEST_F(CompoundFileTest, ReadsVersion4Files)
{
    const uint32_t S = 4096;
    std::vector<uint8_t> b(S * 7, 0); // header, FAT, dir, mini FAT, mini stream, 2 data sectors
    uint8_t *h = b.data();
    const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, sig, 8);
    // Byte 26 holds major version 4, byte 30 holds sector shift 12 for 4096-byte sectors, and byte
    // 32 holds mini sector shift 6 for 64-byte mini sectors.
    h[24] = 0x3E;
    h[26] = 4;
    h[28] = 0xFE;
    h[29] = 0xFF;
    h[30] = 12;
    h[32] = 6;
    // These set one directory sector and one FAT sector, the directory at sector 1, a mini stream
    // cutoff of 4096 bytes, a one-sector mini FAT at sector 2, and no DIFAT sector.
    wb::PutU32(h + 40, 1);
    wb::PutU32(h + 44, 1);
    wb::PutU32(h + 48, 1);
    wb::PutU32(h + 56, 4096);
    wb::PutU32(h + 60, 2);
    wb::PutU32(h + 64, 1);
    wb::PutU32(h + 68, 0xFFFFFFFE);
    // Only the first DIFAT slot is used, and it names sector 0 as the FAT.
    for (int i = 0; i < 109; ++i)
        wb::PutU32(h + 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    // The header fills a whole 4096-byte sector in this version, so sector s starts at (s + 1) *
    // 4096.
    auto sec = [&](uint32_t s) { return b.data() + (s + 1) * S; };
    // Sector 0 carries the FAT-sector marker, sectors 1, 2 and 3 are one-sector chains ending at
    // 0xFFFFFFFE, and sector 4 links to 5 because 5000 bytes need two 4096-byte sectors; all later
    // entries are 0xFFFFFFFF.
    uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 5, 0xFFFFFFFE};
    for (uint32_t i = 0; i < 1024; ++i)
        wb::PutU32(sec(0) + 4 * i, i < 6 ? fat[i] : 0xFFFFFFFF);
    wb::PutU32(sec(2), 1); // mini FAT: mini sectors 0 -> 1
    wb::PutU32(sec(2) + 4, 0xFFFFFFFE);
    for (uint32_t i = 2; i < 1024; ++i)
        wb::PutU32(sec(2) + 4 * i, 0xFFFFFFFF);
    auto big = Pattern(5000, 5), small = Pattern(100, 6);
    // The 100-byte Small stream fills mini sectors 0 and 1, 64 bytes each, at the start of the
    // mini stream in sector 3.
    std::memcpy(sec(3), small.data(), small.size());
    std::memcpy(sec(4), big.data(), big.size());
    auto entry = [&](int i, const std::u16string &name, uint8_t type, uint32_t left, uint32_t right,
                     uint32_t child, uint32_t start, uint64_t size) {
        uint8_t *e = sec(1) + 128 * i;
        for (size_t k = 0; k < name.size(); ++k) {
            e[2 * k] = uint8_t(name[k]);
            e[2 * k + 1] = uint8_t(name[k] >> 8);
        }
        e[64] = uint8_t((name.size() + 1) * 2);
        e[66] = type;
        // Every entry is coloured 1, black, which is a valid tree for these three entries.
        e[67] = 1;
        wb::PutU32(e + 68, left);
        wb::PutU32(e + 72, right);
        wb::PutU32(e + 76, child);
        wb::PutU32(e + 116, start);
        wb::PutU32(e + 120, uint32_t(size));
        wb::PutU32(e + 124, uint32_t(size >> 32));
    };
    // The root's start sector 3 and size 128 describe the mini stream: two 64-byte mini sectors.
    entry(0, u"Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, 1, 3, 128);
    // Small is the left child of Workbook because the shorter name sorts first.
    entry(1, u"Workbook", 2, 2, 0xFFFFFFFF, 0xFFFFFFFF, 4, big.size());
    // Small starts at mini sector 0, since its 100 bytes fall below the 4096-byte cutoff.
    entry(2, u"Small", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, small.size());
    std::string path = (dir / "v4.cf").string();
    WriteBytes(path, b);

    CompoundFile f;
    ASSERT_EQ(f.Open(path, false), CfbStatus::Ok);
    EXPECT_EQ(f.MajorVersion(), 4);
    auto root = f.Root();
    EXPECT_EQ(GetStream(*root, "Workbook"), big);
    EXPECT_EQ(GetStream(*root, "Small"), small);
}

} // namespace
} // namespace KESMAR_UNITY_ID

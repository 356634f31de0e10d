/*
 * Tests of StringTable, the shared-string table. Add turns texts into indexes and reuses the index
 * of an equal text. FinishForWrite lays the texts out as an SST record (0xFC) and CONTINUE records
 * (0x3C) in SstList. AddChunk followed by Decode reads such bodies back. The helpers build
 * little-endian bodies by hand, copy the finished records out, and feed one table's records into a
 * fresh reader, so that each text is checked on a full write-and-read trip. Other tests cover the
 * EXTSST index, damaged tables that must stop with a given Result code, and GetText cutting to the
 * caller's buffer.
 */
#include "engine/workbook/StringTable.h"

#include "tests/engine/workbook/core_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, which is the byte order of the record bodies; bits above 16 are
// dropped, so 0x1234 becomes 34 12.
void put16(Bytes &b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

void put32(Bytes &b, uint32_t v)
{
    // Low half first, so 5 becomes 05 00 00 00.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

unsigned get16(const uint8_t *p)
{
    // Reads back what put16 wrote.
    return p[0] | (p[1] << 8);
}

uint32_t get32(const uint8_t *p)
{
    return get16(p) | (uint32_t(get16(p + 2)) << 16);
}

// An SST body holding 8-bit strings, with the given header counts.
Bytes sstBody(uint32_t total, uint32_t unique, const std::vector<std::string> &texts)
{
    Bytes b;
    put32(b, total);
    put32(b, unique);
    for (const std::string &t : texts) {
        // Each string is a 2-byte character count, an option byte and the bytes themselves, so
        // "abc" adds 03 00 00 61 62 63 after the two 4-byte counts.
        put16(b, static_cast<unsigned>(t.size()));
        // Option 0 marks 8-bit characters, one byte each.
        b.push_back(0);
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

// A record copied out of a table, so a test can look at it while the table goes on being used.
struct Record {
    uint16_t opcode;
    Bytes body;
};

std::vector<Record> records(StringTable &table)
{
    std::vector<Record> out;
    // Walks the list from First along next in stored order, so the SST comes first and its
    // CONTINUEs follow; callers take it after FinishForWrite.
    for (const RecordEntry *e = table.SstList().First(); e != nullptr; e = e->next)
        out.push_back({e->opcode, Bytes(e->Data(), e->Data() + e->length)});
    return out;
}

// Feeds the finished records of one table into a fresh one and decodes them.
void readBack(StringTable &written, StringTable &reader)
{
    // AddChunk is given no opcode, so the bodies are handed over in list order, the first as the
    // SST and the rest as its continuations, before a single Decode parses them all.
    EXPECT_EQ(written.FinishForWrite(), wb::Result::Ok);
    for (const Record &r : records(written))
        ASSERT_EQ(reader.AddChunk(r.body.data(), static_cast<int>(r.body.size())), wb::Result::Ok);
    ASSERT_EQ(reader.Decode(), wb::Result::Ok);
}

std::string textOf(const StringTable &table, int index)
{
    // 70000 bytes holds the longest texts used here: 65535 single-byte characters, and 5000
    // two-byte characters (10000 bytes).
    std::vector<char> buf(70000);
    int n = 0;
    return table.GetText(index, buf.data(), static_cast<int>(buf.size()), n) != wb::Result::Ok
               ? std::string("<none>")
               : std::string(buf.data(), n);
}

// "あいうえお" repeated: CP932 double-byte characters.
std::string japanese(int characters)
{
    // Each code is two bytes long, so japanese(n) is 2n bytes; i % 5 cycles through the five
    // codes.
    static const char *kana[] = {"\x82\xa0", "\x82\xa2", "\x82\xa4", "\x82\xa6", "\x82\xa8"};
    std::string s;
    for (int i = 0; i < characters; ++i)
        s += kana[i % 5];
    return s;
}

TEST(StringTable, EqualTextsShareOneIndex)
{
    StringTable t;
    // Equal texts get the index of their first Add, the empty text is a text of its own, and case
    // counts: "Alpha" gets 3 while "alpha" keeps 0.
    const std::vector<std::pair<std::string, int>> steps = {{"alpha", 0}, {"beta", 1},  {"alpha", 0}, {"", 2},
                                                            {"beta", 1},  {"Alpha", 3}, {"", 2}};
    for (const auto &[text, index] : steps) {
        EXPECT_EQ(t.Add(text), wb::Result::Ok);
        EXPECT_EQ(t.LastIndex(), index) << text;
    }
    // Seven adds but four distinct texts.
    EXPECT_EQ(t.UniqueCount(), 4u);
}

TEST(StringTable, TheOldSeedBytesAreAnOrdinaryText)
{
    StringTable t;
    const std::string seed("\x01\x02\x03\x04\x05", 5);
    // The five bytes are matched like any other text: added again they return index 0, and "after"
    // keeps 1.
    EXPECT_EQ(t.Add(seed), wb::Result::Ok);
    EXPECT_EQ(t.Add("after"), wb::Result::Ok);
    EXPECT_EQ(t.Add(seed), wb::Result::Ok);
    EXPECT_EQ(t.LastIndex(), 0);
    EXPECT_EQ(t.Add("after"), wb::Result::Ok);
    EXPECT_EQ(t.LastIndex(), 1);
}

TEST(StringTable, TextsOfACopiedTemplateGetNewIndexesBehindItsStrings)
{
    // The header promises 40 strings but the records hold 3: new texts follow the 3.
    for (uint32_t promised : {3u, 40u}) {
        StringTable t;
        // Header total 5, header unique count 3 or 40, and three strings in the body; AddChunk
        // alone, with no Decode.
        const Bytes body = sstBody(5, promised, {"abc", "**name", "x"});
        ASSERT_EQ(t.AddChunk(body.data(), static_cast<int>(body.size())), wb::Result::Ok);
        EXPECT_EQ(t.Add("abc"), wb::Result::Ok);
        // The copied strings are not matched for reuse: an equal "abc" is not given index 0 but
        // the next index behind the three copied strings, and "new" follows it at 4.
        EXPECT_EQ(t.LastIndex(), 3);
        EXPECT_EQ(t.Add("new"), wb::Result::Ok);
        EXPECT_EQ(t.LastIndex(), 4);

        StringTable reader;
        readBack(t, reader);
        EXPECT_EQ(textOf(reader, 0), "abc");
        // Both the copied "abc" at 0 and the added one at 3 read back.
        EXPECT_EQ(textOf(reader, 3), "abc");
        EXPECT_EQ(textOf(reader, 4), "new");
        const std::vector<Record> recs = records(t);
        // The copied body stays the SST record and the added texts come after it in one CONTINUE
        // record.
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[1].opcode, 0x3C);
        // The unique count at offset 4 is rewritten to 5 (3 copied plus 2 added, with "abc"
        // counted twice), whatever the header had promised.
        EXPECT_EQ(get32(recs[0].body.data() + 4), 5u) << "unique count in the header";
    }
}

TEST(StringTable, LongTextsSplitIntoContinueRecords)
{
    struct Case {
        std::string text;
        uint8_t option;
    };
    // 10000 single-byte characters stay 8-bit (option 0); the 5000 two-byte characters are stored
    // as UTF-16 (option 1).
    const std::vector<Case> cases = {
        {std::string(10000, 'a'), 0},
        {japanese(5000), 1},
        {"abc" + std::string(1, '\xB1'), 1}, // one half-width kana at the end makes it UTF-16
    };
    for (const Case &c : cases) {
        StringTable t;
        // "head" fills the first string, so the case text is the second: 8 bytes of counts, plus 3
        // bytes of string header, plus the 4 characters, plus the 2-byte count put the option byte
        // at offset 17.
        EXPECT_EQ(t.Add("head"), wb::Result::Ok);
        EXPECT_EQ(t.Add(c.text), wb::Result::Ok);
        EXPECT_EQ(t.FinishForWrite(), wb::Result::Ok);
        const std::vector<Record> recs = records(t);
        EXPECT_EQ(recs[0].opcode, 0xFC);
        EXPECT_EQ(recs[0].body[8 + 3 + 4 + 2], c.option); // option byte of the second string
        for (size_t i = 0; i < recs.size(); ++i) {
            // 8224 is the largest body allowed for any record.
            EXPECT_LE(recs[i].body.size(), 8224u);
            if (i > 0) {
                EXPECT_EQ(recs[i].opcode, 0x3C);
                // A CONTINUE that resumes a split string repeats the option byte, so a reader
                // knows how wide the rest of the characters are.
                EXPECT_EQ(recs[i].body[0], c.option) << "continuation starts with the option byte";
            }
            if (c.option == 1 && i + 1 < recs.size()) {
                // In a UTF-16 split, each record but the last holds whole characters. The first
                // record loses 8 count bytes, 7 bytes for "head" and 3 bytes of string header;
                // later records lose only the option byte. A full first record of 8224 bytes
                // leaves 8206 bytes, which is 4103 characters.
                EXPECT_EQ((recs[i].body.size() - (i == 0 ? 8 + 7 + 3 : 1)) % 2, 0u)
                    << "UTF-16 splits on even bytes";
            }
        }
        // Both 10000-byte texts are too long for one body, so they must have spilled into a
        // CONTINUE.
        if (c.text.size() > 8224) {
            EXPECT_GE(recs.size(), 2u);
        }
        StringTable reader;
        readBack(t, reader);
        // Read back, the text comes out as the same CP932 bytes that went in.
        EXPECT_EQ(textOf(reader, 1), c.text);
    }
}

TEST(StringTable, ExtSstPointsAtEveryEighthString)
{
    StringTable t;
    std::vector<std::string> texts;
    // The number makes every text distinct, and the 0 to 6 trailing x's vary the lengths, so
    // bucket starts land at many positions within their records.
    for (int i = 0; i < 1200; ++i)
        texts.push_back("text number " + std::to_string(i) + std::string(i % 7, 'x'));
    for (const std::string &s : texts)
        EXPECT_EQ(t.Add(s), wb::Result::Ok);
    EXPECT_EQ(t.FinishForWrite(), wb::Result::Ok);
    // 1200 texts in buckets of 8 gives 150 buckets.
    EXPECT_EQ(t.Buckets().size(), 150u);

    // The stream as written from position 1000 on.
    const int32_t base = 1000;
    Bytes stream(base, 0);
    for (const Record &r : records(t)) {
        // Each body gets the 4-byte opcode and length header it has in the stream.
        put16(stream, r.opcode);
        put16(stream, static_cast<unsigned>(r.body.size()));
        stream.insert(stream.end(), r.body.begin(), r.body.end());
    }
    // More than one record is needed, so that some buckets start inside CONTINUE records.
    ASSERT_GT(records(t).size(), 1u);

    // A 2-byte bucket size, then 8 bytes per bucket: a 4-byte stream position, a 2-byte in-record
    // offset and 2 more bytes.
    Bytes ext(2 + 8 * 150);
    t.BuildExtSst(ext.data(), static_cast<int>(ext.size()), 8, base);
    EXPECT_EQ(get16(ext.data()), 8u);
    for (int k = 0; k < 150; ++k) {
        const uint8_t *rec = ext.data() + 2 + 8 * k;
        const uint32_t ib = get32(rec);
        const unsigned cb = get16(rec + 4);
        ASSERT_LT(ib + 3, stream.size());
        const std::string &s = texts[8 * k];
        // At ib lies the string's 2-byte character count; after the option byte at ib+2 the
        // characters start at ib+3.
        EXPECT_EQ(get16(stream.data() + ib), s.size()) << k;
        EXPECT_EQ(std::string(stream.begin() + ib + 3, stream.begin() + ib + 3 + 4), s.substr(0, 4));
        // cb counts from the record's 4-byte header, so stepping back cb bytes from the string
        // lands on the opcode of the record that holds it.
        const unsigned opcodeAtRecord = get16(stream.data() + ib - cb);
        EXPECT_TRUE(opcodeAtRecord == 0xFC || opcodeAtRecord == 0x3C) << "cb leads back to the record";
    }
}

TEST(StringTable, ReadExtSstKeepsBucketSizeAndBoundsEntries)
{
    StringTable t;
    const Bytes body = sstBody(2, 2, {"a", "b"});
    EXPECT_EQ(t.AddChunk(body.data(), static_cast<int>(body.size())), wb::Result::Ok);
    Bytes ext;
    put16(ext, 16);
    put32(ext, 5012);
    put16(ext, 12);
    put16(ext, 0);
    // One entry with stream position 5012 and in-record offset 12. The test expects that entry to
    // become record 0, offset 8, which is where the first string starts behind the two 4-byte
    // counts.
    t.ReadExtSst(ext.data(), static_cast<int>(ext.size()) + 0);
    EXPECT_EQ(t.BucketSize(), 16);
    ASSERT_EQ(t.Buckets().size(), 1u);
    EXPECT_EQ(t.Buckets()[0].recordOffset, 0u);
    EXPECT_EQ(t.Buckets()[0].inRecordOffset, 8u);

    Bytes zero;
    // A body holding only a bucket size of 0 and no entries.
    put16(zero, 0);
    t.ReadExtSst(zero.data(), 2);
    EXPECT_EQ(t.BucketSize(), 16) << "a bucket size of 0 is ignored";
}

TEST(StringTable, DecodeFollowsCharactersIntoContinueRecords)
{
    // "ab" in 8-bit characters, then the rest of a 4-character string in UTF-16.
    Bytes sst;
    // Total 1, unique 1; the string promises 4 characters, but with option 0 only 'a' and 'b' fit
    // in this chunk.
    put32(sst, 1);
    put32(sst, 1);
    put16(sst, 4);
    sst.push_back(0);
    sst.push_back('a');
    sst.push_back('b');
    // The continuation switches to option 1, so the last two characters are two bytes each.
    Bytes cont = {1};
    put16(cont, 0x3042); // あ
    put16(cont, 'z');
    StringTable t;
    EXPECT_EQ(t.AddChunk(sst.data(), static_cast<int>(sst.size())), wb::Result::Ok);
    EXPECT_EQ(t.AddChunk(cont.data(), static_cast<int>(cont.size())), wb::Result::Ok);
    ASSERT_EQ(t.Decode(), wb::Result::Ok);
    // Decode joins the 8-bit and UTF-16 parts, and GetText returns the UTF-16 character as its
    // two-byte CP932 code.
    EXPECT_EQ(textOf(t, 0), std::string("ab\x82\xa0z"));
}

TEST(StringTable, DamagedTablesStopWithTheirCode)
{
    struct Case {
        const char *what;
        Bytes body;
        wb::Result code;
        int readable;
    };
    // One string against a promise of 4,000,000,000 unique strings.
    Bytes lying = sstBody(1000000, 4000000000u, {"one"});
    // After "ok" comes a count of 0x8000 (32,768) with option 0 and no characters.
    Bytes longCut = sstBody(2, 2, {"ok"});
    put16(longCut, 0x8000);
    longCut.push_back(0);
    // 50 characters promised, one present.
    Bytes shortChars = sstBody(1, 1, {});
    put16(shortChars, 50);
    shortChars.push_back(0);
    shortChars.push_back('x');
    // After "ok" there is a single byte where a 3-byte string header should stand, so Decode
    // reports FormatError rather than Truncated.
    Bytes splitHeader = sstBody(2, 2, {"ok"});
    splitHeader.push_back(1);
    // Option 8 is followed by a 2-byte run count of 3; the one character arrives but the runs it
    // announces do not.
    Bytes runs = sstBody(1, 1, {});
    put16(runs, 1);
    runs.push_back(8);
    put16(runs, 3);
    runs.push_back('r');
    const std::vector<Case> cases = {
        {"header promises more strings", lying, wb::Result::Truncated, 1},
        {"32,768 characters promised, none there", longCut, wb::Result::Truncated, 1},
        {"characters missing", shortChars, wb::Result::Truncated, 0},
        {"string header split", splitHeader, wb::Result::FormatError, 1},
        {"runs missing", runs, wb::Result::Truncated, 0},
    };
    for (const Case &c : cases) {
        StringTable t;
        ASSERT_EQ(t.AddChunk(c.body.data(), static_cast<int>(c.body.size())), wb::Result::Ok);
        EXPECT_EQ(t.Decode(), c.code) << c.what;
        // DecodedCount holds the strings read before the damage, and the index right after them
        // must be unreadable.
        EXPECT_EQ(static_cast<int>(t.DecodedCount()), c.readable) << c.what;
        EXPECT_EQ(textOf(t, c.readable), "<none>");
    }

    StringTable t;
    // 8300 bytes is more than the 8224 a record body may hold, so AddChunk refuses them; Decode
    // then finds no SST at all.
    Bytes big(8300, 0);
    EXPECT_EQ(t.AddChunk(big.data(), static_cast<int>(big.size())), wb::Result::BadArgument);
    EXPECT_EQ(t.Decode(), wb::Result::NotFound) << "no SST at all";
}

// A character count of 32,768 or more is a sound string, not the end of the table.
TEST(StringTable, StringsOf32768CharactersAndMoreAreRead)
{
    // The lengths straddle 32768, where the top bit of the 16-bit count becomes set; 65535 is the
    // largest count that fits.
    for (size_t length : {32767u, 32768u, 40000u, 65535u}) {
        std::string big(length, 'L');
        // A final 'z' makes a cut or shifted string fail the comparison.
        big.back() = 'z';
        const std::vector<std::string> texts = {"first", big, "after", "**name"};
        StringTable t;
        for (const Bytes &r : coretest::SstBodies(texts))
            ASSERT_EQ(t.AddChunk(r.data(), static_cast<int>(r.size())), wb::Result::Ok);
        ASSERT_EQ(t.Decode(), wb::Result::Ok) << length;
        ASSERT_EQ(t.DecodedCount(), 4u) << length;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(textOf(t, i), texts[size_t(i)]) << length << " string " << i;
        // StartsWith takes a UTF-16 prefix; a match at index 3 proves the string after the long
        // one was found in the right place.
        EXPECT_TRUE(t.StartsWith(3, u"**")) << "a variable behind the long string is seen";

        // A copy of these records takes new texts behind all four strings.
        EXPECT_EQ(t.Add("new"), wb::Result::Ok);
        EXPECT_EQ(t.LastIndex(), 4) << length;
        StringTable reader;
        readBack(t, reader);
        EXPECT_EQ(textOf(reader, 1), big) << length;
        EXPECT_EQ(textOf(reader, 3), "**name") << length;
        EXPECT_EQ(textOf(reader, 4), "new") << length;
    }
}

TEST(StringTable, GetTextCutsToTheBufferOnACharacterBoundary)
{
    StringTable w;
    EXPECT_EQ(w.Add("abcdefgh"), wb::Result::Ok);
    EXPECT_EQ(w.Add(japanese(3)), wb::Result::Ok);
    StringTable t;
    readBack(w, t);
    // Room for 4 bytes of text plus the terminating zero that EXPECT_STREQ relies on.
    char buf[5];
    int n = 0;
    EXPECT_EQ(t.GetText(0, buf, sizeof buf, n), wb::Result::Ok);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(t.GetText(1, buf, sizeof buf, n), wb::Result::Ok);
    // japanese(3) is 6 bytes; 4 of them fit, which is two whole characters.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf), japanese(2));
    char small[4];
    // With 3 bytes of room, only one two-byte character fits.
    EXPECT_EQ(t.GetText(1, small, sizeof small, n), wb::Result::Ok);
    EXPECT_EQ(n, 2) << "half a character is not copied";
    // Index 7 does not exist: the call reports NotFound, sets n to 0 and leaves an empty string in
    // the buffer.
    EXPECT_EQ(t.GetText(7, buf, sizeof buf, n), wb::Result::NotFound);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(t.GetText(0, nullptr, 5, n), wb::Result::BadArgument);
}

} // namespace
} // namespace KESMAR_UNITY_ID

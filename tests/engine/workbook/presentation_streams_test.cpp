// The cached pictures of embedded objects: which streams of a storage are read, and the
// outside books' embedded objects, which keep none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/PresentationStreams.h"
#include "engine/workbook/api/Shapes.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;
namespace fs = std::filesystem;

namespace
{

void Collect(void *context, const uint8_t *bytes, size_t size)
{
    static_cast<std::vector<std::vector<uint8_t>> *>(context)->emplace_back(bytes, bytes + size);
}

void PutStream(CompoundStorage &storage, const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::unique_ptr<CompoundStream> stream;
    ASSERT_EQ(storage.CreateStream(name, stream), CfbStatus::Ok) << name;
    ASSERT_EQ(stream->Write(bytes.data(), uint32_t(bytes.size())), bytes.size());
}

TEST(PresentationStreamsTest, OnlyNumberedPresentationStreamsAreReadInTheirOrder)
{
    TempFolder dir;
    CompoundFile file;
    ASSERT_EQ(file.Create((dir.path() / "book.cf").string()), CfbStatus::Ok);
    std::unique_ptr<CompoundStorage> object;
    ASSERT_EQ(file.Root()->CreateStorage("MBD0001", object), CfbStatus::Ok);
    PutStream(*object, "\x02OlePres002", {2, 2});
    PutStream(*object, "\x02OlePres000", {0});
    PutStream(*object, "\x02OlePres0x1", {9});  // not a number
    PutStream(*object, "\x02olepres003", {3});  // names compare without regard to case
    PutStream(*object, "\x02OlePres0001", {9}); // four digits
    PutStream(*object, "\x01Ole", {9});
    PutStream(*object, "CONTENTS", {9});
    std::unique_ptr<CompoundStorage> nested;
    ASSERT_EQ(object->CreateStorage("\x02OlePres001", nested), CfbStatus::Ok); // a storage, not a stream

    const auto streams = ReadPresentationStreams(*object);
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0], std::vector<uint8_t>{0});
    EXPECT_EQ(streams[1], (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(streams[2], std::vector<uint8_t>{3});
    std::vector<std::vector<uint8_t>> handed;
    EXPECT_EQ(ReadPresentationsEngine(object.get(), Collect, &handed), 3);
    EXPECT_EQ(handed, streams) << "the entry point hands the same streams in the same order";
    EXPECT_EQ(ReadPresentationsEngine(nullptr, Collect, &handed), -34);
    EXPECT_EQ(ReadPresentationsEngine(object.get(), nullptr, nullptr), -34);

    std::unique_ptr<CompoundStorage> empty;
    ASSERT_EQ(file.Root()->CreateStorage("MBD0002", empty), CfbStatus::Ok);
    EXPECT_TRUE(ReadPresentationStreams(*empty).empty());
}

// Every embedded object of the outside books is looked at: none of them keeps a cached picture,
// so each of them has no picture. (Two more books hold an "MBD" storage, but their compound
// files are damaged and refused whole.) Two books were saved as embedded objects themselves:
// their own picture sits beside the workbook stream and is found there.
TEST(PresentationStreamsCorpusTest, EmbeddedObjectsOfOutsideBooksKeepNoPicture)
{
    const fs::path corpus = fs::path(KESMAR_CORPUS_DIR) / "xls";
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int objects = 0;
    std::string seen;
    for (const auto &entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        CompoundFile file;
        if (file.Open(entry.path().string(), false) != CfbStatus::Ok)
            continue;
        auto root = file.Root();
        for (const auto &element : root->Elements()) {
            if (element.type != CfbElementType::Storage || element.name.rfind("MBD", 0) != 0)
                continue;
            std::unique_ptr<CompoundStorage> object;
            if (root->OpenStorage(element.name, object) != CfbStatus::Ok)
                continue;
            ++objects;
            seen += entry.path().filename().string() + ":" + element.name + " ";
            EXPECT_TRUE(ReadPresentationStreams(*object).empty()) << entry.path() << " " << element.name;
        }
    }
    EXPECT_EQ(objects, 12) << seen;

    for (const char *book : {"libxls/test2.xls", "poi/47920.xls"}) {
        CompoundFile file;
        ASSERT_EQ(file.Open((corpus / book).string(), false), CfbStatus::Ok) << book;
        const auto streams = ReadPresentationStreams(*file.Root());
        ASSERT_EQ(streams.size(), 1u) << book;
        EXPECT_GT(streams[0].size(), 40u) << book;
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID

// Embedded objects' pictures from real books, the way the view gets them: the object's storage,
// its presentation streams, the picture chosen among them, played onto the painter. The outside
// books' embedded objects keep no picture (so they draw nothing); two books that were themselves
// saved as embedded objects keep their own picture beside the workbook, and it plays.
#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/api/Shapes.h"
#include "platform/gdi/metafile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace fs = std::filesystem;

namespace
{

TEST(EmbeddedPictures, OutsideBooksGivePicturesOrCleanlyNone)
{
    const fs::path corpus = fs::path(KESMAR_CORPUS_DIR) / "xls";
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int objects = 0, pictures = 0;
    std::string drawn;
    for (const auto &entry : fs::recursive_directory_iterator(corpus)) {
        wb::CompoundFile file;
        if (!entry.is_regular_file() || file.Open(entry.path().string(), false) != wb::CfbStatus::Ok)
            continue;
        auto root = file.Root();
        auto look = [&](wb::CompoundStorage &storage, const std::string &where) {
            std::vector<std::vector<std::uint8_t>> streams;
            ReadPresentationsEngine(
                &storage,
                [](void *kept, const std::uint8_t *bytes, std::size_t size) {
                    static_cast<std::vector<std::vector<std::uint8_t>> *>(kept)->emplace_back(bytes,
                                                                                              bytes + size);
                },
                &streams);
            const auto picture = gdi::PictureFromPresentations(streams);
            if (!picture)
                return;
            ++pictures;
            gdi::Recorder recorder;
            gdi::PlayReport report;
            {
                gdi::Painter painter(recorder);
                report = gdi::PlayPicture(painter, picture->kind, picture->bytes, {0, 0, 400, 300});
            }
            EXPECT_TRUE(report.drawn) << where;
            EXPECT_TRUE(recorder.Take().HasBounds()) << where;
            drawn += where + ": kind " + std::to_string(int(picture->kind)) + ", " +
                     std::to_string(report.records) + " records, " + std::to_string(report.skipped) +
                     " passed over; ";
        };
        look(*root, entry.path().filename().string());
        for (const auto &element : root->Elements()) {
            std::unique_ptr<wb::CompoundStorage> object;
            if (element.type != wb::CfbElementType::Storage || element.name.rfind("MBD", 0) != 0 ||
                root->OpenStorage(element.name, object) != wb::CfbStatus::Ok)
                continue;
            ++objects;
            look(*object, entry.path().filename().string() + "/" + element.name);
        }
    }
    EXPECT_EQ(objects, 12);
    EXPECT_EQ(pictures, 2) << drawn;
    std::printf("%s\n", drawn.c_str());
}

} // namespace
} // namespace KESMAR_UNITY_ID

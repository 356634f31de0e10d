// A host that made pages from the ledger template before it forked: the tests of what each process
// does with them share its folder, its pages and what they look for in the books saved.
#pragma once

#include "engine/flat/sheltra_flat.h"
#include "tests/engine/workbook/BookSheets.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace forkedhost
{

inline const char *const kLedgerSheet = "\x91\xe4\x92\xa0"; // 台帳

// The tags of a saved book: its numbers above those of the template.
inline std::vector<double> TagsOf(const std::filesystem::path &book)
{
    std::vector<double> tags;
    for (const double number : NumbersOf(book))
        if (number >= 1000)
            tags.push_back(number);
    return tags;
}

inline bool TaggedPage(SHELTRA_HANDLE h, double tag)
{
    return SheltraPageBegin(h, kLedgerSheet, "1") == 1 && SheltraCell(h, "**koumoku11", 0, 0) == 1 &&
           SheltraPutValueDouble(h, tag) == 1 && SheltraPageEnd(h) == 1;
}

class ForkedHost : public ::testing::Test
{
  protected:
    // What the engine's processes made in their folder and still hold: page books and the other
    // temporary files, the names a fork gave its child, and the child's lock on them.
    std::vector<std::string> Held() const
    {
        std::vector<std::string> held = TempFolder::entries(folder_.path() / "engine");
        std::erase_if(held,
                      [](const std::string &n) { return !n.starts_with("SHR") && !n.starts_with("fork-"); });
        return held;
    }
    // Three pages, a photograph on the second.
    SHELTRA_HANDLE ThreePages() const
    {
        SHELTRA_HANDLE h = nullptr;
        EXPECT_EQ(SheltraCreate(0, &h), 1);
        EXPECT_EQ(SheltraPutFileName(h, ledger_.c_str()), 1);
        EXPECT_EQ(SheltraStartFile(h), 1);
        for (const double tag : {1001.0, 1002.0, 1003.0}) {
            EXPECT_EQ(SheltraPageBegin(h, kLedgerSheet, "1"), 1);
            EXPECT_EQ(SheltraCell(h, "**koumoku11", 0, 0), 1);
            EXPECT_EQ(SheltraPutValueDouble(h, tag), 1);
            if (tag == 1002.0) {
                EXPECT_EQ(SheltraCell(h, "**gazou1", 0, 0), 1);
                EXPECT_EQ(SheltraCanvasDraw(h, SheltraGdiBitmapFromFile(photograph_.c_str()), -1, -1, -1, -1,
                                            -1, 1, 1),
                          1);
                SheltraReleasePicture(SheltraGetPicture());
            }
            EXPECT_EQ(SheltraPageEnd(h), 1) << SheltraGetErrorNo(h);
        }
        return h;
    }

    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", (folder_.path() / "engine").string()};
    const std::string ledger_ = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    const std::string photograph_ = std::string(KESMAR_CORPUS_DIR) + "/jpg/Canon_40D.jpg";
};

} // namespace forkedhost

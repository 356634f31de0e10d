// Records that cannot be made because memory is short: the engine answers a failure and leaves no
// damaged workbook behind, instead of dropping the records and writing the rest.
#include "tests/engine/workbook/core_test_support.h"

#include <new>

#include "engine/workbook/api/Workbook.h"

namespace
{
// While set, every record the engine makes finds no memory.
bool g_recordsFail = false;
} // namespace

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (g_recordsFail)
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace KESMAR_UNITY_ID
{
using ShortMemory = coretest::BookTest;

TEST_F(ShortMemory, NoBookIsMadeOrWrittenWithRecordsMissing)
{
    for (int biff8 : {0, 1}) {
        const int version = biff8 ? 97 : 95;
        const std::string made = Path("made.xls");
        g_recordsFail = true;
        const int refused = CreateBookEntry(made.c_str(), 2, version);
        g_recordsFail = false;
        EXPECT_LT(refused, 0) << "a new book without its default records";
        EXPECT_FALSE(std::filesystem::exists(made));

        const std::string written = Path("written.xls");
        const int b = CreateBookEntry(written.c_str(), 2, version);
        ASSERT_GE(b, 0);
        ASSERT_EQ(PutCellLong(b, 0, 3, 4, 12), 0);
        g_recordsFail = true;
        const int answer = WriteBook(b);
        g_recordsFail = false;
        EXPECT_EQ(answer, EngineCode::errWrite) << "a stream without its row, index and closing records";
        EXPECT_FALSE(std::filesystem::exists(written));
        EXPECT_EQ(BookAt(b), nullptr) << "the book goes with its file";
    }
}
} // namespace KESMAR_UNITY_ID

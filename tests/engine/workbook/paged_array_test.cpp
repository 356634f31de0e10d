// Paged arrays reached anywhere along a long chain of pages.
#include "engine/workbook/PagedArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

TEST(PagedArrayTest, LongArraysKeepEveryElementInPlace)
{
    // Many small pages, filled out of order and read back out of order: every element stays
    // where it was written, never-written ones read as zeros, and addresses do not move.
    PagedArray<std::int32_t, 4> a;
    constexpr int kCount = 100000;
    std::vector<std::int32_t *> addresses(kCount);
    for (int i = kCount - 1; i >= 0; i -= 2) {
        addresses[i] = a.At(i);
        *addresses[i] = i;
    }
    EXPECT_EQ(a.Count(), kCount);
    for (int i = 0; i < kCount; ++i) {
        std::int32_t *e = a.At(i);
        if (addresses[i] != nullptr) {
            EXPECT_EQ(e, addresses[i]);
            EXPECT_EQ(*e, i);
        } else {
            EXPECT_EQ(*e, 0);
        }
    }
    a.FreePages();
    EXPECT_EQ(*a.At(kCount + 5), 0) << "freed pages start again from fresh ones";
}

} // namespace
} // namespace KESMAR_UNITY_ID

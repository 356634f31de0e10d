// Paged arrays: zeroed pages, elements that never move, and long chains of pages reached anywhere.
#include "platform/memory/PagedArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
using namespace mem;

namespace
{

TEST(PagedArrayTest, GrowsByZeroedPagesAndKeepsAddresses)
{
    PagedArray<int32_t, 8> a;
    EXPECT_EQ(a.Count(), 0);
    int32_t *first = a.At(0);
    EXPECT_EQ(*first, 0);
    EXPECT_EQ(a.Count(), 1);
    *first = 11;
    int32_t *ninth = a.At(9); // on the second page
    EXPECT_EQ(*ninth, 0);
    EXPECT_EQ(a.Count(), 10);
    *ninth = 99;
    EXPECT_EQ(a.At(3), a.At(3));
    EXPECT_EQ(a.Count(), 10) << "an index below the count leaves it";
    EXPECT_EQ(a.At(0), first) << "elements never move";
    EXPECT_EQ(*a.At(0), 11);
    EXPECT_EQ(*a.At(9), 99);
    EXPECT_EQ(*a.At(1000), 0);
    EXPECT_EQ(a.At(9), ninth);
    EXPECT_EQ(a.At(-1), nullptr);
    a.Clear();
    EXPECT_EQ(*a.At(9), 0) << "after Clear the array starts from fresh pages";
}

TEST(PagedArrayTest, DeleteAllFreesTheReferencedBlocks)
{
    PagedArray<std::string *, 4> a;
    for (int i = 0; i < 10; ++i)
        *a.At(i * 2) = new std::string(100, char('a' + i));
    int deleted = 0;
    a.DeleteAll([&](std::string *p) {
        ++deleted;
        delete p;
    });
    EXPECT_EQ(deleted, 10) << "the never-written elements between are null and skipped";
}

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

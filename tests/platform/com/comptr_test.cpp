#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"

#include <gtest/gtest.h>

namespace
{

// Counts its references; it lives on the test's stack, so the last release only shows as zero.
struct CountedUnknown final : IUnknown {
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void **object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

TEST(ComPtr, CopyMoveAndResetKeepTheCountExact)
{
    CountedUnknown object;
    {
        auto owner = ComPtr<CountedUnknown>::Adopt(&object);
        EXPECT_EQ(object.refs, 1u);
        ComPtr<CountedUnknown> copy = owner;
        EXPECT_EQ(object.refs, 2u);
        ComPtr<CountedUnknown> moved = std::move(copy);
        EXPECT_EQ(object.refs, 2u);
        EXPECT_FALSE(copy);
        copy = moved; // copy-assigned into an empty pointer
        EXPECT_EQ(object.refs, 3u);
        ComPtr<CountedUnknown> &same = copy;
        copy = same; // onto itself: no change
        EXPECT_EQ(object.refs, 3u);
        moved = std::move(copy); // the same object: one reference fewer
        EXPECT_EQ(object.refs, 2u);
        moved.Reset();
        EXPECT_EQ(object.refs, 1u);
        moved.Reset(&object); // shares: a reference of its own
        EXPECT_EQ(object.refs, 2u);
        ComPtr<CountedUnknown> shared(&object);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_EQ(shared.Get(), &object);
    }
    EXPECT_EQ(object.refs, 0u);
}

TEST(ComPtr, AttachAndDetachHandTheReferenceOver)
{
    CountedUnknown first, second;
    ComPtr<CountedUnknown> p;
    p.Attach(&first);
    EXPECT_EQ(first.refs, 1u);
    p.Attach(&second); // the first one's reference is dropped
    EXPECT_EQ(first.refs, 0u);
    EXPECT_EQ(second.refs, 1u);
    CountedUnknown *handed = p.Detach();
    EXPECT_FALSE(p);
    EXPECT_EQ(handed, &second);
    EXPECT_EQ(second.refs, 1u);

    // An out parameter writes a reference into the lent slot; the pointer owns it from then on.
    *p.Put() = handed;
    EXPECT_EQ(p.Get(), &second);
    p = nullptr;
    EXPECT_EQ(second.refs, 0u);
}

} // namespace

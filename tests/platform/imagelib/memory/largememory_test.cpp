// The large buffers of image work, as the program counts what they hold.

#include "platform/imagelib/memory/largememory.h"

#include "support/sanitized.h"

#include <gtest/gtest.h>

using namespace gb;

namespace {

// A sanitizer's allocator stands in for malloc, and mallinfo2() does not see its blocks.
#ifdef GB_TEST_SANITIZED
constexpr bool kHeapSeen = false;
#else
constexpr bool kHeapSeen = true;
#endif

} // namespace

TEST(LargeMemory, DynamicMemoryUsedCountsEachBufferOnce)
{
    // A block under 2 MB comes from the heap, which the allocator counts already; a larger one
    // is mapped apart from it. Either way the figure grows by the block, once.
    for (const size_t bytes : {size_t(1) << 20, size_t(64) << 20}) {
        if (!kHeapSeen && bytes < (size_t(2) << 20))
            continue;
        SCOPED_TRACE(testing::Message() << bytes << " bytes");
        const double before = double(dynamicMemoryUsed());
        const LargeBuffer buffer(bytes);
        ASSERT_TRUE(buffer);
        const double grown = double(dynamicMemoryUsed()) - before;
        EXPECT_GE(grown, double(bytes));
        EXPECT_LT(grown, 1.25 * double(bytes));
    }
}

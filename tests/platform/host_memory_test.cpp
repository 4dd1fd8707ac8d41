// Memory handed back: zero-filling by giving whole pages back must leave every byte of the
// range zero, the partial pages at both ends included, and nothing beside it touched.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/platform/host.h"

namespace {

alignas(4096) uint8_t area[6 * 4096];

TEST(HostMemory, ZeroFillClearsPartialAndWholePagesAndNothingBeside) {
    struct Case {
        size_t offset, size;
    };
    // Within one page, across one boundary, partial pages on both ends of whole ones, and
    // a page-aligned whole range.
    const Case cases[] = {{100, 200}, {4000, 200}, {100, 3 * 4096 + 300}, {4096, 2 * 4096}};
    for (const Case& c : cases) {
        for (auto& b : area) b = 0xA5;
        platform_zero_memory(area + c.offset, c.size);
        for (size_t i = 0; i < sizeof area; ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.size;
            ASSERT_EQ(area[i], inside ? 0 : 0xA5) << "offset " << c.offset << " size " << c.size << " byte " << i;
        }
    }
}

TEST(HostMemory, ReleasingFreeMemoryKeepsLiveAllocations) {
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < 64; ++i) blocks.emplace_back(64 * 1024, static_cast<uint8_t>(i));
    for (size_t i = 0; i < blocks.size(); i += 2) blocks[i] = {};
    platform_release_free_memory();
    for (size_t i = 1; i < blocks.size(); i += 2) {
        for (uint8_t b : blocks[i]) ASSERT_EQ(b, static_cast<uint8_t>(i));
    }
}

}  // namespace

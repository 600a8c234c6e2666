#include "core/QSmallBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

namespace orv::test {
namespace {

struct Block {
    uint8_t* bytes;
    size_t size;
};

// Every block of every size, from the pool and past it, is its own: filled each with its own byte,
// all of them read back whole, also after blocks were freed and taken again in between, and from
// two threads at once.
TEST(SmallBlockPool, BlocksOfEverySizeNeverOverlapAndComeBackWhole) {
    const auto run = [](uint8_t seed, std::vector<Block>& kept) {
        std::vector<Block> blocks;
        for (int round = 0; round < 40; ++round) {
            for (size_t size = 0; size <= QSmallBlockPool::kLargest + 24; size += 5) {
                auto* bytes = static_cast<uint8_t*>(QSmallBlockPool::Allocate(size));
                const auto fill = static_cast<uint8_t>(seed + blocks.size() * 7);
                std::memset(bytes, fill, size);
                blocks.push_back({bytes, size});
            }
            // Every third block back, to be taken again by the next round.
            std::vector<Block> left;
            for (size_t i = 0; i < blocks.size(); ++i) {
                if (i % 3 == 0) {
                    QSmallBlockPool::Free(blocks[i].bytes, blocks[i].size);
                } else {
                    left.push_back(blocks[i]);
                }
            }
            // Refilled after the frees: a block handed out twice would show the other's byte.
            for (size_t i = 0; i < left.size(); ++i) {
                std::memset(left[i].bytes, static_cast<uint8_t>(seed + i), left[i].size);
            }
            blocks = std::move(left);
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            for (size_t at = 0; at < blocks[i].size; ++at) {
                ASSERT_EQ(blocks[i].bytes[at], static_cast<uint8_t>(seed + i)) << i << " " << at;
            }
        }
        kept = std::move(blocks);
    };
    std::vector<Block> first;
    std::vector<Block> second;
    std::thread other([&] { run(100, second); });
    run(1, first);
    other.join();
    // No two blocks share a byte.
    std::map<uintptr_t, size_t> spans;
    for (const std::vector<Block>* blocks : {&first, &second}) {
        for (const Block& block : *blocks) {
            spans[reinterpret_cast<uintptr_t>(block.bytes)] = std::max<size_t>(block.size, 1);
        }
    }
    ASSERT_EQ(spans.size(), first.size() + second.size());
    for (auto it = spans.begin(); std::next(it) != spans.end(); ++it) {
        EXPECT_LE(it->first + it->second, std::next(it)->first);
    }
    for (const std::vector<Block>* blocks : {&first, &second}) {
        for (const Block& block : *blocks) {
            QSmallBlockPool::Free(block.bytes, block.size);
        }
    }
}

} // namespace
} // namespace orv::test

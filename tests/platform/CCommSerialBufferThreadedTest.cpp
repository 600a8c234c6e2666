/*
 * Tests a bounded byte buffer shared by a writing thread and a taking thread. The writer asks
 * WaitForRoom for free space and Appends no more than that. The taker calls Take with a deadline.
 * The tests check that bytes keep their order as they wrap past the buffer's end, and that
 * IsDataAvailable follows the content. They check that MarkEnded wakes a waiting Take and Restart
 * clears the end. They check that WaitForRoom returns on a Take, a Clear or a stop request, with 0
 * for the stop.
 */
#include "platform/serial/CCommSerialBuffer.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>
#include <thread>

namespace orv {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

TEST(CCommSerialBuffer, ABoundedBufferPassesEveryByteInOrderThroughItsWrap) {
    // With capacity 7, blocks of at most 5 in and 3 out, the 5000 bytes pass the buffer's end
    // hundreds of times.
    CCommSerialBuffer buffer(7);
    std::vector<uint8_t> sent(5000);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // A period of 253 differs from the capacity and both block sizes, so a byte put in the
        // wrong slot shows as a mismatch.
        sent[i] = static_cast<uint8_t>(i % 253);
    }
    std::jthread reader([&](std::stop_token stop) {
        std::size_t done = 0;
        while (done < sent.size()) {
            const std::size_t room = buffer.WaitForRoom(stop);
            ASSERT_GT(room, 0U);
            // The block is capped by the room, by what is left and by 5; with room 7 and 3 bytes
            // left it is 3.
            const std::size_t block = std::min({room, sent.size() - done, std::size_t{5}});
            buffer.Append(sent.data() + done, block);
            done += block;
        }
    });
    std::vector<uint8_t> received(sent.size());
    std::size_t taken = 0;
    while (taken < received.size()) {
        const std::size_t chunk = std::min<std::size_t>(3, received.size() - taken);
        // Take must hand over the full 3 before the hang guard's deadline; the writer keeps
        // supplying, so a short count means bytes were held back.
        ASSERT_EQ(buffer.Take(received.data() + taken, chunk, SteadyTime::now() + orv::test::kHangGuard),
                  chunk);
        taken += chunk;
    }
    EXPECT_EQ(received, sent);
    EXPECT_FALSE(buffer.IsDataAvailable());
}

TEST(CCommSerialBuffer, DataSignalFollowsTheContentAndEndingWakesTheTaker) {
    CCommSerialBuffer buffer(16);
    const uint8_t bytes[] = {1, 2, 3};
    buffer.Append(bytes, 3);
    EXPECT_TRUE(buffer.IsDataAvailable());
    uint8_t out[8] = {};
    // A deadline of now makes Take return without waiting; one byte stays, so the signal stays on.
    EXPECT_EQ(buffer.Take(out, 2, SteadyTime::now()), 2U);
    EXPECT_TRUE(buffer.IsDataAvailable());
    EXPECT_EQ(buffer.Take(out, 1, SteadyTime::now()), 1U);
    EXPECT_FALSE(buffer.IsDataAvailable());

    buffer.Append(bytes, 3);
    std::size_t taken = 0;
    // The taker's deadline is a day away: only the end wakes it within the hang guard.
    test::RunsToItsEnd(
        [&] {
            // The taker is joined as the lambda ends; MarkEnded may come before the taker waits,
            // and the test still expects the 3 bytes.
            std::jthread taker([&] { taken = buffer.Take(out, 8, SteadyTime::now() + 24h); });
            buffer.MarkEnded();
        },
        "the end did not wake the taker");
    EXPECT_EQ(taken, 3U) << "what was there is handed over, no more is waited for";
    // Once ended and empty, Take returns 0 without using its 60 s deadline.
    EXPECT_EQ(buffer.Take(out, 1, SteadyTime::now() + 60s), 0U);

    buffer.Restart();
    EXPECT_FALSE(buffer.HasEnded());
    EXPECT_EQ(buffer.Size(), 0U);
}

TEST(CCommSerialBuffer, AReaderWaitingForRoomIsWokenByTakeByClearAndByStop) {
    CCommSerialBuffer buffer(2);
    const uint8_t bytes[] = {9, 9};
    buffer.Append(bytes, 2);
    {
        std::size_t room = 0;
        std::jthread reader([&](std::stop_token stop) { room = buffer.WaitForRoom(stop); });
        uint8_t out = 0;
        // Taking one of the two bytes frees one slot, so the waiting reader gets room 1.
        ASSERT_EQ(buffer.Take(&out, 1, SteadyTime::now()), 1U);
        reader.join();
        EXPECT_EQ(room, 1U);
    }
    buffer.Append(bytes, 1);
    {
        std::size_t room = 0;
        std::jthread reader([&](std::stop_token stop) { room = buffer.WaitForRoom(stop); });
        // Clear frees both slots, so the reader gets room 2.
        buffer.Clear();
        reader.join();
        EXPECT_EQ(room, 2U);
    }
    buffer.Append(bytes, 2);
    {
        // Starting at 5 makes a reader that never stored its result fail the check.
        std::size_t room = 5;
        std::jthread reader([&](std::stop_token stop) { room = buffer.WaitForRoom(stop); });
        // The buffer is full, so only the stop can wake this reader, and WaitForRoom then reports
        // 0 room.
        reader.request_stop();
        reader.join();
        EXPECT_EQ(room, 0U);
    }
}

} // namespace
} // namespace orv

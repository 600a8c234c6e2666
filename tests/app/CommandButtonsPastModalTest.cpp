// The X server's button events as the Stop buttons under a modal window read them: a left button's
// press or release, core or from the X input extension (its opcode), on a window, at a point in it;
// nothing else.

#include "app/CommandButtonsPastModal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace orv {
namespace {

constexpr int kInputOpcode = 131;

template <typename T> void Put(std::vector<uint8_t>& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A core ButtonPress (4) or ButtonRelease (5).
std::vector<uint8_t> Core(uint8_t type, uint8_t button, uint32_t window, int16_t x, int16_t y) {
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = type;
    bytes[1] = button;
    Put(bytes, 12, window);
    Put(bytes, 24, x);
    Put(bytes, 26, y);
    return bytes;
}

// An X input extension event as xcb hands it on: generic event (35), the extension's opcode, its kind
// (4 press, 5 release, 6 motion), the button, the window, the point in 16.16 fixed point.
std::vector<uint8_t> Input(uint8_t opcode, uint16_t kind, uint32_t button, uint32_t window, int32_t x,
                           int32_t y) {
    std::vector<uint8_t> bytes(80, 0);
    bytes[0] = 35;
    bytes[1] = opcode;
    Put(bytes, 4, uint32_t{11});
    Put(bytes, 8, kind);
    Put(bytes, 16, button);
    Put(bytes, 24, window);
    Put(bytes, 44, x * 65536 + 32768);
    Put(bytes, 48, y * 65536);
    return bytes;
}

TEST(CommandButtonsPastModal, ReadsALeftButtonsPressAndReleaseAndNothingElse) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<CommandButtonsPastModal::ButtonEvent> read;
    };
    const std::vector<Row> rows = {
        {"core press", Core(4, 1, 0x2a00005, 120, 37), {{true, 0x2a00005, QPoint(120, 37)}}},
        {"core release, sent by the program",
         Core(0x80 | 5, 1, 0x2a00005, 121, 38),
         {{false, 0x2a00005, QPoint(121, 38)}}},
        {"core press of the right button", Core(4, 3, 0x2a00005, 120, 37), std::nullopt},
        {"input press", Input(kInputOpcode, 4, 1, 0x2a00007, 640, 12), {{true, 0x2a00007, QPoint(640, 12)}}},
        {"input release", Input(kInputOpcode, 5, 1, 0x2a00007, 5, 700), {{false, 0x2a00007, QPoint(5, 700)}}},
        {"input motion", Input(kInputOpcode, 6, 1, 0x2a00007, 5, 7), std::nullopt},
        {"input press of the middle button", Input(kInputOpcode, 4, 2, 0x2a00007, 5, 7), std::nullopt},
        {"another extension's generic event", Input(kInputOpcode + 1, 4, 1, 0x2a00007, 5, 7), std::nullopt},
        {"a key press", Core(2, 1, 0x2a00005, 1, 1), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto read =
            CommandButtonsPastModal::ReadButtonEvent(row.bytes.data(), row.bytes.size(), kInputOpcode);
        ASSERT_EQ(read.has_value(), row.read.has_value());
        if (read) {
            EXPECT_EQ(read->press, row.read->press);
            EXPECT_EQ(read->window, row.read->window);
            EXPECT_EQ(read->at, row.read->at);
        }
    }
    // Too few bytes, or a server without the extension, read nothing.
    const std::vector<uint8_t> input = Input(kInputOpcode, 4, 1, 7, 5, 7);
    EXPECT_FALSE(CommandButtonsPastModal::ReadButtonEvent(input.data(), 40, kInputOpcode).has_value());
    EXPECT_FALSE(CommandButtonsPastModal::ReadButtonEvent(input.data(), input.size(), -1).has_value());
    EXPECT_FALSE(CommandButtonsPastModal::ReadButtonEvent(nullptr, 32, kInputOpcode).has_value());
}

} // namespace
} // namespace orv

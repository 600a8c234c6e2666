#include "tests/app/support/QtTestApplication.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv {
namespace {

// A window test runs on Qt's offscreen platform with nothing of the desktop its test command was
// started from: with the caller's X server in reach, the offscreen platform goes to it for OpenGL
// and the first OpenGL view dies inside Qt; with the caller's session bus, the program would ask the
// user's desktop to hold off its screen saver. The test command's own test runs this case with a
// live X server, a Wayland display and a bus address in the caller's environment.
TEST(OffscreenEnvironmentTest, NoDisplayOrBusOfTheCallerReachesAWindowTest) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"}) {
        EXPECT_EQ(std::getenv(name), nullptr) << name << " reached the test: " << std::getenv(name);
    }
    testing::EnsureTestApplication();
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}

} // namespace
} // namespace orv

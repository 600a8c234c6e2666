/*
 * Tests the USB removal watch. A fake or failing event source is fed to CUSBView, and the tests
 * check the process-wide ScannerRemovedFlag and the log lines it writes. The fixture installs a
 * FakeClock, so the three-second throttle is driven by Advance rather than by real time. Feed
 * pushes one event and blocks until the watch thread has consumed it, so each flag check sees the
 * result of that event alone. The other tests cover destruction while the watch waits, a hung-up
 * descriptor, the real monitor and a refused one, and the watch made and ended by CEngineObjects.
 */
#include "engine/CUSBView.h"

#include "engine/CEngineObjects.h"
#include "engine/EngineProcessFlags.h"
#include "platform/clock/FakeClock.h"
#include "platform/log/InformationLog.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/engine/support/FakeUsbDeviceEvents.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::FakeUsbDeviceEvents;

class CUSBViewTest : public ::testing::Test {
protected:
    // The flag is shared by the whole process, so it is cleared on both sides of each test;
    // otherwise one test's raise would show up in the next test's checks.
    CUSBViewTest() { ScannerRemovedFlag().store(0); }
    ~CUSBViewTest() override { ScannerRemovedFlag().store(0); }

    // Feeds one event and waits until the watch has handled it.
    void Feed(UsbDeviceEvent event) {
        m_events->Push(std::move(event));
        // An ASSERT failure here returns only from Feed; the calling test keeps running.
        ASSERT_TRUE(m_events->WaitDrained(orv::test::kHangGuard));
    }

    FakeClock m_clock;
    // Declared before m_view, so the view is destroyed first and the fake clock stays installed
    // for the view's whole life.
    ScopedClockInstall m_clockInstall{m_clock};
    std::shared_ptr<FakeUsbDeviceEvents> m_events = std::make_shared<FakeUsbDeviceEvents>();
    CUSBView m_view{test::SharedFakeSource(m_events)};
};

TEST_F(CUSBViewTest, RemovalsOfTheBoardRaiseTheFlagAtMostOncePerThreeSeconds) {
    ASSERT_TRUE(m_view.Create());
    EXPECT_TRUE(m_view.Create()) << "made once";
    // A second Create still returns true.
    Feed(FakeUsbDeviceEvents::Removal());
    EXPECT_EQ(ScannerRemovedFlag().load(), 1);
    ScannerRemovedFlag().store(0); // the connection thread took it
    // Worked case: raised at t=0, so a removal at 2999 ms is dropped, and one at 3000 ms raises
    // again. That 3000 ms is only 1 ms after the dropped removal, so a dropped removal does not
    // restart the three-second window.
    m_clock.Advance(2999ms);
    Feed(FakeUsbDeviceEvents::Removal());
    EXPECT_EQ(ScannerRemovedFlag().load(), 0) << "within 3 s of the last";
    m_clock.Advance(1ms);
    Feed(FakeUsbDeviceEvents::Removal());
    EXPECT_EQ(ScannerRemovedFlag().load(), 1);
    ScannerRemovedFlag().store(0);
    m_clock.Advance(3s);
    Feed(FakeUsbDeviceEvents::Removal());
    EXPECT_EQ(ScannerRemovedFlag().load(), 1) << "cleared by the connection thread, raised again";
}

TEST_F(CUSBViewTest, ArrivalsOtherDevicesAndInterfacesChangeNothing) {
    ASSERT_TRUE(m_view.Create());
    // Each entry changes one thing about a remove/usb/usb_device event with these ids: the action,
    // the product or vendor id, the device type, the subsystem, or the ids missing entirely.
    const std::vector<UsbDeviceEvent> others{
        {"add", "usb", "usb_device", 0x04D8, 0xFCBD},
        {"remove", "usb", "usb_device", 0x04D8, 0xFCBE},
        {"remove", "usb", "usb_device", 0x04D9, 0xFCBD},
        {"remove", "usb", "usb_interface", 0x04D8, 0xFCBD},
        {"remove", "tty", "usb_device", 0x04D8, 0xFCBD},
        {"remove", "usb", "usb_device", std::nullopt, std::nullopt},
        {"bind", "usb", "usb_device", 0x04D8, 0xFCBD},
    };
    for (const UsbDeviceEvent& event : others) {
        Feed(event);
    }
    EXPECT_EQ(ScannerRemovedFlag().load(), 0);
}

// The view here is a local, not the fixture's, so the test controls when it is destroyed.
TEST_F(CUSBViewTest, TheDestructorEndsTheWatchAtOnceWhileItWaits) {
    auto view = std::make_unique<CUSBView>(test::SharedFakeSource(m_events));
    ASSERT_TRUE(view->Create());
    // The watch waits on the source with no time-out: a destructor that did not end that wait would
    // never return, and the test would not end.
    view.reset();
}

// A source whose descriptor hung up: the read end of a pipe whose write end is closed. It counts how
// often the watch asked it for an event.
class HungUpSource final : public UsbDeviceEventSource {
public:
    // If pipe2 fails, m_fd stays -1 and the watch is handed no descriptor.
    HungUpSource() {
        std::array<int, 2> ends{-1, -1};
        if (::pipe2(ends.data(), O_CLOEXEC) == 0) {
            m_fd = ends[0];
            ::close(ends[1]);
        }
    }
    ~HungUpSource() override { ::close(m_fd); }
    HungUpSource(const HungUpSource&) = delete;
    HungUpSource& operator=(const HungUpSource&) = delete;

    int GetDescriptor() const override { return m_fd; }
    // This counter should stay at zero: a hung-up descriptor has to end the watch without a read.
    std::optional<UsbDeviceEvent> ReceiveEvent() override {
        ++*m_receives;
        return std::nullopt;
    }

    int m_fd = -1;
    // Shared so the test can still read the count after the view has destroyed the source.
    std::shared_ptr<std::atomic<int>> m_receives = std::make_shared<std::atomic<int>>(0);
};

TEST(CUSBViewHangUp, AHungUpSourceEndsTheWatchWithOneLogLineAndTheDestructorJoinsAtOnce) {
    std::mutex lock;
    std::condition_variable logged;
    std::vector<std::string> lines;
    const InformationLog::Sink previous =
        InformationLog::Instance().SetSink([&](uint8_t, const std::string& line) {
            const std::lock_guard guard(lock);
            lines.push_back(line);
            logged.notify_all();
        });
    std::shared_ptr<std::atomic<int>> receives;
    // The factory runs inside Create, which sets receives before the wait below.
    auto view = std::make_unique<CUSBView>([&](std::string&) -> std::unique_ptr<UsbDeviceEventSource> {
        auto source = std::make_unique<HungUpSource>();
        receives = source->m_receives;
        return source;
    });
    ASSERT_TRUE(view->Create());
    {
        std::unique_lock wait(lock);
        // The sink pushes lines under this lock and notifies, so the wait cannot miss the first
        // line.
        ASSERT_TRUE(logged.wait_for(wait, orv::test::kHangGuard, [&] { return !lines.empty(); }));
        EXPECT_TRUE(lines[0].ends_with(
            "USB device notifications ended; the removal of the scanner board is no longer watched."))
            << lines[0];
    }
    EXPECT_EQ(receives->load(), 0) << "the watch asked a hung-up source for events";
    // As above: a destructor that did not end the watch would never return.
    view.reset();
    // The sink is restored only after the view is gone, so a line written during destruction is
    // still counted and would break the single-line check below.
    InformationLog::Instance().SetSink(previous);
    EXPECT_EQ(lines.size(), 1U);
}

TEST(CUSBViewMonitor, TheRealMonitorIsMadeOrRefusedCleanlyAndEndsAtOnce) {
    test::LogCapture log;
    // A watch whose end waited for the next device event would never let the view go.
    {
        CUSBView view;
        // Both results are allowed, since netlink may be unavailable where the test runs. A
        // refusal must log exactly one line; a success must log nothing.
        if (!view.Create()) {
            const std::vector<std::string> lines = log.Lines();
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_EQ(lines[0].rfind("USB device notifications are not available (", 0), 0U) << lines[0];
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
    // The reason the factory writes is placed inside the parentheses of the log line, and Create
    // reports false.
    CUSBView refused([](std::string& reason) -> std::unique_ptr<UsbDeviceEventSource> {
        reason = "udev_monitor_new_from_netlink: Protocol not supported";
        return nullptr;
    });
    EXPECT_FALSE(refused.Create());
    EXPECT_TRUE(log.Has("USB device notifications are not available (udev_monitor_new_from_netlink: Protocol "
                        "not supported); the removal of the scanner board is not watched."));
    EXPECT_FALSE(refused.IsCreated());
}

TEST(CUSBViewStartup, TheEngineStartupMakesTheWatchLastAndItsTeardownEndsItFirst) {
    ScannerRemovedFlag().store(0);
    test::TemporaryUserDataFolder folder("orv-usb-view");
    auto events = std::make_shared<FakeUsbDeviceEvents>();
    CEngineStartup startup;
    startup.usbEvents = test::SharedFakeSource(events);
    auto objects = std::make_unique<CEngineObjects>(std::move(startup));
    ASSERT_NE(objects->GetUsbView(), nullptr);
    EXPECT_TRUE(objects->GetUsbView()->IsCreated());
    events->Push(FakeUsbDeviceEvents::Removal());
    ASSERT_TRUE(events->WaitDrained(orv::test::kHangGuard));
    EXPECT_EQ(ScannerRemovedFlag().load(), 1) << "the flag the connection thread reads";
    // The watch's end waits for no event: the objects go (else the test would not end).
    objects.reset();
    ScannerRemovedFlag().store(0);

    // With no usbEvents source in the startup, no view is made at all.
    EXPECT_EQ(CEngineObjects(CEngineStartup{}).GetUsbView(), nullptr) << "no source, no watch";
}

} // namespace
} // namespace orv

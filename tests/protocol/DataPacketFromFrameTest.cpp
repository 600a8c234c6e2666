/*
 * Checks that DataPacketFromFrame reads a frame into the data packet its type id names, and
 * returns null for frames no data packet can read. A terminator frame from BuildTerminatorFrame
 * keeps its status and reason, with the reason cut to RunScan::kMostReasonBytes, and writes back
 * to the same bytes. LogLines swaps the information log's sink for one that collects lines and
 * puts the old sink back when it dies. That lets each case check whether a dropped frame was
 * logged, and with which thread name.
 */
#include "protocol/channels/DataPacketFromFrame.h"

#include "engine/RunScan.h"
#include "platform/log/InformationLog.h"
#include "protocol/packets/QPacketFactory.h"
#include "protocol/packets/QScanError.h"
#include "scandata/scans/QTerminator.h"
#include "tests/protocol/support/PacketBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv::packettest::Bytes;
using orv::packettest::FrameAround;
using orv::packettest::FrameOf;

// Collects the log lines written while it lives.
class LogLines {
public:
    LogLines() {
        // Keeps the sink that SetSink hands back, so the destructor can restore it; while this
        // object lives, no line reaches the earlier sink.
        m_previous = orv::InformationLog::Instance().SetSink(
            [this](uint8_t, const std::string& line) { m_lines.push_back(line); });
    }
    ~LogLines() { orv::InformationLog::Instance().SetSink(m_previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    // The sink in place before this one, restored in the destructor.
    orv::InformationLog::Sink m_previous;
    std::vector<std::string> m_lines;
};

TEST(DataPacketFromFrame, ReadsAFrameIntoThePacketItsTypeIdNames) {
    const orv::QPacketFactory factory;
    // The frame name passed in is the one a drop would be logged under.
    auto terminator =
        orv::DataPacketFromFrame(factory, FrameOf(orv::QTerminator(99998)), "thrdDataSocketThread");
    ASSERT_NE(terminator, nullptr);
    ASSERT_EQ(terminator->GetTypeID(), orv::kTypeTerminator);
    EXPECT_EQ(static_cast<orv::QTerminator&>(*terminator).GetErrorCode(), 99998);

    auto error = orv::DataPacketFromFrame(factory, FrameOf(orv::QScanError(701)), "thrdDataSocketThread");
    ASSERT_NE(error, nullptr);
    ASSERT_EQ(error->GetTypeID(), orv::kTypeScanError);
    EXPECT_EQ(static_cast<orv::QScanError&>(*error).GetErrorCode(), 701);
}

// A failed scan's end carries the failed step's reason after its status, as the engine writes it; an
// end without one (a scan done or stopped) reads as before.
TEST(DataPacketFromFrame, ATerminatorCarriesTheReasonTheEngineGaveIt) {
    const orv::QPacketFactory factory;
    const std::string reason = "Spectrum analyzer: the trace is not a block of known length.";
    struct Case {
        uint32_t status;
        std::string reason;
        std::string read;
    };
    // The last case shows the cut: a 5000-byte reason reads back as kMostReasonBytes bytes.
    // Because the rewritten record must equal the frame, BuildTerminatorFrame must also have
    // written only the cut reason.
    for (const Case& c :
         {Case{700, reason, reason}, Case{0, "", ""},
          Case{507, orv::RunScan::kCellSwitchFailureReason, orv::RunScan::kCellSwitchFailureReason},
          Case{700, std::string(5000, 'x'), std::string(orv::RunScan::kMostReasonBytes, 'x')}}) {
        SCOPED_TRACE(c.status);
        const std::vector<uint8_t> frame = orv::BuildTerminatorFrame(c.status, c.reason);
        auto packet = orv::DataPacketFromFrame(factory, frame, "thrdDataSocketThread");
        ASSERT_NE(packet, nullptr);
        ASSERT_EQ(packet->GetTypeID(), orv::kTypeTerminator);
        const auto& terminator = static_cast<orv::QTerminator&>(*packet);
        // The status goes into the frame as uint32_t and comes back as the signed error code, so
        // the test casts it to compare.
        EXPECT_EQ(terminator.GetErrorCode(), static_cast<int32_t>(c.status));
        EXPECT_EQ(terminator.GetReason(), c.read);
        // Written again, the client's record is the engine's frame.
        EXPECT_EQ(FrameOf(terminator), Bytes(frame.begin(), frame.end()));
    }
}

TEST(DataPacketFromFrame, DropsFramesNoDataPacketCanRead) {
    const orv::QPacketFactory factory;
    struct Case {
        const char* name;
        Bytes frame;
        bool logged;
    };
    // The first two cases have type ids no data packet takes, and are dropped without a log line.
    // The rest name a data packet whose body cannot fill it, and give exactly one log line naming
    // the thread.
    const Case cases[] = {
        {"a command's type id", FrameAround(4, Bytes(16, 0)), false},
        {"an unknown type id", FrameAround(777, Bytes(4, 0)), false},
        {"a body ending before the packet's last field", FrameAround(orv::kTypeTerminator, {1, 2}), true},
        {"an empty body", FrameAround(orv::kTypeScanError, {}), true},
        {"a terminator whose reason runs past its body",
         FrameAround(orv::kTypeTerminator, {0xBC, 2, 0, 0, 9, 0, 'a'}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop so each case counts only its own lines.
        const LogLines log;
        EXPECT_EQ(orv::DataPacketFromFrame(factory, c.frame, "thrdDataSocketThread"), nullptr);
        if (c.logged) {
            ASSERT_EQ(log.Lines().size(), 1U);
            EXPECT_NE(log.Lines()[0].find("thrdDataSocketThread: dropped a frame of type"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

} // namespace

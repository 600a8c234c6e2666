/*
 * Drives the scanner-adapter board driver against an adapter simulator, over loopback TCP and over
 * pseudo-terminals, with a fake clock and captured log lines. The TCP fixture connects the board
 * in SetUp and then clears the simulator's record, the log and the clock's pauses, so each test
 * sees only its own frames. Restore reconnects after a row that broke the link. Table-driven tests
 * pin the exact payload of every command, the log text and reconnect flag for each kind of
 * failure, the pacing of the completion poll, and field-size limits. Further tests cover the
 * search that finds the adapter by broadcast or on a serial port.
 */
#include "engine/scanners/adapter/CExScannerBoard.h"

#include "platform/clock/FakeClock.h"
#include "tests/engine/support/AdapterTestRig.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/sim/adapter/AdapterSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::AdapterPortSettings;
using test::AdapterSimulator;
using test::Bytes;
using test::LogCapture;
using Fault = AdapterSimulator::Fault;
using namespace std::chrono_literals;

Bytes Text16(const std::string& text) {
    Bytes field(16, 0);
    std::copy(text.begin(),
              text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 15)),
              field.begin());
    return field;
}

// The driver over TCP to a simulator of its own on the loopback, connected, on a fake clock.
class ExAdapterTcpTest : public ::testing::Test {
protected:
    ExAdapterTcpTest() {
        // The source returns m_setup by value at each call, so edits to m_setup later in a test
        // reach the next command.
        m_board.SetSetupSource([this] { return m_setup; });
    }

    void SetUp() override {
        // A simulator that failed to start reports its reason here.
        ASSERT_EQ(m_sim.Error(), "");
        ASSERT_TRUE(m_board.Connect());
        // Connect's own frames and log lines are cleared so tests see only what they cause.
        m_sim.ClearRecord();
        m_log.Clear();
        m_clock.ClearPauses();
    }

    // Re-opens the link after a row that broke it.
    void Restore() {
        // Reconnect must succeed after any row that set the reconnect flag or closed the link.
        ASSERT_TRUE(m_board.Reconnect());
        m_sim.ClearRecord();
        m_log.Clear();
    }

    AdapterSimulator m_sim;
    // Points the driver's network search at the simulator's loopback address.
    test::ScopedNetworkSource m_network{std::make_shared<test::LoopbackNetworkSource>(m_sim.Address())};
    // An empty serial port list, so only the network can be searched.
    AdapterPortSettings m_settings{{}};
    FakeClock m_clock;
    ScopedClockInstall m_clockInstall{m_clock};
    LogCapture m_log;
    // Rows and columns go out in the size command; the timings go into the switch payloads, and
    // the poll interval sets the pause between polls.
    ScannerSetup m_setup{
        .rows = 12, .columns = 34, .timing1 = 0x1234, .timing2 = 0x0506, .pollIntervalMs = 7};
    // Declared last, so it is constructed after, and destroyed before, the members its setup
    // source and connection rely on.
    CExScannerBoard m_board;
};

TEST_F(ExAdapterTcpTest, ConnectFindsTheAdapterByItsBroadcastAnswerAndReadsItsSettings) {
    EXPECT_EQ(m_board.GetTransportSelector(), CExScannerBoard::kTransportTcp);
    EXPECT_EQ(m_board.GetAdapterAddress(), m_sim.AddressText());
    EXPECT_EQ(m_board.GetAdapterPort(), 9760);
    EXPECT_TRUE(m_board.SupportsMotors());
    EXPECT_EQ(m_board.GetStaticIP(), "192.168.1.50");
    EXPECT_EQ(m_board.GetStaticSubnetMask(), "255.255.255.0");
    EXPECT_FALSE(m_board.UsesStaticIP());
    EXPECT_FALSE(m_board.IsReconnectNeeded());
    EXPECT_EQ(m_board.GetSerialSpeed(), 115200U);

    // A connected driver does nothing on Connect; a fresh one asks the network again, and an adapter
    // port of 0 keeps the one in use.
    EXPECT_TRUE(m_board.Connect());
    // Connect on a connected board sends no frame.
    EXPECT_TRUE(m_sim.Frames().empty());
    // A reported port of 0, no motors and static IP on, all read by the fresh board below.
    m_sim.SetReportedPort(0);
    m_sim.SetMotors(0);
    m_sim.SetUseStaticIp(1);
    CExScannerBoard fresh;
    ASSERT_TRUE(fresh.Connect());
    // A fresh Connect sends these four one-letter queries, in this order, after discovery.
    EXPECT_EQ(m_sim.Payloads(), (std::vector<Bytes>{{'J'}, {'D'}, {'F'}, {'H'}}));
    // Port 0 in the reply keeps 9760 rather than taking 0.
    EXPECT_EQ(fresh.GetAdapterPort(), 9760);
    EXPECT_FALSE(fresh.SupportsMotors());
    EXPECT_TRUE(fresh.UsesStaticIP());
    EXPECT_EQ(m_sim.DiscoveryQueries(), 2U) << "the network's broadcast and the limited broadcast";
    for (const char* line : {"Searching for network ExAdapter...", "Start to create connection to Scanner.",
                             "Completed in creating connection to Scanner."}) {
        EXPECT_TRUE(m_log.Has(line)) << line;
    }
}

TEST_F(ExAdapterTcpTest, EveryCommandSendsItsPayloadByteExactAndKeepsItsReply) {
    // The type the read row expects back; the write row then sends the same four bytes from the
    // reply buffer.
    m_sim.SetScannerType({0x04, 0x03, 0x02, 0x01});
    // Cell 7, 9 appears as the two bytes after the letter in the switch payloads.
    ASSERT_TRUE(m_board.SetCell(7, 9));
    // The step words go out little-endian: 0x0102 as 02 01 and 0xA0B0 as B0 A0, followed by the
    // switch mode 5.
    m_board.SetStepWords(0x0102, 0xA0B0);
    m_board.SetSwitchMode(5);
    const Bytes pattern{0xF0, 0x0F, 0x55};
    struct Row {
        const char* name;
        std::function<bool()> run;
        std::vector<Bytes> payloads;
        Bytes replyBuffer;
    };
    // Each row lists every payload its call sends and the reply buffer it leaves. Timing 0x1234
    // goes out as 34 12 and 0x0506 as 06 05. For the trigger, only the low byte of 0x1FF appears,
    // as FF. Store sends nothing but puts the pattern in the reply buffer, which later rows send
    // after '7' and the length byte 3. The compound calls end with the poll {'a', 2}.
    const std::vector<Row> rows{
        {"begin", [&] { return m_board.BeginScan(); }, {{'j'}}, {}},
        {"end", [&] { return m_board.EndScan(); }, {{'k'}}, {}},
        {"firmware", [&] { return m_board.ReadFirmwareVersion(); }, {{'d', 0, 0, 0}}, {1, 2, 3}},
        {"eid", [&] { return m_board.ReadAdaptorEID(); }, {{'c', 0, 0}}, {0x12, 0x34}},
        {"type", [&] { return m_board.ReadScannerType(); }, {{'2', 0, 0, 0, 0}}, {4, 3, 2, 1}},
        {"write type", [&] { return m_board.WriteScannerType(); }, {{'1', 4, 3, 2, 1}}, {4, 3, 2, 1}},
        {"size", [&] { return m_board.WriteScannerSize(); }, {{'9', 12, 34}}, {4, 3, 2, 1}},
        {"cell",
         [&] { return m_board.SwitchToCell(); },
         {{'0', 7, 9, 0x02, 0x01, 0xB0, 0xA0, 5}},
         {4, 3, 2, 1}},
        {"timed",
         [&] { return m_board.SwitchToCellTimed(200); },
         {{'e', 7, 9, 0x02, 0x01, 0xB0, 0xA0, 5, 200, 0}},
         {4, 3, 2, 1}},
        {"trigger",
         [&] { return m_board.Trigger(0x1FF, 3, 4, 0x0506); },
         {{'i', 0xFF, 3, 4, 0x06, 0x05}},
         {4, 3, 2, 1}},
        {"store", [&] { return m_board.StorePatternData(pattern); }, {}, pattern},
        {"starting",
         [&] { return m_board.StartingSwitch(0x0A0B); },
         {{'9', 12, 34},
          {'7', 3, 0xF0, 0x0F, 0x55},
          {'8', 0x02, 0x01, 0xB0, 0xA0, 5, 0x0B, 0x0A, 0x34, 0x12, 0x06, 0x05},
          {'a', 2}},
         pattern},
        {"full",
         [&] { return m_board.FullSwitchAndTrigger(0x1122, 0x3344, true); },
         {{'7', 3, 0xF0, 0x0F, 0x55},
          {'h', 0x02, 0x01, 0xB0, 0xA0, 5, 0x34, 0x12, 0x06, 0x05, 0x22, 0x11, 0x44, 0x33},
          {'a', 2}},
         pattern},
        {"full without pattern",
         [&] { return m_board.FullSwitchAndTrigger(1, 2, false); },
         {{'h', 0x02, 0x01, 0xB0, 0xA0, 5, 0x34, 0x12, 0x06, 0x05, 1, 0, 2, 0}, {'a', 2}},
         pattern},
        {"partial",
         [&] { return m_board.PartialSwitchAndTrigger(1, 2, 0xFFFF, false); },
         {{'g', 0x02, 0x01, 0xB0, 0xA0, 5, 1, 0, 2, 0, 0xFF, 0xFF, 0x34, 0x12, 0x06, 0x05}, {'a', 2}},
         pattern},
        {"trigger and switches",
         [&] { return m_board.TriggerAndSwitches(); },
         {{'f', 0x02, 0x01, 0xB0, 0xA0, 5, 0x34, 0x12, 1, 0xF0, 0x0F, 0x55}, {'a', 2}},
         pattern},
    };
    // Each row starts from an empty record so its payloads are compared alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_sim.ClearRecord();
        EXPECT_TRUE(row.run());
        EXPECT_EQ(m_sim.Payloads(), row.payloads);
        const auto buffer = m_board.GetReplyBuffer();
        EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), row.replyBuffer);
    }
    // The type reply 04 03 02 01, read little-endian, gives 0x01020304, which the log prints in
    // decimal as 16909060.
    EXPECT_EQ(m_board.GetScannerID(), 0x01020304);
    EXPECT_TRUE(m_log.Has("EX Scanner ID = 16909060"));
    EXPECT_FALSE(m_board.IsReconnectNeeded());
}

TEST_F(ExAdapterTcpTest,
       EachCommandsWriteReadAndWrongLetterFailuresLogTheirTextsAndSetReconnectAsTheyShould) {
    // One command: its letter, the call, and the log texts for a failed write, a failed read and a
    // reply with the wrong letter.
    struct Row {
        uint8_t letter;
        std::function<bool()> run;
        const char* write;
        const char* read;
        const char* wrong;
    };
    // The size row's wrong-letter text is the same as its read text; the 'E' and 'C' rows call the
    // static IP write with flags 0 and 1.
    const std::vector<Row> rows{
        {'j', [&] { return m_board.BeginScan(); }, "Fail to set start scan state on ExAdapter.",
         "Fail to read response of Start Scan State Command from ExAdapter.",
         "Fail (Bad response) to set start scan state on ExAdapter."},
        {'k', [&] { return m_board.EndScan(); }, "Fail to set End Scan State on ExAdapter.",
         "Fail to read response of End Scan State Command from ExAdapter.",
         "Fail (Bad response) to set End Scan State on ExAdapter."},
        {'d', [&] { return m_board.ReadFirmwareVersion(); },
         "Fail to write Read firmware version Command to ExAdapter.",
         "Fail to read response of Read firmware version Command from ExAdapter.",
         "Fail (Bad response) to read response of Read firmware version Command from ExAdapter."},
        {'c', [&] { return m_board.ReadAdaptorEID(); },
         "Fail to write Read adaptor EID Command to ExAdapter.",
         "Fail to read response of Read adaptor EID Command from ExAdapter.",
         "Fail (Bad response) to read response of Read adaptor EID Command from ExAdapter."},
        {'2', [&] { return m_board.ReadScannerType(); },
         "Fail to write Read Scanner Type Command to ExAdapter.",
         "Fail to read response of Read Scanner Type Command from ExAdapter.",
         "Fail (Bad response) to read response of Read Scanner Type Command from ExAdapter."},
        {'1', [&] { return m_board.WriteScannerType(); },
         "Fail to write Write Scanner Type Command to ExAdapter.",
         "Fail to read response of Write Scanner Type Command from ExAdapter.",
         "Fail (Bad response) to read response of Write Scanner Type Command from ExAdapter."},
        {'9', [&] { return m_board.WriteScannerSize(); },
         "Fail to write Write Scanner Size Command to ExAdapter.",
         "Fail to read response of Write Scanner Size Command from ExAdapter.",
         "Fail to read response of Write Scanner Size Command from ExAdapter."},
        {'7', [&] { return m_board.FullSwitchAndTrigger(1, 1, true); },
         "Fail to write pattern data to ExAdapter.",
         "Fail to read response of writing pattern data from ExAdapter.",
         "Fail (Bad response) to read response of writing pattern data from ExAdapter."},
        {'e', [&] { return m_board.SwitchToCellTimed(1); }, "Fail to write Switch Command to ExAdapter.",
         "Fail to read response of Switch Command from ExAdapter.",
         "Fail (Bad response) to read response of Switch Command from ExAdapter."},
        {'0', [&] { return m_board.SwitchToCell(); }, "Fail to write Switch Command to ExAdapter.",
         "Fail to read response of Switch Command from ExAdapter.",
         "Fail (Bad response) to read response of Switch Command from ExAdapter."},
        {'E', [&] { return m_board.WriteStaticIPSettings(0, "", ""); },
         "Fail to write Read adaptor Write Use Static IP Command to ExAdapter.",
         "Fail to read response of Read adaptor Write Use Static IP Command from ExAdapter.",
         "Fail (Bad response) to read response of Read adaptor Write Use Static IP ommand from ExAdapter."},
        {'C', [&] { return m_board.WriteStaticIPSettings(1, "10.0.0.2", "255.0.0.0"); },
         "Fail to write Read adaptor Write Static IP Command to ExAdapter.",
         "Fail to read response of Read adaptor Write Static IP Command from ExAdapter.",
         "Fail (Bad response) to read response of Read adaptor Write Static IP ommand from ExAdapter."},
    };
    const Bytes type{1, 2, 3, 4};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(1, static_cast<char>(row.letter)));
        // Refills the shared buffer so the type write and the pattern write have four bytes to
        // send in every row.
        m_board.StorePatternData(type);

        // The simulator answers this letter's command under another letter.
        m_sim.ScriptFault(row.letter, Fault::WrongLetter);
        EXPECT_FALSE(row.run());
        EXPECT_TRUE(m_log.Has(row.wrong));
        EXPECT_FALSE(m_board.IsReconnectNeeded()) << "a wrong letter leaves the link";
        // Reconnects and clears the record and log before the next fault.
        Restore();

        // A broken checksum fails the read even with the right letter.
        m_sim.ScriptFault(row.letter, Fault::BadChecksum);
        EXPECT_FALSE(row.run());
        EXPECT_TRUE(m_log.Has(row.read));
        EXPECT_TRUE(m_board.IsReconnectNeeded());
        Restore();

        // A link closed under the driver: the write fails.
        if (row.letter != 'C') {
            // Closing the link under the driver makes the next write fail.
            m_board.Disconnect();
            EXPECT_FALSE(row.run());
            EXPECT_TRUE(m_log.Has(row.write));
            EXPECT_TRUE(m_board.IsReconnectNeeded());
            Restore();
        }
    }
}

TEST_F(ExAdapterTcpTest, TheCompletionPollEndsOnDoneGivesUpSilentlyWhenAlwaysBusyAndFailsOnABadStatus) {
    // Two busy statuses (1) before the poll reads done.
    m_sim.QueuePollStatuses({1, 1});
    EXPECT_TRUE(m_board.StartingSwitch(1));
    EXPECT_EQ(m_sim.Payloads().size(), 6U) << "9, 7, 8 and three polls";
    // One 7 ms pause per poll, the setup's pollIntervalMs.
    EXPECT_EQ(m_clock.Pauses(), (std::vector<Clock::Duration>(3, 7ms)));

    // No queued statuses and a default of 1, so every poll answers busy.
    m_sim.QueuePollStatuses({}, 1);
    m_clock.ClearPauses();
    m_log.Clear();
    EXPECT_FALSE(m_board.FullSwitchAndTrigger(1, 1, false));
    // The poll gives up after 3000 pauses, 21 s at 7 ms each; it logs nothing and leaves the link
    // usable.
    EXPECT_EQ(m_clock.Pauses().size(), 3000U);
    EXPECT_TRUE(m_log.Lines().empty());
    EXPECT_FALSE(m_board.IsReconnectNeeded());

    // Status 5 after one busy answer fails the poll as a bad response, and the command then logs
    // its own read failure.
    m_sim.QueuePollStatuses({1, 5});
    EXPECT_FALSE(m_board.TriggerAndSwitches());
    EXPECT_TRUE(m_log.Has("Fail (Bad response) to read response of switch command from ExAdapter."));
    EXPECT_TRUE(m_log.Has("Fail to read response of Trigger and Switch command from ExAdapter."));

    m_sim.QueuePollStatuses({1});
    // A broken checksum on the poll's reply fails the read and, unlike a bad status, sets the
    // reconnect flag.
    m_sim.ScriptFault('a', Fault::BadChecksum, 1);
    m_log.Clear();
    EXPECT_FALSE(m_board.PartialSwitchAndTrigger(1, 2, 3, false));
    EXPECT_TRUE(m_log.Has("Fail to read response of switch command from ExAdapter."));
    EXPECT_TRUE(m_log.Has("Fail to read response of Starting Switch command from ExAdapter."));
    EXPECT_TRUE(m_board.IsReconnectNeeded());
    Restore();
    // With the link closed, the compound call fails at its first write.
    m_board.Disconnect();
    EXPECT_FALSE(m_board.TriggerAndSwitches());
    EXPECT_TRUE(m_log.Has("Fail to write Trigger and Switch command to ExAdapter."));
}

TEST_F(ExAdapterTcpTest, TheTriggerIsTrueOnceWrittenEvenAfterAWrongLetter) {
    // The trigger's reply comes back under the wrong letter, yet the call returns true and only
    // logs the bad response; a failed write is what makes it false.
    m_sim.ScriptFault('i', Fault::WrongLetter);
    EXPECT_TRUE(m_board.Trigger(1, 0, 0, 1));
    EXPECT_TRUE(m_log.Has("Fail (Bad response) to read response of Trigger Command from ExAdapter."));
    m_board.Disconnect();
    EXPECT_FALSE(m_board.Trigger(1, 0, 0, 1));
    EXPECT_TRUE(m_log.Has("Fail to write Trigger Command to ExAdapter."));
}

TEST_F(ExAdapterTcpTest, PatternsAndNumbersThatDoNotFitTheirFieldsAreNeverSent) {
    // 60 bytes counting up from 1, so the cut shows in the payload.
    Bytes pattern(60);
    std::iota(pattern.begin(), pattern.end(), uint8_t{1});
    m_board.StorePatternData(pattern);
    ASSERT_TRUE(m_board.TriggerAndSwitches());
    const Bytes f = m_sim.Payloads().front();
    ASSERT_EQ(f.size(), 59U) << "cut to 50 pattern bytes";
    // One letter and eight fixed bytes precede the pattern, so 9 + 50 = 59; the byte just before
    // the pattern holds 25 when 50 pattern bytes go out.
    EXPECT_EQ(f[8], 25);
    EXPECT_EQ(Bytes(f.begin() + 9, f.end()), Bytes(pattern.begin(), pattern.begin() + 50));

    m_sim.ClearRecord();
    // A 254-byte pattern with '7' and its length byte would make a 256-byte payload, so it is
    // refused and nothing goes out, while 253 bytes give exactly 255.
    m_board.StorePatternData(Bytes(254, 0xAA));
    EXPECT_FALSE(m_board.FullSwitchAndTrigger(1, 1, true));
    m_board.StorePatternData(Bytes(253, 0xAA));
    EXPECT_TRUE(m_board.FullSwitchAndTrigger(1, 1, true));
    ASSERT_FALSE(m_sim.Payloads().empty());
    EXPECT_EQ(m_sim.Payloads().front().size(), 255U) << "only the 253-byte pattern went out";

    m_sim.ClearRecord();
    // 256 rows are refused by the size command, and StartingSwitch, which sends that command
    // first, fails too.
    m_setup.rows = 256;
    EXPECT_FALSE(m_board.WriteScannerSize());
    EXPECT_FALSE(m_board.StartingSwitch(1));
    m_setup.rows = 2;
    // Each call below gets a value its field cannot carry and must fail without sending.
    EXPECT_FALSE(m_board.StartingSwitch(65536));
    EXPECT_FALSE(m_board.FullSwitchAndTrigger(-1, 0, false));
    EXPECT_FALSE(m_board.PartialSwitchAndTrigger(0, 0, 70000, false));
    EXPECT_FALSE(m_board.SwitchToCellTimed(256));
    EXPECT_FALSE(m_board.SetCell(256, 0));
    EXPECT_FALSE(m_board.SwitchToCell());
    // Not one frame reached the simulator from any of the refused calls.
    EXPECT_TRUE(m_sim.Frames().empty());

    // Timings saturate.
    ASSERT_TRUE(m_board.SetCell(0, 0));
    m_setup.timing1 = 100000;
    m_setup.timing2 = -5;
    // Out-of-range timings are clamped, not refused: 100000 goes out as FF FF and -5 as 00 00, in
    // bytes 6 to 9 of the 'h' payload.
    ASSERT_TRUE(m_board.FullSwitchAndTrigger(0, 0, false));
    const Bytes h = m_sim.Payloads().front();
    EXPECT_EQ(Bytes(h.begin() + 6, h.begin() + 10), (Bytes{0xFF, 0xFF, 0, 0}));
}

TEST_F(ExAdapterTcpTest, ASplitFrameIsReadWholeAndADroppedLinkFailsAtOnce) {
    // The reply to 'd' arrives in pieces; the read joins them and succeeds.
    m_sim.ScriptFault('d', Fault::SplitFrame);
    EXPECT_TRUE(m_board.ReadFirmwareVersion());

    m_sim.ScriptFault('j', Fault::DropLink);
    EXPECT_FALSE(m_board.BeginScan());
    EXPECT_TRUE(m_log.Has("Fail to read response of Start Scan State Command from ExAdapter."));
    EXPECT_TRUE(m_board.IsReconnectNeeded());
    // The drop, not the read's budget, ended the read: it closed the link, so the next command is not
    // written (a read that waited out its budget leaves the link open to be written to).
    EXPECT_FALSE(m_board.ReadFirmwareVersion());
    EXPECT_TRUE(m_log.Has("Fail to write Read firmware version Command to ExAdapter."))
        << ::testing::PrintToString(m_log.Lines());
    // The next Reconnect finds the adapter again.
    ASSERT_TRUE(m_board.Reconnect());
    EXPECT_TRUE(m_board.BeginScan());
    // Two connections: the one from SetUp and the one Reconnect made.
    EXPECT_EQ(m_sim.Connections(), 2U);
}

TEST_F(ExAdapterTcpTest, AShortReplyIsABadResponseAndConnectStillSucceeds) {
    // The EID reply is shorter than the command expects, which counts as a bad response, not a
    // broken link.
    m_sim.ScriptFault('c', Fault::ShortPayload);
    // Two known bytes put in the buffer beforehand, so the size check below shows the short reply
    // did not replace them.
    m_board.StorePatternData(Bytes{9, 9});
    EXPECT_FALSE(m_board.ReadAdaptorEID());
    EXPECT_TRUE(
        m_log.Has("Fail (Bad response) to read response of Read adaptor EID Command from ExAdapter."));
    EXPECT_EQ(m_board.GetReplyBuffer().size(), 2U) << "the buffer keeps what it held";
    EXPECT_FALSE(m_board.IsReconnectNeeded());

    // A short 'D' reply during a fresh Connect fails only that read; Connect still succeeds, with
    // an empty static IP.
    m_sim.ScriptFault('D', Fault::ShortPayload);
    CExScannerBoard fresh;
    EXPECT_TRUE(fresh.Connect());
    EXPECT_TRUE(
        m_log.Has("Fail (Bad response) to read response of Read adaptor Static IP ommand from ExAdapter."));
    EXPECT_EQ(fresh.GetStaticIP(), "");
    EXPECT_FALSE(fresh.IsReconnectNeeded());
}

TEST_F(ExAdapterTcpTest, StaticIpSettingsWriteTheFlagAndForFlagOneTheTexts) {
    // The 17-character mask is cut to 15 by its 16-byte field; 'E' with the flag goes out before
    // 'C' and the two fields.
    ASSERT_TRUE(m_board.WriteStaticIPSettings(1, "192.168.100.200", "255.255.255.255.0"));
    Bytes c{'C'};
    for (const Bytes& field : {Text16("192.168.100.200"), Text16("255.255.255.255")}) {
        c.insert(c.end(), field.begin(), field.end());
    }
    EXPECT_EQ(m_sim.Payloads(), (std::vector<Bytes>{{'E', 1}, c}));
    EXPECT_TRUE(m_board.UsesStaticIP());
    EXPECT_EQ(m_board.GetStaticIP(), "192.168.100.200");
    EXPECT_EQ(m_board.GetStaticSubnetMask(), "255.255.255.255");

    m_sim.ClearRecord();
    ASSERT_TRUE(m_board.WriteStaticIPSettings(0, "1.2.3.4", "255.0.0.0"));
    // Flag 0 sends only the 'E' write; the addresses passed are not sent.
    EXPECT_EQ(m_sim.Payloads(), (std::vector<Bytes>{{'E', 0}}));
    EXPECT_FALSE(m_board.UsesStaticIP());
}

TEST(ExAdapterConnect, ARefusedConnectAndNoAdapterAnywhereFailLeavingNoTransport) {
    // A simulator that accepts no TCP connections, so the connect fails after the adapter is
    // found.
    AdapterSimulator::Options refusing;
    refusing.acceptConnections = false;
    AdapterSimulator sim(refusing);
    ASSERT_EQ(sim.Error(), "");
    const test::ScopedNetworkSource network(std::make_shared<test::LoopbackNetworkSource>(sim.Address()));
    // No serial ports either, so no other transport can be found.
    const AdapterPortSettings noPorts({});
    LogCapture log;
    CExScannerBoard board;
    EXPECT_FALSE(board.Connect());
    EXPECT_TRUE(log.Has("Failed in initializing TCP engine in Setup Connection()."));
    EXPECT_EQ(board.GetTransportSelector(), CExScannerBoard::kTransportNone);
    EXPECT_FALSE(board.BeginScan()) << "no transport: every exchange fails at once";
    EXPECT_TRUE(log.Has("Fail to set start scan state on ExAdapter."));

    log.Clear();
    // Now discovery gets no answer: the search falls back to the serial ports, finds none, and the
    // board is left needing a reconnect.
    sim.SetDiscoveryAnswer(false);
    EXPECT_FALSE(board.Connect());
    for (const char* line :
         {"Failed recvfrom (11)", "Failed in find ExAdapter on the network.",
          "Searching for serial ExAdapter...", "Failed in find ExAdapter on the serial."}) {
        EXPECT_TRUE(log.Has(line)) << line;
    }
    EXPECT_EQ(board.GetTransportSelector(), CExScannerBoard::kTransportNone);
    EXPECT_TRUE(board.IsReconnectNeeded());
}

TEST(ExAdapterDiscovery, JunkBeforeTheAnswerIsSkippedAndOnlyValidAnswersCount) {
    AdapterSimulator sim;
    ASSERT_EQ(sim.Error(), "");
    const test::ScopedNetworkSource network(std::make_shared<test::LoopbackNetworkSource>(sim.Address()));
    // Junk comes before the valid discovery answer; the board must skip it and still take the
    // simulator's address.
    sim.SetDiscoveryJunkFirst(true);
    CExScannerBoard board;
    const AdapterPortSettings noPorts({});
    ASSERT_TRUE(board.Connect());
    EXPECT_EQ(board.GetAdapterAddress(), sim.AddressText());
}

// The driver over a pseudo-terminal of the port-path setting: no adapter answers on the network.
class ExAdapterSerialTest : public ::testing::Test {
protected:
    // Options for a simulator reachable only as a pseudo-terminal, not on the network.
    static AdapterSimulator::Options Terminal() {
        AdapterSimulator::Options options;
        options.network = false;
        options.pseudoTerminal = true;
        return options;
    }

    // Three simulators: one that answers busy, the adapter itself, and one whose port carries
    // another description.
    AdapterSimulator m_busy{Terminal()};
    AdapterSimulator m_sim{Terminal()};
    AdapterSimulator m_other{Terminal()};
    test::ScopedNetworkSource m_network{std::make_shared<test::LoopbackNetworkSource>(m_sim.Address())};
    // Each port with its description, in search order, and 57600 as the serial speed; the busy
    // port comes before the adapter.
    AdapterPortSettings m_settings{{{m_other.PortName(), "Dobot Magician"},
                                    {m_busy.PortName(), "USB Serial Device"},
                                    {m_sim.PortName(), "USB Serial Device"}},
                                   57600};
    FakeClock m_clock;
    ScopedClockInstall m_clockInstall{m_clock};
    LogCapture m_log;
    CExScannerBoard m_board;
};

TEST_F(ExAdapterSerialTest, TheSearchFindsThePortAnsweringItsAFrameAndTheCommandsWorkOverIt) {
    ASSERT_EQ(m_sim.Error(), "");
    // Status 1 in reply to the search query marks this port busy, so the search moves on.
    m_busy.SetSearchStatus(1);
    EXPECT_EQ(m_board.GetSerialSpeed(), 57600U);
    ASSERT_TRUE(m_board.Connect());
    EXPECT_EQ(m_board.GetTransportSelector(), CExScannerBoard::kTransportSerial);
    EXPECT_EQ(m_board.GetSerialPortName(), m_sim.PortName());
    EXPECT_EQ(m_busy.Payloads(), (std::vector<Bytes>{{'a', 0}})) << "asked, answered busy, skipped";
    EXPECT_TRUE(m_other.Frames().empty()) << "another description is never asked";
    // The chosen port gets the search query and then the four connect queries.
    EXPECT_EQ(m_sim.Payloads(), (std::vector<Bytes>{{'a', 0}, {'J'}, {'D'}, {'F'}, {'H'}}));
    EXPECT_TRUE(m_log.Has("Searching for serial ExAdapter..."));

    m_sim.ClearRecord();
    ASSERT_TRUE(m_board.SetCell(1, 2));
    EXPECT_TRUE(m_board.SwitchToCell());
    // One busy status before the poll finishes.
    m_sim.QueuePollStatuses({1});
    EXPECT_TRUE(m_board.FullSwitchAndTrigger(3, 4, false));
    EXPECT_EQ(m_sim.Payloads(false).size(), 2U);

    // Silence after a trigger: every attempt runs out, and the trigger still holds.
    m_sim.ScriptFault('i', Fault::Silence);
    EXPECT_TRUE(m_board.Trigger(0, 0, 0, 0));
    EXPECT_FALSE(m_board.IsReconnectNeeded());
}

} // namespace
} // namespace orv

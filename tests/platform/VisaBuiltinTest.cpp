/*
 * Tests the built-in VISA layer against a simulated SCPI instrument process and, in one test,
 * against a plain loopback listener. The fixture adds resource "a" to the simulator, opens a
 * resource manager and opens one session on "a" through it; TearDown closes only the manager,
 * which also closes the sessions it opened. Each test drives viPrintf, viRead, viScanf, viFlush,
 * attributes or the resource search, then checks the returned statuses and what the simulator
 * received. A test that closes the manager opens a new one so that TearDown still has one to
 * close.
 */
#include "platform/visa/BuiltinVisa.h"

#include "platform/log/InformationLog.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/ScopedEnvironment.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orv::visa {
namespace {

using test::ScpiSimulatorProcess;

// The built-in layer against the simulated analyser: one resource "a", opened through a resource
// manager of its own.
class VisaBuiltinTest : public ::testing::Test {
protected:
    // The resource must be added before its name is asked for, and the manager must exist before
    // viOpen; a fatal assertion here skips the test body.
    void SetUp() override {
        m_sim.AddResource("a");
        ASSERT_EQ(vi.viOpenDefaultRM(&m_manager), kSuccess);
        ASSERT_EQ(vi.viOpen(m_manager, m_sim.ResourceName("a").c_str(), 0, 0, &m_session), kSuccess);
        ASSERT_NE(m_session, kNoSession);
    }
    // Closing the manager is enough: RefusedNamesAndSessions shows that m_session becomes invalid
    // once its manager is closed.
    void TearDown() override { vi.viClose(m_manager); }

    // The reply to a query, taken by its returned count.
    std::string Query(const char* command, uint32_t count = 2560) {
        // The command goes through "%s" so that any '%' in it is sent as data. EXPECT_GE accepts
        // completion codes above kSuccess, such as kSuccessTermChar.
        EXPECT_GE(vi.viPrintf(m_session, "%s", command), kSuccess);
        std::vector<unsigned char> buffer(count);
        uint32_t returned = 0;
        EXPECT_GE(vi.viRead(m_session, buffer.data(), count, &returned), kSuccess);
        // The string is built from the returned count, not from a terminator, so a reply that
        // fills the buffer is still taken whole.
        return {reinterpret_cast<const char*>(buffer.data()), returned};
    }

    // Members start out at kNoSession and are only valid after SetUp.
    const VisaEntryPoints& vi = BuiltinVisaEntryPoints();
    ScpiSimulatorProcess m_sim;
    Session m_manager = kNoSession;
    Session m_session = kNoSession;
};

TEST_F(VisaBuiltinTest, IdentityRoundTrip) {
    m_sim.SetIdentity("a", "Rohde&Schwarz,FSV-7,101234/007,2.30");
    ASSERT_EQ(vi.viPrintf(m_session, "*IDN?\n"), kSuccess);
    auto reply = std::make_unique<char[]>(2560);
    int32_t size = 2560;
    // "%#t" takes the buffer size in and gives back the count read: 2560 goes in, and the 36 bytes
    // of the identity, line feed included, come out.
    ASSERT_EQ(vi.viScanf(m_session, "%#t", &size, reply.get()), kSuccess);
    EXPECT_EQ(std::string(reply.get(), static_cast<size_t>(size)), "Rohde&Schwarz,FSV-7,101234/007,2.30\n");
    EXPECT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    EXPECT_EQ(vi.viFlush(m_session, kFlushWriteBuffer), kSuccess);
    // Through viRead as well, and the simulator saw both commands.
    EXPECT_EQ(Query("*IDN?\n"), "Rohde&Schwarz,FSV-7,101234/007,2.30\n");
    // The simulator reports each command without its line feed.
    EXPECT_EQ(m_sim.WaitForCommands("a", 2), (std::vector<std::string>{"*IDN?", "*IDN?"}));
}

TEST_F(VisaBuiltinTest, ReadsEndAtLineFeedAndAtCount) {
    m_sim.SetReply("a", "Q?", "ONE\nTWO\nABCDEFGH\n");
    ASSERT_EQ(vi.viPrintf(m_session, "Q?\n"), kSuccess);
    unsigned char buffer[64];
    uint32_t returned = 0;
    // The read stops after the first line feed even though 64 bytes fit, and says so with
    // kSuccessTermChar; the rest of the reply stays buffered for the next read.
    EXPECT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kSuccessTermChar);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), returned), "ONE\n");
    EXPECT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kSuccessTermChar);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), returned), "TWO\n");
    // A count of 3 ends the read at "ABC" with kSuccessMaxCount; "DEFGH\n" is still waiting.
    EXPECT_EQ(vi.viRead(m_session, buffer, 3, &returned), kSuccessMaxCount);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), returned), "ABC");
    // A zero count reads nothing and is still reported as reaching the count.
    EXPECT_EQ(vi.viRead(m_session, buffer, 0, &returned), kSuccessMaxCount);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kSuccessTermChar);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), returned), "DEFGH\n");
    // Without the termination character a read runs to its count.
    ASSERT_EQ(vi.viSetAttribute(m_session, kAttrTermCharEnabled, 0), kSuccess);
    m_sim.SetReply("a", "Q?", "1\n2\n3\n");
    ASSERT_EQ(vi.viPrintf(m_session, "Q?\n"), kSuccess);
    // With the termination character off, all three line feeds pass and the read ends only at its
    // count of 6.
    EXPECT_EQ(vi.viRead(m_session, buffer, 6, &returned), kSuccessMaxCount);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), returned), "1\n2\n3\n");
}

TEST_F(VisaBuiltinTest, ReadEndsAtTheTimeOut) {
    // A 150 ms time-out keeps the test short.
    ASSERT_EQ(vi.viSetAttribute(m_session, kAttrTimeoutValue, 150), kSuccess);
    m_sim.SetReply("a", "PART?", "PARTIAL");
    // No reply is set for "SILENT?", so the simulator sends nothing back.
    ASSERT_EQ(vi.viPrintf(m_session, "SILENT?\n"), kSuccess);
    unsigned char buffer[64];
    // The value starts at 99 so the test can tell that a timed-out read resets it to 0.
    uint32_t returned = 99;
    const auto start = std::chrono::steady_clock::now();
    // The simulator never answers: only the time-out ends the read within the hang guard.
    test::RunsToItsEnd(
        [&] { EXPECT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kErrorTimeout); },
        "the read did not end at its time-out");
    EXPECT_EQ(returned, 0u);
    // The lower bound sits 10 ms under the 150 ms set, and shows that the read waited rather than
    // failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    // A reply without its line feed comes back with the time-out and the bytes that did arrive.
    ASSERT_EQ(vi.viPrintf(m_session, "PART?\n"), kSuccess);
    EXPECT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kErrorTimeout);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), returned), "PARTIAL");
    int32_t value = 0;
    ASSERT_EQ(vi.viPrintf(m_session, "SILENT?\n"), kSuccess);
    // viScanf waits for its field the same way and reports the same time-out.
    EXPECT_EQ(vi.viScanf(m_session, "%d", &value), kErrorTimeout);
}

TEST_F(VisaBuiltinTest, OverLongReplyStopsAtTheCount) {
    // The reply is 1048576 bytes long, far more than any buffer here, and, as the checks below
    // show, made of 'A's.
    m_sim.SetFillReply("a", "BIG?", 1 << 20);
    ASSERT_EQ(vi.viPrintf(m_session, "BIG?\n"), kSuccess);
    // Exactly the caller's size on the heap, so that the sanitizer build sees any byte past it.
    auto buffer = std::make_unique<unsigned char[]>(2560);
    uint32_t returned = 0;
    EXPECT_EQ(vi.viRead(m_session, buffer.get(), 2560, &returned), kSuccessMaxCount);
    EXPECT_EQ(returned, 2560u);
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(buffer[2559], 'A');
    auto text = std::make_unique<char[]>(2560);
    // "%2559t" takes at most 2559 characters and leaves room for the terminating null in the
    // 2560-byte buffer.
    EXPECT_EQ(vi.viScanf(m_session, "%2559t", text.get()), kSuccess);
    EXPECT_EQ(std::strlen(text.get()), 2559u);
    int32_t size = 2560;
    // With "%#s" the size goes in as 2560 and comes back as 2559: one byte is kept for the null.
    EXPECT_EQ(vi.viScanf(m_session, "%#s", &size, text.get()), kSuccess);
    EXPECT_EQ(size, 2559);
    // An unbounded text conversion is refused rather than left to overrun.
    EXPECT_EQ(vi.viScanf(m_session, "%t", text.get()), kErrorUnsupportedFormat);
    EXPECT_EQ(vi.viScanf(m_session, "%s", text.get()), kErrorUnsupportedFormat);
    // The rest of the reply never ends: discarding it ends at the time-out.
    ASSERT_EQ(vi.viSetAttribute(m_session, kAttrTimeoutValue, 200), kSuccess);
    // The short time-out bounds how long the discard waits for a line feed that never comes.
    EXPECT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kErrorTimeout);
}

TEST_F(VisaBuiltinTest, FlushDiscardsTheRestOfTheReplyAndSendsHeldOutput) {
    m_sim.SetIdentity("a", "SIM,1,2,3");
    m_sim.SetReply("a", "LONG?", "FIRST PART OF A LONG REPLY\n");
    ASSERT_EQ(vi.viPrintf(m_session, "LONG?\n"), kSuccess);
    unsigned char buffer[64];
    uint32_t returned = 0;
    // Only 5 of the reply's bytes are read; the flush must drop the rest, or the next query would
    // read "PART OF A LONG REPLY" instead of its identity.
    ASSERT_EQ(vi.viRead(m_session, buffer, 5, &returned), kSuccessMaxCount);
    EXPECT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    EXPECT_EQ(Query("*IDN?\n"), "SIM,1,2,3\n");
    // Output without a line feed is held until it gets one; dropped output never goes out.
    ASSERT_EQ(vi.viPrintf(m_session, "*ID"), kSuccess);
    // The two pieces go out as one command, seen as the third "*IDN?" below.
    ASSERT_EQ(vi.viPrintf(m_session, "N?\n"), kSuccess);
    // Its reply is read so that the read buffer is empty before the write-side checks.
    ASSERT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kSuccessTermChar);
    ASSERT_EQ(vi.viPrintf(m_session, "GARBAGE"), kSuccess);
    // kFlushWriteBufferDiscard drops the held "GARBAGE", so "*CLS" reaches the simulator alone, as
    // the command list shows.
    EXPECT_EQ(vi.viFlush(m_session, kFlushWriteBufferDiscard), kSuccess);
    ASSERT_EQ(vi.viPrintf(m_session, "*CLS\n"), kSuccess);
    EXPECT_EQ(m_sim.WaitForCommands("a", 4), (std::vector<std::string>{"LONG?", "*IDN?", "*IDN?", "*CLS"}));
    // A mask of 0 names no buffer and is refused.
    EXPECT_EQ(vi.viFlush(m_session, 0), kErrorInvalidParameter);
}

// viFlush with mask 2 sends what viPrintf holds; seen by a plain loopback listener.
TEST(VisaBuiltin, FlushSendsHeldOutput) {
    // The address is zeroed, so the bind below takes port 0 and the system picks a free port;
    // getsockname reads that port back.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const VisaEntryPoints& vi = BuiltinVisaEntryPoints();
    Session manager = 0;
    Session session = 0;
    ASSERT_EQ(vi.viOpenDefaultRM(&manager), kSuccess);
    const std::string name = "TCPIP0::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET";
    ASSERT_EQ(vi.viOpen(manager, name.c_str(), 0, 0, &session), kSuccess);
    // viOpen has already connected, so the connection waits in the listener's backlog of 1 and
    // accept returns it at once.
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(vi.viPrintf(session, "PART"), kSuccess);
    char received[16];
    // MSG_DONTWAIT makes recv return a negative value instead of blocking when nothing has been
    // sent yet.
    EXPECT_LT(recv(peer, received, sizeof received, MSG_DONTWAIT), 0); // held
    ASSERT_EQ(vi.viFlush(session, kFlushWriteBuffer), kSuccess);
    pollfd waiting{peer, POLLIN, 0};
    // Wait up to 5 seconds for the flushed bytes to arrive.
    ASSERT_EQ(poll(&waiting, 1, 5000), 1);
    EXPECT_EQ(recv(peer, received, sizeof received, 0), 4);
    EXPECT_EQ(std::string(received, 4), "PART");
    vi.viClose(manager);
    close(peer);
    close(listener);
}

TEST_F(VisaBuiltinTest, BinaryBlockWithinAndBeyondItsCount) {
    m_sim.SetIdentity("a", "SIM,1,2,3");
    // A definite-length block of 1000 payload bytes; BlockPattern gives the payload the simulator
    // sends.
    m_sim.SetBlockReply("a", "TRAC?", 1000);
    const std::string pattern = ScpiSimulatorProcess::BlockPattern(1000);
    ASSERT_EQ(vi.viPrintf(m_session, "TRAC?\n"), kSuccess);
    std::vector<unsigned char> block(4000);
    int32_t count = 4000;
    // "%#b" takes the capacity of 4000 in and returns the payload length of 1000, with the block
    // header not copied.
    ASSERT_EQ(vi.viScanf(m_session, "%#b", &count, block.data()), kSuccess);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), 1000), pattern);
    // The flush clears what the reply left after the block, so that the next query starts on an
    // empty read buffer.
    EXPECT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    // A block longer than the caller's count fills the count; the rest is read and dropped.
    ASSERT_EQ(vi.viPrintf(m_session, "TRAC?\n"), kSuccess);
    auto exact = std::make_unique<unsigned char[]>(100);
    // A fixed count of 100 is filled with the first 100 payload bytes and reported as
    // kSuccessMaxCount.
    EXPECT_EQ(vi.viScanf(m_session, "%100b", exact.get()), kSuccessMaxCount);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(exact.get()), 100), pattern.substr(0, 100));
    EXPECT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    ASSERT_EQ(vi.viPrintf(m_session, "TRAC?\n"), kSuccess);
    count = 500;
    // A count of 500 in and 500 out: the block's length is cut to the caller's count.
    EXPECT_EQ(vi.viScanf(m_session, "%#b", &count, block.data()), kSuccessMaxCount);
    EXPECT_EQ(count, 500);
    EXPECT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    // The identity reply shows that the dropped rest of each block did not leak into the next
    // reply.
    EXPECT_EQ(Query("*IDN?\n"), "SIM,1,2,3\n");
    // A plain reply read as a block: its bytes up to the line feed, within the count.
    m_sim.SetReply("a", "INP:COUP?", "DC\n");
    ASSERT_EQ(vi.viPrintf(m_session, "INP:COUP?\n"), kSuccess);
    char coupling[2];
    // The line feed ends the block read after "DC", which exactly fills the count of 2, so the
    // status is plain success.
    EXPECT_EQ(vi.viScanf(m_session, "%2b", coupling), kSuccess);
    EXPECT_EQ(std::string(coupling, 2), "DC");
    // A malformed header fails.
    m_sim.SetReply("a", "BAD?", "#x12\n");
    // This clears what the "DC" reply left before the malformed reply is asked for.
    ASSERT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    ASSERT_EQ(vi.viPrintf(m_session, "BAD?\n"), kSuccess);
    // "#x12" has no digit after its '#', so no block length can be read from it.
    EXPECT_EQ(vi.viScanf(m_session, "%100b", exact.get()), kErrorInvalidFormat);
}

// An integer in real form is converted whole: never cut at its decimal point (which would give a wrong
// value and leave the rest of the number to the next read).
TEST_F(VisaBuiltinTest, IntegersInRealForm) {
    struct Case {
        const char* reply;
        const char* format;
        Status status;
        int64_t value;
    };
    // Accepted replies are integral and fit their target: "+1.00100000000E+03" is 1001 and
    // "-4.0e1" is -40. "1.5E+00" is refused as not whole, "4E4" is 40000, above the 32767 that %hd
    // holds, and "3E9" is above the 2147483647 that %d holds.
    const Case cases[] = {
        {"+1.00100000000E+03", "%d", kSuccess, 1001},
        {"1.0E+09", "%lld", kSuccess, 1000000000},
        {"-4.0e1", "%hd", kSuccess, -40},
        {"401.", "%d", kSuccess, 401},
        {"1.5E+00", "%d", kErrorInvalidFormat, 0},
        {"9.91E+37", "%d", kErrorInvalidFormat, 0},
        {"9.91E+37", "%lld", kErrorInvalidFormat, 0},
        {"4E4", "%hd", kErrorInvalidFormat, 0},
        {"3E9", "%d", kErrorInvalidFormat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " as " + c.format);
        // ",7" follows each number, so reading the next field shows where the number's conversion
        // stopped.
        m_sim.SetReply("a", "N?", std::string(c.reply) + ",7\n");
        ASSERT_EQ(vi.viPrintf(m_session, "N?\n"), kSuccess);
        int64_t wide = 0;
        int32_t normal = 0;
        int16_t narrow = 0;
        // The character after '%' picks the target width: 'l' selects 64 bits, 'h' 16 bits,
        // anything else 32 bits.
        void* out = c.format[1] == 'l'   ? static_cast<void*>(&wide)
                    : c.format[1] == 'h' ? static_cast<void*>(&narrow)
                                         : static_cast<void*>(&normal);
        EXPECT_EQ(vi.viScanf(m_session, c.format, out), c.status);
        if (c.status == kSuccess) {
            // Only the selected target receives a value and the other two stay 0, so their sum
            // equals the converted number.
            EXPECT_EQ(wide + normal + narrow, c.value);
            // The number was taken whole: what follows it is the next field.
            int32_t next = 0;
            EXPECT_EQ(vi.viScanf(m_session, ",%d", &next), kSuccess);
            EXPECT_EQ(next, 7);
        }
        // The flush runs after failures too, so that a rejected number's leftovers do not reach
        // the next case.
        ASSERT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    }
    // The simulator's default identity confirms that the stream is still in step after all the
    // cases.
    EXPECT_EQ(Query("*IDN?\n"), "QZV Technologies,SCPI simulator,0,1.0\n");
}

TEST_F(VisaBuiltinTest, NumbersAndTextsInTheCLocale) {
    // The leading spaces are skipped by %d, and the ',' and ';' in the format match the reply's
    // separators literally.
    m_sim.SetReply("a", "N?", "  -42,+1.5E3;2.25\n");
    ASSERT_EQ(vi.viPrintf(m_session, "N?\n"), kSuccess);
    int32_t integer = 0;
    float single = 0.0f;
    double precise = 0.0;
    EXPECT_EQ(vi.viScanf(m_session, "%d,%f;%lf", &integer, &single, &precise), kSuccess);
    EXPECT_EQ(integer, -42);
    EXPECT_EQ(single, 1500.0f);
    EXPECT_EQ(precise, 2.25);
    ASSERT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    m_sim.SetReply("a", "WORD?", "abc\n");
    ASSERT_EQ(vi.viPrintf(m_session, "WORD?\n"), kSuccess);
    // "abc" has no digits, so the integer conversion fails instead of giving 0.
    EXPECT_EQ(vi.viScanf(m_session, "%d", &integer), kErrorInvalidFormat);
    ASSERT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);
    m_sim.SetReply("a", "HUGE?", "1E300\n");
    ASSERT_EQ(vi.viPrintf(m_session, "HUGE?\n"), kSuccess);
    // 1E300 is beyond the range of a float, and the conversion is refused.
    EXPECT_EQ(vi.viScanf(m_session, "%f", &single), kErrorInvalidFormat);
    ASSERT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kSuccess);

    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // a decimal comma where the system has the locale
    // Texts go as data: their '%' signs are not conversions.
    EXPECT_EQ(vi.viPrintf(m_session, ":FREQ:CENT %f MHZ;%s\n", 1234.5, "A%dB"), kSuccess);
    // Here %ld is given a 32-bit value and %lld a 64-bit one; 5000000000 needs more than 32 bits.
    EXPECT_EQ(vi.viPrintf(m_session, ":SWE:POIN %d;%ld;%lld\n", 401, static_cast<int32_t>(-7),
                          static_cast<int64_t>(5000000000)),
              kSuccess);
    // The locale is restored before waiting, so that a failing expectation cannot leave it
    // changed.
    std::setlocale(LC_ALL, saved.c_str());
    // Five commands: the "N?", "WORD?" and "HUGE?" queries, then the two formatted commands at
    // indexes 3 and 4.
    const std::vector<std::string> commands = m_sim.WaitForCommands("a", 5);
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[3], ":FREQ:CENT 1234.500000 MHZ;A%dB");
    EXPECT_EQ(commands[4], ":SWE:POIN 401;-7;5000000000");
}

TEST_F(VisaBuiltinTest, DroppedConnectionGivesAnErrorStatus) {
    // With the default signal action a write to a closed connection would end the process.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    // The simulator closes the connection when it receives "*IDN?".
    m_sim.SetDropOn("a", "*IDN?");
    ASSERT_EQ(vi.viPrintf(m_session, "*IDN?\n"), kSuccess);
    unsigned char buffer[64];
    uint32_t returned = 0;
    // The read reports the lost connection with nothing returned, not a time-out.
    EXPECT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kErrorConnectionLost);
    EXPECT_EQ(returned, 0u);
    Status status = kSuccess;
    // Up to three writes may succeed before the loss is reported; the loop stops at the first
    // negative status.
    for (int i = 0; i < 3 && status >= 0; ++i) {
        status = vi.viPrintf(m_session, "*CLS\n");
    }
    EXPECT_EQ(status, kErrorConnectionLost);
    int32_t value = 0;
    EXPECT_EQ(vi.viScanf(m_session, "%d", &value), kErrorConnectionLost);
    std::signal(SIGPIPE, previous);
    // A connection the instrument drops while nothing is asked.
    m_sim.ClearCommands("a");
    Session second = kNoSession;
    ASSERT_EQ(vi.viOpen(m_manager, m_sim.ResourceName("a").c_str(), 0, 0, &second), kSuccess);
    ASSERT_EQ(vi.viPrintf(second, "*CLS\n"), kSuccess);
    // Once the command is seen, the simulator is known to hold the second connection before it
    // drops it.
    ASSERT_EQ(m_sim.WaitForCommands("a", 1).size(), 1u); // the simulator holds the connection now
    m_sim.DropConnections("a");
    // A read on a connection dropped while idle also reports the loss.
    EXPECT_EQ(vi.viRead(second, buffer, sizeof buffer, &returned), kErrorConnectionLost);
}

// A raw socket has no device clear: viClear says so, and touches nothing (no byte is written into
// the stream, a reply that arrived is still there to be read).
TEST_F(VisaBuiltinTest, ARawSocketHasNoDeviceClear) {
    // viClear is an entry point that may be absent from the table, so the test checks for it
    // before calling it.
    ASSERT_NE(vi.viClear, nullptr);
    m_sim.SetIdentity("a", "Rohde&Schwarz,FSV-7,101234/007,2.30");
    ASSERT_EQ(vi.viPrintf(m_session, "*IDN?\n"), kSuccess);
    // The command has reached the simulator, so its reply is on its way before viClear is called.
    ASSERT_EQ(m_sim.WaitForCommands("a", 1), std::vector<std::string>{"*IDN?"});
    EXPECT_EQ(vi.viClear(m_session), kErrorUnsupportedOperation);
    std::vector<unsigned char> buffer(256);
    uint32_t returned = 0;
    EXPECT_EQ(vi.viRead(m_session, buffer.data(), 256, &returned), kSuccessTermChar);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), returned),
              "Rohde&Schwarz,FSV-7,101234/007,2.30\n");
    EXPECT_EQ(Query("*IDN?\n"), "Rohde&Schwarz,FSV-7,101234/007,2.30\n");
    EXPECT_EQ(m_sim.WaitForCommands("a", 2), (std::vector<std::string>{"*IDN?", "*IDN?"}));
    // A manager is not a device session, and 987654 is a handle no call returned.
    EXPECT_EQ(vi.viClear(m_manager), kErrorInvalidObject);
    EXPECT_EQ(vi.viClear(987654), kErrorInvalidObject);
}

TEST_F(VisaBuiltinTest, RefusedNamesAndSessions) {
    struct Refusal {
        const char* name;
        Status status;
    };
    // Malformed names (no port, port 70000 above 65535, empty) are invalid, while well-formed
    // names of kinds this layer does not serve are reported as not found.
    const Refusal refusals[] = {
        {"TCPIP0::127.0.0.1::SOCKET", kErrorInvalidResourceName},
        {"TCPIP0::127.0.0.1::70000::SOCKET", kErrorInvalidResourceName},
        {"", kErrorInvalidResourceName},
        {"GPIB0::18::INSTR", kErrorResourceNotFound},
        {"TCPIP0::127.0.0.1::inst0::INSTR", kErrorResourceNotFound},
        {"UsbDevice1", kErrorResourceNotFound},
    };
    for (const Refusal& refusal : refusals) {
        // The session starts non-zero so the test can see that a refused open sets it to
        // kNoSession.
        Session session = 12345;
        EXPECT_EQ(vi.viOpen(m_manager, refusal.name, 0, 0, &session), refusal.status) << refusal.name;
        EXPECT_EQ(session, kNoSession) << refusal.name;
    }
    // A port nobody listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);
    const std::string closedPort =
        "TCPIP0::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET";
    Session session = 0;
    // A refused connection is reported as the resource not being found.
    EXPECT_EQ(vi.viOpen(m_manager, closedPort.c_str(), 0, 0, &session), kErrorResourceNotFound);
    // Only a resource manager can open sessions; a device session in its place is an invalid
    // object.
    EXPECT_EQ(vi.viOpen(m_session, m_sim.ResourceName("a").c_str(), 0, 0, &session), kErrorInvalidObject);

    // Closed sessions answer as unknown objects; closing the manager closes what it opened.
    EXPECT_EQ(vi.viClose(kNoSession), kWarnNullObject);
    Session second = kNoSession;
    ASSERT_EQ(vi.viOpen(m_manager, m_sim.ResourceName("a").c_str(), 0, 0, &second), kSuccess);
    EXPECT_EQ(vi.viClose(second), kSuccess);
    EXPECT_EQ(vi.viClose(second), kErrorInvalidObject);
    EXPECT_EQ(vi.viPrintf(second, "*IDN?\n"), kErrorInvalidObject);
    // Closing the manager also closes m_session, as the refused calls after it show.
    EXPECT_EQ(vi.viClose(m_manager), kSuccess);
    EXPECT_EQ(vi.viPrintf(m_session, "*IDN?\n"), kErrorInvalidObject);
    unsigned char buffer[4];
    // The count starts at 7 so the test can see that the failed read sets it to 0.
    uint32_t returned = 7;
    EXPECT_EQ(vi.viRead(m_session, buffer, sizeof buffer, &returned), kErrorInvalidObject);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(vi.viFlush(m_session, kFlushReadBuffer), kErrorInvalidObject);
    ASSERT_EQ(vi.viOpenDefaultRM(&m_manager), kSuccess); // for TearDown
}

TEST_F(VisaBuiltinTest, AttributeRoundTrips) {
    uint32_t timeout = 0;
    EXPECT_EQ(vi.viGetAttribute(m_session, kAttrTimeoutValue, &timeout), kSuccess);
    // The default time-out is 2000 ms.
    EXPECT_EQ(timeout, 2000u);
    EXPECT_EQ(vi.viSetAttribute(m_session, kAttrTimeoutValue, 5000), kSuccess);
    EXPECT_EQ(vi.viGetAttribute(m_session, kAttrTimeoutValue, &timeout), kSuccess);
    EXPECT_EQ(timeout, 5000u);
    // Each attribute is read into a variable of its own width: 32 bits for the time-out, 16 for
    // the flags, 8 for the termination character. The 9 shows whether the call wrote the flag.
    uint16_t flag = 9;
    EXPECT_EQ(vi.viGetAttribute(m_session, kAttrTermCharEnabled, &flag), kSuccess);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(vi.viSetAttribute(m_session, kAttrTermCharEnabled, 0), kSuccess);
    EXPECT_EQ(vi.viGetAttribute(m_session, kAttrTermCharEnabled, &flag), kSuccess);
    EXPECT_EQ(flag, 0);
    // The flag takes only 0 or 1; 2 is refused.
    EXPECT_EQ(vi.viSetAttribute(m_session, kAttrTermCharEnabled, 2), kErrorUnsupportedAttributeState);
    EXPECT_EQ(vi.viSetAttribute(m_session, kAttrReadBufferMode, 1), kSuccess);
    EXPECT_EQ(vi.viGetAttribute(m_session, kAttrReadBufferMode, &flag), kSuccess);
    EXPECT_EQ(flag, 1);
    uint8_t term = 0;
    EXPECT_EQ(vi.viSetAttribute(m_session, kAttrTermChar, '\r'), kSuccess);
    EXPECT_EQ(vi.viGetAttribute(m_session, kAttrTermChar, &term), kSuccess);
    EXPECT_EQ(term, '\r');
    EXPECT_EQ(vi.viSetAttribute(m_manager, kAttrVendorManagerOption, 1), kSuccess);
    EXPECT_EQ(vi.viGetAttribute(m_manager, kAttrVendorManagerOption, &flag), kSuccess);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(vi.viSetAttribute(m_session, 0x3FFF0001, 1), kErrorUnsupportedAttribute);
    // A manager has no time-out, so the attribute is unsupported there.
    EXPECT_EQ(vi.viGetAttribute(m_manager, kAttrTimeoutValue, &timeout), kErrorUnsupportedAttribute);
    // A null place for the value is refused as a user buffer error.
    EXPECT_EQ(vi.viGetAttribute(m_session, kAttrTimeoutValue, nullptr), kErrorUserBuffer);
    // Another termination character ends reads there.
    m_sim.SetReply("a", "CR?", "AB\rCD\n");
    ASSERT_EQ(vi.viSetAttribute(m_session, kAttrTermCharEnabled, 1), kSuccess);
    // With '\r' as the termination character the read ends after "AB\r", before the later line
    // feed.
    EXPECT_EQ(Query("CR?\n").substr(0, 3), "AB\r");
}

TEST(VisaBuiltin, FindListsTheConfiguredSocketResources) {
    // The list is split at ';' with spaces around entries ignored. The GPIB name and "bad
    // name::SOCKET" are left out, so three socket names remain, the last with a bracketed IPv6
    // address.
    const test::ScopedEnvironment resources("ORV_VISA_RESOURCES",
                                            std::string("TCPIP0::127.0.0.1::5025::SOCKET; GPIB0::18::INSTR ;"
                                                        "TCPIP0::127.0.0.2::5026::SOCKET;bad name::SOCKET;"
                                                        "TCPIP1::[::1]::5027::SOCKET"));
    const VisaEntryPoints& vi = BuiltinVisaEntryPoints();
    Session manager = 0;
    ASSERT_EQ(vi.viOpenDefaultRM(&manager), kSuccess);
    Session list = 0;
    uint32_t count = 0;
    char name[kFindBufferLength];
    // The count covers every match; the first name is written into the buffer and the others come
    // from viFindNext.
    ASSERT_EQ(vi.viFindRsrc(manager, "?*::(INSTR|SOCKET)", &list, &count, name), kSuccess);
    EXPECT_EQ(count, 3u);
    std::vector<std::string> names{name};
    while (vi.viFindNext(list, name) == kSuccess) {
        names.emplace_back(name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"TCPIP0::127.0.0.1::5025::SOCKET", "TCPIP0::127.0.0.2::5026::SOCKET",
                                        "TCPIP1::[::1]::5027::SOCKET"}));
    // Once the list is used up, the search reports not found.
    EXPECT_EQ(vi.viFindNext(list, name), kErrorResourceNotFound);
    EXPECT_EQ(vi.viClose(list), kSuccess);
    ASSERT_EQ(vi.viFindRsrc(manager, "TCPIP0::127.0.0.2?*", &list, &count, name), kSuccess);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(name, "TCPIP0::127.0.0.2::5026::SOCKET");
    // With no match the count is 0 and no list session is returned.
    EXPECT_EQ(vi.viFindRsrc(manager, "?*::INSTR", &list, &count, name), kErrorResourceNotFound);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, kNoSession);
    // "[?*" has an unclosed bracket and is refused as an invalid expression.
    EXPECT_EQ(vi.viFindRsrc(manager, "[?*", &list, &count, name), kErrorInvalidExpression);
    // The list is kNoSession after the failed search, and a search needs a manager.
    EXPECT_EQ(vi.viFindRsrc(list, "?*", &list, &count, name), kErrorInvalidObject);
    EXPECT_EQ(vi.viClose(manager), kSuccess);
    {
        // An empty variable configures no resources at all.
        const test::ScopedEnvironment none("ORV_VISA_RESOURCES", std::string());
        ASSERT_EQ(vi.viOpenDefaultRM(&manager), kSuccess);
        EXPECT_EQ(vi.viFindRsrc(manager, "?*::(INSTR|SOCKET)", &list, &count, name), kErrorResourceNotFound);
        EXPECT_EQ(vi.viClose(manager), kSuccess);
    }
}

// Names that only a VISA library serves are told once each, with the reason, instead of vanishing
// from the search.
TEST(VisaBuiltin, NamesItCannotServeAreLoggedOnceEach) {
    // The lower-case GPIB name is recognised as one too; only the socket name can be served.
    const test::ScopedEnvironment resources(
        "ORV_VISA_RESOURCES", std::string("TCPIP0::10.9.8.7::hislip0::INSTR;TCPIP0::10.9.8.7::inst0::INSTR;"
                                          "gpib0::18::instr;TCPIP0::127.0.0.1::5025::SOCKET"));
    std::vector<std::string> lines;
    const InformationLog::Sink previous = InformationLog::Instance().SetSink(
        [&lines](uint8_t, const std::string& line) { lines.push_back(line.substr(line.find(" --- ") + 5)); });
    const VisaEntryPoints& vi = BuiltinVisaEntryPoints();
    Session manager = 0;
    ASSERT_EQ(vi.viOpenDefaultRM(&manager), kSuccess);
    char name[kFindBufferLength];
    // Two searches produce one log line per name, and each search counts only the socket resource.
    for (int search = 0; search < 2; ++search) {
        Session list = 0;
        uint32_t count = 0;
        ASSERT_EQ(vi.viFindRsrc(manager, "?*::(INSTR|SOCKET)", &list, &count, name), kSuccess);
        EXPECT_EQ(count, 1u);
        vi.viClose(list);
    }
    vi.viClose(manager);
    // The previous sink is restored before the check, so that later log lines do not go into the
    // captured list.
    InformationLog::Instance().SetSink(previous);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "VISA resource 'TCPIP0::10.9.8.7::hislip0::INSTR' is left out without a VISA library: "
                  "it is a HiSLIP resource, which needs a VISA library.",
                  "VISA resource 'TCPIP0::10.9.8.7::inst0::INSTR' is left out without a VISA library: "
                  "it is a VXI-11 INSTR resource, which needs a VISA library.",
                  "VISA resource 'gpib0::18::instr' is left out without a VISA library: it is a GPIB "
                  "INSTR resource, which needs a VISA library."}));
}

} // namespace
} // namespace orv::visa

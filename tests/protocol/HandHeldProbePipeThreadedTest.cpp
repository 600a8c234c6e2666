/*
 * Runs a real listener on a socket in a fresh folder and drives it from client programs and raw
 * sockets. The tests check requests and replies, split and framed replies, hang-ups, replacement
 * by a second program, timeouts, garbage, accept failures, logging and shutdown. MainFrameStandIn
 * stands in for the window that receives connection messages and request results through a
 * MessageThread, which the fixture pumps while it waits. The log's sink is swapped for one that
 * collects lines. Timeouts are measured on an installed FakeClock that the listener's threads use,
 * so tests that install one destroy the manager before the clock leaves scope.
 */
#include "protocol/pipe/CNamedPipeListenerManager.h"

#include "platform/clock/FakeClock.h"
#include "platform/log/InformationLog.h"
#include "platform/msg/MessageTarget.h"
#include "platform/net/UnixStreamSocket.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/pipe/support/HandHeldProbeClientProcess.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

using test::HandHeldProbeClientProcess;
using namespace std::chrono_literals;

// Upper bound for the fixture's waits: a wait that reaches it fails the test instead of hanging
// it.
constexpr auto kBound = orv::test::kHangGuard;

class MainFrameStandIn : public MessageTarget {
public:
    explicit MainFrameStandIn(MessageThread& thread) : MessageTarget(thread) {}
    static constexpr uint32_t kRequestDone = 0x8123;
    // As the tests read it, wParam is 1 for a connect and 0 for a hang-up.
    std::vector<uint64_t> connectionMessages; // wParam of each kPipeClientConnectionMessage, in order
    std::vector<int64_t> requestResults;      // lParam of each completed request

protected:
    int64_t HandleMessage(Message& message) override {
        // Only connection messages with lParam 0 and request results with wParam 0 are kept;
        // anything else is ignored, and the answer is always 0.
        if (message.id == kPipeClientConnectionMessage && message.lParam == 0) {
            connectionMessages.push_back(message.wParam);
        }
        if (message.id == kRequestDone && message.wParam == 0) {
            requestResults.push_back(message.lParam);
        }
        return 0;
    }
};

size_t CountThreads() {
    size_t count = 0;
    // Each thread of the process is a numbered entry under /proc/self/task, and the dot entries
    // are skipped; if the folder cannot be opened, the count is 0.
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

// A joined thread can stay listed under /proc for a moment after the join returns (the kernel wakes
// the joiner before it has finished reaping the task), so a count is awaited, bounded, not read once.
size_t ThreadCountOnceAtMost(size_t limit) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    size_t count = CountThreads();
    // Gives back the last count read, which may still exceed limit once kBound has passed; the
    // caller's check then fails.
    while (count > limit && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        count = CountThreads();
    }
    return count;
}

class HandHeldProbePipe : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/orv-pipe-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_path = m_folder + "/" + kHandHeldProbePipeName;
        // The log is process-wide and one test turns closing on, so each test starts with it off.
        InformationLog::Instance().SetClosing(false);
        // The listener's threads log too, so lines are appended under m_logLock; SetSink hands
        // back the previous sink, which TearDown puts back.
        m_previousSink = InformationLog::Instance().SetSink([this](uint8_t kind, const std::string& line) {
            std::lock_guard guard(m_logLock);
            m_logLines.emplace_back(kind, line);
        });
    }

    void TearDown() override {
        // The manager goes first, so its threads have ended before the sink that captures this is
        // replaced and the folder with the socket is deleted.
        m_manager.reset();
        InformationLog::Instance().SetSink(m_previousSink);
        std::string command = "rm -rf '" + m_folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    CNamedPipeListenerManager& StartListener() {
        m_manager = std::make_unique<CNamedPipeListenerManager>(&m_frame, m_path);
        // EXPECT rather than ASSERT: a fatal assertion can only be used in a function returning
        // void, and this one returns a reference.
        EXPECT_TRUE(m_manager->Start());
        EXPECT_EQ(m_manager->WaitUntilSettled(kBound), CNamedPipeListenerManager::State::Listening);
        return *m_manager;
    }

    void WaitForRequestResults(size_t count) {
        const auto until = std::chrono::steady_clock::now() + kBound;
        // Results arrive through the UI thread's queue, so it is pumped in 20 ms slices until
        // enough came or kBound passed.
        while (m_frame.requestResults.size() < count && std::chrono::steady_clock::now() < until) {
            m_ui.PumpFor(20ms);
        }
        ASSERT_GE(m_frame.requestResults.size(), count);
    }

    bool Start(CNamedPipeIncomingClient& client) {
        // The values 1 to 5 are the ones the program then reports, and the ones
        // EncodeHandHeldProbeRequest is checked against below.
        return client.StartHandHeldProbeRequest(1, 2, 3, 4, 5, m_frame, MainFrameStandIn::kRequestDone);
    }

    size_t CountConnects() const {
        // Only entries of 1 count, so hang-ups, which post 0, do not.
        return static_cast<size_t>(
            std::count(m_frame.connectionMessages.begin(), m_frame.connectionMessages.end(), 1u));
    }

    // Pumps the main frame's queue until `count` connection messages (any, or only connects) came.
    void WaitForConnectionMessages(size_t count, bool connectsOnly = false) {
        const auto until = std::chrono::steady_clock::now() + kBound;
        auto have = [&] { return connectsOnly ? CountConnects() : m_frame.connectionMessages.size(); };
        while (have() < count && std::chrono::steady_clock::now() < until) {
            m_ui.PumpFor(20ms);
        }
        ASSERT_GE(have(), count);
    }
    void WaitForConnects(size_t count) { WaitForConnectionMessages(count, true); }

    // Connects the program and answers the client the listener made for it.
    std::shared_ptr<CNamedPipeIncomingClient> Connect(HandHeldProbeClientProcess& program) {
        // Counting from the connects seen so far makes the wait end on this program's connect, not
        // on an earlier one.
        const size_t before = CountConnects();
        program.Connect();
        WaitForConnects(before + 1);
        // The wait ended after this connect was posted, so the current client is the one made for
        // it.
        return m_manager->GetCurrentClient();
    }

    std::vector<std::string> LogLines() {
        std::lock_guard guard(m_logLock);
        std::vector<std::string> lines;
        // The lines are copied under the lock, so the listener may keep logging while the caller
        // scans them.
        for (const auto& [kind, line] : m_logLines) {
            lines.push_back(line);
        }
        return lines;
    }

    static int32_t Ask(CNamedPipeIncomingClient& client, std::stop_token stop = {}) {
        // Blocks until an answer; the tests below expect -2 for a timeout, a hang-up, a stop on
        // the token or a client that is gone.
        return client.SendHandHeldProbeRequest(1, 2, 3, 4, 5, std::move(stop));
    }

    MessageThread m_ui;
    // m_ui is declared first because m_frame is built on it; members are destroyed in reverse
    // order, so m_manager ends before m_frame and m_ui.
    MainFrameStandIn m_frame{m_ui};
    std::string m_folder;
    std::string m_path;
    std::unique_ptr<CNamedPipeListenerManager> m_manager;
    std::mutex m_logLock;
    std::vector<std::pair<uint8_t, std::string>> m_logLines;
    InformationLog::Sink m_previousSink;
};

// Out of file handles, the waiting connection keeps the socket readable: the listener tries again
// once per poll period (the fake clock counts the waits), logs the failure once, and takes the
// connection once a handle is free.
TEST_F(HandHeldProbePipe, AnAcceptOutOfFileHandlesIsRetriedAtThePollPeriod) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtimes open descriptors of their own (UBSan's type check probes memory
    // through a pipe): with none left they report sound code as faulty; the normal tree runs it.
    GTEST_SKIP() << "needs a process whose runtime opens no descriptors of its own";
#endif
    FakeClock clock;
    ScopedClockInstall install(clock);
    StartListener();
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor becomes the limit: the accept of the next connection fails.
    const int probe = ::dup(client);
    ASSERT_GE(probe, 0);
    ::close(probe);
    // dup returned the lowest free descriptor, so every number below probe is in use; a soft limit
    // of probe then leaves none to hand out. For example, with 0 to 6 taken, probe is 7, and a
    // limit of 7 allows only 0 to 6.
    rlimit exhausted = saved;
    exhausted.rlim_cur = static_cast<rlim_t>(probe);
    std::atomic<int> waits{0};
    // The hook runs at each pause of the fake clock; on the fifth it restores the limit, so the
    // accepts after that can get a descriptor.
    clock.SetPauseHook([&](Clock::TimePoint) {
        if (waits.fetch_add(1) + 1 == 5) {
            ::setrlimit(RLIMIT_NOFILE, &saved);
        }
    });
    // The limit drops only after the listener has started and client is open, so only the accept
    // of this connection is hit.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    WaitForConnects(1);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // The limit was restored again in case the hook never reached five; the hook is cleared so
    // later pauses cannot touch the test's locals.
    clock.SetPauseHook({});
    ::close(client);
    // The listener's thread waits on the installed clock: it ends before the clock leaves scope.
    m_manager.reset();

    EXPECT_GE(waits.load(), 5);
    for (const Clock::Duration pause : clock.Pauses()) {
        // Each recorded pause equals kPollPeriod, so every retry waited exactly one period.
        EXPECT_EQ(pause, std::chrono::duration_cast<Clock::Duration>(CNamedPipeListenerManager::kPollPeriod));
    }
    const std::vector<std::string> lines = LogLines();
    // Five or more failed accepts still give a single log line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("The hand-held probe pipe cannot accept a connection") !=
                                       std::string::npos;
                            }),
              1);
}

TEST_F(HandHeldProbePipe, ResultsComeBackAsSentAndTheRequestCarriesItsValues) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    ASSERT_TRUE(client);
    // Zero, a negative and a positive result all come back unchanged, and the five request values,
    // the negative one included, reach the program in order.
    for (const int32_t result : {0, -1, 7}) {
        program.ReplyWith(result);
        EXPECT_EQ(client->SendHandHeldProbeRequest(11, -2, 3, 40, 5), result);
        EXPECT_EQ(program.WaitForRequest(), (std::array<int32_t, 5>{11, -2, 3, 40, 5}));
    }
}

TEST_F(HandHeldProbePipe, AReplyInTwoWritesIsTakenOnceWhole) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    program.ReplySplit(6, 4);
    // The call blocks until the reply is whole, so it runs on another thread while the program
    // writes in two parts.
    auto answer = std::async(std::launch::async, [&] { return Ask(*client); });
    program.WaitForReport("PARTIAL");
    // 100 ms after the first part alone, the answer is still pending, so a partial reply is never
    // taken as a result.
    EXPECT_EQ(answer.wait_for(100ms), std::future_status::timeout);
    program.WriteRest();
    EXPECT_EQ(answer.get(), 6);
}

TEST_F(HandHeldProbePipe, MessagesAreRemovedByTheirTotalLength) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    using P = HandHeldProbeClientProcess;
    // Joins the byte parts into one answer that the program writes as a whole.
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    // In the cases with a payload, it is the total length minus 6, so a header takes 6 bytes: 12 =
    // 6 + 6, 100 = 6 + 94, 10229 = 6 + 10223. The expected value is always the reply's, so every
    // message in front of it must be passed over by its total length.
    const std::vector<Case> cases{
        {"a 1003 of 12 bytes, then a reply",
         join({P::Message(1003, 12, std::vector<uint8_t>(6, 0xE9)), P::Reply(21)}), 21},
        {"a reply of total length 6 is skipped", join({P::Message(1002, 6), P::Reply(22)}), 22},
        {"a reply of total length 12 answers", P::Reply(23, 12), 23},
        {"a length below the header removes the header", join({P::Message(1003, 2), P::Reply(24)}), 24},
        {"an unknown type of 100 bytes",
         join({P::Message(4711, 100, std::vector<uint8_t>(94, 0x5A)), P::Reply(25)}), 25},
        {"an unknown type of 5,120 bytes",
         join({P::Message(0, 5120, std::vector<uint8_t>(5114, 0xEA)), P::Reply(26)}), 26},
        {"an unknown type of 10,229 bytes",
         join({P::Message(9, 10229, std::vector<uint8_t>(10223, 0xEA)), P::Reply(27)}), 27},
    };
    for (const Case& c : cases) {
        // Each case's bytes are the whole answer to the next request.
        program.AnswerWith(c.bytes);
        EXPECT_EQ(Ask(*client), c.expected) << c.what;
        program.WaitForRequest();
    }
    // After a reply of 12 bytes the next message still parses.
    program.ReplyWith(-1);
    EXPECT_EQ(Ask(*client), -1);
}

TEST_F(HandHeldProbePipe, NoReplyAnswersMinusTwoAfterThirtySecondsOfTheClock) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    program.LeaveUnanswered();
    FakeClock clock;
    // The clock is installed after the connect and before the request, so the request's wait is
    // what runs on it.
    ScopedClockInstall installed(clock);
    EXPECT_EQ(Ask(*client), -2);
    // The wait takes 30 s of fake time, not real time, and ends within one more second.
    EXPECT_GE(clock.TotalPaused(), 30s);
    EXPECT_LT(clock.TotalPaused(), 31s);
    // Shows that the request did reach the program, although it was never answered.
    program.WaitForRequest();
}

TEST_F(HandHeldProbePipe, AStopTokenEndsTheWait) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    program.LeaveUnanswered();
    std::stop_source stop;
    // On the real clock the 30 s timeout is far off, so an answer ready within kBound shows that
    // the stop token ended the wait.
    auto answer = std::async(std::launch::async, [&] { return Ask(*client, stop.get_token()); });
    program.WaitForRequest();
    stop.request_stop();
    ASSERT_EQ(answer.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), -2);
}

TEST_F(HandHeldProbePipe, ASecondProgramReplacesTheFirstAndItsRequestAnswersMinusTwo) {
    StartListener();
    HandHeldProbeClientProcess first(m_path);
    auto firstClient = Connect(first);
    first.LeaveUnanswered();
    auto pending = std::async(std::launch::async, [&] { return Ask(*firstClient); });
    first.WaitForRequest();

    HandHeldProbeClientProcess second(m_path);
    auto secondClient = Connect(second);
    // Two connects and no 0: replacing the first client posts no hang-up for it.
    EXPECT_EQ(m_frame.connectionMessages, (std::vector<uint64_t>{1, 1}));
    ASSERT_NE(secondClient, firstClient);
    ASSERT_EQ(pending.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(pending.get(), -2);
    EXPECT_FALSE(firstClient->IsReaderRunning());
    EXPECT_FALSE(firstClient->IsConnected());
    // A client that is no longer connected answers -2 at once instead of waiting out the timeout.
    EXPECT_EQ(Ask(*firstClient), -2);

    // The listener no longer holds the first client: this is the last reference.
    std::weak_ptr<CNamedPipeIncomingClient> gone = firstClient;
    firstClient.reset();
    EXPECT_TRUE(gone.expired());

    second.ReplyWith(3);
    EXPECT_EQ(Ask(*secondClient), 3);
}

TEST_F(HandHeldProbePipe, AHangUpPostsZeroAndAnswersTheRequestAtOnce) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    program.LeaveUnanswered();
    auto pending = std::async(std::launch::async, [&] { return Ask(*client); });
    program.WaitForRequest();
    program.HangUp();
    ASSERT_EQ(pending.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(pending.get(), -2);
    WaitForConnectionMessages(2);
    // 1 for the connect, then 0 for the hang-up.
    EXPECT_EQ(m_frame.connectionMessages, (std::vector<uint64_t>{1, 0}));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(Ask(*client), -2);
    // The listener goes on: the next program is served.
    HandHeldProbeClientProcess next(m_path);
    auto nextClient = Connect(next);
    next.ReplyWith(0);
    EXPECT_EQ(Ask(*nextClient), 0);
}

TEST_F(HandHeldProbePipe, GarbageWithHugeLengthsNeitherGrowsNorBlocksTheTimeOut) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    program.LeaveUnanswered();
    // The garbage is written on another thread while the request waits on the fake clock.
    auto garbage = std::async(std::launch::async, [&] { program.WriteGarbage(1 << 20, 17); });
    {
        FakeClock clock;
        ScopedClockInstall installed(clock);
        // Whatever lengths the garbage announces, the request still ends on its 30 s timeout.
        EXPECT_EQ(Ask(*client), -2);
        EXPECT_GE(clock.TotalPaused(), 30s);
    }
    ASSERT_EQ(garbage.wait_for(kBound), std::future_status::ready);
    garbage.get();
    program.WaitForRequest();
    // Garbage does not end the connection: the client stays connected with its reader running.
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(client->IsReaderRunning());
}

TEST_F(HandHeldProbePipe, TwoHundredConnectionsInARowLeaveOneClientAndOneReader) {
    // A sanitizer runtime starts a helper thread of its own with the first thread a test makes:
    // let that happen before the count is taken.
    std::thread([] {}).join();
    const size_t threadsBefore = CountThreads();
    StartListener();
    std::vector<std::weak_ptr<CNamedPipeIncomingClient>> clients;
    for (int i = 0; i < 200; ++i) {
        UnixStreamSocket socket = UnixStreamSocket::Connect(m_path);
        ASSERT_TRUE(socket.IsValid());
        // Each socket closes at the end of its iteration, after its connect was seen.
        WaitForConnects(static_cast<size_t>(i) + 1);
        clients.push_back(m_manager->GetCurrentClient());
    }
    // Each socket closed as it went out of scope; only hang-ups of clients still current post 0.
    for (size_t i = 0; i + 1 < clients.size(); ++i) {
        // Every client but the last was replaced and released by the listener.
        EXPECT_TRUE(clients[i].expired()) << i;
    }
    EXPECT_FALSE(clients.back().expired());
    EXPECT_EQ(m_manager->GetAcceptedCount(), 200);
    // Replaced readers must have ended: at most the listener's thread and the current client's
    // reader are added.
    EXPECT_LE(ThreadCountOnceAtMost(threadsBefore + 2),
              threadsBefore + 2); // the listener and at most one reader
    m_manager.reset();
    // Destroying the manager ends both, back to the count from before it started.
    EXPECT_EQ(ThreadCountOnceAtMost(threadsBefore), threadsBefore);
}

TEST_F(HandHeldProbePipe, EveryAcceptIsLoggedWithTheCountOfEarlierOnesUnlessClosing) {
    StartListener();
    for (int i = 0; i < 2; ++i) {
        UnixStreamSocket socket = UnixStreamSocket::Connect(m_path);
        WaitForConnects(static_cast<size_t>(i) + 1);
    }
    // While the log is closing, the third accept still takes place but is not logged, so only two
    // lines are expected.
    InformationLog::Instance().SetClosing(true);
    UnixStreamSocket late = UnixStreamSocket::Connect(m_path);
    WaitForConnects(3);
    InformationLog::Instance().SetClosing(false);
    std::vector<std::string> accepted;
    for (const std::string& line : LogLines()) {
        if (line.find("Accept a new connection") != std::string::npos) {
            accepted.push_back(line);
        }
    }
    ASSERT_EQ(accepted.size(), 2u);
    const std::string text = "******-Accept a new connection for Orvilant API Client ::";
    // The number at the end of each line counts the accepts before it: 0 for the first, 1 for the
    // second.
    EXPECT_NE(accepted[0].find(text + "0"), std::string::npos) << accepted[0];
    EXPECT_NE(accepted[1].find(text + "1"), std::string::npos) << accepted[1];
}

TEST_F(HandHeldProbePipe, DestroyingTheManagerWithARequestPendingAnswersItAndDoesNotHang) {
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    program.LeaveUnanswered();
    auto pending = std::async(std::launch::async, [&] { return Ask(*client); });
    program.WaitForRequest();
    // The manager is destroyed while the request waits on the real clock.
    m_manager.reset();
    ASSERT_EQ(pending.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(pending.get(), -2);
    EXPECT_FALSE(client->IsReaderRunning());
    // The socket is gone with its listener: nobody else can connect.
    EXPECT_NE(access(m_path.c_str(), F_OK), 0);
}

TEST_F(HandHeldProbePipe, ARequestCanBeAnsweredOnTheMainFramesQueueOnceEach) {
    // The reader watches the deadline of such a request, so the clock is in place before it starts.
    FakeClock clock;
    ScopedClockInstall installed(clock);
    StartListener();
    auto program = std::make_unique<HandHeldProbeClientProcess>(m_path);
    auto client = Connect(*program);

    program->ReplyWith(-1);
    // Start returns at once; the result comes later on m_frame's queue as kRequestDone, with the
    // result in lParam.
    ASSERT_TRUE(Start(*client));
    WaitForRequestResults(1);
    EXPECT_EQ(m_frame.requestResults, (std::vector<int64_t>{-1}));
    EXPECT_EQ(program->WaitForRequest(), (std::array<int32_t, 5>{1, 2, 3, 4, 5}));

    // Unanswered: -2 once the clock has passed the 30 seconds, and never before.
    program->LeaveUnanswered();
    ASSERT_TRUE(Start(*client));
    EXPECT_FALSE(Start(*client)); // one request at a time
    // While a request is pending, a blocking Ask is refused with -2 rather than waiting its turn.
    EXPECT_EQ(Ask(*client), -2);  // nor does a waiting request slip in
    program->WaitForRequest();
    // 29 s is below the 30 s timeout, so pumping for 100 ms delivers nothing; 2 s more makes 31 s,
    // and the -2 is posted.
    clock.Advance(29s);
    EXPECT_EQ(m_ui.PumpFor(100ms), 0u);
    clock.Advance(2s);
    WaitForRequestResults(2);
    EXPECT_EQ(m_frame.requestResults.back(), -2);

    // A hang-up answers the pending request; a gone client answers at once.
    program->LeaveUnanswered();
    ASSERT_TRUE(Start(*client));
    program->WaitForRequest();
    program->HangUp();
    WaitForRequestResults(3);
    EXPECT_EQ(m_frame.requestResults.back(), -2);
    // After the hang-up, Start still returns true and posts -2 straight away.
    ASSERT_TRUE(Start(*client));
    WaitForRequestResults(4);
    EXPECT_EQ(m_frame.requestResults, (std::vector<int64_t>{-1, -2, -2, -2}));

    // Neither the program's end nor the manager's destruction adds a result, so each request was
    // answered exactly once.
    program.reset();
    m_manager.reset(); // its reader is gone before the clock
    EXPECT_EQ(m_frame.requestResults.size(), 4u);
}

TEST_F(HandHeldProbePipe, RequestsToAProgramThatStopsReadingLeaveItsStreamOfWholeMessages) {
    FakeClock clock; // each unanswered request runs out at once
    ScopedClockInstall installed(clock);
    StartListener();
    UnixStreamSocket program = UnixStreamSocket::Connect(m_path);
    WaitForConnects(1);
    auto client = m_manager->GetCurrentClient();
    // More than the socket's buffers hold: some requests go out in part, later ones not at all.
    for (int i = 0; i < 20000; ++i) {
        // Nobody reads the socket, and on the fake clock each wait runs out at once, so all 20000
        // requests answer -2 without real delay.
        ASSERT_EQ(Ask(*client), -2);
    }
    std::vector<uint8_t> stream;
    std::array<uint8_t, 65536> buffer{};
    // Each request is 26 bytes. At a multiple of 26 the loop waits 200 ms and stops if nothing
    // more comes; in the middle of a message it waits 5000 ms, so a message still being written is
    // not cut off.
    while (program.WaitReadable(stream.size() % 26 == 0 ? 200 : 5000)) {
        const ssize_t got = program.ReadSome(buffer.data(), buffer.size());
        ASSERT_GT(got, 0);
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + got);
    }
    // A whole number of 26-byte messages: each request was either written in full or not started.
    ASSERT_EQ(stream.size() % 26, 0u);
    // More than 100 went out and fewer than all 20000, so the buffers did fill.
    EXPECT_GT(stream.size(), 26u * 100);
    EXPECT_LT(stream.size(), 26u * 20000) << "the buffers never filled";
    const auto expected = EncodeHandHeldProbeRequest({1, 2, 3, 4, 5});
    // Every 26-byte slice must equal the encoded request.
    for (size_t at = 0; at < stream.size(); at += 26) {
        ASSERT_TRUE(
            std::equal(expected.begin(), expected.end(), stream.begin() + static_cast<std::ptrdiff_t>(at)))
            << at;
    }
    m_manager.reset(); // its reader is gone before the clock
}

TEST_F(HandHeldProbePipe, ALeftoverSocketIsReplacedAndAnythingElseEndsTheListener) {
    {
        // A socket left behind by a run that ended without removing it.
        const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing the socket leaves its file at m_path, as a run that ended without removing it
        // would.
        close(stale);
    }
    StartListener();
    HandHeldProbeClientProcess program(m_path);
    auto client = Connect(program);
    program.ReplyWith(-1);
    // The listener replaced the stale file and serves as usual.
    EXPECT_EQ(Ask(*client), -1);
    m_manager.reset();

    { std::ofstream(m_path) << "keep me"; }
    // A regular file now sits at the path: the listener must leave it alone, end and log the
    // failure.
    CNamedPipeListenerManager taken(&m_frame, m_path);
    ASSERT_TRUE(taken.Start());
    EXPECT_EQ(taken.WaitUntilSettled(kBound), CNamedPipeListenerManager::State::Ended);
    std::string kept;
    std::getline(std::ifstream(m_path), kept);
    EXPECT_EQ(kept, "keep me");
    bool logged = false;
    for (const std::string& line : LogLines()) {
        logged = logged || line.find("Could not create the hand-held probe pipe") != std::string::npos;
    }
    EXPECT_TRUE(logged);

    // The folder name plus 121 more characters is longer than sun_path holds, so the socket cannot
    // be bound. Start still succeeds and the listener then ends; a second Start is refused.
    CNamedPipeListenerManager tooLong(&m_frame, m_folder + "/" + std::string(120, 'n'));
    ASSERT_TRUE(tooLong.Start());
    EXPECT_EQ(tooLong.WaitUntilSettled(kBound), CNamedPipeListenerManager::State::Ended);
    EXPECT_FALSE(tooLong.Start());
}

} // namespace
} // namespace orv

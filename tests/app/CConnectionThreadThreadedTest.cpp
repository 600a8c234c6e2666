#include "app/CConnectionThread.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "app/CConnectionLink.h"
#include "app/CMainFrame.h"
#include "core/NoScannerFallback.h"
#include "engine/CDeviceManager.h"
#include "engine/EngineProcessFlags.h"
#include "engine/SetupScan.h"
#include "platform/CLocale.h"
#include "platform/clock/FakeClock.h"
#include "platform/log/InformationLog.h"
#include "platform/msg/MessageTarget.h"
#include "protocol/AnalyzerPing.h"
#include "protocol/CIcmpPing.h"
#include "support/MainFrameTestEnvironment.h"
#include "tests/app/support/TextOccurrences.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/scpi/support/LoopbackRelay.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orv {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTestEnvironment;

// The controller and command queue as the thread drives them: every call recorded in order.
class RecordingLink final : public CConnectionLink {
public:
    int32_t GetState() const override { return m_state.load(); }
    void SetState(int32_t state) override {
        m_state = state;
        Record("state " + std::to_string(state));
    }
    bool CreateDriverConnection() override {
        Record("create");
        return true;
    }
    void QueueCommand(uint16_t code, uint8_t flag, uint32_t argument) override {
        Record("queue " + std::to_string(code) + " " + std::to_string(flag) + " " + std::to_string(argument));
        if (code == 4003 && m_engine) {
            m_engine();
            return;
        }
        if (m_holdQueue) {
            ++m_waiting;
        }
        // The engine's answer to the identity query, as the controller takes it: the identity matched
        // (or not) and the driver's set-up as far as the test lets it go.
        if (code == 4003 && m_identify) {
            GetInstrumentInfo().SetAnalyzerQueryPending(false);
            const auto setUp = m_setUpAnswer.load();
            GetInstrumentInfo().SetAnalyzerDriverSet(setUp != CInstrumentInfo::AnalyzerSetUp::Unsupported);
            GetInstrumentInfo().SetAnalyzerSetUp(setUp);
            m_state = setUp == CInstrumentInfo::AnalyzerSetUp::Unsupported ? 0 : 2;
        }
    }
    bool IsCommandQueueEmpty() const override { return m_waiting.load() == 0; }
    void SignalCommandEvent() override { Record("signal"); }
    QScanEngineLink* GetScanEngineLink() override { return nullptr; }

    std::vector<std::string> Events() const {
        const std::lock_guard guard(m_lock);
        return m_events;
    }
    size_t Count(const std::string& event) const {
        const auto events = Events();
        return static_cast<size_t>(std::count(events.begin(), events.end(), event));
    }

    std::atomic<bool> m_identify{true};
    // Set before the thread starts: answers the identity query in place of the canned answer.
    std::function<void()> m_engine;
    std::atomic<CInstrumentInfo::AnalyzerSetUp> m_setUpAnswer{CInstrumentInfo::AnalyzerSetUp::DriverLoaded};
    std::atomic<bool> m_holdQueue{false};
    std::atomic<int> m_waiting{0};

private:
    void Record(std::string event) {
        const std::lock_guard guard(m_lock);
        m_events.push_back(std::move(event));
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_events;
    std::atomic<int32_t> m_state{0};
};

// Records when each device was tried, on the clock in force, around the devices it passes on to.
class TimedDevices final : public CConnectionDevices {
public:
    explicit TimedDevices(CConnectionDevices* inner) : m_inner(inner) {}
    bool ConnectScanner(eProbeType type, std::stop_token stop) override {
        Record(m_scannerTimes);
        if (m_inner != nullptr) {
            return m_inner->ConnectScanner(type, std::move(stop));
        }
        return m_scannerAnswers.load();
    }
    bool ConnectAnalyzer() override {
        Record(m_analyzerTimes);
        if (m_inner != nullptr) {
            return m_inner->ConnectAnalyzer();
        }
        return m_analyzerAnswers.load();
    }
    bool ReleaseAnalyzer() override {
        ++m_releases;
        return m_inner == nullptr || m_inner->ReleaseAnalyzer();
    }
    std::optional<AnalyzerLoss> GetAnalyzerLoss() override {
        if (m_inner != nullptr) {
            return m_inner->GetAnalyzerLoss();
        }
        // Told once, as a driver tells it until its connection is made again.
        const std::lock_guard guard(m_lock);
        return std::exchange(m_loss, std::nullopt);
    }
    bool WasAnalyzerLossTold() override {
        return m_inner != nullptr ? m_inner->WasAnalyzerLossTold() : m_lossTold.load();
    }
    std::string GetAnalyzerAddressesTried() const override {
        return m_inner != nullptr ? m_inner->GetAnalyzerAddressesTried() : std::string();
    }
    std::string GetAnalyzerSilentAddresses() const override {
        if (m_inner != nullptr) {
            return m_inner->GetAnalyzerSilentAddresses();
        }
        const std::lock_guard guard(m_lock);
        return m_analyzerAnswers.load() ? std::string() : m_silent;
    }
    // Where a failed analyser attempt reached an analyser whose identity never came.
    void SetSilent(std::string where) {
        const std::lock_guard guard(m_lock);
        m_silent = std::move(where);
    }
    std::optional<std::string> GetAnalyzerNetworkHost() const override {
        if (m_inner != nullptr) {
            return m_inner->GetAnalyzerNetworkHost();
        }
        const std::lock_guard guard(m_lock);
        return m_host;
    }

    std::vector<Clock::TimePoint> ScannerTimes() const {
        const std::lock_guard guard(m_lock);
        return m_scannerTimes;
    }
    std::vector<Clock::TimePoint> AnalyzerTimes() const {
        const std::lock_guard guard(m_lock);
        return m_analyzerTimes;
    }
    void SetLoss(std::optional<AnalyzerLoss> loss) {
        const std::lock_guard guard(m_lock);
        m_loss = loss;
    }
    void SetHost(std::optional<std::string> host) {
        const std::lock_guard guard(m_lock);
        m_host = std::move(host);
    }

    std::atomic<bool> m_scannerAnswers{true};
    std::atomic<bool> m_analyzerAnswers{true};
    std::atomic<int> m_releases{0};
    std::atomic<bool> m_lossTold{false};
    std::function<void()> m_onScanner;

private:
    void Record(std::vector<Clock::TimePoint>& times) {
        {
            const std::lock_guard guard(m_lock);
            times.push_back(ClockNow());
        }
        if (&times == &m_scannerTimes && m_onScanner) {
            m_onScanner();
        }
    }
    CConnectionDevices* m_inner;
    mutable std::mutex m_lock;
    std::vector<Clock::TimePoint> m_scannerTimes;
    std::vector<Clock::TimePoint> m_analyzerTimes;
    std::optional<std::string> m_host;
    std::optional<AnalyzerLoss> m_loss;
    std::string m_silent;
};

class FakePing final : public AnalyzerPing {
public:
    bool Initialize() override { return true; }
    bool Ping(const std::string& host, IcmpEchoReplyRecord& /*reply*/, std::string& /*error*/,
              std::stop_token /*stop*/) override {
        const std::lock_guard guard(m_lock);
        m_hosts.push_back(host);
        return m_answers.empty() ? true : TakeFront();
    }
    int32_t GetLastError() const override { return 11010; }

    void Script(std::vector<bool> answers) {
        const std::lock_guard guard(m_lock);
        m_answers = std::move(answers);
    }
    std::vector<std::string> Hosts() const {
        const std::lock_guard guard(m_lock);
        return m_hosts;
    }

private:
    bool TakeFront() {
        const bool answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return answer;
    }
    mutable std::mutex m_lock;
    std::vector<bool> m_answers;
    std::vector<std::string> m_hosts;
};

// The frame's side: every kStatusTextMessage is recorded with the text it announces, at the moment it is
// posted.
class StatusRecorder final : public MessageTarget {
public:
    StatusRecorder() : MessageTarget(m_thread) {
        m_thread.SetWakeFunction([this] {
            const std::lock_guard guard(m_lock);
            m_texts.push_back(GetInstrumentInfo().GetStatusText());
        });
    }
    ~StatusRecorder() override { m_thread.SetWakeFunction({}); }
    std::vector<std::string> Texts() const {
        const std::lock_guard guard(m_lock);
        return m_texts;
    }

protected:
    int64_t HandleMessage(Message& /*message*/) override { return 0; }

private:
    MessageThread m_thread;
    mutable std::mutex m_lock;
    std::vector<std::string> m_texts;
};

class ConnectionThreadTest : public ::testing::Test {
protected:
    ConnectionThreadTest() : m_install(m_clock), m_start(m_clock.Now()) {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        InformationLog::Instance().OpenFile(m_environment.UserDataFolder());
        CDeviceManager* manager = m_setup.CreateDeviceManager();
        for (const eProbeType type :
             {eProbeType::UsbScannerBoard, eProbeType::RobotArm, eProbeType::ExternalAdapter}) {
            manager->SetScannerMaker(type, nullptr);
        }
    }

    // A row of a table starts with nothing connected, asked or set: the row before may have left any.
    static void NothingConnected() {
        GetInstrumentInfo().SetScannerConnected(false);
        GetInstrumentInfo().SetAnalyzerConnected(false);
        GetInstrumentInfo().SetAnalyzerDriverSet(false);
        GetInstrumentInfo().SetAnalyzerQueryPending(false);
    }

    // Runs the thread until `seconds` of the fake clock have passed, then stops and joins it.
    void RunFor(std::chrono::milliseconds duration, CConnectionDevices& devices, AnalyzerPing* ping = nullptr,
                bool analyzerDetection = false, bool scannerDetection = false) {
        CConnectionThread::Context context;
        context.info = &GetInstrumentInfo();
        context.devices = &devices;
        context.link = &m_link;
        context.ping = ping;
        context.frame = &m_status;
        context.analyzerDetection = analyzerDetection;
        context.scannerDetection = scannerDetection;
        context.scannerRemoved = &m_removed;
        m_thread = std::make_unique<CConnectionThread>(std::move(context));
        m_clock.SetPauseHook([this, duration](Clock::TimePoint now) {
            if (m_onTime) {
                m_onTime(now - m_start);
            }
            if (now - m_start >= duration) {
                m_thread->RequestStop();
            }
        });
        ASSERT_TRUE(m_thread->Start());
        ASSERT_TRUE(m_thread->JoinFor(orv::test::kHangGuard));
        m_clock.SetPauseHook({});
        EXPECT_EQ(m_thread->GetRunningCount(), 0);
    }

    std::vector<std::chrono::milliseconds> Offsets(const std::vector<Clock::TimePoint>& times) const {
        std::vector<std::chrono::milliseconds> offsets;
        offsets.reserve(times.size());
        for (const auto time : times) {
            offsets.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(time - m_start));
        }
        return offsets;
    }

    MainFrameTestEnvironment m_environment;
    FakeClock m_clock;
    ScopedClockInstall m_install;
    Clock::TimePoint m_start;
    SetupScan m_setup;
    CSetupScanConnectionDevices m_setupDevices{m_setup};
    RecordingLink m_link;
    StatusRecorder m_status;
    std::atomic<uint8_t> m_removed{0};
    std::function<void(Clock::Duration)> m_onTime;
    std::unique_ptr<CConnectionThread> m_thread;
};

TEST_F(ConnectionThreadTest, BuiltInDevicesConnectOnceAndAreAskedForTheirIdentityOnce) {
    TimedDevices devices(&m_setupDevices);
    RunFor(9000ms, devices);

    EXPECT_EQ(m_status.Texts(),
              (std::vector<std::string>{"Detecting, connecting to Scanner Board and Spectrum "
                                        "Analyzer......",
                                        "Querying Spectrum Analyzer's ID..."}));
    EXPECT_EQ(m_link.Events(), (std::vector<std::string>{"state 1", "create", "queue 8 0 0", "queue 5 0 0",
                                                         "signal", "queue 4003 0 0", "signal"}));
    EXPECT_TRUE(GetInstrumentInfo().IsScannerConnected());
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
    EXPECT_EQ(m_link.GetState(), 2);
    EXPECT_EQ(GetInstrumentInfo().GetProbeType(), eProbeType::NoScanner);
    // Connected, the thread looks every 2000 ms and leaves the devices alone.
    EXPECT_EQ(Offsets(devices.ScannerTimes()), std::vector<std::chrono::milliseconds>{0ms});
    EXPECT_EQ(Offsets(devices.AnalyzerTimes()), std::vector<std::chrono::milliseconds>{210ms});
}

TEST_F(ConnectionThreadTest, WithoutAnAnalyserTheThreadSaysSoAndTriesAgainAfterSixSeconds) {
    SetNoAnalyzerSwitch(false);
    TimedDevices devices(&m_setupDevices);
    RunFor(13000ms, devices);

    const std::string failed = "Successful in connecting to Scanner Board;  Failed in connecting to Spectrum "
                               "Analyser.;     Trying again......";
    // In plain words beside it: none answered, and when it is tried again.
    const std::string told = failed + " " + CConnectionThread::NoAnalyzerAnsweredText("");
    EXPECT_EQ(told, failed + " No spectrum analyzer answered; it is tried again in 6 s.");
    const std::vector<std::string> texts = m_status.Texts();
    ASSERT_GE(texts.size(), 2U);
    EXPECT_EQ(texts[1], told);
    EXPECT_EQ(texts.back(), told);
    EXPECT_EQ(m_link.GetState(), 0);
    EXPECT_EQ(m_link.Count("queue 8 0 0"), 1U);
    EXPECT_EQ(m_link.Count("queue 4003 0 0"), 0U);
    // The scanner stays connected; the analyser is tried at once, then 6000 ms after each attempt.
    EXPECT_EQ(Offsets(devices.ScannerTimes()), std::vector<std::chrono::milliseconds>{0ms});
    // Periods count from the start of an attempt; passes come every 100 ms after the no-scanner
    // driver's 10 ms and the 200 ms pause: an attempt exactly 6000 ms after
    // the last one is still too early.
    EXPECT_EQ(Offsets(devices.AnalyzerTimes()),
              (std::vector<std::chrono::milliseconds>{210ms, 6010ms, 12110ms}));
}

// How the program's own connection stands, as a Scan asked for meanwhile reads it: Connecting while
// a device is connected and the analyser identified and set up, Ready only once its driver is loaded,
// and once an attempt or the identification fails, why. Read at every pass of the thread.
TEST_F(ConnectionThreadTest, TheConnectionsProgressIsReadyOnlyOnceTheAnalysersDriverIsLoaded) {
    using Progress = CConnectionThread::Progress;
    using SetUp = CInstrumentInfo::AnalyzerSetUp;
    struct Row {
        const char* what;
        bool scanner;
        bool analyzer;
        SetUp identified;
        Progress last;
        const char* why;
        const char* silent = "";
    };
    const Row rows[] = {
        {"no scanner", false, true, SetUp::DriverLoaded, Progress::ScannerNotConnected,
         "the scanner board could not be connected"},
        {"no analyser", true, false, SetUp::DriverLoaded, Progress::AnalyzerNotConnected,
         "the spectrum analyzer could not be connected"},
        {"an analyser reached whose identity never came", true, false, SetUp::DriverLoaded,
         Progress::AnalyzerDidNotAnswer, "the spectrum analyzer did not answer its identity query",
         "TCPIP::127.0.0.1::5025::SOCKET"},
        {"an unsupported analyser", true, true, SetUp::Unsupported, Progress::AnalyzerNotSupported,
         "the spectrum analyzer connected is not one Orvilant supports"},
        {"its driver refused", true, true, SetUp::DriverRefused, Progress::AnalyzerDriverRefused,
         "the spectrum analyzer's driver could not be loaded"},
        {"its driver still being loaded", true, true, SetUp::DriverAsked, Progress::Connecting, ""},
        {"its driver loaded", true, true, SetUp::DriverLoaded, Progress::Ready, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NothingConnected();
        TimedDevices devices(nullptr);
        devices.m_scannerAnswers = row.scanner;
        devices.m_analyzerAnswers = row.analyzer;
        devices.SetSilent(row.silent);
        m_link.m_setUpAnswer = row.identified;
        std::vector<Progress> seen;
        const auto look = [&] {
            const Progress progress = m_thread->GetProgress();
            if (seen.empty() || seen.back() != progress) {
                seen.push_back(progress);
            }
        };
        // As the scanner is tried, and at every pause of the thread.
        devices.m_onScanner = look;
        m_onTime = [&](Clock::Duration) { look(); };
        m_start = m_clock.Now();
        RunFor(1000ms, devices);
        m_onTime = nullptr;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), Progress::Connecting) << "connecting until the attempt has ended";
        EXPECT_EQ(seen.back(), row.last);
        EXPECT_EQ(seen.size(), row.last == Progress::Connecting ? 1U : 2U);
        EXPECT_EQ(std::string(CConnectionThread::WhyNotConnected(row.last)), row.why);
    }
}

// An analyser reached whose identity never comes is told once in a box (off the thread, which goes on
// trying under it), in words that say it did not answer where it was reached, never that it is not
// supported; the status bar says so at every attempt, and it is connected once it answers.
TEST_F(ConnectionThreadTest, AnAnalyserThatDoesNotAnswerItsIdentityIsToldOnceAndConnectedOnceItAnswers) {
    using Progress = CConnectionThread::Progress;
    SetNoAnalyzerSwitch(false);
    m_environment.GetPrompt().ScriptHold();
    const std::string where = "TCPIP::127.0.0.1::5025::SOCKET";
    TimedDevices devices(nullptr);
    devices.m_analyzerAnswers = false;
    devices.SetSilent(where);
    std::vector<Progress> seen;
    m_onTime = [&](Clock::Duration at) {
        // Silent at the attempts at 0 s and 6 s, answering at 12 s.
        if (at >= 9s) {
            devices.m_analyzerAnswers = true;
        }
        const Progress progress = m_thread->GetProgress();
        if (seen.empty() || seen.back() != progress) {
            seen.push_back(progress);
        }
    };
    RunFor(14000ms, devices);
    m_onTime = nullptr;
    const std::string words = CConnectionThread::SilentAnalyzerText(where);
    EXPECT_EQ(words, "The spectrum analyzer at " + where +
                         " did not answer its identity query within 45 s. It is tried again every 6 s; the "
                         "status bar says when it is connected.");
    EXPECT_EQ(m_environment.GetPrompt().Texts(), std::vector<std::string>{words});
    const std::vector<std::string> texts = m_status.Texts();
    const std::string told = CConnectionThread::ComposeResultText(true, false) + " " + words;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), told), 2) << ::testing::PrintToString(texts);
    EXPECT_EQ(m_environment.LogText().find("Not supported"), std::string::npos);
    EXPECT_NE(std::find(seen.begin(), seen.end(), Progress::AnalyzerDidNotAnswer), seen.end());
    EXPECT_EQ(seen.back(), Progress::Ready);
    EXPECT_EQ(devices.AnalyzerTimes().size(), 3U);
}

// An analyser lost (its connection closed) counts as being connected again from the loss; once it
// is connected, identified and set up again the log and the status bar say that it is back, and how
// long after the loss.
TEST_F(ConnectionThreadTest, AnAnalyserLostIsBeingConnectedAgainUntilTheLogAndStatusSayItIsBack) {
    using Progress = CConnectionThread::Progress;
    TimedDevices devices(nullptr);
    std::vector<std::pair<std::chrono::milliseconds, Progress>> seen;
    m_onTime = [&](Clock::Duration at) {
        if (at >= 3s && at < 3100ms) {
            devices.SetLoss(AnalyzerLoss::ConnectionClosed);
        }
        const Progress progress = m_thread->GetProgress();
        if (seen.empty() || seen.back().second != progress) {
            seen.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(at), progress);
        }
    };
    RunFor(12000ms, devices, nullptr, true);
    m_onTime = nullptr;
    // Ready, then being connected again from the loss (found at the pass after it), then Ready again
    // once the next attempt (6 s after the last) has connected and identified it.
    ASSERT_EQ(seen.size(), 4U) << ::testing::PrintToString(seen.size());
    EXPECT_EQ(seen[1].second, Progress::Ready);
    EXPECT_EQ(seen[2].second, Progress::Connecting);
    EXPECT_EQ(seen[3].second, Progress::Ready);
    const double away = std::chrono::duration<double>(seen[3].first - seen[2].first).count();
    const std::string log = m_environment.LogText();
    constexpr std::string_view kBack = "The connection to Spectrum Analyzer is back, ";
    const size_t at = log.find(kBack);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(kBack, at + 1), std::string::npos) << "said once";
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NEAR(std::stod(line.substr(kBack.size())), away, 0.25) << line;
    EXPECT_EQ(m_status.Texts().back(), line);
    EXPECT_EQ(
        m_environment.GetPrompt().Texts(),
        std::vector<std::string>{CConnectionThread::AnalyzerLostBoxText(AnalyzerLoss::ConnectionClosed)});
}

// The loss box waits for the user, the connection does not: with the box left unanswered, the
// analyser lost is connected again on the usual pace and the log and the status bar say it is back;
// the box's words say it is being connected again and where to read when it is back, true whenever
// the user reads them.
TEST_F(ConnectionThreadTest, AnAnalyserLostIsConnectedAgainUnderItsUnansweredBox) {
    using Progress = CConnectionThread::Progress;
    m_environment.GetPrompt().ScriptHold();
    TimedDevices devices(nullptr);
    std::optional<Clock::Duration> lostAt;
    std::optional<Clock::Duration> backAt;
    m_onTime = [&](Clock::Duration at) {
        if (at >= 3s && at < 3100ms) {
            devices.SetLoss(AnalyzerLoss::ConnectionClosed);
        }
        const Progress progress = m_thread->GetProgress();
        if (!lostAt && progress == Progress::Connecting && at >= 3s) {
            lostAt = at;
        } else if (lostAt && !backAt && progress == Progress::Ready) {
            backAt = at;
        }
    };
    RunFor(12000ms, devices, nullptr, true);
    m_onTime = nullptr;
    ASSERT_TRUE(lostAt.has_value());
    ASSERT_TRUE(backAt.has_value()) << "not connected again while the box waited";
    EXPECT_LE(*backAt - *lostAt, CConnectionThread::kRetryPeriod + 500ms);
    EXPECT_EQ(devices.m_releases.load(), 1);
    EXPECT_EQ(devices.AnalyzerTimes().size(), 2U);
    // The box was up (never answered) all along: it was asked once, and the stop withdrew it.
    const std::vector<std::string> boxes = m_environment.GetPrompt().Texts();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0], CConnectionThread::AnalyzerLostBoxText(AnalyzerLoss::ConnectionClosed));
    EXPECT_NE(boxes[0].find("It is being connected again meanwhile; the status bar says when it is back."),
              std::string::npos);
    EXPECT_EQ(m_status.Texts().back().rfind("The connection to Spectrum Analyzer is back, ", 0), 0U)
        << m_status.Texts().back();
}

// An identification whose answer never comes (the identity query, or the driver's loading after it)
// ends 45 s after the query: the log says so once, the connection counts as failed for that reason
// (a Scan held for it is dropped), and 6 s later the analyser is asked again, and this time answered.
TEST_F(ConnectionThreadTest, AnIdentificationNotAnsweredEndsAtItsBoundAndIsAskedAgain) {
    using Progress = CConnectionThread::Progress;
    struct Row {
        const char* what;
        bool identityAnswered;
    };
    const Row rows[] = {{"the identity query not answered", false}, {"the driver not answered", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GetInstrumentInfo().SetAnalyzerConnected(false);
        GetInstrumentInfo().SetScannerConnected(false);
        GetInstrumentInfo().SetAnalyzerQueryPending(false);
        GetInstrumentInfo().SetAnalyzerDriverSet(false);
        m_link.m_identify = row.identityAnswered;
        m_link.m_setUpAnswer = CInstrumentInfo::AnalyzerSetUp::DriverAsked;
        const size_t queriesBefore = m_link.Count("queue 4003 0 0");
        const uint64_t mark = InformationLog::Instance().GetLineCount();
        TimedDevices devices(nullptr);
        std::vector<std::pair<std::chrono::milliseconds, Progress>> seen;
        m_onTime = [&](Clock::Duration at) {
            const Progress progress = m_thread->GetProgress();
            if (seen.empty() || seen.back().second != progress) {
                seen.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(at), progress);
            }
            // From the bound on, the engine answers.
            if (progress == Progress::AnalyzerNotIdentified) {
                m_link.m_identify = true;
                m_link.m_setUpAnswer = CInstrumentInfo::AnalyzerSetUp::DriverLoaded;
            }
        };
        m_start = m_clock.Now();
        RunFor(60000ms, devices);
        m_onTime = nullptr;
        ASSERT_EQ(seen.size(), 3U) << ::testing::PrintToString(seen.size());
        EXPECT_EQ(seen[0].second, Progress::Connecting);
        // The query went 210 ms in (after the scanner's pause); the bound is passed at the next pass.
        EXPECT_EQ(seen[1].second, Progress::AnalyzerNotIdentified);
        EXPECT_GE(seen[1].first, 45210ms);
        EXPECT_LE(seen[1].first, 45410ms);
        EXPECT_EQ(seen[2].second, Progress::Ready);
        EXPECT_GE(seen[2].first - seen[1].first, 6000ms) << "asked again no sooner than the retry period";
        EXPECT_LE(seen[2].first - seen[1].first, 8200ms) << "and at the first attempt after it";
        EXPECT_EQ(m_link.Count("queue 4003 0 0") - queriesBefore, 2U);
        EXPECT_EQ(std::string(CConnectionThread::WhyNotConnected(Progress::AnalyzerNotIdentified)),
                  "the spectrum analyzer was not identified: the scan engine did not answer");
        const std::string line = "The spectrum analyzer was not identified: the scan engine did not answer "
                                 "within 45 s. It is asked "
                                 "again in 6 s.";
        EXPECT_EQ(InformationLog::Instance().FindLastLineSince(mark, line), line);
        EXPECT_EQ(testing::Occurrences(m_environment.LogText(), line), &row == &rows[0] ? 1U : 2U)
            << "said once a row";
    }
}

TEST_F(ConnectionThreadTest, WithNoScannerTheAnalyserIsNeverTried) {
    ClearNoScannerFallback();
    TimedDevices devices(&m_setupDevices);
    RunFor(7000ms, devices);
    EXPECT_EQ(m_status.Texts().back(), "Failed in connecting to Scanner Board;  ;     Trying again......");
    EXPECT_TRUE(devices.AnalyzerTimes().empty());
    EXPECT_EQ(devices.ScannerTimes().size(), 2U);
    EXPECT_EQ(m_link.Count("create"), 0U);
    EXPECT_EQ(m_link.GetState(), 0);
}

TEST(ConnectionResultTest, TextsAndStateByTheTwoFlags) {
    struct Case {
        bool scanner, analyzer;
        const char* text;
        bool stateZero;
    };
    const std::vector<Case> cases = {
        {true, true,
         "Successful in connecting to Scanner Board;  Successful in connecting to Spectrum Analyser.", false},
        {true, false,
         "Successful in connecting to Scanner Board;  Failed in connecting to Spectrum Analyser.;     Trying "
         "again......",
         true},
        {false, true, "Failed in connecting to Scanner Board;  ;     Trying again......", true},
        {false, false, "Failed in connecting to Scanner Board;  ;     Trying again......", true},
    };
    for (const Case& c : cases) {
        RecordingLink link;
        link.SetState(7);
        StatusRecorder status;
        CConnectionThread::ReportConnectionResult(&GetInstrumentInfo(), &link, &status, c.scanner,
                                                  c.analyzer);
        EXPECT_EQ(status.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(link.GetState(), c.stateZero ? 0 : 7);
    }
    GetInstrumentInfo().SetStatusText({});
}

TEST_F(ConnectionThreadTest, TheIdentityQueryWaitsBehindOtherCommandsWithoutASignal) {
    m_link.m_holdQueue = true;
    TimedDevices devices(nullptr);
    RunFor(1000ms, devices);
    const std::vector<std::string> events = m_link.Events();
    const auto query = std::find(events.begin(), events.end(), "queue 4003 0 0");
    ASSERT_NE(query, events.end());
    EXPECT_EQ(std::count(query, events.end(), "signal"), 0);
    EXPECT_EQ(m_link.Count("signal"), 1U);
}

TEST_F(ConnectionThreadTest, AFailedPingWarnsLogsAndTheAnalyserIsConnectedAgain) {
    TimedDevices devices(nullptr);
    devices.SetHost("127.0.0.1");
    FakePing ping;
    ping.Script({false});
    RunFor(9000ms, devices, &ping, true);

    EXPECT_EQ(ping.Hosts().front(), "127.0.0.1");
    const std::vector<PromptRequest> boxes = m_environment.GetPrompt().Requests();
    ASSERT_EQ(boxes.size(), 1U);
    // The box names its reason, the line the log has.
    const std::string reason = CConnectionThread::PingFailedLogLine(ping.GetLastError());
    EXPECT_EQ(boxes[0].text, "The network connection to the Spectral Analyzer is lost!  Please confirm.\n\n" +
                                 reason + "\n\n" + CConnectionThread::kReconnectingUnderBoxText);
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_NE(m_environment.LogText().find("--- " + reason + "\n"), std::string::npos);
    const std::vector<std::string> texts = m_status.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Successful in connecting to Scanner Board;  Failed in connecting to Spectrum "
                        "Analyser.;     Trying again......"),
              texts.end());
    // The old connection is let go, the analyser connected again and asked for its identity again.
    EXPECT_EQ(devices.m_releases.load(), 1);
    EXPECT_EQ(devices.AnalyzerTimes().size(), 2U);
    EXPECT_EQ(m_link.Count("queue 4003 0 0"), 2U);
    EXPECT_EQ(m_link.Count("create"), 1U);
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
}

TEST_F(ConnectionThreadTest, ASimulatedNetworkAnalyserThatStopsAnsweringIsFoundAgain) {
    SetNoAnalyzerSwitch(false);
    test::ScpiSimulatorProcess simulator;
    simulator.AddResource("A");
    simulator.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
    ::setenv("ORV_VISA_RESOURCES", (simulator.ResourceName("A") + ";").c_str(), 1);
    m_environment.WriteIni("[Orvilant Info]\nSpectrum Analyzer Detecting=1\n");
    const MainFrameIniSettings ini =
        CMainFrame::ReadIniSettings(m_environment.ExecutableFolder() + "/Orvilant.ini");
    ASSERT_TRUE(ini.analyzerDetection);

    TimedDevices devices(&m_setupDevices);
    FakePing ping;
    ping.Script({false});
    RunFor(9000ms, devices, &ping, ini.analyzerDetection);

    ASSERT_FALSE(ping.Hosts().empty());
    EXPECT_EQ(ping.Hosts().front(), "127.0.0.1");
    const std::string reason =
        "The connection to Spectrum Analyzer is lost due to the failed ping, GetLastError() returns: 11010";
    EXPECT_EQ(m_environment.GetPrompt().Texts(),
              std::vector<std::string>{
                  "The network connection to the Spectral Analyzer is lost!  Please confirm.\n\n" + reason +
                  "\n\n" + CConnectionThread::kReconnectingUnderBoxText});
    EXPECT_NE(m_environment.LogText().find("--- " + reason + "\n"), std::string::npos);
    // The held connection was let go and the simulator found and asked for its identity again.
    EXPECT_EQ(devices.m_releases.load(), 1);
    EXPECT_EQ(devices.AnalyzerTimes().size(), 2U);
    // Asked at each connection only: nothing asks an idle analyser whether it still answers (which
    // would put it in remote and lock its front panel).
    EXPECT_EQ(simulator.Commands("A"), (std::vector<std::string>{"*IDN?", "*IDN?"}));
    EXPECT_EQ(m_link.Count("queue 4003 0 0"), 2U);
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
    ASSERT_NE(m_setup.GetDeviceManager()->GetConnection(), nullptr);
    EXPECT_EQ(m_setup.GetAnalyzerConnection(), m_setup.GetDeviceManager()->GetConnection());
}

// The simulated analyser behind a relay that the test cuts, as a pulled cable or a switched-off
// analyser would: the program's own reads of it fail (nothing else asks an idle analyser), and within
// one connected period the status names no analyser, the log says it was lost and the user is warned;
// nothing connects while the link stays cut, and once the relay takes connections again the analyser
// is connected again, without a restart.
TEST_F(ConnectionThreadTest, AnAnalyserWhoseLinkIsCutIsLostAtOnceAndConnectedAgainWhenItAnswers) {
    SetNoAnalyzerSwitch(false);
    test::ScpiSimulatorProcess simulator;
    const uint16_t port = simulator.AddResource("A");
    simulator.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
    test::LoopbackRelay relay(port);
    ::setenv("ORV_VISA_RESOURCES", (relay.ResourceName() + ";").c_str(), 1);
    const std::string failed = "Successful in connecting to Scanner Board;  Failed in connecting to Spectrum "
                               "Analyser.;     Trying again......";

    std::optional<Clock::Duration> cutAt;
    std::optional<Clock::Duration> lostAt;
    std::optional<Clock::Duration> restoredAt;
    std::optional<Clock::Duration> connectedAgainAt;
    size_t textsAtCut = 0;
    m_onTime = [&](Clock::Duration at) {
        const bool connected = GetInstrumentInfo().IsAnalyzerConnected();
        if (!cutAt && at >= 4000ms) {
            ASSERT_TRUE(connected);
            CDeviceManager* manager = m_setup.GetDeviceManager();
            std::array<uint32_t, 4> words{38, 0, 0, 0};
            ASSERT_TRUE(manager->SetAnalyzerDriver(words));
            textsAtCut = m_status.Texts().size();
            relay.Cut();
            cutAt = at;
            for (int read = 0; read < CConnectionThread::kLostAfterFailedReads; ++read) {
                manager->QueryAnalyzerIdentity();
            }
        } else if (cutAt && !lostAt && !connected) {
            lostAt = at;
        } else if (lostAt && !restoredAt && at >= 14000ms) {
            relay.Restore();
            restoredAt = at;
        } else if (restoredAt && !connectedAgainAt && connected) {
            connectedAgainAt = at;
        }
    };
    TimedDevices devices(&m_setupDevices);
    RunFor(22000ms, devices, nullptr, true);

    ASSERT_TRUE(lostAt.has_value());
    // The next look after the three failed reads, one connected period at most.
    EXPECT_LE(*lostAt - *cutAt, CConnectionThread::kConnectedPeriod + 500ms);
    const std::vector<std::string> texts = m_status.Texts();
    ASSERT_GT(texts.size(), textsAtCut);
    EXPECT_EQ(texts[textsAtCut], failed);
    // The cut link closes the connection: the first read that finds it closed makes the loss, which
    // names that cause, after the driver's line that says why.
    EXPECT_NE(m_environment.LogText().find("--- The connection to Spectrum Analyzer is lost: the instrument "
                                           "closed it.\n"),
              std::string::npos)
        << m_environment.LogText();
    EXPECT_EQ(m_environment.LogText().find("did not answer 3 reads in a row"), std::string::npos);
    // One box, with the reason the log gives.
    EXPECT_EQ(m_environment.GetPrompt().Texts(),
              std::vector<std::string>{
                  "The network connection to the Spectral Analyzer is lost!  Please confirm.\n\n"
                  "The connection to Spectrum Analyzer is lost: the instrument closed it.\n\n" +
                  std::string(CConnectionThread::kReconnectingUnderBoxText)});
    // While cut, the attempt 6 s after the loss found nothing; the one after the relay came back
    // connected it, and it was asked for its identity as a new connection is.
    ASSERT_TRUE(connectedAgainAt.has_value());
    EXPECT_GT(*connectedAgainAt, *restoredAt);
    EXPECT_EQ(devices.AnalyzerTimes().size(), 3U);
    EXPECT_EQ(devices.m_releases.load(), 1);
    EXPECT_EQ(m_link.Count("queue 4003 0 0"), 2U);
    EXPECT_EQ(m_link.Count("create"), 1U);
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
    EXPECT_EQ(m_setup.GetAnalyzerConnection(), m_setup.GetDeviceManager()->GetConnection());
}

// The simulated analyser closes its connection while the program leaves it alone (its process
// killed, and a new one listening on the same port a while later; here the relay in front of it), with
// no reachability test (as where echo sockets are refused): the connection thread notices the closed
// socket without sending anything, within 5 s; the loss is told once, in one box; and once the
// instrument listens again it is connected again by itself and identified as a new connection.
TEST_F(ConnectionThreadTest, AnAnalyserThatClosesItsConnectionWhileIdleIsLostWithinFiveSecondsOnce) {
    SetNoAnalyzerSwitch(false);
    test::ScpiSimulatorProcess simulator;
    const uint16_t port = simulator.AddResource("A");
    simulator.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
    test::LoopbackRelay relay(port);
    ::setenv("ORV_VISA_RESOURCES", (relay.ResourceName() + ";").c_str(), 1);

    std::optional<Clock::Duration> cutAt;
    std::optional<Clock::Duration> lostAt;
    std::optional<Clock::Duration> restoredAt;
    std::optional<Clock::Duration> connectedAgainAt;
    m_onTime = [&](Clock::Duration at) {
        const bool connected = GetInstrumentInfo().IsAnalyzerConnected();
        if (!cutAt && at >= 4000ms && connected && GetInstrumentInfo().IsAnalyzerDriverSet()) {
            std::array<uint32_t, 4> words{38, 0, 0, 0};
            ASSERT_TRUE(m_setup.GetDeviceManager()->SetAnalyzerDriver(words));
            relay.Cut();
            cutAt = at;
        } else if (cutAt && !lostAt && !connected) {
            lostAt = at;
        } else if (lostAt && !restoredAt && at >= *lostAt + 3000ms) {
            relay.Restore();
            restoredAt = at;
        } else if (restoredAt && !connectedAgainAt && connected) {
            connectedAgainAt = at;
        }
    };
    TimedDevices devices(&m_setupDevices);
    RunFor(24000ms, devices, nullptr, true);

    ASSERT_TRUE(cutAt.has_value());
    ASSERT_TRUE(lostAt.has_value());
    EXPECT_LE(*lostAt - *cutAt, 5000ms);
    EXPECT_NE(m_environment.LogText().find("--- The connection to Spectrum Analyzer is lost: the instrument "
                                           "closed it.\n"),
              std::string::npos)
        << m_environment.LogText();
    EXPECT_EQ(
        m_environment.GetPrompt().Texts(),
        std::vector<std::string>{CConnectionThread::AnalyzerLostBoxText(AnalyzerLoss::ConnectionClosed)});
    ASSERT_TRUE(connectedAgainAt.has_value());
    EXPECT_EQ(devices.m_releases.load(), 1);
    EXPECT_EQ(m_link.Count("queue 4003 0 0"), 2U);
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
}

// An analyser the driver finds lost is reported with the cause it names: reads that failed in a row,
// a session that could not be brought back in step, or a connection the instrument closed (the
// driver's own line before tells why). The loss is one box, and none when the run it ended told it
// in its own error box.
TEST_F(ConnectionThreadTest, ALostAnalyserIsLoggedWithItsCause) {
    const std::vector<std::string> lines = {
        "The connection to Spectrum Analyzer is lost: it did not answer 3 reads in a row.",
        "The connection to Spectrum Analyzer is lost: it could not be brought back in "
        "step with the program's queries.",
        "The connection to Spectrum Analyzer is lost: the instrument closed it."};
    struct Row {
        AnalyzerLoss cause;
        size_t line;
        bool toldByTheRun;
    };
    for (const Row& row :
         {Row{AnalyzerLoss::FailedReads, 0, false}, Row{AnalyzerLoss::NotInStep, 1, false},
          Row{AnalyzerLoss::ConnectionClosed, 2, false}, Row{AnalyzerLoss::ConnectionClosed, 2, true}}) {
        SCOPED_TRACE(lines[row.line] + (row.toldByTheRun ? " (told by the run)" : ""));
        const size_t boxes = m_environment.GetPrompt().Texts().size();
        const size_t logStart = m_environment.LogText().size();
        TimedDevices devices(nullptr);
        devices.SetLoss(row.cause);
        devices.m_lossTold = row.toldByTheRun;
        // Each run its own three seconds on the fake clock, within the connected period: connected,
        // found lost once, not yet connected again.
        RunFor(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now() - m_start) + 3000ms,
               devices, nullptr, true);
        const std::string log = m_environment.LogText().substr(logStart);
        for (size_t line = 0; line < lines.size(); ++line) {
            EXPECT_EQ(log.find("--- " + lines[line] + "\n") != std::string::npos, line == row.line) << log;
        }
        const std::vector<std::string> texts = m_environment.GetPrompt().Texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(boxes), texts.end()),
                  row.toldByTheRun
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{"The network connection to the Spectral Analyzer is "
                                                 "lost!  Please confirm.\n\n" +
                                                 lines[row.line] + "\n\n" +
                                                 CConnectionThread::kReconnectingUnderBoxText});
        EXPECT_FALSE(GetInstrumentInfo().IsAnalyzerConnected());
    }
}

// The engine's side of the identity query, over the real device manager: the held connection asked
// for its identity, which the engine lets the analyser go for when none came; the driver bound
// (its own identity check) when one came.
void AnswerIdentityAsTheEngine(CDeviceManager& manager) {
    using SetUp = CInstrumentInfo::AnalyzerSetUp;
    CInstrumentInfo& info = GetInstrumentInfo();
    const std::string identity = manager.QueryAnalyzerIdentity().value_or("");
    info.SetAnalyzerQueryPending(false);
    if (identity.empty()) {
        info.SetAnalyzerConnected(false);
        info.SetAnalyzerSetUp(SetUp::NotIdentified);
        return;
    }
    info.SetAnalyzerDriverSet(true);
    info.SetAnalyzerSetUp(SetUp::DriverAsked);
    std::array<uint32_t, 4> words{38, 0, 0, 0};
    info.SetAnalyzerSetUp(manager.SetAnalyzerDriver(words) ? SetUp::DriverLoaded : SetUp::DriverRefused);
}

// An analyser that drops the connection as it is asked who it is (one booting or rebooting), at
// each identity query the program sends, or that refuses connections for 10 s, is connected and set
// up again with no user action, on the usual pace; the status said it was not connected while it was
// not, and no attempt was refused for a connection still held.
TEST_F(ConnectionThreadTest, AnAnalyserThatFailsAnyWayAsItIsConnectedIsConnectedAgainByItself) {
    using Progress = CConnectionThread::Progress;
    SetNoAnalyzerSwitch(false);
    struct Row {
        const char* what;
        int resetAtIdentity;
        bool refusedFor10s;
        bool failureShown;
        // The analyser refuses connections from the reset on, until 10 s from the start.
        bool refusedAfterTheReset = false;
        // The driver asked for is a change the user applies (which takes a driver whose check found
        // another model).
        bool changeApplied = false;
    };
    const Row rows[] = {
        {"a reset at the connection's identity query", 1, false, true},
        {"a reset at the engine's identity query", 2, false, true},
        // The driver's check opens the resource again and is answered there.
        {"a reset at the driver's identity check", 3, false, false},
        {"connections refused for 10 s", 0, true, true},
        // The check, and its search of the resources, found no connection: no driver is kept, the
        // previous one neither, and the analyser is connected anew.
        {"a reset at the driver's identity check as it is set up, refused after", 3, false, true, true},
        {"a reset at the driver's identity check of a change applied, refused after", 3, false, true, true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NothingConnected();
        GetInstrumentInfo().SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::NotIdentified);
        ASSERT_TRUE(m_setup.ReleaseAnalyzer());
        test::ScpiSimulatorProcess simulator;
        const uint16_t port = simulator.AddResource("A");
        simulator.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
        test::LoopbackRelay relay(port);
        ::setenv("ORV_VISA_RESOURCES", (relay.ResourceName() + ";").c_str(), 1);
        if (row.refusedAfterTheReset) {
            relay.ResetAtAndRefuse("*IDN?", row.resetAtIdentity);
        } else if (row.resetAtIdentity > 0) {
            relay.ResetAt("*IDN?", row.resetAtIdentity);
        }
        m_setup.GetDeviceManager()->SetDriverChangeApplySource([&row] { return row.changeApplied; });
        if (row.refusedFor10s) {
            relay.Cut();
        }
        m_link.m_engine = [this] { AnswerIdentityAsTheEngine(*m_setup.GetDeviceManager()); };
        const size_t statusBefore = m_status.Texts().size();
        const size_t logStart = m_environment.LogText().size();
        std::optional<Clock::Duration> readyAt;
        bool restored = false;
        // Set up while no connection could be made: a driver kept on a connection that is gone.
        bool setUpWhileRefusing = false;
        m_start = m_clock.Now();
        m_onTime = [&](Clock::Duration at) {
            const bool refusing =
                !restored && (row.refusedFor10s || (row.refusedAfterTheReset && relay.EndsMade() > 0));
            if (refusing &&
                GetInstrumentInfo().GetAnalyzerSetUp() == CInstrumentInfo::AnalyzerSetUp::DriverLoaded) {
                setUpWhileRefusing = true;
            }
            if ((row.refusedFor10s || row.refusedAfterTheReset) && !restored && at >= 10s) {
                relay.Restore();
                restored = true;
            }
            if (!readyAt && m_thread->GetProgress() == Progress::Ready &&
                GetInstrumentInfo().GetAnalyzerSetUp() == CInstrumentInfo::AnalyzerSetUp::DriverLoaded) {
                readyAt = at;
            }
        };
        TimedDevices devices(&m_setupDevices);
        RunFor(30000ms, devices);
        m_onTime = nullptr;
        m_link.m_engine = nullptr;
        m_setup.GetDeviceManager()->SetDriverChangeApplySource(
            [] { return DriverChangeApplyFlag().load() != 0; });

        EXPECT_FALSE(setUpWhileRefusing);
        ASSERT_TRUE(readyAt.has_value());
        EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
        EXPECT_EQ(m_thread->GetProgress(), Progress::Ready);
        // Once set up it stays so: nothing is lost or connected again after.
        EXPECT_EQ(GetInstrumentInfo().GetAnalyzerSetUp(), CInstrumentInfo::AnalyzerSetUp::DriverLoaded);
        // The driver is bound to the connection made last and answers on it.
        EXPECT_EQ(m_setup.GetDeviceManager()->QueryAnalyzerIdentity().value_or(""),
                  "Rohde&Schwarz,FSV-7,101234/007,2.30");
        // Tried again on the usual pace: the first attempt, then one retry period after each.
        const size_t attempts = devices.AnalyzerTimes().size();
        EXPECT_EQ(attempts,
                  row.refusedFor10s || row.refusedAfterTheReset ? 3U : (row.failureShown ? 2U : 1U));
        const std::vector<std::string> all = m_status.Texts();
        const std::vector<std::string> texts(all.begin() + static_cast<std::ptrdiff_t>(statusBefore),
                                             all.end());
        const std::string failed = CConnectionThread::ComposeResultText(true, false);
        EXPECT_EQ(std::any_of(texts.begin(), texts.end(),
                              [&](const std::string& text) { return text.rfind(failed, 0) == 0; }),
                  row.failureShown);
        // An attempt that found no analyser says so in plain words, with the address it tried.
        const std::string noneAnswered =
            failed + " " + CConnectionThread::NoAnalyzerAnsweredText(relay.ResourceName());
        EXPECT_EQ(std::find(texts.begin(), texts.end(), noneAnswered) != texts.end(),
                  row.resetAtIdentity != 2 && row.failureShown)
            << ::testing::PrintToString(texts);
        EXPECT_EQ(m_environment.LogText().substr(logStart).find("is still held"), std::string::npos);
        ASSERT_TRUE(m_setup.ReleaseAnalyzer());
    }
}

// Every way the analyser's connection fails is told in words that say what happened: a connection
// dropped by a reset (the link dropped, an analyser rebooting) is not one the instrument closed.
// Each row: the failure through the relay, the loss the driver finds without sending anything, and
// the log's and the box's words.
TEST_F(ConnectionThreadTest, AConnectionDroppedIsToldAsResetOrAsClosedByTheInstrument) {
    SetNoAnalyzerSwitch(false);
    struct Row {
        const char* what;
        bool reset;
        AnalyzerLoss loss;
        std::string driverLine;
        std::string threadLine;
    };
    const Row rows[] = {
        {"reset", true, AnalyzerLoss::ConnectionReset,
         "Spectrum analyzer: the connection was reset: the link was dropped (after '*IDN?'); it is being "
         "connected again.",
         "The connection to Spectrum Analyzer is lost: the connection was reset (the link was dropped)."},
        {"closed by the instrument", false, AnalyzerLoss::ConnectionClosed,
         "Spectrum analyzer: the instrument closed the connection (after '*IDN?'); it is being connected "
         "again.",
         "The connection to Spectrum Analyzer is lost: the instrument closed it."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ScpiSimulatorProcess simulator;
        const uint16_t port = simulator.AddResource("A");
        simulator.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
        test::LoopbackRelay relay(port);
        ::setenv("ORV_VISA_RESOURCES", (relay.ResourceName() + ";").c_str(), 1);
        CDeviceManager& manager = *m_setup.GetDeviceManager();
        ASSERT_TRUE(m_setup.ConnectAnalyzer());
        std::array<uint32_t, 4> words{38, 0, 0, 0};
        ASSERT_TRUE(manager.SetAnalyzerDriver(words));
        const size_t logStart = m_environment.LogText().size();
        if (row.reset) {
            relay.ResetConnections();
        } else {
            relay.CloseConnections();
        }
        ASSERT_TRUE(test::Eventually([&] { return manager.GetAnalyzerLoss() == row.loss; }));
        EXPECT_NE(m_environment.LogText().find(row.driverLine, logStart), std::string::npos)
            << m_environment.LogText().substr(logStart);
        EXPECT_EQ(CConnectionThread::AnalyzerLossLogLine(row.loss), row.threadLine);
        EXPECT_EQ(CConnectionThread::AnalyzerLostBoxText(row.loss),
                  "The network connection to the Spectral Analyzer is lost!  Please confirm.\n\n" +
                      row.threadLine + "\n\n" + CConnectionThread::kReconnectingUnderBoxText);
        ASSERT_TRUE(m_setup.ReleaseAnalyzer());
    }
}

// The real ping, every host it was given and what it answered.
class RecordingIcmpPing final : public AnalyzerPing {
public:
    bool Initialize() override { return m_ping.Initialize(); }
    bool Ping(const std::string& host, IcmpEchoReplyRecord& reply, std::string& error,
              std::stop_token stop) override {
        const bool answered = m_ping.Ping(host, reply, error, stop);
        const std::lock_guard guard(m_lock);
        m_pings.emplace_back(host, answered);
        return answered;
    }
    int32_t GetLastError() const override { return m_ping.GetLastError(); }
    std::vector<std::pair<std::string, bool>> Pings() const {
        const std::lock_guard guard(m_lock);
        return m_pings;
    }

private:
    CIcmpPing m_ping;
    mutable std::mutex m_lock;
    std::vector<std::pair<std::string, bool>> m_pings;
};

// Runs `body` on a thread of its own in a new network namespace with only its loopback up and the
// ping group open to this process (what the thread starts, and the simulator it forks, live there
// too); answers the call the system refused, empty when it ran.
std::string RunInOwnPingableNetwork(const std::function<void()>& body) {
    std::string refused;
    std::thread inside([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            refused = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                        (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
        if (fd >= 0) {
            ::close(fd);
        }
        std::ofstream group("/proc/sys/net/ipv4/ping_group_range");
        group << ::getegid() << " " << ::getegid() << "\n";
        group.flush();
        if (!up || !group) {
            refused = "the namespace's loopback or ping group could not be set up";
            return;
        }
        body();
    });
    inside.join();
    return refused;
}

// A working analyser on the IPv6 loopback: its resource names the host in brackets, the thread pings
// the bare address with an ICMPv6 echo, and the analyser stays connected.
TEST_F(ConnectionThreadTest, AWorkingIpv6AnalyserOnLoopbackStaysConnected) {
    SetNoAnalyzerSwitch(false);
    m_environment.WriteIni("[Orvilant Info]\nSpectrum Analyzer Detecting=1\n");
    RecordingIcmpPing ping;
    TimedDevices devices(&m_setupDevices);
    const std::string refused = RunInOwnPingableNetwork([&] {
        test::ScpiSimulatorProcess simulator;
        simulator.AddIpv6Resource("A");
        simulator.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
        ::setenv("ORV_VISA_RESOURCES", (simulator.ResourceName("A") + ";").c_str(), 1);
        ASSERT_TRUE(ping.Initialize());
        RunFor(9000ms, devices, &ping, true);
    });
    if (!refused.empty()) {
        if (::geteuid() == 0) {
            FAIL() << refused;
        }
        GTEST_SKIP() << refused;
    }
    const std::vector<std::pair<std::string, bool>> pings = ping.Pings();
    ASSERT_FALSE(pings.empty());
    for (const auto& [host, answered] : pings) {
        EXPECT_EQ(host, "::1");
        EXPECT_TRUE(answered) << ping.GetLastError();
    }
    EXPECT_TRUE(m_environment.GetPrompt().Requests().empty());
    EXPECT_EQ(devices.m_releases.load(), 0);
    EXPECT_EQ(devices.AnalyzerTimes().size(), 1U);
    EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
}

TEST_F(ConnectionThreadTest, NothingIsPingedWithoutPingDetectionNetworkOrIdentity) {
    struct Case {
        bool withPing, detection, network, identify;
    };
    for (const Case c : {Case{false, true, true, true}, Case{true, false, true, true},
                         Case{true, true, false, true}, Case{true, true, true, false}}) {
        NothingConnected();
        m_link.m_identify = c.identify;
        TimedDevices devices(nullptr);
        if (c.network) {
            devices.SetHost("127.0.0.1");
        }
        FakePing ping;
        ping.Script({false, false, false});
        RunFor(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now() - m_start) + 5000ms,
               devices, c.withPing ? &ping : nullptr, c.detection);
        EXPECT_TRUE(ping.Hosts().empty());
        EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerConnected());
    }
    EXPECT_TRUE(m_environment.GetPrompt().Requests().empty());
}

TEST_F(ConnectionThreadTest, AnUnpluggedBoardIsReportedAndReconnectedWithoutASecondDriverConnection) {
    TimedDevices devices(nullptr);
    m_onTime = [this](Clock::Duration elapsed) {
        if (elapsed >= 3000ms && elapsed < 3100ms) {
            m_removed = 1;
        }
    };
    RunFor(11000ms, devices, nullptr, false, true);
    const std::vector<PromptRequest> boxes = m_environment.GetPrompt().Requests();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, "The connection to scanner is lost!  Please confirm.");
    // Once in the log, as the box's line.
    const std::string log = m_environment.LogText();
    const std::string line = "Message box \"Warning\": The connection to scanner is lost!  Please confirm.";
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find("scanner is lost"), log.rfind("scanner is lost"));
    EXPECT_EQ(m_link.Count("queue 8 0 0"), 2U);
    EXPECT_EQ(m_link.Count("queue 5 0 0"), 2U);
    EXPECT_EQ(m_link.Count("create"), 1U);
    EXPECT_EQ(devices.ScannerTimes().size(), 2U);
    EXPECT_TRUE(GetInstrumentInfo().IsScannerConnected());
}

TEST_F(ConnectionThreadTest, AnUnpluggedBoardIsIgnoredWithoutScannerDetection) {
    TimedDevices devices(nullptr);
    m_onTime = [this](Clock::Duration elapsed) {
        if (elapsed >= 3000ms && elapsed < 3100ms) {
            m_removed = 1;
        }
    };
    RunFor(11000ms, devices, nullptr, false, false);
    EXPECT_TRUE(m_environment.GetPrompt().Requests().empty());
    EXPECT_EQ(m_link.Count("queue 8 0 0"), 1U);
    EXPECT_EQ(devices.ScannerTimes().size(), 1U);
}

TEST_F(ConnectionThreadTest, AStopEndsTheWaitForAWarning) {
    m_environment.GetPrompt().ScriptHold();
    TimedDevices devices(nullptr);
    devices.SetHost("127.0.0.1");
    FakePing ping;
    ping.Script({false});
    CConnectionThread::Context context;
    context.info = &GetInstrumentInfo();
    context.devices = &devices;
    context.link = &m_link;
    context.ping = &ping;
    context.frame = &m_status;
    context.analyzerDetection = true;
    CConnectionThread thread(std::move(context));
    ASSERT_TRUE(thread.Start());
    // The fake clock runs at once up to the box, where the thread then waits.
    EXPECT_TRUE(test::Eventually([&] { return !m_environment.GetPrompt().Requests().empty(); }));
    EXPECT_FALSE(thread.HasEnded());
    thread.RequestStop();
    EXPECT_TRUE(thread.JoinFor(orv::test::kHangGuard));
    // The log told the loss before the box that waits for the user.
    EXPECT_NE(m_environment.LogText().find(
                  "--- The connection to Spectrum Analyzer is lost due to the failed ping"),
              std::string::npos);
}

TEST(ConnectionThreadPauseTest, AStopEndsThePauseAfterTheScanner) {
    MainFrameTestEnvironment environment;
    TimedDevices devices(nullptr);
    RecordingLink link;
    StatusRecorder status;
    CConnectionThread* self = nullptr;
    std::atomic<bool> inPause{false};
    // The pauses are the fake clock's: one the thread took after the stop would be recorded.
    FakeClock clock;
    const ScopedClockInstall installed(clock);
    std::atomic<size_t> pausesAtStop{0};
    devices.m_onScanner = [&] {
        self->RequestStop();
        pausesAtStop = clock.Pauses().size();
        inPause = true;
    };
    CConnectionThread::Context context;
    context.info = &GetInstrumentInfo();
    context.devices = &devices;
    context.link = &link;
    context.frame = &status;
    CConnectionThread thread(std::move(context));
    self = &thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.JoinFor(orv::test::kHangGuard));
    EXPECT_TRUE(inPause.load());
    EXPECT_EQ(clock.Pauses().size(), pausesAtStop.load()) << "a pause was taken after the stop";
    EXPECT_EQ(link.Count("queue 8 0 0"), 0U);
}

} // namespace
} // namespace orv

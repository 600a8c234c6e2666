#pragma once

// The main frame's connection thread: keeps the scanner and the analyser connected without the
// user's help. Every 100 ms it looks whether a period has passed since its last attempt (2000 ms
// while both devices are connected, 6000 ms otherwise; the first attempt comes at once); then it
// connects the scanner of the selected probe type, then (only with the scanner connected) the
// analyser, makes the client's connection to the engine once per run, asks the engine for its
// version and scan head after each scanner connection and for the analyser's identity once per
// analyser connection, notices an analyser that stops answering (its reads fail several times in a
// row, or a network analyser's ping fails) and connects it again once it answers, notices an
// unplugged scanner board, and says how it goes through the instrument state's status text and a
// kStatusTextMessage post to the frame.
//
// It touches no widget. Its warnings go through the prompt with its stop token, so a stop ends a
// wait for the user's confirmation. Every pause goes through the platform clock.

#include "analyzers/AnalyzerLoss.h"
#include "analyzers/IdentificationBound.h"
#include "analyzers/ProbeType.h"
#include "protocol/CMainFrameLink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace orv {

class AnalyzerPing;
class CConnectionLink;
class CInstrumentInfo;
class MessageTarget;
class SetupScan;

// The devices as the connection thread connects them.
class CConnectionDevices {
public:
    CConnectionDevices() = default;
    CConnectionDevices(const CConnectionDevices&) = delete;
    CConnectionDevices& operator=(const CConnectionDevices&) = delete;
    virtual ~CConnectionDevices();

    // `stop` (the connection thread's) ends the search and its settles.
    virtual bool ConnectScanner(eProbeType type, std::stop_token stop) = 0;
    virtual bool ConnectAnalyzer() = 0;
    // Lets go of the held analyser connection and its driver; false while that is refused.
    virtual bool ReleaseAnalyzer() = 0;
    // The held analyser connection's host, when it reaches its analyser over the network.
    virtual std::optional<std::string> GetAnalyzerNetworkHost() const = 0;
    // The addresses the last failed analyser attempt tried, as a user reads them; empty when unknown.
    virtual std::string GetAnalyzerAddressesTried() const { return {}; }
    // Of those, the ones reached whose identity never came; empty when none.
    virtual std::string GetAnalyzerSilentAddresses() const { return {}; }
    // Whether the held analyser still answers, and if not why, from the program's own reads of it
    // (nothing is sent): nullopt when that cannot be told now (a scan holds it) or it has no link of
    // its own.
    virtual std::optional<AnalyzerLoss> GetAnalyzerLoss() { return std::nullopt; }
    // Whether the loss was told already, by the error box of the run it ended: it is then one event,
    // and the thread connects again without a box of its own.
    virtual bool WasAnalyzerLossTold() { return false; }
};

// Over the engine's set-up object and its device manager.
class CSetupScanConnectionDevices final : public CConnectionDevices {
public:
    explicit CSetupScanConnectionDevices(SetupScan& setup) : m_setup(setup) {}
    bool ConnectScanner(eProbeType type, std::stop_token stop) override;
    bool ConnectAnalyzer() override;
    bool ReleaseAnalyzer() override;
    std::optional<std::string> GetAnalyzerNetworkHost() const override;
    std::string GetAnalyzerAddressesTried() const override;
    std::string GetAnalyzerSilentAddresses() const override;
    std::optional<AnalyzerLoss> GetAnalyzerLoss() override;
    bool WasAnalyzerLossTold() override;

private:
    SetupScan& m_setup;
};

class CConnectionThread {
public:
    static constexpr uint32_t kStatusTextMessage = CMainFrameLink::kMsgStatusTextChanged;
    static constexpr std::chrono::milliseconds kPassInterval{100};
    static constexpr std::chrono::milliseconds kConnectedPeriod{2000};
    static constexpr std::chrono::milliseconds kRetryPeriod{6000};
    static constexpr std::chrono::milliseconds kAfterScannerPause{200};
    // From the identity query to the analyser's driver loaded (or refused): beyond it no answer is
    // coming, and the analyser is identified anew one retry period later.
    static constexpr std::chrono::seconds kIdentificationBound = orv::kIdentificationBound;
    // An analyser whose reads fail this many times in a row counts as lost (the driver counts them).
    static constexpr int kLostAfterFailedReads = 3;

    static constexpr uint16_t kEngineVersionCommand = 8;
    static constexpr uint16_t kQueryScanHeadCommand = 5;
    static constexpr uint16_t kAnalyzerIdentityCommand = 4003;

    static constexpr const char* kDetectingText =
        "Detecting, connecting to Scanner Board and Spectrum Analyzer......";
    static constexpr const char* kQueryingIdText = "Querying Spectrum Analyzer's ID...";
    static constexpr const char* kAnalyzerLostText =
        "The network connection to the Spectral Analyzer is lost!  Please confirm.";
    // After the reason: the box waits for the user while the connection is made again, so its words
    // hold whenever they are read.
    static constexpr const char* kReconnectingUnderBoxText =
        "It is being connected again meanwhile; the status bar says when it is back.";
    static constexpr const char* kAnalyzerStoppedAnsweringLogLine =
        "The connection to Spectrum Analyzer is lost: it did not answer 3 reads in a row.";
    static_assert(kLostAfterFailedReads == 3, "the log line names the count");
    static constexpr const char* kAnalyzerOutOfStepLogLine =
        "The connection to Spectrum Analyzer is lost: it could not be brought back in step with the "
        "program's queries.";
    static constexpr const char* kAnalyzerClosedLogLine =
        "The connection to Spectrum Analyzer is lost: the instrument closed it.";
    static constexpr const char* kAnalyzerResetLogLine =
        "The connection to Spectrum Analyzer is lost: the connection was reset (the link was dropped).";
    // The log line of an analyser lost for `cause` (not None).
    static const char* AnalyzerLossLogLine(AnalyzerLoss cause);
    // The one box of an analyser lost for `cause`: the warning, then the reason the log gives.
    static std::string AnalyzerLostBoxText(AnalyzerLoss cause);
    // The one box of a lost analyser, however it was found lost (its own exchanges, a failed ping):
    // the warning, the reason as the log gives it, then that it is being connected again.
    static std::string AnalyzerLostBoxText(std::string_view reason);
    // The log line of a failed ping, which its box names as the reason.
    static std::string PingFailedLogLine(int64_t lastError);
    static constexpr const char* kScannerLostText = "The connection to scanner is lost!  Please confirm.";
    static constexpr const char* kWarningCaption = "Warning";

    // How the program's own connection stands (at start, and again after a device was lost): a
    // Scan asked for while it is Connecting waits until it is Ready, and is dropped when it fails.
    enum class Progress : uint8_t {
        // A device is being connected, or the analyser identified and its driver loaded.
        Connecting,
        // Both devices connected, the analyser identified and its driver loaded.
        Ready,
        ScannerNotConnected,
        AnalyzerNotConnected,
        // Reached, but its identity never came within the identification bound.
        AnalyzerDidNotAnswer,
        AnalyzerNotSupported,
        AnalyzerDriverRefused,
        // Its identity or its driver not answered within kIdentificationBound.
        AnalyzerNotIdentified,
    };
    // Why a connection that failed in `progress` is not made, as a line goes on after "...: ";
    // empty for Connecting and Ready.
    static const char* WhyNotConnected(Progress progress);
    static constexpr const char* kAnalyzerBackLogFormat =
        "The connection to Spectrum Analyzer is back, %.1f s after it was lost.";
    static constexpr const char* kNoIdentityLogFormat =
        "The spectrum analyzer gave no identity: the connection was dropped or it did not answer. It "
        "is connected again in %d s.";
    static constexpr const char* kDriverRefusedLogFormat =
        "The spectrum analyzer's driver could not be loaded: its identity check on the connection "
        "failed. It is connected again in %d s.";
    static constexpr const char* kNotIdentifiedLogFormat =
        "The spectrum analyzer was not identified: the scan engine did not answer within %d s. It is "
        "asked again in %d s.";

    struct Context {
        CInstrumentInfo* info = nullptr;
        CConnectionDevices* devices = nullptr;
        // The client's controller and command queue; null while the program has none.
        CConnectionLink* link = nullptr;
        // Null: no pings.
        AnalyzerPing* ping = nullptr;
        // Receives kStatusTextMessage after every status text.
        MessageTarget* frame = nullptr;
        // The ini file's detection settings.
        bool analyzerDetection = false;
        bool scannerDetection = false;
        // Set when the scanner board was unplugged (null: never).
        std::atomic<uint8_t>* scannerRemoved = nullptr;
        // Whether a failed attempt may still be reported (the frame has its window and is not
        // closing); empty: always.
        std::function<bool()> mayReport;
    };

    explicit CConnectionThread(Context context);
    // Stops and joins the thread.
    ~CConnectionThread();
    CConnectionThread(const CConnectionThread&) = delete;
    CConnectionThread& operator=(const CConnectionThread&) = delete;

    // Starts the thread once; false when it ran before or cannot start.
    bool Start();
    void RequestStop();
    // Waits until the thread has left, at most `timeout` of real time; true when it has, and it is
    // then joined (and its warning box, which the stop withdrew). A thread that has not left is left
    // alone.
    bool JoinFor(std::chrono::milliseconds timeout);
    // Lets a thread that would not stop go on by itself; the object must then never be destroyed.
    void Abandon();
    bool HasEnded() const;
    // 1 while the thread runs its loop.
    int32_t GetRunningCount() const { return m_runningCount.load(); }
    // Read as it stands now: an identification that has come is Ready at once, not at the thread's
    // next pass.
    Progress GetProgress() const;

    // The status text of a connection result, stored in the instrument state and posted to the
    // frame; state 0 unless both are connected.
    static std::string ComposeResultText(bool scannerConnected, bool analyzerConnected);
    // `plainWords`, when not empty, follows the text (a sentence of its own).
    static void ReportConnectionResult(CInstrumentInfo* info, CConnectionLink* link, MessageTarget* frame,
                                       bool scannerConnected, bool analyzerConnected,
                                       const std::string& plainWords = std::string());
    // The sentence after a failed attempt at the analyser with the scanner connected: none answered
    // (at `where`, the addresses tried, when known) and when it is tried again.
    static std::string NoAnalyzerAnsweredText(const std::string& where);
    // The sentence, and the one box, of an analyser reached at `where` whose identity never came:
    // true whenever it is read (it is tried again until the status bar says it is connected).
    static std::string SilentAnalyzerText(const std::string& where);

    // The thread's loop until it is asked to stop (run by the thread's entry,
    // CMainFrame::ConnectionThreadProc).
    void Loop(const std::stop_token& stop);

private:
    void Pass(const std::stop_token& stop);
    void PostStatus(const std::string& text);
    // The analyser counts as disconnected: its flags cleared, the status says so, and the next
    // attempt lets the old connection go and connects it again.
    // `failure`: how the connection stands until the next attempt (Connecting for a loss of an analyser
    // that was set up; why it failed for one that failed while it was being identified).
    void MarkAnalyzerLost(Progress failure = Progress::Connecting);
    // An analyser let go by the engine (its identity query found no identity) or whose driver was
    // refused as it was identified is a failed connection: it goes the way of a lost one.
    void FollowIdentificationFailure();
    // Why the driver says its analyser no longer answers (nothing is sent to it); nullopt while it
    // answers or cannot tell.
    std::optional<AnalyzerLoss> AnalyzerStoppedAnswering(const std::stop_token& stop);
    bool MayReport() const;
    // Says once when an analyser lost before is back.
    void FollowProgress();
    // Shows a warning on a thread of its own and goes on at once: the user's answer holds no
    // attempt. One box at a time; a warning while one is up is in the log only.
    void ShowWarningBox(const std::string& text);
    // Ends an identification that kIdentificationBound has passed without its answers: it is said,
    // and asked anew later.
    void BoundIdentification();

    Context m_context;
    std::atomic<int32_t> m_runningCount{0};
    bool m_driverConnectionCreated = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastAttempt;
    // Set by a failed ping: the next analyser attempt first lets the old connection go.
    bool m_analyzerLost = false;
    // The analyser's connection this thread made, until it counts as lost.
    bool m_analyzerHeld = false;
    // The attempts' own part of the progress: Connecting while an attempt (or the next one, after a
    // loss) is to connect a device, the device that failed after an attempt, Ready once both are
    // connected (how the analyser's identification stands is then read from the instrument state).
    std::atomic<Progress> m_progress{Progress::Connecting};
    // When the analyser was last lost, until it is back.
    std::optional<std::chrono::steady_clock::time_point> m_analyzerLostAt;
    // When the analyser's identity was last asked, until it is identified and its driver answered.
    std::optional<std::chrono::steady_clock::time_point> m_identityAskedAt;
    // An analyser that does not answer its identity is told once in a box, until it is connected.
    bool m_silenceTold = false;
    // After an identification not answered: no new one before this.
    std::optional<std::chrono::steady_clock::time_point> m_identifyAgainAt;

    // Made with the object, so a stop asked while the thread is being started is never lost.
    std::stop_source m_stop;
    std::thread m_thread;
    // The warning box's thread; it ends with the answer or the stop. Only the connection thread (and
    // the owner once that has ended) touches it.
    std::thread m_boxThread;
    std::atomic<bool> m_boxUp{false};
    bool m_started = false;
    mutable std::mutex m_endLock;
    std::condition_variable m_endChanged;
    bool m_ended = false;
};

} // namespace orv

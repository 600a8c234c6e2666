/*
 * Keeps the scanner board and the spectrum analyser connected from a background thread, one pass
 * every pass interval until a stop is requested. Each pass first follows how an earlier loss or
 * identity query stands, then, when the attempt period has passed, connects the scanner, then the
 * analyser behind it, asks for the analyser's identity, and watches for a silent analyser, a
 * failed ping or an unplugged board. CSetupScanConnectionDevices forwards these device calls to
 * the set-up object and its device manager, and answers empty, false or nullopt when there is no
 * manager. Other threads read m_progress and m_runningCount. m_ended under m_endLock tells the
 * owner the thread has left, and m_boxUp links the connection thread to the warning box's thread.
 * Start comes first; JoinFor or the destructor then waits for the end.
 */
#include "app/CConnectionThread.h"

#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CSAConnection.h"
#include "analyzers/CVisaConnection.h"
#include "app/CConnectionLink.h"
#include "app/CMainFrame.h"
#include "engine/CDeviceManager.h"
#include "engine/SetupScan.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"
#include "platform/msg/MessageTarget.h"
#include "platform/ui/Prompt.h"
#include "protocol/AnalyzerFailureText.h"
#include "protocol/AnalyzerPing.h"
#include "protocol/QUIBBStateController.h"

#include <system_error>
#include <utility>

namespace orv {

CConnectionDevices::~CConnectionDevices() = default;

bool CSetupScanConnectionDevices::ConnectScanner(eProbeType type, std::stop_token stop) {
    return m_setup.ConnectScanner(type, std::move(stop));
}

bool CSetupScanConnectionDevices::ConnectAnalyzer() {
    return m_setup.ConnectAnalyzer();
}

bool CSetupScanConnectionDevices::ReleaseAnalyzer() {
    return m_setup.ReleaseAnalyzer();
}

// The host is given only for a VISA connection over TCP/IP with a non-empty address. Any other
// connection, or no manager, gives nullopt, and Pass then sends no ping.
std::optional<std::string> CSetupScanConnectionDevices::GetAnalyzerNetworkHost() const {
    CDeviceManager* manager = m_setup.GetDeviceManager();
    if (manager == nullptr) {
        return std::nullopt;
    }
    // Under the device lock: the connection is not let go while its host is read.
    const auto devices = manager->LockDevices();
    const auto* visa = dynamic_cast<const CVisaConnection*>(manager->GetConnection());
    if (visa == nullptr || !visa->IsTcpip() || visa->GetNetworkAddress().empty()) {
        return std::nullopt;
    }
    return visa->GetNetworkAddress();
}

std::string CSetupScanConnectionDevices::GetAnalyzerSilentAddresses() const {
    const CDeviceManager* manager = m_setup.GetDeviceManager();
    return manager != nullptr ? manager->GetAnalyzerSilentAddresses() : std::string();
}

std::string CSetupScanConnectionDevices::GetAnalyzerAddressesTried() const {
    const CDeviceManager* manager = m_setup.GetDeviceManager();
    return manager != nullptr ? manager->GetAnalyzerAddressesTried() : std::string();
}

// nullopt without a manager, so AnalyzerStoppedAnswering sees no loss and the analyser stays as it
// is.
std::optional<AnalyzerLoss> CSetupScanConnectionDevices::GetAnalyzerLoss() {
    CDeviceManager* manager = m_setup.GetDeviceManager();
    if (manager == nullptr) {
        return std::nullopt;
    }
    return manager->GetAnalyzerLoss();
}

// False without a manager, so the thread shows its own box for the loss.
bool CSetupScanConnectionDevices::WasAnalyzerLossTold() {
    const CDeviceManager* manager = m_setup.GetDeviceManager();
    return manager != nullptr && manager->WasAnalyzerLossTold();
}

CConnectionThread::CConnectionThread(Context context) : m_context(std::move(context)) {}

// The stop must come first: Loop only leaves on a stop, so joining without it would block for
// good. The box thread is joined after, since its prompt watches the same stop token.
CConnectionThread::~CConnectionThread() {
    RequestStop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // The stop withdrew its box.
    if (m_boxThread.joinable()) {
        m_boxThread.join();
    }
}

// m_started is set before the thread is made, so a second call returns false even when the first
// could not start. A start that throws sets m_ended, so HasEnded reports the thread as ended.
bool CConnectionThread::Start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    try {
        m_thread = std::thread([this, stop = m_stop.get_token()] {
            CMainFrame::ConnectionThreadProc(*this, stop);
            // m_ended is set under the lock after the thread's procedure returns. notify_all wakes
            // a JoinFor waiting on it.
            const std::lock_guard guard(m_endLock);
            m_ended = true;
            m_endChanged.notify_all();
        });
    } catch (const std::system_error&) {
        const std::lock_guard guard(m_endLock);
        m_ended = true;
        return false;
    }
    return true;
}

void CConnectionThread::RequestStop() {
    m_stop.request_stop();
}

// Returns true at once when there is no joinable thread (never started, failed to start, abandoned
// or already joined). The caller asks for the stop first; this only waits for it.
bool CConnectionThread::JoinFor(std::chrono::milliseconds timeout) {
    if (!m_thread.joinable()) {
        return true;
    }
    std::unique_lock lock(m_endLock);
    // The predicate covers an end that came before the wait and any spurious wake-up. A timeout
    // returns false with the thread untouched.
    if (!m_endChanged.wait_for(lock, timeout, [this] { return m_ended; })) {
        return false;
    }
    // The lock is let go before join: the thread still takes m_endLock on its way out, only
    // briefly.
    lock.unlock();
    m_thread.join();
    // Its box ended with the stop that ended it.
    if (m_boxThread.joinable()) {
        m_boxThread.join();
    }
    return true;
}

// Only the connection thread is detached; afterwards m_thread is not joinable, so JoinFor returns
// true at once.
void CConnectionThread::Abandon() {
    if (m_thread.joinable()) {
        m_thread.detach();
    }
}

// m_boxUp is true from just before the box thread starts until its prompt returns. While it is up,
// a new warning goes only to the log.
void CConnectionThread::ShowWarningBox(const std::string& text) {
    if (m_boxUp.load()) {
        AddInformationMessage(0, text);
        return;
    }
    // A joinable std::thread must not be assigned over (that terminates the program), so the
    // answered box's thread is joined first.
    if (m_boxThread.joinable()) {
        // Answered: its thread has ended or is ending.
        m_boxThread.join();
    }
    const PromptRequest request{text, kWarningCaption, PromptButtons::Ok, PromptIcon::Warning};
    // Set before the thread starts, so a second warning in the same pass already sees a box up.
    m_boxUp.store(true);
    try {
        m_boxThread = std::thread([this, request, stop = m_stop.get_token()] {
            ShowPrompt(request, stop, PromptAnswer::Ok);
            m_boxUp.store(false);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the box is not shown, but it is in the log as every warning box is.
        m_boxUp.store(false);
        // Written in the same form as the line the prompt logs for a warning box.
        AddInformationMessage(0, "Message box \"" + std::string(kWarningCaption) + "\": " + text);
    }
}

// Also true when Start was never called, so an owner can treat a thread that never ran as ended.
bool CConnectionThread::HasEnded() const {
    const std::lock_guard guard(m_endLock);
    return m_ended || !m_started;
}

// For example, scanner connected and analyser not gives "Successful in connecting to Scanner
// Board;  Failed in connecting to Spectrum Analyser.;     Trying again......". With no scanner,
// the analyser is not named, since it is only tried behind the scanner.
std::string CConnectionThread::ComposeResultText(bool scannerConnected, bool analyzerConnected) {
    std::string text;
    if (scannerConnected) {
        text = "Successful in connecting to Scanner Board;  ";
        text += analyzerConnected ? "Successful in connecting to Spectrum Analyser."
                                  : "Failed in connecting to Spectrum Analyser.";
    } else {
        text = "Failed in connecting to Scanner Board;  ";
    }
    if (!scannerConnected || !analyzerConnected) {
        text += ";     Trying again......";
    }
    return text;
}

// With kRetryPeriod of 6000 ms and an empty `where`, this gives "No spectrum analyzer answered; it
// is tried again in 6 s."
std::string CConnectionThread::NoAnalyzerAnsweredText(const std::string& where) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kRetryPeriod).count();
    return (where.empty() ? std::string("No spectrum analyzer answered")
                          : "No spectrum analyzer answered at " + where) +
           "; it is tried again in " + std::to_string(seconds) + " s.";
}

std::string CConnectionThread::SilentAnalyzerText(const std::string& where) {
    return FormatC("The spectrum analyzer at %s did not answer its identity query within %d s. It is tried "
                   "again every %d s; the status bar says when it is connected.",
                   where.c_str(), static_cast<int>(kIdentificationBound.count()),
                   static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kRetryPeriod).count()));
}

// Each pointer may be null, and its step is then skipped. The link's state is set to 0 only when a
// device is missing; a full connection leaves the state as it is.
void CConnectionThread::ReportConnectionResult(CInstrumentInfo* info, CConnectionLink* link,
                                               MessageTarget* frame, bool scannerConnected,
                                               bool analyzerConnected, const std::string& plainWords) {
    std::string text = ComposeResultText(scannerConnected, analyzerConnected);
    if (!plainWords.empty()) {
        text += " " + plainWords;
    }
    if (!(scannerConnected && analyzerConnected) && link != nullptr) {
        link->SetState(0);
    }
    if (info != nullptr) {
        info->SetStatusText(text);
    }
    if (frame != nullptr) {
        frame->Post(kStatusTextMessage);
    }
}

// Unlike ReportConnectionResult, this needs m_context.info to be non-null, since it is
// dereferenced without a check.
void CConnectionThread::PostStatus(const std::string& text) {
    m_context.info->SetStatusText(text);
    if (m_context.frame != nullptr) {
        m_context.frame->Post(kStatusTextMessage);
    }
}

// An empty function counts as permission, so a thread made without one always reports.
bool CConnectionThread::MayReport() const {
    return !m_context.mayReport || m_context.mayReport();
}

// Clearing m_analyzerHeld and m_identityAskedAt keeps FollowIdentificationFailure and
// BoundIdentification from acting on the dropped connection. m_analyzerLost makes the next attempt
// call ReleaseAnalyzer before connecting.
void CConnectionThread::MarkAnalyzerLost(Progress failure) {
    CInstrumentInfo& info = *m_context.info;
    m_analyzerHeld = false;
    m_identityAskedAt.reset();
    info.SetAnalyzerConnected(false);
    info.SetAnalyzerQueryPending(false);
    info.SetAnalyzerDriverSet(false);
    info.SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::NotIdentified);
    m_analyzerLost = true;
    // Being connected again from now on (or failed, until the next attempt), until an attempt fails
    // or it is back.
    m_progress.store(failure);
    // Only the first loss sets the time. A second loss before the analyser is back keeps it, so
    // FollowProgress measures from the first.
    if (!m_analyzerLostAt) {
        m_analyzerLostAt = ClockNow();
    }
    ReportConnectionResult(&info, m_context.link, m_context.frame, info.IsScannerConnected(), false);
}

const char* CConnectionThread::WhyNotConnected(Progress progress) {
    switch (progress) {
    case Progress::ScannerNotConnected:
        return "the scanner board could not be connected";
    case Progress::AnalyzerNotConnected:
        return "the spectrum analyzer could not be connected";
    case Progress::AnalyzerDidNotAnswer:
        return "the spectrum analyzer did not answer its identity query";
    case Progress::AnalyzerNotSupported:
        return "the spectrum analyzer connected is not one Orvilant supports";
    case Progress::AnalyzerDriverRefused:
        return "the spectrum analyzer's driver could not be loaded";
    case Progress::AnalyzerNotIdentified:
        return "the spectrum analyzer was not identified: the scan engine did not answer";
    case Progress::Connecting:
    case Progress::Ready:
        break;
    }
    return "";
}

// When the attempts say Ready, the instrument state decides. A loaded driver is Ready, a refused
// or unsupported one gives its failure, and NotIdentified or DriverAsked still count as
// Connecting.
CConnectionThread::Progress CConnectionThread::GetProgress() const {
    const Progress attempt = m_progress.load();
    if (attempt != Progress::Ready) {
        return attempt;
    }
    switch (m_context.info->GetAnalyzerSetUp()) {
    case CInstrumentInfo::AnalyzerSetUp::DriverLoaded:
        return Progress::Ready;
    case CInstrumentInfo::AnalyzerSetUp::DriverRefused:
        return Progress::AnalyzerDriverRefused;
    case CInstrumentInfo::AnalyzerSetUp::Unsupported:
        return Progress::AnalyzerNotSupported;
    case CInstrumentInfo::AnalyzerSetUp::NotIdentified:
    case CInstrumentInfo::AnalyzerSetUp::DriverAsked:
        break;
    }
    return Progress::Connecting;
}

// Runs only after a loss. The time is reset once reported, so the line comes once per loss. For
// example, back 12.34 s after the loss gives "... back, 12.3 s after it was lost."
void CConnectionThread::FollowProgress() {
    if (m_analyzerLostAt && GetProgress() == Progress::Ready) {
        const double seconds = std::chrono::duration<double>(ClockNow() - *m_analyzerLostAt).count();
        m_analyzerLostAt.reset();
        const std::string line = FormatC(kAnalyzerBackLogFormat, seconds);
        AddInformationMessage(0, line);
        PostStatus(line);
    }
}

// Acts only on a connection this thread made. If the analyser's connected flag was cleared
// elsewhere, the failure is NotIdentified. If it is still connected but its driver was refused
// during a query this thread asked, the failure is DriverRefused. MarkAnalyzerLost then clears
// m_analyzerHeld, so each connection is reported at most once.
void CConnectionThread::FollowIdentificationFailure() {
    if (!m_analyzerHeld) {
        return;
    }
    const CInstrumentInfo& info = *m_context.info;
    const char* format = nullptr;
    Progress failure = Progress::Connecting;
    if (!info.IsAnalyzerConnected()) {
        format = kNoIdentityLogFormat;
        failure = Progress::AnalyzerNotIdentified;
    } else if (m_identityAskedAt &&
               info.GetAnalyzerSetUp() == CInstrumentInfo::AnalyzerSetUp::DriverRefused) {
        format = kDriverRefusedLogFormat;
        failure = Progress::AnalyzerDriverRefused;
    } else {
        return;
    }
    AddInformationMessage(
        0, FormatC(format,
                   static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kRetryPeriod).count())));
    MarkAnalyzerLost(failure);
}

// The identification is still open when the query is pending with nothing identified, or the
// driver was set and is still being asked. Anything else means it was answered or dropped.
void CConnectionThread::BoundIdentification() {
    if (!m_identityAskedAt) {
        return;
    }
    CInstrumentInfo& info = *m_context.info;
    const CInstrumentInfo::AnalyzerSetUp setUp = info.GetAnalyzerSetUp();
    const bool stillAsked =
        (info.IsAnalyzerQueryPending() && setUp == CInstrumentInfo::AnalyzerSetUp::NotIdentified) ||
        (info.IsAnalyzerDriverSet() && setUp == CInstrumentInfo::AnalyzerSetUp::DriverAsked);
    if (!stillAsked) {
        // Answered, or let go with a lost device.
        m_identityAskedAt.reset();
        return;
    }
    const auto now = ClockNow();
    // Past the bound, the pending and driver flags are cleared, so Pass's identity step may ask
    // again. m_identifyAgainAt holds that new query back one retry period, about 6 s.
    if (now - *m_identityAskedAt < kIdentificationBound) {
        return;
    }
    m_identityAskedAt.reset();
    AddInformationMessage(
        0, FormatC(kNotIdentifiedLogFormat, static_cast<int>(kIdentificationBound.count()),
                   static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kRetryPeriod).count())));
    info.SetAnalyzerQueryPending(false);
    info.SetAnalyzerDriverSet(false);
    info.SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::NotIdentified);
    // Told as the connection's failure until it is asked again: a Scan held for it is dropped.
    m_progress.store(Progress::AnalyzerNotIdentified);
    m_identifyAgainAt = now + kRetryPeriod;
}

// A loss seen after the stop was asked is not reported, so a shutdown raises no box.
std::optional<AnalyzerLoss> CConnectionThread::AnalyzerStoppedAnswering(const std::stop_token& stop) {
    const std::optional<AnalyzerLoss> loss = m_context.devices->GetAnalyzerLoss();
    if (!loss || *loss == AnalyzerLoss::None || stop.stop_requested()) {
        return std::nullopt;
    }
    return loss;
}

const char* CConnectionThread::AnalyzerLossLogLine(AnalyzerLoss cause) {
    // The driver's own line before it tells the details; this one names the kind of loss.
    switch (cause) {
    // The default covers None and any cause not listed; callers pass only a real loss.
    case AnalyzerLoss::NotInStep:
        return kAnalyzerOutOfStepLogLine;
    case AnalyzerLoss::ConnectionClosed:
        return kAnalyzerClosedLogLine;
    case AnalyzerLoss::ConnectionReset:
        return kAnalyzerResetLogLine;
    default:
        return kAnalyzerStoppedAnsweringLogLine;
    }
}

std::string CConnectionThread::AnalyzerLostBoxText(AnalyzerLoss cause) {
    return AnalyzerLostBoxText(std::string_view(AnalyzerLossLogLine(cause)));
}

// The text reads as the warning with its reason, a blank line, then the sentence that the analyser
// is being connected again.
std::string CConnectionThread::AnalyzerLostBoxText(std::string_view reason) {
    return AnalyzerFailureText(kAnalyzerLostText, reason) + "\n\n" + kReconnectingUnderBoxText;
}

std::string CConnectionThread::PingFailedLogLine(int64_t lastError) {
    return "The connection to Spectrum Analyzer is lost due to the failed ping, GetLastError() returns: " +
           std::to_string(lastError);
}

// The count goes up before the loop and down after it, so GetRunningCount is 1 exactly while
// passes run. Each pass is followed by a pause of kPassInterval that the stop can cut short.
void CConnectionThread::Loop(const std::stop_token& stop) {
    m_progress.store(Progress::Connecting);
    PostStatus(kDetectingText);
    if (m_context.link != nullptr) {
        m_context.link->SetState(1);
    }
    ++m_runningCount;
    while (!stop.stop_requested()) {
        Pass(stop);
        ClockSleep(kPassInterval, stop);
    }
    --m_runningCount;
}

void CConnectionThread::Pass(const std::stop_token& stop) {
    CInstrumentInfo& info = *m_context.info;
    CConnectionLink* const link = m_context.link;

    // These follow-ups run on every pass, not only on attempt passes, so a return, a failure or an
    // overrun bound is seen within about 100 ms.
    FollowProgress();
    FollowIdentificationFailure();
    BoundIdentification();
    const bool bothConnected = info.IsScannerConnected() && info.IsAnalyzerConnected();
    const auto period = bothConnected ? kConnectedPeriod : kRetryPeriod;
    const auto now = ClockNow();
    // An attempt needs strictly more than the period since the last one: over 2000 ms with both
    // connected, otherwise over 6000 ms. The first pass has no last attempt and tries at once.
    if (m_lastAttempt && now - *m_lastAttempt <= period) {
        return;
    }
    m_lastAttempt = now;
    // Connecting is stored only when a device is missing, so a Ready state is not disturbed by a
    // routine check.
    if (!bothConnected) {
        m_progress.store(Progress::Connecting);
    }

    // Scanner.
    if (!info.IsScannerConnected()) {
        const bool connected = m_context.devices->ConnectScanner(info.GetProbeType(), stop);
        info.SetScannerConnected(connected);
        if (connected) {
            // The client's driver connection is made once per object, by whichever device connects
            // first.
            if (!m_driverConnectionCreated && link != nullptr) {
                link->CreateDriverConnection();
                m_driverConnectionCreated = true;
            }
            // When the pause returns false, the pass ends before the version and scan-head
            // commands are queued.
            if (!ClockSleep(kAfterScannerPause, stop)) {
                return;
            }
            if (link != nullptr) {
                link->QueueCommand(kEngineVersionCommand, 0, 0);
                link->QueueCommand(kQueryScanHeadCommand, 0, 0);
                link->SignalCommandEvent();
            }
        }
        // The unplug flag is cleared after every scanner attempt, whatever its result, so an
        // unplug signalled before this connection is not acted on later.
        if (m_context.scannerRemoved != nullptr) {
            m_context.scannerRemoved->store(0);
        }
    }

    // Analyser, only behind a connected scanner.
    if (!info.IsAnalyzerConnected() && info.IsScannerConnected()) {
        // A lost analyser's connection is let go first: the device manager keeps a held one.
        if (m_analyzerLost && m_context.devices->ReleaseAnalyzer()) {
            m_analyzerLost = false;
        }
        if (!m_analyzerLost) {
            const bool connected = m_context.devices->ConnectAnalyzer();
            m_analyzerHeld = connected;
            info.SetAnalyzerConnected(connected);
            if (connected) {
                // Only a real connection re-arms the box for a silent analyser.
                m_silenceTold = false;
            }
            if (connected && !m_driverConnectionCreated && link != nullptr) {
                link->CreateDriverConnection();
                m_driverConnectionCreated = true;
            }
        }
    }

    if (!(info.IsScannerConnected() && info.IsAnalyzerConnected())) {
        const bool analyzerFailed = info.IsScannerConnected() && !info.IsAnalyzerConnected();
        // The silent addresses are asked only when the analyser failed behind a connected scanner
        // and no old connection is still held.
        const std::string silent = analyzerFailed && !m_analyzerLost
                                       ? m_context.devices->GetAnalyzerSilentAddresses()
                                       : std::string();
        if (!stop.stop_requested() && MayReport()) {
            ReportConnectionResult(
                &info, link, m_context.frame, info.IsScannerConnected(), info.IsAnalyzerConnected(),
                !silent.empty()  ? SilentAnalyzerText(silent)
                : analyzerFailed ? NoAnalyzerAnsweredText(m_context.devices->GetAnalyzerAddressesTried())
                                 : std::string());
            // Told once in a box (it is in the status bar at every attempt), off this thread.
            if (!silent.empty() && !std::exchange(m_silenceTold, true)) {
                ShowWarningBox(SilentAnalyzerText(silent));
            }
        }
        // After the status text: whoever tells of a run dropped for it speaks last.
        m_progress.store(!info.IsScannerConnected() ? Progress::ScannerNotConnected
                         : !silent.empty()          ? Progress::AnalyzerDidNotAnswer
                                                    : Progress::AnalyzerNotConnected);
        return;
    }

    // The analyser's identity, once per connection.
    if (!info.IsAnalyzerQueryPending() && !info.IsAnalyzerDriverSet()) {
        if (m_identifyAgainAt && ClockNow() < *m_identifyAgainAt) {
            return;
        }
        m_identifyAgainAt.reset();
        m_identityAskedAt = ClockNow();
        info.SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::NotIdentified);
        info.SetAnalyzerQueryPending(true);
        if (link != nullptr) {
            const bool wasEmpty = link->IsCommandQueueEmpty();
            link->QueueCommand(kAnalyzerIdentityCommand, 0, 0);
            // Behind other commands it is served in their turn.
            if (wasEmpty) {
                link->SignalCommandEvent();
            }
        }
        PostStatus(kQueryingIdText);
    }
    // Both devices connected: how far the analyser's identification has come is read as it stands.
    m_progress.store(Progress::Ready);

    // An analyser that stops answering: a closed link or reads that time out. Not while a run uses it
    // (its own reads then tell), and the device manager never asks while a scan holds the devices.
    const std::optional<AnalyzerLoss> loss =
        m_context.analyzerDetection && info.IsAnalyzerDriverSet() &&
                (link == nullptr || !QUIBBStateController::IsRunUsingNodes(link->GetState()))
            ? AnalyzerStoppedAnswering(stop)
            : std::nullopt;
    // The loss is handled as a lost analyser with the default Connecting progress, so a Scan
    // waiting for the connection keeps waiting.
    if (loss) {
        // Written before the box, which waits for the user: the log tells of the loss at once.
        AddInformationMessage(0, AnalyzerLossLogLine(*loss));
        // When the loss was already told by a run's error box, it counts as one event, and this
        // thread reconnects without a box of its own.
        const bool told = m_context.devices->WasAnalyzerLossTold();
        MarkAnalyzerLost();
        if (!told) {
            ShowWarningBox(AnalyzerLostBoxText(*loss));
        }
        return;
    }

    // A network analyser that stops answering.
    if (m_context.ping != nullptr && m_context.analyzerDetection && info.IsAnalyzerDriverSet()) {
        if (const std::optional<std::string> host = m_context.devices->GetAnalyzerNetworkHost()) {
            IcmpEchoReplyRecord reply;
            std::string error;
            if (!m_context.ping->Ping(*host, reply, error, stop)) {
                // A ping cut short by the stop is not a loss.
                if (stop.stop_requested()) {
                    return;
                }
                MarkAnalyzerLost();
                // Written before the box, which waits for the user, and named in it.
                const std::string reason = PingFailedLogLine(m_context.ping->GetLastError());
                AddInformationMessage(0, reason);
                ShowWarningBox(AnalyzerLostBoxText(reason));
            }
        }
    }

    // An unplugged scanner board.
    if (m_context.scannerRemoved != nullptr && m_context.scannerRemoved->load() != 0 &&
        m_context.scannerDetection) {
        // The analyser's connected flag is kept, and only its identification is reset. The next
        // attempt reconnects the scanner, skips the analyser connection and asks its identity
        // again. Reporting with the scanner down sets the link's state to 0.
        m_context.scannerRemoved->store(0);
        info.SetScannerConnected(false);
        info.SetAnalyzerQueryPending(false);
        info.SetAnalyzerDriverSet(false);
        info.SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::NotIdentified);
        m_progress.store(Progress::Connecting);
        ReportConnectionResult(&info, link, m_context.frame, false, info.IsAnalyzerConnected());
        // The box writes the loss to the log itself.
        ShowWarningBox(kScannerLostText);
    }
}

} // namespace orv

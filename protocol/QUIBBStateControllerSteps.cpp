// The steps that prepare the engine conversation: connecting the channels, detecting the engine
// version and the scanner, and loading the analyser driver, each with its acknowledgement.

#include "analyzers/CInstrumentInfo.h"
#include "core/QManagers.h"
#include "core/QScannerContext.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/UnheldPrompts.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/QCommLayer.h"
#include "protocol/QUIBBStateController.h"
#include "protocol/packets/QQueryScanHeadCommand.h"
#include "protocol/packets/QScanningEngineVersionCheckCommand.h"
#include "protocol/packets/QSetSpectrumAnalyzerDriverCommand.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace orv {

namespace {

std::string VersionText(int32_t value) {
    return FormatC("%d.%d.%d", value / 1000000, (value % 1000000) / 1000, value % 1000);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool QUIBBStateController::SendCommand(const QCommand& command) {
    QCommLayer* layer = Layer();
    if (layer == nullptr) {
        return false;
    }
    try {
        return layer->SendCommand(command);
    } catch (const std::exception& error) {
        AddInformationMessage(1, std::string("A command could not be sent: ") + error.what());
    }
    return false;
}

bool QUIBBStateController::SendStepCommand(const QCommand& command, int32_t state) {
    // The step's wait cursor and state are in place before the command goes: the engine runs in
    // this process and its acknowledgement may come before the send returns. A command that was
    // not sent leaves both as they were.
    std::unique_ptr<WaitCursorGuard> cursor = std::make_unique<WaitCursorGuard>();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::swap(cursor, m_pWaitCursor);
    }
    const int32_t previous = m_nState.exchange(state);
    if (SendCommand(command)) {
        return true;
    }
    int32_t expected = state;
    m_nState.compare_exchange_strong(expected, previous);
    std::lock_guard<std::mutex> lock(m_lock);
    std::swap(cursor, m_pWaitCursor);
    return false;
}

PromptAnswer QUIBBStateController::Ask(const std::string& text, const std::string& caption,
                                       PromptButtons buttons, PromptIcon icon) {
    const PromptRequest request{text, caption, buttons, icon};
    QCommLayer* layer = Layer();
    if (layer == nullptr) {
        return ShowPrompt(request);
    }
    if (buttons == PromptButtons::Ok) {
        layer->GetPrompts().Tell(request, layer->GetStoppingToken());
        return PromptAnswer::Ok;
    }
    if (ScopedUnheldThread::IsCurrentThreadUnheld()) {
        // Waiting here would hold the engine's replies for a person: the question counts as closed.
        AddInformationMessage(1, "The question \"" + caption + "\" cannot be put from the engine's channel.");
        return DismissAnswer(buttons);
    }
    return ShowPrompt(request, layer->GetStoppingToken(), DismissAnswer(buttons));
}

void QUIBBStateController::AskThen(const std::string& text, const std::string& caption, PromptButtons buttons,
                                   PromptIcon icon, std::stop_token stop,
                                   std::function<void(PromptAnswer)> then) {
    const PromptRequest request{text, caption, buttons, icon};
    QCommLayer* layer = Layer();
    if (layer == nullptr) {
        then(ShowPrompt(request, std::move(stop), DismissAnswer(buttons)));
        return;
    }
    if (ScopedUnheldThread::IsCurrentThreadUnheld()) {
        // The box outlives this call; the layer's end withdraws it with the layer's other boxes.
        layer->GetPrompts().Ask(request, std::move(stop), DismissAnswer(buttons), std::move(then));
        return;
    }
    // Shown in place: the layer's stop withdraws it as well as the caller's.
    std::stop_source either;
    const auto forward = [&either] { either.request_stop(); };
    const std::stop_callback byLayer(layer->GetStoppingToken(), forward);
    const std::stop_callback byCaller(stop, forward);
    layer->GetPrompts().Ask(request, either.get_token(), DismissAnswer(buttons), std::move(then));
}

std::stop_token QUIBBStateController::RunQuestionsStop() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_runQuestions.get_token();
}

bool QUIBBStateController::CreateDriverConnection() {
    QCommLayer* layer = Layer();
    if (layer == nullptr) {
        m_nState.store(kIdle);
        AddInformationMessage(1, "Failed in creating the connection to driver.");
        return false;
    }
    layer->ConnectCommandChannel("127.0.0.1", 5005);
    layer->ConnectDataChannel("127.0.0.1", 6006);
    ReplaceWaitCursor();
    layer->ResetChannels();
    ForgetSentSteps();
    if (layer->StartDataChannel() && layer->StartCommandChannel()) {
        return true;
    }
    m_nState.store(kIdle);
    AddInformationMessage(1, "Failed in creating the connection to driver.");
    return false;
}

bool QUIBBStateController::ConnectAndDetect() {
    if (!CreateDriverConnection()) {
        return false;
    }
    // Only the engine's version and scan-head replies make the controller Ready again: nothing else
    // asks for them once the scanner stays connected.
    if (QCommLayer* layer = Layer()) {
        layer->QueueCommand(QCommLayer::kStepEngineVersion, 0, 0);
        layer->QueueCommand(QCommLayer::kStepScannerId, 0, 0);
        layer->SignalCommandEvent();
    }
    return true;
}

// ---- engine version ----

bool QUIBBStateController::SendDetectionStep(const QCommand& command, int32_t state,
                                             std::deque<uint8_t>& sent, uint8_t runFlag) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        sent.push_back(runFlag);
    }
    if (SendStepCommand(command, state)) {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (!sent.empty()) {
        sent.pop_back();
    }
    return false;
}

uint8_t QUIBBStateController::TakeAnsweredStep(std::deque<uint8_t>& sent,
                                               const std::atomic<uint8_t>& fallback) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (sent.empty()) {
        return fallback.load();
    }
    const uint8_t runFlag = sent.front();
    sent.pop_front();
    return runFlag;
}

bool QUIBBStateController::IsConnectScannerStepOwed() const {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (std::find(m_sentScannerSteps.begin(), m_sentScannerSteps.end(), 0) != m_sentScannerSteps.end()) {
            return true;
        }
    }
    const QCommLayer* layer = m_pCommLayer.load();
    return layer != nullptr && layer->IsQueued(QCommLayer::kStepScannerId, 0);
}

void QUIBBStateController::ForgetSentSteps() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sentEngineVersionSteps.clear();
    m_sentScannerSteps.clear();
    m_bReadyAfterScanner.store(0);
}

void QUIBBStateController::DetectEngineVersion(uint8_t runFlag) {
    m_bRunAfterEngineVersion.store(runFlag);
    AddInformationMessage(1, "Trying to detect the scan engine version.");
    SendDetectionStep(QScanningEngineVersionCheckCommand(), kDetectingEngineVersion, m_sentEngineVersionSteps,
                      runFlag);
}

void QUIBBStateController::ScanningEngineVersionCheckCommandAck(QScanningEngineVersionCheckCommand& reply) {
    DropWaitCursor();
    QCommLayer* layer = Layer();
    const bool run = TakeAnsweredStep(m_sentEngineVersionSteps, m_bRunAfterEngineVersion) != 0;
    std::string version;
    std::string eid;
    std::string firmware;
    if (reply.GetStatus() == 100) {
        version = VersionText(reply.GetVersion());
        eid = FormatC("%d", reply.GetAdaptorEid());
        firmware = VersionText(reply.GetFirmwareVersion());
        if (reply.GetVersion() == -1) {
            AddInformationMessage(1, FormatC("Error in reading the scanner's version !  %s,  %s",
                                             version.c_str(), eid.c_str()));
            if (layer != nullptr) {
                layer->ClearCommandQueue();
            }
            Ask("There are errors when reading the scanner's version. Please try again!", "Reminder ",
                PromptButtons::Ok, PromptIcon::Information);
            if (!run) {
                if (CMainFrameLink* frame = m_pMainFrame.load()) {
                    frame->PostStatusText("Failed in reading the scanner's version.");
                }
            } else {
                m_nState.store(kReady);
            }
            return;
        }
        GetScannerContext().SetVersionFromString(version);
        GetScannerContext().SetIdentityTexts(eid, firmware);
        // A connection's scanner detection still on its way: Ready (and Scan) once it answered, so that
        // a run begun now never takes that answer for its own step. A run goes on to its scanner's
        // detection: never idle in between, where a Scan pressed meanwhile would start a second run.
        if (!run && IsConnectScannerStepOwed()) {
            m_bReadyAfterScanner.store(1);
        } else if (!run) {
            m_nState.store(kReady);
        }
    }
    AddInformationMessage(1,
                          FormatC("Get acknowledgement for detecting the scan engine version: %s,  EID=%s,  "
                                  "FirmwareVersion=%s",
                                  version.c_str(), eid.c_str(), firmware.c_str()));
    if (run && !RunNode()) {
        m_nState.store(kReady);
        if (layer != nullptr) {
            layer->ClearCommandQueue();
        }
    }
    if (layer != nullptr) {
        layer->SignalCommandEvent();
    }
}

// ---- scanner ----

void QUIBBStateController::DetectScannerId(uint8_t runFlag) {
    m_bRunAfterScanner.store(runFlag);
    AddInformationMessage(1, "Trying to detect the scanner ID...");
    SendDetectionStep(QQueryScanHeadCommand(), kDetectingScanner, m_sentScannerSteps, runFlag);
}

void QUIBBStateController::QueryScanHeadCommandAck(QQueryScanHeadCommand& reply) {
    DropWaitCursor();
    const bool run = TakeAnsweredStep(m_sentScannerSteps, m_bRunAfterScanner) != 0;
    // Ready waited for this answer only while no other scanner detection of a connection is owed.
    const bool readyAfterThis = !run && !IsConnectScannerStepOwed() && m_bReadyAfterScanner.exchange(0) != 0;
    int32_t id = reply.GetScanHeadId();
    if (CMainFrameLink* frame = m_pMainFrame.load()) {
        frame->SetScannerId(id);
    }
    const QManagerImpl<QScanHeadInfo>& heads = GetScanHeadInfoManager();
    if (const QScanHeadInfo* head = heads.Find(id)) {
        AddInformationMessage(
            1, FormatC("Scanner Info: Row: %d,   Col: %d;   Min Freq = %-10.4f(MHz),  Max Freq = "
                       "%-10.4f(MHz) ",
                       head->m_rowCount, head->m_columnCount, static_cast<double>(head->m_minFrequency),
                       static_cast<double>(head->m_maxFrequency)));
    } else {
        AddInformationMessage(1, FormatC("can't find the Scanner Info with the scanner ID = %d", id));
    }
    AddInformationMessage(1, FormatC("Get acknowledgement for detecting the scanner;  ID: %d,   Name: '%s'",
                                     id, heads.GetName(id).c_str()));

    std::string question;
    if (id != -1 && heads.Contains(id)) {
        // The scan head the scanner reports is the one in use: scan descriptions, exports and
        // reports name it, and the correction set is looked up by its name.
        GetScannerContext().SetScannerId(id);
    }
    if (id != -1 && !heads.Contains(id)) {
        id = heads.GetDefaultID();
        {
            std::lock_guard<std::mutex> lock(GetLock());
            m_AnalyzerOptions.SetScannerId(id);
        }
        GetScannerContext().SetScannerId(id);
        question = "Error#365: Unknown scanner module detected.  Using \"" + heads.GetName(id) +
                   "\" scanner module.Would you like to continue the scan?";
    }
    const std::string name = heads.GetName(id);
    if (EqualsNoCase(name, "Generic")) {
        const std::string line = "No correct scanner ID is detected.";
        const QSystemMessage* message = GetSystemMessageManager().Find(255);
        const std::string text = message != nullptr ? message->m_name : line;
        // The box writes its own text to the log: the line only where the box tells it otherwise.
        if (text != line) {
            AddInformationMessage(1, line);
        }
        Ask(text, "Reminder ", PromptButtons::Ok, PromptIcon::Information);
        m_nState.store(kReady);
        AddInformationMessage(1, "The scan is terminated.\n");
        return;
    }
    if (name.find("Virtual") != std::string::npos) {
        Ask("Error#365: Unknown scanner module detected.  Using ", "Reminder ", PromptButtons::Ok,
            PromptIcon::Information);
    }
    if (!question.empty()) {
        const int32_t before = m_nState.load();
        AskThen(question, "Unknown Scanner Module", PromptButtons::YesNo, PromptIcon::Question,
                run ? RunQuestionsStop() : std::stop_token(),
                [this, id, run, readyAfterThis, before](PromptAnswer answer) {
                    // A state changed while the question was open (the workflow ended, another step
                    // began) is left as it is.
                    if (m_nState.load() != before) {
                        return;
                    }
                    if (run && m_bRunStopped.load() != 0) {
                        EndStoppedRun(false);
                        return;
                    }
                    if (answer != PromptAnswer::Yes) {
                        m_nState.store(kReady);
                        if (QCommLayer* current = Layer()) {
                            current->SignalCommandEvent();
                        }
                        return;
                    }
                    GoOnWithScanHead(id, run, readyAfterThis);
                });
        return;
    }
    GoOnWithScanHead(id, run, readyAfterThis);
}

void QUIBBStateController::GoOnWithScanHead(int32_t id, bool run, bool readyAfterThis) {
    QCommLayer* layer = Layer();
    {
        std::lock_guard<std::mutex> lock(GetLock());
        const QScanHeadInfo* head = GetScanHeadInfoManager().Find(id);
        m_pScanHeadInfo = head != nullptr ? std::optional<QScanHeadInfo>(*head) : std::nullopt;
    }
    if (!run) {
        if (GetInstrumentInfo().IsAnalyzerDriverSet() || readyAfterThis) {
            m_nState.store(kReady);
        }
        if (layer != nullptr) {
            layer->SignalCommandEvent();
        }
        return;
    }
    if (id == -1) {
        const int32_t before = m_nState.load();
        Ask("No scanner module is currently attached.", "Error ", PromptButtons::Ok, PromptIcon::Warning);
        // Told in place, the box may have been open while the workflow ended.
        if (m_nState.load() == before) {
            m_nState.store(kReady);
        }
        return;
    }
    if (m_bRunStopped.load() != 0 || !SendNextPass()) {
        EndStoppedRun(false);
    }
}

// ---- analyser driver ----

bool QUIBBStateController::SetSpectrumAnalyzerDriver(QNodeMediator* context, int32_t driverId,
                                                     int32_t analyzerId, QSettingsPage* /*page*/) {
    _SupportedAnalyzerInfo row;
    if (!GetInstrumentInfo().FindAnalyzerByDriverID(driverId, row)) {
        GetInstrumentInfo().SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::DriverRefused);
        return false;
    }
    AddInformationMessage(1, FormatC("Trying to set the spectrum analyzer:  %s.", row.m_DisplayName.c_str()));
    SetRunMediator(context);
    m_RequestedDriverId.store(driverId);
    // Cleared before the command goes: the engine's reply may come before the send returns.
    const uint8_t received = m_bDriverReplyReceived.exchange(0);
    m_bDriverStepPending.store(1);
    const bool sent = SendCommand(QSetSpectrumAnalyzerDriverCommand(driverId, analyzerId));
    if (!sent) {
        m_bDriverStepPending.store(0);
        m_bDriverReplyReceived.store(received);
        GetInstrumentInfo().SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::DriverRefused);
    }
    return sent;
}

void QUIBBStateController::SetSpectrumAnalyzerDriverCommandAck(QSetSpectrumAnalyzerDriverCommand& reply) {
    // A reply naming another driver than the one asked for is a refusal, whatever its status words
    // (the engine names the driver it kept, or -1).
    const bool loaded =
        reply.GetError() == 0 && reply.GetStatus() == 0 && reply.GetDriverId() == m_RequestedDriverId.load();
    {
        std::lock_guard<std::mutex> lock(GetLock());
        m_AnalyzerOptions.SetCalibrated(false);
        if (loaded) {
            m_AnalyzerOptions.SetLoadedDriver(reply.GetDriverId(), reply.GetAnalyzerId());
        } else {
            m_AnalyzerOptions.ClearLoadedDriver();
        }
    }
    if (loaded) {
        m_nState.store(kReady);
    }
    m_bDriverReplyReceived.store(1);
    m_bDriverStepPending.store(0);
    if (CMainFrameLink* frame = m_pMainFrame.load()) {
        frame->PostStatusText(std::string());
    }
    // After the step's own status text: what is said once the analyser is set up (that a lost one is
    // back) comes after it.
    GetInstrumentInfo().SetAnalyzerSetUp(loaded ? CInstrumentInfo::AnalyzerSetUp::DriverLoaded
                                                : CInstrumentInfo::AnalyzerSetUp::DriverRefused);
    if (QCommLayer* layer = Layer()) {
        layer->SignalCommandEvent();
    }
}

} // namespace orv

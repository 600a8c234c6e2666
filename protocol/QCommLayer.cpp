/*
 * Sits between the scan controller and the two socket threads, moving work in three directions.
 * Callers queue steps that a worker thread serves one per wake signal, sending them through the
 * controller or straight over the command channel. Command-channel frames are parsed and routed to
 * the controller's acknowledgements, to the status pane or to prompts. Data packets are closed
 * into transport containers that consumers pop in arrival order. A Stop opens a hold on the intake
 * credit, which ends when the engine answers the Stop, when the Stop is dropped or not sent, when
 * the queue is cleared, or when the channels are reset. Each shared item has its own lock: the
 * queue, the transport containers, the held set-up, the analyser text and the data host.
 */
#include "protocol/QCommLayer.h"

#include "analyzers/CInstrumentInfo.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QManagers.h"
#include "core/TypeIds.h"
#include "engine/CEngineDevices.h"
#include "engine/CTransferPipe.h"
#include "engine/RunScan.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"
#include "platform/msg/MessageTarget.h"
#include "platform/ui/Prompt.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/QCommLayerController.h"
#include "protocol/channels/thrdCommandSocketThread.h"
#include "protocol/channels/thrdDataSocketThread.h"
#include "protocol/packets/CQueryAnalyzerIDCommand.h"
#include "protocol/packets/QCalibrateSpectrumAnalyzerCommand.h"
#include "protocol/packets/QGoCommand.h"
#include "protocol/packets/QQueryScanHeadCommand.h"
#include "protocol/packets/QResetSpectrumAnalyzerCommand.h"
#include "protocol/packets/QScanCommandError.h"
#include "protocol/packets/QScanError.h"
#include "protocol/packets/QScanningEngineVersionCheckCommand.h"
#include "protocol/packets/QSetSpectrumAnalyzerDriverCommand.h"
#include "protocol/packets/QStopCommand.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QScanProgressIndicator.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>

namespace orv {

namespace {

// Copies sizeof(T) bytes in the host's byte order without needing aligned input; the caller must
// make sure that many bytes are readable.
template <typename T> T ReadLittleEndian(const uint8_t* bytes) {
    T value{};
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The registered text of a system message, or none.
bool FindSystemMessage(int32_t code, std::string& text) {
    // The code is looked up in the system message manager; on a miss the caller's text is left as
    // it was.
    const QManagerImpl<QSystemMessage>& messages = GetSystemMessageManager();
    const QSystemMessage* message = messages.Find(code);
    if (message == nullptr) {
        return false;
    }
    text = message->m_name;
    return true;
}

} // namespace

// The command socket gets m_Stopping's token, so the destructor's request_stop ends a send that is
// still waiting for room.
QCommLayer::QCommLayer()
    : m_pCurrentTransport(std::make_unique<QTransportContainer>()),
      m_pCommandSocket(std::make_unique<thrdCommandSocketThread>(this, m_Stopping.get_token())),
      m_pDataSocket(std::make_unique<thrdDataSocketThread>(this)) {
    // Set before the thread starts; otherwise the loop's first check could end the worker at once.
    m_WorkerRun.store(1);
    m_Worker = std::jthread([this](const std::stop_token& stop) { WorkerLoop(stop); });
}

QCommLayer::~QCommLayer() {
    // Every thread is asked to stop first: a send waiting for room, a prompt and a progress send
    // then end, so the joins below are quick.
    m_Stopping.request_stop();
    // Both the run flag and the jthread stop are set, so either check in WorkerLoop ends it.
    m_WorkerRun.store(0);
    m_Worker.request_stop();
    // Wakes a worker that is waiting in ClockWaitFor, so it does not sit out kWorkerWait.
    m_WakeEvent.Set();
    // The worker runs the controller's steps, which send through the command endpoint: it goes
    // before the endpoints.
    if (m_Worker.joinable()) {
        m_Worker.join();
    }
    // Data before command, in the same order as ResetChannels.
    m_pDataSocket->Stop();
    m_pCommandSocket->Stop();
    m_DataChannelUp.store(0);
    m_CommandChannelUp.store(0);
    // Their boxes' steps may still use the layer: they end (as not answered) while it is whole.
    m_Prompts.WithdrawAll();
    m_pCommandSocket.reset();
    m_pDataSocket.reset();
    // Containers not yet popped are freed here; consumers get nothing after this.
    ClearTransportQueue();
    {
        std::lock_guard<std::mutex> lock(m_SetupLock);
        m_pSetupScan.reset();
    }
    // The current container is freed under the transport lock, as every other use of it is.
    CriticalSectionGuard transport(m_TransportLock);
    m_pCurrentTransport.reset();
}

// ---- command queue ----

void QCommLayer::QueueCommand(int32_t code, uint8_t flag, int32_t argument) {
    // Queuing does not wake the worker. The caller must follow with SignalCommandEvent, as
    // MatchAnalyzerID does; otherwise the entry waits for some later signal.
    _EMCommandQueue entry;
    entry.m_Code = code;
    entry.m_Flag = flag;
    entry.m_Argument = argument;
    if (code == kStepStop) {
        // In force before the caller returns to its loop, where the list may take the result in hand.
        m_IntakeCredit.BeginStopHold();
    }
    CriticalSectionGuard lock(m_QueueLock);
    m_Queue.push_back(entry);
}

void QCommLayer::SignalCommandEvent() {
    m_WakeEvent.Set();
}

bool QCommLayer::IsCommandQueueEmpty() const {
    CriticalSectionGuard lock(m_QueueLock);
    return m_Queue.empty();
}

// Matches on code and flag only; the argument and the driver fields are not compared.
bool QCommLayer::IsQueued(int32_t code, uint8_t flag) const {
    CriticalSectionGuard lock(m_QueueLock);
    return std::any_of(m_Queue.begin(), m_Queue.end(), [code, flag](const _EMCommandQueue& entry) {
        return entry.m_Code == code && entry.m_Flag == flag;
    });
}

std::size_t QCommLayer::GetQueuedCommandCount() const {
    CriticalSectionGuard lock(m_QueueLock);
    return m_Queue.size();
}

void QCommLayer::ClearCommandQueue() {
    // The entries are swapped out under the lock and looked at after it is released. The hold is
    // ended once, however many Stops were dropped.
    std::deque<_EMCommandQueue> dropped;
    {
        CriticalSectionGuard lock(m_QueueLock);
        dropped.swap(m_Queue);
    }
    if (std::any_of(dropped.begin(), dropped.end(),
                    [](const _EMCommandQueue& entry) { return entry.m_Code == kStepStop; })) {
        m_IntakeCredit.EndStopHold();
    }
}

// A copy taken under m_TextLock, which the identity-reply handler writes under.
std::string QCommLayer::GetLastAnalyzerID() const {
    std::lock_guard<std::mutex> lock(m_TextLock);
    return m_LastAnalyzerID;
}

void QCommLayer::WorkerLoop(const std::stop_token& stop) {
    // Counts running loops: raised before the first wait, lowered on every exit path.
    m_WorkerActive.fetch_add(1);
    while (m_WorkerRun.load() != 0 && !stop.stop_requested()) {
        // The queue is looked at only after a signal: one signal serves one entry.
        if (!ClockWaitFor(m_WakeEvent, kWorkerWait, stop)) {
            continue;
        }
        _EMCommandQueue entry;
        {
            CriticalSectionGuard lock(m_QueueLock);
            if (m_Queue.empty()) {
                continue;
            }
            entry = m_Queue.front();
            m_Queue.pop_front();
        }
        // A stop that came while the entry was being taken drops the entry unserved.
        if (m_WorkerRun.load() == 0) {
            break;
        }
        // An exception is only logged: the worker keeps running and the entry is not retried.
        try {
            ServeCommand(entry);
        } catch (const std::exception& error) {
            AddInformationMessage(1,
                                  FormatC("Command %d could not be served: %s", entry.m_Code, error.what()));
        }
    }
    m_WorkerActive.fetch_sub(1);
}

// Stores wall-clock seconds since the epoch and the step code. HandleCommandReply sets the code to
// -1 when a reply parses.
void QCommLayer::StampCommand(int32_t code) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    m_LastCommandTime.store(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    m_LastCommandCode.store(code);
}

// The controller is loaded once per entry. With none, the scan steps send nothing but are still
// stamped, and a Stop's hold is ended because no Stop was counted.
void QCommLayer::ServeCommand(const _EMCommandQueue& entry) {
    QCommLayerController* controller = m_pController.load();
    switch (entry.m_Code) {
    case kStepSetupScan:
    case kStepGo:
    case kStepStop:
    case kStepScannerId:
    case kStepEngineVersion: {
        // SendCommand counts each Stop the command socket accepts. Example: 3 before; SendStop
        // sends, so the count is 4 and the hold stays until the Stop reply comes.
        const uint64_t stopsBefore = m_StopsSent.load();
        if (controller != nullptr) {
            switch (entry.m_Code) {
            case kStepSetupScan:
                controller->SendSetupScan(entry.m_Flag);
                break;
            case kStepGo:
                controller->SendGo(entry.m_Flag);
                break;
            case kStepStop:
                controller->SendStop(entry.m_Flag);
                break;
            case kStepScannerId:
                controller->DetectScannerId(entry.m_Flag);
                break;
            default:
                controller->DetectEngineVersion(entry.m_Flag);
                break;
            }
        }
        if (entry.m_Code == kStepStop && m_StopsSent.load() == stopsBefore) {
            // Dropped (its scan had ended) or not sent: no reply will end the hold.
            m_IntakeCredit.EndStopHold();
        }
        StampCommand(entry.m_Code);
        break;
    }
    case kStepAnalyzerDriver:
        // The selected analyser is set even with no controller. The stamp is made only when the
        // driver was set.
        GetInstrumentInfo().SetSelectedAnalyzerID(entry.m_AnalyzerID);
        if (controller != nullptr &&
            controller->SetSpectrumAnalyzerDriver(nullptr, entry.m_DriverID, 0, nullptr)) {
            controller->SetManualDriver(entry.m_AnalyzerID);
            StampCommand(kStepAnalyzerDriver);
        }
        break;
    case kStepAnalyzerIdentity:
        // The query is sent unchecked, and only while the channel is flagged up; the step is
        // stamped either way.
        if (IsCommandChannelUp()) {
            const CQueryAnalyzerIDCommand query;
            std::array<uint8_t, kSendBufferBytes> buffer{};
            QCharArrayDataWriter writer(buffer.data(), static_cast<uint32_t>(buffer.size()));
            query.Serialize(writer);
            m_pCommandSocket->SendUnchecked(buffer.data(), writer.GetBytesWritten());
        }
        StampCommand(kStepAnalyzerIdentity);
        break;
    default:
        // Dropped without a stamp.
        break;
    }
}

void QCommLayer::SetCurrentSetupScanCommand(const QSetupScanCommand& command) {
    // The copy is made outside the lock to keep the lock short.
    auto copy = std::make_unique<QSetupScanCommand>(command);
    std::lock_guard<std::mutex> lock(m_SetupLock);
    m_pSetupScan = std::move(copy);
}

std::unique_ptr<QSetupScanCommand> QCommLayer::GetCurrentSetupScanCommand() const {
    std::lock_guard<std::mutex> lock(m_SetupLock);
    // The caller owns an independent copy; nullptr when no set-up is held.
    return m_pSetupScan ? std::make_unique<QSetupScanCommand>(*m_pSetupScan) : nullptr;
}

// ---- channels ----

void QCommLayer::SetCommandTransferPipe(CTransferPipe* pipe) {
    m_pCommandSocket->SetTransferPipe(pipe);
}

void QCommLayer::SetDataTransferPipe(CTransferPipe* pipe) {
    m_pDataSocket->SetTransferPipe(pipe);
}

void QCommLayer::ConnectCommandChannel(const std::string& host, int32_t port) {
    m_pCommandSocket->Connect(host, port);
}

void QCommLayer::ConnectDataChannel(const std::string& host, int32_t port) {
    // The host and port are remembered after Connect for GetDataChannelHost: the host under
    // m_DataHostLock, the port as an atomic.
    m_pDataSocket->Connect(host, port);
    std::lock_guard<std::mutex> lock(m_DataHostLock);
    m_DataHost = host;
    m_DataPort.store(port);
}

std::string QCommLayer::GetDataChannelHost() const {
    std::lock_guard<std::mutex> lock(m_DataHostLock);
    return m_DataHost;
}

void QCommLayer::ResetChannels() {
    // No reply to a Stop comes on these channels any more.
    m_IntakeCredit.EndStopHold();
    m_pDataSocket->Stop();
    m_pCommandSocket->Stop();
    m_DataChannelUp.store(0);
    m_CommandChannelUp.store(0);
}

bool QCommLayer::StartDataChannel() {
    if (!m_pDataSocket->Start()) {
        return false;
    }
    // The up flag is set only when Start succeeds.
    m_DataChannelUp.store(1);
    return true;
}

bool QCommLayer::StartCommandChannel() {
    if (!m_pCommandSocket->Start()) {
        return false;
    }
    m_CommandChannelUp.store(1);
    return true;
}

// Serialised into a kSendBufferBytes stack buffer. A Stop is counted only after Send succeeds,
// which ServeCommand relies on to tell a sent Stop from a dropped one.
bool QCommLayer::SendCommand(const QCommand& command) {
    std::array<uint8_t, kSendBufferBytes> buffer{};
    QCharArrayDataWriter writer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    command.Serialize(writer);
    if (!m_pCommandSocket->Send(buffer.data(), writer.GetBytesWritten())) {
        return false;
    }
    if (command.GetTypeID() == kTypeStopCommand) {
        m_StopsSent.fetch_add(1);
    }
    return true;
}

// ---- replies ----

bool QCommLayer::MainFrameExists() const {
    const CMainFrameLink* frame = m_pMainFrame.load();
    return frame != nullptr && !frame->IsClosing();
}

// Without a live main frame the post is silently dropped.
void QCommLayer::PostToMainFrame(uint32_t id, int64_t lParam) {
    CMainFrameLink* frame = m_pMainFrame.load();
    if (frame != nullptr && !frame->IsClosing()) {
        frame->GetMessageTarget().Post(id, 0, lParam);
    }
}

// Only these fields are taken from the held set-up; the rest stays as the engine replied. Nothing
// is changed when no set-up is held.
void QCommLayer::CopySetupIntoReply(QSetupScanCommand& reply) {
    std::lock_guard<std::mutex> lock(m_SetupLock);
    if (!m_pSetupScan) {
        return;
    }
    const QSetupScanCommand& held = *m_pSetupScan;
    reply.m_CenterFrequency = held.m_CenterFrequency;
    reply.m_Span = held.m_Span;
    reply.m_StartFrequency = held.m_StartFrequency;
    reply.m_StopFrequency = held.m_StopFrequency;
    reply.m_InternalPreAmp = held.m_InternalPreAmp;
    reply.m_TrackingGeneration = held.m_TrackingGeneration;
    reply.m_AnalyzerFlag = held.m_AnalyzerFlag;
    reply.m_ScanBytes[3] = held.m_ScanBytes[3];
    reply.SetBlindSpotReduction(held.GetBlindSpotReduction());
    reply.SetInterleaveSkip(held.GetInterleaveSkip());
    reply.SetAttenuatorExtras(held.GetAttenuatorByte6(), held.GetAttenuatorByte7(), held.GetAttenuatorWord(),
                              held.GetAttenuation());
}

// Frame layout as read here: type id as 16 bits at byte 3, body size as 32 bits at byte 5, body
// from byte 9. Shorter frames are dropped.
void QCommLayer::HandleCommandReply(const uint8_t* frame, std::size_t length, const std::stop_token& stop) {
    if (frame == nullptr || length < 9) {
        return;
    }
    const auto typeId = ReadLittleEndian<uint16_t>(frame + 3);
    const auto bodySize = ReadLittleEndian<uint32_t>(frame + 5);
    QCommLayerController* controller = m_pController.load();

    if (typeId == kTypeTextReport) {
        // The step is read at byte 9 and the count at byte 11; the text runs from byte 13 to the
        // end of the body or of the frame, whichever comes first. Example: length 20 and body size
        // 8 give min(20, 17) − 13 = 4 characters.
        if (bodySize < 4 || length < 13) {
            AddInformationMessage(1, "A text report of the engine without its step words was dropped.");
            return;
        }
        const auto step = ReadLittleEndian<int16_t>(frame + 9);
        const auto count = ReadLittleEndian<int16_t>(frame + 11);
        const std::string text(reinterpret_cast<const char*>(frame) + 13,
                               std::min<std::size_t>(length, 9 + std::size_t{bodySize}) - 13);
        // Texts that are no progress come with no step count.
        if (count == 0 && static_cast<uint16_t>(step) == CSetupStepReporter::kFailureReasonStep) {
            if (controller != nullptr) {
                controller->SetSetupFailureReason(text);
            }
            return;
        }
        if (count == 0 && static_cast<uint16_t>(step) == CSetupStepReporter::kWaitingStep) {
            // What the set-up waits for, in the status pane until its reply comes.
            if (CMainFrameLink* frame = m_pMainFrame.load(); frame != nullptr && !frame->IsClosing()) {
                frame->PostStatusText(text);
            }
            return;
        }
        // A count of -2 would divide by zero.
        if (count != 0 && count != -2 && MainFrameExists()) {
            // Example: step 3, count 8 gives 5 × 100 / 10 = 50. The cast to int truncates toward
            // zero.
            const double percent = (step + 2) * 100.0 / (count + 2);
            PostToMainFrame(CMainFrameLink::kMsgAnalyzerSetupProgress,
                            static_cast<int64_t>(static_cast<int>(percent)));
        }
        return;
    }

    // A type the factory does not know is dropped without a log line.
    std::unique_ptr<QCommand> reply = m_Factory.CreateCommand(typeId);
    if (reply == nullptr) {
        return;
    }
    try {
        // The reader covers the whole frame, header included.
        QCharArrayDataReader reader(frame, static_cast<uint32_t>(length));
        reply->Deserialize(reader);
    } catch (const std::exception& error) {
        AddInformationMessage(1,
                              FormatC("thrdCommandSocketThread: dropped a reply of type %u and %zu bytes: %s",
                                      static_cast<unsigned>(typeId), length, error.what()));
        return;
    }
    // Any reply that parses resets the code StampCommand stored, whatever its type.
    m_LastCommandCode.store(-1);

    switch (typeId) {
    case kTypeSetupScanCommand: {
        // These casts rely on the factory creating the class that matches the type id.
        auto& setup = static_cast<QSetupScanCommand&>(*reply);
        CopySetupIntoReply(setup);
        {
            // Allocated before the lock is taken; the current container takes ownership of the raw
            // pointer.
            auto copy = std::make_unique<QSetupScanCommand>(setup);
            CriticalSectionGuard transport(m_TransportLock);
            m_pCurrentTransport->SetSetupScanCommand(copy.release());
        }
        // The buffers are prepared before the controller hears of the acknowledgement.
        if (setup.GetSpatialLevel() >= 1) {
            PrepareInterleavedBuffers(setup);
        }
        if (controller != nullptr) {
            controller->SetupScanCommandAck(setup);
        }
        break;
    }
    case kTypeGoCommand:
        if (controller != nullptr) {
            controller->GoCommandAck(static_cast<QGoCommand&>(*reply));
        }
        break;
    case kTypeStopCommand:
        // The engine has the Stop: what it sent before it may be read.
        m_IntakeCredit.EndStopHold();
        if (controller != nullptr) {
            controller->StopCommandAck(static_cast<QStopCommand&>(*reply));
        }
        break;
    case kTypeSetSpectrumAnalyzerDriverCommand:
        if (controller != nullptr) {
            controller->SetSpectrumAnalyzerDriverCommandAck(
                static_cast<QSetSpectrumAnalyzerDriverCommand&>(*reply));
        }
        break;
    case kTypeQueryScanHeadCommand:
        if (controller != nullptr) {
            controller->QueryScanHeadCommandAck(static_cast<QQueryScanHeadCommand&>(*reply));
        }
        break;
    case kTypeCalibrateSpectrumAnalyzerCommand:
        if (controller != nullptr) {
            controller->CalibrateCommandAck(static_cast<QCalibrateSpectrumAnalyzerCommand&>(*reply));
        }
        break;
    case kTypeResetSpectrumAnalyzerCommand:
        if (controller != nullptr) {
            controller->ResetCommandAck(static_cast<QResetSpectrumAnalyzerCommand&>(*reply));
        }
        break;
    case kTypeScanningEngineVersionCheckCommand:
        if (controller != nullptr) {
            controller->ScanningEngineVersionCheckCommandAck(
                static_cast<QScanningEngineVersionCheckCommand&>(*reply));
        }
        break;
    case kTypeStopCalibrationCommand:
        if (controller != nullptr) {
            controller->CalibrationStopCommandAck(static_cast<QStopCalibrationCommand&>(*reply));
        }
        break;
    case kTypeScanCommandError: {
        const int32_t code = static_cast<QScanCommandError&>(*reply).GetErrorCode();
        AddInformationMessage(1, FormatC("Get the scan error packet(%d). ", code));
        std::string text;
        if (FindSystemMessage(code, text)) {
            // A prompt is shown only for a registered code; Tell may wait until the prompt is
            // answered or the stop comes.
            m_Prompts.Tell(PromptRequest{text, "ERROR ", PromptButtons::Ok, PromptIcon::Warning}, stop);
        }
        if (stop.stop_requested()) {
            // The channel is going away; whoever stops it ends the workflow.
            return;
        }
        if (controller != nullptr) {
            // The workflow is ended after the prompt, unless a stop came while it was shown.
            controller->SetState(12);
            controller->EndWorkflow(0);
        }
        break;
    }
    case kTypeQueryAnalyzerIDCommand: {
        // Stored under the text lock first, then passed to the instrument info and matched.
        const std::string identification = static_cast<CQueryAnalyzerIDCommand&>(*reply).GetText();
        {
            std::lock_guard<std::mutex> lock(m_TextLock);
            m_LastAnalyzerID = identification;
        }
        GetInstrumentInfo().SetAnalyzerIdentityText(identification);
        MatchAnalyzerID(identification);
        break;
    }
    default:
        break;
    }
}

// Empty text marks the analyser as not identified. Otherwise the first supported row whose key
// occurs in the text wins. Example: key "AB" is found in "X-AB-1", so that row's driver step is
// queued and the worker is woken. No match marks the analyser unsupported and clears the manual
// driver.
void QCommLayer::MatchAnalyzerID(const std::string& identification) {
    CInstrumentInfo& instruments = GetInstrumentInfo();
    QCommLayerController* controller = m_pController.load();
    if (identification.empty()) {
        instruments.SetAnalyzerConnected(false);
        instruments.SetAnalyzerQueryPending(false);
        instruments.SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::NotIdentified);
        if (controller != nullptr) {
            controller->SetState(0);
        }
        AddInformationMessage(1, "Queried Analyzer ID String = NULL. ");
        return;
    }
    AddInformationMessage(1, FormatC("Queried Analyzer ID String = %s ", identification.c_str()));
    for (const _SupportedAnalyzerInfo& row : instruments.GetSupportedAnalyzers()) {
        // Empty keys are skipped, since find of an empty string matches every text.
        if (row.m_MatchKey.empty() || identification.find(row.m_MatchKey) == std::string::npos) {
            continue;
        }
        AddInformationMessage(
            1, FormatC("Matched AnalyzerID = %d;  AnalyzerDriverID = %d", row.m_AnalyzerID, row.m_DriverID));
        instruments.SetAnalyzerDriverSet(true);
        instruments.SetAnalyzerQueryPending(false);
        // Before the step is queued: its answer may come before this returns.
        instruments.SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::DriverAsked);
        {
            _EMCommandQueue entry;
            entry.m_Code = kStepAnalyzerDriver;
            entry.m_AnalyzerID = row.m_AnalyzerID;
            entry.m_DriverID = row.m_DriverID;
            CriticalSectionGuard lock(m_QueueLock);
            // Pushed directly rather than through QueueCommand; it is not a Stop, so no hold is
            // involved.
            m_Queue.push_back(entry);
        }
        SignalCommandEvent();
        if (controller != nullptr) {
            controller->SetState(2);
        }
        PostToMainFrame(CMainFrameLink::kMsgAnalyzerConnected, 0);
        return;
    }
    instruments.SetAnalyzerSetUp(CInstrumentInfo::AnalyzerSetUp::Unsupported);
    if (controller != nullptr) {
        controller->SetManualDriver(-1);
    }
    if (MainFrameExists()) {
        instruments.SetStatusText(std::string());
        PostToMainFrame(CMainFrameLink::kMsgStatusTextChanged, 0);
    }
    AddInformationMessage(1, "No matched analyzer can be found in the pool. No support for this analyzer.");
    if (controller != nullptr) {
        controller->SetState(0);
    }
}

// ---- data dispatch ----

void QCommLayer::HandleDataPacket(std::unique_ptr<QDataPacket> packet, std::stop_token stop) {
    // A null packet is ignored. With no controller, a progress packet is freed when this returns.
    if (packet == nullptr) {
        return;
    }
    switch (packet->GetTypeID()) {
    case kTypeScanProgressIndicator: {
        QCommLayerController* controller = m_pController.load();
        if (controller != nullptr) {
            std::unique_ptr<QScanProgressIndicator> progress(
                static_cast<QScanProgressIndicator*>(packet.release()));
            controller->SendScanProgressIndicator(std::move(progress), std::move(stop));
        }
        return;
    }
    case kTypeScanError: {
        const int32_t code = static_cast<const QScanError&>(*packet).GetErrorCode();
        std::string text;
        if (!FindSystemMessage(code, text)) {
            text = "Unknown scan error !";
        }
        // An unregistered code still prompts, with the fixed text.
        m_Prompts.Tell(PromptRequest{text, "ERROR  ", PromptButtons::Ok, PromptIcon::Warning},
                       std::move(stop));
        return;
    }
    default:
        DispatchDataPacket(std::move(packet));
        return;
    }
}

std::string QCommLayer::TerminatorLogLine(const QTerminator& terminator, bool stopRequested,
                                          bool workflowEnded) {
    const int32_t value = terminator.GetErrorCode();
    // Values above 10000 are logged less 100000; for example, 100007 is logged as 7.
    std::string line = FormatC("Get the terminator packet(%d). ", value > 10000 ? value - 100000 : value);
    // Checked before the failure branch, so a cancel is not reported as a failure.
    if (value == static_cast<int32_t>(RunScan::kStatusCancelled)) {
        // The Cancel at the analyser's question ends the run as a Stop does.
        return line + "The scan was stopped at the question whether to keep waiting for the analyzer.";
    }
    if (value != 0) {
        // A failure: the engine's reason when it gave one.
        line += "The scan has failed";
        // A cell-switch failure that carries no reason gets the fixed reason text.
        if (value == static_cast<int32_t>(RunScan::kStatusCellSwitchFailed) &&
            terminator.GetReason().empty()) {
            return line + ": " + RunScan::kCellSwitchFailureReason;
        }
        return terminator.GetReason().empty() ? line + "." : line + ": " + terminator.GetReason();
    }
    // The engine ends a stopped run as a finished one: the stop is the client's to know.
    if (workflowEnded) {
        return line + "The scan was ended as the connection to the scan engine was closed.";
    }
    if (stopRequested) {
        return line + "The scan was stopped.";
    }
    return line + "The scan has completed.";
}

void QCommLayer::DispatchDataPacket(std::unique_ptr<QDataPacket> packet) {
    // Every packet, unknown ones too, closes the current container and queues it; the replacement
    // is allocated before the lock is taken.
    auto next = std::make_unique<QTransportContainer>();
    {
        CriticalSectionGuard transport(m_TransportLock);
        QTransportContainer& current = *m_pCurrentTransport;
        // A null packet is switched on as type 0.
        switch (packet ? packet->GetTypeID() : 0) {
        case kTypeSpectralScan:
            current.SetSpectralScan(packet.release());
            // Only scan packets take an intake ticket; measured frequency data and terminators do
            // not.
            current.SetIntakeTicket(m_IntakeCredit.Take());
            break;
        case kTypeSpatialScan:
            current.SetSpatialScan(static_cast<QSpatialScan*>(packet.release()));
            current.SetIntakeTicket(m_IntakeCredit.Take());
            break;
        case kTypeSpectralSpatialScanComponent:
            current.SetSpectralSpatialScanComponent(
                static_cast<QSpectralSpatialScanComponent*>(packet.release()));
            current.SetIntakeTicket(m_IntakeCredit.Take());
            break;
        case kTypeMeasuredFrequencyData:
            current.SetMeasuredFrequencyData(static_cast<QMeasuredFrequencyData*>(packet.release()));
            break;
        case kTypeTerminator: {
            auto* terminator = static_cast<QTerminator*>(packet.release());
            const QCommLayerController* controller = m_pController.load();
            AddInformationMessage(
                1, TerminatorLogLine(*terminator, controller != nullptr && controller->IsStopRequested(),
                                     controller != nullptr && controller->IsWorkflowEnded()));
            current.SetTerminator(terminator);
            break;
        }
        case kTypeHandHeldProbeScan:
            current.SetHandHeldProbeScan(static_cast<QHandHeldProbeScan*>(packet.release()));
            current.SetIntakeTicket(m_IntakeCredit.Take());
            break;
        default:
            AddInformationMessage(1, "Get the unknown packet.");
            packet.reset();
            break;
        }
        m_TransportQueue.push_back(std::move(m_pCurrentTransport));
        m_pCurrentTransport = std::move(next);
    }
    // Consumers are signalled after the transport lock is released.
    m_DataEvent.Set();
}

void QCommLayer::WaitForIntakeRoom(const std::stop_token& stop) {
    // Returns when the credit is returned, when no data worker runs, or on a stop.
    m_IntakeCredit.WaitUntilReturned([this] { return GetDataWorkerCount() == 0; }, stop);
}

// Oldest first; the caller takes ownership. Returns nullptr when the queue is empty.
std::unique_ptr<QTransportContainer> QCommLayer::PopTransportContainer() {
    CriticalSectionGuard transport(m_TransportLock);
    if (m_TransportQueue.empty()) {
        return nullptr;
    }
    std::unique_ptr<QTransportContainer> oldest = std::move(m_TransportQueue.front());
    m_TransportQueue.pop_front();
    return oldest;
}

void QCommLayer::ClearTransportQueue() {
    // The dropped containers are destroyed at the end of the function, after the transport lock is
    // released.
    std::deque<std::unique_ptr<QTransportContainer>> dropped;
    {
        CriticalSectionGuard transport(m_TransportLock);
        dropped.swap(m_TransportQueue);
    }
}

std::size_t QCommLayer::GetTransportQueueLength() const {
    CriticalSectionGuard transport(m_TransportLock);
    return m_TransportQueue.size();
}

} // namespace orv

#include "analyzers/CSpectrumAnalyzer.h"

#include "analyzers/CBB60Connection.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CTekRSAConnection.h"
#include "analyzers/CVisaConnection.h"
#include "analyzers/InstrumentReply.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <optional>

namespace orv {

namespace {

using namespace visa;

void Log(const std::string& text) {
    AddInformationMessage(1, text);
}

// The first line of a reply, without its line end.
std::string FirstLine(std::string_view text) {
    if (const size_t end = text.find('\n'); end != std::string_view::npos) {
        text = text.substr(0, end);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Whether a command holds the instrument's later replies until its operations have ended ("*WAI",
// in any case).
bool HoldsRepliesForTheSweep(std::string_view command) {
    static constexpr std::string_view kWait = "*WAI";
    return std::search(command.begin(), command.end(), kWait.begin(), kWait.end(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           }) != command.end();
}

// Line feeds and double quotes trimmed from both ends.
std::string TrimModeReply(std::string_view text) {
    auto trimmed = [](char c) { return c == '\n' || c == '"' || c == '\r'; };
    while (!text.empty() && trimmed(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && trimmed(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

bool CSpectrumAnalyzer::CanCallVisa() {
    if (m_vi.IsComplete() && m_session != kNoSession && m_session != CVisaConnection::kPlaceholderSession) {
        return true;
    }
    m_lastStatus = kErrorInvalidObject;
    TellFailure("Spectrum analyzer: no VISA session for the operation.");
    return false;
}

void CSpectrumAnalyzer::TellFailure(const std::string& line) {
    Log(line);
    FollowSession();
    // Once the instrument is lost, that is why every later step fails.
    m_failureReason = m_step->lossLine.empty() ? line : m_step->lossLine;
}

void CSpectrumAnalyzer::TellLoss(const std::string& what) {
    FollowSession();
    const std::string line = m_step->Lose(what);
    if (!line.empty()) {
        TellFailure(line);
    }
}

std::stop_token CSpectrumAnalyzer::ScanStopToken() const {
    return m_scanSetup != nullptr ? m_scanSetup->GetScanStopToken() : std::stop_token();
}

void CSpectrumAnalyzer::FollowSession() {
    m_step->Follow(m_session);
}

bool CSpectrumAnalyzer::IsInStepMarkerReply(std::string_view line) {
    // "<identity>;<register>": no single query of a driver is answered so.
    line = TrimBlanks(line);
    const size_t semicolon = line.rfind(';');
    if (semicolon == std::string_view::npos || semicolon == 0 ||
        line.substr(0, semicolon).find(',') == std::string_view::npos) {
        return false;
    }
    return ParseWholeNumberReply(line.substr(semicolon + 1), 0, 255).has_value();
}

Status CSpectrumAnalyzer::WriteCommand(const std::string& command) {
    if (!CanCallVisa()) {
        return m_lastStatus;
    }
    if (!BringInStep()) {
        m_lastStatus = m_step->connectionClosed ? kErrorConnectionLost : kErrorTimeout;
        return m_lastStatus;
    }
    if (command.find('?') != std::string::npos) {
        m_step->lastQuery = FirstLine(command);
    }
    m_lastStatus = m_vi.viPrintf(m_session, "%s", command.c_str());
    if (m_lastStatus < 0) {
        const Status failed = m_lastStatus;
        ReadFailed(failed);
        if (!m_step->connectionClosed) {
            TellFailure(FormatC("Spectrum analyzer: sending '%s' failed (VISA status %ld).",
                                FirstLine(command).c_str(), static_cast<long>(failed)));
        }
        return failed;
    }
    if (HoldsRepliesForTheSweep(command)) {
        m_step->awaitingSweep = true;
        m_step->sweepEndSent = false;
    }
    return m_lastStatus;
}

void CSpectrumAnalyzer::SetLastSweepTimeMs(int64_t ms) {
    if (ms > kLongestSweepMs) {
        if (ms != m_toldLongestSweepMs) {
            m_toldLongestSweepMs = ms;
            Log(FormatC(kSweepTimeBoundedLogFormat, static_cast<long long>(ms),
                        static_cast<long long>(kLongestSweepMs / 1000)));
        }
        ms = kLongestSweepMs;
    }
    m_lastSweepTimeMs = std::max<int64_t>(ms, 0);
}

std::string CSpectrumAnalyzer::WaitingForOwedReplyText(int64_t boundMs) {
    return FormatC(kWaitingForOwedReplyAtMostFormat, kWaitingForOwedReplyText,
                   static_cast<long long>((std::max<int64_t>(boundMs, 0) + 999) / 1000));
}

int64_t CSpectrumAnalyzer::SweepWaitBoundMs(int64_t sessionTimeoutMs) const {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max() / 4;
    return std::min(m_lastSweepTimeMs, kMost) +
           int64_t{kTimeoutsBeforeAsking} *
               std::clamp<int64_t>(sessionTimeoutMs, 1, kMost / kTimeoutsBeforeAsking);
}

void CSpectrumAnalyzer::ConnectionClosed() {
    FollowSession();
    uint16_t state = kConnectionClosedByPeer;
    if (m_vi.viGetAttribute == nullptr || m_vi.viGetAttribute(m_session, kAttrConnectionClosed, &state) < 0) {
        state = kConnectionClosedByPeer;
    }
    if (m_step->MarkConnectionClosed(state == kConnectionReset)) {
        TellLoss(FormatC(m_step->ClosedFormat(), m_step->lastQuery.c_str()));
    }
}

bool CSpectrumAnalyzer::IsClosedConnection(Status status) {
    if (status != kErrorConnectionLost) {
        return false;
    }
    ConnectionClosed();
    return true;
}

void CSpectrumAnalyzer::LookForClosedConnection() {
    if (!m_vi.IsComplete() || m_session == kNoSession || m_session == CVisaConnection::kPlaceholderSession) {
        return;
    }
    FollowSession();
    if (m_step->connectionClosed) {
        return;
    }
    uint16_t closed = kConnectionOpen;
    if (m_vi.viGetAttribute(m_session, kAttrConnectionClosed, &closed) >= 0 && closed != kConnectionOpen) {
        ConnectionClosed();
    }
}

void CSpectrumAnalyzer::ReadSucceeded() {
    FollowSession();
    // Every command waits for the session to be in step: a reply read whole since then is the one
    // owed.
    m_step->outOfStep = false;
    m_step->failedReadsInRow = 0;
    // The instrument answers only once its operations have ended.
    m_step->awaitingSweep = false;
    m_step->sweepEndSent = false;
}

void CSpectrumAnalyzer::ReadFailed(Status status) {
    if (IsClosedConnection(status)) {
        return;
    }
    // The reply may still come: the next exchange waits for it as long as the driver's work may take.
    OweReply(OwedReplyBoundMs());
    // A read given up for the scan's stop says nothing of the instrument; the sweep it waited for is
    // ended at once.
    if (ScanStopToken().stop_requested()) {
        EndSweepLeftRunning();
    } else if (status != kSuccessMaxCount) {
        ++m_step->failedReadsInRow;
    }
}

void CSpectrumAnalyzer::TellFailedRead(Status status) {
    if (m_step->connectionClosed || ScanStopToken().stop_requested()) {
        // Told already: the close, or the stop that ended the read.
        return;
    }
    if (status == kErrorTimeout) {
        TellFailure(
            FormatC("Spectrum analyzer: the reply to '%s' did not come in time.", m_step->lastQuery.c_str()));
    } else {
        TellFailure(FormatC("Spectrum analyzer: reading the reply to '%s' failed (VISA status %ld).",
                            m_step->lastQuery.c_str(), static_cast<long>(status)));
    }
}

void CSpectrumAnalyzer::RefuseReply(std::string_view reply) {
    m_queryValid = 0;
    FollowSession();
    m_step->outOfStep = true;
    TellFailure(FormatC("Spectrum analyzer: the reply '%s' to '%s' is no usable value.",
                        FirstLine(reply.substr(0, 64)).c_str(), m_step->lastQuery.c_str()));
}

void CSpectrumAnalyzer::OweReply(int64_t boundMs) {
    FollowSession();
    m_step->outOfStep = true;
    m_step->owedBoundMs = std::max(m_step->owedBoundMs, boundMs);
}

bool CSpectrumAnalyzer::IsSweepLeftRunning() {
    if (!m_vi.IsComplete() || m_session == kNoSession || m_session == CVisaConnection::kPlaceholderSession) {
        return false;
    }
    FollowSession();
    return m_step->awaitingSweep && !m_step->sweepEndSent && !m_step->connectionClosed &&
           !m_step->notAnswering;
}

bool CSpectrumAnalyzer::AbortSweep() {
    if (const char* abort = SweepAbortCommand()) {
        const Status aborted = m_vi.viPrintf(m_session, "%s", abort);
        if (aborted >= 0) {
            Log(kSweepAbortedLogLine);
            return true;
        }
        if (!IsClosedConnection(aborted)) {
            Log(FormatC(
                kSweepNotEndedLogFormat,
                FormatC("sending its abort failed, VISA status %ld", static_cast<long>(aborted)).c_str()));
        }
        return false;
    }
    // No abort in the command set: the transport's device clear, where the VISA library has one (a
    // raw socket has none).
    const Status cleared = m_vi.viClear != nullptr ? m_vi.viClear(m_session) : kErrorUnsupportedOperation;
    if (cleared >= 0) {
        Log(kSweepClearedLogLine);
        return true;
    }
    if (!IsClosedConnection(cleared)) {
        Log(FormatC(kSweepNotEndedLogFormat,
                    FormatC("no abort, and no device clear on this connection, VISA status %ld",
                            static_cast<long>(cleared))
                        .c_str()));
    }
    return false;
}

void CSpectrumAnalyzer::EndSweepLeftRunning() {
    if (!IsSweepLeftRunning()) {
        return;
    }
    // Tried once per sweep: a second try would say nothing new, and the reply stays owed either way.
    FollowSession();
    m_step->sweepEndSent = true;
    // The reply the sweep held is owed either way: once ended, it comes at once and the next exchange
    // drops it before anything else; else that exchange waits for it within the sweep's bound.
    OweReply(OwedReplyBoundMs());
    AbortSweep();
}

bool CSpectrumAnalyzer::BringInStep() {
    FollowSession();
    // A closed connection is never written to: the loss is told, and the connection made again. A step
    // refused so fails for that loss.
    if (m_step->notAnswering || m_step->connectionClosed) {
        if (!m_step->lossLine.empty()) {
            KeepFailureReason(m_step->lossLine);
        }
        return false;
    }
    if (!m_step->outOfStep) {
        return true;
    }
    const std::stop_token stop = ScanStopToken();
    const Clock::TimePoint start = ClockNow();
    const SlicedReads sliced(*this);
    const int64_t bound = std::max(
        {m_step->owedBoundMs, kMinimumInStepBoundMs, int64_t{sliced.SessionTimeout().value_or(0)} * 4});
    if (!m_step->markerOwed) {
        m_vi.viFlush(m_session, kFlushReadBuffer);
        // A sweep a Stop left running and nobody ended yet is ended, not waited out: the next run
        // starts at once.
        EndSweepLeftRunning();
        if (m_step->connectionClosed) {
            return false;
        }
        const Status written = m_vi.viPrintf(m_session, "%s", kInStepMarker);
        if (IsClosedConnection(written)) {
            return false;
        }
        if (written < 0) {
            m_step->notAnswering = true;
            TellLoss("the instrument cannot be written to");
            return false;
        }
        m_step->markerOwed = true;
    }
    // The bound counts the reads that waited a whole slice as well as the clock, so that it holds
    // however the clock runs; the replies dropped meanwhile are bounded in number.
    const uint32_t slice = sliced.Slice();
    int64_t waitedMs = 0;
    // Lines are cut here, whatever ends a read: a session whose termination character is off (a
    // block read) still shows where each reply ends.
    std::string pending;
    bool toldWaiting = false;
    for (int64_t dropped = 0; dropped < kMostDroppedReplies; ++dropped) {
        std::string piece;
        const Status status = ReadRawReply(kReplyBufferSize, piece);
        if (status == kErrorTimeout) {
            waitedMs += slice;
            // The reply owed has not come at once: the instrument is still busy with what a Stop left
            // it doing (a long sweep), and the user is told what the wait is for while it lasts.
            if (!toldWaiting) {
                toldWaiting = true;
                Log(FormatC(kWaitingForOwedReplyLogFormat, static_cast<long long>(bound / 1000),
                            m_step->lastQuery.c_str()));
                if (m_scanSetup != nullptr) {
                    // How long at most: a wait with no end in sight is one the user cannot plan for.
                    m_scanSetup->TellWaiting(WaitingForOwedReplyText(bound));
                }
            }
        }
        pending += piece;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const bool marker = IsInStepMarkerReply(std::string_view(pending).substr(0, end));
            pending.erase(0, end + 1);
            if (marker) {
                m_step->markerOwed = false;
                m_step->outOfStep = false;
                m_step->owedBoundMs = 0;
                m_step->awaitingSweep = false;
                m_step->sweepEndSent = false;
                return true;
            }
        }
        if (pending.size() > kReplyBufferSize) {
            pending.erase(0, pending.size() - kReplyBufferSize);
        }
        if (IsClosedConnection(status)) {
            return false;
        }
        if (status < 0 && status != kErrorTimeout) {
            break;
        }
        if (stop.stop_requested()) {
            // Not a lost instrument: the next exchange goes on waiting for the marker's reply.
            TellFailure(
                FormatC("Spectrum analyzer: the reply to '%s' has not come; no command is sent before it.",
                        m_step->lastQuery.c_str()));
            return false;
        }
        if (ElapsedMilliseconds(start) >= bound || waitedMs >= bound) {
            break;
        }
    }
    m_step->notAnswering = true;
    TellLoss(FormatC("the instrument did not answer within %lld ms after '%s'", static_cast<long long>(bound),
                     m_step->lastQuery.c_str()));
    return false;
}

CSpectrumAnalyzer::KeptSessionTimeout::KeptSessionTimeout(CSpectrumAnalyzer& analyzer)
    : m_analyzer(analyzer) {
    uint32_t timeout = 0;
    if (m_analyzer.m_vi.viGetAttribute(m_analyzer.m_session, kAttrTimeoutValue, &timeout) >= 0) {
        m_kept = timeout;
    }
}

void CSpectrumAnalyzer::KeptSessionTimeout::Set(uint32_t ms) {
    m_analyzer.m_vi.viSetAttribute(m_analyzer.m_session, kAttrTimeoutValue, ms);
    m_changed = true;
}

void CSpectrumAnalyzer::KeptSessionTimeout::Restore() {
    if (m_changed && m_kept) {
        m_analyzer.m_vi.viSetAttribute(m_analyzer.m_session, kAttrTimeoutValue, *m_kept);
    }
    m_changed = false;
}

CSpectrumAnalyzer::SlicedReads::SlicedReads(CSpectrumAnalyzer& analyzer)
    : m_analyzer(analyzer), m_timeout(analyzer) {
    ++m_analyzer.m_slicedReads;
    if (m_timeout.Kept()) {
        m_timeout.Set(Slice());
    }
}

CSpectrumAnalyzer::SlicedReads::~SlicedReads() {
    m_timeout.Restore();
    --m_analyzer.m_slicedReads;
}

Status CSpectrumAnalyzer::ReadRawReply(uint32_t count, std::string& reply) {
    count = std::min<uint32_t>(count, kReplyBufferSize);
    uint32_t returned = 0;
    auto* const buffer = reinterpret_cast<unsigned char*>(m_replyBuffer.data());
    // Behind "*WAI" the reply comes at the sweep's end: waited for by the sweep's rule, unless an
    // enclosing loop (a poll, bringing the session in step) judges its own bound.
    const Status status = IsAwaitingSweep() && m_slicedReads == 0
                              ? AwaitSweepReply(buffer, count, returned)
                              : ReadWithinTimeout(buffer, count, returned);
    reply.assign(m_replyBuffer.data(), returned);
    return status;
}

Status CSpectrumAnalyzer::ReadWithinTimeout(unsigned char* buffer, uint32_t count, uint32_t& received) {
    received = 0;
    const auto readOnce = [&] {
        uint32_t got = 0;
        const Status status = m_vi.viRead(m_session, buffer, count, &got);
        received = std::min(got, count);
        IsClosedConnection(status);
        return status;
    };
    // Cut already by an enclosing read (the nested reads of a block or a drop take no token).
    if (m_slicedReads > 0) {
        return readOnce();
    }
    const std::stop_token stop = ScanStopToken();
    if (!stop.stop_possible()) {
        // Nothing to cut the wait short for: one read, no attribute set.
        return readOnce();
    }
    const Clock::TimePoint start = ClockNow();
    const SlicedReads sliced(*this);
    const int64_t boundMs = sliced.SessionTimeout().value_or(sliced.Slice());
    int64_t waitedMs = 0;
    while (true) {
        // A read that times out returns what came so far; the next one goes on with the same reply.
        uint32_t got = 0;
        const Status status = m_vi.viRead(m_session, buffer + received, count - received, &got);
        received += std::min(got, count - received);
        if (status != kErrorTimeout) {
            IsClosedConnection(status);
            return status;
        }
        if (stop.stop_requested()) {
            TellFailure(
                FormatC("Spectrum analyzer: reading the reply to '%s' was stopped; the reply is still owed.",
                        m_step->lastQuery.c_str()));
            return kErrorTimeout;
        }
        waitedMs += sliced.Slice();
        if (received == count || std::max(ElapsedMilliseconds(start), waitedMs) >= boundMs) {
            return kErrorTimeout;
        }
    }
}

bool CSpectrumAnalyzer::DropRestOfLine() {
    const Status kept = m_lastStatus;
    std::string rest;
    Status status = kSuccessMaxCount;
    for (size_t dropped = 0; status == kSuccessMaxCount && dropped < kMostDroppedReplies; ++dropped) {
        status = ReadRawReply(kReplyBufferSize, rest);
    }
    m_lastStatus = kept;
    return status >= 0 && status != kSuccessMaxCount;
}

std::string CSpectrumAnalyzer::ReadReply(uint32_t count, bool timeoutIsFailure) {
    if (!CanCallVisa()) {
        return {};
    }
    std::string reply;
    // A reply awaited behind a sweep tells its own failure (given up, or the read's status).
    const bool awaited = IsAwaitingSweep() && m_slicedReads == 0;
    m_lastStatus = ReadRawReply(count, reply);
    // A reply longer than asked for: the caller has its beginning, and its rest is dropped here (or,
    // when its end does not come, before the next exchange).
    const bool whole = m_lastStatus >= 0 && (m_lastStatus != kSuccessMaxCount || DropRestOfLine());
    if (whole) {
        ReadSucceeded();
    } else if (m_lastStatus == kErrorTimeout && !timeoutIsFailure) {
        OweReply(OwedReplyBoundMs());
    } else {
        ReadFailed(m_lastStatus);
        if (!awaited) {
            TellFailedRead(m_lastStatus);
        }
    }
    return reply;
}

template <typename Number, typename Parse>
bool CSpectrumAnalyzer::ReadParsedReply(Number& value, bool timeoutIsFailure, const Parse& parse) {
    const std::string reply = ReadReply(kReplyBufferSize, timeoutIsFailure);
    if (m_lastStatus < 0 || m_lastStatus == kSuccessMaxCount) {
        return false;
    }
    const std::optional<Number> number = parse(reply);
    if (!number) {
        RefuseReply(reply);
        m_lastStatus = kErrorInvalidFormat;
        return false;
    }
    value = *number;
    return true;
}

bool CSpectrumAnalyzer::ReadNumberReply(double& value) {
    return ReadParsedReply(value, true, [](std::string_view reply) { return ParseNumberReply(reply); });
}

bool CSpectrumAnalyzer::ReadWholeNumberReply(int64_t& value, int64_t low, int64_t high,
                                             bool timeoutIsFailure) {
    return ReadParsedReply(value, timeoutIsFailure, [low, high](std::string_view reply) {
        return ParseWholeNumberReply(reply, low, high);
    });
}

bool CSpectrumAnalyzer::ReadIntReply(int32_t& value, bool timeoutIsFailure) {
    int64_t number = 0;
    if (!ReadWholeNumberReply(number, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), timeoutIsFailure)) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

bool CSpectrumAnalyzer::ReadWholeNumberReplyWithin(uint32_t timeoutMs, int64_t& value, int64_t low,
                                                   int64_t high) {
    if (m_visaConnection != nullptr) {
        m_visaConnection->SetTimeout(
            static_cast<int32_t>(std::min<uint32_t>(timeoutMs, std::numeric_limits<int32_t>::max())));
    }
    const bool read = ReadWholeNumberReply(value, low, high);
    const Status status = m_lastStatus;
    if (m_visaConnection != nullptr) {
        m_visaConnection->SetTimeout(0);
    }
    m_lastStatus = status;
    return read;
}

bool CSpectrumAnalyzer::QueryErrorCode(const std::string& query, int32_t& code) {
    return WriteCommand(query) >= 0 && ReadErrorCodeReply(code);
}

bool CSpectrumAnalyzer::ReadErrorCodeReply(int32_t& code) {
    return ReadParsedReply(code, true, [](std::string_view reply) { return ParseErrorReply(reply); });
}

void CSpectrumAnalyzer::FlushBuffers() {
    if (!CanCallVisa()) {
        return;
    }
    m_lastStatus = m_vi.viFlush(m_session, kFlushReadBuffer);
    const Status written = m_vi.viFlush(m_session, kFlushWriteBuffer);
    if (m_lastStatus >= 0) {
        m_lastStatus = written;
    }
}

bool CSpectrumAnalyzer::FindVisaConnection(CSAConnection* connection, int32_t driverID) {
    auto* visaConnection = dynamic_cast<CVisaConnection*>(connection);
    m_visaConnection = visaConnection;
    m_bb60Connection = dynamic_cast<CBB60Connection*>(connection);
    m_tekConnection = dynamic_cast<CTekRSAConnection*>(connection);
    if (visaConnection == nullptr) {
        // The device-library connections need no VISA resource.
        if (m_bb60Connection != nullptr) {
            m_deviceHandle = m_bb60Connection->GetDeviceHandle();
        }
        return true;
    }
    m_session = visaConnection->GetSession();
    m_vi = visaConnection->GetEntryPoints();
    m_step = visaConnection->GetSessionStep();
    // Every row of this driver: one driver may serve several models.
    std::vector<std::string> keys;
    const std::vector<_SupportedAnalyzerInfo> table = GetInstrumentInfo().GetSupportedAnalyzers();
    for (const _SupportedAnalyzerInfo& row : table) {
        if (row.m_DriverID == driverID) {
            keys.push_back(row.m_MatchKey);
        }
    }
    if (keys.empty() && !table.empty()) {
        keys.push_back(table.back().m_MatchKey);
    }
    if (keys.empty()) {
        return false;
    }
    auto matches = [&keys](const std::string& identity) {
        return std::any_of(keys.begin(), keys.end(), [&identity](const std::string& key) {
            return identity.find(key) != std::string::npos;
        });
    };
    if (matches(QueryIdentity())) {
        return true;
    }
    if (ScanStopToken().stop_requested()) {
        // Stopped, not another instrument: the session keeps the reply it owes, and no other
        // resource is opened meanwhile.
        TellFailure("Spectrum analyzer: the identity check was stopped.");
        return false;
    }
    const std::string& key = keys.front();
    Log(FormatC("Looking for VISA connection to '%s' Spectrum Analyzer ", key.c_str()));
    for (const std::string& resource : visaConnection->GetDetectedResources()) {
        if (!visaConnection->SetupConnection(resource)) {
            continue;
        }
        m_session = visaConnection->GetSession();
        const std::string reply = QueryIdentity();
        if (matches(reply)) {
            return true;
        }
        Log(FormatC("'%s' not on VISA connection id: '%s'", key.c_str(), resource.c_str()));
        Log(FormatC("VISA connection id: '%s' connects to '%s'", resource.c_str(), reply.c_str()));
    }
    Log(FormatC("Failed to find VISA connection to '%s'", key.c_str()));
    return false;
}

std::string CSpectrumAnalyzer::QueryIdentity() {
    if (m_session == CVisaConnection::kPlaceholderSession) {
        m_lastReply = "Null,Null,Null,Null";
        return m_lastReply;
    }
    m_lastReply.clear();
    if (WriteCommand("*IDN?\n") < 0) {
        m_queryValid = 0;
        return m_lastReply;
    }
    const std::string reply = ReadReply(kReplyBufferSize);
    if (m_lastStatus < 0 || m_lastStatus == kSuccessMaxCount) {
        m_queryValid = 0;
        return m_lastReply;
    }
    m_lastReply = FirstLine(reply);
    return m_lastReply;
}

bool CSpectrumAnalyzer::OpenConnection(const std::string& text) {
    Log("Start to open connection to the general module of spectrum analyzer.");
    std::string resource;
    if (text.find("GPIB") != std::string::npos) {
        resource = "GPIB0::18::INSTR";
    } else if (text.find("USB") != std::string::npos) {
        resource = "UsbDevice1";
    } else if (text.find("TCP") != std::string::npos || text.find("ASRL") != std::string::npos) {
        resource = text;
    } else {
        return false;
    }
    const bool haveEntryPoints = m_vi.IsComplete();
    if (haveEntryPoints && m_resourceManager == kNoSession) {
        // A session to open through: without one the open could never succeed.
        m_lastStatus = m_vi.viOpenDefaultRM(&m_resourceManager);
        if (m_lastStatus < 0) {
            m_resourceManager = kNoSession;
        }
    }
    if (!haveEntryPoints) {
        m_lastStatus = kErrorInvalidObject;
    } else if (m_resourceManager != kNoSession) {
        m_lastStatus = m_vi.viOpen(m_resourceManager, resource.c_str(), 0, 0, &m_session);
        if (m_lastStatus >= 0) {
            m_lastStatus = m_vi.viSetAttribute(m_session, kAttrReadBufferMode, 1);
        }
    }
    if (m_lastStatus < 0) {
        Log("Failed in opening connection to the general module of spectrum analyzer.");
        return false;
    }
    Log("Completed in opening connection to the general module of spectrum analyzer.");
    return true;
}

bool CSpectrumAnalyzer::CheckStatus() {
    m_errorFlag = 0;
    if (WriteCommand("ERR?\n") < 0) {
        m_queryValid = 0;
        return false;
    }
    int32_t errors = 0;
    if (!ReadIntReply(errors)) {
        m_queryValid = 0;
        return false;
    }
    if (errors > 0) {
        m_errorFlag = 1;
    }
    return true;
}

const float* CSpectrumAnalyzer::KeepPreviousTrace(int32_t count) {
    m_queryValid = 0;
    if (m_traceA.empty()) {
        return nullptr;
    }
    const auto wanted = static_cast<size_t>(std::clamp(count, 0, kMaxTracePoints));
    if (m_traceA.size() < wanted) {
        m_traceA.resize(wanted, 0.0f);
    }
    return m_traceA.data();
}

int64_t CSpectrumAnalyzer::GetActiveProbeCellCount() {
    if (m_scanSetup == nullptr) {
        return 0;
    }
    const int64_t rows = m_scanSetup->GetGridRows();
    const int64_t columns = m_scanSetup->GetGridColumns();
    if (rows <= 0 || columns <= 0) {
        return 0;
    }
    // Only cells the table holds are counted, however large the grid claims to be.
    const std::vector<uint8_t> cells = m_scanSetup->GetActiveCells();
    const size_t counted =
        static_cast<size_t>(std::min<int64_t>(rows * columns, static_cast<int64_t>(cells.size())));
    return std::count_if(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(counted),
                         [](uint8_t cell) { return cell != 0; });
}

void CSpectrumAnalyzer::TestSweepPoints() {
    for (int32_t count = 1; count <= 1217; count += 2) {
        SetSweepPoints(count);
        ClockSleep(std::chrono::milliseconds(200));
    }
}

bool CSpectrumAnalyzer::QueryGatedSweep() {
    if (WriteCommand(":SWE:EGAT?;\n") < 0) {
        m_queryValid = 0;
        return false;
    }
    if (m_visaConnection != nullptr) {
        m_visaConnection->SetTimeout(3000);
    }
    double value = 0.0;
    const bool read = ReadNumberReply(value);
    const Status status = m_lastStatus;
    if (m_visaConnection != nullptr) {
        m_visaConnection->SetTimeout(0);
    }
    m_lastStatus = status;
    if (!read) {
        m_queryValid = 0;
        return false;
    }
    return value == 1.0;
}

Status CSpectrumAnalyzer::Initiate() {
    if (WriteCommand(":INIT;\n") < 0) {
        m_commandValid = 0;
    }
    return m_lastStatus;
}

std::string CSpectrumAnalyzer::QueryInstrumentMode() {
    m_lastReply.clear();
    if (WriteCommand("INST?\n") < 0) {
        m_queryValid = 0;
        return m_lastReply;
    }
    const std::string reply = ReadReply(kReplyBufferSize);
    if (m_lastStatus < 0 || m_lastStatus == kSuccessMaxCount) {
        m_queryValid = 0;
        return m_lastReply;
    }
    m_lastReply = TrimModeReply(reply);
    return m_lastReply;
}

std::string CSpectrumAnalyzer::ReadReplyWithin(uint32_t timeoutMs) {
    if (m_visaConnection != nullptr) {
        m_visaConnection->SetTimeout(timeoutMs);
    }
    std::string reply = ReadReply(128);
    const Status status = m_lastStatus;
    if (m_visaConnection != nullptr) {
        m_visaConnection->SetTimeout(0);
    }
    m_lastStatus = status;
    return reply;
}

std::optional<std::string> CSpectrumAnalyzer::QueryRbwFilterType() {
    if (QueryInstrumentMode().find("SA") == std::string::npos) {
        return std::nullopt;
    }
    if (WriteCommand(":SENS:BAND:RES:TYPE?;\n") < 0) {
        return std::nullopt;
    }
    std::string reply = ReadReplyWithin(3000);
    if (m_lastStatus < 0 || m_lastStatus == kSuccessMaxCount) {
        return std::nullopt;
    }
    return reply;
}

void CSpectrumAnalyzer::ReadRbwFilterType() {
    m_rbwFilterTypeKnown = 0;
    m_rbwFilterType = kRbwFilterTypeCommand;
    const std::optional<std::string> reply = QueryRbwFilterType();
    if (!reply) {
        return;
    }
    m_rbwFilterTypeKnown = 1;
    m_rbwFilterType += *reply;
    Log("BAND:TYPE " + *reply);
}

void CSpectrumAnalyzer::RestoreRbwFilterType() {
    if (m_rbwFilterTypeKnown != 0) {
        // The reply read back is sent as data.
        if (WriteCommand(m_rbwFilterType) < 0) {
            m_commandValid = 0;
        }
    }
}

void CSpectrumAnalyzer::WaitForOperationComplete() {
    if (WriteCommand("*WAI\n") < 0) {
        m_commandValid = 0;
    }
}

void CSpectrumAnalyzer::WaitForCompletion() {
    WaitForOperationComplete();
}

bool CSpectrumAnalyzer::WaitForOpc(int32_t timeoutSeconds) {
    // The instrument answers the "*OPC?" once, when it is done.
    PollRule rule;
    rule.pause = std::chrono::milliseconds(50);
    rule.pauseFirst = true;
    rule.boundMs = int64_t{timeoutSeconds} * 1000;
    return PollReplies("*OPC?;\n", rule).end == PollEnd::Value;
}

CSpectrumAnalyzer::PollOutcome CSpectrumAnalyzer::PollReplies(const std::string& query,
                                                              const PollRule& rule) {
    PollOutcome outcome;
    if (WriteCommand(query) < 0) {
        outcome.end = PollEnd::WriteFailed;
        return outcome;
    }
    const std::stop_token stop = ScanStopToken();
    const SlicedReads sliced(*this);
    const uint32_t slice = sliced.Slice();
    const int64_t sessionTimeout = std::max<int64_t>(sliced.SessionTimeout().value_or(slice), 1);
    int64_t boundMs =
        rule.boundInTimeouts > 0 ? int64_t{rule.boundInTimeouts} * sessionTimeout : rule.boundMs;
    if (rule.boundFollowsSweep) {
        boundMs = std::max(boundMs, SweepWaitBoundMs(sessionTimeout));
    }
    Clock::TimePoint start = ClockNow();
    int64_t waitedMs = 0;
    int32_t replies = 0;
    std::unique_ptr<OpenQuestion> keepWaitingQuestion;
    // Whether the query sent last still waits for its reply.
    bool outstanding = true;
    const auto giveUp = [&](PollEnd end) {
        if (outstanding && CanCallVisa()) {
            OweReply(boundMs);
            TellFailure(
                FormatC("Spectrum analyzer: the reply to '%s' is still owed.", FirstLine(query).c_str()));
            if (rule.boundFollowsSweep) {
                // The reply owed comes at the sweep's end, which nobody waits for now: the sweep is
                // ended at once.
                FollowSession();
                m_step->awaitingSweep = true;
                EndSweepLeftRunning();
            }
        }
        outcome.end = end;
        return outcome;
    };
    // One pause, then the bound: nullopt to go on.
    const auto pauseAndJudge = [&]() -> std::optional<PollEnd> {
        if (!ClockSleep(rule.pause, stop)) {
            return PollEnd::Stopped;
        }
        if (std::max(ElapsedMilliseconds(start), waitedMs) <= boundMs) {
            return std::nullopt;
        }
        if (!rule.askPastBound) {
            return PollEnd::PastBound;
        }
        const KeepWaiting verdict = ConfirmKeepWaiting(keepWaitingQuestion);
        if (verdict == KeepWaiting::GiveUp) {
            return stop.stop_requested() ? PollEnd::Stopped : PollEnd::PastBound;
        }
        if (verdict == KeepWaiting::Restart) {
            start = ClockNow();
            waitedMs = 0;
        }
        return std::nullopt;
    };
    while (true) {
        if (rule.pauseFirst) {
            if (const std::optional<PollEnd> end = pauseAndJudge()) {
                return giveUp(*end);
            }
        }
        if (!outstanding) {
            if (WriteCommand(query) < 0) {
                outcome.end = PollEnd::WriteFailed;
                return outcome;
            }
            outstanding = true;
        }
        int32_t reply = 0;
        if (ReadIntReply(reply, false)) {
            outcome.last = reply;
            ++replies;
            // Asked once, the instrument may answer line after line until the value; asked each
            // round, this reply was the one asked for.
            outstanding = !rule.resendEachRound;
            if (reply == rule.expected) {
                outcome.end = PollEnd::Value;
                return outcome;
            }
            if (rule.mostReplies > 0 && replies >= rule.mostReplies) {
                return giveUp(PollEnd::PastBound);
            }
        } else if (m_lastStatus == kErrorTimeout) {
            waitedMs += slice;
        } else {
            outcome.end = PollEnd::ReadFailed;
            return outcome;
        }
        if (!rule.pauseFirst) {
            if (const std::optional<PollEnd> end = pauseAndJudge()) {
                return giveUp(*end);
            }
        }
    }
}

Status CSpectrumAnalyzer::AwaitSweepReply(unsigned char* buffer, uint32_t count, uint32_t& received) {
    received = 0;
    uint16_t termEnabled = 1;
    m_vi.viGetAttribute(m_session, kAttrTermCharEnabled, &termEnabled);
    unsigned char termChar = '\n';
    m_vi.viGetAttribute(m_session, kAttrTermChar, &termChar);
    const auto endsAtTermChar = [&] {
        return termEnabled != 0 && received > 0 && buffer[received - 1] == termChar;
    };
    const auto giveUp = [this] {
        TellFailure(
            FormatC("Spectrum analyzer: reading the reply to '%s' was given up.", m_step->lastQuery.c_str()));
        // Nobody waits for the sweep now: it is ended at once.
        EndSweepLeftRunning();
        return kErrorTimeout;
    };
    // Every time-out counts, also one that brought bytes: an instrument trickling a byte just inside
    // each time-out would otherwise hold the read for as long as the reply is long.
    const std::stop_token stop = ScanStopToken();
    const SlicedReads sliced(*this);
    const uint32_t slice = sliced.Slice();
    const int64_t askAfterMs =
        SweepWaitBoundMs(std::max<int64_t>(sliced.SessionTimeout().value_or(slice), 1));
    Clock::TimePoint start = ClockNow();
    int64_t waitedMs = 0;
    std::unique_ptr<OpenQuestion> keepWaitingQuestion;
    Status status = kSuccess;
    while (received < count) {
        uint32_t got = 0;
        status = ReadWithinTimeout(buffer + received, count - received, got);
        got = std::min(got, count - received);
        received += got;
        if (status >= 0) {
            if (status == kSuccessTermChar || (got > 0 && endsAtTermChar())) {
                return status;
            }
            continue;
        }
        if (status != kErrorTimeout) {
            TellFailedRead(status);
            return status;
        }
        if (got > 0 && endsAtTermChar()) {
            return kSuccessTermChar;
        }
        if (stop.stop_requested()) {
            return giveUp();
        }
        waitedMs += slice;
        if (std::max(ElapsedMilliseconds(start), waitedMs) < askAfterMs) {
            continue;
        }
        const KeepWaiting verdict = ConfirmKeepWaiting(keepWaitingQuestion);
        if (verdict == KeepWaiting::GiveUp) {
            return giveUp();
        }
        if (verdict == KeepWaiting::Restart) {
            start = ClockNow();
            waitedMs = 0;
        }
    }
    return status;
}

CSpectrumAnalyzer::KeepWaiting
CSpectrumAnalyzer::ConfirmKeepWaiting(std::unique_ptr<OpenQuestion>& question) {
    const std::stop_token stop = m_scanSetup != nullptr ? m_scanSetup->GetScanStopToken() : std::stop_token();
    if (stop.stop_requested()) {
        question.reset();
        return KeepWaiting::GiveUp;
    }
    if (!question) {
        PromptRequest request;
        request.text = "The Spectrum Analyzer is still scanning, click OK to keep waiting of CANCEL to "
                       "terminate the scan";
        request.caption = "Timeout";
        request.buttons = PromptButtons::OkCancel;
        request.icon = PromptIcon::Information;
        // Its Cancel is the run's Stop, and so is the Stop key pressed while it is up.
        request.stopKeyCancels = true;
        question = std::make_unique<OpenQuestion>(std::move(request), stop, PromptAnswer::Cancel);
        return KeepWaiting::Asking;
    }
    const std::optional<PromptAnswer> answer = question->Answer();
    if (!answer) {
        return KeepWaiting::Asking;
    }
    question.reset();
    if (*answer == PromptAnswer::Ok) {
        return KeepWaiting::Restart;
    }
    // The user's Cancel ends the run as their Stop does: one decision, no failure to tell.
    if (m_scanSetup != nullptr) {
        m_scanSetup->CancelForUser();
    }
    return KeepWaiting::GiveUp;
}

} // namespace orv

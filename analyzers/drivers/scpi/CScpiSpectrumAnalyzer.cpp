/*
 * Forms the SCPI base driver over a VISA session. It holds a table of command texts (m_texts);
 * each setter or reader falls back to CSpectrumAnalyzer when its text is null. Every exchange goes
 * through shared state: m_lastStatus holds the last VISA status, and m_commandValid, m_queryValid
 * and m_errorFlag mark failures for callers to read afterwards. Writes are verified through
 * CheckStatus, which subclasses override. Traces arrive as IEEE definite-length blocks read with
 * the termination character off, then decode into m_traceA, whose data pointer callers keep.
 */
#include "analyzers/drivers/scpi/CScpiSpectrumAnalyzer.h"

#include "analyzers/CVisaConnection.h"
#include "analyzers/InstrumentReply.h"
#include "analyzers/drivers/scpi/ScpiBlockData.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace orv {

using namespace visa;

namespace {

// A command as the log shows it: without its line end.
std::string TrimmedCommand(const std::string& command) {
    // Any run of trailing CR and LF characters is stripped, so "*RST;\n" logs as "*RST;".
    size_t end = command.size();
    while (end > 0 && (command[end - 1] == '\n' || command[end - 1] == '\r')) {
        --end;
    }
    return command.substr(0, end);
}

} // namespace

// Disables the termination character for the session for the life of the object, so that binary
// data containing a line feed does not end a read early.
class CScpiSpectrumAnalyzer::TermCharOff {
public:
    explicit TermCharOff(CScpiSpectrumAnalyzer& driver) : m_driver(driver) {
        // If the current setting cannot be read, m_previous stays 1, and restoring turns the
        // termination character on.
        uint16_t enabled = 1;
        if (m_driver.m_vi.viGetAttribute(m_driver.m_session, kAttrTermCharEnabled, &enabled) >= 0) {
            m_previous = enabled;
        }
        m_driver.m_vi.viSetAttribute(m_driver.m_session, kAttrTermCharEnabled, 0);
    }
    ~TermCharOff() { Restore(); }
    TermCharOff(const TermCharOff&) = delete;
    TermCharOff& operator=(const TermCharOff&) = delete;

    // The m_restored flag lets ReadRawBlock restore early without the destructor setting the
    // attribute a second time.
    void Restore() {
        if (!m_restored) {
            m_driver.m_vi.viSetAttribute(m_driver.m_session, kAttrTermCharEnabled, m_previous);
            m_restored = true;
        }
    }

private:
    CScpiSpectrumAnalyzer& m_driver;
    uint16_t m_previous = 1;
    bool m_restored = false;
};

// Worked example: 0.1 s becomes 0.1f, which is about 100.0000015 ms. The tolerance is about
// 4.8e-5, so the ceiling gives 100. A time of 0.1005 s still rounds up to 101. NaN, negative or
// overflowing times give 0.
int32_t CScpiSpectrumAnalyzer::SweepSecondsToMs(double seconds) {
    // The instrument's value is a float: what lies within its error of a whole millisecond is that
    // millisecond (0.1 s is 100 ms, not 101).
    const double ms = static_cast<double>(static_cast<float>(seconds)) * 1000.0;
    if (!std::isfinite(ms) || ms < 0.0 || ms > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    // The 1e-6 floor keeps a tolerance for times near zero, where the relative term vanishes.
    const double tolerance = std::max(ms * FLT_EPSILON * 4.0, 1e-6);
    return static_cast<int32_t>(std::ceil(ms - tolerance));
}

double CScpiSpectrumAnalyzer::AppliedRbw() const {
    return m_scanSetup != nullptr ? m_scanSetup->GetAppliedRbw() : m_requestedRbw;
}

// The write status is ignored: the flag records the request whether or not it was sent, and the
// result is always true.
bool CScpiSpectrumAnalyzer::SendInputCoupling(bool dc) {
    WriteCommand(dc ? ":INP:COUP DC;\n" : ":INP:COUP AC;\n");
    m_dcCoupled = dc ? 1 : 0;
    return true;
}

// The resource manager opens once and is reused. On failure it is reset to kNoSession, so the next
// call tries again. m_session changes only on a successful open. The final result is the status of
// setting the read buffer mode.
bool CScpiSpectrumAnalyzer::OpenSession(const std::string& resource, const char* logName) {
    if (logName != nullptr) {
        AddInformationMessage(1, FormatC("Start to open connection to spectrum analyzer::  %s", logName));
    }
    if (!m_vi.IsComplete()) {
        m_lastStatus = kErrorInvalidObject;
    } else {
        if (m_resourceManager == kNoSession) {
            m_lastStatus = m_vi.viOpenDefaultRM(&m_resourceManager);
            if (m_lastStatus < 0) {
                m_resourceManager = kNoSession;
            }
        }
        if (m_resourceManager != kNoSession) {
            Session opened = kNoSession;
            m_lastStatus = m_vi.viOpen(m_resourceManager, resource.c_str(), 0, 0, &opened);
            if (m_lastStatus >= 0) {
                m_session = opened;
            }
        }
    }
    const bool opened = m_lastStatus >= 0;
    if (logName != nullptr) {
        AddInformationMessage(1, FormatC(opened ? "Completed in opening connection to analyzer:: %s"
                                                : "Failed in opening connection to spectrum analyzer:: %s",
                                         logName));
    }
    if (!opened) {
        return false;
    }
    m_lastStatus = m_vi.viSetAttribute(m_session, kAttrReadBufferMode, 1);
    return m_lastStatus >= 0;
}

// Expects exactly 4 bytes per point, with count clamped to 0..kMaxTracePoints; for example, 1001
// points need 4004 bytes. The block is read with capacity equal to that size, so a longer
// announced block fails inside ReadRawBlock. A short one is reported here, and every failure falls
// back to KeepPreviousTrace.
const float* CScpiSpectrumAnalyzer::ReadReal32Trace(int32_t count, bool verify, float offset) {
    const auto values = static_cast<size_t>(std::clamp(count, 0, kMaxTracePoints));
    const size_t bytes = values * 4;
    m_rawBlock.resize(bytes);
    size_t length = 0;
    const bool read = ReadRawBlock(m_rawBlock.data(), bytes, length);
    if (read && length != bytes) {
        TellFailure(FormatC("Spectrum analyzer: the trace held %zu of %zu bytes.", length, bytes));
    }
    // verify decides only whether the error queue is checked; an error flag already set fails the
    // read either way.
    if (!read || length != bytes || (verify && !CheckStatus()) || m_errorFlag == 1) {
        return KeepPreviousTrace(count);
    }
    return TakeReal32Trace(m_rawBlock.data(), length, count, offset);
}

const float* CScpiSpectrumAnalyzer::TakeReal32Trace(const unsigned char* bytes, size_t byteCount,
                                                    int32_t count, float offset) {
    // The decode goes into m_decodedTrace first, so a trace with a bad value never overwrites the
    // one in m_traceA.
    const auto values = static_cast<size_t>(std::clamp(count, 0, kMaxTracePoints));
    m_decodedTrace.resize(values);
    const size_t decoded = DecodeLittleEndianSingles(bytes, byteCount, m_decodedTrace.data(), values, offset);
    if (decoded != values || !ArePossibleReadings(m_decodedTrace.data(), decoded)) {
        TellFailure("Spectrum analyzer: the trace holds a value that is no level.");
        return KeepPreviousTrace(count);
    }
    // Copied, not swapped: the trace stays where callers have it, read after read.
    m_traceA.assign(m_decodedTrace.begin(), m_decodedTrace.end());
    return m_traceA.data();
}

bool CScpiSpectrumAnalyzer::FailCommand(const std::string& why) {
    m_commandValid = 0;
    TellFailure(why);
    return false;
}

void CScpiSpectrumAnalyzer::RefuseUnread(const char* what, const char* withheld) {
    FailCommand(FormatC("Spectrum analyzer: the %s could not be read; %s.", what, withheld));
}

// Unlike SendVerified, this queries no error queue; only the write status counts.
bool CScpiSpectrumAnalyzer::SendStatusOnly(const std::string& command) {
    if (WriteCommand(command) < 0) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

// Fails on a failed CheckStatus or on m_errorFlag being 1 afterwards; CheckStatus is virtual, so a
// subclass's own error query takes part here.
bool CScpiSpectrumAnalyzer::PassesErrorCheck() {
    return CheckStatus() && m_errorFlag != 1;
}

// Only the first line of the reply is logged, cut to kMostLoggedReplyChars.
void CScpiSpectrumAnalyzer::LogFailedStatusCheck(const std::string& reply) {
    std::string firstLine = reply.substr(0, reply.find_first_of("\r\n"));
    firstLine.resize(std::min(firstLine.size(), kMostLoggedReplyChars));
    TellFailure(
        FormatC("The spectrum analyser failed a status check, with error code %s.", firstLine.c_str()));
}

// True only when the reply parses to error code 0. A nonzero code is logged as a failed status
// check; an unparsable reply sets kErrorInvalidFormat.
bool CScpiSpectrumAnalyzer::ErrorQueueIsEmpty(const std::string& query) {
    if (WriteCommand(query) < 0) {
        return false;
    }
    const std::string reply = ReadReply(kReplyBufferSize);
    if (m_lastStatus < 0) {
        return false;
    }
    // A reply longer than the buffer (its rest dropped) is judged by its code, which must end within
    // what was read.
    const bool cut = m_lastStatus == kSuccessMaxCount;
    // A cut reply with no comma may have lost part of its code, so it is not parsed at all.
    const std::optional<int32_t> code =
        cut && reply.find(',') == std::string::npos ? std::nullopt : ParseErrorReply(reply);
    if (!code) {
        RefuseReply(reply);
        m_lastStatus = kErrorInvalidFormat;
        return false;
    }
    if (*code != 0) {
        LogFailedStatusCheck(reply);
        return false;
    }
    return true;
}

bool CScpiSpectrumAnalyzer::QueryPreAmpState(const std::string& query) {
    // Zeroed first, so any failed write or read leaves the state at 0; the accepted range is 0..1
    // only.
    m_preAmpState = 0;
    int64_t state = 0;
    if (WriteCommand(query) < 0 || !ReadWholeNumberReplyWithin(kPreAmpReadTimeoutMs, state, 0, 1)) {
        return false;
    }
    m_preAmpState = static_cast<uint8_t>(state);
    return true;
}

// The error check runs only when the write succeeded; either failure clears m_commandValid.
bool CScpiSpectrumAnalyzer::SendVerified(const std::string& command) {
    if (WriteCommand(command) < 0 || !PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CScpiSpectrumAnalyzer::SendVerifiedAll(std::initializer_list<std::string> commands) {
    // The result is true only if every command passes SendVerified, tested in list order.
    return std::all_of(commands.begin(), commands.end(),
                       [this](const std::string& command) { return SendVerified(command); });
}

// The read buffer is flushed without disturbing m_lastStatus, so the caller's status from the read
// survives.
void CScpiSpectrumAnalyzer::DropRestOfReply() {
    if (!CanCallVisa()) {
        return;
    }
    const Status kept = m_lastStatus;
    m_vi.viFlush(m_session, kFlushReadBuffer);
    m_lastStatus = kept;
}

// value is zeroed at the start, so a failed query yields zero. readAgain allows one more read, and
// only after a time-out; any other read failure ends at once. Integer replies are bounded to
// Number's limits, so the cast cannot overflow. value is assigned before the error check, so a
// failed check returns false yet leaves the read number in value.
template <typename Number>
bool CScpiSpectrumAnalyzer::QueryNumber(const std::string& query, Number& value, bool readAgain) {
    m_queryValid = 1;
    value = Number{};
    if (WriteCommand(query) < 0) {
        m_queryValid = 0;
        return false;
    }
    Number read{};
    bool whole = false;
    for (int attempt = 0; attempt < (readAgain ? 2 : 1) && !whole; ++attempt) {
        if constexpr (std::is_floating_point_v<Number>) {
            whole = ReadNumberReply(read);
        } else {
            int64_t number = 0;
            whole = ReadWholeNumberReply(number, std::numeric_limits<Number>::min(),
                                         std::numeric_limits<Number>::max());
            read = static_cast<Number>(number);
        }
        if (!whole && m_lastStatus != kErrorTimeout) {
            break;
        }
    }
    if (!whole) {
        m_queryValid = 0;
        return false;
    }
    value = read;
    if (!PassesErrorCheck()) {
        m_queryValid = 0;
        return false;
    }
    return true;
}

bool CScpiSpectrumAnalyzer::QueryInt(const std::string& query, int32_t& value) {
    return QueryNumber(query, value);
}

bool CScpiSpectrumAnalyzer::QueryDouble(const std::string& query, double& value, bool readAgain) {
    return QueryNumber(query, value, readAgain);
}

bool CScpiSpectrumAnalyzer::QueryInt64(const std::string& query, int64_t& value) {
    return QueryNumber(query, value);
}

// On failure the unconverted value is returned, which QueryNumber has set to 0 unless only the
// error check failed. As an example, 2400000000 Hz read back becomes 2400 MHz.
float CScpiSpectrumAnalyzer::QueryMhz(const std::string& query, HzForm form) {
    double hz = 0.0;
    bool read = false;
    if (form == HzForm::Whole) {
        int64_t whole = 0;
        read = QueryInt64(query, whole);
        hz = static_cast<double>(whole);
    } else {
        read = QueryDouble(query, hz);
    }
    if (!read) {
        return static_cast<float>(hz);
    }
    return static_cast<float>(hz / 1000000.0);
}

// A time is accepted when seconds is not negative and either gives a positive millisecond count or
// is under 1 ms, so that 0 ms is legitimate. As an example, 3e6 s is 3e9 ms, which
// SweepSecondsToMs returns as 0, and that is rejected.
int32_t CScpiSpectrumAnalyzer::ReadSweepTimeFrom(const std::string& query, SweepTimeOnFailure onFailure) {
    double seconds = 0.0;
    if (QueryDouble(query, seconds)) {
        const int32_t ms = SweepSecondsToMs(seconds);
        if (seconds >= 0.0 && (ms > 0 || seconds * 1000.0 < 1.0)) {
            SetLastSweepTimeMs(ms);
            return ms;
        }
        // Negative, or more milliseconds than the result holds: no sweep time at all.
        m_queryValid = 0;
        TellFailure(FormatC("Spectrum analyzer: the reply to '%s' is no usable value.",
                            TrimmedCommand(query).c_str()));
        return 0;
    }
    // Here seconds is 0 unless the number was read and only the error check failed. SecondsAsRead
    // then truncates whole seconds, and Converted gives milliseconds.
    switch (onFailure) {
    case SweepTimeOnFailure::Zero:
        return 0;
    case SweepTimeOnFailure::SecondsAsRead:
        // The 1e9 bound keeps the truncation within int32_t.
        return std::fabs(seconds) < 1e9 ? static_cast<int32_t>(seconds) : 0;
    case SweepTimeOnFailure::Converted:
        return SweepSecondsToMs(seconds);
    }
    return 0;
}

bool CScpiSpectrumAnalyzer::PollUntilOne(const std::string& query, bool resendEachRound,
                                         std::chrono::milliseconds pause) {
    return PollUntilValue(query, resendEachRound, 1, pause);
}

// Each poll is bounded by m_minimumPollBoundMs, extended to follow the sweep time, with one more
// query allowed past the bound; JudgePoll turns the way it ended into the result.
bool CScpiSpectrumAnalyzer::PollUntilValue(const std::string& query, bool resendEachRound, int32_t expected,
                                           std::chrono::milliseconds pause) {
    PollRule rule;
    rule.expected = expected;
    rule.resendEachRound = resendEachRound;
    rule.pause = pause;
    rule.boundMs = m_minimumPollBoundMs;
    rule.boundFollowsSweep = true;
    rule.askPastBound = true;
    return JudgePoll(query, PollReplies(query, rule).end);
}

// Every end except Value clears m_commandValid and logs why. PastBound, and any value outside the
// enum, falls through to the last message.
bool CScpiSpectrumAnalyzer::JudgePoll(const std::string& query, PollEnd end) {
    switch (end) {
    case PollEnd::Value:
        return true;
    case PollEnd::WriteFailed:
        return FailCommand(FormatC("Spectrum analyzer: sending '%s' failed.", query.c_str()));
    case PollEnd::ReadFailed:
        return FailCommand(FormatC("Spectrum analyzer: reading the reply to '%s' failed.", query.c_str()));
    case PollEnd::Stopped:
        return FailCommand("Spectrum analyzer: waiting stopped.");
    case PollEnd::PastBound:
        break;
    }
    return FailCommand(FormatC("Spectrum analyzer: waiting for '%s' ended.", query.c_str()));
}

// The hooks ReadSucceeded and ReadFailed run on every read that this method makes, success or
// failure.
bool CScpiSpectrumAnalyzer::ReadSweepReply(unsigned char* buffer, uint32_t count, uint32_t& received) {
    received = 0;
    if (!CanCallVisa()) {
        return false;
    }
    m_lastStatus = AwaitSweepReply(buffer, count, received);
    if (m_lastStatus >= 0) {
        ReadSucceeded();
        return true;
    }
    ReadFailed(m_lastStatus);
    return false;
}

// VISA counts are 32-bit, so reads go in pieces of at most 1 GiB; a 3 GiB count takes three reads.
// On failure, received still counts the bytes that did arrive.
bool CScpiSpectrumAnalyzer::ReadRawCountUnguarded(unsigned char* buffer, size_t count, size_t& received) {
    received = 0;
    while (received < count) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(count - received, 1u << 30));
        uint32_t got = 0;
        if (!ReadSweepReply(buffer + received, chunk, got)) {
            received += std::min(got, chunk);
            return false;
        }
        received += std::min(got, chunk);
    }
    return true;
}

// Drops count + 1 bytes, including the trailing line feed, in pieces of up to 64 KiB; it stops
// early on an error or an empty read.
void CScpiSpectrumAnalyzer::DropBytes(size_t count) {
    std::vector<unsigned char> scratch(std::min<size_t>(count + 1, 65536));
    size_t left = count + 1; // the line feed after the data
    while (left > 0) {
        const auto chunk = static_cast<uint32_t>(std::min(left, scratch.size()));
        uint32_t got = 0;
        const Status status = ReadWithinTimeout(scratch.data(), chunk, got);
        left -= std::min<size_t>(got, left);
        if (status < 0 || got == 0) {
            return;
        }
    }
}

// The session time-out is shortened to kQuietMs, so a read error such as a time-out marks the line
// as quiet. At most about kMostDroppedBytes are drained, which bounds a runaway stream.
void CScpiSpectrumAnalyzer::DropUntilQuiet() {
    KeptSessionTimeout quiet(*this);
    quiet.Set(kQuietMs);
    std::vector<unsigned char> scratch(65536);
    size_t dropped = 0;
    while (dropped < kMostDroppedBytes) {
        uint32_t got = 0;
        const Status status = ReadWithinTimeout(scratch.data(), static_cast<uint32_t>(scratch.size()), got);
        dropped += got;
        // An empty read that reports the maximum count is not taken as quiet.
        if (status < 0 || (got == 0 && status != kSuccessMaxCount)) {
            break;
        }
    }
}

bool CScpiSpectrumAnalyzer::ReadRawCount(unsigned char* buffer, size_t count, size_t& received) {
    received = 0;
    if (!CanCallVisa()) {
        return false;
    }
    TermCharOff termOff(*this);
    return ReadRawCountUnguarded(buffer, count, received);
}

// Reads an IEEE 488.2 definite-length block: '#', one digit giving how many length digits follow,
// the length, the data, and a line feed. For example, "#42000" announces 2000 data bytes. A head
// or length it cannot use is drained before failing, so the next reply starts clean.
bool CScpiSpectrumAnalyzer::ReadRawBlock(unsigned char* buffer, size_t capacity, size_t& length) {
    length = 0;
    if (!CanCallVisa()) {
        return false;
    }
    TermCharOff termOff(*this);
    std::array<unsigned char, 2> head{};
    size_t got = 0;
    if (!ReadRawCountUnguarded(head.data(), head.size(), got)) {
        return false;
    }
    const int32_t digitCount = BlockLengthDigitCount(static_cast<char>(head[1]));
    // A missing '#', or a length digit of 0 (which is not a definite length), cannot be sized, so
    // everything is drained until the line is quiet.
    if (head[0] != '#' || digitCount == 0) {
        DropUntilQuiet();
        m_lastStatus = kErrorInvalidFormat;
        ReadFailed(m_lastStatus);
        TellFailure("Spectrum analyzer: the trace is not a block of known length.");
        return false;
    }
    std::array<unsigned char, 9> digits{};
    if (!ReadRawCountUnguarded(digits.data(), static_cast<size_t>(digitCount), got)) {
        return false;
    }
    size_t announced = 0;
    const std::string_view lengthText(reinterpret_cast<const char*>(digits.data()), got);
    // A length that parses but exceeds capacity is skipped exactly, with its line feed; a length
    // that does not parse at all is drained until the line is quiet.
    if (!ParseBlockLength(lengthText, capacity, announced)) {
        size_t oversized = 0;
        if (ParseBlockLength(lengthText, std::numeric_limits<size_t>::max(), oversized)) {
            DropBytes(oversized);
        } else {
            DropUntilQuiet();
        }
        m_lastStatus = kErrorInvalidFormat;
        ReadFailed(m_lastStatus);
        TellFailure("Spectrum analyzer: the trace block's length is not usable.");
        return false;
    }
    const bool whole = ReadRawCountUnguarded(buffer, announced, length);
    if (!whole) {
        return false;
    }
    // The line feed that ends the message, so that it never starts the next reply. Read with the
    // termination character back on: the session then knows the reply ended, and a flush after the
    // block does not wait a time-out for another line feed.
    termOff.Restore();
    unsigned char end = 0;
    uint32_t endGot = 0;
    // The data's status is kept, so a missing final line feed does not fail a block that was read
    // whole.
    const Status dataStatus = m_lastStatus;
    ReadWithinTimeout(&end, 1, endGot);
    m_lastStatus = dataStatus;
    return true;
}

namespace {

// Splices the number between the command's two fixed parts, so "A" + "42" + ";\n" gives "A42;\n".
std::string WithNumber(const ScpiNumberCommand& command, const std::string& number) {
    return command.before + number + command.after;
}

} // namespace

int32_t CScpiSpectrumAnalyzer::WholeDecibels(float dB) {
    // Truncates toward zero, so -10.7 becomes -10. NaN, infinities and magnitudes of 1e9 or more
    // give 0.
    return std::isfinite(dB) && std::fabs(dB) < 1e9f ? static_cast<int32_t>(dB) : 0;
}

// A failed query or an out-of-range count keeps the previous m_sweepPoints; only a valid reply
// replaces it.
int32_t CScpiSpectrumAnalyzer::ReadPointCount(const std::string& query) {
    int32_t value = 0;
    if (!QueryInt(query, value)) {
        return m_sweepPoints;
    }
    if (value < 0 || value > kMaxTracePoints) {
        m_queryValid = 0;
        TellFailure(FormatC("Spectrum analyzer: %d sweep points read back is not a usable count.",
                            static_cast<int>(value)));
        return m_sweepPoints;
    }
    m_sweepPoints = value;
    return m_sweepPoints;
}

bool CScpiSpectrumAnalyzer::SendSweepPointsWith(const ScpiNumberCommand& command, int32_t count,
                                                bool checkAfterRead) {
    // The request is stored before sending, so if the read-back fails the requested count stays.
    m_sweepPoints = count;
    if (!SendVerified(WithNumber(command, FormatC("%d", static_cast<int>(count))))) {
        return false;
    }
    ReadSweepPoints();
    // Without checkAfterRead, only the read-back's validity decides; with it, the error queue is
    // also checked after the read.
    if (!checkAfterRead) {
        return IsQueryValid();
    }
    if (!IsQueryValid() || !PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

// Each method from here on uses its m_texts entry when present and otherwise the CSpectrumAnalyzer
// behaviour. Turning auto sweep off sends nothing and succeeds.
bool CScpiSpectrumAnalyzer::SetAutoSweep(int32_t on) {
    if (m_texts.autoSweepOn == nullptr) {
        return CSpectrumAnalyzer::SetAutoSweep(on);
    }
    return on == 0 || SendVerified(m_texts.autoSweepOn);
}

bool CScpiSpectrumAnalyzer::SetSweepTimeMs(int32_t ms) {
    if (m_texts.sweepTimeMs.before == nullptr) {
        return CSpectrumAnalyzer::SetSweepTimeMs(ms);
    }
    // The last sweep time is recorded before the send, with negatives stored as 0, even if the
    // send then fails.
    SetLastSweepTimeMs(std::max<int32_t>(ms, 0));
    return SendVerified(WithNumber(m_texts.sweepTimeMs, FormatC("%d", static_cast<int>(ms))));
}

int32_t CScpiSpectrumAnalyzer::ReadSweepTime() {
    if (m_texts.sweepTimeQuery == nullptr) {
        return CSpectrumAnalyzer::ReadSweepTime();
    }
    return ReadSweepTimeFrom(m_texts.sweepTimeQuery, m_texts.sweepTimeOnFailure);
}

bool CScpiSpectrumAnalyzer::SetDetectorPositive(bool on) {
    if (m_texts.detectorPositive == nullptr) {
        return CSpectrumAnalyzer::SetDetectorPositive(on);
    }
    // Turning the positive detector off sends nothing and succeeds.
    return !on || SendVerified(m_texts.detectorPositive);
}

bool CScpiSpectrumAnalyzer::SetAttenuation(float dB) {
    if (m_texts.attenuation.before == nullptr) {
        return CSpectrumAnalyzer::SetAttenuation(dB);
    }
    return SendVerified(WithNumber(m_texts.attenuation, FormatC("%d", static_cast<int>(WholeDecibels(dB)))));
}

int32_t CScpiSpectrumAnalyzer::ReadSweepPoints() {
    if (m_texts.sweepPointsQuery == nullptr) {
        return CSpectrumAnalyzer::ReadSweepPoints();
    }
    return ReadPointCount(m_texts.sweepPointsQuery);
}

bool CScpiSpectrumAnalyzer::SetSpan(float mhz) {
    if (m_texts.span.before == nullptr) {
        return CSpectrumAnalyzer::SetSpan(mhz);
    }
    return SendVerified(WithNumber(m_texts.span, FormatC("%f", static_cast<double>(mhz))));
}

float CScpiSpectrumAnalyzer::ReadSpan() {
    return m_texts.spanQuery != nullptr ? QueryMhz(m_texts.spanQuery) : CSpectrumAnalyzer::ReadSpan();
}

float CScpiSpectrumAnalyzer::ReadResolution() {
    return m_texts.rbwQuery != nullptr ? QueryMhz(m_texts.rbwQuery) : CSpectrumAnalyzer::ReadResolution();
}

bool CScpiSpectrumAnalyzer::SetCenterFrequency(float mhz) {
    if (m_texts.center.before == nullptr) {
        return CSpectrumAnalyzer::SetCenterFrequency(mhz);
    }
    return SendVerified(WithNumber(m_texts.center, FormatC("%f", static_cast<double>(mhz))));
}

float CScpiSpectrumAnalyzer::ReadCenterFrequency() {
    return m_texts.centerQuery != nullptr ? QueryMhz(m_texts.centerQuery)
                                          : CSpectrumAnalyzer::ReadCenterFrequency();
}

bool CScpiSpectrumAnalyzer::SetReferenceLevel(float level) {
    if (m_texts.referenceLevel.before == nullptr) {
        return CSpectrumAnalyzer::SetReferenceLevel(level);
    }
    return SendVerified(WithNumber(m_texts.referenceLevel, FormatC("%f", static_cast<double>(level))));
}

float CScpiSpectrumAnalyzer::ReadReferenceLevel() {
    if (m_texts.referenceLevelQuery == nullptr) {
        return CSpectrumAnalyzer::ReadReferenceLevel();
    }
    // Returns 0 when the query fails, unless only the error check failed, in which case the read
    // level is returned.
    double level = 0.0;
    QueryDouble(m_texts.referenceLevelQuery, level);
    return static_cast<float>(level);
}

bool CScpiSpectrumAnalyzer::SetUnit(const std::string& unit) {
    if (m_texts.unit.before == nullptr) {
        return CSpectrumAnalyzer::SetUnit(unit);
    }
    return SendVerified(WithNumber(m_texts.unit, unit));
}

bool CScpiSpectrumAnalyzer::SetContinuousSweep(bool single) {
    if (m_texts.continuousOff == nullptr) {
        return CSpectrumAnalyzer::SetContinuousSweep(single);
    }
    // With single false nothing is sent and the result is true.
    return !single || SendVerified(m_texts.continuousOff);
}

bool CScpiSpectrumAnalyzer::SetMarkerCount(bool on) {
    if (m_texts.markerCountOn == nullptr) {
        return CSpectrumAnalyzer::SetMarkerCount(on);
    }
    return SendVerified(on ? m_texts.markerCountOn : m_texts.markerCountOff);
}

bool CScpiSpectrumAnalyzer::MarkPeak() {
    return m_texts.markPeak != nullptr ? SendVerified(m_texts.markPeak) : CSpectrumAnalyzer::MarkPeak();
}

float CScpiSpectrumAnalyzer::ReadMarkerFrequency(int32_t counted) {
    if (m_texts.markerQuery == nullptr) {
        return CSpectrumAnalyzer::ReadMarkerFrequency(counted);
    }
    // The counter query is used only when a count is asked for and the table has one; otherwise
    // the plain marker query is used.
    const bool byCounter = counted != 0 && m_texts.countedMarkerQuery != nullptr;
    return QueryMhz(byCounter ? m_texts.countedMarkerQuery : m_texts.markerQuery);
}

float CScpiSpectrumAnalyzer::ReadPeakAmplitude() {
    if (m_texts.peakLevelQuery == nullptr) {
        return CSpectrumAnalyzer::ReadPeakAmplitude();
    }
    double level = 0.0;
    QueryDouble(m_texts.peakLevelQuery, level);
    return static_cast<float>(level);
}

// Unlike the ZND driver, 0 points passes here. A count out of range sends nothing; a failed trace
// read falls back to KeepPreviousTrace inside ReadReal32Trace.
const float* CScpiSpectrumAnalyzer::QueryScan() {
    if (m_texts.traceQuery == nullptr) {
        return CSpectrumAnalyzer::QueryScan();
    }
    m_queryValid = 1;
    if (m_sweepPoints < 0 || m_sweepPoints > kMaxTracePoints) {
        m_queryValid = 0;
        return nullptr;
    }
    if (WriteCommand(m_texts.traceQuery) < 0) {
        m_queryValid = 0;
        return nullptr;
    }
    return ReadReal32Trace(m_sweepPoints, m_texts.traceVerified, m_texts.traceOffset);
}

} // namespace orv

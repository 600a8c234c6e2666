#pragma once

// The one interface through which the engine drives any spectrum analyser: 64 operations in slot
// order, each with a default body (most do nothing and report success), the VISA plumbing the SCPI
// drivers share, the look-up of the model's VISA resource, and the SCPI queries most drivers use
// unchanged. Drivers derive from it directly and hold no lock: one thread at a time drives them.
//
// Drivers do not throw: an operation returns true or false (or a value with the query-valid flag),
// logs its failure, and leaves the decision to its caller. No VISA call is made without a session
// (or on the placeholder session): it fails with an error status and clears the operation's flag.

#include "analyzers/AnalyzerLoss.h"
#include "analyzers/AnalyzerScanSetup.h"
#include "analyzers/SessionStep.h"
#include "platform/ui/OpenQuestion.h"
#include "platform/visa/VisaEntryPoints.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class CBB60Connection;
class CSAConnection;
class CTekRSAConnection;
class CVisaConnection;

class CSpectrumAnalyzer {
public:
    static constexpr size_t kReplyBufferSize = 2560;
    static constexpr const char* kRbwFilterTypeCommand = ":SENS:BAND:RES:TYPE ";
    // The most values a trace may have; a point count read back outside 0..this is a failed read.
    static constexpr int32_t kMaxTracePoints = 102400;
    // The longest one read waits in a loop that waits for a reply (bringing the session back in
    // step, a poll for the end of a sweep): Stop and the bound are seen between reads, not only after
    // the session's whole time-out.
    static constexpr uint32_t kInStepSliceMs = 100;
    // The shortest bound for bringing the session back in step.
    static constexpr int64_t kMinimumInStepBoundMs = 2000;
    // The most replies dropped while the session is brought back in step.
    static constexpr int64_t kMostDroppedReplies = 100000;
    // The session's time-outs a reply that waits for a sweep may take beyond the sweep itself before
    // the user is asked whether to keep waiting.
    static constexpr int32_t kTimeoutsBeforeAsking = 5;
    // The longest sweep any supported analyser can be set to (16000 s, the R&S models' longest): a
    // sweep time read back beyond it is no sweep the instrument makes (a broken reply that fits), and
    // a wait for a sweep's end takes it as this long, so that the still-scanning question always comes.
    static constexpr int64_t kLongestSweepMs = 16'000'000;
    static constexpr const char* kSweepTimeBoundedLogFormat =
        "Spectrum analyzer: a sweep time of %lld ms is longer than any supported analyzer sweeps; a sweep "
        "is waited for as one of %lld s before the analyzer counts as late.";
    // Reads failing in a row (a Stop not counted) after which the analyser counts as not answering.
    static constexpr int32_t kFailedReadsBeforeLost = 3;
    // The query whose reply cannot be mistaken for another's: the identity and the event status
    // enable register, in one message (see IsInStepMarkerReply).
    static constexpr const char* kInStepMarker = "*IDN?;*ESE?\n";
    // Ends the sweep an instrument is busy with (SCPI's root abort, which every SCPI family here
    // knows): a reply held behind the sweep's "*WAI" then comes at once.
    static constexpr const char* kSweepAbortCommand = "ABOR\n";
    static constexpr const char* kSweepAbortedLogLine =
        "Spectrum analyzer: the sweep a Stop left it busy with was ended (ABOR); its reply is read before "
        "anything else is sent.";
    static constexpr const char* kSweepClearedLogLine =
        "Spectrum analyzer: the sweep a Stop left it busy with was ended by a device clear; its reply is "
        "read before anything else is sent.";
    static constexpr const char* kSweepNotEndedLogFormat =
        "Spectrum analyzer: the sweep a Stop left it busy with could not be ended (%s); it is waited for "
        "before anything else is sent.";
    // What a wait for a reply still owed says while it lasts: the status text, and the log's line
    // (the bound in seconds and the query owed).
    static constexpr const char* kWaitingForOwedReplyText =
        "Waiting for the spectrum analyzer to end the sweep it is still busy with ......";
    static constexpr const char* kWaitingForOwedReplyAtMostFormat = "%s (at most %lld s)";
    // The status text of a wait for a reply owed, with its bound (ms) in whole seconds.
    static std::string WaitingForOwedReplyText(int64_t boundMs);
    static constexpr const char* kWaitingForOwedReplyLogFormat =
        "Spectrum analyzer: waiting up to %lld s for the sweep it is still busy with to end (the reply to "
        "'%s' is owed); nothing is sent before it.";

    CSpectrumAnalyzer() = default;
    CSpectrumAnalyzer(const CSpectrumAnalyzer&) = delete;
    CSpectrumAnalyzer& operator=(const CSpectrumAnalyzer&) = delete;

    // Slots 0-63.
    virtual ~CSpectrumAnalyzer() = default;
    virtual bool FindVisaConnection(CSAConnection* connection, int32_t driverID);
    virtual std::string QueryIdentity();
    virtual bool OpenConnection(const std::string& text);
    virtual bool CheckStatus();
    virtual std::string GetSweepMode() { return "GatedVideo"; }
    virtual bool SetDisplayOn(bool /*on*/) { return true; }
    virtual bool ResetAfterScan(int32_t /*value*/) { return true; }
    virtual bool SetupSpectrumAnalyzer() { return true; }
    virtual bool SetPreAmp(bool /*on*/) { return true; }
    virtual bool SetTrackingGeneration(bool /*on*/) { return true; }
    virtual bool SetInternalTriger(int32_t /*value*/) { return true; }
    virtual bool SetAutoSweep(int32_t /*value*/) { return true; }
    virtual bool SetSweepTimeMs(int32_t /*ms*/) { return true; }
    virtual bool SetSweepTimeFloat(float /*ms*/) { return true; }
    virtual int32_t ReadSweepTime() { return 0; }
    virtual bool SetDetectorPositive(bool /*on*/) { return true; }
    virtual bool SetAttenuation(float /*dB*/) { return true; }
    virtual bool SetSweepPoints(int32_t /*count*/) { return true; }
    virtual bool SetSpectralSweepPoints(int32_t /*count*/) { return true; }
    virtual int32_t ReadSweepPoints() { return m_sweepPoints; }
    virtual bool SetSpan(float /*mhz*/) { return true; }
    virtual float ReadSpan() { return 0.0f; }
    virtual bool SetResolution(float /*mhz*/) { return true; }
    virtual float ReadResolution() { return 0.0f; }
    virtual bool SetCenterFrequency(float /*mhz*/) { return true; }
    virtual float ReadCenterFrequency() { return 0.0f; }
    virtual bool SetReferenceLevel(float /*level*/) { return true; }
    virtual float ReadReferenceLevel() { return 0.0f; }
    virtual bool SetUnit(const std::string& /*unit*/) { return true; }
    virtual bool SetTraceFormat() { return true; }
    virtual bool SetContinuousSweep(bool /*on*/) { return true; }
    virtual bool SetMarkerCount(bool /*on*/) { return true; }
    virtual bool MarkPeak() { return true; }
    virtual float ReadMarkerFrequency(int32_t /*marker*/) { return 0.0f; }
    virtual bool SweepAndWait() { return false; }
    virtual bool TriggeredSweep() { return true; }
    // The last sweep's values (ReadSweepPoints of them), or null.
    virtual const float* QueryScan() { return nullptr; }
    virtual const float* ReadTraceDataCount(int32_t /*count*/) { return nullptr; }
    virtual float ReadPeakAmplitude() { return 0.0f; }
    virtual void WaitSettle(float /*rbw*/) {}
    virtual int32_t GetRbwTimingA(float /*rbw*/) { return 0; }
    virtual int32_t GetRbwTimingB(float /*rbw*/) { return 0; }
    virtual int32_t GetGateLength(float /*rbw*/) { return 0; }
    virtual int32_t GetGateDelay() { return 0; }
    virtual int32_t GetRbwValueA(float /*rbw*/) { return 0; }
    virtual int32_t GetRbwValueB(float /*rbw*/) { return 0; }
    virtual int32_t GetFirstProbeIndex() { return 0; }
    virtual int32_t GetCellsPerSweep(float /*rbw*/) { return 0; }
    virtual int32_t GetPointsPerCell() { return 1; }
    virtual int64_t GetActiveProbeCellCount();
    virtual void WaitForRbw(float /*rbw*/) {}
    virtual bool SetInputCoupling(bool /*dc*/) { return true; }
    virtual bool IsDcCoupled(bool& dc) {
        dc = m_dcCoupled != 0;
        return true;
    }
    virtual bool IsNarrowRbw() { return false; }
    virtual void TestSweepPoints();
    virtual bool QueryGatedSweep();
    virtual void PresetModel() {}
    virtual bool IsFrequencyAllowed(float /*rbw*/) { return true; }
    virtual visa::Status Initiate();
    virtual void ReadRbwFilterType();
    virtual void ExtraHook() {}
    virtual void WaitForOperationComplete();
    virtual void WaitForCompletion();
    // Asks the instrument which firmware generation it runs, for models whose commands differ
    // between generations; run once when the driver is made. Nothing for the other models.
    virtual void QueryFirmwareGeneration() {}

    // Helpers of the model drivers.
    bool WaitForOpc(int32_t timeoutSeconds);
    void FlushBuffers();
    std::string QueryInstrumentMode();
    void RestoreRbwFilterType();
    // The "still scanning" question of a wait that ran past its bound, called once per round past
    // it. The box is shown without holding up the wait: the caller goes on polling the instrument
    // (under the device lock, which must wait for the instrument, never for a person), and leaving
    // the wait withdraws a box still shown. Asking: no answer yet, go on; Restart: OK, the wait gets
    // a new bound and may ask again; GiveUp: Cancel (which stops the scan for the user, as Stop
    // would), or the scan's stop.
    enum class KeepWaiting { Asking, Restart, GiveUp };
    KeepWaiting ConfirmKeepWaiting(std::unique_ptr<OpenQuestion>& question);

    // The sweep time the instrument was set to or read back, in ms: what a wait for a sweep's end
    // allows for before the analyser counts as late. Bounded by kLongestSweepMs, which the log is
    // told once for each sweep time beyond it.
    void SetLastSweepTimeMs(int64_t ms);
    int64_t GetLastSweepTimeMs() const { return m_lastSweepTimeMs; }
    // How long a wait for a reply that comes at a sweep's end goes on before the "still scanning"
    // question: the sweep (SetLastSweepTimeMs) and kTimeoutsBeforeAsking of the session's time-outs.
    // Every wait of every driver for a trace, a value behind "*WAI" or an operation's completion
    // asks by this bound, never earlier: before it the analyser is not late.
    int64_t SweepWaitBoundMs(int64_t sessionTimeoutMs) const;
    // A command behind "*WAI" was sent and no reply has been read since.
    bool IsAwaitingSweep() const { return m_step->session == m_session && m_step->awaitingSweep; }
    // Ends the sweep the instrument was left busy with, once the wait for it was given up (the scan's
    // Stop, the user's Cancel): the driver's own abort (AbortSweep). Nothing is read: the reply the
    // sweep held stays owed, and the next exchange drops it as it brings the session in step, so it
    // never answers a later query. Only the thread that drives the analyser calls it (within one read
    // slice of the Stop, or as its run ends), never the window thread; nothing is sent when no sweep
    // is left running or it was ended already.
    void EndSweepLeftRunning();

    // The engine's set-up, given after binding (not owned).
    void SetScanSetup(const AnalyzerScanSetup* setup) { m_scanSetup = setup; }

    // The status flags the set-up sequence and the scan routines judge operations by.
    bool IsQueryValid() const { return m_queryValid != 0; }
    bool IsDetected() const { return m_detected != 0; }
    bool IsConnected() const { return m_connected != 0; }
    bool IsCommandValid() const { return m_commandValid != 0; }
    void SetQueryValid(bool on) { m_queryValid = on ? 1 : 0; }
    // Lost once the session could not be brought back in step within its bound, or the program's
    // own reads failed kFailedReadsBeforeLost times in a row: the connection is then made again.
    AnalyzerLoss GetLoss() const {
        if (m_step->session != m_session) {
            return AnalyzerLoss::None;
        }
        if (m_step->connectionClosed) {
            return m_step->connectionReset ? AnalyzerLoss::ConnectionReset : AnalyzerLoss::ConnectionClosed;
        }
        if (m_step->notAnswering) {
            return AnalyzerLoss::NotInStep;
        }
        return m_step->failedReadsInRow >= kFailedReadsBeforeLost ? AnalyzerLoss::FailedReads
                                                                  : AnalyzerLoss::None;
    }
    bool IsAnswering() const { return GetLoss() == AnalyzerLoss::None; }
    // Looks whether the instrument closed the connection while nothing is being read, without writing
    // or reading anything (a peer that closed shows as hang-up or end of stream, even behind bytes not
    // yet read); a closed one is then lost (GetLoss). Also while the session owes a reply: its bytes
    // stay where they are for the exchange that waits for them, and an instrument that rebooted after
    // a Stop is found before the next Scan. A VISA library that cannot tell leaves it to the
    // reachability test.
    void LookForClosedConnection();
    // Why the driver's last failed step failed, as it logged it ("Spectrum analyzer: ..."), since the
    // last ClearFailureReason: the set-up and the scan carry it with their failure to the user's box.
    const std::string& GetFailureReason() const { return m_failureReason; }
    void ClearFailureReason() { m_failureReason.clear(); }
    // A loss told to the user by the run it ended (its error box) is not told a second time.
    void MarkLossTold() {
        if (GetLoss() != AnalyzerLoss::None) {
            m_step->lossTold = true;
        }
    }
    bool IsLossTold() const { return m_step->session == m_session && m_step->lossTold; }
    // A reply is owed that no query has read yet: the next exchange first brings the session in step.
    bool IsOutOfStep() const { return m_step->outOfStep && m_step->session == m_session; }
    // Whether `line` is the reply to kInStepMarker.
    static bool IsInStepMarkerReply(std::string_view line);
    void SetCommandValid(bool on) { m_commandValid = on ? 1 : 0; }

    // How many values QueryScan gives, as last set or read back (no instrument query).
    int32_t GetSweepPointCount() const { return m_sweepPoints; }
    bool GetErrorFlag() const { return m_errorFlag != 0; }
    visa::Session GetSession() const { return m_session; }
    visa::Status GetLastStatus() const { return m_lastStatus; }
    const std::string& GetLastReplyText() const { return m_lastReply; }
    // The identity check's last query on a VISA session got no reply at all, and not for a Stop: the
    // link failed under it (a write refused by a dropped link leaves no loss behind it). A stopped
    // check says nothing of the connection, and a driver bound without a VISA session never asks.
    bool IsIdentityUnanswered() const {
        return m_visaConnection != nullptr && m_lastReply.empty() && !ScanStopToken().stop_requested();
    }
    bool IsRbwFilterTypeKnown() const { return m_rbwFilterTypeKnown != 0; }
    const std::string& GetRbwFilterTypeCommandText() const { return m_rbwFilterType; }
    double GetNarrowRbwThreshold() const { return m_narrowRbwThreshold; }
    void SetReadBackRbw(double mhz) { m_readBackRbw = mhz; }
    void SetRequestedRbw(double mhz) { m_requestedRbw = mhz; }
    // The pre-amplifier and input-coupling switches: the set-up sequence copies the set-up's wishes
    // into them just before switching, and a driver records there what it applied (and, where it
    // reads it back, the pre-amplifier value). The set-up reply reports them.
    uint8_t GetPreAmpState() const { return m_preAmpState; }
    void SetPreAmpState(uint8_t on) { m_preAmpState = on; }
    int32_t GetPreAmpReadBack() const { return m_preAmpReadBack; }
    uint8_t GetDcCoupledFlag() const { return m_dcCoupled; }
    void SetDcCoupledFlag(uint8_t dc) { m_dcCoupled = dc; }

protected:
    // True when a VISA call may be made on the instrument session; otherwise the status becomes an
    // error and the caller fails.
    bool CanCallVisa();
    // Logs why a step failed (a "Spectrum analyzer: " line) and keeps it as the failure's reason; once
    // the instrument is lost, the loss's line stays the reason (TellLoss).
    void TellFailure(const std::string& line);
    // The instrument is lost (`what` happened): told once, as the failure's reason from now on.
    void TellLoss(const std::string& what);
    // Keeps as the failure's reason a line that a driver has logged in its own words.
    void KeepFailureReason(const std::string& line) { m_failureReason = line; }
    // Every exchange with the instrument goes through the rules below: a read that ends without its
    // whole reply (time-out, Stop, Cancel, a reply that is not what was asked for) puts the session
    // out of step, and before the next command of any kind the session is brought back in step. No
    // driver reads the session by other means.

    // Writes a command as data (its '%' signs are never conversions), once the session is in step;
    // when it cannot be brought in step nothing is sent and the result is kErrorTimeout.
    visa::Status WriteCommand(const std::string& command);
    // One whole reply (to its line end) of at most `count` bytes; a read that does not bring it whole
    // puts the session out of step. `timeoutIsFailure` false: a time-out is waiting, not a failed read
    // (a poll whose instrument answers when done).
    std::string ReadReply(uint32_t count, bool timeoutIsFailure = true);
    // The reply to a query already sent, at most 128 bytes, read with `timeoutMs` as the session's
    // time-out (an instrument slow to answer a state); the default time-out is restored and the
    // read's status kept.
    std::string ReadReplyWithin(uint32_t timeoutMs);
    // The RBW filter type the instrument reports in spectrum mode (":SENS:BAND:RES:TYPE?;" read within
    // 3000 ms); none in another mode or when it could not be read.
    std::optional<std::string> QueryRbwFilterType();
    // The reply as a number (ParseNumberReply) or a whole number within [low, high]; false when the
    // read failed or the reply is none, which is logged and puts the session out of step.
    bool ReadNumberReply(double& value);
    bool ReadWholeNumberReply(int64_t& value, int64_t low, int64_t high, bool timeoutIsFailure = true);
    bool ReadIntReply(int32_t& value, bool timeoutIsFailure = true);
    // The same whole number, read with `timeoutMs` as the session's time-out (a state the instrument
    // is slow to report); the default time-out is restored and the read's status kept.
    bool ReadWholeNumberReplyWithin(uint32_t timeoutMs, int64_t& value, int64_t low, int64_t high);
    // The code of an error-queue reply ("0" or "-113,\"Undefined header\"").
    bool ReadErrorCodeReply(int32_t& code);
    // The error query sent and its code read.
    bool QueryErrorCode(const std::string& query, int32_t& code);
    // What happened to a read, for the rules: the whole reply came (a reply owed since the last write
    // has then been read), or it did not.
    void ReadSucceeded();
    void ReadFailed(visa::Status status);
    // Keeps why a read failed with `status` as the failure's reason (the query it answered), unless
    // the scan's stop or the instrument's close ended it, which tell their own.
    void TellFailedRead(visa::Status status);
    // A reply that came whole but is not an answer to the query: logged, query-valid cleared, and the
    // session taken as out of step (it may be another query's reply).
    void RefuseReply(std::string_view reply);
    // A wait that ended while the instrument still owes a reply that may take up to `boundMs` (a poll):
    // bringing the session in step waits that long for it.
    void OweReply(int64_t boundMs);
    // How long a reply still owed after a read that ended without it may take: what the driver knows
    // the instrument is busy with (a sweep it set going, behind a "*WAI"). Every read ended by the
    // scan's stop or a time-out owes its reply for this long (OweReply), not for a fixed multiple of
    // the session's time-out. 0: the session's own bound.
    virtual int64_t OwedReplyBoundMs() const { return 0; }
    // Whether a sweep the instrument was set going may still run with nobody waiting for it: for a VISA
    // session, a command behind "*WAI" (or a poll for the sweep's end) whose reply was not read.
    virtual bool IsSweepLeftRunning();
    // Ends the instrument's sweep; false when it could not be ended (the next exchange then waits for
    // it, within its bound, saying so in the status bar). A VISA driver sends its command set's abort
    // (SweepAbortCommand), or, where it has none, the transport's device clear (viClear); the drivers
    // of a maker's device library call that library's own abort.
    virtual bool AbortSweep();
    // The command set's abort of a sweep; null where the command set has none.
    virtual const char* SweepAbortCommand() const { return nullptr; }
    // The instrument closed the connection (status kErrorConnectionLost of a read or a write): the
    // analyser is lost at once, and nothing more is written or read on the session.
    void ConnectionClosed();
    // True, and the analyser lost, when `status` says the connection was closed.
    bool IsClosedConnection(visa::Status status);
    // Brings the session back in step: what has arrived is dropped, the marker query is sent (unless
    // one is already on its way) and replies are read and dropped until its reply came, within the
    // bound and until the scan's stop. A session that cannot be brought in step is not answering.
    bool BringInStep();
    // The session's time-out as it was when this was made, put back when it goes (or at Restore):
    // a read that needs a time-out of its own leaves the session's as it found it on every path.
    class KeptSessionTimeout {
    public:
        explicit KeptSessionTimeout(CSpectrumAnalyzer& analyzer);
        ~KeptSessionTimeout() { Restore(); }
        KeptSessionTimeout(const KeptSessionTimeout&) = delete;
        KeptSessionTimeout& operator=(const KeptSessionTimeout&) = delete;
        // The time-out kept, when it could be read.
        std::optional<uint32_t> Kept() const { return m_kept; }
        void Set(uint32_t ms);
        void Restore();

    private:
        CSpectrumAnalyzer& m_analyzer;
        std::optional<uint32_t> m_kept;
        bool m_changed = false;
    };
    // While it lives, each read of the session waits at most kInStepSliceMs (the session's own
    // time-out when shorter); the session's time-out is put back when it goes.
    class SlicedReads {
    public:
        explicit SlicedReads(CSpectrumAnalyzer& analyzer);
        ~SlicedReads();
        SlicedReads(const SlicedReads&) = delete;
        SlicedReads& operator=(const SlicedReads&) = delete;
        // The session's own time-out, when it could be read.
        std::optional<uint32_t> SessionTimeout() const { return m_timeout.Kept(); }
        // How long one read now waits at most.
        uint32_t Slice() const { return std::min(m_timeout.Kept().value_or(kInStepSliceMs), kInStepSliceMs); }

    private:
        CSpectrumAnalyzer& m_analyzer;
        KeptSessionTimeout m_timeout;
    };
    // How a poll asks and when it ends without its value.
    struct PollRule {
        int32_t expected = 1;
        // The query is sent again after each reply that is not yet the value; else it is sent once and
        // the instrument answers when done (or line after line).
        bool resendEachRound = false;
        std::chrono::milliseconds pause{1};
        // The pause comes before each read, not after it.
        bool pauseFirst = false;
        // The bound in milliseconds, or (when `boundInTimeouts` is above 0) that many of the session's
        // own time-outs: a bound once counted in reads that each could wait a whole one.
        int64_t boundMs = 0;
        int32_t boundInTimeouts = 0;
        // Past the bound the user is asked (ConfirmKeepWaiting: OK waits one more bound); else the
        // poll ends there.
        bool askPastBound = false;
        // The poll waits for a sweep's end: its bound is at least SweepWaitBoundMs.
        bool boundFollowsSweep = false;
        // The most replies read before the poll ends without the value; 0: no such limit.
        int32_t mostReplies = 0;
    };
    enum class PollEnd { Value, PastBound, Stopped, WriteFailed, ReadFailed };
    struct PollOutcome {
        PollEnd end = PollEnd::WriteFailed;
        // The last value read (0 when none was).
        int32_t last = 0;
    };
    // The one poll of the drivers: "%d" replies to `query` until one is the rule's value. Each read
    // waits at most a slice (SlicedReads), so that the scan's stop ends the poll within one; the
    // bound counts the slices waited as well as the clock, so that it holds however the clock runs.
    // The query is never sent again while its reply is outstanding: a read that times out goes on
    // waiting for the reply already asked for. A read that fails otherwise ends the poll at once.
    // However the poll ends without its reply, the reply still owed answers no later query: the next
    // exchange first waits for it (OweReply, within the bound).
    PollOutcome PollReplies(const std::string& query, const PollRule& rule);
    // The one wait for a reply that comes when the instrument's sweep has ended (a trace, a value
    // asked behind "*WAI"): `count` bytes are read, going on where a timed-out read stopped, until
    // the termination character (when it is enabled) or the count. Every time-out counts, also one
    // that brought bytes. Once SweepWaitBoundMs has passed (on the clock or in slices waited) the
    // user is asked while the read goes on (OK: as long again; Cancel: the read fails and the run
    // ends as a Stop). Each read waits a slice (SlicedReads): the scan's stop fails it within one.
    // `received` is what arrived either way; the status is that of the read that ended it
    // (kErrorTimeout when it was given up).
    visa::Status AwaitSweepReply(unsigned char* buffer, uint32_t count, uint32_t& received);
    // Reads and drops what is left of a reply longer than was asked for, to its end; false when the
    // end did not come.
    bool DropRestOfLine();
    // Reads up to `count` bytes into the reply buffer without the rules (their own reads).
    visa::Status ReadRawReply(uint32_t count, std::string& reply);
    // The one read of the session: what one viRead with the session's time-out gives (the same bytes
    // and status), except that when the scan may be stopped the wait is cut into slices
    // (SlicedReads) that see the stop. The pieces of the reply are gathered until the termination
    // character, the count or the end of the message ends it, within the session's time-out as the
    // clock and the slices waited count it. Stopped, it gives kErrorTimeout with what came so far.
    // Inside a SlicedReads each call is one read of a slice: its caller's loop judges the bound.
    visa::Status ReadWithinTimeout(unsigned char* buffer, uint32_t count, uint32_t& received);
    std::stop_token ScanStopToken() const;
    // The answer of a trace read that failed where the previous array stands in: query-valid cleared
    // and the kept trace returned, grown with zeros to `count` values (at most kMaxTracePoints) so
    // that a caller reading the point count stays inside it. Null when no trace is kept: zeros
    // would pass for a measurement.
    const float* KeepPreviousTrace(int32_t count);

    std::array<char, kReplyBufferSize> m_replyBuffer{};
    int16_t m_errorFlag = 0;
    visa::Session m_resourceManager = visa::kNoSession;
    visa::Session m_session = visa::kNoSession;
    visa::Status m_lastStatus = visa::kSuccess;
    int32_t m_deviceHandle = -1;
    int32_t m_sweepPoints = 401;
    std::vector<float> m_traceA;
    double m_readBackRbw = 0.0;
    double m_narrowRbwThreshold = 10000.0;
    std::string m_lastReply;
    double m_lowestFrequency = 0.0;
    double m_highestFrequency = 0.0;
    double m_smallestRbw = 0.0;
    double m_largestRbw = 0.0;
    double m_requestedRbw = 0.0;
    uint8_t m_dcCoupled = 0;
    uint8_t m_preAmpState = 0;
    int32_t m_preAmpReadBack = 0;
    uint8_t m_rbwFilterTypeKnown = 0;
    std::string m_rbwFilterType = kRbwFilterTypeCommand;
    const AnalyzerScanSetup* m_scanSetup = nullptr;
    CVisaConnection* m_visaConnection = nullptr;
    CBB60Connection* m_bb60Connection = nullptr;
    CTekRSAConnection* m_tekConnection = nullptr;
    uint8_t m_queryValid = 1;
    uint8_t m_detected = 1;
    uint8_t m_connected = 1;
    uint8_t m_commandValid = 1;
    visa::VisaEntryPoints m_vi;

private:
    // The exchange's state: the bound connection's, shared with every driver bound to its session.
    std::shared_ptr<SessionStep> m_step = std::make_shared<SessionStep>();
    // How many SlicedReads live: their reads already wait a slice each.
    int32_t m_slicedReads = 0;
    std::string m_failureReason;
    int64_t m_lastSweepTimeMs = 0;
    // The sweep time beyond kLongestSweepMs the log was last told of.
    int64_t m_toldLongestSweepMs = 0;
    void FollowSession();
    // One whole reply through `parse` (a reply to std::optional<Number>); refused when it gives none.
    template <typename Number, typename Parse>
    bool ReadParsedReply(Number& value, bool timeoutIsFailure, const Parse& parse);
};

} // namespace orv

#pragma once

// What every SCPI analyser driver shares beyond the interface: the after-write patterns with their
// flag rules, the guarded reads, the bounded poll, the read that survives time-outs, and the block
// reads. Commands are built with FormatC by the caller and always sent as data ("%s"), so a '%' in a
// command or in a value read back is never taken as a conversion.

#include "analyzers/CSpectrumAnalyzer.h"
#include "analyzers/drivers/scpi/ScpiCommandTexts.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class CScpiSpectrumAnalyzer : public CSpectrumAnalyzer {
public:
    // The shortest bound of a poll (an operation whose time is not known, a mode switch); a poll for
    // a sweep's end waits at least SweepWaitBoundMs.
    static constexpr int64_t kMinimumPollBoundMs = 35000;
    static constexpr std::chrono::milliseconds kDefaultPollPause{1};

    // The bound's floor; tests lower it so that a bound passes in a few reads.
    void SetMinimumPollBoundMs(int64_t ms) { m_minimumPollBoundMs = ms; }
    // A reply owed behind a sweep may take twice the sweep time set or read back.
    int64_t OwedReplyBoundMs() const override { return 2 * GetLastSweepTimeMs(); }
    // Every SCPI family here knows the root abort.
    const char* SweepAbortCommand() const override { return kSweepAbortCommand; }

    // Milliseconds from a sweep time in seconds, rounded up only beyond the float's error.
    static int32_t SweepSecondsToMs(double seconds);

    // The operations every family carries out alike, on the family's command texts (UseCommandTexts);
    // an operation whose text the family leaves empty keeps the interface's default.
    bool SetAutoSweep(int32_t on) override;
    bool SetSweepTimeMs(int32_t ms) override;
    int32_t ReadSweepTime() override;
    bool SetDetectorPositive(bool on) override;
    bool SetAttenuation(float dB) override;
    int32_t ReadSweepPoints() override;
    bool SetSpan(float mhz) override;
    float ReadSpan() override;
    float ReadResolution() override;
    bool SetCenterFrequency(float mhz) override;
    float ReadCenterFrequency() override;
    bool SetReferenceLevel(float level) override;
    float ReadReferenceLevel() override;
    bool SetUnit(const std::string& unit) override;
    bool SetContinuousSweep(bool single) override;
    bool SetMarkerCount(bool on) override;
    bool MarkPeak() override;
    float ReadMarkerFrequency(int32_t counted) override;
    float ReadPeakAmplitude() override;
    const float* QueryScan() override;

protected:
    // The family's texts, kept for the driver's life (a static of the family).
    void UseCommandTexts(const ScpiCommandTexts& texts) { m_texts = texts; }
    const ScpiCommandTexts& CommandTexts() const { return m_texts; }

    // Sent; only a failed write fails (command-valid cleared).
    bool SendStatusOnly(const std::string& command);
    // Sent, then CheckStatus and the instrument-error flag; any failure clears command-valid.
    bool SendVerified(const std::string& command);
    // Each in turn; the first failure ends it.
    bool SendVerifiedAll(std::initializer_list<std::string> commands);
    // The check after a write alone: CheckStatus true and no instrument error.
    bool PassesErrorCheck();
    // "The spectrum analyser failed a status check, with error code <reply>.": one line of the log
    // for one error reply, however long the instrument's text (its first line, at most
    // kMostLoggedReplyChars characters).
    static constexpr size_t kMostLoggedReplyChars = 256;
    void LogFailedStatusCheck(const std::string& reply);
    // `query` sent and its error-queue reply read whole: true when its code is 0. A code other than 0
    // is logged (LogFailedStatusCheck); a reply that is no error-queue reply ("0junk", "") is refused.
    bool ErrorQueueIsEmpty(const std::string& query);
    // The pre-amplifier's state asked with `query` and read within 3000 ms: only a whole 0 or 1 is a
    // state, and it becomes the analyser's pre-amplifier state. Anything else is refused, leaves the
    // state off and fails.
    static constexpr uint32_t kPreAmpReadTimeoutMs = 3000;
    bool QueryPreAmpState(const std::string& query);

    // The whole decibels of an attenuation; what is no number or beyond any instrument is 0.
    static int32_t WholeDecibels(float dB);

    // A guarded read of the point count; a count outside 0..kMaxTracePoints is a failed read and
    // leaves the point count as it was (logged).
    int32_t ReadPointCount(const std::string& query);
    // The count stored, sent verified in `command`, then read back (ReadSweepPoints); with
    // `checkAfterRead` the read back is followed by the error check (a failure clears command-valid).
    bool SendSweepPointsWith(const ScpiNumberCommand& command, int32_t count, bool checkAfterRead);

    // Drops what is left of the reply just scanned (its line end, an error text after the number), so
    // that it never answers the next query; the last status is kept.
    void DropRestOfReply();

    // Query-valid set, the query sent, the reply read in the format, then the error check; any
    // failure clears query-valid. `value` keeps what was read (0 when nothing was).
    // `readAgain`: a read that failed is tried once more (an instrument slow to answer a marker).
    bool QueryInt(const std::string& query, int32_t& value);
    bool QueryDouble(const std::string& query, double& value, bool readAgain = false);
    // A whole number beyond 32 bits (frequencies in Hz), read as "%lld".
    bool QueryInt64(const std::string& query, int64_t& value);

    // How a frequency is read back in Hz: as a real number ("%lf") or as a whole number ("%lld").
    enum class HzForm { Real, Whole };
    // A frequency read back in Hz and returned in MHz; on failure the value as read (0 when nothing
    // usable was read), query-valid cleared.
    float QueryMhz(const std::string& query, HzForm form = HzForm::Real);

    using SweepTimeOnFailure = orv::SweepTimeOnFailure;
    // A sweep time read back in seconds ("%lf"), returned in whole milliseconds (rounded up when not
    // whole) and kept as the last sweep time for the poll's bound. A time that is negative or does not
    // fit the milliseconds fails like an impossible reading.
    int32_t ReadSweepTimeFrom(const std::string& query,
                              SweepTimeOnFailure onFailure = SweepTimeOnFailure::SecondsAsRead);

    // Polls `query` (PollReplies) for 1, pausing between reads through the clock, within the poll's
    // floor or SweepWaitBoundMs, whichever is longer: the query is sent once (`resendEachRound` false: the
    // instrument answers when done) or again after each reply that is not yet the value (`resendEachRound`
    // true). When the bound passes the user is asked: OK waits one more bound, Cancel or the scan's stop
    // fails. A failure clears command-valid and is logged (JudgePoll).
    bool PollUntilOne(const std::string& query, bool resendEachRound,
                      std::chrono::milliseconds pause = kDefaultPollPause);
    // The same poll, waiting for `expected` in place of 1.
    bool PollUntilValue(const std::string& query, bool resendEachRound, int32_t expected,
                        std::chrono::milliseconds pause = kDefaultPollPause);
    // How a poll of `query` ended, as the drivers take it: true for its value; otherwise command-valid
    // cleared, the reason logged and false.
    bool JudgePoll(const std::string& query, PollEnd end);

    // A value the next command is computed from, read by `read`: when the read is not valid the step
    // is refused (command-valid cleared) with the reason "Spectrum analyzer: the <what> could not be
    // read; <withheld>." and nothing is returned, so that no command goes out computed from it.
    template <typename Read>
    auto ReadOrRefuse(const Read& read, const char* what, const char* withheld)
        -> std::optional<decltype(read())> {
        const auto value = read();
        if (!IsQueryValid()) {
            RefuseUnread(what, withheld);
            return std::nullopt;
        }
        return value;
    }

    // The RBW of the applied set-up (MHz; the requested one before a set-up is given).
    double AppliedRbw() const;
    // The shared narrow-RBW test: the model's threshold reaches the applied RBW.
    bool IsAppliedRbwNarrow() const { return m_narrowRbwThreshold >= AppliedRbw(); }
    // The shared input coupling: ":INP:COUP DC;" or ":INP:COUP AC;" with the DC-coupled flag, no
    // read-back; true.
    bool SendInputCoupling(bool dc);

    // Reads `count` bytes by the sweep's wait (AwaitSweepReply): the question comes only once the
    // sweep and the session's time-outs have passed with the reply not whole. `received` is what
    // arrived either way.
    bool ReadSweepReply(unsigned char* buffer, uint32_t count, uint32_t& received);

    // Opens `resource` through the default resource manager into the session and sets flush-on-access
    // on it. With a `logName` the three lines "Start to open connection to spectrum analyzer::  <name>",
    // then "Failed in opening connection to spectrum analyzer:: <name>" or "Completed in opening
    // connection to analyzer:: <name>" are logged. True when the open and the attribute succeeded.
    bool OpenSession(const std::string& resource, const char* logName);

    // The REAL,32 little-endian trace of `count` values after its query went out: the block read
    // with exactly 4 x count bytes allowed, then (when `verify`) CheckStatus; a block that is not one,
    // is shorter or longer, or an instrument error gives the kept trace (KeepPreviousTrace). Values
    // come only from bytes that arrived, each plus `offset` (107 turns dBm into dBuV).
    const float* ReadReal32Trace(int32_t count, bool verify, float offset = 0.0f);

    // REAL,32 little-endian values decoded from the bytes of a trace: `count` of them, each plus
    // `offset`, or the kept trace (KeepPreviousTrace) when fewer came or one is no level.
    const float* TakeReal32Trace(const unsigned char* bytes, size_t byteCount, int32_t count,
                                 float offset = 0.0f);

    // The receive buffer of the block reads, kept between reads.
    std::vector<unsigned char>& RawBlock() { return m_rawBlock; }

    // A "#" block read raw with the termination character off (restored on every path): the length
    // judged against `capacity` before any data is read, the data read whole, the line feed after
    // it consumed. `length` is the bytes stored (those that arrived, on failure). A block longer than
    // `capacity` is read past and dropped (until its end or the first time-out), so that it never
    // answers the next query. An instrument that sends the block only when its sweep is done is
    // waited for by the sweep's rule (ReadSweepReply).
    bool ReadRawBlock(unsigned char* buffer, size_t capacity, size_t& length);
    // Exactly `count` raw bytes, termination character off and restored; `received` as it arrived.
    bool ReadRawCount(unsigned char* buffer, size_t count, size_t& received);

private:
    // Switches the termination character off and back on when it goes.
    class TermCharOff;

    bool ReadRawCountUnguarded(unsigned char* buffer, size_t count, size_t& received);
    // Reads and drops `count` bytes and the line feed after them; ends at the first failed read.
    void DropBytes(size_t count);
    // A reply whose length cannot be known: what arrives is dropped until nothing has come for
    // kQuietMs (or kMostDroppedBytes went), so that none of it answers the next query.
    void DropUntilQuiet();
    static constexpr uint32_t kQuietMs = 100;
    static constexpr size_t kMostDroppedBytes = size_t{1} << 26;
    // One number read back with viScanf `format`; `value` stays zero unless the read succeeded.
    template <typename Number>
    bool QueryNumber(const std::string& query, Number& value, bool readAgain = false);
    bool FailCommand(const std::string& why);
    void RefuseUnread(const char* what, const char* withheld);

    ScpiCommandTexts m_texts;
    std::vector<unsigned char> m_rawBlock; // kept between reads: no allocation per trace
    std::vector<float> m_decodedTrace;     // a trace before its values were checked
    int64_t m_minimumPollBoundMs = kMinimumPollBoundMs;
};

} // namespace orv

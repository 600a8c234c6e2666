/*
 * Runs the engine's command endpoint: a receive thread reads framed commands from the client
 * channel, a command thread carries them out one at a time, and a scan thread runs the scan runner
 * each go starts. Stop commands skip the queue and fire the shared stop flag as soon as they are
 * read. Every other command carries the count of stops read before it, so a stop ends only work
 * that came before it. Replies are built as whole frames, queued under one lock and pumped into
 * the channel in order, each pinned to the client session in which its first byte went out. Set-up
 * bodies are parsed into scan values, applied through the devices and echoed back with the
 * analyser's recorded state. Shutdown stops both loops and then ends any running scan, shutting
 * the data side down as well when the scan does not end in time.
 */
#include "engine/CSocketCommandEngine.h"

#include "analyzers/CInstrumentInfo.h"
#include "engine/CByteCursor.h"
#include "engine/CScanRunnerTable.h"
#include "engine/CSocketDataEngine.h"
#include "engine/RunScan.h"
#include "engine/ScanStopFlag.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>

namespace orv {

namespace {

// How long the receive loop waits for client bytes or for queue room, or sleeps when there is no
// channel, before it polls again.
constexpr std::chrono::milliseconds kPollInterval{10};
// The wait between attempts to push a queued reply while the channel is full; the shutdown token
// is checked after each wait.
constexpr std::chrono::milliseconds kFullQueueWait{200};
// The pause between the adaptor-EID query and the firmware query of a version command.
constexpr std::chrono::milliseconds kVersionQueryPause{100};
// The first word of every version reply.
constexpr uint32_t kVersionRecordMark = 100;
// Sent as the program-version word when any adaptor query fails.
constexpr uint32_t kVersionError = 0xFFFFFFFF;
// The largest row or column that set-cell passes to the scanner; a larger one is still echoed
// back, but no switch is made.
constexpr uint16_t kMaxSwitchableCell = 255;

// Type ids of the command frames; each reply carries the id of the command it answers.
enum CommandId : uint16_t {
    kSetup = 1,
    kGo = 2,
    kStop = 3,
    kSetAnalyzerDriver = 4,
    kQueryScanHead = 5,
    kCalibrate = 6,
    kReset = 7,
    kVersion = 8,
    kStopCalibration = 9,
    kSetCell = 10,
    kSilent = 4001,
    kAnalyzerIdentity = 4003,
};

// Set-up body bytes besides the 3RC bytes of the grids.
constexpr uint64_t kSetupWithGroupBytes = 98;
// The 86 field bytes without the 12-byte peak group, plus the client's two pad bytes.
constexpr uint64_t kClientSetupWithoutGroupBytes = 88;
// The client's defaults for the extended group, used when its set-up leaves the group out.
constexpr float kDefaultPeakScan = 0.02F;
constexpr float kDefaultPeakError = 0.02F;
constexpr int16_t kDefaultPeakPoints = 2;
constexpr int16_t kDefaultPeakDevs = 2;

// Ids 1 to 10 plus the extended ids 4001 and 4003; a frame with any other id is consumed and
// logged, and gets no reply.
bool IsKnownCommand(uint16_t id) {
    return (id >= kSetup && id <= kSetCell) || id == kSilent || id == kAnalyzerIdentity;
}

// The body bytes a command needs before it can act.
uint32_t NeededBodyBytes(uint16_t id) {
    // Go needs its mode byte, the driver command four words, query-scan-head and reset one word,
    // and set-cell a row and a column; the other commands read no body, so any size passes.
    switch (id) {
    case kGo:
        return 1;
    case kSetAnalyzerDriver:
        return 16;
    case kQueryScanHead:
    case kReset:
    case kSetCell:
        return 4;
    default:
        return 0;
    }
}

// Reads a set-up body; false (with the reason) when it is not one the engine can apply.
bool ReadSetupBody(const uint8_t* body, uint32_t size, SetupScanValues& values, uint32_t& samplingRate,
                   std::string& why) {
    // The first three reads report a short body; the reads after them rely on the size check
    // below.
    CByteCursor in = CByteCursor::BorrowForReading(body, size);
    int16_t rows = 0;
    int16_t columns = 0;
    if (!in.ReadUInt16(values.scanType) || !in.ReadInt16(rows) || !in.ReadInt16(columns)) {
        why = "body too short";
        return false;
    }
    // Negative dimensions are refused here so that the products below cannot wrap.
    if (rows < 0 || columns < 0) {
        why = FormatC("negative grid %d x %d", rows, columns);
        return false;
    }
    // Computed in 64 bits and checked against the limit before anything is allocated; even 32767 x
    // 32767 fits.
    const uint64_t cells = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
    if (cells > CSocketCommandEngine::kMaxSetupCells) {
        why = FormatC("grid %d x %d too large", rows, columns);
        return false;
    }
    // The engine's layout; the client pads it with two bytes, or leaves the extended group out and
    // then still pads (its body is then 3RC + 88 bytes).
    const uint64_t whole = 3 * cells + kSetupWithGroupBytes;
    const uint64_t withoutGroup = 3 * cells + kClientSetupWithoutGroupBytes;
    bool extended = true;
    // For a 2 x 3 grid (6 cells), whole is 18 + 98 = 116 and withoutGroup is 18 + 88 = 106: a
    // padded body of 118 is read with the group, 106 is read without it, and 110 is refused.
    if (size >= whole) {
        extended = true;
    } else if (size == withoutGroup) {
        extended = false;
    } else {
        why = FormatC("body of %u bytes does not fit a %d x %d grid", size, rows, columns);
        return false;
    }
    const auto cellCount = static_cast<uint32_t>(cells);
    std::vector<uint8_t> map(cellCount);
    std::vector<uint16_t> cellValues(cellCount);
    int16_t rowsAgain = 0;
    int16_t columnsAgain = 0;
    // Layout: the probe-cell map at one byte per cell, the grid dimensions repeated, then one
    // uint16 value per cell.
    in.ReadBytes(map.data(), cellCount);
    in.ReadInt16(rowsAgain);
    in.ReadInt16(columnsAgain);
    // The repeated dimensions must match the leading ones, or the map and values would be read
    // against the wrong grid.
    if (rowsAgain != rows || columnsAgain != columns) {
        why = FormatC("grid %d x %d disagrees with %d x %d", rows, columns, rowsAgain, columnsAgain);
        return false;
    }
    for (uint16_t& value : cellValues) {
        in.ReadUInt16(value);
    }
    values.rows = rows;
    values.columns = columns;
    // Held as shared const vectors, so copies of the values point at one grid instead of copying
    // it.
    values.probeCellMap = std::make_shared<const std::vector<uint8_t>>(std::move(map));
    values.cellValues = std::make_shared<const std::vector<uint16_t>>(std::move(cellValues));
    // The sizes were checked above, so every read below succeeds.
    in.ReadFloat(values.defaultProbeHeight);
    in.ReadUInt8(values.scanOption);
    in.ReadFloat(values.rbw);
    in.ReadFloat(values.centerFrequency);
    in.ReadUInt32(samplingRate);
    in.ReadFloat(values.span);
    in.ReadFloat(values.startFrequency);
    in.ReadFloat(values.stopFrequency);
    in.ReadUInt32(values.samplesPerCell);
    in.ReadUInt32(values.settlingTime);
    in.ReadUInt32(values.numberOfFrequencyBuckets);
    in.ReadUInt32(values.sweepTime);
    in.ReadFloat(values.referenceLevel);
    in.ReadUInt8(values.measurePeaks);
    in.ReadUInt8(values.useManualSweepTime);
    in.ReadUInt8(values.synchronizeScan);
    in.ReadUInt32(values.slope);
    in.ReadUInt32(values.offset);
    in.ReadUInt32(values.failureCode);
    // With the group absent, the peak fields take the client's own defaults, so the engine works
    // with what the client assumes.
    if (extended) {
        in.ReadFloat(values.peakScan);
        in.ReadFloat(values.peakError);
        in.ReadInt16(values.peakPoints);
        in.ReadInt16(values.peakDevs);
    } else {
        values.peakScan = kDefaultPeakScan;
        values.peakError = kDefaultPeakError;
        values.peakPoints = kDefaultPeakPoints;
        values.peakDevs = kDefaultPeakDevs;
    }
    in.ReadUInt8(values.internalPreAmp);
    in.ReadUInt8(values.trackingGeneration);
    in.ReadInt32(values.internalPreAmpValue);
    in.ReadUInt8(values.analyzerFlag);
    in.ReadUInt8(values.scanFlag);
    // The client's two trailing pad bytes are left unread.
    in.ReadBytes(values.scanBytes.data(), 4);
    return true;
}

// The set-up reply body (3RC + 98 bytes) from the values the engine holds.
std::vector<uint8_t> BuildSetupReplyBody(const SetupScanValues& values, uint32_t samplingRate,
                                         const AnalyzerSetupState& analyzer) {
    // Negative dimensions count as 0 and the cell count is capped at kMaxSetupCells, so held
    // values never size the reply past what ReadSetupBody accepts.
    const uint64_t rows = values.rows > 0 ? static_cast<uint64_t>(values.rows) : 0;
    const uint64_t columns = values.columns > 0 ? static_cast<uint64_t>(values.columns) : 0;
    const auto cells =
        static_cast<uint32_t>(std::min<uint64_t>(rows * columns, CSocketCommandEngine::kMaxSetupCells));
    // Sized exactly: 3 bytes per cell plus the 98 fixed bytes written below.
    CByteCursor out(3 * cells + 98);
    out.WriteUInt16(values.scanType);
    // With no cells the grid goes out as 0 x 0, so the body length the client expects from the
    // dimensions matches the body.
    out.WriteInt16(cells == 0 ? 0 : values.rows);
    out.WriteInt16(cells == 0 ? 0 : values.columns);
    const std::vector<uint8_t>* map = values.probeCellMap.get();
    // A map shorter than the grid, or none at all, is padded with zero bytes by the Skip below; a
    // longer one is cut to the grid.
    const uint32_t mapBytes =
        map == nullptr ? 0 : static_cast<uint32_t>(std::min<std::size_t>(map->size(), cells));
    if (mapBytes > 0) {
        out.WriteBytes(map->data(), mapBytes);
    }
    out.Skip(cells - mapBytes); // the owned block is zeroed
    out.WriteInt16(cells == 0 ? 0 : values.rows);
    out.WriteInt16(cells == 0 ? 0 : values.columns);
    const std::vector<uint16_t>* cellValues = values.cellValues.get();
    for (uint32_t i = 0; i < cells; ++i) {
        // Missing values go out as 0, which keeps the body at its fixed size.
        out.WriteUInt16(cellValues != nullptr && i < cellValues->size() ? (*cellValues)[i] : 0);
    }
    out.WriteFloat(values.defaultProbeHeight);
    out.WriteUInt8(values.scanOption);
    out.WriteFloat(values.rbw);
    out.WriteFloat(values.centerFrequency);
    out.WriteUInt32(samplingRate);
    out.WriteFloat(values.span);
    out.WriteFloat(values.startFrequency);
    out.WriteFloat(values.stopFrequency);
    out.WriteUInt32(values.samplesPerCell);
    out.WriteUInt32(values.settlingTime);
    out.WriteUInt32(values.numberOfFrequencyBuckets);
    out.WriteUInt32(values.sweepTime);
    out.WriteFloat(values.referenceLevel);
    out.WriteUInt8(values.measurePeaks);
    out.WriteUInt8(values.useManualSweepTime);
    out.WriteUInt8(values.synchronizeScan);
    out.WriteUInt32(values.slope);
    out.WriteUInt32(values.offset);
    out.WriteUInt32(values.failureCode);
    out.WriteFloat(values.peakScan);
    out.WriteFloat(values.peakError);
    out.WriteInt16(values.peakPoints);
    out.WriteInt16(values.peakDevs);
    // In place of the client's pre-amplifier switch, pre-amplifier value and analyser flag, the
    // reply carries what the analyser recorded.
    out.WriteUInt8(analyzer.preAmpOn);
    out.WriteUInt8(values.trackingGeneration);
    out.WriteInt32(analyzer.preAmpReadBack);
    out.WriteUInt8(analyzer.dcCoupled);
    out.WriteUInt8(values.scanFlag);
    out.WriteBytes(values.scanBytes.data(), 4);
    return out.TakeBytes();
}

void LogAppliedSetup(const std::vector<uint8_t>& reply) {
    // Read back from the reply, so the log shows what the client is told.
    CByteCursor in = CByteCursor::BorrowForReading(reply.data(), static_cast<uint32_t>(reply.size()));
    uint16_t scanType = 0;
    int16_t rows = 0;
    int16_t columns = 0;
    in.ReadUInt16(scanType);
    in.ReadInt16(rows);
    in.ReadInt16(columns);
    // Negative dimensions count as 0 cells, as the builder writes them.
    const uint32_t cells = static_cast<uint32_t>(std::max<int16_t>(rows, 0)) *
                           static_cast<uint32_t>(std::max<int16_t>(columns, 0));
    std::vector<uint8_t> map(cells);
    in.ReadBytes(map.data(), cells);
    // Passes over the repeated dimensions (4 bytes) and the per-cell values (2 bytes each), which
    // are not logged.
    in.Skip(4 + 2 * cells);
    float height = 0;
    uint8_t option = 0;
    float rbw = 0;
    float centre = 0;
    uint32_t sampling = 0;
    float span = 0;
    float start = 0;
    float stop = 0;
    uint32_t samples = 0;
    uint32_t settling = 0;
    uint32_t buckets = 0;
    uint32_t sweep = 0;
    float reference = 0;
    uint8_t measurePeaks = 0;
    uint8_t manualSweep = 0;
    uint8_t synchronize = 0;
    uint32_t slope = 0;
    uint32_t offset = 0;
    uint32_t failure = 0;
    float peakScan = 0;
    float peakError = 0;
    int16_t peakPoints = 0;
    int16_t peakDevs = 0;
    uint8_t preAmp = 0;
    uint8_t tracking = 0;
    int32_t preAmpValue = 0;
    in.ReadFloat(height);
    in.ReadUInt8(option);
    in.ReadFloat(rbw);
    in.ReadFloat(centre);
    in.ReadUInt32(sampling);
    in.ReadFloat(span);
    in.ReadFloat(start);
    in.ReadFloat(stop);
    in.ReadUInt32(samples);
    in.ReadUInt32(settling);
    in.ReadUInt32(buckets);
    in.ReadUInt32(sweep);
    in.ReadFloat(reference);
    in.ReadUInt8(measurePeaks);
    in.ReadUInt8(manualSweep);
    in.ReadUInt8(synchronize);
    in.ReadUInt32(slope);
    in.ReadUInt32(offset);
    in.ReadUInt32(failure);
    in.ReadFloat(peakScan);
    in.ReadFloat(peakError);
    in.ReadInt16(peakPoints);
    in.ReadInt16(peakDevs);
    in.ReadUInt8(preAmp);
    in.ReadUInt8(tracking);
    in.ReadInt32(preAmpValue);

    AddInformationMessage(1, FormatC("Scan type = %d.", scanType));
    AddInformationMessage(1, FormatC("Scan row = %d.", rows));
    AddInformationMessage(1, FormatC("Scan col = %d.", columns));
    std::string cellList;
    int activeCells = 0;
    for (uint32_t i = 0; i < cells; ++i) {
        if (map[i] != 0) {
            ++activeCells;
            // Index to row and column: with 3 columns, index 7 is logged as [2, 1]. Columns is
            // nonzero whenever there are cells.
            cellList += FormatC("\n [%d, %d]; ", static_cast<int>(i / static_cast<uint32_t>(columns)),
                                static_cast<int>(i % static_cast<uint32_t>(columns)));
        }
    }
    AddInformationMessage(1, FormatC("Probe cell count = %d.  %s", activeCells, cellList.c_str()));
    AddInformationMessage(1, FormatC("RBW = %f.", static_cast<double>(rbw)));
    AddInformationMessage(1, FormatC("Center frequency = %f.", static_cast<double>(centre)));
    AddInformationMessage(1, FormatC("Span = %f.", static_cast<double>(span)));
    AddInformationMessage(1, FormatC("Start frequency = %f.", static_cast<double>(start)));
    AddInformationMessage(1, FormatC("Stop frequency = %f.", static_cast<double>(stop)));
    AddInformationMessage(1, FormatC("NumberOfFrequencyBuckets = %d.", static_cast<int>(buckets)));
    AddInformationMessage(1, FormatC("ReferenceLevel = %f.", static_cast<double>(reference)));
    AddInformationMessage(1, FormatC("MeasurePeaks = %s.", measurePeaks != 0 ? "true" : "false"));
    AddInformationMessage(1, FormatC("FailureCode = %d.", static_cast<int>(failure)));
    AddInformationMessage(1, FormatC("PeakPoints = %d.", peakPoints));
    AddInformationMessage(1, FormatC("Internal PreAmp = %d.", preAmp));
    // The read-back value is logged only when the analyser recorded the pre-amplifier as on (1).
    if (preAmp == 1) {
        AddInformationMessage(1, FormatC("Internal PreAmpValue = %d.", preAmpValue));
    }
    AddInformationMessage(1, FormatC("Tracking Generation = %d.", tracking));
}

// Packs the words as consecutive uint32 fields, the body of the fixed-size replies.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    CByteCursor out(static_cast<uint32_t>(4 * words.size()));
    for (const uint32_t word : words) {
        out.WriteUInt32(word);
    }
    return out.TakeBytes();
}

} // namespace

// No thread starts here; Start starts them.
CSocketCommandEngine::CSocketCommandEngine(const CEngineContext& context) : m_context(context) {}

// Every thread uses this object, so all of them are stopped and joined before it goes.
CSocketCommandEngine::~CSocketCommandEngine() {
    Shutdown();
}

// A second call while the receive thread runs does nothing. The accumulator is cleared so that no
// partial frame left from before is parsed. The command thread starts first, so frames the receive
// thread reads are queued, never dispatched inline.
bool CSocketCommandEngine::Start() {
    if (!m_receiveThread.joinable()) {
        m_accumulated.Clear();
        m_commandThread = std::jthread([this]() { CommandLoop(m_shutdown.get_token()); });
        m_receiveThread = std::jthread([this]() { ReceiveLoop(m_shutdown.get_token()); });
    }
    return true;
}

void CSocketCommandEngine::Shutdown() {
    // Firing the source ends both loops' waits; the command thread then drops whatever is still
    // queued instead of running it.
    m_shutdown.request_stop();
    // A wait of the command running (an analyser set-up, a driver change) or of the scan ends now.
    m_context.stopFlag->FireForShutdown();
    // The receive thread is joined first, so nothing is queued after the command thread has gone.
    if (m_receiveThread.joinable()) {
        m_receiveThread.join();
    }
    if (m_commandThread.joinable()) {
        m_commandThread.join();
    }
    if (m_scanThread.joinable()) {
        // EndRunningScan fires the stop flag and waits up to m_scanEndBound for the scan thread to
        // report its end.
        if (!EndRunningScan()) {
            // Most likely blocked on a client that no longer reads: end the data side's waits too.
            AddInformationMessage(1,
                                  "Scanning engine --- the scan thread did not end in time; waiting for it.");
            m_context.data->Shutdown();
        }
        m_scanThread.join();
    }
}

// Each pass either waits for room in the command queue, or reads and parses what the channel
// holds, or waits for client bytes; with no channel it only sleeps.
void CSocketCommandEngine::ReceiveLoop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        if (!HasRoomForCommands()) {
            // The frames wait in the channel until the command thread has taken one.
            std::unique_lock lock(m_commandLock);
            // Ends when the command thread takes a command and notifies, after kPollInterval, or
            // on stop.
            m_commandReady.wait_for(lock, stop, kPollInterval,
                                    [this] { return m_commands.size() < kMaxWaitingCommands; });
            continue;
        }
        // When nothing was read, the loop waits for client bytes instead of spinning.
        if (!Poll() && m_channel != nullptr) {
            m_channel->WaitForClientBytes(kPollInterval, stop);
        } else if (m_channel == nullptr) {
            ClockSleep(kPollInterval, stop);
        }
    }
}

// Runs commands strictly in arrival order, one at a time, so a set-up and the go after it never
// overlap.
void CSocketCommandEngine::CommandLoop(const std::stop_token& stop) {
    for (;;) {
        Incoming command;
        {
            std::unique_lock lock(m_commandLock);
            // The engine's end drops what still waits: a go would start a scan nobody stops.
            if (!m_commandReady.wait(lock, stop, [this] { return !m_commands.empty(); }) ||
                stop.stop_requested()) {
                return;
            }
            command = std::move(m_commands.front());
            m_commands.pop_front();
        }
        // Notified after the lock is released; the receive loop may be waiting for the queue to
        // fall below kMaxWaitingCommands.
        m_commandReady.notify_all();
        Dispatch(command);
    }
}

bool CSocketCommandEngine::HasRoomForCommands() const {
    const std::lock_guard lock(m_commandLock);
    return m_commands.size() < kMaxWaitingCommands;
}

// A stop is acted on here, on the reading thread, and is never queued, so it can end a command the
// command thread is blocked in.
void CSocketCommandEngine::Take(Incoming& command) {
    if (command.id == kStop) {
        // Counted before the token fires: a command that begins its own token after this sees it.
        m_stopsRead.fetch_add(1);
        m_context.stopFlag->RequestStop();
        // The stop is acknowledged at once, ahead of the reply of any command it ends.
        SendFrame(kStop, {});
        return;
    }
    // Stops read so far. BeginCommandStop compares against this: with 2 here and 3 when the
    // command begins, a stop came after it and fires on its new token.
    command.stopsBefore = m_stopsRead.load();
    // When no command thread runs, the command runs inline on the caller's thread.
    if (!m_commandThread.joinable()) {
        Dispatch(command);
        return;
    }
    {
        const std::lock_guard lock(m_commandLock);
        m_commands.push_back(std::move(command));
    }
    m_commandReady.notify_all();
}

// Begins the stop token of a command or a scan. A stop read after the command (the counter has
// moved past its snapshot) belongs to it and is fired again on the new token.
void CSocketCommandEngine::BeginCommandStop(const Incoming& command, bool scan) {
    if (scan) {
        m_context.stopFlag->BeginScan();
    } else {
        m_context.stopFlag->BeginCommand();
    }
    if (m_stopsRead.load() != command.stopsBefore) {
        m_context.stopFlag->RequestStop();
    }
}

// Reads at most kReadBytes into the accumulator, then takes every complete frame it now holds;
// true when bytes were read.
bool CSocketCommandEngine::Poll() {
    // While the command thread has its fill, the frames wait in the channel.
    if (!m_enabled.load() || m_channel == nullptr || !HasRoomForCommands()) {
        return false;
    }
    // Reads straight into the accumulator's free tail; Commit then makes those bytes part of its
    // buffer.
    uint8_t* target = m_accumulated.PrepareAppend();
    const std::size_t room = std::min(kReadBytes, m_accumulated.FreeSpace());
    const std::size_t read = m_channel->ReadFromClient(target, room);
    if (read == 0) {
        return false;
    }
    m_accumulated.Commit(read);
    // Runs until the accumulator needs more bytes, so all the frames that arrived in one read are
    // taken.
    for (;;) {
        const CFrameAccumulator::Step step = m_accumulated.Next();
        if (step == CFrameAccumulator::Step::NeedMore) {
            break;
        }
        // Bytes before a frame marker are discarded; only their count is logged.
        if (step == CFrameAccumulator::Step::Junk) {
            AddInformationMessage(1, FormatC("Command channel --- %llu bytes before a frame dropped.",
                                             static_cast<unsigned long long>(m_accumulated.GetDropped())));
            continue;
        }
        if (step == CFrameAccumulator::Step::Overlong) {
            AddInformationMessage(1, FormatC("Command channel --- frame of %llu bytes too long; skipped.",
                                             static_cast<unsigned long long>(m_accumulated.GetDropped())));
            if (m_accumulated.GetOverlongTypeId() == kSetup) {
                // The client waits for this reply without a time-out: refuse the set-up, do not drop it.
                AddInformationMessage(
                    1, "commandID = 1 --- set-up refused: frame longer than the command buffer.");
                // Queued like any other command, so its failed reply goes out in order after the
                // earlier replies.
                Incoming refused;
                refused.id = kSetup;
                refused.refused = true;
                Take(refused);
            }
            continue;
        }
        const CFrameAccumulator::Frame& frame = m_accumulated.GetFrame();
        Incoming command;
        command.id = frame.typeId;
        // An unknown frame is consumed so that parsing stays on frame boundaries; it gets no
        // reply.
        if (!IsKnownCommand(frame.typeId)) {
            m_accumulated.ConsumeFrame();
            AddInformationMessage(1, "commandID = default --- ");
            continue;
        }
        std::string why;
        // The fields are read while the frame is still held; it is consumed right after, usable or
        // not.
        const bool usable = ReadFields(frame, command, why);
        m_accumulated.ConsumeFrame();
        // A set-up that cannot be read is still answered, with a failed reply; any other short
        // command is dropped without one.
        if (command.id == kSetup) {
            if (!usable) {
                AddInformationMessage(1, "commandID = 1 --- set-up refused: " + why + ".");
                command.refused = true;
            }
        } else if (!usable) {
            AddInformationMessage(
                1, FormatC("commandID = %d --- frame too short (%s); ignored.", command.id, why.c_str()));
            continue;
        }
        Take(command);
    }
    return true;
}

// Set-up bodies go to ReadSetupBody; any other command needs NeededBodyBytes, reads only those and
// ignores extra bytes.
bool CSocketCommandEngine::ReadFields(const CFrameAccumulator::Frame& frame, Incoming& command,
                                      std::string& why) const {
    const uint8_t* body = frame.Body();
    const uint32_t size = frame.bodySize;
    if (command.id == kSetup) {
        return ReadSetupBody(body, size, command.setup, command.samplingRate, why);
    }
    const uint32_t needed = NeededBodyBytes(command.id);
    if (size < needed) {
        why = FormatC("%u of %u body bytes", size, needed);
        return false;
    }
    CByteCursor in = CByteCursor::BorrowForReading(body, size);
    switch (command.id) {
    case kGo:
        in.ReadUInt8(command.goMode);
        break;
    case kSetAnalyzerDriver:
        // Four words in order; words[0] is the analyser model code.
        for (uint32_t& word : command.words) {
            in.ReadUInt32(word);
        }
        break;
    case kQueryScanHead:
    case kReset:
        in.ReadUInt32(command.value);
        break;
    case kSetCell:
        in.ReadUInt16(command.row);
        in.ReadUInt16(command.column);
        break;
    default:
        break;
    }
    return true;
}

void CSocketCommandEngine::Dispatch(Incoming& command) {
    if (command.id == kSetup && command.refused) {
        ReplyRefusedSetup();
        return;
    }
    CEngineDevices* devices = m_context.devices;
    // A stop never comes here: it is taken as it is read.
    if (devices != nullptr && command.id != kSilent) {
        devices->ReconnectScannerIfNeeded();
    }
    // These four exchange with the devices and may block, so they get a stop token of their own
    // here; set-up and go begin theirs in their handlers.
    const bool talksToDevices = command.id == kSetAnalyzerDriver || command.id == kQueryScanHead ||
                                command.id == kVersion || command.id == kAnalyzerIdentity;
    // A running scan's token stays its own: a stop then ends both.
    if (talksToDevices && !m_scanRunning.load()) {
        BeginCommandStop(command, false);
    }
    switch (command.id) {
    case kSetup:
        HandleSetup(command);
        break;
    case kGo:
        HandleGo(command);
        break;
    case kSetAnalyzerDriver:
        HandleSetAnalyzerDriver(command);
        break;
    case kQueryScanHead:
        HandleQueryScanHead(command);
        break;
    case kCalibrate:
        AddInformationMessage(1, "commandID = 6 --- start to process CalibrateSpectrumAnalyzer");
        SendFrame(kCalibrate, {});
        break;
    case kReset:
        AddInformationMessage(1, "commandID = 7 --- start to process ResetInstrument.");
        SendFrame(kReset, Words({command.value}));
        break;
    case kVersion:
        HandleVersion();
        break;
    case kStopCalibration:
        AddInformationMessage(1, "commandID = 9 --- ?");
        SendFrame(kStopCalibration, {});
        break;
    case kSetCell:
        HandleSetCell(command);
        break;
    case kAnalyzerIdentity:
        HandleAnalyzerIdentity();
        break;
    default: // 4001: nothing, and no reply
        break;
    }
}

void CSocketCommandEngine::HandleSetup(Incoming& command) {
    SetupScan& setup = *m_context.setup;
    if (m_scanRunning.load()) {
        // The runner lays its packets out by the grid and span it started with: a new set-up under
        // it would mislabel them. The reply is the set-up in force, marked failed.
        AddInformationMessage(1, "commandID = 1 --- set-up refused: a scan is running.");
        // The set-up in force, marked failed; the sampling rate echoed is the one this request
        // carried.
        SetupScanValues held = setup.GetValues();
        held.failureCode = RunScan::kStatusFailed;
        const AnalyzerSetupState analyzer =
            m_context.devices != nullptr && m_context.devices->GetAnalyzer() != nullptr
                ? m_context.devices->GetAnalyzerSetupState()
                : AnalyzerSetupState{};
        SendFrame(kSetup, BuildSetupReplyBody(held, command.samplingRate, analyzer));
        return;
    }
    // The set-up belongs to the scan it prepares: a stop sent before it cannot cut its exchanges short,
    // one sent during it ends its waits.
    BeginCommandStop(command, true);
    // The values are applied before the analyser sequence, which reads them from the set-up; the
    // failure code left in the set-up is what the reply reports.
    setup.ApplySetup(command.setup);
    AddInformationMessage(1, "SetupScanInstance->SetupInstrument() ------ start");
    bool applied = false;
    if (m_context.devices != nullptr) {
        // The engine passes itself as the reporter, so each progress step goes to the client as a
        // text packet while the set-up runs.
        applied = m_context.devices->SetupInstrument(setup, *this);
    } else {
        // No devices at all: the client must not read the set-up as applied.
        setup.SetFailureCode(static_cast<int32_t>(SetupScan::kFailureNotDetected));
    }
    if (!applied) {
        AddInformationMessage(1, "Error in setting up the Analyzer.");
        // A cancel takes precedence over a reason: a cancelled set-up sends no reason packet.
        if (m_context.stopFlag->WasCancelled()) {
            // The user's Cancel at the analyser's question: the set-up ends as their Stop ends it.
            setup.SetFailureCode(static_cast<int32_t>(SetupScan::kFailureCancelled));
        } else if (const std::string reason = setup.GetFailureReason(); !reason.empty()) {
            // Ahead of the reply, so the client has it when it tells the failure.
            SendTextPacket(kFailureReasonStep, 0, reason);
        }
    }
    AddInformationMessage(1, "SetupScanInstance->SetupInstrument() ------ end");
    const AnalyzerSetupState analyzer =
        m_context.devices != nullptr && m_context.devices->GetAnalyzer() != nullptr
            ? m_context.devices->GetAnalyzerSetupState()
            : AnalyzerSetupState{};
    // Built from the values after the sequence ran, so the failure code it set goes back to the
    // client.
    const std::vector<uint8_t> reply = BuildSetupReplyBody(setup.GetValues(), command.samplingRate, analyzer);
    if (applied) {
        // Only an applied set-up is logged, read back from the reply bytes.
        LogAppliedSetup(reply);
    }
    SendFrame(kSetup, reply);
}

// Default values, so nothing from the refused body is echoed; the failure code marks the set-up as
// failed and the sampling rate goes out as 0.
void CSocketCommandEngine::ReplyRefusedSetup() {
    SetupScanValues refused;
    refused.failureCode = RunScan::kStatusFailed;
    SendFrame(kSetup, BuildSetupReplyBody(refused, 0, AnalyzerSetupState{}));
}

// True at once when no scan runs; otherwise fires the stop and waits at most m_scanEndBound.
bool CSocketCommandEngine::EndRunningScan() {
    if (!m_scanRunning.load()) {
        return true;
    }
    m_context.stopFlag->RequestStop();
    return WaitForScanEnd(m_scanEndBound);
}

// Rechecks m_scanRunning after every wake. The extra millisecond covers the truncating cast, so
// the last wait reaches the deadline and does not return just short of it.
bool CSocketCommandEngine::WaitForScanEnd(std::chrono::milliseconds timeout) {
    const Clock::TimePoint deadline = ClockNow() + timeout;
    while (m_scanRunning.load()) {
        const Clock::TimePoint now = ClockNow();
        if (now >= deadline) {
            return false;
        }
        ClockWaitFor(m_scanEnded, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                      std::chrono::milliseconds(1));
    }
    return true;
}

void CSocketCommandEngine::HandleGo(const Incoming& command) {
    // An earlier scan thread, running or already finished, is joined before a new one takes its
    // place.
    if (m_scanThread.joinable()) {
        if (!EndRunningScan()) {
            AddInformationMessage(1, "commandID = 2 --- the running scan did not stop; the go is refused.");
            // The client learns of it now; the old scan, when it ends, writes no second terminator.
            if (!m_runTerminated->exchange(true)) {
                const std::vector<uint8_t> terminator = BuildTerminatorFrame(RunScan::kStatusFailed);
                m_context.data->Send(terminator.data(), terminator.size());
            }
            m_context.setup->SetGoMode(command.goMode);
            // The go is still answered, after the failed terminator has gone out on the data side.
            SendFrame(kGo, {m_context.setup->GetGoMode()});
            return;
        }
        m_scanThread.join();
    }
    // A stop that arrived before this go must not end the new scan; one read after it does.
    BeginCommandStop(command, true);
    m_context.setup->SetGoMode(command.goMode);
    // The runner is chosen by the scan type of the set-up in force.
    std::unique_ptr<RunScan> runner =
        m_context.runners->MakeRunner(m_context.setup->GetScanType(), m_context);
    // Cleared before m_scanRunning goes true, so a later WaitForScanEnd cannot see the previous
    // run's end signal.
    m_scanEnded.Clear();
    // A fresh flag per run: each scan thread holds its own, so a new run's flag never suppresses
    // or repeats an older run's terminator.
    m_runTerminated = std::make_shared<std::atomic<bool>>(false);
    m_scanRunning.store(true);
    if (m_context.devices != nullptr) {
        // Before the thread starts, so that no connect replaces a device the runner is about to use.
        m_context.devices->SetScanRunning(true);
    }
    // The runner moves into the thread, which owns it until the run ends.
    m_scanThread = std::jthread([this, owned = std::move(runner), terminated = m_runTerminated]() mutable {
        ScanThreadBody(std::move(owned), *terminated);
    });
    // The reply echoes the go mode as the set-up holds it.
    SendFrame(kGo, {m_context.setup->GetGoMode()});
}

// At the end the devices are released, the terminator goes out and the stop token ends; only then
// is the scan marked not running and m_scanEnded set, so a waiter sees the end after all of this.
void CSocketCommandEngine::ScanThreadBody(std::unique_ptr<RunScan> runner, std::atomic<bool>& terminated) {
    CEngineDevices* devices = m_context.devices;
    if (devices != nullptr) {
        // A failure of this run names its own step's reason, never one left from before.
        devices->ClearAnalyzerFailureReason();
    }
    if (devices != nullptr && devices->HasScanner()) {
        devices->BeginScan();
    }
    runner->RunScanStart();
    if (devices != nullptr && m_context.stopFlag != nullptr &&
        (m_context.stopFlag->GetStopRequest() != 0 || m_context.stopFlag->WasCancelled())) {
        // A Stop that came between the analyser's exchanges (its sweep set going, no read yet) finds
        // no wait to end: the sweep is ended here, as the run ends.
        devices->EndAnalyzerSweepLeftRunning();
    }
    if (devices != nullptr && devices->HasScanner()) {
        devices->EndScan();
    }
    // The user's Cancel at the analyser's question ends the run as their Stop does, whatever the
    // wait it ended made of the step.
    const uint32_t status = m_context.stopFlag != nullptr && m_context.stopFlag->WasCancelled()
                                ? RunScan::kStatusCancelled
                                : runner->GetStatus();
    if (devices != nullptr) {
        // Only a failure's error box tells a loss behind it (before the devices are free, so the
        // connection thread does not tell it first); a run that ended as stopped or cancelled shows
        // none, and a loss at that moment is the connection thread's to tell.
        if (status != RunScan::kStatusDone && status != RunScan::kStatusCancelled) {
            devices->MarkAnalyzerLossTold();
        }
        devices->SetScanRunning(false);
    }
    // Written only when HandleGo has not already sent a failed terminator for this run.
    if (!terminated.exchange(true)) {
        const std::vector<uint8_t> terminator = BuildTerminatorFrame(
            status, status == RunScan::kStatusCancelled ? std::string_view() : runner->GetFailureReason());
        m_context.data->Send(terminator.data(), terminator.size());
    }
    m_context.stopFlag->EndScan();
    // The runner is destroyed on this thread before the run is reported as ended.
    runner.reset();
    m_scanRunning.store(false);
    m_scanEnded.Set();
}

void CSocketCommandEngine::HandleSetAnalyzerDriver(Incoming& command) {
    CEngineDevices* devices = m_context.devices;
    if (devices != nullptr) {
        // Taken whatever the outcome: a refused switch may have deleted the driver the set-up held,
        // and the first word then names the code in use (-1 when no driver is left).
        const bool accepted = devices->SetAnalyzerDriver(command.words);
        // A refused switch that restored the old driver keeps the set-up's code; one that left no
        // driver sets it to -1.
        if (accepted || command.words[0] == static_cast<uint32_t>(-1)) {
            m_context.setup->SetAnalyzerModelCode(static_cast<int32_t>(command.words[0]));
        }
        // Refreshed on success as well, so the set-up points at the new driver.
        m_context.setup->SetAnalyzer(devices->GetAnalyzer());
    }
    // All four words go back, as the devices left them; without devices they echo the request.
    SendFrame(kSetAnalyzerDriver,
              Words({command.words[0], command.words[1], command.words[2], command.words[3]}));
}

void CSocketCommandEngine::HandleQueryScanHead(const Incoming& command) {
    // Without a scanner, or when its reply is shorter than four bytes, the request's own value is
    // echoed.
    uint32_t answer = command.value;
    CEngineDevices* devices = m_context.devices;
    std::vector<uint8_t> reply;
    if (devices != nullptr && devices->HasScanner() && devices->ReadScannerType(reply)) {
        CByteCursor in = CByteCursor::BorrowForReading(reply.data(), static_cast<uint32_t>(reply.size()));
        uint32_t value = 0;
        if (in.ReadUInt32(value)) {
            answer = value;
        }
    }
    SendFrame(kQueryScanHead, Words({answer}));
}

void CSocketCommandEngine::HandleVersion() {
    const std::array<uint16_t, 4> version = GetInstrumentInfo().GetProgramVersion();
    // Major, minor and patch packed in decimal: 2.5.13 gives (2*1000+5)*1000+13 = 2005013. The
    // fourth part is not sent.
    uint32_t programVersion = (static_cast<uint32_t>(version[0]) * 1000 + version[1]) * 1000 + version[2];
    uint32_t adaptorMinor = 0;
    uint32_t adaptorFirmware = 0;
    bool failed = true;
    CEngineDevices* devices = m_context.devices;
    if (devices != nullptr && devices->HasScanner()) {
        std::vector<uint8_t> reply;
        int16_t minor = 0;
        bool minorRead = devices->ReadAdaptorEID(reply);
        if (minorRead) {
            CByteCursor in = CByteCursor::BorrowForReading(reply.data(), static_cast<uint32_t>(reply.size()));
            minorRead = in.ReadInt16(minor);
        }
        // Sign-extended to 32 bits: an adaptor minor of -1 goes out as 0xFFFFFFFF.
        if (minorRead) {
            adaptorMinor = static_cast<uint32_t>(static_cast<int32_t>(minor));
            AddInformationMessage(1, FormatC("Adaptor Minor = %d", minor));
        }
        ClockSleep(kVersionQueryPause);
        reply.clear();
        bool firmwareRead = devices->ReadFirmwareVersion(reply);
        uint8_t bytes[3] = {0, 0, 0};
        if (firmwareRead) {
            CByteCursor in = CByteCursor::BorrowForReading(reply.data(), static_cast<uint32_t>(reply.size()));
            firmwareRead = in.ReadBytes(bytes, 3);
        }
        if (firmwareRead) {
            // Packed as the program version is: firmware bytes 1, 2, 3 give 1002003.
            adaptorFirmware = (static_cast<uint32_t>(bytes[0]) * 1000 + bytes[1]) * 1000 + bytes[2];
            AddInformationMessage(
                1, FormatC("Adaptor Firmware Version = %d", static_cast<int>(adaptorFirmware)));
        }
        // Both queries must succeed; without a scanner, failed stays true and the reply takes the
        // error form.
        failed = !minorRead || !firmwareRead;
    }
    if (failed) {
        // The client tells a failure by the second word; the adaptor words carry nothing then.
        programVersion = kVersionError;
        adaptorMinor = 0;
        adaptorFirmware = 0;
    }
    SendFrame(kVersion, Words({kVersionRecordMark, programVersion, adaptorMinor, adaptorFirmware}));
}

void CSocketCommandEngine::HandleSetCell(const Incoming& command) {
    CEngineDevices* devices = m_context.devices;
    // A row or column above 255 is not switched, but the request is still answered.
    if (devices != nullptr && devices->HasScanner() && command.row <= kMaxSwitchableCell &&
        command.column <= kMaxSwitchableCell) {
        devices->SwitchToCell(command.row, command.column);
    }
    AddInformationMessage(1, "commandID = 10 --- start to process SetCell.");
    // Echoes the row and column as requested, whether or not a switch was made.
    CByteCursor out(4);
    out.WriteUInt16(command.row);
    out.WriteUInt16(command.column);
    SendFrame(kSetCell, out.TakeBytes());
}

void CSocketCommandEngine::HandleAnalyzerIdentity() {
    std::string identity;
    if (m_context.devices != nullptr) {
        identity = m_context.devices->QueryAnalyzerIdentity().value_or(std::string());
    }
    // The text is cut to kAccumulationBytes and sent as a length word followed by its bytes; with
    // no connection the length is 0.
    const auto length = static_cast<uint32_t>(std::min<std::size_t>(identity.size(), kAccumulationBytes));
    CByteCursor out(4 + length);
    out.WriteUInt32(length);
    out.WriteBytes(identity.data(), length);
    SendFrame(kAnalyzerIdentity, out.TakeBytes());
}

namespace {

// Step, step count, then the text cut to kAccumulationBytes, with no length field; the frame's
// body size gives it.
std::vector<uint8_t> TextPacketBody(uint16_t step, uint16_t stepCount, std::string_view text) {
    const auto length =
        static_cast<uint32_t>(std::min<std::size_t>(text.size(), CSocketCommandEngine::kAccumulationBytes));
    CByteCursor out(4 + length);
    out.WriteUInt16(step);
    out.WriteUInt16(stepCount);
    out.WriteBytes(text.data(), length);
    return out.TakeBytes();
}

// Header: the marker byte, a zero uint16, the type id and the body size, followed by the body; the
// buffer is sized to kHeaderBytes plus the body.
std::vector<uint8_t> WholeFrame(uint16_t id, const std::vector<uint8_t>& body) {
    const auto size = static_cast<uint32_t>(body.size());
    CByteCursor out(CFrameAccumulator::kHeaderBytes + size);
    out.WriteUInt8(CFrameAccumulator::kMarker);
    out.WriteUInt16(0);
    out.WriteUInt16(id);
    out.WriteUInt32(size);
    if (size > 0) {
        out.WriteBytes(body.data(), size);
    }
    return out.TakeBytes();
}

} // namespace

bool CSocketCommandEngine::SendTextPacket(uint16_t step, uint16_t stepCount, std::string_view text) {
    return SendFrame(kTextPacketId, TextPacketBody(step, stepCount, text));
}

bool CSocketCommandEngine::SendSetupStep(uint16_t step, uint16_t stepCount, std::string_view text) {
    if (m_channel != nullptr) {
        // Under the device lock: no wait. What the channel does not take now goes before the next frame.
        QueueFrame(WholeFrame(kTextPacketId, TextPacketBody(step, stepCount, text)));
        PumpFrames();
    }
    // Always reports success: a step the channel cannot take yet stays queued, which is no failure
    // of the set-up.
    return true;
}

bool CSocketCommandEngine::SendFrame(uint16_t id, const std::vector<uint8_t>& body) {
    return SendWhole(WholeFrame(id, body));
}

// Returns the frame's place in the send order, counting from 1; once PumpFrames reaches that
// count, this frame has left the queue.
uint64_t CSocketCommandEngine::QueueFrame(std::vector<uint8_t> frame) {
    const std::lock_guard guard(m_outLock);
    m_outFrames.push_back(std::move(frame));
    return ++m_framesQueued;
}

// Writes as much of the queued frames as the channel takes now, without waiting, and returns how
// many frames have left the queue in all.
uint64_t CSocketCommandEngine::PumpFrames() {
    const std::lock_guard guard(m_outLock);
    while (!m_outFrames.empty()) {
        const std::vector<uint8_t>& front = m_outFrames.front();
        // The session is fixed just before a frame's first byte goes out, as WriteAllToClient
        // does.
        if (m_outFrontSent == 0) {
            m_outFrontSession = m_channel->ClientSession();
        }
        m_outFrontSent += m_channel->WriteToClient(front.data() + m_outFrontSent,
                                                   front.size() - m_outFrontSent, m_outFrontSession);
        // A frame begun for a session the client has left is dropped: its rest is no frame to the new one.
        if (m_outFrontSent < front.size() &&
            (m_outFrontSent == 0 || m_channel->ClientSession() == m_outFrontSession)) {
            break;
        }
        m_outFrames.pop_front();
        m_outFrontSent = 0;
        ++m_framesGone;
    }
    return m_framesGone;
}

// Blocks until this frame and every frame queued before it have left, waiting between pumps for
// the client to read. Only shutdown ends the wait early, and the frame then stays queued.
bool CSocketCommandEngine::SendWhole(std::vector<uint8_t> frame) {
    if (m_channel == nullptr) {
        return false;
    }
    const std::stop_token stop = m_shutdown.get_token();
    const uint64_t place = QueueFrame(std::move(frame));
    // A frame dropped because its session ended also counts as gone, so the sender is not held up
    // by a client that reconnected.
    while (PumpFrames() < place) {
        if (stop.stop_requested()) {
            AddInformationMessage(1, "sending packet failed.");
            return false;
        }
        m_channel->WaitForClientRead(kFullQueueWait, stop);
    }
    return true;
}

} // namespace orv

/*
 * Gives tests the client's side of the engine link: little-endian values, frames with a 9-byte
 * header, hand-built set-up bodies, writing into and cutting frames out of a CTransferPipe, a log
 * capture and a scripted device set. Frames are a three-byte lead, a 16-bit id at offset 3 and a
 * 32-bit body size at offset 5, followed by the body; ReadFrames depends on exactly this layout.
 */
#include "tests/engine/support/EngineLinkFixture.h"

#include "core/QDataWriter.h"
#include "engine/SetupScan.h"
#include "platform/clock/Clock.h"
#include "scandata/scans/QSetupScanCommand.h"

#include <algorithm>

namespace orv::test {

// Low byte first: 0x1234 gives {0x34, 0x12}.
Bytes LittleEndian16(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

Bytes LittleEndian32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// With a 16-byte body the frame is 9 + 16 = 25 bytes.
Bytes Frame(uint16_t id, const Bytes& body) {
    Bytes frame{0x2A, 0, 0};
    const Bytes idBytes = LittleEndian16(id);
    const Bytes sizeBytes = LittleEndian32(static_cast<uint32_t>(body.size()));
    frame.insert(frame.end(), idBytes.begin(), idBytes.end());
    frame.insert(frame.end(), sizeBytes.begin(), sizeBytes.end());
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

Bytes ClientFrame(const QSetupScanCommand& command) {
    // Writing without the extended group sets the flag afterwards: count on a copy.
    const QSetupScanCommand counted(command);
    // The first pass only counts bytes, so the second writes into a buffer of exactly that size.
    QCharCounterDataWriter counter;
    counted.Serialize(counter);
    Bytes bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    command.Serialize(writer);
    return bytes;
}

namespace {

void Put(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutFloat(Bytes& out, float value) {
    // The float's bit pattern goes out unchanged as a little-endian 32-bit word.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    Put(out, LittleEndian32(bits));
}

} // namespace

Bytes SetupBody(const SetupBodySpec& spec) {
    Bytes out;
    Put(out, LittleEndian16(spec.scanType));
    Put(out, LittleEndian16(static_cast<uint16_t>(spec.rows)));
    Put(out, LittleEndian16(static_cast<uint16_t>(spec.columns)));
    // A zero or negative dimension gives no cell bytes at all.
    const std::size_t cells = spec.rows > 0 && spec.columns > 0 ? static_cast<std::size_t>(spec.rows) *
                                                                      static_cast<std::size_t>(spec.columns)
                                                                : 0;
    for (std::size_t i = 0; i < cells; ++i) {
        // The map alternates on and off, starting with cell 0 on.
        out.push_back(i % 2 == 0 ? 1 : 0);
    }
    Put(out, LittleEndian16(static_cast<uint16_t>(spec.rowsAgain)));
    Put(out, LittleEndian16(static_cast<uint16_t>(spec.columnsAgain)));
    for (std::size_t i = 0; i < cells; ++i) {
        // Cell i carries 100 + i, so each cell's value can be recognised.
        Put(out, LittleEndian16(static_cast<uint16_t>(100 + i)));
    }
    PutFloat(out, 12.5F);          // default probe height
    out.push_back(1);              // scan option
    PutFloat(out, 0.12F);          // RBW
    PutFloat(out, 150.0F);         // centre
    Put(out, LittleEndian32(777)); // sampling rate
    PutFloat(out, 100.0F);         // span
    PutFloat(out, 100.0F);         // start
    PutFloat(out, 200.0F);         // stop
    Put(out, LittleEndian32(3));   // samples per cell
    Put(out, LittleEndian32(4));   // settling
    Put(out, LittleEndian32(601)); // buckets
    Put(out, LittleEndian32(50));  // sweep time
    PutFloat(out, 97.0F);          // reference level
    out.push_back(1);              // measure peaks
    out.push_back(0);              // manual sweep time
    out.push_back(1);              // synchronise
    Put(out, LittleEndian32(5));   // slope
    Put(out, LittleEndian32(6));   // offset
    Put(out, LittleEndian32(0));   // failure code
    // These 12 bytes are the extended group. With the defaults the body is 28 bytes up to the
    // tail, then 64 + 12 + 12 bytes of fields and 2 of padding: 118 in all.
    if (spec.extendedGroup) {
        PutFloat(out, 0.5F);
        PutFloat(out, 0.25F);
        // −3 goes out as its 16-bit two's-complement pattern.
        Put(out, LittleEndian16(static_cast<uint16_t>(-3)));
        Put(out, LittleEndian16(7));
    }
    out.push_back(1); // pre-amplifier
    out.push_back(1); // tracking generation
    // −20 goes out as a 32-bit two's-complement word.
    Put(out, LittleEndian32(static_cast<uint32_t>(-20)));
    out.push_back(1); // analyser flag
    out.push_back(9); // scan flag
    Put(out, {10, 11, 12, 2});
    out.insert(out.end(), spec.padding, 0);
    return out;
}

void WriteAll(CTransferPipe& pipe, const Bytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // The queue may take only part of the bytes. When it takes none, the loop waits up to 200
        // ms for the engine to read and tries again, with no overall limit.
        const std::size_t taken = pipe.WriteToEngine(bytes.data() + written, bytes.size() - written);
        written += taken;
        if (taken == 0) {
            pipe.WaitForEngineRead(std::chrono::milliseconds(200));
        }
    }
}

std::vector<ReplyFrame> ReadFrames(CTransferPipe& pipe, Bytes& pending) {
    uint8_t buffer[8192];
    for (;;) {
        // The client-bound queue is drained completely before any frames are cut.
        const std::size_t n = pipe.ReadFromEngine(buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        pending.insert(pending.end(), buffer, buffer + n);
    }
    std::vector<ReplyFrame> frames;
    std::size_t at = 0;
    // The loop stops at a header or body that is still incomplete. For example, 12 bytes with a
    // size of 5 would need 14, so they stay in pending for the next call.
    while (pending.size() - at >= 9) {
        const uint32_t size = ValueAt<uint32_t>(pending, at + 5);
        if (pending.size() - at - 9 < size) {
            break;
        }
        ReplyFrame frame;
        frame.id = ValueAt<uint16_t>(pending, at + 3);
        frame.body.assign(pending.begin() + static_cast<std::ptrdiff_t>(at + 9),
                          pending.begin() + static_cast<std::ptrdiff_t>(at + 9 + size));
        frames.push_back(std::move(frame));
        at += 9 + size;
    }
    // Only the bytes of cut frames are removed, and an incomplete frame is kept.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    return frames;
}

std::vector<ReplyFrame> WaitForFrames(CTransferPipe& pipe, std::size_t count,
                                      std::chrono::milliseconds timeout, Bytes& pending) {
    std::vector<ReplyFrame> frames;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // More than count frames can come back, since each read takes every whole frame; fewer come
    // back if the deadline passes.
    while (frames.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::vector<ReplyFrame> more = ReadFrames(pipe, pending);
        for (ReplyFrame& frame : more) {
            frames.push_back(std::move(frame));
        }
        if (frames.size() < count) {
            pipe.WaitForEngineBytes(std::chrono::milliseconds(50));
        }
    }
    return frames;
}

LogCapture::LogCapture() {
    // The previous sink is kept so that the destructor can put it back. The lock lets Lines, Has
    // and Clear run while the sink appends.
    m_previous = InformationLog::Instance().SetSink([this](uint8_t, const std::string& line) {
        const std::size_t separator = line.find(" --- ");
        const std::lock_guard guard(m_lock);
        // "stamp --- text" is stored as "text"; a line with no separator is stored whole.
        m_lines.push_back(separator == std::string::npos ? line : line.substr(separator + 5));
    });
}

LogCapture::~LogCapture() {
    InformationLog::Instance().SetSink(m_previous);
}

std::vector<std::string> LogCapture::Lines() const {
    const std::lock_guard guard(m_lock);
    return m_lines;
}

// Only a whole stored line that matches exactly counts.
bool LogCapture::Has(const std::string& text) const {
    const std::lock_guard guard(m_lock);
    return std::find(m_lines.begin(), m_lines.end(), text) != m_lines.end();
}

void LogCapture::Clear() {
    const std::lock_guard guard(m_lock);
    m_lines.clear();
}

bool FakeEngineDevices::SetupInstrument(SetupScan& setup, CSetupStepReporter& reporter) {
    ++setups;
    // Counts set-ups that were asked for after the scan's stop had already been requested.
    if (setup.GetScanStopToken().stop_requested()) {
        ++setupsUnderStop;
    }
    uint16_t step = 1;
    // The steps are reported in list order and numbered from 1.
    for (const std::string& text : setupSteps) {
        reporter.SendSetupStep(step++, 19, text);
    }
    return setupResult;
}

} // namespace orv::test

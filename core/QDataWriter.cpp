/*
 * Writers fill a window and call WriteToSink when a write does not fit it. The counter only adds
 * up sizes. The array writer's window is the caller's buffer, and the sink throws on overrun. The
 * file writer buffers 64 KiB in front of an AtomicFileWriter: each sink call flushes the buffer
 * first, and Close flushes and commits. The destructor ends with Discard, so a writer never closed
 * is never committed. The error texts join a fixed message with a description of the failure.
 */
#include "core/QDataWriter.h"

#include "core/QException.h"
#include "platform/fs/CreationRefusal.h"
#include "platform/fs/FileIo.h"

#include <cerrno>

namespace orv {

QDataWriter::~QDataWriter() = default;

std::string CreateFileErrorText(const std::string& path, const AtomicFileWriter& writer) {
    return "Error#330: Error creating file: " + path + "." + writer.DescribeOpenFailure();
}

std::string CreateFileErrorText(const std::string& path, int error, const std::string& failedPath) {
    // An empty failedPath falls back to the path being created.
    return "Error#330: Error creating file: " + path + "." +
           DescribeCreationError(error, failedPath.empty() ? path : failedPath);
}

std::string WriteFileErrorText(const std::string& path, int error) {
    return "Error#331: Error writing to file: " + path + "." + DescribeWriteError(error);
}

// Data is ignored; only the byte count grows.
void QCharCounterDataWriter::WriteToSink(const void* /*data*/, uint32_t count) {
    m_count += count;
}

QCharArrayDataWriter::QCharArrayDataWriter(void* buffer, uint32_t size)
    : m_buffer(static_cast<uint8_t*>(buffer)), m_size(size) {
    m_windowPos = m_buffer;
    m_windowEnd = m_buffer == nullptr ? nullptr : m_buffer + size;
}

void QCharArrayDataWriter::WriteToSink(const void* data, uint32_t count) {
    const uint64_t used = static_cast<uint64_t>(m_windowPos - m_buffer);
    // The space left is measured from the buffer start. For example, with size 16, 12 used and
    // count 8, the write throws, since 8 is more than 4.
    if (count > m_size - used) {
        throw QIOException(
            "QCharArrayDataWriter::WriteToSink: Writing requested number of bytes would overrun buffer.");
    }
    if (count != 0) {
        std::memcpy(m_windowPos, data, count);
        m_windowPos += count;
    }
}

QFileDataWriter::QFileDataWriter(std::string path) : m_path(std::move(path)) {
    if (!m_file.Open(m_path)) {
        throw QStorageLayerException(CreateFileErrorText(m_path, m_file));
    }
    m_buffer = std::make_unique<uint8_t[]>(kBufferSize);
    m_windowPos = m_buffer.get();
    m_windowEnd = m_buffer.get() + kBufferSize;
}

QFileDataWriter::~QFileDataWriter() {
    Discard();
}

void QFileDataWriter::Discard() {
    m_file.Discard();
    m_windowPos = m_windowEnd = nullptr;
}

void QFileDataWriter::FailWrite() {
    // errno is taken before Discard, which may change it.
    const int error = errno;
    Discard();
    throw QStorageLayerException(WriteFileErrorText(m_path, error));
}

void QFileDataWriter::WriteAll(const uint8_t* data, uint64_t count) {
    if (!m_file.Write(data, count)) {
        FailWrite();
    }
}

void QFileDataWriter::FlushBuffer() {
    const auto pending = static_cast<uint64_t>(m_windowPos - m_buffer.get());
    // The window rewinds before the write, so the buffer is empty again even when the write then
    // fails and throws.
    m_windowPos = m_buffer.get();
    if (pending != 0) {
        WriteAll(m_buffer.get(), pending);
    }
}

void QFileDataWriter::WriteToSink(const void* data, uint32_t count) {
    // After Discard or a Close, the file no longer reports itself open, so this fails with error
    // 0.
    if (!m_file.IsOpen()) {
        throw QStorageLayerException(WriteFileErrorText(m_path, 0));
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Pending bytes are flushed before the new ones so the file keeps write order. Counts of 64
    // KiB or more then go out directly; smaller ones start the emptied buffer.
    FlushBuffer();
    if (count >= kBufferSize) {
        WriteAll(bytes, count);
    } else if (count != 0) {
        std::memcpy(m_windowPos, bytes, count);
        m_windowPos += count;
    }
}

void QFileDataWriter::Close() {
    if (!m_file.IsOpen()) {
        return;
    }
    FlushBuffer();
    // With a null window, any later write reaches WriteToSink.
    m_windowPos = m_windowEnd = nullptr;
    if (!m_file.Commit()) {
        throw QStorageLayerException(WriteFileErrorText(m_path, errno));
    }
}

void WriteString(QDataWriter& writer, const std::string& text) {
    writer.WriteU32(static_cast<uint32_t>(text.size()));
    writer.Write(text.data(), static_cast<uint32_t>(text.size()));
}

} // namespace orv

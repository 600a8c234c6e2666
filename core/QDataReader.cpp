/*
 * Readers serve bytes from a window [m_windowPos, m_windowEnd) and fall back to ReadFromSource
 * when the window is short. The array reader's window is the whole caller buffer, so its fallback
 * can only fail, with a QIOException. The file reader's window is its 64 KiB buffer: Refill moves
 * leftovers forward and reads more, and large reads bypass the buffer. Its failures close the file
 * and throw QStorageLayerException. Peek lets ConsumeMarker look at a marker without consuming it,
 * and ReadString checks a length against GetRemaining before allocating.
 */
#include "core/QDataReader.h"

#include "core/QException.h"
#include "platform/fs/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

QDataReader::~QDataReader() = default;

bool QDataReader::ConsumeMarker(int32_t marker) {
    int32_t next = 0;
    // Fewer than 4 bytes left counts as no marker, so a body ending there reads as an older one
    // and nothing is consumed.
    if (!Peek(&next, sizeof next) || next != marker) {
        return false;
    }
    // Peek succeeded, so the 4 bytes are already in the window and Read takes them from there.
    Read(&next, sizeof next);
    return true;
}

QCharArrayDataReader::QCharArrayDataReader(const void* buffer, uint32_t size)
    : m_buffer(static_cast<const uint8_t*>(buffer)), m_size(size) {
    m_windowPos = m_buffer;
    // A null buffer gives an empty window: every non-zero Read throws and every non-zero Peek
    // fails.
    m_windowEnd = m_buffer == nullptr ? nullptr : m_buffer + m_size;
}

void QCharArrayDataReader::ThrowInsufficient() {
    throw QIOException("QCharArrayDataReader::ReadFromSource: Insufficient number of bytes remaining in "
                       "buffer for desired read.");
}

void QCharArrayDataReader::ReadFromSource(void* destination, uint32_t count) {
    // The inline Read comes here only when the window is too short, so on that path it always
    // throws. The copy below serves direct callers.
    if (static_cast<uint64_t>(m_windowEnd - m_windowPos) < count) {
        ThrowInsufficient();
    }
    if (count != 0) {
        std::memcpy(destination, m_windowPos, count);
        m_windowPos += count;
    }
}

bool QCharArrayDataReader::Peek(void* destination, uint32_t count) {
    if (static_cast<uint64_t>(m_windowEnd - m_windowPos) < count) {
        return false;
    }
    if (count != 0) {
        std::memcpy(destination, m_windowPos, count);
    }
    return true;
}

QFileDataReader::QFileDataReader(std::string path) : m_path(std::move(path)) {
    // A FIFO or device in place of a stored file must fail at once instead of blocking the open.
    m_file = OpenRegularFileForReading(m_path, std::numeric_limits<uint64_t>::max(), &m_fileSize, nullptr);
    if (m_file < 0) {
        throw QStorageLayerException("Error#311: Error opening file: " + m_path + ".");
    }
    m_buffer = std::make_unique<uint8_t[]>(kBufferSize);
    m_windowPos = m_windowEnd = m_buffer.get();
}

QFileDataReader::QFileDataReader(std::string path, int fd, uint64_t offset, uint64_t size)
    : m_file(fd), m_path(std::move(path)), m_fileSize(offset + size), m_fileOffset(offset) {
    if (::lseek(m_file, static_cast<off_t>(offset), SEEK_SET) < 0) {
        // The descriptor was taken over, so it is closed before throwing.
        CloseFile();
        throw QStorageLayerException("Error#311: Error opening file: " + m_path + ".");
    }
    m_buffer = std::make_unique<uint8_t[]>(kBufferSize);
    m_windowPos = m_windowEnd = m_buffer.get();
}

QFileDataReader::~QFileDataReader() {
    CloseFile();
}

void QFileDataReader::Close() {
    CloseFile();
}

void QFileDataReader::CloseFile() {
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    // An empty window sends every later read to ReadFromSource, which fails on the closed file.
    m_windowPos = m_windowEnd = m_buffer.get();
}

void QFileDataReader::ThrowInsufficient() {
    FailRead();
}

void QFileDataReader::FailRead() {
    CloseFile();
    throw QStorageLayerException("Error#312: Error reading from file: " + m_path + ".");
}

uint64_t QFileDataReader::GetRemaining() const {
    if (m_file < 0) {
        return 0;
    }
    const uint64_t buffered = static_cast<uint64_t>(m_windowEnd - m_windowPos);
    // Buffered bytes plus those not yet pulled from the file. Peek's Refill moves bytes between
    // the two terms without changing the sum.
    return buffered + (m_fileSize > m_fileOffset ? m_fileSize - m_fileOffset : 0);
}

// Unread bytes move to the front first. For example, with 10 left, reading fills the remaining
// 65526 bytes or stops at end of file. Reads interrupted by a signal are retried. It returns true
// at end of file even when nothing was added, so callers check the window.
bool QFileDataReader::Refill() {
    const auto kept = static_cast<size_t>(m_windowEnd - m_windowPos);
    std::memmove(m_buffer.get(), m_windowPos, kept);
    m_windowPos = m_buffer.get();
    m_windowEnd = m_buffer.get() + kept;
    while (m_windowEnd < m_buffer.get() + kBufferSize) {
        const ssize_t n = ::read(m_file, const_cast<uint8_t*>(m_windowEnd),
                                 static_cast<size_t>(m_buffer.get() + kBufferSize - m_windowEnd));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        m_windowEnd += n;
        m_fileOffset += static_cast<uint64_t>(n);
    }
    return true;
}

void QFileDataReader::ReadFromSource(void* destination, uint32_t count) {
    if (m_file < 0) {
        FailRead();
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t wanted = count;
    while (wanted > 0) {
        const auto available = static_cast<uint64_t>(m_windowEnd - m_windowPos);
        if (available == 0) {
            // With the window empty and at least 32768 bytes wanted, reads go straight into the
            // destination. A short read loops, and end of file or an error fails.
            if (wanted >= kBufferSize / 2) {
                // Large blocks (a reader above this one filling its own buffer among them) go
                // straight to the caller without a copy through the buffer.
                const ssize_t n = ::read(m_file, out, wanted);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    FailRead();
                }
                m_fileOffset += static_cast<uint64_t>(n);
                out += n;
                wanted -= static_cast<uint64_t>(n);
                continue;
            }
            // Smaller reads refill the buffer first. If it is still empty, the file has ended and
            // the read fails.
            if (!Refill() || m_windowEnd == m_windowPos) {
                FailRead();
            }
            continue;
        }
        const uint64_t take = available < wanted ? available : wanted;
        std::memcpy(out, m_windowPos, take);
        m_windowPos += take;
        out += take;
        wanted -= take;
    }
}

bool QFileDataReader::Peek(void* destination, uint32_t count) {
    // A peek larger than the buffer could never fit, so it answers false without reading.
    if (m_file < 0 || count > kBufferSize) {
        return false;
    }
    if (static_cast<uint64_t>(m_windowEnd - m_windowPos) < count && !Refill()) {
        return false;
    }
    if (static_cast<uint64_t>(m_windowEnd - m_windowPos) < count) {
        return false;
    }
    if (count != 0) {
        std::memcpy(destination, m_windowPos, count);
    }
    return true;
}

void ReadString(QDataReader& reader, std::string& text) {
    const uint32_t length = reader.ReadU32();
    // The text is cleared before the length check, so a length larger than what remains throws
    // with the text empty and before anything is allocated.
    text.clear();
    reader.RequireRemaining(length);
    text.resize(length);
    reader.Read(text.data(), length);
}

} // namespace orv

/*
 * Two sources feed importers their bytes: a caller's memory buffer, and a regular file opened by
 * path. Both return 0 from ReadSome once the cancel flag is set, and both add what they hand out
 * to m_bytesRead, which BytesRead exposes for progress and for ImportWork's work limit.
 */
#include "overlay/import/ImportSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace orv {

ImportSource::~ImportSource() = default;

ImportMemorySource::ImportMemorySource(const void* data, uint64_t size, uint32_t maxPerRead)
    : m_data(static_cast<const uint8_t*>(data)), m_size(size),
      m_maxPerRead(std::max<uint32_t>(maxPerRead, 1)) {}

uint32_t ImportMemorySource::ReadSome(uint8_t* destination, uint32_t max) {
    if (IsCancelled()) {
        return 0;
    }
    // m_position only grows by counts bounded by left, so it never passes m_size and this
    // subtraction cannot wrap.
    const uint64_t left = m_size - m_position;
    // The smallest of the three is at most max, a uint32_t, so the cast loses nothing. For
    // example, with size 10, position 7, max 8 and maxPerRead 2, count is 2.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>({left, max, m_maxPerRead}));
    if (count != 0) {
        std::memcpy(destination, m_data + m_position, count);
        m_position += count;
        m_bytesRead += count;
    }
    return count;
}

std::unique_ptr<ImportFileSource> ImportFileSource::Open(const std::string& path, FileRefusal* refusal) {
    uint64_t size = 0;
    FileRefusal reason = FileRefusal::kNone;
    // A drawing is read in small chunks and never held whole, so no size limit applies here.
    const int descriptor =
        OpenRegularFileForReading(path, std::numeric_limits<uint64_t>::max(), &size, &reason);
    // The reason is written on success too, as kNone.
    if (refusal != nullptr) {
        *refusal = reason;
    }
    if (descriptor < 0) {
        return nullptr;
    }
    // A bare file name has an empty parent path, so its folder is empty.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return std::unique_ptr<ImportFileSource>(new ImportFileSource(descriptor, folder));
}

ImportFileSource::~ImportFileSource() {
    ::close(m_descriptor);
}

uint32_t ImportFileSource::ReadSome(uint8_t* destination, uint32_t max) {
    if (IsCancelled()) {
        return 0;
    }
    uint32_t total = 0;
    // Short reads are followed by further reads, so the request ends short only at end of file or
    // on an error.
    while (total < max) {
        const ssize_t got = ::read(m_descriptor, destination + total, max - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 (end) or any error other than EINTR stops the loop, and the bytes already
        // gathered are still returned and counted.
        if (got <= 0) {
            break;
        }
        total += static_cast<uint32_t>(got);
    }
    m_bytesRead += total;
    return total;
}

} // namespace orv

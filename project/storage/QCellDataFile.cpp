/*
 * Writes and reads the cell-record data file through memory mappings. Write walks the grid twice
 * in the same row-major order: the first pass adds up the exact file size, and the second fills a
 * shared mapping of a file of that size reserved through an atomic writer, then syncs it and
 * commits. Read maps the file privately, then parses and checks every record into a side list.
 * Only after the whole file passes does it clear the container's grid and hand the records over.
 * The two helper classes close the descriptor and unmap the mapping on every way out, thrown
 * errors included.
 */
#include "project/storage/QCellDataFile.h"

#include "core/ByteCodec.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "project/storage/QProjectLayout.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv {

namespace {

// Four u32 fields: 4 × 4 = 16 bytes.
constexpr uint64_t kFileHeadSize = 16;  // version, rows, columns, record count
// Two u16 fields and one u32: 2 + 2 + 4 = 8 bytes.
constexpr uint64_t kRecordHeadSize = 8; // row, column, point count

[[noreturn]] void Fail(const char* what, const std::string& path) {
    throw QStorageLayerException(std::string(what) + path + ".");
}

[[noreturn]] void FailWrite(const std::string& path, int error) {
    throw QStorageLayerException(WriteFileErrorText(path, error));
}

[[noreturn]] void FailCorrupt() {
    throw QStorageLayerException("Error#317: Invalid or corrupt project.");
}

// Owns one descriptor and closes it on destruction; a negative value (a failed open) is never
// closed.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Maps at construction; on failure the address is MAP_FAILED, so callers must test IsValid before
// touching the bytes, and the destructor unmaps only a valid mapping.
class Mapping {
public:
    Mapping(int fd, size_t size, int protection, int flags)
        : m_size(size), m_address(::mmap(nullptr, size, protection, flags, fd, 0)) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (IsValid()) {
            ::munmap(m_address, m_size);
        }
    }
    bool IsValid() const { return m_address != MAP_FAILED; }
    uint8_t* GetBytes() const { return static_cast<uint8_t*>(m_address); }

private:
    size_t m_size;
    void* m_address;
};

} // namespace

// Both passes must skip and visit exactly the same cells, or the bytes written stop matching the
// size mapped and the writes run past the mapping. For example, two records of 3 and 5 points give
// 16 + (8 + 6) + (8 + 10) = 48 bytes.
void QCellDataFile::Write(const std::string& path, const QSpectralSpatialScanContainer& container) {
    const uint32_t rows = container.GetGridRows();
    const uint32_t columns = container.GetGridColumns();
    uint64_t size = kFileHeadSize;
    uint32_t count = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            if (const QSSCellRecord* record = container.GetCellRecord(r, c)) {
                // The point count is stored as a u32, so a longer record is refused before any
                // file is opened.
                if (record->m_Amplitudes.size() > std::numeric_limits<uint32_t>::max()) {
                    FailWrite(path, 0);
                }
                size += kRecordHeadSize + 2 * static_cast<uint64_t>(record->m_Amplitudes.size());
                ++count;
            }
        }
    }

    // The new content goes beside the old file and replaces it only once it is on disk, with what
    // the user set on the old file kept.
    AtomicFileWriter file;
    if (!file.Open(path)) {
        throw QStorageLayerException(CreateFileErrorText(path, file));
    }
    // Reserving the blocks up front turns a full disk into an error here instead of a fault while
    // the mapping is filled.
    if (const int error = ::posix_fallocate(file.GetDescriptor(), 0, static_cast<off_t>(size)); error != 0) {
        FailWrite(path, error);
    }
    {
        // The mapping lives in this block so that it is synced and unmapped before Commit runs.
        Mapping mapping(file.GetDescriptor(), static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED);
        if (!mapping.IsValid()) {
            FailWrite(path, errno);
        }
        uint8_t* cursor = mapping.GetBytes();
        PutLE<uint32_t>(cursor, kStoredFileHeaderVersion);
        PutLE<uint32_t>(cursor, rows);
        PutLE<uint32_t>(cursor, columns);
        PutLE<uint32_t>(cursor, count);
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < columns; ++c) {
                const QSSCellRecord* record = container.GetCellRecord(r, c);
                if (record == nullptr) {
                    continue;
                }
                PutLE<uint16_t>(cursor, record->m_Row);
                PutLE<uint16_t>(cursor, record->m_Column);
                PutLE<uint32_t>(cursor, static_cast<uint32_t>(record->m_Amplitudes.size()));
                for (int16_t amplitude : record->m_Amplitudes) {
                    PutLE<int16_t>(cursor, amplitude);
                }
            }
        }
        // MS_SYNC makes the bytes reach the file before the commit replaces the old one.
        if (::msync(mapping.GetBytes(), static_cast<size_t>(size), MS_SYNC) != 0) {
            FailWrite(path, errno);
        }
    }
    if (!file.Commit()) {
        FailWrite(path, errno);
    }
}

uint32_t QCellDataFile::Read(const std::string& path, QSpectralSpatialScanContainer& container) {
    uint64_t size = 0;
    FileHandle file(OpenRegularFileForReading(path, std::numeric_limits<uint64_t>::max(), &size, nullptr));
    if (file.Get() < 0) {
        Fail("Error#311: Error opening file: ", path);
    }
    // The reader takes a u32 length, so a larger file cannot be parsed and counts as corrupt.
    if (size < kFileHeadSize || size > std::numeric_limits<uint32_t>::max()) {
        FailCorrupt();
    }
    Mapping mapping(file.Get(), static_cast<size_t>(size), PROT_READ, MAP_PRIVATE);
    if (!mapping.IsValid()) {
        Fail("Error#312: Error reading from file: ", path);
    }

    // Records wait here until the whole file is checked, which keeps a bad file from touching the
    // container.
    struct Placed {
        uint32_t row;
        uint32_t column;
        std::unique_ptr<QSSCellRecord> record;
    };
    std::vector<Placed> placed;
    const uint32_t rows = container.GetGridRows();
    const uint32_t columns = container.GetGridColumns();
    try {
        QCharArrayDataReader reader(mapping.GetBytes(), static_cast<uint32_t>(size));
        // The version is read only to step past it.
        reader.ReadU32(); // the stored-file version: the layout has not changed since 11
        const uint32_t fileRows = reader.ReadU32();
        const uint32_t fileColumns = reader.ReadU32();
        const uint32_t count = reader.ReadU32();
        if (fileRows != rows || fileColumns != columns) {
            FailCorrupt();
        }
        // Checks that the file can hold every record head before reserving room for count records.
        // A huge count in a small file then fails without allocating; count × 8 cannot overflow a
        // u64.
        reader.RequireRemaining(static_cast<uint64_t>(count) * kRecordHeadSize);
        // One flag per cell, row-major, so that a second record for the same cell is refused.
        std::vector<uint8_t> seen(static_cast<size_t>(rows) * columns, 0);
        placed.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto record = std::make_unique<QSSCellRecord>();
            record->m_Row = reader.ReadU16();
            record->m_Column = reader.ReadU16();
            const uint32_t points = reader.ReadU32();
            if (record->m_Row >= rows || record->m_Column >= columns) {
                FailCorrupt();
            }
            uint8_t& cellSeen = seen[static_cast<size_t>(record->m_Row) * columns + record->m_Column];
            if (cellSeen != 0) {
                FailCorrupt();
            }
            cellSeen = 1;
            // Checked before the resize, so an absurd point count fails instead of allocating.
            reader.RequireRemaining(2 * static_cast<uint64_t>(points));
            record->m_Amplitudes.resize(points);
            // Copies the raw bytes, which match the stored little-endian i16 values only on a
            // little-endian host.
            reader.Read(record->m_Amplitudes.data(), 2 * points); // the host is little-endian
            const uint32_t row = record->m_Row;
            const uint32_t column = record->m_Column;
            placed.push_back({row, column, std::move(record)});
        }
        // Trailing bytes after the last record also make the file corrupt.
        if (reader.GetRemaining() != 0) {
            FailCorrupt();
        }
    } catch (const QIOException&) {
        FailCorrupt();
    }

    // Every cell is cleared first, so a cell without a record in the file ends up empty.
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            container.SetCellRecord(r, c, nullptr);
        }
    }
    for (Placed& entry : placed) {
        container.SetCellRecord(entry.row, entry.column, std::move(entry.record));
    }
    return static_cast<uint32_t>(placed.size());
}

} // namespace orv

#include "platform/fs/KeptCopy.h"

#include "platform/fs/FileIo.h"
#include "platform/fs/WriterProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <endian.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace orv {

namespace {

constexpr char kMagic[9] = "ORVJRNL1";
constexpr uint64_t kFixedBytes =
    8 + WriterProcess::kBootIdBytes + 8 + 8 + 8 + 1 + 8 + 8 + 8 + 4 + KeptCopy::kIdBytes + 4;
// A path no longer than the system's own limit.
constexpr uint64_t kMaxPathBytes = 4096;
// The pieces in which files are read and compared: a whole number of blocks of every size a header may
// give, so that no piece of the new bytes straddles two of them.
constexpr uint64_t kChunkBytes = uint64_t{1} << 20U;
// How many digests are read from a copy at once.
constexpr size_t kDigestsPerRead = 8192;

void PutLE(std::string& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

uint64_t GetLE(const char* bytes, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8U) | static_cast<uint8_t>(bytes[i]);
    }
    return value;
}

} // namespace

std::optional<uint64_t> KeptCopy::GenerationOf(int fd) {
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(static_cast<unsigned long>(generation));
}

namespace {

uint64_t NextMultiple(uint64_t at, uint64_t block) {
    return (at / block + 1) * block;
}

// Where the new bytes are cut besides the block edges: at the old size, when they reach past it.
std::optional<uint64_t> OldEndCut(const KeptCopy::Header& header) {
    if (header.kind != KeptCopy::Header::Kind::kBlocksAndOldEnd || header.size == 0 ||
        header.size >= header.newSize || header.size % header.blockBytes == 0) {
        return std::nullopt;
    }
    return header.size;
}

// The digests of a copy, read a bounded number at a time as the comparison asks for them in order.
class DigestReader {
public:
    DigestReader(int kept, const KeptCopy::Header& header) : m_kept(kept), m_header(header) {}

    std::optional<uint64_t> At(uint64_t index) {
        if (index >= m_header.Pieces()) {
            return std::nullopt;
        }
        if (index < m_first || index >= m_first + m_digests.size() / 8) {
            const uint64_t count = std::min<uint64_t>(kDigestsPerRead, m_header.Pieces() - index);
            m_digests.resize(static_cast<size_t>(8 * count));
            if (!ReadAllAt(m_kept, m_digests.data(), m_digests.size(), m_header.DigestsAt() + 8 * index)) {
                m_digests.clear();
                return std::nullopt;
            }
            m_first = index;
        }
        return GetLE(m_digests.data() + 8 * (index - m_first), 8);
    }

private:
    int m_kept;
    const KeptCopy::Header& m_header;
    uint64_t m_first = 0;
    std::string m_digests;
};

// Whether the file's size is one that a write in place or a put-back passes through: the old or the
// new size, or (the bytes written past the shorter one reaching the file page by page) a block edge
// between them.
bool IsTornSize(const KeptCopy::Header& header, uint64_t size) {
    const uint64_t shorter = std::min(header.size, header.newSize);
    const uint64_t longer = std::max(header.size, header.newSize);
    return size == header.size || size == header.newSize ||
           (size > shorter && size < longer && size % header.blockBytes == 0);
}

} // namespace

// Each step is a one-to-one mix of the state and the next word: two pieces of one length that differ in
// a single word never share a digest, and other different pieces only by chance.
uint64_t KeptCopy::Digest(const char* data, size_t size) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    constexpr uint64_t kFinal = 0xBF58476D1CE4E5B9ULL;
    uint64_t hash = 0xCBF29CE484222325ULL ^ (static_cast<uint64_t>(size) * kMultiplier);
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + at, 8);
        hash = (hash ^ le64toh(word)) * kMultiplier;
        hash ^= hash >> 32U;
    }
    if (at < size) {
        hash = (hash ^ GetLE(data + at, static_cast<int>(size - at)) ^ 0xFFU) * kMultiplier;
    }
    hash ^= hash >> 31U;
    hash *= kFinal;
    return hash ^ (hash >> 29U);
}

uint64_t KeptCopy::Header::Pieces() const {
    return newSize / blockBytes + (newSize % blockBytes != 0 ? 1 : 0) + (OldEndCut(*this) ? 1 : 0);
}

uint64_t KeptCopy::Header::DigestsAt() const {
    return kFixedBytes + path.size();
}

uint64_t KeptCopy::Header::OldBytesAt() const {
    return DigestsAt() + 8 * Pieces();
}

uint64_t KeptCopy::Header::NewPieceEnd(uint64_t at) const {
    uint64_t end = std::min(NextMultiple(at, blockBytes), newSize);
    if (const std::optional<uint64_t> cut = OldEndCut(*this); cut && *cut > at) {
        end = std::min(end, *cut);
    }
    return end;
}

std::string KeptCopy::Header::Encode(const std::vector<uint64_t>& digests) const {
    std::string bytes(kMagic, 8);
    bytes += bootId;
    PutLE(bytes, startTime, 8);
    PutLE(bytes, device, 8);
    PutLE(bytes, inode, 8);
    PutLE(bytes, generation ? 1 : 0, 1);
    PutLE(bytes, generation.value_or(0), 8);
    PutLE(bytes, size, 8);
    PutLE(bytes, newSize, 8);
    PutLE(bytes, blockBytes, 4);
    std::string id = randomId;
    id.resize(kIdBytes, '\0');
    bytes += id;
    PutLE(bytes, path.size(), 4);
    bytes += path;
    for (const uint64_t digest : digests) {
        PutLE(bytes, digest, 8);
    }
    return bytes;
}

std::optional<KeptCopy::Header> KeptCopy::Header::Read(int fd, uint64_t copySize) {
    char fixed[kFixedBytes] = {};
    if (copySize < kFixedBytes || !ReadAllAt(fd, fixed, kFixedBytes, 0) ||
        std::memcmp(fixed, kMagic, 8) != 0) {
        return std::nullopt;
    }
    Header header;
    header.bootId.assign(fixed + 8, WriterProcess::kBootIdBytes);
    const char* field = fixed + 8 + WriterProcess::kBootIdBytes;
    header.startTime = GetLE(field, 8);
    header.device = GetLE(field + 8, 8);
    header.inode = GetLE(field + 16, 8);
    if (field[24] != 0) {
        header.generation = GetLE(field + 25, 8);
    }
    header.size = GetLE(field + 33, 8);
    header.newSize = GetLE(field + 41, 8);
    header.blockBytes = static_cast<uint32_t>(GetLE(field + 49, 4));
    header.randomId.assign(field + 53, kIdBytes);
    const uint64_t pathLength = GetLE(field + 53 + kIdBytes, 4);
    // A power of two that divides the pieces in which files are compared.
    if (header.blockBytes < 512 || header.blockBytes > kChunkBytes ||
        (header.blockBytes & (header.blockBytes - 1)) != 0 || pathLength == 0 || pathLength > kMaxPathBytes) {
        return std::nullopt;
    }
    header.path.resize(static_cast<size_t>(pathLength));
    // The journal holds the header, a digest for each piece and the old bytes, exactly: every count is
    // checked against its size (each sum below it, so none overflows) before it is used.
    const uint64_t digestsAt = header.DigestsAt();
    const uint64_t pieces = header.Pieces();
    if (digestsAt > copySize || pieces > (copySize - digestsAt) / 8 ||
        copySize - digestsAt - 8 * pieces != header.size) {
        return std::nullopt;
    }
    if (!ReadAllAt(fd, header.path.data(), header.path.size(), kFixedBytes) || header.path[0] != '/' ||
        header.path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return header;
}

bool KeptCopy::Header::WriterRuns(pid_t pid) const {
    if (bootId != WriterProcess::BootId()) {
        return false;
    }
    return startTime == 0 ? WriterProcess::IsRunning(pid) : WriterProcess::StartTimeOf(pid) == startTime;
}

void KeptCopy::WholeDigest::Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const size_t take = std::min<size_t>(size, kBlockBytes - m_block.size());
        if (m_block.empty() && take == kBlockBytes) {
            Fold(Digest(bytes, take));
        } else {
            m_block.append(bytes, take);
            if (m_block.size() == kBlockBytes) {
                Fold(Digest(m_block.data(), m_block.size()));
                m_block.clear();
            }
        }
        m_size += take;
        bytes += take;
        size -= take;
    }
}

void KeptCopy::WholeDigest::Fold(uint64_t block) {
    char pair[16];
    for (int i = 0; i < 8; ++i) {
        pair[i] = static_cast<char>((m_value >> (8 * i)) & 0xFFU);
        pair[8 + i] = static_cast<char>((block >> (8 * i)) & 0xFFU);
    }
    m_value = Digest(pair, sizeof pair);
}

uint64_t KeptCopy::WholeDigest::Value() const {
    WholeDigest last = *this;
    if (!last.m_block.empty()) {
        last.Fold(Digest(last.m_block.data(), last.m_block.size()));
    }
    last.Fold(m_size);
    return last.m_value;
}

std::optional<uint64_t> KeptCopy::WholeDigest::OfFile(int fd, uint64_t size) {
    WholeDigest whole;
    std::vector<char> buffer(static_cast<size_t>(std::min(kChunkBytes, size)));
    for (uint64_t at = 0; at < size; at += buffer.size()) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
        if (!ReadAllAt(fd, buffer.data(), count, at)) {
            return std::nullopt;
        }
        whole.Add(buffer.data(), count);
    }
    return whole.Value();
}

KeptCopy::NewBytes::NewBytes(uint64_t oldSize) : m_oldSize(oldSize) {}

void KeptCopy::NewBytes::Add(const void* data, size_t size) {
    m_whole.Add(data, size);
    // The piece being taken ends at the next block edge or at the old size; where the new bytes end
    // is not known yet (Finish takes the last piece as it is).
    Header cuts;
    cuts.size = m_oldSize;
    cuts.newSize = UINT64_MAX;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const uint64_t start = m_size - m_piece.size();
        const uint64_t end = cuts.NewPieceEnd(start);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, end - m_size));
        // A whole piece straight from the caller's bytes, without a copy.
        if (m_piece.empty() && take == end - start) {
            m_digests.push_back(Digest(bytes, take));
        } else {
            m_piece.append(bytes, take);
            if (m_piece.size() == end - start) {
                m_digests.push_back(Digest(m_piece.data(), m_piece.size()));
                m_piece.clear();
            }
        }
        m_size += take;
        bytes += take;
        size -= take;
    }
}

std::vector<uint64_t> KeptCopy::NewBytes::Finish() {
    if (!m_piece.empty()) {
        m_digests.push_back(Digest(m_piece.data(), m_piece.size()));
        m_piece.clear();
    }
    return std::move(m_digests);
}

KeptCopy::State KeptCopy::Compare(int kept, const Header& header, int file) {
    const uint64_t size = SizeOf(file);
    bool old = size == header.size;
    bool fresh = size == header.newSize;
    bool torn = IsTornSize(header, size);
    // The file is cut at the block edges and where a write or a put-back cut short leaves one content
    // meeting the other inside a block: in a shrinking save, at the new end (its last piece of new bytes,
    // then the old tail); in a growing one, at the old end (a put-back's old bytes, then the new tail).
    Header fileCuts;
    fileCuts.kind = Header::Kind::kBlocks;
    fileCuts.blockBytes = header.blockBytes;
    fileCuts.newSize = size;
    if (header.newSize < header.size) {
        fileCuts.kind = Header::Kind::kBlocksAndOldEnd;
        fileCuts.size = header.newSize;
    } else if (header.size < header.newSize) {
        fileCuts.kind = Header::Kind::kBlocksAndOldEnd;
        fileCuts.size = header.size;
    }
    std::vector<char> fileBytes(static_cast<size_t>(std::min(kChunkBytes, size)));
    std::vector<char> oldBytes(static_cast<size_t>(std::min(kChunkBytes, std::min(size, header.size))));
    DigestReader digests(kept, header);
    uint64_t newStart = 0;
    uint64_t newEnd = header.NewPieceEnd(0);
    uint64_t newIndex = 0;
    for (uint64_t chunk = 0; chunk < size && (old || fresh || torn); chunk += kChunkBytes) {
        const size_t count = static_cast<size_t>(std::min(kChunkBytes, size - chunk));
        const size_t oldCount =
            chunk < header.size ? static_cast<size_t>(std::min<uint64_t>(count, header.size - chunk)) : 0;
        if (!ReadAllAt(file, fileBytes.data(), count, chunk) ||
            !ReadAllAt(kept, oldBytes.data(), oldCount, header.OldBytesAt() + chunk)) {
            return State::kChanged;
        }
        for (uint64_t at = chunk, end = 0; at < chunk + count && (old || fresh || torn); at = end) {
            end = fileCuts.NewPieceEnd(at);
            const char* bytes = fileBytes.data() + (at - chunk);
            const size_t length = static_cast<size_t>(end - at);
            const bool isOld =
                end <= header.size && std::memcmp(bytes, oldBytes.data() + (at - chunk), length) == 0;
            while (newEnd <= at && newEnd < header.newSize) {
                newStart = newEnd;
                newEnd = header.NewPieceEnd(newStart);
                ++newIndex;
            }
            bool isNew = false;
            if ((fresh || (torn && !isOld)) && newStart == at && newEnd == end) {
                isNew = digests.At(newIndex) == Digest(bytes, length);
            }
            old = old && isOld;
            fresh = fresh && isNew;
            torn = torn && (isOld || isNew);
        }
    }
    return old ? State::kOld : fresh ? State::kNew : torn ? State::kTorn : State::kChanged;
}

} // namespace orv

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
#include <sys/xattr.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr char kMagic[9] = "ORVKEPT3";
constexpr char kBlocksMagic[9] = "ORVKEPT2";
constexpr char kEarliestMagic[9] = "ORVKEPT1";
constexpr uint64_t kFixedBytes = 8 + WriterProcess::kBootIdBytes + 8 + 8 + 1 + 8 + 8 + 8 + 4 + 4;
constexpr uint64_t kEarliestFixedBytes = 8 + WriterProcess::kBootIdBytes + 8 + 8 + 1 + 8 + 8 + 4;
// The pieces in which files are read and compared: a whole number of blocks of every size a header may
// give, so that no piece of the new bytes straddles two of them.
constexpr uint64_t kChunkBytes = uint64_t{1} << 20U;
// How many digests are read from a copy at once.
constexpr size_t kDigestsPerRead = 8192;

// The mark a write in place leaves on the file itself while its kept copy exists: the copy's path, in
// an extended attribute. It is seen through every name of the file and by every user who may read it,
// so that whichever name is opened next finds the copy.
constexpr const char* kKeptMark = "user.orv.kept";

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

// The file's inode generation, where its file system keeps one.
std::optional<uint64_t> GenerationOf(int fd) {
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(static_cast<unsigned long>(generation));
}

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
    if (!KnowsNew()) {
        return 0;
    }
    return newSize / blockBytes + (newSize % blockBytes != 0 ? 1 : 0) + (OldEndCut(*this) ? 1 : 0);
}

uint64_t KeptCopy::Header::DigestsAt() const {
    return (KnowsNew() ? kFixedBytes : kEarliestFixedBytes) + name.size();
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
    PutLE(bytes, inode, 8);
    PutLE(bytes, generation ? 1 : 0, 1);
    PutLE(bytes, generation.value_or(0), 8);
    PutLE(bytes, size, 8);
    PutLE(bytes, newSize, 8);
    PutLE(bytes, blockBytes, 4);
    PutLE(bytes, name.size(), 4);
    bytes += name;
    for (const uint64_t digest : digests) {
        PutLE(bytes, digest, 8);
    }
    return bytes;
}

std::optional<KeptCopy::Header> KeptCopy::Header::Read(int fd, uint64_t copySize) {
    char fixed[kFixedBytes] = {};
    if (copySize < kEarliestFixedBytes ||
        !ReadAllAt(fd, fixed, static_cast<size_t>(std::min<uint64_t>(kFixedBytes, copySize)), 0)) {
        return std::nullopt;
    }
    Header header;
    if (std::memcmp(fixed, kMagic, 8) == 0) {
        header.kind = Kind::kBlocksAndOldEnd;
    } else if (std::memcmp(fixed, kBlocksMagic, 8) == 0) {
        header.kind = Kind::kBlocks;
    } else if (std::memcmp(fixed, kEarliestMagic, 8) == 0) {
        header.kind = Kind::kEarliest;
    } else {
        return std::nullopt;
    }
    header.bootId.assign(fixed + 8, WriterProcess::kBootIdBytes);
    const char* field = fixed + 8 + WriterProcess::kBootIdBytes;
    header.startTime = GetLE(field, 8);
    header.inode = GetLE(field + 8, 8);
    if (field[16] != 0) {
        header.generation = GetLE(field + 17, 8);
    }
    header.size = GetLE(field + 25, 8);
    uint64_t nameLength = 0;
    if (header.KnowsNew()) {
        if (copySize < kFixedBytes) {
            return std::nullopt;
        }
        header.newSize = GetLE(field + 33, 8);
        header.blockBytes = static_cast<uint32_t>(GetLE(field + 41, 4));
        nameLength = GetLE(field + 45, 4);
        // A power of two that divides the pieces in which files are compared.
        if (header.blockBytes < 512 || header.blockBytes > kChunkBytes ||
            (header.blockBytes & (header.blockBytes - 1)) != 0) {
            return std::nullopt;
        }
    } else {
        nameLength = GetLE(field + 33, 4);
    }
    if (nameLength == 0 || nameLength > 255) {
        return std::nullopt;
    }
    header.name.resize(static_cast<size_t>(nameLength));
    // The copy holds the header, a digest for each piece and the old bytes, exactly: every count is
    // checked against the copy's size (each sum below it, so none overflows) before it is used.
    const uint64_t digestsAt = header.DigestsAt();
    const uint64_t pieces = header.Pieces();
    if (digestsAt > copySize || pieces > (copySize - digestsAt) / 8 ||
        copySize - digestsAt - 8 * pieces != header.size) {
        return std::nullopt;
    }
    if (!ReadAllAt(fd, header.name.data(), header.name.size(), digestsAt - nameLength) ||
        header.name.find('/') != std::string::npos || header.name.find('\0') != std::string::npos ||
        header.name == "." || header.name == "..") {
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

KeptCopy::NewBytes::NewBytes(uint64_t oldSize) : m_oldSize(oldSize) {}

void KeptCopy::NewBytes::Add(const void* data, size_t size) {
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
    bool fresh = header.KnowsNew() && size == header.newSize;
    bool torn = header.KnowsNew() && IsTornSize(header, size);
    // The file is cut at the block edges and where a write or a put-back cut short leaves one content
    // meeting the other inside a block: in a shrinking save, at the new end (its last piece of new bytes,
    // then the old tail); in a growing one, at the old end (a put-back's old bytes, then the new tail).
    Header fileCuts;
    fileCuts.kind = Header::Kind::kBlocks;
    fileCuts.blockBytes = header.blockBytes;
    fileCuts.newSize = size;
    if (header.KnowsNew() && header.newSize < header.size) {
        fileCuts.kind = Header::Kind::kBlocksAndOldEnd;
        fileCuts.size = header.newSize;
    } else if (header.kind == Header::Kind::kBlocksAndOldEnd && header.size < header.newSize) {
        fileCuts.kind = Header::Kind::kBlocksAndOldEnd;
        fileCuts.size = header.size;
    }
    std::vector<char> fileBytes(static_cast<size_t>(std::min(kChunkBytes, size)));
    std::vector<char> oldBytes(static_cast<size_t>(std::min(kChunkBytes, std::min(size, header.size))));
    DigestReader digests(kept, header);
    uint64_t newStart = 0;
    uint64_t newEnd = header.KnowsNew() ? header.NewPieceEnd(0) : 0;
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
            while (header.KnowsNew() && newEnd <= at && newEnd < header.newSize) {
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

int KeptCopy::Make(int target, const struct stat& info, const std::string& path, int newBytes,
                   std::vector<uint64_t> digests, std::string* keptPath, uint64_t* offset) {
    const std::string folder = FolderOf(path);
    Header header;
    header.bootId = WriterProcess::BootId();
    header.startTime = WriterProcess::StartTimeOf(::getpid());
    header.inode = static_cast<uint64_t>(info.st_ino);
    header.generation = GenerationOf(target);
    header.size = static_cast<uint64_t>(info.st_size);
    header.newSize = SizeOf(newBytes);
    header.name = NameOf(path);
    if (digests.size() != header.Pieces()) {
        // Not taken as they came (or for another old size): read in large pieces.
        NewBytes pieces(header.size);
        std::vector<char> buffer(static_cast<size_t>(std::min(kChunkBytes, header.newSize)));
        for (uint64_t at = 0; at < header.newSize; at += buffer.size()) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), header.newSize - at));
            if (!ReadAllAt(newBytes, buffer.data(), count, at)) {
                return -1;
            }
            pieces.Add(buffer.data(), count);
        }
        digests = pieces.Finish();
    }
    std::string partial;
    const int fd = WriterProcess::CreateUnique(folder, WriterProcess::kPartialPrefix, &partial);
    if (fd < 0) {
        return -1;
    }
    // Whoever may read the file may read the copy; without the group (this user is not in it) the
    // group's rights are not given.
    mode_t mode = info.st_mode & 0777;
    if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(fd, mode | S_IRUSR | S_IWUSR);
    const std::string encoded = header.Encode(digests);
    bool named = false;
    bool done = WriteAllAt(fd, encoded, 0) &&
                CopyRange(target, 0, fd, encoded.size(), header.size,
                          [](uint64_t copied) { InPlaceSteps::Notify(Step::kKeeping, copied); });
    // A link never replaces a name that exists: the kept name is new, whatever else runs.
    for (int attempt = 0; done && !named && attempt < 100; ++attempt) {
        *keptPath = WriterProcess::UniqueName(folder, WriterProcess::kKeptPrefix);
        named = ::link(partial.c_str(), keptPath->c_str()) == 0;
        done = named || errno == EEXIST;
    }
    done = done && named && ::unlink(partial.c_str()) == 0 && SyncFolder(folder);
    if (done) {
        // A file system without extended attributes keeps no mark: the copy is then found from its own
        // folder (and the writer's record) only.
        const std::string mark = AbsolutePath(*keptPath);
        ::fsetxattr(target, kKeptMark, mark.data(), mark.size(), 0);
    }
    if (!done) {
        const int error = errno;
        ::close(fd);
        ::unlink(partial.c_str());
        if (named) {
            ::unlink(keptPath->c_str());
        }
        errno = error;
        return -1;
    }
    *offset = encoded.size();
    InPlaceSteps::Notify(Step::kKept, header.size);
    return fd;
}

std::string KeptCopy::ReadMark(int fd) {
    char value[4096];
    const ssize_t got = ::fgetxattr(fd, kKeptMark, value, sizeof value);
    return got > 0 ? std::string(value, static_cast<size_t>(got)) : std::string();
}

void KeptCopy::RemoveMark(int fd, const std::string& keptName) {
    const std::string mark = ReadMark(fd);
    if (!mark.empty() && NameOf(mark) == keptName) {
        ::fremovexattr(fd, kKeptMark);
    }
}

} // namespace orv

#include "platform/fs/KeptCopy.h"

#include "platform/fs/AtomicFileWriter.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/WriterProcess.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <endian.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace orv {

namespace {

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

// A 64-bit digest of a block, read as little-endian words so that it is the same on every machine.
// Each step is a one-to-one mix of the state and the next word: two blocks of one length that differ in
// a single word never share a digest, and other different blocks only by chance.
uint64_t Digest(const char* data, size_t size) {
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

// What a kept copy says of itself, in the header before the old bytes (fixed-width little-endian
// fields): "ORVKEPT2", the boot id (36 bytes), the writer's start time (64 bits), the file's inode (64
// bits), whether its generation is known (8 bits) and that generation (64 bits), the old bytes' count
// (64 bits), the new bytes' count (64 bits), the block size (32 bits), the length of the file's name in
// its folder (32 bits) and the name, then the digest of each block of the new bytes (64 bits each, the
// last block short when the count is no multiple of the size). An inode number is used again for a new
// file once the old one is deleted; its generation (where the file system keeps one) is new.
//
// The new bytes' digests tell what the writer was going to leave: a file whose every block is the old
// one's or the new one's is one the write could have left (torn between the two), and only such a file
// gets its old bytes back. A file that is neither was written since by something else.
//
// The earlier kind, "ORVKEPT1", has the same fields up to the old bytes' count, then the name's length
// and the name; it says nothing of the new bytes, so a file that is not its old bytes whole is never
// written over from it.
struct KeptHeader {
    static constexpr char kMagic[9] = "ORVKEPT2";
    static constexpr char kEarlierMagic[9] = "ORVKEPT1";
    static constexpr size_t kFixedBytes = 8 + WriterProcess::kBootIdBytes + 8 + 8 + 1 + 8 + 8 + 8 + 4 + 4;
    static constexpr size_t kEarlierFixedBytes = 8 + WriterProcess::kBootIdBytes + 8 + 8 + 1 + 8 + 8 + 4;
    // A page: the unit in which a write cut short by a kill or a crash reaches the file.
    static constexpr uint32_t kBlockBytes = 4096;

    bool knowsNew = true; // false for the earlier kind
    std::string bootId;
    uint64_t startTime = 0;
    uint64_t inode = 0;
    std::optional<uint64_t> generation;
    uint64_t size = 0; // the old bytes
    uint64_t newSize = 0;
    uint32_t blockBytes = kBlockBytes;
    std::vector<uint64_t> digests; // of the new bytes, by block
    std::string name;

    uint64_t Bytes() const {
        return knowsNew ? kFixedBytes + name.size() + 8 * digests.size() : kEarlierFixedBytes + name.size();
    }

    std::string Encode() const {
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

    // The header of a kept copy of `fileSize` bytes; none when the file is not a whole kept copy.
    static std::optional<KeptHeader> Read(int fd, uint64_t fileSize) {
        char fixed[kFixedBytes] = {};
        if (fileSize < kEarlierFixedBytes ||
            !ReadAllAt(fd, fixed, static_cast<size_t>(std::min<uint64_t>(kFixedBytes, fileSize)), 0)) {
            return std::nullopt;
        }
        KeptHeader header;
        header.knowsNew = std::memcmp(fixed, kMagic, 8) == 0;
        if (!header.knowsNew && std::memcmp(fixed, kEarlierMagic, 8) != 0) {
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
        uint64_t blocks = 0;
        if (header.knowsNew) {
            if (fileSize < kFixedBytes) {
                return std::nullopt;
            }
            header.newSize = GetLE(field + 33, 8);
            header.blockBytes = static_cast<uint32_t>(GetLE(field + 41, 4));
            nameLength = GetLE(field + 45, 4);
            if (header.blockBytes < 512 || header.blockBytes > (uint32_t{1} << 24U)) {
                return std::nullopt;
            }
            blocks = header.newSize / header.blockBytes + (header.newSize % header.blockBytes != 0 ? 1 : 0);
        } else {
            nameLength = GetLE(field + 33, 4);
        }
        const uint64_t fixedBytes = header.knowsNew ? kFixedBytes : kEarlierFixedBytes;
        // Every count is checked against the file's size before it sizes anything.
        if (nameLength == 0 || nameLength > 255 || blocks > fileSize / 8 ||
            fileSize - fixedBytes < nameLength + 8 * blocks ||
            fileSize - fixedBytes - nameLength - 8 * blocks != header.size) {
            return std::nullopt;
        }
        header.name.resize(static_cast<size_t>(nameLength));
        if (!ReadAllAt(fd, header.name.data(), header.name.size(), fixedBytes) ||
            header.name.find('/') != std::string::npos || header.name == "." || header.name == "..") {
            return std::nullopt;
        }
        std::string digestBytes(static_cast<size_t>(8 * blocks), '\0');
        if (!ReadAllAt(fd, digestBytes.data(), digestBytes.size(), fixedBytes + nameLength)) {
            return std::nullopt;
        }
        header.digests.resize(static_cast<size_t>(blocks));
        for (size_t block = 0; block < header.digests.size(); ++block) {
            header.digests[block] = GetLE(digestBytes.data() + 8 * block, 8);
        }
        return header;
    }

    // Whether the process that wrote it may still be writing, by its name and boot. (A writer of this
    // kind also holds its file's lock; that is asked of the file.)
    bool WriterRuns(pid_t pid) const {
        if (bootId != WriterProcess::BootId()) {
            return false;
        }
        return startTime == 0 ? WriterProcess::IsRunning(pid) : WriterProcess::StartTimeOf(pid) == startTime;
    }
};

// The mark a write in place leaves on the file itself while its kept copy exists: the copy's path, in
// an extended attribute. It is seen through every name of the file and by every user who may read it,
// so that whichever name is opened next finds the copy, wherever that lies.
constexpr const char* kKeptMark = "user.orv.kept";

std::string ReadKeptMark(const std::string& path) {
    char value[4096];
    const ssize_t got = ::getxattr(path.c_str(), kKeptMark, value, sizeof value);
    return got > 0 ? std::string(value, static_cast<size_t>(got)) : std::string();
}

// Gives a copy of the file's bytes the file's group and mode, so that whoever may read the file may
// read the copy; without the group (this user is not in it) the group's rights are not given.
void ShareLikeFile(int fd, const struct stat& info) {
    mode_t mode = info.st_mode & 0777;
    if (::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(fd, mode | S_IRUSR | S_IWUSR);
}

// Copies a kept copy's old bytes into a plain file of the folder beside the file they were taken from,
// named after it ("Board (before an unfinished save).ovp"), with the kept copy's group and mode: a
// project that opens. Answers its path, empty (errno kept) when it could not be made.
std::string MakePlainCopy(int kept, const struct stat& keptInfo, const KeptHeader& header,
                          const std::string& folder) {
    std::string partial;
    const int fd = WriterProcess::CreateUnique(folder, AtomicFileWriter::kTempPrefix, &partial);
    if (fd < 0) {
        return {};
    }
    ShareLikeFile(fd, keptInfo);
    bool done = CopyRange(kept, header.Bytes(), fd, 0, header.size);
    const size_t dot = header.name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? header.name : header.name.substr(0, dot);
    const std::string extension = stem.size() == header.name.size() ? std::string() : header.name.substr(dot);
    std::string plain;
    bool named = false;
    for (int number = 1; done && !named && number <= 100; ++number) {
        plain = folder + "/" + stem + " (before an unfinished save" +
                (number == 1 ? std::string() : " " + std::to_string(number)) + ")" + extension;
        named = ::link(partial.c_str(), plain.c_str()) == 0;
        done = named || errno == EEXIST;
    }
    const int error = errno;
    ::close(fd);
    ::unlink(partial.c_str());
    if (!done || !named) {
        errno = error;
        return {};
    }
    SyncFolder(folder);
    return plain;
}

// Whether the file at `path` is the one a kept copy was taken from: its inode and generation, and
// still more than one name (as it had: a new file that got the number of a deleted one has one name,
// where the file system keeps no generation).
bool IsKeptTarget(const std::string& path, const KeptHeader& header, dev_t device) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != device ||
        static_cast<uint64_t>(info.st_ino) != header.inode || info.st_nlink < 2) {
        return false;
    }
    if (!header.generation) {
        return true;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const std::optional<uint64_t> generation = fd >= 0 ? GenerationOf(fd) : std::nullopt;
    if (fd >= 0) {
        ::close(fd);
    }
    return generation == header.generation;
}

// The file of the folder a kept copy was taken from: its name there when that is still the same
// file, else another name of the same file in the folder; empty when no name of it is left there.
std::string FindKeptTarget(const std::string& folder, const KeptHeader& header, dev_t device) {
    const auto same = [&](const std::string& path) {
        struct stat link {};
        return ::lstat(path.c_str(), &link) == 0 && S_ISREG(link.st_mode) &&
               IsKeptTarget(path, header, device);
    };
    if (same(folder + "/" + header.name)) {
        return folder + "/" + header.name;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(AtomicFileWriter::kKeptPrefix, 0) != 0 &&
            name.rfind(AtomicFileWriter::kTempPrefix, 0) != 0 && same(it->path().string())) {
            return it->path().string();
        }
    }
    return {};
}

// A kept copy that cannot be settled is named in the information window once a run, not at every
// write into its folder.
void TellOnce(const std::string& keptPath, uint8_t kind, const std::string& text) {
    static std::mutex toldMutex;
    static std::set<std::string> told;
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(toldMutex);
        first = told.insert(keptPath).second;
    }
    if (first) {
        AddInformationMessage(kind, text);
    }
}

// What a file is, next to what its kept copy says of the write that was cut short.
enum class FileState {
    kOld,     // its old bytes whole: the write never touched it, or it was put back
    kNew,     // the new bytes whole: the write was done but for the copy's removal
    kTorn,    // each block the old or the new one, its size one the write passed through
    kChanged, // anything else: written since, by someone else
};

FileState CompareWithKept(int kept, const KeptHeader& header, uint64_t oldOffset, int target) {
    const uint64_t size = SizeOf(target);
    const uint64_t block = header.knowsNew ? header.blockBytes : uint64_t{1} << 20U;
    bool old = size == header.size;
    bool fresh = header.knowsNew && size == header.newSize;
    // The copy over the file grows it from the old size to the new one, or cuts it from the old to the
    // new at its end; a put-back goes the other way.
    bool torn = header.knowsNew && size >= std::min(header.size, header.newSize) &&
                size <= std::max(header.size, header.newSize);
    std::vector<char> fileBlock(static_cast<size_t>(block));
    std::vector<char> oldBlock(static_cast<size_t>(block));
    for (uint64_t at = 0; at < size && (old || fresh || torn); at += block) {
        const size_t count = static_cast<size_t>(std::min(block, size - at));
        if (!ReadAllAt(target, fileBlock.data(), count, at)) {
            return FileState::kChanged;
        }
        bool isOld = false;
        if ((old || torn) && at < header.size && count == std::min(block, header.size - at)) {
            isOld = ReadAllAt(kept, oldBlock.data(), count, oldOffset + at) &&
                    std::memcmp(fileBlock.data(), oldBlock.data(), count) == 0;
        }
        const uint64_t index = at / block;
        const bool isNew = (fresh || torn) && index < header.digests.size() &&
                           count == std::min(block, header.newSize - at) &&
                           Digest(fileBlock.data(), count) == header.digests[static_cast<size_t>(index)];
        old = old && isOld;
        fresh = fresh && isNew;
        torn = torn && (isOld || isNew);
    }
    return old ? FileState::kOld : fresh ? FileState::kNew : torn ? FileState::kTorn : FileState::kChanged;
}

} // namespace

int KeptCopy::Make(int target, const struct stat& info, const std::string& path, int newBytes,
                   std::string* keptPath, uint64_t* offset) {
    const std::string folder = FolderOf(path);
    KeptHeader header;
    header.bootId = WriterProcess::BootId();
    header.startTime = WriterProcess::StartTimeOf(::getpid());
    header.inode = static_cast<uint64_t>(info.st_ino);
    header.generation = GenerationOf(target);
    header.size = static_cast<uint64_t>(info.st_size);
    header.newSize = SizeOf(newBytes);
    header.name = NameOf(path);
    std::vector<char> block(header.blockBytes);
    for (uint64_t at = 0; at < header.newSize; at += header.blockBytes) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(header.blockBytes, header.newSize - at));
        if (!ReadAllAt(newBytes, block.data(), count, at)) {
            return -1;
        }
        header.digests.push_back(Digest(block.data(), count));
    }
    std::string partial;
    const int fd = WriterProcess::CreateUnique(folder, AtomicFileWriter::kTempPrefix, &partial);
    if (fd < 0) {
        return -1;
    }
    ShareLikeFile(fd, info);
    bool named = false;
    bool done = WriteAllAt(fd, header.Encode(), 0) &&
                CopyRange(target, 0, fd, header.Bytes(), header.size, [](uint64_t done) {
                    AtomicFileWriter::NotifyInPlaceStep(AtomicFileWriter::InPlaceStep::kKeeping, done);
                });
    // A link never replaces a name that exists: the kept name is new, whatever else runs.
    for (int attempt = 0; done && !named && attempt < 100; ++attempt) {
        *keptPath = WriterProcess::UniqueName(folder, AtomicFileWriter::kKeptPrefix);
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
    *offset = header.Bytes();
    AtomicFileWriter::NotifyInPlaceStep(AtomicFileWriter::InPlaceStep::kKept, header.size);
    return fd;
}

void KeptCopy::Settle(const std::string& folder, const std::string& keptPath, pid_t writer,
                      const std::string& knownTarget) {
    const int kept = ::open(keptPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (kept < 0) {
        return;
    }
    struct stat keptInfo {};
    // Two processes sweeping at once: one settles it.
    if (::flock(kept, LOCK_EX | LOCK_NB) != 0 || ::fstat(kept, &keptInfo) != 0 ||
        !S_ISREG(keptInfo.st_mode) || keptInfo.st_nlink == 0) {
        ::close(kept);
        return;
    }
    const std::optional<KeptHeader> header = KeptHeader::Read(kept, static_cast<uint64_t>(keptInfo.st_size));
    if (!header && !WriterProcess::IsRunning(writer)) {
        // Not a whole kept copy of a kind this program knows: not put back over anything, not removed
        // either (it may be the only whole copy of a file), but named.
        TellOnce(keptPath, 1,
                 "\"" + keptPath + "\" holds a file's content from before a save that did not finish; " +
                     "it does not name its file and was not put back.");
    }
    if (!header || header->WriterRuns(writer)) {
        ::close(kept);
        return;
    }
    const std::string cut = " as it was before a save that did not finish";
    std::string targetPath;
    if (knownTarget.empty()) {
        targetPath = FindKeptTarget(folder, *header, keptInfo.st_dev);
    } else if (IsKeptTarget(knownTarget, *header, keptInfo.st_dev)) {
        targetPath = knownTarget;
    }
    if (targetPath.empty()) {
        // Its file may still have a name in another folder, whose opening finds the copy through the
        // file's mark: the copy stays.
        if (knownTarget.empty()) {
            TellOnce(keptPath, 1,
                     "No name of the file \"" + folder + "/" + header->name + "\" is left in \"" + folder +
                         "\", so it was not put back" + cut + ". Its earlier content is kept in \"" +
                         keptPath + "\". Opening the file through another of its names settles it.");
        }
        ::close(kept);
        return;
    }
    int target = ::open(targetPath.c_str(), O_RDWR | O_CLOEXEC);
    const bool writable = target >= 0;
    if (!writable) {
        target = ::open(targetPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    struct stat targetInfo {};
    // Held by a live writer (of any host, process or boot): its copy is its own.
    if (target < 0 || ::fstat(target, &targetInfo) != 0 ||
        static_cast<uint64_t>(targetInfo.st_ino) != header->inode ||
        (writable ? !FileLock::Try(target) : FileLock::HeldElsewhere(target))) {
        if (target >= 0) {
            ::close(target);
        }
        ::close(kept);
        return;
    }
    // Once settled, the file no longer names the copy, even one that cannot be removed: the file is
    // whole, and a copy left is only met again by a sweep of its own folder.
    const auto removeKept = [&] {
        const bool removed = ::unlink(keptPath.c_str()) == 0;
        if (removed) {
            SyncFolder(folder);
        }
        RemoveMark(target, AbsolutePath(keptPath));
        return removed;
    };
    const auto keepAsPlainFile = [&](const std::string& said) {
        const std::string plain = MakePlainCopy(kept, keptInfo, *header, folder);
        if (plain.empty()) {
            TellOnce(keptPath, 1,
                     said + " Its earlier content is kept in \"" + keptPath +
                         "\", which could not be made a file" + " of its own." + DescribeWriteError(errno));
            return;
        }
        removeKept();
        TellOnce(keptPath, 1, said + " Its earlier content is in \"" + plain + "\".");
    };
    switch (CompareWithKept(kept, *header, header->Bytes(), target)) {
    case FileState::kOld:
    case FileState::kNew:
        // Whole as it is: the write either never touched it or finished its copy (the user's save is
        // there whole; going back would lose it). Nothing to say; a copy that cannot be removed is left.
        removeKept();
        break;
    case FileState::kTorn: {
        AtomicFileWriter::Refusal refusal = AtomicFileWriter::JudgeWrite(targetPath, targetInfo);
        if (refusal == AtomicFileWriter::Refusal::kNone && !writable) {
            refusal = AtomicFileWriter::Refusal::kOther;
        }
        if (refusal != AtomicFileWriter::Refusal::kNone) {
            keepAsPlainFile("The file \"" + targetPath + "\" could not be put back" + cut + "." +
                            AtomicFileWriter::DescribeRefusal(refusal));
            break;
        }
        if (!CopyRange(kept, header->Bytes(), target, 0, header->size)) {
            TellOnce(keptPath, 1,
                     "The file \"" + targetPath + "\" could not be put back" + cut + "." +
                         DescribeWriteError(errno) + " Its earlier content is kept in \"" + keptPath + "\".");
            break;
        }
        // Once put back, the file is its old bytes: a copy that cannot be removed is not put back again.
        const bool removed = removeKept();
        AddInformationMessage(
            0, "The file \"" + targetPath + "\" was put back" + cut + "." +
                   (removed ? std::string()
                            : " The hidden copy \"" + keptPath + "\" of that content could not be removed."));
        break;
    }
    case FileState::kChanged:
        keepAsPlainFile("The file \"" + targetPath + "\" was changed after a save of it did not finish" +
                        ", so it was left as it is.");
        break;
    }
    ::close(target);
    ::close(kept);
}

void KeptCopy::SettleMarked(const std::string& target) {
    const std::string keptPath = ReadKeptMark(target);
    if (keptPath.empty()) {
        return;
    }
    const pid_t writer = WriterProcess::Of(NameOf(keptPath), AtomicFileWriter::kKeptPrefix);
    struct stat info {};
    if (writer != 0 && ::lstat(keptPath.c_str(), &info) == 0) {
        // The write's own partial file lies beside its kept copy.
        AtomicFileWriter::RemoveStalePartialFiles(FolderOf(keptPath));
        Settle(FolderOf(keptPath), keptPath, writer, target);
        return;
    }
    if (writer != 0 && errno == ENOENT) {
        // The copy went (settled by a sweep of its folder): the mark is stale, unless a writer holds it.
        const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            if (FileLock::Try(fd)) {
                RemoveMark(fd, keptPath);
            }
            ::close(fd);
        }
    }
}

void KeptCopy::RemoveMark(int fd, const std::string& keptPath) {
    char value[4096];
    const ssize_t got = ::fgetxattr(fd, kKeptMark, value, sizeof value);
    if (got >= 0 && std::string_view(value, static_cast<size_t>(got)) == keptPath) {
        ::fremovexattr(fd, kKeptMark);
    }
}

} // namespace orv

#include "platform/fs/SaveJournal.h"

#include "platform/fs/CreationRefusal.h"
#include "platform/fs/FileIo.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/WriteRight.h"
#include "platform/fs/WriterProcess.h"
#include "platform/fs/WritesInFlight.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orv {

namespace {

using Step = SaveJournal::Step;

std::atomic<SaveJournal::StepHook> g_stepHook{nullptr};
std::mutex g_overrideMutex;
std::string g_stateOverride;

void Notify(Step step, uint64_t done = 0) {
    if (const SaveJournal::StepHook hook = g_stepHook.load()) {
        hook(step, done);
    }
}

constexpr const char* kCut = " as it was before a save that did not finish";
constexpr const char* kJournalEnd = ".journal";
// The mark of a write in place by an earlier version of the program: it named a copy beside the file.
constexpr const char* kEarlierMark = "user.orv.kept";
constexpr size_t kMaxMarkBytes = 512;
constexpr uint64_t kCopyBytes = uint64_t{1} << 20U;

// A descriptor closed with its scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// What is told of a folder or a journal is told once a run.
bool FirstTime(const std::string& key) {
    static std::mutex toldMutex;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> lock(toldMutex);
    return told.insert(key).second;
}

std::string StateHome() {
    {
        const std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_stateOverride.empty()) {
            return g_stateOverride;
        }
    }
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return state;
    }
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr ? home : "";
    if (base.empty() || base[0] != '/') {
        if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
            base = entry->pw_dir;
        }
    }
    return base.empty() ? std::string() : base + "/.local/state";
}

// Makes the folder when it is missing (mode 0700) and checks that it is this user's own folder, not a
// link, open to no one else.
bool MakeOwnFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    const Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.Get(), &info) != 0) {
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.Get(), 0700) != 0) {
        return false;
    }
    return true;
}

std::string OwnFolderPath() {
    const std::string home = StateHome();
    return home.empty() ? std::string() : home + "/QZV Technologies/Orvilant";
}

std::string DeviceInodePrefix(uint64_t device, uint64_t inode) {
    return std::to_string(device) + "-" + std::to_string(inode) + "-";
}

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text.push_back(kDigits[(static_cast<uint8_t>(c) >> 4U) & 0xFU]);
        text.push_back(kDigits[static_cast<uint8_t>(c) & 0xFU]);
    }
    return text;
}

std::string RandomId() {
    std::string id(KeptCopy::kIdBytes, '\0');
    size_t got = 0;
    while (got < id.size()) {
        const ssize_t n = ::getrandom(id.data() + got, id.size() - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return id;
}

std::string UserName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return entry.pw_name;
    }
    return "user " + std::to_string(uid);
}

// What a write in place says on its file while it goes on.
struct Mark {
    uid_t user = 0;
    std::string bootId;
    pid_t pid = 0;
    uint64_t startTime = 0;
    uint64_t oldSize = 0;
    uint64_t oldDigest = 0;
    uint64_t newSize = 0;
    uint64_t newDigest = 0;

    std::string Encode() const {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        std::string boot = bootId.substr(0, bootId.find('\0'));
        text << "1 " << user << ' ' << (boot.empty() ? "-" : boot) << ' ' << pid << ' ' << startTime << ' '
             << oldSize << ' ' << oldDigest << ' ' << newSize << ' ' << newDigest;
        return text.str();
    }
    static std::optional<Mark> Decode(const std::string& value) {
        std::istringstream text(value);
        text.imbue(std::locale::classic());
        int version = 0;
        Mark mark;
        std::string boot;
        if (!(text >> version >> mark.user >> boot >> mark.pid >> mark.startTime >> mark.oldSize >>
              mark.oldDigest >> mark.newSize >> mark.newDigest) ||
            version != 1 || mark.pid <= 0) {
            return std::nullopt;
        }
        mark.bootId = boot;
        mark.bootId.resize(WriterProcess::kBootIdBytes, '\0');
        return mark;
    }
    // Whether its writer still runs: this boot, and its process started when the mark says.
    bool WriterRuns() const {
        return bootId == WriterProcess::BootId() && startTime != 0 &&
               WriterProcess::StartTimeOf(pid) == startTime;
    }
};

std::string ReadAttribute(int fd, const char* name) {
    char value[kMaxMarkBytes];
    const ssize_t got = ::fgetxattr(fd, name, value, sizeof value);
    return got > 0 ? std::string(value, static_cast<size_t>(got)) : std::string();
}

// Takes the mark off the file, where this user may, when it still says `value`.
void RemoveMarkWhereMay(const std::string& path, const struct stat& info, const std::string& value) {
    const Fd file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat now {};
    if (file && ::fstat(file.Get(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino &&
        ReadAttribute(file.Get(), SaveJournal::kMarkName) == value) {
        ::fremovexattr(file.Get(), SaveJournal::kMarkName);
    }
}

// Whether the file's content is one of the two its mark names, whole.
bool HoldsAWholeSave(int fd, const Mark& mark) {
    const uint64_t size = SizeOf(fd);
    if (size != mark.oldSize && size != mark.newSize) {
        return false;
    }
    const std::optional<uint64_t> digest = KeptCopy::WholeDigest::OfFile(fd, size);
    return digest && ((size == mark.oldSize && *digest == mark.oldDigest) ||
                      (size == mark.newSize && *digest == mark.newDigest));
}

// A file marked by another earlier version's save: its copy is not ours to read; told once a folder.
void TellEarlierMark(int fd, const std::string& path) {
    if (ReadAttribute(fd, kEarlierMark).empty()) {
        return;
    }
    const std::string folder = FolderOf(path);
    if (FirstTime("earlier:" + folder)) {
        AddInformationMessage(1, "The file \"" + path +
                                     "\" carries the mark of a save by an earlier version of the program "
                                     "that did not finish; the hidden file it names in \"" +
                                     folder + "\" was left as it is.");
    }
}

// The journal folder, open.
Fd OpenJournalFolder(std::string* path) {
    *path = SaveJournal::Folder();
    if (path->empty()) {
        return Fd();
    }
    return Fd(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names of the journal folder: this user's own, the only folder the program lists.
std::vector<std::string> JournalNames(int folder) {
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Makes a plain file of the journal's old bytes in the folder: "<name> (before an unfinished save).ovp",
// numbered where that name is taken; one that holds the old bytes already is used again, so a settling
// killed in any step leaves at most one. Its path, empty (errno kept) when none could be made.
std::string MakePlainCopy(const std::string& folder, int journal, const KeptCopy::Header& header,
                          mode_t mode) {
    const std::string name = NameOf(header.path);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    const auto nameOf = [&](int number) {
        return folder + "/" + stem + " (before an unfinished save" +
               (number == 1 ? std::string() : " " + std::to_string(number)) + ")" + extension;
    };
    constexpr int kNames = 100;
    int firstFree = 0;
    for (int number = 1; number <= kNames; ++number) {
        const Fd same(::open(nameOf(number).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        if (!same) {
            firstFree = firstFree == 0 && errno == ENOENT ? number : firstFree;
            continue;
        }
        if (::fstat(same.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            static_cast<uint64_t>(info.st_size) == header.size &&
            KeptCopy::Compare(journal, header, same.Get()) == KeptCopy::State::kOld) {
            return nameOf(number);
        }
    }
    if (firstFree == 0) {
        errno = EEXIST;
        return {};
    }
    // Whole before it has its name: made under a partial name this user's records hold.
    std::string partial;
    const Fd fd(WriterProcess::CreateUnique(folder, WriterProcess::kPartialPrefix, &partial));
    if (!fd) {
        return {};
    }
    const std::string record = WritesInFlight::Record(partial);
    ::fchmod(fd.Get(), mode);
    bool done = CopyRange(journal, header.OldBytesAt(), fd.Get(), 0, header.size);
    std::string plain;
    bool named = false;
    for (int number = firstFree; done && !named && number <= kNames; ++number) {
        plain = nameOf(number);
        named = ::link(partial.c_str(), plain.c_str()) == 0; // never over a name that exists
        done = named || errno == EEXIST;
    }
    const int error = errno;
    ::unlink(partial.c_str());
    if (!record.empty()) {
        ::unlink(record.c_str());
    }
    if (!named) {
        errno = done ? EEXIST : error;
        return {};
    }
    SyncFolder(folder);
    return plain;
}

// Settles the journal (open, locked, `header` read) against the file it names (`file`, open by `path`;
// `writable`: open for writing). True when the journal is done with; `leftTorn` when the file stays torn
// (its old bytes went to a plain file): its mark then stays, so that no other program reads it as whole.
bool SettleAgainst(int journal, const std::string& journalPath, const KeptCopy::Header& header, int file,
                   bool writable, const std::string& path, bool* leftTorn) {
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        return false;
    }
    // Another user's save of the file, alive now: what it leaves is settled once it is done.
    if (const std::optional<Mark> mark = Mark::Decode(ReadAttribute(file, SaveJournal::kMarkName));
        mark && mark->WriterRuns()) {
        return false;
    }
    const auto keepAsPlainFile = [&](const std::string& said) {
        std::string plain =
            MakePlainCopy(FolderOf(path), journal, header, (info.st_mode & 0666) | S_IRUSR | S_IWUSR);
        if (plain.empty()) {
            plain = MakePlainCopy(OwnFolderPath(), journal, header, 0600);
        }
        if (plain.empty()) {
            if (FirstTime(journalPath)) {
                AddInformationMessage(1, said + " Its earlier content is kept in \"" + journalPath +
                                             "\", which could not be made a file of its own." +
                                             DescribeWriteError(errno));
            }
            return false;
        }
        AddInformationMessage(1, said + " Its earlier content is in \"" + plain + "\".");
        return true;
    };
    switch (KeptCopy::Compare(journal, header, file)) {
    case KeptCopy::State::kOld:
    case KeptCopy::State::kNew:
        return true; // whole as it is: the write never touched it, or finished its copy
    case KeptCopy::State::kTorn: {
        const WriteRight::Verdict right = WriteRight::Judge(AT_FDCWD, path, info);
        if (!writable || right != WriteRight::Verdict::kMay) {
            *leftTorn = true;
            return keepAsPlainFile(
                "The file \"" + path + "\" could not be put back" + kCut + "." +
                (right == WriteRight::Verdict::kReadOnlyFile ? " The file is read-only." : std::string()));
        }
        if (!CopyRange(journal, header.OldBytesAt(), file, 0, header.size,
                       [](uint64_t done) { Notify(Step::kPuttingBack, done); })) {
            if (FirstTime(journalPath)) {
                AddInformationMessage(1, "The file \"" + path + "\" could not be put back" + kCut + "." +
                                             DescribeWriteError(errno) +
                                             " Its earlier content is kept in \"" + journalPath + "\".");
            }
            return false;
        }
        AddInformationMessage(0, "The file \"" + path + "\" was put back" + kCut + ".");
        return true;
    }
    case KeptCopy::State::kChanged:
        return keepAsPlainFile("The file \"" + path + "\" was changed after a save of it did not finish" +
                               ", so it was left as it is.");
    }
    return false;
}

// Settles the journal `name` of the folder. `known`: the file it is settled against (open by `path`),
// else the file the journal's own path names now.
void SettleJournal(int folder, const std::string& folderPath, const std::string& name,
                   const std::string* path) {
    const Fd journal(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat journalInfo {};
    // Its writer holds it while it writes; of two settling at once, one settles it.
    if (!journal || ::flock(journal.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(journal.Get(), &journalInfo) != 0 || !S_ISREG(journalInfo.st_mode) ||
        journalInfo.st_nlink == 0) {
        return;
    }
    const std::string journalPath = folderPath + "/" + name;
    const std::optional<KeptCopy::Header> header =
        KeptCopy::Header::Read(journal.Get(), static_cast<uint64_t>(journalInfo.st_size));
    if (!header) {
        ::unlinkat(folder, name.c_str(), 0); // never whole: the file was not touched before it was
        return;
    }
    const std::string target = path != nullptr ? *path : header->path;
    bool writable = true;
    Fd file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) {
        writable = false;
        file.Reset(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    }
    struct stat info {};
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_dev) != header->device ||
        static_cast<uint64_t>(info.st_ino) != header->inode) {
        return; // the name no longer leads to the file: a name of it opened later settles it
    }
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    if (header->generation && KeptCopy::GenerationOf(file.Get()) != header->generation) {
        // A new file with the old one's inode: every name of the journal's file is gone.
        std::string plain = MakePlainCopy(OwnFolderPath(), journal.Get(), *header, 0600);
        if (!plain.empty()) {
            AddInformationMessage(1, "No name of the file \"" + header->path +
                                         "\" is left, so it was not put back" + kCut +
                                         ". Its earlier content is in \"" + plain + "\".");
            ::unlinkat(folder, name.c_str(), 0);
        }
        return;
    }
    bool leftTorn = false;
    if (SettleAgainst(journal.Get(), journalPath, *header, file.Get(), writable, target, &leftTorn)) {
        if (const std::optional<Mark> mark = Mark::Decode(ReadAttribute(file.Get(), SaveJournal::kMarkName));
            mark && mark->user == ::geteuid() && !leftTorn) {
            ::fremovexattr(file.Get(), SaveJournal::kMarkName);
        }
        ::unlinkat(folder, name.c_str(), 0);
        ::fsync(folder);
    }
}

// Removes the partial files of this user's ended saves, by the user's records, and what this user's ended
// writes in place left in the journal folder.
void RemoveEndedPartials(int folder, const std::vector<std::string>& names) {
    for (const WritesInFlight::Ended& ended : WritesInFlight::ListEnded()) {
        struct stat info {};
        if (!ended.partial.empty() && ::lstat(ended.partial.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && info.st_nlink == 1 &&
            NameOf(ended.partial).rfind(WriterProcess::kPartialPrefix, 0) == 0) {
            ::unlink(ended.partial.c_str());
        }
        WritesInFlight::Forget(ended);
    }
    for (const std::string& name : names) {
        const pid_t writer = WriterProcess::Of(name, WriterProcess::kPartialPrefix);
        if (writer != 0 && writer != ::getpid() && !WriterProcess::IsRunning(writer)) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

// The journal folder's names, once the partial files of saves that no longer run are gone.
std::vector<std::string> JournalNamesWithoutEndedPartials(int folder) {
    std::vector<std::string> names = JournalNames(folder);
    RemoveEndedPartials(folder, names);
    return names;
}

} // namespace

void SaveJournal::SetStateFolderOverride(std::string folder) {
    const std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_stateOverride = std::move(folder);
}

std::string SaveJournal::FolderPath() {
    const std::string own = OwnFolderPath();
    return own.empty() ? own : own + "/save journals";
}

std::string SaveJournal::Folder() {
    const std::string home = StateHome();
    if (home.empty()) {
        errno = ENOENT;
        return {};
    }
    // The folders above the program's own are made as the user's, as XDG asks; the program's own are
    // checked to be the user's alone.
    if (const int error = MakeFolders(home); error != 0) {
        errno = error;
        return {};
    }
    const std::string company = home + "/QZV Technologies";
    const std::string own = OwnFolderPath();
    std::string journals = FolderPath();
    if (!MakeOwnFolder(company) || !MakeOwnFolder(own) || !MakeOwnFolder(journals)) {
        return {};
    }
    return journals;
}

SaveJournal::~SaveJournal() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool SaveJournal::Keep(int target, const struct stat& info, const std::string& path, int newBytes,
                       KeptCopy::NewBytes* taken) {
    std::string folderPath;
    const Fd folder = OpenJournalFolder(&folderPath);
    if (!folder) {
        return false;
    }
    KeptCopy::Header header;
    header.bootId = WriterProcess::BootId();
    header.startTime = WriterProcess::StartTimeOf(::getpid());
    header.device = static_cast<uint64_t>(info.st_dev);
    header.inode = static_cast<uint64_t>(info.st_ino);
    header.generation = KeptCopy::GenerationOf(target);
    header.size = static_cast<uint64_t>(info.st_size);
    header.newSize = SizeOf(newBytes);
    header.randomId = RandomId();
    header.path = AbsolutePath(path);
    std::vector<uint64_t> digests;
    uint64_t newWhole = 0;
    if (taken != nullptr && taken->OldSize() == header.size && taken->Size() == header.newSize) {
        newWhole = taken->Whole();
        digests = taken->Finish();
    } else {
        KeptCopy::NewBytes pieces(header.size);
        std::vector<char> buffer(static_cast<size_t>(std::min(kCopyBytes, header.newSize)));
        for (uint64_t at = 0; at < header.newSize; at += buffer.size()) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), header.newSize - at));
            if (!ReadAllAt(newBytes, buffer.data(), count, at)) {
                return false;
            }
            pieces.Add(buffer.data(), count);
        }
        newWhole = pieces.Whole();
        digests = pieces.Finish();
    }
    const std::string base = DeviceInodePrefix(header.device, header.inode) + Hex(header.randomId);
    const std::string partialName = base + ".partial";
    const std::string name = base + kJournalEnd;
    Fd fd(::openat(folder.Get(), partialName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   0600));
    if (!fd || ::flock(fd.Get(), LOCK_EX) != 0) {
        return false;
    }
    const std::string encoded = header.Encode(digests);
    KeptCopy::WholeDigest oldWhole;
    bool done = WriteAllAt(fd.Get(), encoded, 0);
    std::vector<char> buffer(static_cast<size_t>(std::min(kCopyBytes, header.size)));
    for (uint64_t at = 0; done && at < header.size; at += buffer.size()) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), header.size - at));
        done = ReadAllAt(target, buffer.data(), count, at) &&
               WriteAllAt(fd.Get(), buffer.data(), count, encoded.size() + at);
        oldWhole.Add(buffer.data(), count);
        InPlaceSteps::Notify(KeptCopy::Step::kKeeping, at + count);
    }
    done = done && ::fsync(fd.Get()) == 0 &&
           ::renameat(folder.Get(), partialName.c_str(), folder.Get(), name.c_str()) == 0 &&
           ::fsync(folder.Get()) == 0;
    if (!done) {
        const int error = errno;
        ::unlinkat(folder.Get(), partialName.c_str(), 0);
        ::unlinkat(folder.Get(), name.c_str(), 0);
        errno = error;
        return false;
    }
    Mark mark;
    mark.user = ::geteuid();
    mark.bootId = header.bootId;
    mark.pid = ::getpid();
    mark.startTime = header.startTime;
    mark.oldSize = header.size;
    mark.oldDigest = oldWhole.Value();
    mark.newSize = header.newSize;
    mark.newDigest = newWhole;
    m_mark = mark.Encode();
    // A file system without user extended attributes keeps no mark: other users then read the file as
    // it is.
    ::fsetxattr(target, kMarkName, m_mark.data(), m_mark.size(), 0);
    m_fd = fd.Release();
    m_oldBytesAt = encoded.size();
    m_path = folderPath + "/" + name;
    InPlaceSteps::Notify(KeptCopy::Step::kKept, header.size);
    return true;
}

void SaveJournal::Finish(int target) {
    if (ReadAttribute(target, kMarkName) == m_mark) {
        ::fremovexattr(target, kMarkName);
    }
    if (!m_path.empty() && ::unlink(m_path.c_str()) == 0) {
        SyncFolder(FolderOf(m_path));
    }
    m_path.clear();
}

void SaveJournal::SettleAll() {
    std::string folderPath;
    const Fd folder = OpenJournalFolder(&folderPath);
    if (!folder) {
        return;
    }
    const std::vector<std::string> names = JournalNamesWithoutEndedPartials(folder.Get());
    for (const std::string& name : names) {
        if (EndsWith(name, kJournalEnd)) {
            SettleJournal(folder.Get(), folderPath, name, nullptr);
        } else if (EndsWith(name, ".partial")) {
            // A journal its writer did not finish: the file was not touched.
            const Fd partial(
                ::openat(folder.Get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            if (partial && ::flock(partial.Get(), LOCK_EX | LOCK_NB) == 0) {
                ::unlinkat(folder.Get(), name.c_str(), 0);
            }
        }
    }
}

void SaveJournal::SettleFile(const std::string& path) {
    std::string folderPath;
    const Fd folder = OpenJournalFolder(&folderPath);
    if (!folder) {
        return;
    }
    const std::vector<std::string> names = JournalNamesWithoutEndedPartials(folder.Get());
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const std::string prefix =
        DeviceInodePrefix(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
    const std::string target = AbsolutePath(path);
    for (const std::string& name : names) {
        if (name.rfind(prefix, 0) == 0 && EndsWith(name, kJournalEnd)) {
            SettleJournal(folder.Get(), folderPath, name, &target);
        }
    }
}

SaveJournal::Reading SaveJournal::OpenForReading(const std::string& path) {
    Reading reading;
    const std::string target = FollowLinks(path);
    if (target.empty()) {
        return reading;
    }
    const auto deadline = std::chrono::steady_clock::now() + FileLock::kWait;
    for (int lockWaits = 0;;) {
        SettleFile(target);
        Fd file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat info {};
        if (!file || ::fstat(file.Get(), &info) != 0) {
            return reading;
        }
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return reading;
        }
        ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
        TellEarlierMark(file.Get(), target);
        const std::string value = ReadAttribute(file.Get(), kMarkName);
        const std::optional<Mark> mark = Mark::Decode(value);
        if (mark && mark->WriterRuns()) {
            // Another program saves the file now: its save is read once it is done.
            if (std::chrono::steady_clock::now() >= deadline) {
                errno = EWOULDBLOCK;
                return reading;
            }
            Notify(Step::kWaitingForSave);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (mark && !HoldsAWholeSave(file.Get(), *mark)) {
            reading.unfinishedBy = UserName(mark->user);
            errno = EIO;
            return reading;
        }
        if (!value.empty()) {
            RemoveMarkWhereMay(target, info, value); // a whole file's mark with no save behind it
        }
        // This user's saves wait while it is read.
        bool waited = false;
        if (!FileLock::WaitToRead(file.Get(), &waited)) {
            return reading;
        }
        if (waited && ++lockWaits < 3) {
            continue; // a save held it meanwhile: settled and asked again
        }
        reading.size = SizeOf(file.Get());
        reading.fd = file.Release();
        return reading;
    }
}

bool SaveJournal::IsBeingSaved(int fd) {
    const std::optional<Mark> mark = Mark::Decode(ReadAttribute(fd, kMarkName));
    return mark && mark->WriterRuns();
}

void SaveJournal::SetStepHook(StepHook hook) {
    g_stepHook = hook;
}

} // namespace orv

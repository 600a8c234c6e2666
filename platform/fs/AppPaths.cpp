/*
 * Works out where the program's files go: the executable's folder, per-user data, cache and
 * run-time folders, and a temporary folder for each process. Every getter first checks an override
 * set through its Set…Override function, then derives the folder from /proc/self/exe, the XDG
 * variables and HOME, or the system temp directory. The overrides sit in one struct behind a mutex
 * that is never destroyed, so any thread can read or set them at any time. Temporary files go in a
 * per-user folder named after the uid, with one subfolder per process id. EnsureProcessTempFolder
 * creates these folders closed to others, removes the folders of processes that have ended, and
 * arranges removal of this run's folder at exit.
 */
#include "platform/fs/AppPaths.h"

#include "platform/log/InformationLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// An empty field means that folder has no override.
struct Overrides {
    std::mutex mutex;
    std::string executableFolder;
    std::string userDataFolder;
    std::string userCacheFolder;
    std::string processTempFolder;
};

// Static initialisation of the pointer is thread-safe, and the object is deliberately leaked.
Overrides& GetOverrides() {
    // Never destroyed: workers may still ask for a folder while the process ends.
    static Overrides* const overrides = new Overrides();
    return *overrides;
}

// The member pointer picks one of the four folders; a copy is returned under the lock, so no
// caller keeps a reference into the shared struct.
std::string Overridden(std::string Overrides::*field) {
    Overrides& overrides = GetOverrides();
    std::lock_guard lock(overrides.mutex);
    return overrides.*field;
}

void SetOverride(std::string Overrides::*field, std::string folder) {
    Overrides& overrides = GetOverrides();
    std::lock_guard lock(overrides.mutex);
    overrides.*field = std::move(folder);
}

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A lone "/" stays the root: "/a//" becomes "/a", "/" stays "/", and an empty string stays empty.
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Falls back to /tmp when the lookup fails or yields an empty path.
std::string TempBase() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) {
        base = "/tmp";
    }
    return WithoutTrailingSlash(base.string());
}

// The uid in the name keeps users who share one temp directory apart; uid 1000 gives a folder
// ending in "-1000".
std::string PerUserTempFolder() {
    return TempBase() + "/orvilant-" + std::to_string(::getuid());
}

// Creates the folder with mode 0700 or accepts an existing one, then checks it with lstat, which
// does not follow links. A symlink, a non-directory or another user's folder at that name is
// refused. Success also requires that the group and other bits end up clear.
bool MakePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return false;
    }
    // The program's own folder, left wider by an earlier umask or by hand: it is ours to close.
    return (info.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

} // namespace

// Falls back to the working directory when the executable's folder cannot be known; the result is
// empty if that lookup fails too.
std::string GetExecutableFolder() {
    std::string folder = GetKnownExecutableFolder();
    if (!folder.empty()) {
        return folder;
    }
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

// Empty when there is no override and /proc/self/exe cannot be read, so a caller can tell
// "unknown" apart from a guess.
std::string GetKnownExecutableFolder() {
    std::string folder = Overridden(&Overrides::executableFolder);
    if (!folder.empty()) {
        return WithoutTrailingSlash(std::move(folder));
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path().string();
}

std::string GetUserDataFolder() {
    std::string folder = Overridden(&Overrides::userDataFolder);
    if (!folder.empty()) {
        return WithoutTrailingSlash(std::move(folder));
    }
    // XDG_DATA_HOME is used as given; when it is unset and HOME is unset too, the base is
    // "/.local/share".
    std::string base = EnvOrEmpty("XDG_DATA_HOME");
    if (base.empty()) {
        base = EnvOrEmpty("HOME") + "/.local/share";
    }
    return WithoutTrailingSlash(std::move(base)) + "/QZV Technologies/Orvilant";
}

std::string GetUserCacheFolder() {
    std::string folder = Overridden(&Overrides::userCacheFolder);
    if (!folder.empty()) {
        return WithoutTrailingSlash(std::move(folder));
    }
    std::string base = EnvOrEmpty("XDG_CACHE_HOME");
    // Relative values are invalid by the XDG rules and would depend on the working folder.
    if (base.empty() || base[0] != '/') {
        base = EnvOrEmpty("HOME") + "/.cache";
    }
    return WithoutTrailingSlash(std::move(base)) + "/QZV Technologies/Orvilant";
}

std::string GetProcessTempFolder() {
    std::string folder = Overridden(&Overrides::processTempFolder);
    if (!folder.empty()) {
        return WithoutTrailingSlash(std::move(folder));
    }
    // With pid 4321 this is the per-user folder plus "/4321"; the stale sweep recognises these
    // folders by their all-digit names.
    return PerUserTempFolder() + "/" + std::to_string(::getpid());
}

void SetExecutableFolderOverride(std::string folder) {
    SetOverride(&Overrides::executableFolder, std::move(folder));
}

void SetUserDataFolderOverride(std::string folder) {
    SetOverride(&Overrides::userDataFolder, std::move(folder));
}

void SetUserCacheFolderOverride(std::string folder) {
    SetOverride(&Overrides::userCacheFolder, std::move(folder));
}

void SetProcessTempFolderOverride(std::string folder) {
    SetOverride(&Overrides::processTempFolder, std::move(folder));
}

// All three checks must hold: a real directory (a symlink to one is rejected), owned by this user,
// with no group or other permission bits set.
bool IsPrivateFolderOfThisUser(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

// Empty when the variable is unset, relative or not private; the fallback is logged once per
// process.
std::string GetPrivateXdgRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return {};
    }
    std::string folder = WithoutTrailingSlash(runtime);
    if (IsPrivateFolderOfThisUser(folder)) {
        return folder;
    }
    // Another user could plant or reach the lock and the sockets there; the folder is not ours to
    // change, so the program's own per-user folder serves instead.
    static std::once_flag logged;
    std::call_once(logged, [&folder] {
        AddInformationMessage(1, "XDG_RUNTIME_DIR " + folder +
                                     " is not a folder of this user closed to others; the run-time files "
                                     "go to the program's own per-user folder.");
    });
    return {};
}

std::string GetUserRuntimeFolder() {
    if (std::string runtime = GetPrivateXdgRuntimeFolder(); !runtime.empty()) {
        return runtime;
    }
    std::string folder = PerUserTempFolder();
    return MakePrivateFolder(folder) ? folder : std::string();
}

// An overridden folder is only created and checked to exist, with no privacy check. Otherwise the
// per-user parent is made private first, because the sweep and this process's folder both live in
// it.
bool EnsureProcessTempFolder() {
    const std::string folder = GetProcessTempFolder();
    if (!Overridden(&Overrides::processTempFolder).empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return std::filesystem::is_directory(folder, ec);
    }
    if (!MakePrivateFolder(PerUserTempFolder())) {
        return false;
    }
    // The first use in a run is its start: what crashed runs left behind goes now, and this run's
    // folder goes when the process ends in order (a crash leaves it to the next start's sweep).
    static std::once_flag started;
    // call_once makes the sweep and the atexit registration happen once per process, even when
    // threads race here.
    std::call_once(started, [] {
        RemoveStaleProcessTempFolders();
        std::atexit([] { RemoveProcessTempFolder(); });
    });
    return MakePrivateFolder(folder);
}

// Removes whatever GetProcessTempFolder names at this moment, including an overridden folder.
bool RemoveProcessTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(GetProcessTempFolder(), ec);
    return !ec;
}

void RemoveStaleProcessTempFolders() {
    const std::string parent = PerUserTempFolder();
    struct stat info {};
    // Only inside our own per-user folder, never through a link someone planted.
    if (::lstat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        return;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only names of one to nine digits are taken as process ids, so std::stol cannot throw or
        // overflow; other entries are left alone.
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(name));
        // EPERM: the process runs, under another user.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::error_code ignored;
        // Removed only when the entry itself is a directory and not a link, so the removal never
        // follows a link elsewhere.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::remove_all(it->path(), ignored);
        }
    }
}

// Returns the path of a new, empty, already-closed file made with O_EXCL and mode 0600. Returns
// nullopt on any error other than "exists", or once all 65536 names have been tried.
std::optional<std::string> CreateUniqueTempFile(const std::string& folder, std::string_view prefix) {
    // Start somewhere different in each call so that a busy folder is not probed from 0 every time.
    static std::atomic<unsigned> next{
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xffff)};
    static const char hex[] = "0123456789ABCDEF";
    const std::string base = WithoutTrailingSlash(folder) + "/" + std::string(prefix);
    for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
        // The shared atomic counter gives racing threads different numbers; its low 16 bits become
        // four hex digits, so 0x01A3 gives the prefix followed by "01A3.tmp".
        const unsigned number = next.fetch_add(1) & 0xffff;
        std::string path = base;
        for (int shift = 12; shift >= 0; shift -= 4) {
            path += hex[(number >> shift) & 0xf];
        }
        path += ".tmp";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace orv

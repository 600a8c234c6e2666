/*
 * Finds an exported entry of one of the program's own modules. It prefers a copy already linked
 * into the process and otherwise opens the file from the executable's folder. No address is handed
 * out until the module's version entry has been called and matched against
 * kProgramModuleInterfaceVersion, and any failure comes back as text in ProgramModuleEntry. Opened
 * libraries live in a process-wide map keyed by path and guarded by a mutex, so later lookups
 * reuse the same handle.
 */
#include "platform/vendor/ProgramModule.h"

#include "platform/fs/AppPaths.h"
#include "platform/log/InformationLog.h"
#include "platform/vendor/SharedLibrary.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace orv {

namespace {

// The version check on whatever the lookup finds symbols in; empty when the module may be used.
template <class Lookup> std::string VersionMismatch(const std::string& where, const Lookup& lookup) {
    // The lookup answers a bare address, which is cast to the version function's type before it is
    // called.
    const auto version =
        reinterpret_cast<ProgramModuleVersionEntry>( // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
            lookup(kProgramModuleVersionEntry));
    if (version == nullptr) {
        return where + ": no entry " + kProgramModuleVersionEntry;
    }
    const uint32_t found = version();
    // For example, a module answering 1 while the program needs 2 gives "<where>: interface
    // version 1, the program needs 2".
    if (found != kProgramModuleInterfaceVersion) {
        return where + ": interface version " + std::to_string(found) + ", the program needs " +
               std::to_string(kProgramModuleInterfaceVersion);
    }
    return {};
}

} // namespace

ProgramModuleEntry FindProgramModuleEntry(const char* fileName, const char* entry) {
    ProgramModuleEntry found;
    // RTLD_DEFAULT searches symbols already in the process. When the entry is found there, the
    // version is checked there as well and the file beside the executable is not tried, even on a
    // mismatch.
    void* linked = dlsym(RTLD_DEFAULT, entry);
    if (linked != nullptr) {
        found.m_reason = VersionMismatch(entry, [](const char* name) { return dlsym(RTLD_DEFAULT, name); });
        // An address found in the process is kept only when the version check left no reason.
        found.m_address = found.m_reason.empty() ? linked : nullptr;
        return found;
    }
    const std::string folder = GetKnownExecutableFolder();
    if (folder.empty()) {
        found.m_reason = std::string(fileName) + ": the program's folder is unknown";
        return found;
    }
    const std::string path = folder + "/" + fileName;
    // Never closed: the module's objects and functions are handed out for the rest of the run.
    static std::mutex mutex;
    // The map is heap-held and never freed, so the libraries outlive static destruction. A failed
    // open leaves a null slot under its path, and the next call tries to open it again.
    static std::map<std::string, std::unique_ptr<SharedLibrary>>* const opened =
        new std::map<std::string, std::unique_ptr<SharedLibrary>>;
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<SharedLibrary>& library = (*opened)[path];
    if (library == nullptr) {
        library = SharedLibrary::Open(path, &found.m_reason);
        if (library == nullptr) {
            return found;
        }
    }
    // The version is checked on every call, not only when the library is first opened.
    found.m_reason = VersionMismatch(path, [&](const char* name) { return library->Find(name); });
    if (!found.m_reason.empty()) {
        return found;
    }
    found.m_address = library->Find(entry);
    if (found.m_address == nullptr) {
        found.m_reason = path + ": no entry " + entry;
    }
    return found;
}

void* FindProgramModuleFunction(const char* fileName, const char* entry, const char* what) {
    const ProgramModuleEntry found = FindProgramModuleEntry(fileName, entry);
    if (found.m_address == nullptr) {
        AddInformationMessage(0, std::string(what) + " unavailable: " + found.m_reason);
    }
    return found.m_address;
}

} // namespace orv

#include "platform/vendor/ProgramModule.h"

#include "platform/fs/AppPaths.h"

#include <dlfcn.h>

namespace orv {

ProgramModuleEntry FindProgramModuleEntry(const char* fileName, const char* entry) {
    ProgramModuleEntry found;
    found.m_address = dlsym(RTLD_DEFAULT, entry);
    if (found.m_address != nullptr) {
        return found;
    }
    const std::string path = GetExecutableFolder() + "/" + fileName;
    // Never closed: the module's objects and functions are handed out for the rest of the run.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        found.m_reason = error != nullptr ? error : path + ": cannot be opened";
        return found;
    }
    found.m_address = dlsym(handle, entry);
    if (found.m_address == nullptr) {
        found.m_reason = path + ": no entry " + entry;
    }
    return found;
}

} // namespace orv

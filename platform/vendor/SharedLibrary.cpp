/*
 * Wraps dlopen, dlsym and dlclose so that a loaded library is owned by one object, which closes it
 * on destruction. It also splits the semicolon-separated library lists held in the settings.
 */
#include "platform/vendor/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace orv {

SharedLibrary::SharedLibrary(void* handle, std::string fileName)
    : m_handle(handle), m_fileName(std::move(fileName)) {}

SharedLibrary::~SharedLibrary() {
    dlclose(m_handle);
}

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& fileName, std::string* error) {
    // An empty name gives nullptr and leaves `error` untouched.
    if (fileName.empty()) {
        return nullptr;
    }
    // RTLD_NOW binds all references at load, so an unresolved dependency fails here rather than at
    // a later call. RTLD_LOCAL keeps the library's symbols out of the process-wide lookup.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* text = dlerror();
            *error = text != nullptr ? text : fileName + ": cannot be opened";
        }
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, fileName));
}

void* SharedLibrary::Find(const char* symbol) const {
    return dlsym(m_handle, symbol);
}

std::vector<std::string> SplitLibraryList(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Using <= lets the piece after the last ';' be read even when it is empty. For example, "
    // a.so ; ;b.so" gives "a.so" and "b.so", and an empty text gives nothing.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view item = text.substr(start, end - start);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!item.empty() && blank(item.front())) {
            item.remove_prefix(1);
        }
        while (!item.empty() && blank(item.back())) {
            item.remove_suffix(1);
        }
        if (!item.empty()) {
            items.emplace_back(item);
        }
        start = end + 1;
    }
    return items;
}

} // namespace orv

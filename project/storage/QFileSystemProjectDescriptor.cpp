/*
 * Builds folder-based project descriptors and checks project names. IsValidProjectName decides
 * whether a name can be one path component, and CheckProjectName turns a refusal into a
 * QStorageLayerException that carries the creation-error text for EINVAL.
 */
#include "project/storage/QFileSystemProjectDescriptor.h"

#include "core/QException.h"
#include "platform/fs/CreationRefusal.h"

#include <cerrno>
#include <utility>

namespace orv {

QFileSystemProjectDescriptor::QFileSystemProjectDescriptor(std::string name, std::string folderPath)
    : QProjectDescriptor(std::move(name)), m_folderPath(std::move(folderPath)) {}

QFileSystemProjectDescriptor::~QFileSystemProjectDescriptor() = default;

bool QFileSystemProjectDescriptor::IsValidProjectName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // The length 3 keeps the '\0' inside the set of characters, which a plain literal would end
    // at, so names with an embedded NUL are refused as well.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void QFileSystemProjectDescriptor::CheckProjectName(const std::string& name) {
    if (!IsValidProjectName(name)) {
        // Why, in the words of every refusal to make a file.
        throw QStorageLayerException("Error#343: The selected path is invalid." +
                                     DescribeCreationError(EINVAL, "./" + name));
    }
}

} // namespace orv

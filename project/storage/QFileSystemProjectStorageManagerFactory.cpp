/*
 * Builds one QFileSystemProjectStorageManager per request from the given descriptor and the asking
 * repository. Every manager made by one factory shares the factory's project-file operations.
 */
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"

#include "project/storage/QFileSystemProjectStorageManager.h"

#include <utility>

namespace orv {

QFileSystemProjectStorageManagerFactory::QFileSystemProjectStorageManagerFactory(
    std::shared_ptr<QProjectFileOperations> fileOperations)
    : m_fileOperations(std::move(fileOperations)) {}

QFileSystemProjectStorageManagerFactory::~QFileSystemProjectStorageManagerFactory() = default;

std::unique_ptr<QProjectStorageManager> QFileSystemProjectStorageManagerFactory::CreateStorageManager(
    std::shared_ptr<QFileSystemProjectDescriptor> descriptor, QFileSystemRepositoryManager& repository) {
    // The descriptor is moved into the manager, while m_fileOperations is passed on as a shared
    // reference, so the factory keeps it for the managers it makes later.
    return std::make_unique<QFileSystemProjectStorageManager>(std::move(descriptor), repository,
                                                              m_fileOperations);
}

} // namespace orv

/*
 * Gives the abstract storage-manager factory its defaulted virtual destructor, defined out of
 * line.
 */
#include "project/storage/QProjectStorageManagerFactory.h"

namespace orv {

QProjectStorageManagerFactory::~QProjectStorageManagerFactory() = default;

} // namespace orv

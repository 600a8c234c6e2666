/*
 * Gives the abstract project storage manager its defaulted virtual destructor, defined out of
 * line.
 */
#include "project/storage/QProjectStorageManager.h"

namespace orv {

QProjectStorageManager::~QProjectStorageManager() = default;

} // namespace orv

/*
 * Gives the abstract repository manager its defaulted virtual destructor, defined out of line.
 */
#include "project/storage/QRepositoryManager.h"

namespace orv {

QRepositoryManager::~QRepositoryManager() = default;

} // namespace orv

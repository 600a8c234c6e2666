/*
 * Gives the save-and-load interface its defaulted virtual destructor, defined here.
 */
#include "project/storage/QProjectFileOperations.h"

namespace orv {

QProjectFileOperations::~QProjectFileOperations() = default;

} // namespace orv

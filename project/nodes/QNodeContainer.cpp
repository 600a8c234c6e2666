/*
 * Defines the abstract node container's virtual destructor out of line.
 */
#include "project/nodes/QNodeContainer.h"

namespace orv {

QNodeContainer::~QNodeContainer() = default;

} // namespace orv

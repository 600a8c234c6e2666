/*
 * Gives the abstract project-tree pane its defaulted virtual destructor, defined out of line.
 */
#include "project/windowinterfaces/QProjectTree.h"

namespace orv {

QProjectTree::~QProjectTree() = default;

} // namespace orv

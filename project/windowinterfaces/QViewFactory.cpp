/*
 * Gives the abstract view factory its defaulted virtual destructor, defined out of line.
 */
#include "project/windowinterfaces/QViewFactory.h"

namespace orv {

QViewFactory::~QViewFactory() = default;

} // namespace orv

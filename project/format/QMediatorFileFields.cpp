/*
 * Gives the interface its virtual destructor, which does nothing.
 */
#include "project/format/QMediatorFileFields.h"

namespace orv {

QMediatorFileFields::~QMediatorFileFields() = default;

} // namespace orv

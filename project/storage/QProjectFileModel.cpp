/*
 * Defines the model interface's virtual destructor here, with default behaviour.
 */
#include "project/storage/QProjectFileModel.h"

namespace orv {

QProjectFileModel::~QProjectFileModel() = default;

} // namespace orv

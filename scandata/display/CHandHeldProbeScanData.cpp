/*
 * The destructor is defined out of line with the default behaviour.
 */
#include "scandata/display/CHandHeldProbeScanData.h"

namespace orv {

CHandHeldProbeScanData::~CHandHeldProbeScanData() = default;

} // namespace orv

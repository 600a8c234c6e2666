#pragma once

#include "project/nodes/QScanDataRecord.h"
#include "scandata/display/CScanData.h"
#include "scandata/display/QScanDataMediator.h"

namespace orv {

// The fields every display-side scan takes from its record: ID, texts, levels, area and grid. The
// frequency span and the views' peak settings are the caller's, since a compared spatial scan keeps
// its own.
void CopyCommonRecordFields(CScanData& scan, const QScanDataRecord& record, QScanDataMediator* mediator);

// The fields a continuous run's sweep brings to the entry it replaces: its user text, its date (the
// headers and the list show when the newest sweep was taken) and its peak-hold switch.
void RefreshSweepRecordFields(CScanData& scan, const QScanDataRecord& record);

} // namespace orv

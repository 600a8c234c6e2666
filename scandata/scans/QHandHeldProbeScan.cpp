/*
 * Serializes a hand-held probe body as the lead followed by the levels, reading both back before
 * assigning either.
 */
#include "scandata/scans/QHandHeldProbeScan.h"

namespace orv {

void QHandHeldProbeScan::WriteBody(QDataWriter& writer) const {
    WriteLead(writer);
    WriteLevels(writer);
}

void QHandHeldProbeScan::ReadBody(QDataReader& reader) {
    const Lead lead = ReadLead(reader);
    std::vector<int16_t> levels = ReadLevels(reader);
    Assign(lead, levels);
}

} // namespace orv

#pragma once

#include <string>

namespace orv {

// The writes of this user whose files may be left behind, recorded in the user's data folder ("writes
// in flight"): one small file per write going on, named after the host and process, holding the folder
// the write uses. A write killed leaves its record, and the next sweep of the records (at every
// writer's Open, every project's opening and the program's start) sweeps that folder, wherever it is:
// a Save As into another folder killed in its write is found as well.
class WritesInFlight {
public:
    // Records a write into the folder; answers the record's path (to be removed when the write ends),
    // empty when no record could be made.
    static std::string Record(const std::string& folder);
    // Sweeps the folders of this host's ended writes that left their records, and removes each record
    // once nothing of its write is left there (a kept copy that is still pending keeps it).
    static void SweepEnded();
};

} // namespace orv

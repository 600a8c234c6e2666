#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace orv {

// The writes of this user whose files may be left behind, recorded in the user's data folder ("writes
// in flight"): one small file per write going on, named after the host and process, holding the folder
// the write uses. A write killed leaves its record; the sweep of unfinished saves (UnfinishedSaves, at
// every writer's Open, every project's opening and the program's start) settles that folder, wherever
// it is: a Save As into another folder killed in its write is found as well. The records are this
// user's alone: where a file system keeps no marks on files, they are what has the writing user's next
// start or open find a kept copy.
class WritesInFlight {
public:
    // Records a write into the folder; answers the record's path (to be removed when the write ends),
    // empty when no record could be made.
    static std::string Record(const std::string& folder);

    // A record whose writer, a process of this host, has ended.
    struct Ended {
        std::string record;
        pid_t writer = 0;
        std::string folder; // empty when the record says none
    };
    static std::vector<Ended> ListEnded();
    // Removes a record once nothing of its write is left.
    static void Forget(const Ended& ended);
};

} // namespace orv

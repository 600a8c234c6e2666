#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace orv {

// The partial files of this user's saves, recorded in the user's data folder ("writes in flight"): one
// small file per partial file, named after the host and process, holding its path. A save killed leaves
// its record; this user's next start, save or opening (SaveJournal) removes the partial file it names,
// wherever it is, and nothing else: a file beside a project that no record of this user names is never
// removed.
class WritesInFlight {
public:
    // Records the partial file; answers the record's path (to be removed when the write ends),
    // empty when no record could be made.
    static std::string Record(const std::string& partial);

    // A record whose writer, a process of this host, has ended.
    struct Ended {
        std::string record;
        pid_t writer = 0;
        std::string partial; // empty when the record says none
    };
    static std::vector<Ended> ListEnded();
    // Removes the record.
    static void Forget(const Ended& ended);
};

} // namespace orv

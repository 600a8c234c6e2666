#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orv {

// The process behind a file a write leaves while it goes on (a partial file, a kept copy, a record of a
// write in flight): its name carries the host's name and the process's id, so that the leftovers of a
// process killed in mid-write are told from those of one that still writes. A process id means
// something only on its own host and boot: a kept copy also carries the boot and the process's start
// time, so that an id used again (after a restart) is not taken for its writer.
class WriterProcess {
public:
    // The name a write leaves beside its file while it goes on: its partial file (the new bytes, or a
    // copy on its way to its own name).
    static constexpr const char* kPartialPrefix = ".orv-partial-";

    // The host part of this process's names: the host name with every character but letters, digits,
    // '.' and '_' made '_'.
    static const std::string& HostTag();
    // A new name, never made before by this process: prefix, host, process id, sequence.
    static std::string UniqueName(const char* prefix);
    // The same in the folder: its path.
    static std::string UniqueName(const std::string& folder, const char* prefix);
    // Creates a file of a new unique name (`prefix`) in the folder, read and write for its owner only;
    // its descriptor with the path, or -1 (errno kept).
    static int CreateUnique(const std::string& folder, const char* prefix, std::string* path);
    // The process id in a name made with `prefix` on this host, or 0 when the name is not one of ours or
    // was made on another host (or by a program that did not name its host).
    static pid_t Of(std::string_view name, std::string_view prefix);
    // Whether the process runs, under any user (one that died and was not yet reaped does not).
    static bool IsRunning(pid_t pid);

    static constexpr size_t kBootIdBytes = 36;
    // This boot of the machine, as the kernel names it (kBootIdBytes, padded with NULs).
    static const std::string& BootId();
    // When the process started, in clock ticks since boot; 0 when it does not run (or died and was not
    // yet reaped) or cannot be read.
    static uint64_t StartTimeOf(pid_t pid);
};

} // namespace orv

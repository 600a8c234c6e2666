#pragma once

#include <chrono>

namespace orv {

// The lock an in-place write holds on its file from before its kept copy is made until that copy is
// removed: an open file description lock on the whole file, so it holds through every name of the file,
// between processes and between two writers of one process, and goes with the writer however it ends.
// Over NFS the server keeps it for every machine; a share mounted without locks (NFS "nolock", some
// SMB mounts) keeps none, and two machines writing there are kept apart only by the check of the file's
// content before any put-back.
class FileLock {
public:
    // How long a second writer waits for the lock before it is refused.
    static constexpr std::chrono::milliseconds kWait{2000};

    // Takes the lock through the descriptor (open for writing) without waiting; true also on a file
    // system without locks, where there is nothing to keep apart with.
    static bool Try(int fd);
    // Whether some writer holds the file's lock (asked through a descriptor of any access).
    static bool HeldElsewhere(int fd);
    // Waits a moment for another writer's lock to go (a sweep holds it briefly); false (errno
    // EWOULDBLOCK) when it is still held. With `take`, the lock is this descriptor's after true.
    static bool Wait(int fd, bool take);
};

} // namespace orv

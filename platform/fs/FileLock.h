#pragma once

#include <chrono>

namespace orv {

// The lock on a file itself that keeps this program's writes in place and its readings of the file apart:
// an open file description lock on the whole file, so it holds through every name of the file, between
// processes and between two descriptors of one process, and goes with its holder however that ends. A
// write in place holds it for writing from before its journal is made until that journal is removed; a
// reading (the opening of a project) holds it for reading while it reads, so that it never reads a save
// half done and no save starts under it. Another program's lock on the file holds a save up for a
// bounded time only; it never decides what a reading reads nor whether a journal is put back
// (SaveJournal), and no lock on any other file is ever asked.
//
// Over NFS the server keeps the lock for every machine. A share mounted without locks (NFS "nolock",
// some SMB mounts) keeps none: there two machines may write one file in place at once, and a reader
// may read a save half done.
class FileLock {
public:
    // How long a writer or a reader waits for the lock of another before it gives up.
    static constexpr std::chrono::milliseconds kWait{2000};

    // What holds a lock that keeps a write out.
    enum class Holder {
        kNone,
        kSave,    // a write in place (errno EWOULDBLOCK when it refuses)
        kReading, // a reader of the file (errno ETXTBSY when it refuses)
    };

    // Takes the write lock through the descriptor (open for writing) without waiting; true also on a
    // file system without locks, where there is nothing to keep apart with.
    static bool Try(int fd);
    // What holds a lock on the file that a write would wait for (asked through a descriptor of any
    // access); kNone also on a file system without locks.
    static Holder HeldBy(int fd);
    // Waits a moment for others' locks to go (a sweep holds one briefly); false (errno EWOULDBLOCK for a
    // save, ETXTBSY for a reader) when one is still held. With `take`, the write lock is this
    // descriptor's after true.
    static bool Wait(int fd, bool take);
    // Takes the read lock, waiting a moment while a save holds the file; false (errno EWOULDBLOCK) when
    // it still does. `waited` tells whether a save held it at first: the file may then have changed.
    static bool WaitToRead(int fd, bool* waited);
};

} // namespace orv

#pragma once

#include "platform/sync/CriticalSection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orv {

class CScanData;
class QScanDataMediator;
class QScanSlot;

// Keeps a node's scans (of every kind) within the process's memory budget (QScanMemoryBudget) while
// every scan stays listed: past the budget the least recently used scans are dumped whole (header and
// bulk, see CScanData::WriteHeader) to a scan file of their own (in the user's cache folder, on disk,
// removed from the folder as soon as it is made, so nothing is left behind) and their objects are
// dropped, leaving the list entry (QScanSlot) alone. A scan is made again, as a new object, when a
// view, an export, a copy or a save looks it up.
//
// A pointer to a scan is therefore good only while the scan is whole: the scans a view shows (those
// `keep` answers true for), the scans other nodes link to and the few used last are never moved out,
// so that a caller holding two or three scans at once finds them whole. Like the scan lists it
// serves, it is used on the user-interface thread only; a scan object is put into and taken from its
// entry under the section the views read that kind of scan under (the node's first section for
// spectral and spatial scans, its second for spectral/spatial and hand-held ones), and the file is
// written and read outside it.
//
// A dump that cannot be written (a full disk) is not tried again for every scan added: the scans stay
// in memory, and one write is tried again each kDumpRetry until one gets through. That is said once
// in the information window and the log. Should the scans then reach kHardLimitFactor times the
// budget, the over-limit handler (the program stops the running scan) is called, with a message;
// every scan received stays listed and whole.
class QScanResidency {
public:
    // Scans used this recently are never moved out.
    static constexpr size_t kRecentlyUsed = 8;
    // After a dump write failed, the next is tried this much later (on the clock in force).
    static constexpr std::chrono::seconds kDumpRetry{5};
    // The held scans' limit, in budgets, past which a run is stopped while the dump cannot be written.
    static constexpr uint64_t kHardLimitFactor = 2;

    // `mediator` is the node's: every scan it moves out is made again with it.
    QScanResidency(CriticalSection& first, CriticalSection& second, QScanDataMediator& mediator);
    ~QScanResidency();
    QScanResidency(const QScanResidency&) = delete;
    QScanResidency& operator=(const QScanResidency&) = delete;

    using Keep = std::function<bool(const CScanData&)>;

    // A scan joined the list, whole.
    void Added(QScanSlot& slot);
    // Before a scan changes in place: makes it whole. Throws as Use.
    void Changing(QScanSlot& slot, const Keep& keep);
    // After it changed: counted again.
    void Changed(QScanSlot& slot);
    // After a whole scan grew by about `bytes` (a cell added), where counting it all again would
    // cost as much as the scan is long.
    void Grew(QScanSlot& slot, uint64_t bytes);
    // Before the entry leaves the list.
    void Removed(const QScanSlot& slot);
    void Clear();
    // Makes the scan whole (moving others out first when the process is over its budget) and marks
    // it used last. Throws QStorageLayerException (Error#312) when it cannot be read back.
    void Use(QScanSlot& slot, const Keep& keep);
    // Moves the least recently used scans out until the process is within its budget. While the dump
    // cannot be written, the scans whose dump is still theirs (made whole again and unchanged) go
    // out all the same: that takes no write.
    void Trim(const Keep& keep);
    // A walk that reads every scan once (a save): a scan it makes whole from the dump goes out again
    // at the walk's next Use and at its end, whatever the budget and however recently used, unless
    // `keep` holds it or it changed meanwhile and the dump cannot be written. So the walk holds one
    // scan read back at a time, also on a full dump disk. Passes nest.
    void BeginReadPass();
    void EndReadPass(const Keep& keep);
    // The date and user texts the scan-data list shows and the scan's overlay, read from the dump of
    // a moved-out scan in one read (two for texts longer than a list shows). Throws as Use.
    void ReadListEntry(const QScanSlot& slot, std::string& date, std::string& user,
                       uint32_t& overlayId) const;

    size_t GetMovedOutCount() const;
    // Reads from and writes to the scan file so far.
    uint64_t GetDumpReads() const { return m_dumpReads; }
    uint64_t GetDumpWrites() const { return m_dumpWrites; }

    // A scan another node shows (a user composite's linked scan) is never moved out by the node that
    // lists it while linked. The scan is only compared against, never read, so a link that outlives
    // its scan does no harm.
    static void Link(const CScanData* scan);
    static void Unlink(const CScanData* scan);

    // Whether dump writes wait for kDumpRetry after a failure now (for every node: the dumps share a disk).
    static bool IsDumpBlocked();
    // Called on the user-interface thread when the held scans are past the hard limit while the dump
    // cannot be written (first then at most once each kDumpRetry); empty: none. Returns the previous.
    using OverLimitHandler = std::function<void()>;
    static OverLimitHandler SetOverLimitHandler(OverLimitHandler handler);

private:
    struct Entry {
        uint64_t counted = 0; // bytes counted in the budget
        std::list<QScanSlot*>::iterator recent;
        // Of the dump the scan was made again from: a scan that comes back whole and moves out
        // unchanged is not written again. Taken from the dump's bytes, not from notices of change, as
        // a whole scan's view settings, peak hold and texts change in place without one. Only a scan
        // made again from its dump is whole with a dump (a scan added has none yet), so the hash
        // describes the slot's dump whenever there is one.
        uint64_t dumpHash = 0;
    };

    // The buffer a dump is made in or read into, kept between scans up to kKeptBuffer bytes: a
    // buffer made for each scan moved out or made again would settle among the scans' own blocks
    // and split the holes the heap reuses.
    static constexpr size_t kKeptBuffer = size_t{64} << 10U;
    class BufferUse {
    public:
        explicit BufferUse(QScanResidency& residency) : m_residency(residency) {}
        ~BufferUse();
        BufferUse(const BufferUse&) = delete;
        BufferUse& operator=(const BufferUse&) = delete;

    private:
        QScanResidency& m_residency;
    };

    enum class MoveOutResult { kMoved, kStays, kDumpFailed };
    MoveOutResult MoveOut(QScanSlot& slot, Entry& entry);
    // Trim while the dump cannot be written: moves out the scans made whole from a dump that is
    // still theirs.
    void TrimWithoutWrites(const Keep& keep);
    // Moves the scans a read pass made whole out again (those it may).
    void ReleaseReadBack(const Keep& keep);
    // Takes the whole scan's entry out of the lists after it moved out.
    void Forget(QScanSlot& slot);
    // A dump could not be opened or written (`error` an errno value).
    void DumpFailed(int error);
    static void DumpWritten();
    static bool MayWriteDump();
    static void CheckHardLimit();
    // After `bytes` of scans were moved out.
    static void GiveBackFreedPages(uint64_t bytes);
    CriticalSection& SectionOf(const QScanSlot& slot) const;
    void ReadDump(uint64_t offset, uint8_t* bytes, size_t size) const;
    static bool IsLinked(const CScanData* scan);
    bool OpenFile();

    CriticalSection& m_first;
    CriticalSection& m_second;
    // The whole scans; a moved-out one has no entry here.
    std::unordered_map<const QScanSlot*, Entry> m_entries;
    std::list<QScanSlot*> m_whole; // least recently used first
    size_t m_outCount = 0;
    // The mediator of the scans moved out, given to them again when they are made again.
    QScanDataMediator& m_mediator;
    int m_file = -1;
    std::string m_filePath;
    uint64_t m_fileEnd = 0;
    std::vector<uint8_t> m_buffer;
    int m_readPasses = 0;
    std::vector<QScanSlot*> m_readBack; // made whole by the read pass, at most one or two
    // Whole scans made again from their dump, until they move out or are found changed while the
    // dump could not be written: what can go out without a write.
    std::unordered_set<const QScanSlot*> m_fromDump;
    mutable uint64_t m_dumpReads = 0;
    uint64_t m_dumpWrites = 0;
};

} // namespace orv

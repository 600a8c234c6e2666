#include "project/residency/QScanResidency.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"
#include "project/residency/QScanMemoryBudget.h"
#include "project/residency/QScanSlot.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orv {

namespace {

enum ScanKind : uint8_t { kSpectral = 1, kSpatial = 2, kSpectralSpatial = 3, kHandHeld = 4 };

uint8_t KindOf(const CScanData& scan) {
    if (dynamic_cast<const CHandHeldProbeScanData*>(&scan) != nullptr) {
        return kHandHeld;
    }
    if (dynamic_cast<const CSpectralSpatialScanData*>(&scan) != nullptr) {
        return kSpectralSpatial;
    }
    if (dynamic_cast<const CSpatialScanData*>(&scan) != nullptr) {
        return kSpatial;
    }
    return dynamic_cast<const CSpectralScanData*>(&scan) != nullptr ? kSpectral : 0;
}

std::unique_ptr<CScanData> MakeOfKind(uint8_t kind) {
    switch (kind) {
    case kSpectral:
        return std::make_unique<CSpectralScanData>();
    case kSpatial:
        return std::make_unique<CSpatialScanData>();
    case kSpectralSpatial:
        return std::make_unique<CSpectralSpatialScanData>();
    case kHandHeld:
        return std::make_unique<CHandHeldProbeScanData>();
    default:
        return nullptr;
    }
}

size_t ObjectBytes(uint8_t kind) {
    switch (kind) {
    case kSpectral:
        return sizeof(CSpectralScanData);
    case kSpatial:
        return sizeof(CSpatialScanData);
    case kSpectralSpatial:
        return sizeof(CSpectralSpatialScanData);
    default:
        return sizeof(CHandHeldProbeScanData);
    }
}

// What a whole scan takes: its bulk, its object and what the object holds beyond the bulk.
uint64_t WholeBytes(const CScanData& scan, uint8_t kind) {
    return scan.GetBulkBytes() + ObjectBytes(kind) + scan.m_DateText.capacity() + scan.m_UserText.capacity() +
           scan.m_FrequencyMarkers.capacity() * sizeof(_FrequencyMarkerPoint) +
           (scan.m_Points.capacity() + scan.m_SpectralZoomHistory.capacity()) * sizeof(CScanPoint) +
           scan.m_ZoomingSpatialRects.capacity() * sizeof(_ZoomingSpatialRects);
}

// What a list entry's first read takes: a date and a description as long as a list shows.
constexpr uint64_t kListEntryRead = 512;

// The bytes the list entry at the head of a dump takes, as far as `bytes` (its first bytes) tell:
// more than they hold while a length lies past them.
uint64_t ListEntryNeeds(std::span<const uint8_t> bytes) {
    const auto lengthAt = [&bytes](uint64_t at) {
        return static_cast<uint64_t>(QCharArrayDataReader(bytes.data() + at, 4).ReadU32());
    };
    if (bytes.size() < 4) {
        return 4;
    }
    const uint64_t userAt = 4 + lengthAt(0);
    if (bytes.size() < userAt + 4) {
        return userAt + 4;
    }
    return userAt + 4 + lengthAt(userAt) + 4;
}

uint64_t DumpHash(const uint8_t* bytes, size_t size) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// The dumps of every node share the disk, so a full one holds back all of them. Used on the
// user-interface thread only, like the scan lists.
struct DumpState {
    bool blocked = false;
    Clock::TimePoint retryAt{};
    bool overLimitTold = false;
    Clock::TimePoint overLimitCalledAt{};
    bool overLimitCalled = false;
    QScanResidency::OverLimitHandler overLimit;
};

DumpState& Dump() {
    static DumpState state;
    return state;
}

// Used on the user-interface thread only, like the scan lists.
std::unordered_multiset<const CScanData*>& LinkedScans() {
    static std::unordered_multiset<const CScanData*> linked;
    return linked;
}

} // namespace

void QScanResidency::Link(const CScanData* scan) {
    if (scan != nullptr) {
        LinkedScans().insert(scan);
    }
}

void QScanResidency::Unlink(const CScanData* scan) {
    const auto found = LinkedScans().find(scan);
    if (found != LinkedScans().end()) {
        LinkedScans().erase(found);
    }
}

bool QScanResidency::IsLinked(const CScanData* scan) {
    return !LinkedScans().empty() && LinkedScans().count(scan) != 0;
}

QScanResidency::QScanResidency(CriticalSection& first, CriticalSection& second, QScanDataMediator& mediator)
    : m_first(first), m_second(second), m_mediator(mediator) {}

QScanResidency::~QScanResidency() {
    Clear();
    if (m_file >= 0) {
        ::close(m_file);
    }
}

CriticalSection& QScanResidency::SectionOf(const QScanSlot& slot) const {
    return slot.m_kind == kSpectralSpatial || slot.m_kind == kHandHeld ? m_second : m_first;
}

void QScanResidency::Added(QScanSlot& slot) {
    if (slot.m_scan == nullptr) {
        return;
    }
    slot.m_kind = KindOf(*slot.m_scan);
    Entry& entry = m_entries[&slot];
    entry.counted = WholeBytes(*slot.m_scan, static_cast<uint8_t>(slot.m_kind));
    QScanMemoryBudget::Add(entry.counted);
    entry.recent = m_whole.insert(m_whole.end(), &slot);
}

void QScanResidency::Changing(QScanSlot& slot, const Keep& keep) {
    Use(slot, keep);
}

void QScanResidency::Changed(QScanSlot& slot) {
    const auto found = m_entries.find(&slot);
    if (found == m_entries.end() || slot.m_scan == nullptr) {
        return;
    }
    QScanMemoryBudget::Remove(found->second.counted);
    found->second.counted = WholeBytes(*slot.m_scan, static_cast<uint8_t>(slot.m_kind));
    QScanMemoryBudget::Add(found->second.counted);
}

void QScanResidency::Grew(QScanSlot& slot, uint64_t bytes) {
    const auto found = m_entries.find(&slot);
    if (found == m_entries.end()) {
        return;
    }
    found->second.counted += bytes;
    QScanMemoryBudget::Add(bytes);
}

void QScanResidency::Removed(const QScanSlot& slot) {
    const auto found = m_entries.find(&slot);
    if (found == m_entries.end()) {
        if (slot.m_scan == nullptr && slot.m_kind != 0) {
            --m_outCount;
        }
        return;
    }
    QScanMemoryBudget::Remove(found->second.counted);
    m_whole.erase(found->second.recent);
    m_entries.erase(found);
    std::erase(m_readBack, &slot);
    m_fromDump.erase(&slot);
}

void QScanResidency::Clear() {
    for (const auto& [slot, entry] : m_entries) {
        QScanMemoryBudget::Remove(entry.counted);
    }
    m_entries.clear();
    m_whole.clear();
    m_readBack.clear();
    m_fromDump.clear();
    m_outCount = 0;
    // Every slot goes with the node's lists: no dump is read again, so the file is written from the start.
    m_fileEnd = 0;
}

size_t QScanResidency::GetMovedOutCount() const {
    return m_outCount;
}

bool QScanResidency::OpenFile() {
    if (m_file >= 0) {
        return true;
    }
    // On disk in the user's cache folder: a temp folder is often memory (tmpfs), where scans moved out
    // would stay resident, only no longer counted.
    const std::string folder = GetUserCacheFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::optional<std::string> made = CreateUniqueTempFile(folder, "scans");
    if (!made) {
        m_filePath = folder;
        DumpFailed(errno);
        return false;
    }
    m_filePath = *made;
    m_file = ::open(m_filePath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const int error = errno;
    // Unnamed from here on: the file goes with the process, however it ends.
    ::unlink(m_filePath.c_str());
    if (m_file < 0) {
        DumpFailed(error);
        return false;
    }
    return true;
}

bool QScanResidency::IsDumpBlocked() {
    return Dump().blocked;
}

QScanResidency::OverLimitHandler QScanResidency::SetOverLimitHandler(OverLimitHandler handler) {
    return std::exchange(Dump().overLimit, std::move(handler));
}

bool QScanResidency::MayWriteDump() {
    const DumpState& state = Dump();
    return !state.blocked || ClockNow() >= state.retryAt;
}

void QScanResidency::DumpFailed(int error) {
    DumpState& state = Dump();
    state.retryAt = ClockNow() + kDumpRetry;
    if (state.blocked) {
        return;
    }
    state.blocked = true;
    AddInformationMessage(1, "Scans stay in memory: the scan dump " + m_filePath + " cannot be written (" +
                                 std::strerror(error) + "). It is tried again every " +
                                 FormatC("%d", static_cast<int>(kDumpRetry.count())) +
                                 " s; free space on that disk.");
}

void QScanResidency::DumpWritten() {
    DumpState& state = Dump();
    if (!state.blocked) {
        return;
    }
    state.blocked = false;
    state.overLimitTold = false;
    state.overLimitCalled = false;
    AddInformationMessage(1, "Scans are moved out to the scan dump again.");
}

void QScanResidency::CheckHardLimit() {
    DumpState& state = Dump();
    const uint64_t limit = QScanMemoryBudget::GetBudgetBytes() * kHardLimitFactor;
    if (!state.blocked || QScanMemoryBudget::GetHeldBytes() < limit) {
        return;
    }
    if (!state.overLimitTold) {
        state.overLimitTold = true;
        AddInformationMessage(1, "The scan is stopped: scans hold " +
                                     FormatC("%llu", static_cast<unsigned long long>(
                                                         QScanMemoryBudget::GetHeldBytes() >> 20U)) +
                                     " MB, twice the scan memory budget, and the scan dump cannot be "
                                     "written. Every scan received is kept; save the project.");
    }
    // Asked again now and then: a run started while the disk is still full is stopped too.
    const Clock::TimePoint now = ClockNow();
    if (state.overLimit && (!state.overLimitCalled || now >= state.overLimitCalledAt + kDumpRetry)) {
        state.overLimitCalled = true;
        state.overLimitCalledAt = now;
        state.overLimit();
    }
}

QScanResidency::BufferUse::~BufferUse() {
    if (m_residency.m_buffer.capacity() > kKeptBuffer) {
        m_residency.m_buffer = {};
    }
}

QScanResidency::MoveOutResult QScanResidency::MoveOut(QScanSlot& slot, Entry& entry) {
    CScanData& scan = *slot.m_scan;
    // Every scan is made again with the node's mediator; a scan of another (none is listed so
    // today) stays in memory.
    if (slot.m_kind == 0 || scan.m_Mediator != &m_mediator) {
        return MoveOutResult::kStays;
    }
    if (!OpenFile()) {
        return MoveOutResult::kDumpFailed;
    }
    // Made anew each time and compared with the dump the scan came from, as a whole scan's view
    // settings change in place without notice: only a scan that changed is written again, over its
    // last dump when it fits, so that a scan moved out again and again takes its room once.
    QCharCounterDataWriter counter;
    scan.WriteHeader(counter);
    scan.WriteBulk(counter);
    if (counter.m_count > std::numeric_limits<uint32_t>::max()) {
        return MoveOutResult::kStays; // beyond what an entry can address: the scan stays in memory
    }
    const BufferUse use(*this);
    std::vector<uint8_t>& bytes = m_buffer;
    bytes.resize(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    scan.WriteHeader(writer);
    scan.WriteBulk(writer);
    const bool current = slot.m_size != 0 && bytes.size() == slot.m_size &&
                         DumpHash(bytes.data(), bytes.size()) == entry.dumpHash;
    if (!current && !MayWriteDump()) {
        // Changed since it was read back, and the disk is still full: it stays, untried.
        return MoveOutResult::kDumpFailed;
    }
    const bool inPlace = slot.m_size != 0 && bytes.size() <= slot.m_size;
    const uint64_t offset = inPlace ? slot.m_offset : m_fileEnd;
    size_t written = current ? bytes.size() : 0;
    if (!current) {
        ++m_dumpWrites;
        IgnoreFileSizeLimitSignal(); // past the file-size limit the dump is full, as on a full disk
    }
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(m_file, bytes.data() + written, bytes.size() - written,
                                   static_cast<off_t>(offset + written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A full disk: the scan stays in memory, nothing is lost. A dump overwritten in part
            // is no longer the scan's.
            const int error = n < 0 ? errno : ENOSPC;
            if (inPlace) {
                slot.m_size = 0;
            }
            DumpFailed(error);
            return MoveOutResult::kDumpFailed;
        }
        written += static_cast<size_t>(n);
    }
    if (!current) {
        DumpWritten();
    }
    if (!inPlace) {
        m_fileEnd += bytes.size();
    }
    slot.m_offset = offset;
    slot.m_size = static_cast<uint32_t>(bytes.size());
    slot.m_id = static_cast<int32_t>(scan.m_ScanId);
    std::unique_ptr<CScanData> dropped;
    {
        CriticalSectionGuard guard(SectionOf(slot));
        dropped = std::move(slot.m_scan);
    }
    dropped.reset();
    QScanMemoryBudget::Remove(entry.counted);
    ++m_outCount;
    return MoveOutResult::kMoved;
}

void QScanResidency::Trim(const Keep& keep) {
    const uint64_t budget = QScanMemoryBudget::GetBudgetBytes();
    if (QScanMemoryBudget::GetHeldBytes() <= budget) {
        return;
    }
    // With the dump's disk full, every scan added (and every scan a save reads back) would serialise
    // all the held scans again only to fail: until the retry is due only the scans whose dump is
    // still theirs are tried, which takes no write.
    if (!MayWriteDump()) {
        TrimWithoutWrites(keep);
        CheckHardLimit();
        return;
    }
    size_t candidates = m_whole.size() > kRecentlyUsed ? m_whole.size() - kRecentlyUsed : 0;
    auto it = m_whole.begin();
    uint64_t movedOut = 0;
    while (candidates-- > 0 && QScanMemoryBudget::GetHeldBytes() > budget) {
        QScanSlot* slot = *it;
        const auto found = m_entries.find(slot);
        const CScanData* scan = slot->m_scan.get();
        const uint64_t counted = found->second.counted;
        const MoveOutResult result =
            (keep && keep(*scan)) || IsLinked(scan) ? MoveOutResult::kStays : MoveOut(*slot, found->second);
        if (result == MoveOutResult::kDumpFailed) {
            break;
        }
        ++it;
        if (result == MoveOutResult::kMoved) {
            movedOut += counted;
            Forget(*slot);
        }
    }
    GiveBackFreedPages(movedOut);
    CheckHardLimit();
}

void QScanResidency::TrimWithoutWrites(const Keep& keep) {
    // Those made whole from their dump only (views, exports and copies look scans up while the disk
    // is full too): without this they would stay, one more with every lookup. The few used last
    // stay, as their callers may still hold them.
    std::array<const QScanSlot*, kRecentlyUsed> recent{};
    auto last = m_whole.rbegin();
    for (size_t i = 0; i < kRecentlyUsed && last != m_whole.rend(); ++i, ++last) {
        recent[i] = *last;
    }
    const uint64_t budget = QScanMemoryBudget::GetBudgetBytes();
    uint64_t movedOut = 0;
    const std::vector<const QScanSlot*> fromDump(m_fromDump.begin(), m_fromDump.end());
    for (const QScanSlot* listed : fromDump) {
        if (QScanMemoryBudget::GetHeldBytes() <= budget) {
            break;
        }
        const auto found = m_entries.find(listed);
        if (found == m_entries.end() || std::find(recent.begin(), recent.end(), listed) != recent.end()) {
            continue;
        }
        QScanSlot* slot = *found->second.recent;
        const CScanData* scan = slot->m_scan.get();
        if ((keep && keep(*scan)) || IsLinked(scan)) {
            continue;
        }
        const uint64_t counted = found->second.counted;
        const MoveOutResult result = MoveOut(*slot, found->second);
        if (result == MoveOutResult::kMoved) {
            movedOut += counted;
            Forget(*slot);
        } else if (result == MoveOutResult::kDumpFailed) {
            m_fromDump.erase(slot); // changed: it waits for the disk like a scan added
        }
    }
    GiveBackFreedPages(movedOut);
}

void QScanResidency::Forget(QScanSlot& slot) {
    const auto found = m_entries.find(&slot);
    if (found == m_entries.end()) {
        return;
    }
    m_whole.erase(found->second.recent);
    m_entries.erase(found);
    std::erase(m_readBack, &slot);
    m_fromDump.erase(&slot);
}

void QScanResidency::BeginReadPass() {
    ++m_readPasses;
}

void QScanResidency::EndReadPass(const Keep& keep) {
    if (m_readPasses > 0 && --m_readPasses == 0) {
        ReleaseReadBack(keep);
    }
}

void QScanResidency::ReleaseReadBack(const Keep& keep) {
    const std::vector<QScanSlot*> readBack = std::exchange(m_readBack, {});
    uint64_t movedOut = 0;
    for (QScanSlot* slot : readBack) {
        const auto found = m_entries.find(slot);
        if (found == m_entries.end() || slot->m_scan == nullptr) {
            continue;
        }
        const CScanData* scan = slot->m_scan.get();
        if ((keep && keep(*scan)) || IsLinked(scan)) {
            continue;
        }
        const uint64_t counted = found->second.counted;
        if (MoveOut(*slot, found->second) == MoveOutResult::kMoved) {
            movedOut += counted;
            Forget(*slot);
        }
    }
    GiveBackFreedPages(movedOut);
}

void QScanResidency::GiveBackFreedPages(uint64_t bytes) {
#if defined(__GLIBC__)
    // The heap stays as large as the most it held, and the holes the dropped scans leave among the
    // ones made since are not all reused in whole pages: without this, resident memory keeps
    // growing for tens of thousands of scans after the budget is reached. Pages wholly free are
    // given back now and then, after a sixteenth of the budget (at least 1 MB) was moved out.
    static uint64_t movedOut = 0; // since the last time; user-interface thread only
    movedOut += bytes;
    if (bytes != 0 && movedOut >= std::max<uint64_t>(QScanMemoryBudget::GetBudgetBytes() / 16, 1U << 20U)) {
        movedOut = 0;
        ::malloc_trim(0);
    }
#else
    static_cast<void>(bytes);
#endif
}

void QScanResidency::ReadDump(uint64_t offset, uint8_t* bytes, size_t size) const {
    ++m_dumpReads;
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(m_file, bytes + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw QStorageLayerException("Error#312: Error reading from file: " + m_filePath + ".");
        }
        got += static_cast<size_t>(n);
    }
}

void QScanResidency::Use(QScanSlot& slot, const Keep& keep) {
    if (slot.m_scan != nullptr) {
        const auto found = m_entries.find(&slot);
        if (found != m_entries.end()) {
            m_whole.splice(m_whole.end(), m_whole, found->second.recent);
        }
        return;
    }
    // Room first, so that reading many scans one after another (a save, an export of all) stays
    // within the budget; a read pass is done with the scan it read back before.
    if (m_readPasses > 0) {
        ReleaseReadBack(keep);
    }
    Trim(keep);
    const BufferUse use(*this);
    std::vector<uint8_t>& bytes = m_buffer;
    bytes.resize(slot.m_size);
    ReadDump(slot.m_offset, bytes.data(), bytes.size());
    std::unique_ptr<CScanData> scan = MakeOfKind(static_cast<uint8_t>(slot.m_kind));
    try {
        if (scan == nullptr) {
            throw QIOException("QScanResidency::Use: unknown kind of scan.");
        }
        QCharArrayDataReader reader(bytes.data(), slot.m_size);
        scan->ReadHeader(reader);
        scan->ReadBulk(reader);
    } catch (const QIOException&) {
        throw QStorageLayerException("Error#312: Error reading from file: " + m_filePath + ".");
    }
    scan->m_Mediator = &m_mediator;
    {
        CriticalSectionGuard guard(SectionOf(slot));
        slot.m_scan = std::move(scan);
    }
    --m_outCount;
    Entry& entry = m_entries[&slot];
    entry.dumpHash = DumpHash(bytes.data(), bytes.size());
    entry.counted = WholeBytes(*slot.m_scan, static_cast<uint8_t>(slot.m_kind));
    QScanMemoryBudget::Add(entry.counted);
    entry.recent = m_whole.insert(m_whole.end(), &slot);
    m_fromDump.insert(&slot);
    if (m_readPasses > 0) {
        m_readBack.push_back(&slot);
    }
}

void QScanResidency::ReadListEntry(const QScanSlot& slot, std::string& date, std::string& user,
                                   uint32_t& overlayId) const {
    if (slot.m_scan != nullptr) {
        date = slot.m_scan->m_DateText;
        user = slot.m_scan->m_UserText;
        overlayId = slot.m_scan->GetScanArea().m_OverlayId;
        return;
    }
    // It leads the dump: the two texts' lengths first, then the overlay. One read of a list's room
    // takes it whole but for texts longer than a list shows, which are read again at their length.
    try {
        std::array<uint8_t, kListEntryRead> first{};
        std::vector<uint8_t> longer;
        std::span<const uint8_t> bytes(first.data(), std::min<uint64_t>(slot.m_size, kListEntryRead));
        ReadDump(slot.m_offset, first.data(), bytes.size());
        for (;;) {
            const uint64_t needed = ListEntryNeeds(bytes);
            if (needed > slot.m_size) {
                throw QIOException("QScanResidency::ReadListEntry: short dump.");
            }
            if (needed <= bytes.size()) {
                break;
            }
            longer.resize(needed);
            ReadDump(slot.m_offset, longer.data(), longer.size());
            bytes = longer;
        }
        QCharArrayDataReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        CScanData::ReadListEntry(reader, date, user, overlayId);
    } catch (const QIOException&) {
        throw QStorageLayerException("Error#312: Error reading from file: " + m_filePath + ".");
    }
}

} // namespace orv

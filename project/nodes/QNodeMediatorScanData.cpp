/*
 * Keeps a node's scans in four ordered lists of slots (spectral, spatial, spectral/spatial,
 * hand-held); a residency object can move each slot's scan out of memory and bring it back.
 * Lookups go through UseScan or UseScanForView, which hand the residency IsShownScan so it knows
 * which scans the views hold; view lookups also prepare the scan. Adding, deleting, clearing and
 * copying change the lists under m_firstSection or m_secondSection, which the views read under,
 * then report to the residency (Added, Changed, Grew, Removed) and call TrimScans outside the
 * sections. The scan-data list window is shared between nodes: filling or clearing it takes it
 * over, and selection acts only while this node owns a filled list. Cell-wise scans arrive as a
 * run of calls in which cell index 1 creates the entry.
 */
#include "analyzers/CInstrumentInfo.h"
#include "core/QException.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QNodeContainer.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanOptionSnapshot.h"
#include "project/nodes/ScanRecordFields.h"
#include "project/report/QReportDocument.h"
#include "project/residency/QScanResidency.h"
#include "project/residency/QScanSlot.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace orv {

namespace {

using ScanSlots = std::vector<std::unique_ptr<QScanSlot>>;

// The entry with the ID. A walk over the list in its order (a save, an export, a copy) finds each
// entry where the previous one was found, next to it: only a lookup out of order walks the list.
QScanSlot* FindSlot(const ScanSlots& list, int32_t scanID) {
    // The cache is per thread and keyed by the list's address, so lookups in another list or
    // thread never use this index; it only shortens the search, because a miss falls back to the
    // full walk below.
    thread_local const ScanSlots* lastList = nullptr;
    thread_local size_t lastIndex = 0;
    if (lastList == &list) {
        // The window is the previous hit and the entry after it, bounded by the size: with
        // lastIndex 4 and five entries only index 4 is checked, and an index past a shrunken list
        // checks nothing.
        for (size_t at = lastIndex; at < std::min(lastIndex + 2, list.size()); ++at) {
            if (list[at]->GetID() == scanID) {
                lastIndex = at;
                return list[at].get();
            }
        }
    }
    // With duplicate IDs the first in list order is answered; a hit here moves the cache to this
    // list and index.
    for (size_t at = 0; at < list.size(); ++at) {
        if (list[at]->GetID() == scanID) {
            lastList = &list;
            lastIndex = at;
            return list[at].get();
        }
    }
    // A missing ID leaves the cache as it was.
    return nullptr;
}

// Null passes through. Otherwise Prepare runs on every lookup before the unchecked downcast, so
// the scan must come from the list of the matching type.
template <class T> T* Prepared(CScanData* scan) {
    if (scan == nullptr) {
        return nullptr;
    }
    scan->Prepare();
    return static_cast<T*>(scan);
}

// The largest ID plus one, so that an ID stays unique after the list was reordered.
template <class Largest> int32_t NextID(const ScanSlots& list, Largest& cache) {
    // The cache holds how many entries were folded in and the largest ID among them. A list
    // shorter than that count resets it and recounts from the start; otherwise only appended
    // entries are read: IDs 1, 5, 3 give 6, and after appending 6 only index 3 is read and 7 comes
    // back.
    if (cache.counted > list.size()) {
        cache = {};
    }
    for (; cache.counted < list.size(); ++cache.counted) {
        cache.largest = std::max(cache.largest, list[cache.counted]->GetID());
    }
    return cache.largest + 1;
}

// In list order, so the last ID is the newest entry's, which NewestScanID answers.
std::vector<int32_t> IDsOf(const ScanSlots& list) {
    std::vector<int32_t> ids;
    ids.reserve(list.size());
    for (const auto& slot : list) {
        ids.push_back(slot->GetID());
    }
    return ids;
}

// Each ID moves one place, in the order the IDs are given, so the order matters: with A B C and
// down for [B, A], B swaps with C giving A C B, then A swaps with C giving C A B. An entry already
// at the end (down) or start (up) stays; unknown IDs are skipped.
void Reorder(ScanSlots& list, const std::vector<int32_t>& scanIDs, bool down) {
    for (int32_t scanID : scanIDs) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [scanID](const auto& slot) { return slot->GetID() == scanID; });
        if (found == list.end()) {
            continue;
        }
        if (down && found + 1 != list.end()) {
            std::iter_swap(found, found + 1);
        } else if (!down && found != list.begin()) {
            std::iter_swap(found, found - 1);
        }
    }
}

// The shared record fields first, then the frequency range and display settings this file's scan
// kinds take from the record.
void CopyRecordInto(CScanData& scan, const QScanDataRecord& record, QScanDataMediator* mediator) {
    CopyCommonRecordFields(scan, record, mediator);
    scan.m_StartFrequency = record.m_StartFrequency;
    scan.m_StopFrequency = record.m_StopFrequency;
    scan.m_DisplayCount = record.m_DisplayCount;
    scan.m_DisplayValue = record.m_DisplayValue;
}

// Moves the value vectors out of the addition, leaving them empty for the caller.
std::unique_ptr<_SpectralSpatialScanDataUnit> MakeUnit(QCellAddition& addition, bool zelt) {
    auto unit = std::make_unique<_SpectralSpatialScanDataUnit>();
    unit->m_Row = addition.m_CellWord1;
    unit->m_Column = addition.m_CellWord2;
    // The third cell word is read as a signed 16-bit number, so a word of 65526 gives a peak level
    // of -10.0.
    unit->m_PeakLevel = static_cast<float>(static_cast<int16_t>(addition.m_CellWord3));
    unit->m_PeakFrequency = addition.m_CellValue;
    unit->m_CellWord3 = addition.m_CellWord3;
    unit->m_CellValue = addition.m_CellValue;
    // A Zelt cell keeps its words and Zelt amplitudes; any other keeps the plain values.
    if (zelt) {
        unit->m_Words = addition.m_ZeltWords;
        unit->m_ZeltAmplitudes = std::move(addition.m_ZeltValues);
    } else {
        unit->m_Amplitudes = std::move(addition.m_Values);
    }
    unit->m_Word2 = 0;
    return unit;
}

} // namespace

// --- Lookups ---

// A view's lookup makes the scan whole and prepares it; a save's (Find) makes it whole only, so that
// it writes what was measured or loaded.
CSpectralScanData* QNodeMediator::GetSpectralScanData(int32_t scanID) {
    return Prepared<CSpectralScanData>(UseScanForView(FindSlot(m_spectralScans, scanID)));
}
CSpatialScanData* QNodeMediator::GetSpatialScanData(int32_t scanID) {
    return Prepared<CSpatialScanData>(UseScanForView(FindSlot(m_spatialScans, scanID)));
}
CSpectralSpatialScanData* QNodeMediator::GetSpectralSpatialScanData(int32_t scanID) {
    return Prepared<CSpectralSpatialScanData>(UseScanForView(FindSlot(m_spectralSpatialScans, scanID)));
}
CHandHeldProbeScanData* QNodeMediator::GetHandHeldProbeScanData(int32_t scanID) {
    return Prepared<CHandHeldProbeScanData>(UseScanForView(FindSlot(m_handHeldScans, scanID)));
}

// The const Find methods cast away const because bringing a scan back changes the residency;
// unlike the Get methods they do not catch a storage exception, so a failed read reaches the
// caller.
CSpectralScanData* QNodeMediator::FindSpectralScanData(int32_t scanID) const {
    return static_cast<CSpectralScanData*>(
        const_cast<QNodeMediator*>(this)->UseScan(FindSlot(m_spectralScans, scanID)));
}
CSpatialScanData* QNodeMediator::FindSpatialScanData(int32_t scanID) const {
    return static_cast<CSpatialScanData*>(
        const_cast<QNodeMediator*>(this)->UseScan(FindSlot(m_spatialScans, scanID)));
}
CSpectralSpatialScanData* QNodeMediator::FindSpectralSpatialScanData(int32_t scanID) const {
    return static_cast<CSpectralSpatialScanData*>(
        const_cast<QNodeMediator*>(this)->UseScan(FindSlot(m_spectralSpatialScans, scanID)));
}
CHandHeldProbeScanData* QNodeMediator::FindHandHeldProbeScanData(int32_t scanID) const {
    return static_cast<CHandHeldProbeScanData*>(
        const_cast<QNodeMediator*>(this)->UseScan(FindSlot(m_handHeldScans, scanID)));
}

namespace {

// The newest entry's scan for a view, prepared; its ID goes to `scanID`. Null (the ID untouched)
// for an empty list or a scan that cannot be read back.
template <class T, class Use> T* LastScan(const ScanSlots& list, int32_t& scanID, Use&& use) {
    // The newest entry is the list's back; the ID reported is the scan's own m_ScanId, read after
    // the scan is made whole.
    if (list.empty()) {
        return nullptr;
    }
    T* scan = Prepared<T>(use(list.back().get()));
    if (scan != nullptr) {
        scanID = static_cast<int32_t>(scan->m_ScanId);
    }
    return scan;
}

} // namespace

CSpectralScanData* QNodeMediator::GetLastSpectralScanData(int32_t& scanID) {
    return LastScan<CSpectralScanData>(m_spectralScans, scanID,
                                       [this](QScanSlot* slot) { return UseScanForView(slot); });
}
CSpatialScanData* QNodeMediator::GetLastSpatialScanData(int32_t& scanID) {
    return LastScan<CSpatialScanData>(m_spatialScans, scanID,
                                      [this](QScanSlot* slot) { return UseScanForView(slot); });
}
CSpectralSpatialScanData* QNodeMediator::GetLastSpectralSpatialScanData(int32_t& scanID) {
    return LastScan<CSpectralSpatialScanData>(m_spectralSpatialScans, scanID,
                                              [this](QScanSlot* slot) { return UseScanForView(slot); });
}
CHandHeldProbeScanData* QNodeMediator::GetLastHandHeldProbeScanData(int32_t& scanID) {
    return LastScan<CHandHeldProbeScanData>(m_handHeldScans, scanID,
                                            [this](QScanSlot* slot) { return UseScanForView(slot); });
}

// Counts only the list of the node's own kind; any other kind answers 0.
size_t QNodeMediator::GetScanDataCount() const {
    switch (m_nKind) {
    case kTypeSpectralScanNode:
        return m_spectralScans.size();
    case kTypeSpatialScanNode:
        return m_spatialScans.size();
    case kTypeSpectralSpatialScanNode:
        return m_spectralSpatialScans.size();
    case kTypeHandHeldProbeScanNode:
        return m_handHeldScans.size();
    default:
        return 0;
    }
}

// The user-composite kind shares the hand-held list.
std::vector<int32_t> QNodeMediator::GetScanIDs(uint16_t kind) const {
    switch (kind) {
    case kTypeSpectralScanNode:
        return IDsOf(m_spectralScans);
    case kTypeSpatialScanNode:
        return IDsOf(m_spatialScans);
    case kTypeSpectralSpatialScanNode:
        return IDsOf(m_spectralSpatialScans);
    case kTypeHandHeldProbeScanNode:
    case kTypeSpectralSpatialUserCompositeNode:
        return IDsOf(m_handHeldScans);
    default:
        return {};
    }
}

uint32_t QNodeMediator::GetCurrentScanPointCount() {
    CScanData* scan = nullptr;
    switch (m_nKind) {
    case kTypeSpectralScanNode:
        scan = m_pCurrentSpectral;
        break;
    case kTypeSpatialScanNode:
        scan = m_pCurrentSpatial;
        break;
    case kTypeSpectralSpatialScanNode:
        scan = m_pCurrentSpectralSpatial;
        break;
    case kTypeHandHeldProbeScanNode:
        // For a hand-held node the current hand-held scan is also set as the current
        // spectral/spatial one, which DeleteHandHeldProbeScanData clears along with it.
        m_pCurrentSpectralSpatial = m_pCurrentHandHeld;
        scan = m_pCurrentHandHeld;
        break;
    default:
        break;
    }
    return scan != nullptr ? scan->GetCount() : 0;
}

// An empty list, or a kind without a list, answers -1 with count 0.
int32_t QNodeMediator::NewestScanID(uint16_t kind, size_t& count) {
    const std::vector<int32_t> ids = GetScanIDs(kind);
    count = ids.size();
    return ids.empty() ? -1 : ids.back();
}

bool QNodeMediator::IsShownScan(const CScanData& scan) const {
    if (&scan == m_pCurrentSpectral || &scan == m_pCurrentSpatial || &scan == m_pCurrentSpectralSpatial ||
        &scan == m_pCurrentHandHeld) {
        return true;
    }
    const auto scanID = static_cast<int32_t>(scan.m_ScanId);
    // The casts run in this order, so a scan that passes more than one is compared with the first
    // matching displayed ID; a scan passing none is compared with the spectral one.
    if (dynamic_cast<const CHandHeldProbeScanData*>(&scan) != nullptr) {
        return scanID == m_nDisplayedHandHeldScanID;
    }
    if (dynamic_cast<const CSpectralSpatialScanData*>(&scan) != nullptr) {
        return scanID == m_nDisplayedSpectralSpatialScanID;
    }
    if (dynamic_cast<const CSpatialScanData*>(&scan) != nullptr) {
        return scanID == m_nDisplayedSpatialScanID;
    }
    return scanID == m_nDisplayedSpectralScanID;
}

// A null slot, as FindSlot gives for an unknown ID, answers null without touching the residency; a
// storage exception from the residency reaches the caller.
CScanData* QNodeMediator::UseScan(QScanSlot* slot) {
    if (slot == nullptr) {
        return nullptr;
    }
    m_scanResidency->Use(*slot, [this](const CScanData& held) { return IsShownScan(held); });
    return slot->Get();
}

// A storage failure becomes an information message and null, which the view callers treat like an
// unknown ID.
CScanData* QNodeMediator::UseScanForView(QScanSlot* slot) {
    try {
        return UseScan(slot);
    } catch (const QStorageLayerException& error) {
        AddInformationMessage(1, error.what());
        return nullptr;
    }
}

// The residency is told before the caller changes the scan; a failure to bring it back answers
// null, so the change is skipped.
CScanData* QNodeMediator::ChangingScan(QScanSlot& slot) {
    try {
        m_scanResidency->Changing(slot, [this](const CScanData& held) { return IsShownScan(held); });
    } catch (const QStorageLayerException& error) {
        AddInformationMessage(1, error.what());
        return nullptr;
    }
    return slot.Get();
}

// Matched by EndScanReadPass, which hands the residency IsShownScan when the pass closes.
void QNodeMediator::BeginScanReadPass() {
    m_scanResidency->BeginReadPass();
}

void QNodeMediator::EndScanReadPass() {
    m_scanResidency->EndReadPass([this](const CScanData& held) { return IsShownScan(held); });
}

void QNodeMediator::TrimScans() {
    m_scanResidency->Trim([this](const CScanData& held) { return IsShownScan(held); });
}

// The caches are indexed 0 spectral, 1 spatial, 2 spectral/spatial, 3 hand-held, and change inside
// these const methods; delete, clear and reorder reset all four.
int32_t QNodeMediator::GetNextSpectralScanID() const {
    return NextID(m_spectralScans, m_largestScanIDs[0]);
}
int32_t QNodeMediator::GetNextSpatialScanID() const {
    return NextID(m_spatialScans, m_largestScanIDs[1]);
}
int32_t QNodeMediator::GetNextSpectralSpatialScanID() const {
    return NextID(m_spectralSpatialScans, m_largestScanIDs[2]);
}
int32_t QNodeMediator::GetNextHandHeldScanID() const {
    return NextID(m_handHeldScans, m_largestScanIDs[3]);
}

// --- Deleting, clearing, reordering ---

namespace {

// Removes the scan with the ID; answers its former index, or -1.
template <class T> long RemoveScan(ScanSlots& list, int32_t scanID, CriticalSection& section, T*& current) {
    auto found = std::find_if(list.begin(), list.end(),
                              [scanID](const auto& slot) { return slot->GetID() == scanID; });
    if (found == list.end()) {
        return -1;
    }
    // The index is taken before the erase so the caller can pick the entry that moves into its
    // place.
    const long index = found - list.begin();
    // The removed slot is held here so that it, and its scan, is destroyed when the function
    // returns, after the guard has released the section.
    std::unique_ptr<QScanSlot> removed;
    {
        // The views read the values under this section.
        CriticalSectionGuard guard(section);
        // The current pointer is cleared in the same section as the erase, so a view never finds
        // it naming a scan that left the list.
        if (current != nullptr && current == (*found)->Get()) {
            current = nullptr;
        }
        removed = std::move(*found);
        list.erase(found);
    }
    return index;
}

// Needs a non-empty list; DeleteScan checks that first. The index is clamped to the last entry:
// removing index 2 of a, b, c leaves a, b and shows b, while removing index 0 shows the entry that
// moved into index 0.
int32_t SuccessorID(const ScanSlots& list, long index) {
    const size_t at = std::min(static_cast<size_t>(index), list.size() - 1);
    return list[at]->GetID();
}

// Removes the scan; when it was the displayed one, its successor is shown in its place, or the frame
// closes when none is left.
template <class T, class Show, class Close>
bool DeleteScan(ScanSlots& list, int32_t scanID, CriticalSection& section, T*& current, bool displayed,
                Show show, Close close) {
    const long index = RemoveScan(list, scanID, section, current);
    if (index < 0) {
        return false;
    }
    if (displayed) {
        if (!list.empty()) {
            show(SuccessorID(list, index));
        } else {
            close();
        }
    }
    return true;
}

} // namespace

const QScanSlot* QNodeMediator::ForgetDeletedScan(const std::vector<std::unique_ptr<QScanSlot>>& list,
                                                  int32_t scanID) {
    // Resets all four ID caches even when the ID is not found; the residency hears of the slot
    // while it is still in the list, and the pointer answered stays valid until DeleteScan removes
    // it.
    m_largestScanIDs = {};
    const QScanSlot* doomed = FindSlot(list, scanID);
    if (doomed != nullptr) {
        m_scanResidency->Removed(*doomed);
    }
    return doomed;
}

void QNodeMediator::PostCloseToLiveFrame(QFrameClass frameClass) {
    if (QViewFrame* frame = LiveFrame(frameClass)) {
        frame->GetMessageTarget().Post(NodeMessage::kClose);
    }
}

// Spectral and spatial lists change under m_firstSection, spectral/spatial and hand-held under
// m_secondSection.
bool QNodeMediator::DeleteSpectralScanData(int32_t scanID) {
    ForgetDeletedScan(m_spectralScans, scanID);
    return DeleteScan(
        m_spectralScans, scanID, m_firstSection, m_pCurrentSpectral, scanID == m_nDisplayedSpectralScanID,
        [this](int32_t successor) { ShowSpectralScanData(successor); },
        [this] { PostCloseToLiveFrame(QFrameClass::Spectral); });
}

bool QNodeMediator::DeleteSpatialScanData(int32_t scanID) {
    ForgetDeletedScan(m_spatialScans, scanID);
    return DeleteScan(
        m_spatialScans, scanID, m_firstSection, m_pCurrentSpatial, scanID == m_nDisplayedSpatialScanID,
        [this](int32_t successor) { ShowSpatialScanData(successor); },
        [this] { PostCloseToLiveFrame(QFrameClass::Spatial); });
}

bool QNodeMediator::DeleteSpectralSpatialScanData(int32_t scanID) {
    ForgetDeletedScan(m_spectralSpatialScans, scanID);
    return DeleteScan(
        m_spectralSpatialScans, scanID, m_secondSection, m_pCurrentSpectralSpatial,
        scanID == m_nDisplayedSpectralSpatialScanID,
        [this](int32_t successor) { ShowSpectralSpatialScanData(successor, false); },
        [this] { PostCloseToLiveFrame(QFrameClass::SpectralSpatial); });
}

bool QNodeMediator::DeleteHandHeldProbeScanData(int32_t scanID) {
    // The current hand-held entry doubles as the current spectral/spatial one.
    if (const QScanSlot* doomed = ForgetDeletedScan(m_handHeldScans, scanID)) {
        // Compared before the removal, while the doomed slot still holds its scan, and cleared
        // under the section the hand-held views read under.
        if (m_pCurrentSpectralSpatial != nullptr && m_pCurrentSpectralSpatial == doomed->Get()) {
            CriticalSectionGuard guard(m_secondSection);
            m_pCurrentSpectralSpatial = nullptr;
        }
    }
    return DeleteScan(
        m_handHeldScans, scanID, m_secondSection, m_pCurrentHandHeld, scanID == m_nDisplayedHandHeldScanID,
        [this](int32_t successor) { ShowHandHeldProbeScanData(successor, false); },
        [this] { PostCloseToLiveFrame(QFrameClass::SpectralSpatial); });
}

void QNodeMediator::ClearScanData() {
    m_largestScanIDs = {};
    // Both sections are taken first then second, the same order as CopyScanDataFrom, and the
    // residency is cleared before the lists destroy the slots it tracks.
    CriticalSectionGuard first(m_firstSection);
    CriticalSectionGuard second(m_secondSection);
    m_pCurrentSpectral = nullptr;
    m_pCurrentSpatial = nullptr;
    m_pCurrentSpectralSpatial = nullptr;
    m_pCurrentHandHeld = nullptr;
    m_scanResidency->Clear();
    m_spectralScans.clear();
    m_spatialScans.clear();
    m_spectralSpatialScans.clear();
    m_handHeldScans.clear();
}

void QNodeMediator::ReorderScanData(const std::vector<int32_t>& scanIDs, bool down) {
    // Reordering changes which entry is last, so the ID caches are recounted on the next request.
    m_largestScanIDs = {};
    switch (m_nKind) {
    case kTypeSpectralScanNode:
        Reorder(m_spectralScans, scanIDs, down);
        break;
    case kTypeSpatialScanNode:
        Reorder(m_spatialScans, scanIDs, down);
        break;
    case kTypeSpectralSpatialScanNode:
        Reorder(m_spectralSpatialScans, scanIDs, down);
        break;
    case kTypeHandHeldProbeScanNode:
        Reorder(m_handHeldScans, scanIDs, down);
        break;
    default:
        // An unknown kind returns before the list window is touched.
        return;
    }
    if (m_pScanListWnd == nullptr) {
        return;
    }
    // Refilling takes the list over for this node; the moved rows are then selected again by their
    // IDs.
    FillScanDataList(m_nKind);
    for (int32_t scanID : scanIDs) {
        m_pScanListWnd->SelectRow(FormatC("%d", scanID));
    }
}

// --- The scan-data list ---

void QNodeMediator::ClearScanDataList() {
    if (m_pScanListWnd != nullptr) {
        // The empty list is this node's: scans another node adds meanwhile wait for its selection.
        m_pScanListWnd->SetOwner(this);
        m_pScanListWnd->Clear();
    }
    // The filled flag is reset even when there is no window.
    m_bScanListFilled = 0;
}

void QNodeMediator::LeaveScanDataList() {
    // Only a list this node owns is cleared and released; another node's rows stay.
    if (IsScanListOwner()) {
        m_pScanListWnd->Clear();
        m_pScanListWnd->SetOwner(nullptr);
        m_bScanListFilled = 0;
    }
}

bool QNodeMediator::IsScanListOwner() const {
    return m_pScanListWnd != nullptr && m_pScanListWnd->GetOwner() == this;
}

void QNodeMediator::SelectScanInList(int32_t scanID) {
    // A list another node has taken over meanwhile may hold a row of the same ID.
    if (!IsScanListOwner() || !IsScanListFilled() || scanID == -1) {
        return;
    }
    // A sweep the views show while they follow may come after newer ones were listed; once the user
    // picked a row, the scan shown is that row's.
    if (IsContinuousRun() && IsScanInProgress() && m_bFollowNewest) {
        m_pScanListWnd->SelectNewRow(FormatC("%d", scanID));
    } else {
        m_pScanListWnd->SelectOnlyRow(FormatC("%d", scanID));
    }
}

void QNodeMediator::ReturnToNewestScan() {
    // An owned list follows the newest row itself; without it the flag is set here and the newest
    // scan, when any, is shown directly.
    if (IsScanListOwner()) {
        m_pScanListWnd->FollowNewest();
        return;
    }
    m_bFollowNewest = true;
    size_t count = 0;
    const int32_t newest = NewestScanID(m_nKind, count);
    if (count > 0) {
        ShowScanData(newest);
    }
}

void QNodeMediator::SelectLiveScanInList(int32_t scanID) {
    // Outside a continuous run in progress, a live scan's row is not selected, leaving the user's
    // selection.
    if (IsContinuousRun() && IsScanInProgress()) {
        SelectScanInList(scanID);
    }
}

void QNodeMediator::FillScanDataList(uint16_t kind) {
    if (m_pScanListWnd == nullptr) {
        return;
    }
    // Ownership is taken and the filled flag set before any row is added, so selections made while
    // the rows come in are accepted.
    m_pScanListWnd->SetOwner(this);
    m_pScanListWnd->Clear();
    m_bScanListFilled = 1;
    // A two-scan node lists its sources by their part, not by the scans' own IDs.
    switch (kind) {
    case kTypeSpectralComparisonNode:
        m_pScanListWnd->AddSpectralComparisonRows(*this);
        break;
    case kTypeSpatialComparisonNode:
        m_pScanListWnd->AddSpatialComparisonRows(*this);
        break;
    case kTypeSpectralOverlayNode:
        m_pScanListWnd->AddSpectralOverlayRows(*this);
        break;
    case kTypeBlindSpotReductionNode:
        m_pScanListWnd->AddBlindSpotReductionRows(*this);
        break;
    default:
        // The rows show the scans' own date and description: no scan is prepared for its row, and
        // a scan moved out of memory gives its two texts from its dump without being made again.
        for (const QScanSlot* slot : ListedScans(kind)) {
            std::string date;
            std::string user;
            uint32_t overlayId = 0;
            try {
                // A failed read still adds the row, with an empty date and description.
                m_scanResidency->ReadListEntry(*slot, date, user, overlayId);
            } catch (const QStorageLayerException& error) {
                AddInformationMessage(1, error.what());
            }
            m_pScanListWnd->AddRow(FormatC("%d", slot->GetID()), date, user);
        }
        break;
    }
    // The user-composite kind brings forward the frame of the node's own kind; a kind with no view
    // kind or no live frame brings nothing forward.
    const ViewKind* viewKind = FindViewKind(kind == kTypeSpectralSpatialUserCompositeNode ? m_nKind : kind);
    if (viewKind != nullptr) {
        if (QViewFrame* frame = LiveFrame(viewKind->frame)) {
            frame->BringToTop();
        }
    }
}

void QNodeMediator::FillScanDataListForKind(uint16_t kind) {
    // Any other kind leaves the window and its owner untouched.
    switch (kind) {
    case kTypeSpectralScanNode:
    case kTypeSpatialScanNode:
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
    case kTypeSpectralSpatialUserCompositeNode:
    case kTypeSpectralComparisonNode:
    case kTypeSpatialComparisonNode:
    case kTypeSpectralOverlayNode:
    case kTypeBlindSpotReductionNode:
    case kTypeSpectralSpatialScriptingModuleNode:
        FillScanDataList(kind);
        break;
    default:
        break;
    }
}

// Only one list is gathered per call; the scripting-module kind lists the spectral/spatial scans
// and the user-composite kind the hand-held ones, and other kinds answer an empty vector.
std::vector<const QScanSlot*> QNodeMediator::ListedScans(uint16_t kind) const {
    std::vector<const QScanSlot*> scans;
    const auto all = [&scans](const ScanSlots& list) {
        scans.reserve(list.size());
        for (const auto& slot : list) {
            scans.push_back(slot.get());
        }
    };
    switch (kind) {
    case kTypeSpectralScanNode:
        all(m_spectralScans);
        break;
    case kTypeSpatialScanNode:
        all(m_spatialScans);
        break;
    case kTypeSpectralSpatialScanNode:
    case kTypeSpectralSpatialScriptingModuleNode:
        all(m_spectralSpatialScans);
        break;
    case kTypeHandHeldProbeScanNode:
    case kTypeSpectralSpatialUserCompositeNode:
        all(m_handHeldScans);
        break;
    default:
        break;
    }
    return scans;
}

// --- Copying the scans of a pasted node ---

namespace {

// True when any ID of the other list is found in this one; the lookups move FindSlot's cache onto
// the own list.
bool SharesAnID(const ScanSlots& own, const ScanSlots& other) {
    return std::any_of(other.begin(), other.end(),
                       [&own](const auto& slot) { return FindSlot(own, slot->GetID()) != nullptr; });
}

template <class T> std::unique_ptr<T> CopyOfScan(const T& scan, QScanDataMediator* mediator) {
    // The copy carries the source's ID and points at the new mediator.
    std::unique_ptr<T> copy = scan.Clone();
    // A clone takes the scan's fields but not its identity.
    copy->m_ScanId = scan.m_ScanId;
    copy->m_Mediator = mediator;
    return copy;
}

// A missing scan stays missing.
template <class T> std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& scan, QScanDataMediator* mediator) {
    return scan != nullptr ? CopyOfScan(*scan, mediator) : nullptr;
}

} // namespace

bool QNodeMediator::CopyScanDataFrom(QNodeMediator& source) {
    // Copying from itself or from a node of another kind fails before anything changes.
    if (&source == this || source.m_nKind != m_nKind) {
        return false;
    }
    // Scan IDs stay unique within a list.
    if (SharesAnID(m_spectralScans, source.m_spectralScans) ||
        SharesAnID(m_spatialScans, source.m_spatialScans) ||
        SharesAnID(m_spectralSpatialScans, source.m_spectralSpatialScans) ||
        SharesAnID(m_handHeldScans, source.m_handHeldScans)) {
        return false;
    }
    QScanDataMediator* self = this;
    const auto copyGroup = [self](auto& own, const auto& other) {
        own.first = CopyOf(other.first, self);
        own.second = CopyOf(other.second, self);
        own.result = CopyOf(other.result, self);
        // The compensated flag follows only a copied result, and every copied group is marked as
        // having a changed result.
        own.resultCompensated = own.result != nullptr ? other.resultCompensated : uint8_t{0};
        own.word = other.word;
        own.firstFlag = other.firstFlag;
        own.secondFlag = other.secondFlag;
        own.resultChanged = 1;
    };
    // The source's scans are made whole one at a time and copied before the sections are taken:
    // bringing a scan back reads its scan file. A scan that cannot be read back fails the copy.
    const auto copyAll = [&source, self](const ScanSlots& list, auto& copies) {
        using Scan = typename std::decay_t<decltype(copies)>::value_type::element_type;
        copies.reserve(list.size());
        for (const auto& slot : list) {
            const CScanData* scan = source.UseScanForView(slot.get());
            if (scan == nullptr) {
                // Copies made so far stay in the local vectors and are discarded, so nothing
                // reaches this node's lists.
                return false;
            }
            copies.push_back(CopyOfScan(static_cast<const Scan&>(*scan), self));
        }
        return true;
    };
    std::vector<std::unique_ptr<CSpectralScanData>> spectralCopies;
    std::vector<std::unique_ptr<CSpatialScanData>> spatialCopies;
    std::vector<std::unique_ptr<CSpectralSpatialScanData>> spectralSpatialCopies;
    std::vector<std::unique_ptr<CHandHeldProbeScanData>> handHeldCopies;
    // The first list that fails stops the copy; later lists are not read.
    if (!copyAll(source.m_spectralScans, spectralCopies) || !copyAll(source.m_spatialScans, spatialCopies) ||
        !copyAll(source.m_spectralSpatialScans, spectralSpatialCopies) ||
        !copyAll(source.m_handHeldScans, handHeldCopies)) {
        return false;
    }
    const auto appendAll = [this](ScanSlots& own, auto& copies) {
        for (auto& copy : copies) {
            own.push_back(std::make_unique<QScanSlot>(std::move(copy)));
            // Each copy is reported to the residency as soon as its slot is in the list.
            m_scanResidency->Added(*own.back());
        }
    };
    {
        CriticalSectionGuard first(m_firstSection);
        CriticalSectionGuard second(m_secondSection);
        appendAll(m_spectralScans, spectralCopies);
        appendAll(m_spatialScans, spatialCopies);
        appendAll(m_spectralSpatialScans, spectralSpatialCopies);
        appendAll(m_handHeldScans, handHeldCopies);
    }
    // Outside the sections: moving scans out writes their scan file.
    TrimScans();
    CriticalSectionGuard first(m_firstSection);
    CriticalSectionGuard second(m_secondSection);
    // A pasted report generator reports what its original was set to report.
    m_reportBuffers = source.m_reportBuffers;
    switch (m_nKind) {
    case kTypeSpectralComparisonNode:
        copyGroup(m_spectralComparison, source.m_spectralComparison);
        break;
    case kTypeSpatialComparisonNode:
        copyGroup(m_spatialComparison, source.m_spatialComparison);
        break;
    case kTypeSpectralOverlayNode:
        copyGroup(m_spectralOverlay, source.m_spectralOverlay);
        break;
    case kTypeBlindSpotReductionNode:
        copyGroup(m_blindSpotReduction, source.m_blindSpotReduction);
        break;
    default:
        break;
    }
    return true;
}

void QNodeMediator::SelectDisplayedScanInList() {
    SelectScanInList(m_nDisplayedScanID);
}

// Opens the view of the node's own kind, ignoring whether it was just created, then records and
// selects the ID shown.
void QNodeMediator::ViewScanData(int32_t scanID) {
    bool created = false;
    OpenView(m_nKind, created, true);
    ShowScanData(scanID);
    m_nDisplayedScanID = scanID;
    SelectScanInList(scanID);
}

// --- Adding scan data ---

template <class T> T* QNodeMediator::AppendScan(ScanSlots& list, std::unique_ptr<T> scan) {
    // The pointer is taken before the scan moves into its slot.
    T* added = scan.get();
    {
        // The views walk the list under this section.
        CriticalSectionGuard guard(m_firstSection);
        list.push_back(std::make_unique<QScanSlot>(std::move(scan)));
        m_scanResidency->Added(*list.back());
    }
    // Outside the section: moving scans out writes their scan file.
    TrimScans();
    return added;
}

template <class T, class Change>
bool QNodeMediator::ChangeLastScan(ScanSlots& list, T*& touched, Change&& change) {
    // Needs a non-empty list. The scan is brought back before the section is taken, since that can
    // read its scan file.
    QScanSlot& lastSlot = *list.back();
    auto* last = static_cast<T*>(ChangingScan(lastSlot));
    if (last == nullptr) {
        return false;
    }
    {
        CriticalSectionGuard guard(m_firstSection);
        // A change that answers false leaves the pointer unset and the residency is not told of a
        // change.
        if (!change(*last)) {
            return false;
        }
    }
    // Told after the section, so any write it starts runs outside it.
    m_scanResidency->Changed(lastSlot);
    touched = last;
    return true;
}

void QNodeMediator::NoteAddedScan(const CScanData& scan) {
    // Recorded as the project view records a scan it lists: only where the node has one.
    if (m_bFollowNewest && m_pTreeContainer != nullptr) {
        m_nDisplayedScanID = static_cast<int32_t>(scan.m_ScanId);
    }
}

// The container is called through the member pointer passed in; the answer is always true.
template <class Add, class T> bool QNodeMediator::ShowAddedScan(Add add, T& scan, bool live, bool newEntry) {
    NoteAddedScan(scan);
    if (m_pTreeContainer != nullptr) {
        (m_pTreeContainer->*add)(scan, live, newEntry, *this);
    }
    if (live) {
        PostNotification(m_nKind);
    }
    return true;
}

bool QNodeMediator::AddSpectralScanData(QSpectralScanAddition addition, bool live, bool updateLast) {
    CSpectralScanData* touched = nullptr;
    // A call without points only carries frequencies for the last entry: it adds no list row and
    // posts no notification.
    if (!addition.m_HasPoints) {
        // The frequencies measured after a live spectral scan reach its entry.
        if (addition.m_MeasuredFrequencies.empty() || m_spectralScans.empty()) {
            return false;
        }
        return ChangeLastScan(m_spectralScans, touched, [&](CSpectralScanData& last) {
            last.SetMeasuredFrequencies(std::move(addition.m_MeasuredFrequencies));
            return true;
        });
    }
    const QScanDataRecord& record = addition.m_Record;
    if (!updateLast) {
        // A new entry takes Zelt points as float points, any other data as Mirt points.
        auto scan = std::make_unique<CSpectralScanData>();
        CopyRecordInto(*scan, record, this);
        scan->SetProbeScanPattern(addition.m_Markers);
        if (record.m_IsZeltData > 0) {
            scan->SetFloatPoints(std::move(addition.m_ZeltPoints), CSpectralScanData::kZeltPoints);
        } else {
            scan->SetMirtPoints(std::move(addition.m_MirtPoints));
        }
        scan->SetMeasuredFrequencies(std::move(addition.m_MeasuredFrequencies));
        touched = AppendScan(m_spectralScans, std::move(scan));
    } else {
        if (m_spectralScans.empty()) {
            throw std::invalid_argument("no spectral scan to update");
        }
        const bool changed = ChangeLastScan(m_spectralScans, touched, [&](CSpectralScanData& last) {
            if (last.GetPointFormat() == CSpectralScanData::kMirtPoints) {
                // The sweep's points overwrite the front of the entry's: an entry of 100 points
                // and a sweep of 60 keeps its last 40, while a sweep longer than the entry fails
                // the change.
                std::vector<QSpectralPoint> points = last.GetMirtPoints();
                if (addition.m_MirtPoints.size() > points.size()) {
                    return false;
                }
                std::copy(addition.m_MirtPoints.begin(), addition.m_MirtPoints.end(), points.begin());
                last.SetMirtPoints(std::move(points));
            } else {
                std::vector<CFloatSpectralPoint> points = last.GetFloatPoints();
                if (addition.m_ZeltPoints.size() > points.size()) {
                    return false;
                }
                std::copy(addition.m_ZeltPoints.begin(), addition.m_ZeltPoints.end(), points.begin());
                last.SetFloatPoints(std::move(points), last.GetPointFormat());
            }
            RefreshSweepRecordFields(last, record);
            // The sweep's own peaks, or none until they come: never the replaced sweep's.
            last.SetMeasuredFrequencies(std::move(addition.m_MeasuredFrequencies));
            last.BuildSpectralSnapshot();
            return true;
        });
        if (!changed) {
            return false;
        }
    }
    // An update is listed as an existing entry, a new scan as a new one.
    return ShowAddedScan(&QNodeContainer::AddSpectralScanDataToList, *touched, live, !updateLast);
}

bool QNodeMediator::AddSpatialScanData(QSpatialScanAddition addition, bool live, bool updateLast) {
    const QScanDataRecord& record = addition.m_Record;
    const bool zelt = record.m_IsZeltData > 0;
    CSpatialScanData* touched = nullptr;
    if (!updateLast) {
        auto scan = std::make_unique<CSpatialScanData>();
        CopyRecordInto(*scan, record, this);
        scan->m_SpatialBytes = record.m_SpatialBytes;
        scan->m_Values = std::move(addition.m_Values);
        if (zelt) {
            scan->SetZeltRecordBytes(addition.m_ZeltRecords);
        }
        // Passes are paired only for a live blind-spot scan, and not for Zelt data in a pass mode
        // above 2.
        const bool pairsPasses =
            record.m_BlindSpot == 1 && live && !(zelt && GetInstrumentInfo().GetBlindSpotPassMode() > 2);
        if (pairsPasses) {
            // Only pass word 1 with a kept pass combines; the kept pass is released either way,
            // and a failed combination drops both passes.
            if (record.m_PassWord == 1 && m_pKeptBlindSpotPass != nullptr) {
                std::unique_ptr<CSpatialScanData> combined =
                    scan->CreateBlindSpotReductionWith(*m_pKeptBlindSpotPass);
                m_pKeptBlindSpotPass.reset();
                if (combined == nullptr) {
                    return false;
                }
                // The combined scan takes the new pass's ID.
                combined->m_ScanId = scan->m_ScanId;
                combined->m_Mediator = this;
                scan = std::move(combined);
            } else {
                // Any other pass is kept, replacing an earlier kept one, and nothing is listed or
                // notified until its partner comes.
                m_pKeptBlindSpotPass = std::move(scan);
                return true;
            }
        }
        touched = AppendScan(m_spatialScans, std::move(scan));
    } else {
        if (m_spatialScans.empty()) {
            throw std::invalid_argument("no spatial scan to update");
        }
        const bool changed = ChangeLastScan(m_spatialScans, touched, [&](CSpatialScanData& last) {
            if (!zelt) {
                // The cell count is computed in size_t: 4 rows and 5 columns copy 20 values, and
                // both vectors need at least 20 or the change fails.
                const size_t cells = static_cast<size_t>(record.m_Rows) * record.m_Columns;
                if (cells > addition.m_Values.size() || cells > last.m_Values.size()) {
                    return false;
                }
                std::copy_n(addition.m_Values.begin(), cells, last.m_Values.begin());
            } else {
                // Zelt data replaces the record bytes whole.
                last.SetZeltRecordBytes(addition.m_ZeltRecords);
            }
            RefreshSweepRecordFields(last, record);
            last.BuildSpatialSnapshot();
            return true;
        });
        if (!changed) {
            return false;
        }
    }
    return ShowAddedScan(&QNodeContainer::AddSpatialScanDataToList, *touched, live, !updateLast);
}

int32_t QNodeMediator::AddMadeSpatialScanData(std::unique_ptr<CSpatialScanData> scan) {
    // An ID from the count could name a listed scan once a middle scan was deleted.
    const int32_t scanID = GetNextSpatialScanID();
    scan->m_ScanId = static_cast<uint32_t>(scanID);
    scan->m_Mediator = this;
    if (const QSpectralDisplayOptions* spectral = GetSpectralDisplayOptions()) {
        // The spectral display options, when there are any, set its display step and count.
        scan->m_DisplayValue = spectral->m_step;
        scan->m_DisplayCount = spectral->m_count;
    }
    ApplyViewSnapshot(*this, *scan);
    CSpatialScanData* added = AppendScan(m_spatialScans, std::move(scan));
    // The user's own command made it: it is shown, and the node follows its newest scan again.
    m_bFollowNewest = true;
    NoteAddedScan(*added);
    if (m_pTreeContainer != nullptr) {
        // Listed as a new, non-live entry.
        m_pTreeContainer->AddSpatialScanDataToList(*added, false, true, *this);
    }
    PostNotification(m_nKind);
    MarkProjectModified();
    return scanID;
}

namespace {

// The entry a cell call feeds: cell index 1 made it; a later cell or the closing call belongs to
// the last entry only when that entry is the same scan.
QScanSlot* CellEntry(ScanSlots& list, const QCellAddition& addition) {
    // Cells with values need an entry; a closing call on an empty list answers null and the call
    // returns false.
    if (list.empty()) {
        if (addition.m_HasValues) {
            throw std::invalid_argument("no spectral/spatial scan to add the cell to");
        }
        return nullptr;
    }
    QScanSlot* entry = list.back().get();
    // Cell 1 of scan 7 appends an entry with ID 7, later cells of scan 7 find it, and a cell of
    // scan 8 without a cell 1 gets null.
    return entry->GetID() == addition.m_Record.m_ScanId ? entry : nullptr;
}

} // namespace

bool QNodeMediator::AddSpectralSpatialScanData(QCellAddition addition, bool live) {
    const bool zelt = addition.m_Record.m_IsZeltData > 0;
    // Cell 1 appends the entry directly, outside any section and without a trim; the first unit's
    // Grew and TrimScans follow below.
    if (addition.m_CellIndex == 1) {
        auto scan = std::make_unique<CSpectralSpatialScanData>();
        scan->m_CellCount = addition.m_CellCount;
        CopyRecordInto(*scan, addition.m_Record, this);
        scan->m_ThirdFlag = addition.m_Record.m_ThirdFlag;
        m_spectralSpatialScans.push_back(std::make_unique<QScanSlot>(std::move(scan)));
        m_scanResidency->Added(*m_spectralSpatialScans.back());
    }
    QScanSlot* slot = CellEntry(m_spectralSpatialScans, addition);
    if (slot == nullptr) {
        return false;
    }
    // A scan moved out while its cells still come is made whole before it takes the next one.
    auto* entry = static_cast<CSpectralSpatialScanData*>(ChangingScan(*slot));
    if (entry == nullptr) {
        return false;
    }
    // A live scan reads as incomplete until its last cell or closing call.
    if (live) {
        entry->m_Completed = 0;
    }
    if (addition.m_HasValues) {
        std::unique_ptr<_SpectralSpatialScanDataUnit> unit = MakeUnit(addition, zelt);
        const uint64_t bytes = CSpectralSpatialScanData::GetUnitBytes(*unit);
        {
            CriticalSectionGuard guard(m_secondSection);
            entry->m_Units.push_back(std::move(unit));
            // The last cell clears the prepared flag so the next view lookup prepares the scan
            // with all units.
            if (addition.m_CellIndex == addition.m_CellCount) {
                entry->m_Prepared = 0;
                entry->m_Completed = 1;
            }
        }
        // The residency learns the unit's size outside the section, then may move scans out.
        m_scanResidency->Grew(*slot, bytes);
        TrimScans();
    } else if (!addition.m_MeasuredFrequencies.empty()) {
        {
            CriticalSectionGuard guard(m_secondSection);
            entry->m_Completed = 1;
            entry->SetMeasuredFrequencies(std::move(addition.m_MeasuredFrequencies));
            entry->m_Prepared = 0;
        }
        m_scanResidency->Changed(*slot);
    }
    // Recorded only for calls that reached their entry.
    m_nLastCellIndex = addition.m_CellIndex;
    m_nLastCellCount = addition.m_CellCount;
    // Only cell 1 adds a list row.
    if (addition.m_CellIndex == 1) {
        NoteAddedScan(*entry);
        if (m_pTreeContainer != nullptr) {
            m_pTreeContainer->AddSpectralSpatialScanDataToList(*entry, live, *this);
        }
    }
    if (live) {
        PostNotification(m_nKind);
    }
    return true;
}

bool QNodeMediator::AddHandHeldProbeScanData(QCellAddition addition, bool live) {
    const bool zelt = addition.m_Record.m_IsZeltData > 0;
    if (addition.m_CellIndex == 1) {
        auto scan = std::make_unique<CHandHeldProbeScanData>();
        CopyRecordInto(*scan, addition.m_Record, this);
        m_handHeldScans.push_back(std::make_unique<QScanSlot>(std::move(scan)));
        m_scanResidency->Added(*m_handHeldScans.back());
    }
    QScanSlot* slot = CellEntry(m_handHeldScans, addition);
    if (slot == nullptr) {
        return false;
    }
    // Whole for the list's row; made whole to change when a cell comes.
    auto* entry = static_cast<CHandHeldProbeScanData*>(addition.m_HasValues ? ChangingScan(*slot)
                                                                            : UseScanForView(slot));
    if (entry == nullptr) {
        return false;
    }
    if (addition.m_HasValues) {
        std::unique_ptr<_SpectralSpatialScanDataUnit> unit = MakeUnit(addition, zelt);
        const uint64_t bytes = CSpectralSpatialScanData::GetUnitBytes(*unit);
        {
            // The views read the units of a running hand-held scan under this section.
            CriticalSectionGuard guard(m_secondSection);
            entry->m_Units.push_back(std::move(unit));
            // Unlike the spectral/spatial path, no completed flag is set; only the prepared flag
            // is cleared on the last cell.
            if (addition.m_CellIndex == addition.m_CellCount) {
                entry->m_Prepared = 0;
            }
        }
        m_scanResidency->Grew(*slot, bytes);
        TrimScans();
    }
    m_nLastCellIndex = addition.m_CellIndex;
    m_nLastCellCount = addition.m_CellCount;
    // Every call, not only cell 1, records the displayed ID and updates the list row.
    NoteAddedScan(*entry);
    if (m_pTreeContainer != nullptr) {
        m_pTreeContainer->AddHandHeldProbeScanDataToList(*entry, live, *this);
    }
    if (live) {
        PostNotification(m_nKind);
    }
    return true;
}

} // namespace orv

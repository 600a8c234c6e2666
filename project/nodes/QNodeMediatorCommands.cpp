/*
 * Provides the commands of a node mediator whose node kind (m_nKind) picks which scans, views and
 * compared groups each call acts on. FindPeaks ranks a scan's measured frequencies by level
 * against a noise threshold. InsertScanViewIntoReport shows a scan in its view, copies the view
 * image and pastes it into a report document. A user composite node is tied to a scan held by its
 * parent through a linked ID and residency links. Compared-scan groups hold two scans and one
 * result per comparison kind, and m_firstSection guards them and the measured frequencies against
 * the views that read them. The file ends with helpers that count or close linked child nodes,
 * count scans using an overlay, and drive a hand-held probe video tracker.
 */
#include "core/QException.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/log/InformationLog.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QNodeContainer.h"
#include "project/nodes/QNodeMediator.h"
#include "project/report/QReportDocument.h"
#include "project/residency/QScanResidency.h"
#include "project/residency/QScanSlot.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <string>
#include <vector>

namespace orv {

// Returns point indexes and frequencies of the peaks, highest level first, capped at a count
// limit. It returns nothing unless spectral options exist with m_switch2 set and the scan's
// dynamic type matches the node kind. The threshold is the converted noise floor plus a value plus
// the scan's level offset: a converted floor of -90, value 6 and offset 2 give -82.
void QNodeMediator::FindPeaks(CScanData& scan, std::vector<uint32_t>& pointIndexes,
                              std::vector<float>& frequencies) {
    // Swapping with an empty vector clears the outputs and frees their storage, so every early
    // return leaves both empty.
    std::vector<uint32_t>().swap(pointIndexes);
    std::vector<float>().swap(frequencies);

    QSpectralDisplayOptions* options = GetSpectralDisplayOptions();
    if (options == nullptr || options->m_switch2 == 0) {
        return;
    }

    // Held to the end of the call, so Prepare and the read of m_MeasuredFrequencies happen under
    // the same section that CopyMeasuredFrequencies and the compared-scan code take.
    CriticalSectionGuard guard(m_firstSection);
    const std::vector<QMeasuredFrequencyData::Entry>* entries = nullptr;
    switch (m_nKind) {
    case kTypeSpectralScanNode:
    case kTypeSpectralComparisonNode:
    case kTypeSpectralOverlayNode:
        // A scan whose type does not fit the node kind leaves entries null, and the function
        // returns with empty outputs.
        if (auto* spectral = dynamic_cast<CSpectralScanData*>(&scan)) {
            spectral->Prepare();
            entries = &spectral->m_MeasuredFrequencies;
        }
        break;
    case kTypeSpectralSpatialScanNode:
        if (auto* spectralSpatial = dynamic_cast<CSpectralSpatialScanData*>(&scan)) {
            spectralSpatial->Prepare();
            entries = &spectralSpatial->m_MeasuredFrequencies;
        }
        break;
    default:
        break;
    }
    if (entries == nullptr) {
        return;
    }

    // When m_useSameViewSetting is 1, the options' step and count apply; otherwise the scan's own
    // display value and count do.
    const auto unit = static_cast<int>(options->m_modeA);
    const bool sameAsView = options->m_useSameViewSetting == 1;
    const float value = sameAsView ? options->m_step : scan.m_DisplayValue;
    const uint32_t limit = sameAsView ? options->m_count : scan.m_DisplayCount;
    const float threshold =
        ConvertAmplitudeToUnit(static_cast<float>(scan.m_NoiseFloor), unit) + value + scan.m_LevelOffset;

    const QSSSpectralSnapshot* snapshot = scan.m_SpectralSnapshot.get();
    // With no snapshot the point count is zero, so every entry gets level 0 and passes only if a
    // converted 0 reaches the threshold.
    const uint32_t snapshotPoints = snapshot != nullptr ? snapshot->GetPointCount() : 0;
    struct Candidate {
        uint32_t index;
        float frequency;
        int16_t level;
    };
    std::vector<Candidate> candidates;
    for (const QMeasuredFrequencyData::Entry& entry : *entries) {
        // An index beyond the snapshot has no level of its own.
        const int16_t level =
            entry.m_Index < snapshotPoints ? snapshot->GetRawAmplitude(entry.m_Index) : int16_t{0};
        // The comparison is made in the display unit, but the raw level is kept for the ordering
        // below.
        if (ConvertAmplitudeToUnit(static_cast<float>(level), unit) >= threshold) {
            candidates.push_back({entry.m_Index, entry.m_Frequency, level});
        }
    }
    // Highest level first; of equal levels the earlier candidate.
    while (!candidates.empty()) {
        // The search starts from the first remaining candidate (not from a fixed floor), so that it
        // always takes one, also when every level lies below -10000.
        size_t best = 0;
        // The strict greater-than keeps the earliest of equal levels: levels 5, 7, 7 are taken as
        // the first 7, the second 7, then 5.
        double bestLevel = candidates[0].level;
        for (size_t i = 1; i < candidates.size(); ++i) {
            if (static_cast<double>(candidates[i].level) > bestLevel) {
                bestLevel = candidates[i].level;
                best = i;
            }
        }
        const Candidate taken = candidates[best];
        // Erasing keeps the remaining order, so ties keep resolving to the earlier entry; the
        // selection costs quadratic time in the candidate count.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best));
        // Candidates past the limit are still removed but dropped, so a limit of 0 yields empty
        // outputs.
        if (pointIndexes.size() < limit) {
            pointIndexes.push_back(taken.index);
            frequencies.push_back(taken.frequency);
        }
    }
}

// Each branch returns before any copy or paste when its scan, frame or live view is missing.
// Otherwise it updates the current scan for the kind, tells the view to show or refresh it, copies
// the image with the picture argument, and pastes it with trailing line breaks.
void QNodeMediator::InsertScanViewIntoReport(int32_t scanID, QReportDocument* document, int32_t picture) {
    bool created = false;
    OpenView(m_nKind, created, false);

    // With a null document nothing is pasted, but the view image has already been copied to the
    // clipboard.
    auto paste = [document](const char* text) {
        if (document != nullptr) {
            document->PasteAndFormat();
            document->TypeText(text);
        }
    };
    // A frame opened only for the picture goes again.
    auto closeIfHidden = [](QViewFrame& frame) {
        // Only a frame that is not visible is closed, so a window the user already has open stays.
        if (!frame.IsVisible()) {
            frame.GetMessageTarget().Post(NodeMessage::kClose);
        }
    };
    // The cast through int64_t sign-extends, so a scan ID of -1 becomes a 64-bit value with all
    // bits set in the message parameter.
    const auto id = static_cast<uint64_t>(static_cast<int64_t>(scanID));

    switch (m_nKind) {
    case kTypeSpectralScanNode: {
        CSpectralScanData* scan = GetSpectralScanData(scanID);
        QViewFrame* frame = m_frames[Index(QFrameClass::Spectral)].get();
        if (scan == nullptr || frame == nullptr || !LiveView(m_pSpectralView)) {
            return;
        }
        // The current pointer and displayed ID are updated before the view is told to show the
        // scan.
        m_pCurrentSpectral = scan;
        m_nDisplayedSpectralScanID = scanID;
        m_pSpectralView->SetScanTitle(ScanTitle(scanID));
        m_pSpectralView->GetMessageTarget().Send(NodeMessage::kShowSpectralScan);
        m_pSpectralView->CopyImageToClipboard(picture);
        paste("\n\n");
        closeIfHidden(*frame);
        break;
    }
    case kTypeSpatialScanNode: {
        CSpatialScanData* scan = GetSpatialScanData(scanID);
        QViewFrame* frame = m_frames[Index(QFrameClass::Spatial)].get();
        if (scan == nullptr || frame == nullptr || !LiveView(m_pSpatialView)) {
            return;
        }
        m_pCurrentSpatial = scan;
        m_nDisplayedSpatialScanID = scanID;
        m_pSpatialView->GetMessageTarget().Send(NodeMessage::kShowSpatialScan);
        m_pSpatialView->CopyViewImageForReport(picture);
        paste("\n\n");
        closeIfHidden(*frame);
        break;
    }
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode: {
        // Hand-held and spectral-spatial scans share one frame and use both the spectral and the
        // spatial view.
        const bool handHeld = m_nKind == kTypeHandHeldProbeScanNode;
        CSpectralSpatialScanData* scan =
            handHeld ? GetHandHeldProbeScanData(scanID) : GetSpectralSpatialScanData(scanID);
        QViewFrame* frame = m_frames[Index(QFrameClass::SpectralSpatial)].get();
        if (scan == nullptr || frame == nullptr || !LiveView(m_pSpectralView) || !LiveView(m_pSpatialView)) {
            return;
        }
        if (handHeld) {
            // The static cast relies on GetHandHeldProbeScanData returning a hand-held scan for
            // this branch.
            m_pCurrentHandHeld = static_cast<CHandHeldProbeScanData*>(scan);
            m_nDisplayedHandHeldScanID = scanID;
        } else {
            m_pCurrentSpectralSpatial = scan;
            m_nDisplayedSpectralSpatialScanID = scanID;
        }
        const uint32_t message =
            handHeld ? NodeMessage::kShowHandHeldScan : NodeMessage::kShowSpectralSpatialScan;
        m_pSpectralView->GetMessageTarget().Send(message, id);
        m_pSpectralView->CopyImageToClipboard(picture);
        // A single line break after the spectral image and two after the spatial one keep the two
        // images of one scan together in the report.
        paste("\n");
        m_pSpatialView->GetMessageTarget().Send(message, id);
        m_pSpatialView->CopyViewImageForReport(picture);
        paste("\n\n");
        closeIfHidden(*frame);
        // For spectral-spatial scans only, the show message is posted to both views again after
        // the frame may have been closed.
        if (!handHeld) {
            m_pSpectralView->GetMessageTarget().Post(NodeMessage::kShowSpectralSpatialScan, id);
            m_pSpatialView->GetMessageTarget().Post(NodeMessage::kShowSpectralSpatialScan, id);
        }
        break;
    }
    case kTypeSpectralComparisonNode:
    case kTypeSpectralOverlayNode: {
        const bool overlay = m_nKind == kTypeSpectralOverlayNode;
        ComparedScans<CSpectralScanData>& group = overlay ? m_spectralOverlay : m_spectralComparison;
        QViewFrame* frame =
            m_frames[Index(overlay ? QFrameClass::SpectralOverlay : QFrameClass::SpectralComparison)].get();
        // A comparison or overlay picture needs both compared scans held.
        if (group.first == nullptr || group.second == nullptr || frame == nullptr ||
            !LiveView(m_pSpectralView)) {
            return;
        }
        if (overlay) {
            m_pSpectralView->SetOverlayState(2);
        } else {
            m_pSpectralView->SetComparisonState(2);
        }
        // Both scans update their frequency step before the view is told to refresh.
        group.first->UpdateFrequencyStep();
        group.second->UpdateFrequencyStep();
        m_pSpectralView->GetMessageTarget().Send(overlay ? NodeMessage::kRefreshSpectralOverlay
                                                         : NodeMessage::kRefreshSpectralComparison);
        m_pSpectralView->CopyImageToClipboard(picture);
        paste("\n\n");
        closeIfHidden(*frame);
        break;
    }
    case kTypeSpatialComparisonNode:
    case kTypeBlindSpotReductionNode: {
        const bool blindSpot = m_nKind == kTypeBlindSpotReductionNode;
        QViewFrame* frame =
            m_frames[Index(blindSpot ? QFrameClass::BlindSpotReduction : QFrameClass::SpatialComparison)]
                .get();
        // Blind-spot reduction checks the flags and spatial comparison checks the pointers; Keep
        // sets each flag to 1 exactly when its slot is non-null, so the two tests agree for groups
        // filled through Keep.
        const bool held =
            blindSpot ? (m_blindSpotReduction.firstFlag != 0 && m_blindSpotReduction.secondFlag != 0)
                      : (m_spatialComparison.first != nullptr && m_spatialComparison.second != nullptr);
        if (!held || frame == nullptr || !LiveView(m_pSpatialView)) {
            return;
        }
        if (blindSpot) {
            m_pSpatialView->SetBlindSpotState(2);
        } else {
            m_pSpatialView->SetComparisonState(2);
        }
        m_pSpatialView->GetMessageTarget().Send(blindSpot ? NodeMessage::kRefreshBlindSpotReduction
                                                          : NodeMessage::kRefreshSpatialComparison);
        m_pSpatialView->CopyViewImageForReport(picture);
        paste("\n\n");
        closeIfHidden(*frame);
        break;
    }
    // The scripting view needs only its frame and the spectral view, not a scan.
    case kTypeSpectralSpatialScriptingModuleNode: {
        QViewFrame* frame = m_frames[Index(QFrameClass::Scripting)].get();
        if (frame == nullptr || !LiveView(m_pSpectralView)) {
            return;
        }
        m_pSpectralView->GetMessageTarget().Send(NodeMessage::kShowScripting);
        m_pSpectralView->CopyImageToClipboard(picture);
        paste("\n\n");
        closeIfHidden(*frame);
        break;
    }
    default:
        break;
    }
}

// The ID is always stored, but the scan is looked up again only while the node is linked.
void QNodeMediator::SetLinkedScanID(int32_t scanID) {
    m_nLinkedScanID = scanID;
    if (m_bLinked != 0) {
        ResolveLinkedScanData();
    }
}

// Returns a copy so the caller can use the entries after the section is released. Any other scan
// type gives an empty vector, and no Prepare call is made here.
std::vector<QMeasuredFrequencyData::Entry> QNodeMediator::CopyMeasuredFrequencies(const CScanData& scan) {
    // A scan the caller holds is whole: it hands over its frequencies under the section.
    CriticalSectionGuard guard(m_firstSection);
    if (const auto* spectral = dynamic_cast<const CSpectralScanData*>(&scan)) {
        return spectral->m_MeasuredFrequencies;
    }
    if (const auto* spectralSpatial = dynamic_cast<const CSpectralSpatialScanData*>(&scan)) {
        return spectralSpatial->m_MeasuredFrequencies;
    }
    return {};
}

// Unlinks the old scan before linking the new one, so a node holds at most one residency link.
void QNodeMediator::SetLinkedScan(CSpectralSpatialScanData* scan) {
    // The node that lists the scan keeps it in memory while this composite shows it.
    QScanResidency::Unlink(m_pLinkedScan);
    m_pLinkedScan = scan;
    QScanResidency::Link(m_pLinkedScan);
}

// The linked scan is cleared first, so any failure leaves the node with no linked scan. A parent
// of any kind other than spectral-spatial is asked for a hand-held probe scan.
bool QNodeMediator::ResolveLinkedScanData() {
    SetLinkedScan(nullptr);
    if (m_pParent == nullptr) {
        return false;
    }
    if (m_pParent->GetKind() == kTypeSpectralSpatialScanNode) {
        SetLinkedScan(m_pParent->GetSpectralSpatialScanData(m_nLinkedScanID));
    } else {
        SetLinkedScan(m_pParent->GetHandHeldProbeScanData(m_nLinkedScanID));
    }
    return m_pLinkedScan != nullptr;
}

namespace {

// Takes ownership only when the scan is null or its dynamic type is T. On a mismatch the scan
// stays with the caller, the slot and flag are unchanged, and the result is false. A null scan
// empties the slot and sets the flag to 0.
template <class T> bool Keep(std::unique_ptr<CScanData>& scan, std::unique_ptr<T>& slot, uint8_t& flag) {
    if (scan != nullptr && dynamic_cast<T*>(scan.get()) == nullptr) {
        return false;
    }
    slot.reset(static_cast<T*>(scan.release()));
    flag = slot != nullptr ? 1 : 0;
    return true;
}

} // namespace

// resultChanged is set even when Keep rejects the scan. For other node kinds the scan is not kept
// and is destroyed when the parameter goes out of scope.
bool QNodeMediator::SetComparedScan(bool first, std::unique_ptr<CScanData> scan) {
    auto keep = [&](auto& group) {
        group.resultChanged = 1;
        return first ? Keep(scan, group.first, group.firstFlag) : Keep(scan, group.second, group.secondFlag);
    };
    switch (m_nKind) {
    case kTypeSpectralComparisonNode:
        return keep(m_spectralComparison);
    case kTypeSpectralOverlayNode:
        return keep(m_spectralOverlay);
    case kTypeSpatialComparisonNode:
        return keep(m_spatialComparison);
    case kTypeBlindSpotReductionNode:
        return keep(m_blindSpotReduction);
    default:
        return false;
    }
}

// Returns a non-owning pointer; the group keeps ownership, and kinds without a group give null.
CScanData* QNodeMediator::GetComparedScan(bool first) const {
    auto pick = [first](const auto& group) -> CScanData* {
        return first ? static_cast<CScanData*>(group.first.get())
                     : static_cast<CScanData*>(group.second.get());
    };
    switch (m_nKind) {
    case kTypeSpectralComparisonNode:
        return pick(m_spectralComparison);
    case kTypeSpectralOverlayNode:
        return pick(m_spectralOverlay);
    case kTypeSpatialComparisonNode:
        return pick(m_spatialComparison);
    case kTypeBlindSpotReductionNode:
        return pick(m_blindSpotReduction);
    default:
        return nullptr;
    }
}

// A user composite shows its linked scan; every other kind shows the current spectral-spatial
// scan.
CSpectralSpatialScanData* QNodeMediator::GetCurrentSpectralSpatialScanData() const {
    return m_nKind == kTypeSpectralSpatialUserCompositeNode ? m_pLinkedScan : m_pCurrentSpectralSpatial;
}

// Runs `use` on the compared group of the node's kind (as a pointer, null for other kinds).
template <class F> auto QNodeMediator::WithComparedGroup(F&& use) const {
    // The const_cast lets const queries and mutating setters share one dispatcher. For the four
    // compared kinds exactly one of the two group pointers is non-null, and since every branch
    // returns the lambda's result, the lambda must return one type for all argument combinations.
    auto* self = const_cast<QNodeMediator*>(this);
    switch (m_nKind) {
    case kTypeSpectralComparisonNode:
        return use(&self->m_spectralComparison, static_cast<ComparedScans<CSpatialScanData>*>(nullptr));
    case kTypeSpectralOverlayNode:
        return use(&self->m_spectralOverlay, static_cast<ComparedScans<CSpatialScanData>*>(nullptr));
    case kTypeSpatialComparisonNode:
        return use(static_cast<ComparedScans<CSpectralScanData>*>(nullptr), &self->m_spatialComparison);
    case kTypeBlindSpotReductionNode:
        return use(static_cast<ComparedScans<CSpectralScanData>*>(nullptr), &self->m_blindSpotReduction);
    default:
        return use(static_cast<ComparedScans<CSpectralScanData>*>(nullptr),
                   static_cast<ComparedScans<CSpatialScanData>*>(nullptr));
    }
}

CScanData* QNodeMediator::GetComparedResult() const {
    return WithComparedGroup([](auto* spectral, auto* spatial) -> CScanData* {
        if (spectral != nullptr) {
            return spectral->result.get();
        }
        return spatial != nullptr ? spatial->result.get() : nullptr;
    });
}

// A result of the wrong type is rejected and the stored one stays. A null result clears it, and
// compensated is then forced to 0.
bool QNodeMediator::SetComparedResult(std::unique_ptr<CScanData> result, bool compensated) {
    return WithComparedGroup([&result, compensated](auto* spectral, auto* spatial) {
        const auto keep = [&result, compensated](auto& group) {
            uint8_t kept = 0;
            if (!Keep(result, group.result, kept)) {
                return false;
            }
            // No result, nothing it was made with.
            group.resultCompensated = kept != 0 && compensated ? 1 : 0;
            return true;
        };
        if (spectral != nullptr) {
            return keep(*spectral);
        }
        return spatial != nullptr && keep(*spatial);
    });
}

// A compensated flag without a stored result reads as false.
bool QNodeMediator::IsComparedResultCompensated() const {
    return WithComparedGroup([](auto* spectral, auto* spatial) {
        if (spectral != nullptr) {
            return spectral->result != nullptr && spectral->resultCompensated != 0;
        }
        return spatial != nullptr && spatial->result != nullptr && spatial->resultCompensated != 0;
    });
}

bool QNodeMediator::IsComparedResultChanged() const {
    return WithComparedGroup([](auto* spectral, auto* spatial) {
        if (spectral != nullptr) {
            return spectral->resultChanged != 0;
        }
        return spatial != nullptr && spatial->resultChanged != 0;
    });
}

// The lambda returns 0 only so that every branch of the dispatcher yields one common type.
void QNodeMediator::ClearComparedResultChanged() {
    WithComparedGroup([](auto* spectral, auto* spatial) {
        if (spectral != nullptr) {
            spectral->resultChanged = 0;
        }
        if (spatial != nullptr) {
            spatial->resultChanged = 0;
        }
        return 0;
    });
}

// With rebuild false nothing happens; otherwise all four groups are marked changed, whatever the
// node kind.
void QNodeMediator::SetViewRebuildFlags(bool rebuild) {
    if (!rebuild) {
        return;
    }
    // The views read the compared scans under the first section.
    CriticalSectionGuard guard(m_firstSection);
    m_spectralComparison.resultChanged = 1;
    m_spatialComparison.resultChanged = 1;
    m_spectralOverlay.resultChanged = 1;
    m_blindSpotReduction.resultChanged = 1;
}

// Inside the section it marks the group changed and drops the result, its compensated flag and the
// chosen side's scan. The refresh is posted after the section is left, and only when the frame and
// the chosen view are both live.
template <class T>
void QNodeMediator::ReleaseCompared(ComparedScans<T>& group, bool first, QFrameClass frame, bool spectralSide,
                                    uint32_t message) {
    {
        // The views read the compared scans under the first section.
        CriticalSectionGuard guard(m_firstSection);
        group.resultChanged = 1;
        // A difference of a scan no longer compared is no difference to show.
        group.result.reset();
        group.resultCompensated = 0;
        if (first) {
            group.first.reset();
            group.firstFlag = 0;
        } else {
            group.second.reset();
            group.secondFlag = 0;
        }
    }
    // spectralSide picks whether the spectral or the spatial view receives the refresh message.
    QNodeView* view =
        spectralSide ? static_cast<QNodeView*>(m_pSpectralView) : static_cast<QNodeView*>(m_pSpatialView);
    if (LiveFrame(frame) != nullptr && LiveView(view)) {
        view->GetMessageTarget().Post(message);
    }
}

// Spectral groups refresh through the spectral view; the spatial comparison and blind-spot
// wrappers below pass false to use the spatial view.
void QNodeMediator::RemoveSpectralComparisonScan(bool first) {
    ReleaseCompared(m_spectralComparison, first, QFrameClass::SpectralComparison, true,
                    NodeMessage::kRefreshSpectralComparison);
}

void QNodeMediator::RemoveSpatialComparisonScan(bool first) {
    ReleaseCompared(m_spatialComparison, first, QFrameClass::SpatialComparison, false,
                    NodeMessage::kRefreshSpatialComparison);
}

void QNodeMediator::RemoveSpectralOverlayScan(bool first) {
    ReleaseCompared(m_spectralOverlay, first, QFrameClass::SpectralOverlay, true,
                    NodeMessage::kRefreshSpectralOverlay);
}

void QNodeMediator::RemoveBlindSpotReductionScan(bool first) {
    ReleaseCompared(m_blindSpotReduction, first, QFrameClass::BlindSpotReduction, false,
                    NodeMessage::kRefreshBlindSpotReduction);
}

// Counts children of this node in the container that are linked to the given scan ID; with no
// container the count is 0.
size_t QNodeMediator::CountNodesLinkedToScan(int32_t scanID) {
    if (m_pContainer == nullptr) {
        return 0;
    }
    size_t count = 0;
    for (QNodeMediator* child : m_pContainer->GetChildMediators(*this)) {
        if (child != nullptr && child->IsLinkedToScan() && child->GetLinkedScanID() == scanID) {
            ++count;
        }
    }
    return count;
}

// Posts a close message to every frame with a window that belongs to a matching child; the closes
// are queued, not carried out here.
void QNodeMediator::CloseViewsOfNodesLinkedToScan(int32_t scanID) {
    if (m_pContainer == nullptr) {
        return;
    }
    for (QNodeMediator* child : m_pContainer->GetChildMediators(*this)) {
        if (child == nullptr || !child->IsLinkedToScan() || child->GetLinkedScanID() != scanID) {
            continue;
        }
        for (const auto& frame : child->m_frames) {
            if (frame != nullptr && frame->HasWindow()) {
                frame->GetMessageTarget().Post(NodeMessage::kClose);
            }
        }
    }
}

// Reads each scan's list entry in all four lists and counts those whose used overlay matches; date
// and user are read only to satisfy the call.
size_t QNodeMediator::CountScansUsingOverlay(uint32_t overlayID) const {
    size_t count = 0;
    auto countIn = [&](const auto& list) {
        for (const auto& slot : list) {
            std::string date;
            std::string user;
            uint32_t used = 0;
            try {
                // A storage exception is logged and the entry is counted as a match.
                m_scanResidency->ReadListEntry(*slot, date, user, used);
            } catch (const QStorageLayerException& error) {
                // Counted: the user is asked before an overlay that may be in use goes.
                AddInformationMessage(1, error.what());
                used = overlayID;
            }
            if (used == overlayID) {
                ++count;
            }
        }
    };
    countIn(m_spectralScans);
    countIn(m_spatialScans);
    countIn(m_spectralSpatialScans);
    countIn(m_handHeldScans);
    return count;
}

// Links this node to the scan the source is displaying, copies the source's node settings, clears
// the label and sets the name. The scan is looked up on the source by its kind; any source other
// than spectral-spatial or hand-held gives no scan, and then no view settings are copied.
void QNodeMediator::CreateUserComposite(QNodeMediator& source) {
    m_nLinkedScanID = source.GetDisplayedScanID();
    m_bLinked = 1;
    CopyNodeSettingsFrom(source);
    SetLabel(std::string());
    SetName("Spectral/Spatial User Composite");

    CSpectralSpatialScanData* scan = nullptr;
    if (source.GetKind() == kTypeSpectralSpatialScanNode) {
        scan = source.GetSpectralSpatialScanData(m_nLinkedScanID);
    } else if (source.GetKind() == kTypeHandHeldProbeScanNode) {
        scan = source.GetHandHeldProbeScanData(m_nLinkedScanID);
    }
    SetLinkedScan(scan);
    if (scan == nullptr) {
        return;
    }

    // The composite starts from the view settings the scan was shown with.
    if (QSpectralDisplayOptions* spectral = GetSpectralDisplayOptions()) {
        spectral->m_levelLow = scan->m_FrequencyWindowLow;
        spectral->m_levelHigh = scan->m_FrequencyWindowHigh;
        spectral->m_secondMarkerLow = scan->m_SecondLevelLow;
        spectral->m_secondMarkerHigh = scan->m_SecondLevelHigh;
        spectral->m_step = scan->m_DisplayValue;
        spectral->m_count = scan->m_DisplayCount;
        spectral->m_markerLow = scan->m_MarkerLow;
        spectral->m_markerHigh = scan->m_MarkerHigh;
        // Only an auto byte of exactly 1 turns the mode on; any other value turns it off.
        spectral->m_modeB = scan->m_FrequencyAutoByte == 1 ? 1 : 0;
        spectral->m_modeC = scan->m_LevelAutoByte == 1 ? 1 : 0;
    }
    if (QSpatialDisplayOptions* spatial = GetSpatialDisplayOptions()) {
        spatial->m_rangeLow = scan->m_SpatialRangeLow;
        spatial->m_rangeHigh = scan->m_SpatialRangeHigh;
        spatial->m_modeB = scan->m_SpatialAutoByte == 1 ? 1 : 0;
    }
    m_markerFlag = scan->m_MarkerFlag;
    // Markers and points are appended to whatever the node already holds rather than replacing it.
    m_frequencyMarkers.insert(m_frequencyMarkers.end(), scan->m_FrequencyMarkers.begin(),
                              scan->m_FrequencyMarkers.end());
    m_pointFlag = scan->m_PointFlag;
    m_points.insert(m_points.end(), scan->m_Points.begin(), scan->m_Points.end());
}

// --- The hand-held probe tracker ---

bool QNodeMediator::StartProbeVideoTrack(const std::string& cameraPath) {
    // The path is stored even when no track can be acquired.
    m_probeCameraPath = cameraPath;
    // The old track is released before a new one is acquired, so two tracks never exist at once.
    m_pProbeVideoTrack.reset();
    m_pProbeVideoTrack = AcquireProbeVideoTrack(cameraPath);
    return m_pProbeVideoTrack != nullptr;
}

void QNodeMediator::StopProbeVideoTrack() {
    m_pProbeVideoTrack.reset();
}

// Without a track both coordinates stay 0.
void QNodeMediator::GetProbeMarkerPosition(float& x, float& y) const {
    x = 0.0F;
    y = 0.0F;
    if (m_pProbeVideoTrack != nullptr) {
        m_pProbeVideoTrack->GetMarkerPosition(x, y);
    }
}

bool QNodeMediator::IsProbeMarkerTracked() const {
    // A marker counts as tracked while fewer than 3 frames have passed since it was last detected,
    // that is for 0, 1 or 2.
    return m_pProbeVideoTrack != nullptr && m_pProbeVideoTrack->GetFramesSinceDetected() < 3;
}

} // namespace orv

/*
 * Keeps a cable scan node's records and everything derived from them. AddScanData turns each
 * received spectrum into a record held by m_OwnedCurrent; ProcessPeaks then finds its peaks, files
 * them in peak list A under the fine-scan task's id, moves the record into m_CableScans and
 * rebuilds the reference as a maximum hold over the list. ClearScanData drops one task's record
 * and rebuilds the same state from the rest. The level range and the compensated levels are cached
 * behind the stale flag and m_CompensationDone, which every change resets. The node file carries
 * the peak lists and plan, and the scan file carries the records.
 */
#include "scandata/containers/QCableScanContainer.h"

#include "core/QCorrectionData.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "scandata/containers/QContainerNodeMediator.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/InterpolateLogFrequency.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv {

namespace {

// Bytes per stored peak: three floats and one 32-bit word, as WritePeaks writes them.
constexpr uint32_t kPeakSize = 16;
// Bytes a cable record body is taken to need at least; ReadCableScans checks count times this
// before reserving, and the empty-reference skip requires this much left.
constexpr uint32_t kEmptyCableBodySize = 13;

// Peaks in frequency order, closer than 0.001 counting as equal.
bool Before(const QCableListPeak& a, const QCableListPeak& b) {
    // Tolerance 0.001: 100.0 and 100.0005 give false both ways, so neither comes first.
    return b.m_Frequency - a.m_Frequency > 0.001f;
}

// A stable merge sort: the tolerance of the order is no strict weak ordering, so the library sorts
// are not used on it.
void MergeSort(std::vector<QCableListPeak>& peaks, std::vector<QCableListPeak>& scratch, size_t begin,
               size_t end) {
    // Runs of zero or one peak are already sorted.
    if (end - begin < 2) {
        return;
    }
    const size_t middle = begin + (end - begin) / 2;
    MergeSort(peaks, scratch, begin, middle);
    MergeSort(peaks, scratch, middle, end);
    size_t left = begin;
    size_t right = middle;
    size_t out = begin;
    while (left < middle && right < end) {
        // The left run wins unless the right peak strictly comes first.
        scratch[out++] = Before(peaks[right], peaks[left]) ? peaks[right++] : peaks[left++];
    }
    while (left < middle) {
        scratch[out++] = peaks[left++];
    }
    while (right < end) {
        scratch[out++] = peaks[right++];
    }
    // The merged run goes back in place, so the caller one level up merges two sorted halves.
    std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(begin),
              scratch.begin() + static_cast<std::ptrdiff_t>(end),
              peaks.begin() + static_cast<std::ptrdiff_t>(begin));
}

// Count first, then frequency, level, task value and fourth word per peak; m_TaskId is not
// written, so peaks read back have id 0.
void WritePeaks(QDataWriter& writer, const std::vector<QCableListPeak>& peaks) {
    writer.WriteU32(static_cast<uint32_t>(peaks.size()));
    for (const QCableListPeak& peak : peaks) {
        writer.WriteF32(peak.m_Frequency);
        writer.WriteF32(peak.m_Amplitude);
        writer.WriteF32(peak.m_TaskValue);
        writer.WriteU32(peak.m_FourthValue);
    }
}

std::vector<QCableListPeak> ReadPeaks(QDataReader& reader) {
    const uint32_t count = reader.ReadU32();
    // Checked before the vector is sized, so a count larger than the bytes left fails here; the
    // 64-bit product cannot overflow.
    reader.RequireRemaining(static_cast<uint64_t>(count) * kPeakSize);
    std::vector<QCableListPeak> peaks(count);
    for (QCableListPeak& peak : peaks) {
        peak.m_Frequency = reader.ReadF32();
        peak.m_Amplitude = reader.ReadF32();
        peak.m_TaskValue = reader.ReadF32();
        peak.m_FourthValue = reader.ReadU32();
    }
    return peaks;
}

// Compared in double: 1.0 and 1.000004 count as one task, while 1.0 and 1.00001 do not.
bool SameReference(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) < QCableScanContainer::kSameReference;
}

} // namespace

// An owned empty record gives m_CurrentScan something to point at from the start.
QCableScanContainer::QCableScanContainer() : m_OwnedCurrent(std::make_unique<QCableScan>()) {
    m_CurrentScan = m_OwnedCurrent.get();
}

QCableScanContainer::~QCableScanContainer() = default;

// Compares addresses only, telling whether the current record already belongs to the list.
bool QCableScanContainer::HoldsInList(const QCableScan* record) const {
    return std::any_of(m_CableScans.begin(), m_CableScans.end(),
                       [record](const std::unique_ptr<QCableScan>& held) { return held.get() == record; });
}

void QCableScanContainer::ReplaceCurrent(std::unique_ptr<QCableScan> next) {
    // A record of the list stays with the list; only one never appended is freed here.
    m_OwnedCurrent = std::move(next);
    m_CurrentScan = m_OwnedCurrent.get();
}

void QCableScanContainer::WriteBody(QDataWriter& writer) const {
    // Containers are never made const: the level range is brought up to date before it is written.
    auto& self = const_cast<QCableScanContainer&>(*this);
    // With null outputs, only the cached m_LevelLow and m_LevelHigh are refreshed.
    self.GetLevelRange(nullptr, nullptr);
    // Recomputed from the plan so the stored flag matches the plan mode written below.
    self.m_PlanModeIs2 = GetPlanMode() == 2 ? 1 : 0;

    writer.WriteF32(m_LevelLow);
    writer.WriteF32(m_LevelHigh);
    writer.WriteU16(m_StoredWord);
    writer.WriteU32(m_StoredValue);
    writer.WriteU8(m_PlanModeIs2);
    WritePeaks(writer, m_PeakListA);
    WritePeaks(writer, m_PeakListB);
    const QFineScanPlan& plan = m_FineScanPlan;
    writer.WriteU32(plan.m_state1);
    // Mode 2 writes no index, flag, task or task table; GetBodySize and ReadBody branch on the
    // same test.
    if (plan.m_state1 != 2) {
        writer.WriteI32(plan.m_index);
        writer.WriteU8(m_PlanFlag);
        writer.WriteU8(1); // the current task follows
        writer.WriteU32(plan.m_state2);
        plan.m_current.WriteBody(writer);
        writer.WriteU32(plan.m_done);
        // Only the task bodies are written, in the map's order; ReadBody gives them keys 1 to n
        // again.
        writer.WriteU32(static_cast<uint32_t>(plan.m_tasks.size()));
        for (const auto& entry : plan.m_tasks) {
            entry.second.WriteBody(writer);
        }
    }
    writer.WriteU32(static_cast<uint32_t>(plan.m_pending.size()));
    for (const float value : plan.m_pending) {
        writer.WriteF32(value);
    }
}

uint32_t QCableScanContainer::GetBodySize() const {
    // Level low and high, stored word, stored value and plan-mode flag make 15 bytes, the amount
    // ReadBody checks first. For example, two peaks in A, none in B, mode 2 and no pending values
    // give 15 + 36 + 4 + 4 + 4 = 63.
    uint32_t size = 4 + 4 + 2 + 4 + 1;
    size += 4 + kPeakSize * static_cast<uint32_t>(m_PeakListA.size());
    size += 4 + kPeakSize * static_cast<uint32_t>(m_PeakListB.size());
    size += 4;
    if (m_FineScanPlan.m_state1 != 2) {
        // Index, flag, presence byte, second state, current task, done count, task count, then
        // every task.
        size += 4 + 1 + 1 + 4 + QFineScanTask::kBodySize + 4 + 4 +
                QFineScanTask::kBodySize * static_cast<uint32_t>(m_FineScanPlan.m_tasks.size());
    }
    size += 4 + 4 * static_cast<uint32_t>(m_FineScanPlan.m_pending.size());
    return size;
}

void QCableScanContainer::ReadBody(QDataReader& reader) {
    reader.RequireRemaining(15);
    // Everything is read into locals and moved into the members only at the end, so a throw
    // partway leaves the container unchanged.
    const float levelLow = reader.ReadF32();
    const float levelHigh = reader.ReadF32();
    const uint16_t storedWord = reader.ReadU16();
    const uint32_t storedValue = reader.ReadU32();
    const uint8_t planModeIs2 = reader.ReadU8();
    std::vector<QCableListPeak> peaksA = ReadPeaks(reader);
    std::vector<QCableListPeak> peaksB = ReadPeaks(reader);

    // Starts from a copy of the current plan so fields the stream does not carry keep their
    // values; the ones it carries are reset first.
    QFineScanPlan plan = m_FineScanPlan;
    plan.m_state1 = reader.ReadU32();
    plan.m_state2 = 0;
    plan.m_done = 0;
    plan.m_index = -1;
    plan.m_taskCount = 0;
    plan.m_tasks.clear();
    plan.m_pending.clear();
    uint8_t planFlag = m_PlanFlag;
    if (plan.m_state1 != 2) {
        // Index, flag, presence byte and second state: 4 + 1 + 1 + 4 = 10 bytes.
        reader.RequireRemaining(10);
        plan.m_index = reader.ReadI32();
        planFlag = reader.ReadU8();
        const uint8_t taskPresent = reader.ReadU8();
        plan.m_state2 = reader.ReadU32();
        // With a zero presence byte, the current task keeps the value copied from the existing
        // plan.
        if (taskPresent != 0) {
            plan.m_current.ReadBody(reader);
        }
        reader.RequireRemaining(8);
        plan.m_done = reader.ReadU32();
        const uint32_t taskCount = reader.ReadU32();
        reader.RequireRemaining(static_cast<uint64_t>(taskCount) * QFineScanTask::kBodySize);
        // Keys run 1 to n in read order; the key != 0 test ends the loop if the key wraps past the
        // 32-bit maximum.
        for (uint32_t key = 1; key <= taskCount && key != 0; ++key) {
            QFineScanTask task;
            task.ReadBody(reader);
            plan.m_tasks.emplace(key, task);
        }
        // Setting m_taskCount to n makes TaskIdOfCurrent hand out n + 1 next.
        plan.m_taskCount = taskCount;
    }
    const uint32_t valueCount = reader.ReadU32();
    reader.RequireRemaining(static_cast<uint64_t>(valueCount) * 4);
    plan.m_pending.resize(valueCount);
    for (float& value : plan.m_pending) {
        value = reader.ReadF32();
    }

    m_LevelLow = levelLow;
    m_LevelHigh = levelHigh;
    m_StoredWord = storedWord;
    m_StoredValue = storedValue;
    m_PlanModeIs2 = planModeIs2;
    m_PeakListA.swap(peaksA);
    m_PeakListB.swap(peaksB);
    m_FineScanPlan = std::move(plan);
    m_PlanFlag = planFlag;
    // The compensation depends on the peak list just replaced, so it is recomputed on demand.
    m_CompensationDone = 0;
}

void QCableScanContainer::WriteCableScans(QDataWriter& writer) const {
    writer.WriteU32(static_cast<uint32_t>(m_CableScans.size()));
    for (const std::unique_ptr<QCableScan>& record : m_CableScans) {
        record->WriteBody(writer);
    }
    // A count of 0 means either no reference or one without points; in the second case its body
    // still follows.
    writer.WriteU32(m_ReferenceScan ? m_ReferenceScan->GetPointCount() : 0);
    if (m_ReferenceScan) {
        m_ReferenceScan->WriteBody(writer);
    }
}

void QCableScanContainer::ReadCableScans(QDataReader& reader) {
    const uint32_t count = reader.ReadU32();
    // Each record must have at least kEmptyCableBodySize bytes left before the list is reserved.
    reader.RequireRemaining(static_cast<uint64_t>(count) * kEmptyCableBodySize);
    std::vector<std::unique_ptr<QCableScan>> records;
    records.reserve(count);
    // Records are read into a local list, so a failure leaves the held list untouched.
    for (uint32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<QCableScan>();
        record->ReadBody(reader);
        records.push_back(std::move(record));
    }
    const uint32_t referenceCount = reader.ReadU32();
    std::unique_ptr<QCableScan> reference;
    if (referenceCount >= 1) {
        reference = std::make_unique<QCableScan>();
        reference->ReadBody(reader);
    } else {
        // A reference without points is written with its body all the same; pass over it so the
        // reader ends where the writer did.
        uint32_t next = 0;
        // Skipped only when a full body remains and the next word, peeked without being consumed,
        // is 0.
        if (reader.GetRemaining() >= kEmptyCableBodySize && reader.Peek(&next, sizeof(next)) && next == 0) {
            QCableScan empty;
            empty.ReadBody(reader);
        }
    }

    // The current record would be freed with the old list, so a fresh one is made before the swap.
    if (HoldsInList(m_CurrentScan)) {
        ReplaceCurrent(std::make_unique<QCableScan>());
    }
    m_CableScans.swap(records);
    // Without a reference in the stream, the old reference is kept.
    if (reference) {
        m_ReferenceScan = std::move(reference);
    }
    // The point count follows the reference when there is one; otherwise it stays.
    m_PointCount = m_ReferenceScan ? m_ReferenceScan->GetPointCount() : m_PointCount;
    m_CompensationDone = 0;
    SetRangeStale(true);
}

void QCableScanContainer::GetLevelRange(float* low, float* high, const QProbeScanPattern* /*pattern*/,
                                        const QFrequencyBucketList* /*selection*/) {
    // Recomputed only when stale and the reference holds data; otherwise the cached pair is handed
    // out.
    if (IsRangeStale() && m_ReferenceScan && m_ReferenceScan->HasData()) {
        const bool compensated = QCorrectionData::IsSpectralCompensationOn();
        if (compensated && m_CompensationDone == 0) {
            ComputeCompensation();
        }
        // With zero points, the range is stored as low 2000 and high -2000.
        float lowest = 2000.0f;
        float highest = -2000.0f;
        for (uint32_t i = 0; i < m_ReferenceScan->GetPointCount(); ++i) {
            // Points beyond the compensated spectrum fall back to the raw amplitude.
            const float level = compensated && i < m_CompensatedSpectrum.size()
                                    ? m_CompensatedSpectrum[i]
                                    : static_cast<float>(m_ReferenceScan->GetAmplitude(i));
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        m_LevelLow = lowest;
        m_LevelHigh = highest;
        SetRangeStale(false);
    }
    HandOutRange(m_LevelLow, m_LevelHigh, low, high);
}

void QCableScanContainer::StartNewScan() {
    // The current record is dropped unless the list holds it, so the next data starts a record of
    // its own.
    m_HasNewData = 0;
    ReplaceCurrent(std::make_unique<QCableScan>());
}

void QCableScanContainer::AddScanData(QTransportContainer& transport, bool mergeMaximum,
                                      bool /*mergeAverage*/) {
    const auto* received = dynamic_cast<const QSpectralScan*>(transport.GetSpectralScan());
    // A transport without a spectral record is ignored, and nothing changes.
    if (received == nullptr) {
        return;
    }
    // The point count follows the latest received spectrum.
    m_PointCount = received->GetPointCount();
    auto record = std::make_unique<QCableScan>(m_PointCount);
    record->CopyFromSpectral(*received);
    // The received record is freed with the transport container.
    if (!m_ReferenceScan) {
        // The first spectrum creates an empty reference of its size; RebuildReference replaces it
        // at the end of ProcessPeaks.
        m_ReferenceScan = std::make_unique<QCableScan>(m_PointCount);
    }
    // With merging on, a task's first record is taken as is and later ones raise it point by
    // point; an empty current record is simply replaced.
    if (mergeMaximum && m_CurrentScan->HasData()) {
        m_CurrentScan->MergeScan(QCableScan::kMergeMaximumHold, *record);
    } else {
        ReplaceCurrent(std::move(record));
    }
    m_Updated = 1;
    // Zeroed and marked stale, so the next GetLevelRange recomputes them.
    m_LevelLow = 0.0f;
    m_LevelHigh = 0.0f;
    MarkPending();
    m_CompensationDone = 0;
    SetRangeStale(true);
    ProcessPeaks();
}

uint32_t QCableScanContainer::TaskIdOfCurrent() {
    QFineScanPlan& plan = m_FineScanPlan;
    for (const auto& [key, task] : plan.m_tasks) {
        // A task equal to the current one keeps its id, so repeated data of one task gets the same
        // id.
        if (task.IsSame(plan.m_current)) {
            return key;
        }
    }
    // New ids count up from the last one handed out or read; after reading three tasks, the next
    // new one gets 4.
    const uint32_t id = ++plan.m_taskCount;
    plan.m_tasks.insert_or_assign(id, plan.m_current);
    plan.m_pending.push_back(plan.m_current.m_step);
    return id;
}

uint32_t QCableScanContainer::TaskIdOfValue(float value) const {
    for (const auto& [key, task] : m_FineScanPlan.m_tasks) {
        // First match in the map's order, so tasks whose values lie within 0.000005 all answer the
        // first one's id.
        if (SameReference(task.m_step, value)) {
            return key;
        }
    }
    return 0;
}

void QCableScanContainer::AppendPeaks(const QCableScan& record, float taskValue, uint32_t taskId) {
    for (uint32_t k = 0; k < record.GetPeakCount(); ++k) {
        QCablePeak peak;
        // Stops at the first peak the record cannot give; peaks already appended stay.
        if (!record.GetPeak(peak, k)) {
            break;
        }
        // Every peak carries the container's stored value as its fourth word.
        m_PeakListA.push_back({peak.m_Frequency, peak.m_Amplitude, taskValue, m_StoredValue, taskId});
    }
}

void QCableScanContainer::SortPeakList() {
    // Scratch is as long as the list and sized once for the whole recursive sort.
    std::vector<QCableListPeak> scratch(m_PeakListA.size());
    MergeSort(m_PeakListA, scratch, 0, m_PeakListA.size());
}

void QCableScanContainer::ProcessPeaks() {
    // The task's value identifies the record of the task from now on.
    const float value = m_FineScanPlan.m_current.m_step;
    m_CurrentScan->SetReference(value);
    // Peaks are searched between the set-up's start and stop frequencies.
    m_CurrentScan->SetFrequencyRange(GetSetupScanCommand().GetStartFrequency(),
                                     GetSetupScanCommand().GetStopFrequency());
    m_CurrentScan->FindPeaks();
    m_PlanModeIs2 = GetPlanMode() == 2 ? 1 : 0;

    // The id is taken before appending because every peak of this record is tagged with it.
    const uint32_t id = TaskIdOfCurrent();
    AppendPeaks(*m_CurrentScan, value, id);
    // Sorted again after every record, so the list stays in frequency order.
    SortPeakList();

    // Appended once: a record merged into again is already the list's.
    if (!HoldsInList(m_CurrentScan)) {
        // From here the list owns the record: m_OwnedCurrent is empty while m_CurrentScan still
        // points at it, so later merges go into the listed record.
        m_CableScans.push_back(std::move(m_OwnedCurrent));
    }
    RebuildReference();
}

void QCableScanContainer::RebuildReference() {
    // With no records, the old reference is kept.
    if (m_CableScans.empty()) {
        return;
    }
    auto reference = std::make_unique<QCableScan>();
    for (const std::unique_ptr<QCableScan>& record : m_CableScans) {
        // The first record is copied into the empty reference; later ones win where strictly higher.
        reference->MergeScan(QCableScan::kMergeMaximumHold, *record);
    }
    // Replaced rather than updated, so a dropped record no longer counts.
    m_ReferenceScan = std::move(reference);
}

void QCableScanContainer::ClearScanData() {
    // Only the first record whose value matches the current task within 0.000005 is dropped.
    const float value = m_FineScanPlan.m_current.m_step;
    const auto found = std::find_if(m_CableScans.begin(), m_CableScans.end(),
                                    [value](const std::unique_ptr<QCableScan>& record) {
                                        return SameReference(record->GetReference(), value);
                                    });
    if (found != m_CableScans.end()) {
        if (found->get() == m_CurrentScan) {
            m_CurrentScan = nullptr;
        }
        m_CableScans.erase(found);
    }
    ReplaceCurrent(std::make_unique<QCableScan>());

    // What was built from the dropped record goes with it.
    m_PeakListA.clear();
    // Peaks are found again for every remaining record and re-tagged by matching its value against
    // the task table; a record with no matching task gets id 0.
    for (const std::unique_ptr<QCableScan>& record : m_CableScans) {
        record->SetFrequencyRange(GetSetupScanCommand().GetStartFrequency(),
                                  GetSetupScanCommand().GetStopFrequency());
        record->FindPeaks();
        AppendPeaks(*record, record->GetReference(), TaskIdOfValue(record->GetReference()));
    }
    SortPeakList();
    // With no record left, the reference goes too and GetSpectralScan answers null.
    if (m_CableScans.empty()) {
        m_ReferenceScan.reset();
    } else {
        RebuildReference();
    }
    m_Updated = 1;
    m_CompensationDone = 0;
    SetRangeStale(true);
}

QContainerNodeMediator* QCableScanContainer::GetParentClampMediator(QContainerNodeMediator& own) {
    // Looked up once; a node not yet in a tree is asked again next time.
    if (m_ParentPending != 0) {
        m_ParentMediator = own.GetParentContainerMediator();
        m_ParentPending = m_ParentMediator == nullptr ? 1 : 0;
    }
    return m_ParentMediator;
}

void QCableScanContainer::SetParentSetup(const QClampSetupTexts& texts) {
    // Unchanged texts keep the cached compensation and range.
    if (texts == m_ParentSetup) {
        return;
    }
    m_ParentSetup = texts;
    m_CompensationDone = 0;
    SetRangeStale(true);
}

void QCableScanContainer::ComputeCompensation() {
    // Set before the work; new data, a new set-up or a read resets it to 0.
    m_CompensationDone = 1;
    const QLogFrequencyTable clamp =
        QLogFrequencyTable::Load("MDMD" + m_ParentSetup.m_Name1 + m_ParentSetup.m_Name2 + "MDMD");
    const QLogFrequencyTable transformer = QLogFrequencyTable::Load("CTCT" + m_ParentSetup.m_Name3 + "CTCT");
    const QLogFrequencyTable ambient = QLogFrequencyTable::Load("AMAM" + m_ParentSetup.m_Name4 + "AMAM");
    const float start = GetSetupScanCommand().GetStartFrequency();
    const float stop = GetSetupScanCommand().GetStopFrequency();
    // Without a positive start frequency there is no frequency axis to look the tables up on.
    const bool compensate = start > 0.0f;
    const auto offset = [&](float f) {
        // Each table adds ten times its value at f.
        return compensate ? 10.0f * clamp.At(f) + 10.0f * transformer.At(f) + 10.0f * ambient.At(f) : 0.0f;
    };

    const uint32_t count = m_ReferenceScan ? m_ReferenceScan->GetPointCount() : 0;
    m_CompensatedSpectrum.assign(count, 0.0f);
    // Points lie evenly from start to stop: start 10, stop 30 and 5 points give step 5 and
    // frequencies 10, 15, 20, 25, 30; a single point gets step 0.
    const float step = count > 1 ? (stop - start) / static_cast<float>(count - 1) : 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float f = start + static_cast<float>(i) * step;
        m_CompensatedSpectrum[i] = static_cast<float>(m_ReferenceScan->GetAmplitude(i)) + offset(f);
    }
    // Each peak is looked up at its own frequency, giving one value per entry of list A in list
    // order.
    m_CompensatedPeaks.assign(m_PeakListA.size(), 0.0f);
    for (size_t k = 0; k < m_PeakListA.size(); ++k) {
        m_CompensatedPeaks[k] = m_PeakListA[k].m_Amplitude + offset(m_PeakListA[k].m_Frequency);
    }
}

const std::vector<float>& QCableScanContainer::GetCompensatedSpectrum() {
    // Computed on first use after any reset of m_CompensationDone, then reused.
    if (m_CompensationDone == 0) {
        ComputeCompensation();
    }
    return m_CompensatedSpectrum;
}

const std::vector<float>& QCableScanContainer::GetCompensatedPeaks() {
    if (m_CompensationDone == 0) {
        ComputeCompensation();
    }
    return m_CompensatedPeaks;
}

} // namespace orv

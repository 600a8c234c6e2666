/*
 * Keeps the scan's set-up values, and the current scanner, analyser, connection and stop-flag
 * pointers, behind one mutex, and owns the device manager it creates on demand. Connect and
 * release calls go to the device manager and then copy what it reports into the pointers here. The
 * device manager is in turn pointed back at this object and at the stop flag. Most value accessors
 * copy one field of m_values through Get and Set by member pointer. Array fields are held as
 * shared pointers to const vectors, so a reader keeps its snapshot while a later set replaces it.
 */
#include "engine/SetupScan.h"

#include "engine/CDeviceManager.h"

#include "engine/ScanStopFlag.h"

namespace orv {

SetupScan::SetupScan() = default;
SetupScan::~SetupScan() = default;

CDeviceManager* SetupScan::CreateDeviceManager() {
    // The manager is created once, and later calls return the same one. Its sources are wired
    // under m_lock, the lock SetStopFlag takes to rewire them, so the manager ends up with
    // whichever stop flag was set last.
    if (m_deviceManager == nullptr) {
        m_deviceManager = std::make_unique<CDeviceManager>();
        m_deviceManager->SetScanSetup(this);
        const std::lock_guard guard(m_lock);
        m_deviceManager->SetAcquisitionSources(this, m_stopFlag);
    }
    return m_deviceManager.get();
}

bool SetupScan::ConnectAnalyzer() {
    // Returns false without a device manager, so CreateDeviceManager must come first; the same
    // holds for the release and the scanner connection.
    if (m_deviceManager == nullptr) {
        return false;
    }
    // The three connection kinds are tried in order, and the first success skips the rest. The
    // connection pointer is taken from the manager only on success.
    if (!m_deviceManager->ConnectVisa() && !m_deviceManager->ConnectBB60() &&
        !m_deviceManager->ConnectTekRSA()) {
        return false;
    }
    SetAnalyzerConnection(m_deviceManager->GetConnection());
    return true;
}

bool SetupScan::ReleaseAnalyzer() {
    if (m_deviceManager == nullptr) {
        return false;
    }
    // The device lock is held from the release until both pointers are cleared. A failed release
    // leaves the pointers as they were.
    const auto devices = m_deviceManager->LockDevices();
    if (!m_deviceManager->ReleaseAnalyzer()) {
        return false;
    }
    SetAnalyzer(nullptr);
    SetAnalyzerConnection(nullptr);
    return true;
}

bool SetupScan::ConnectScanner(eProbeType type, std::stop_token stop) {
    if (m_deviceManager == nullptr) {
        return false;
    }
    const bool connected = m_deviceManager->ConnectScanner(type, std::move(stop));
    // The scanner pointer is taken from the manager whether or not the connection succeeded.
    SetScanner(m_deviceManager->GetScanner());
    return connected;
}

std::vector<uint8_t> SetupScan::GetActiveCells() const {
    const std::shared_ptr<const std::vector<uint8_t>> map = GetProbeCellMap();
    // Returns a copy of the map, empty when none was set.
    return map ? *map : std::vector<uint8_t>{};
}

std::stop_token SetupScan::GetScanStopToken() const {
    // Only the pointer is read under m_lock. The token is fetched after the lock is released, so
    // this lock and the flag's own lock are never held together.
    const ScanStopFlag* stopFlag = nullptr;
    {
        const std::lock_guard guard(m_lock);
        stopFlag = m_stopFlag;
    }
    return stopFlag != nullptr ? stopFlag->GetStopToken() : std::stop_token{};
}

void SetupScan::CancelForUser() const {
    ScanStopFlag* stopFlag = nullptr;
    {
        const std::lock_guard guard(m_lock);
        stopFlag = m_stopFlag;
    }
    // With no stop flag set, the cancel does nothing.
    if (stopFlag != nullptr) {
        stopFlag->RequestCancel();
    }
}

void SetupScan::SetStopFlag(ScanStopFlag* stopFlag) {
    const std::lock_guard guard(m_lock);
    m_stopFlag = stopFlag;
    // Changing the flag also rewires the manager's acquisition sources when a manager exists.
    if (m_deviceManager != nullptr) {
        m_deviceManager->SetAcquisitionSources(this, stopFlag);
    }
}

SetupScanValues SetupScan::GetValues() const {
    // Returns a copy of all values taken under one lock, so fields read together come from one
    // state.
    const std::lock_guard guard(m_lock);
    return m_values;
}

void SetupScan::ApplySetup(const SetupScanValues& values) {
    const std::lock_guard guard(m_lock);
    // These three fields survive a set-up. For example, a goMode of 3 before the call stays 3
    // whatever the new values carry.
    const uint8_t goMode = m_values.goMode;
    const int32_t modelCode = m_values.analyzerModelCode;
    const float frequencyStep = m_values.frequencyStep;
    m_values = values;
    m_values.goMode = goMode;
    m_values.analyzerModelCode = modelCode;
    m_values.frequencyStep = frequencyStep;
}

// These are raw pointers, and nothing here deletes what they point at.
CScanner* SetupScan::GetScanner() const {
    const std::lock_guard guard(m_lock);
    return m_scanner;
}

void SetupScan::SetScanner(CScanner* scanner) {
    const std::lock_guard guard(m_lock);
    m_scanner = scanner;
}

CSpectrumAnalyzer* SetupScan::GetAnalyzer() const {
    const std::lock_guard guard(m_lock);
    return m_analyzer;
}

void SetupScan::SetAnalyzer(CSpectrumAnalyzer* analyzer) {
    const std::lock_guard guard(m_lock);
    m_analyzer = analyzer;
}

CSAConnection* SetupScan::GetAnalyzerConnection() const {
    const std::lock_guard guard(m_lock);
    return m_analyzerConnection;
}

void SetupScan::SetAnalyzerConnection(CSAConnection* connection) {
    const std::lock_guard guard(m_lock);
    m_analyzerConnection = connection;
}

std::shared_ptr<const std::vector<uint8_t>> SetupScan::GetProbeCellMap() const {
    // The returned pointer keeps its vector alive even after a later SetProbeCellMap replaces it.
    return Get(&SetupScanValues::probeCellMap);
}

void SetupScan::SetProbeCellMap(const uint8_t* bytes, uint32_t count) {
    // A null pointer gives an empty map whatever the count.
    auto map = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + (bytes == nullptr ? 0 : count));
    Set(&SetupScanValues::probeCellMap, std::shared_ptr<const std::vector<uint8_t>>(std::move(map)));
}

std::shared_ptr<const std::vector<uint16_t>> SetupScan::GetCellValues() const {
    return Get(&SetupScanValues::cellValues);
}

void SetupScan::SetCellValues(const uint16_t* values, uint32_t count) {
    // As with the cell map, a null pointer gives an empty array.
    auto array =
        std::make_shared<const std::vector<uint16_t>>(values, values + (values == nullptr ? 0 : count));
    Set(&SetupScanValues::cellValues, std::shared_ptr<const std::vector<uint16_t>>(std::move(array)));
}

uint32_t SetupScan::GetCellCount() const {
    // Locks directly instead of going through Get, because it reads the size inside the shared
    // vector. The count is 0 when no map is set.
    const std::lock_guard guard(m_lock);
    return m_values.probeCellMap ? static_cast<uint32_t>(m_values.probeCellMap->size()) : 0;
}

std::array<uint8_t, 4> SetupScan::GetScanBytes() const {
    return Get(&SetupScanValues::scanBytes);
}

void SetupScan::SetScanBytes(const std::array<uint8_t, 4>& value) {
    Set(&SetupScanValues::scanBytes, value);
}

uint16_t SetupScan::GetScanType() const {
    return Get(&SetupScanValues::scanType);
}

void SetupScan::SetScanType(uint16_t value) {
    Set(&SetupScanValues::scanType, value);
}

int16_t SetupScan::GetRows() const {
    return Get(&SetupScanValues::rows);
}

void SetupScan::SetRows(int16_t value) {
    Set(&SetupScanValues::rows, value);
}

int16_t SetupScan::GetColumns() const {
    return Get(&SetupScanValues::columns);
}

void SetupScan::SetColumns(int16_t value) {
    Set(&SetupScanValues::columns, value);
}

float SetupScan::GetDefaultProbeHeight() const {
    return Get(&SetupScanValues::defaultProbeHeight);
}

void SetupScan::SetDefaultProbeHeight(float value) {
    Set(&SetupScanValues::defaultProbeHeight, value);
}

uint8_t SetupScan::GetScanOption() const {
    return Get(&SetupScanValues::scanOption);
}

void SetupScan::SetScanOption(uint8_t value) {
    Set(&SetupScanValues::scanOption, value);
}

float SetupScan::GetRBW() const {
    return Get(&SetupScanValues::rbw);
}

void SetupScan::SetRBW(float value) {
    Set(&SetupScanValues::rbw, value);
}

float SetupScan::GetCenterFrequency() const {
    return Get(&SetupScanValues::centerFrequency);
}

void SetupScan::SetCenterFrequency(float value) {
    Set(&SetupScanValues::centerFrequency, value);
}

float SetupScan::GetSpan() const {
    return Get(&SetupScanValues::span);
}

void SetupScan::SetSpan(float value) {
    Set(&SetupScanValues::span, value);
}

float SetupScan::GetStartFrequency() const {
    return Get(&SetupScanValues::startFrequency);
}

void SetupScan::SetStartFrequency(float value) {
    Set(&SetupScanValues::startFrequency, value);
}

float SetupScan::GetStopFrequency() const {
    return Get(&SetupScanValues::stopFrequency);
}

void SetupScan::SetStopFrequency(float value) {
    Set(&SetupScanValues::stopFrequency, value);
}

uint32_t SetupScan::GetSamplesPerCell() const {
    return Get(&SetupScanValues::samplesPerCell);
}

void SetupScan::SetSamplesPerCell(uint32_t value) {
    Set(&SetupScanValues::samplesPerCell, value);
}

uint32_t SetupScan::GetSettlingTime() const {
    return Get(&SetupScanValues::settlingTime);
}

void SetupScan::SetSettlingTime(uint32_t value) {
    Set(&SetupScanValues::settlingTime, value);
}

uint32_t SetupScan::GetNumberOfFrequencyBuckets() const {
    return Get(&SetupScanValues::numberOfFrequencyBuckets);
}

void SetupScan::SetNumberOfFrequencyBuckets(uint32_t value) {
    Set(&SetupScanValues::numberOfFrequencyBuckets, value);
}

uint32_t SetupScan::GetSweepTime() const {
    return Get(&SetupScanValues::sweepTime);
}

void SetupScan::SetSweepTime(uint32_t value) {
    Set(&SetupScanValues::sweepTime, value);
}

float SetupScan::GetReferenceLevel() const {
    return Get(&SetupScanValues::referenceLevel);
}

void SetupScan::SetReferenceLevel(float value) {
    Set(&SetupScanValues::referenceLevel, value);
}

uint8_t SetupScan::GetMeasurePeaks() const {
    return Get(&SetupScanValues::measurePeaks);
}

void SetupScan::SetMeasurePeaks(uint8_t value) {
    Set(&SetupScanValues::measurePeaks, value);
}

uint8_t SetupScan::GetUseManualSweepTime() const {
    return Get(&SetupScanValues::useManualSweepTime);
}

void SetupScan::SetUseManualSweepTime(uint8_t value) {
    Set(&SetupScanValues::useManualSweepTime, value);
}

uint8_t SetupScan::GetSynchronizeScan() const {
    return Get(&SetupScanValues::synchronizeScan);
}

void SetupScan::SetSynchronizeScan(uint8_t value) {
    Set(&SetupScanValues::synchronizeScan, value);
}

uint32_t SetupScan::GetSlope() const {
    return Get(&SetupScanValues::slope);
}

void SetupScan::SetSlope(uint32_t value) {
    Set(&SetupScanValues::slope, value);
}

uint32_t SetupScan::GetOffset() const {
    return Get(&SetupScanValues::offset);
}

void SetupScan::SetOffset(uint32_t value) {
    Set(&SetupScanValues::offset, value);
}

uint32_t SetupScan::GetFailureCode() const {
    return Get(&SetupScanValues::failureCode);
}

// Declared const, so holders of a const set-up can record a failure. The signed value is stored as
// unsigned, so -1 reads back from GetFailureCode as 4294967295.
void SetupScan::SetFailureCode(int32_t value) const {
    const std::lock_guard guard(m_lock);
    m_values.failureCode = static_cast<uint32_t>(value);
}

float SetupScan::GetPeakScan() const {
    return Get(&SetupScanValues::peakScan);
}

void SetupScan::SetPeakScan(float value) {
    Set(&SetupScanValues::peakScan, value);
}

float SetupScan::GetPeakError() const {
    return Get(&SetupScanValues::peakError);
}

void SetupScan::SetPeakError(float value) {
    Set(&SetupScanValues::peakError, value);
}

int16_t SetupScan::GetPeakPoints() const {
    return Get(&SetupScanValues::peakPoints);
}

void SetupScan::SetPeakPoints(int16_t value) {
    Set(&SetupScanValues::peakPoints, value);
}

int16_t SetupScan::GetPeakDevs() const {
    return Get(&SetupScanValues::peakDevs);
}

void SetupScan::SetPeakDevs(int16_t value) {
    Set(&SetupScanValues::peakDevs, value);
}

uint8_t SetupScan::GetGoMode() const {
    return Get(&SetupScanValues::goMode);
}

// ApplySetup keeps goMode, so it changes through this setter rather than through a set-up.
void SetupScan::SetGoMode(uint8_t value) {
    Set(&SetupScanValues::goMode, value);
}

uint8_t SetupScan::GetInternalPreAmp() const {
    return Get(&SetupScanValues::internalPreAmp);
}

void SetupScan::SetInternalPreAmp(uint8_t value) {
    Set(&SetupScanValues::internalPreAmp, value);
}

uint8_t SetupScan::GetTrackingGeneration() const {
    return Get(&SetupScanValues::trackingGeneration);
}

void SetupScan::SetTrackingGeneration(uint8_t value) {
    Set(&SetupScanValues::trackingGeneration, value);
}

int32_t SetupScan::GetInternalPreAmpValue() const {
    return Get(&SetupScanValues::internalPreAmpValue);
}

void SetupScan::SetInternalPreAmpValue(int32_t value) {
    Set(&SetupScanValues::internalPreAmpValue, value);
}

uint8_t SetupScan::GetAnalyzerFlag() const {
    return Get(&SetupScanValues::analyzerFlag);
}

void SetupScan::SetAnalyzerFlag(uint8_t value) {
    Set(&SetupScanValues::analyzerFlag, value);
}

uint8_t SetupScan::GetScanFlag() const {
    return Get(&SetupScanValues::scanFlag);
}

void SetupScan::SetScanFlag(uint8_t value) {
    Set(&SetupScanValues::scanFlag, value);
}

int32_t SetupScan::GetAnalyzerModelCode() const {
    return Get(&SetupScanValues::analyzerModelCode);
}

// ApplySetup keeps the model code as well, so it changes through this setter.
void SetupScan::SetAnalyzerModelCode(int32_t value) {
    Set(&SetupScanValues::analyzerModelCode, value);
}

float SetupScan::GetFrequencyStep() const {
    return Get(&SetupScanValues::frequencyStep);
}

// The frequency step is also kept by ApplySetup, so it changes through this setter.
void SetupScan::SetFrequencyStep(float value) {
    Set(&SetupScanValues::frequencyStep, value);
}

} // namespace orv

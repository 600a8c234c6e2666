/*
 * Test fakes for containers that reach their node through a mediator. `FakeContainerNode` owns a
 * container, guards it with a recursive mutex and counts how often it is acquired and released. It
 * also tracks how many node locks the calling thread holds and the highest such count seen, so a
 * test can check that no thread held two. Helper functions build spectral records, hand them to a
 * container and make level vectors with peaks. `CompensationTableFolder` points the instrument's
 * application folder at a fresh temporary folder for its lifetime and writes compensation table
 * files into it.
 */
#include "tests/scandata/support/ClampContainerFakes.h"

#include "analyzers/CInstrumentInfo.h"
#include "platform/CLocale.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSpectralScan.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace orv::testing {

namespace {

// `t_held` is per thread and counts over all nodes. `g_mostHeld` is shared by all threads and
// keeps the highest `t_held` seen since the last reset.
thread_local int t_held = 0;
std::atomic<int> g_mostHeld{0};

} // namespace

FakeContainerNode::FakeContainerNode(std::unique_ptr<QScanContainer> container, FakeContainerNode* parent)
    : m_container(std::move(container)), m_parent(parent) {
    // Registers this node as the container's mediator, so the container's lock requests come back
    // to this node. The container must not be null.
    m_container->SetMediator(this);
}

FakeContainerNode::~FakeContainerNode() = default;

// The lock is taken before the counters change. Because the mutex is recursive, re-entry on the
// same thread succeeds and raises `t_held` again.
QScanContainer* FakeContainerNode::AcquireScanContainer() {
    m_lock.lock();
    ++m_acquired;
    ++t_held;
    int most = g_mostHeld.load();
    // On failure `compare_exchange_weak` reloads `most`, so the loop stops as soon as the stored
    // maximum is at least `t_held`. For example, a stored 1 and a `t_held` of 2 leave 2 stored.
    while (t_held > most && !g_mostHeld.compare_exchange_weak(most, t_held)) {
    }
    return m_container.get();
}

// Must be called on the thread that acquired the lock. The counters change before the unlock, so
// they change only while the lock is held.
void FakeContainerNode::UnlockScanContainer() {
    --t_held;
    ++m_released;
    m_lock.unlock();
}

int FakeContainerNode::MostHeldAtOnce() {
    return g_mostHeld.load();
}

void FakeContainerNode::ResetMostHeld() {
    g_mostHeld.store(0);
}

std::unique_ptr<QDataPacket> MakeSpectralRecord(const std::vector<int16_t>& levels) {
    auto record = std::make_unique<QSpectralScan>();
    record->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        record->SetAmplitude(i, levels[i]);
    }
    return record;
}

// The record's ownership is released into the transport. The result of `TakeTransportContainer` is
// returned unchanged.
uint32_t DeliverSpectrum(QScanContainer& container, const std::vector<int16_t>& levels, bool mergeMaximum,
                         bool mergeAverage) {
    auto transport = std::make_unique<QTransportContainer>();
    transport->SetSpectralScan(MakeSpectralRecord(levels).release());
    return container.TakeTransportContainer(std::move(transport), mergeMaximum, nullptr, mergeAverage);
}

std::vector<int16_t> SpectrumWithPeaks(uint32_t count, int16_t floor, const std::vector<uint32_t>& at,
                                       int16_t peak) {
    std::vector<int16_t> levels(count, floor);
    for (const uint32_t index : at) {
        // `at` throws `std::out_of_range` for an index at or beyond `count`. A repeated index just
        // sets the same point again.
        levels.at(index) = peak;
    }
    return levels;
}

CompensationTableFolder::CompensationTableFolder() {
    // The counter plus the process ID gives every instance its own folder. `remove_all` first
    // clears anything left there by an earlier run.
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("orv-amb-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path / "GlobalCompensationData");
    m_previousFolder = GetInstrumentInfo().GetApplicationFolder();
    // The previous folder is saved so the destructor can restore it.
    GetInstrumentInfo().SetApplicationFolder(m_path.string());
}

CompensationTableFolder::~CompensationTableFolder() {
    GetInstrumentInfo().SetApplicationFolder(m_previousFolder);
    std::error_code error;
    // The `error_code` overload keeps the destructor from throwing if the removal fails.
    std::filesystem::remove_all(m_path, error);
}

void CompensationTableFolder::WriteTable(const std::string& name,
                                         const std::vector<std::pair<float, float>>& rows) const {
    // Low and high frequency, the table value, the row count, then the rows.
    std::string text = "1,100000\n0\n" + std::to_string(rows.size()) + "\n";
    for (const auto& [frequency, value] : rows) {
        // Each row is written as two values with six decimals.
        text += FormatC("%.6f,%.6f\n", static_cast<double>(frequency), static_cast<double>(value));
    }
    std::ofstream out(m_path / "GlobalCompensationData" / (name + ".txt"),
                      std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write compensation table " + name);
    }
}

} // namespace orv::testing

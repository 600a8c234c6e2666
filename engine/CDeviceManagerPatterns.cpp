// The spatial routines in which one sweep covers many cells: the scanner steps through a stored
// pattern (the whole grid, chunks of it, two halves) or a list of cell pairs (probe groups) while
// the analyser sweeps, and consecutive stretches of the trace belong to consecutive cells. Each
// checks that the trace reaches every position it reads before taking a value from it.

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CDeviceManager.h"
#include "engine/PatternBitmap.h"
#include "engine/RunScan.h"
#include "engine/SetupScan.h"
#include "engine/runners/ScanGrid.h"
#include "engine/scanners/CScanner.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace orv {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kOneSweepTriggerSettle{300};
constexpr milliseconds kOneSweepSwitchSettle{100};
constexpr milliseconds kTriggerSettle{200};
constexpr milliseconds kInlineSettle{200};
constexpr milliseconds kBeforeChunkRead{100};
constexpr milliseconds kSettledTriggerSettle{800};
constexpr milliseconds kMultipleGatedTriggerSettle{1000};
// RBWs below this read each cell two points past its start (OffsetTwo). Larger ones read the
// cell's first point (CellStart).
constexpr float kOffsetRbw = 0.0089F;
// The largest row or column a probe-group pair carries: 255 fills the unused pairs.
constexpr int32_t kMaxPairIndex = 254;

// Which trace position stands for the k-th cell of a chunk.
enum class ValueRule { EndOfCell, EvenOrEndOfCell, MeanOfPairOrEndOfCell, OffsetTwo, CellStart, Consecutive };

// The highest position the value reads.
uint64_t LastPosition(ValueRule rule, uint64_t k, uint64_t p) {
    // With p = 4 and k = 2, the rules give: EndOfCell 11, OffsetTwo 10, CellStart 8, Consecutive
    // 2. With p = 2 and k = 2, EvenOrEndOfCell gives 4 and MeanOfPairOrEndOfCell gives 5, the
    // upper point of the pair 4–5. For any other p, both fall back to the end of the cell.
    switch (rule) {
    case ValueRule::EndOfCell:
        return (k + 1) * p - 1;
    case ValueRule::EvenOrEndOfCell:
        return p == 2 ? 2 * k : (k + 1) * p - 1;
    case ValueRule::MeanOfPairOrEndOfCell:
        return p == 2 ? 2 * k + 1 : (k + 1) * p - 1;
    case ValueRule::OffsetTwo:
        return k * p + 2;
    case ValueRule::CellStart:
        return k * p;
    case ValueRule::Consecutive:
        return k;
    }
    return k;
}

// The caller must first check that LastPosition is below the trace length, because nothing here
// checks bounds. Only MeanOfPairOrEndOfCell with two points per cell averages two values.
float ValueAt(ValueRule rule, const float* trace, uint64_t k, uint64_t p) {
    if (rule == ValueRule::MeanOfPairOrEndOfCell && p == 2) {
        return (trace[2 * k] + trace[2 * k + 1]) / 2.0F;
    }
    return trace[LastPosition(rule, k, p)];
}

// The set-up's probe-cell map as the pattern routines read it: no map is a map with no cell.
std::span<const uint8_t> MapCells(const std::shared_ptr<const std::vector<uint8_t>>& map) {
    // The span views the vector owned by the shared pointer, so the pointer must outlive it.
    // PatternRun keeps both for that reason.
    return map != nullptr ? std::span<const uint8_t>(*map) : std::span<const uint8_t>{};
}

// The cells marked exactly 1, at least one: the first progress step divides by it.
uint32_t ActiveCellTotal(std::span<const uint8_t> cells) {
    // Only bytes equal to 1 count, so a map of {1, 2, 0, 1} gives 2 and an empty or all-zero map
    // gives 1.
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::count(cells.begin(), cells.end(), 1)));
}

// The analyser's chunk figures at the set-up's RBW: at least one cell per sweep and one point per
// cell, else the routine cannot read its trace.
} // namespace

struct CDeviceManager::ChunkFigures {
    float rbw = 0.0F;
    int32_t cellsPerSweep = 0;
    int32_t pointsPerCell = 0;

    // Read also records the RBW, which later waits use. It runs as BeginPattern's fit check, so
    // figures below 1 clear the read-ok flag.
    bool Read(CSpectrumAnalyzer& analyzer, const SetupScan& setup) {
        rbw = setup.GetRBW();
        cellsPerSweep = analyzer.GetCellsPerSweep(rbw);
        pointsPerCell = analyzer.GetPointsPerCell();
        return cellsPerSweep >= 1 && pointsPerCell >= 1;
    }
};

// ChunkPlan drives one ScanCellChunks run. `perChunk` cells are taken from each sweep's trace, and
// `switchArgument` goes to every FullSwitchAndTrigger call. Without `endOnActive`, the run walks
// on to the last cell even after every active cell is read. `firstProgressTotal` is used only by
// the opening Progress call.
struct CDeviceManager::ChunkPlan {
    std::span<const uint8_t> map;
    bool exactlyOne = false; // only map bytes of exactly 1 are active
    uint32_t perChunk = 1;
    int32_t switchArgument = 0;
    milliseconds beforeRead{0};
    bool retrigger = false; // a triggered sweep and the RBW wait before each chunk
    bool endOnActive = true;
    bool firstProgress = true;
    uint32_t firstProgressTotal = 1;
    ValueRule rule = ValueRule::Consecutive;
    uint32_t pointsPerCell = 1;
    float rbw = 0.0F;

    // What the chunked routines over the probe-cell map share: only cells marked exactly 1 are
    // measured, `perChunk` of them per sweep with `pointsPerCell` trace points each, and the first
    // progress step counts all of them.
    static ChunkPlan ForActiveCells(std::span<const uint8_t> cells, int32_t perChunk, int32_t pointsPerCell) {
        ChunkPlan plan;
        plan.map = cells;
        plan.exactlyOne = true;
        plan.perChunk = static_cast<uint32_t>(perChunk);
        plan.pointsPerCell = static_cast<uint32_t>(pointsPerCell);
        plan.firstProgressTotal = ActiveCellTotal(cells);
        return plan;
    }
};

// PatternRun holds the device lock for the whole routine. The grid is optional because it can only
// be built once the set-up is known. `cells` may be pointed at another vector by a fit check, and
// that vector must then outlive the run.
struct CDeviceManager::PatternRun {
    DeviceLockHold lock;
    const SetupScan* setup = nullptr;
    std::optional<ScanGrid> grid;
    std::shared_ptr<const std::vector<uint8_t>> map;
    std::span<const uint8_t> cells;
};

// The steps run in a fixed order: lock, set-up check, grid and map, fit check, then OpenPattern.
// The fit check runs before anything is sent to the scanner, and it may replace run.cells, which
// OpenPattern then turns into the stored pattern.
template <class Fits> bool CDeviceManager::BeginPattern(PatternRun& run, bool needScanner, Fits fits) {
    run.lock = LockDevices();
    run.setup = SetupForSpatialRoutine(needScanner);
    if (run.setup == nullptr) {
        return false;
    }
    run.grid.emplace(*run.setup);
    run.map = run.setup->GetProbeCellMap();
    run.cells = MapCells(run.map);
    if (!fits(*run.setup, *run.grid)) {
        SetReadOk(0);
        return false;
    }
    return OpenPattern(*run.grid, run.cells);
}

// A missing set-up or analyser clears read-ok and gives null. So does a missing scanner, when one
// is required.
const SetupScan* CDeviceManager::SetupForSpatialRoutine(bool needScanner) {
    const SetupScan* setup = m_acquisitionSetup.load();
    if (setup == nullptr || m_analyzer == nullptr || (needScanner && m_scanner == nullptr)) {
        SetReadOk(0);
        return nullptr;
    }
    return setup;
}

// This sends the scanner the probe height, the pattern bitmap built from the map and each cell's
// height from the grid. It then zeroes m_cells to the grid's size. That size is the cell count
// ScanCellChunks walks.
bool CDeviceManager::OpenPattern(const ScanGrid& grid, std::span<const uint8_t> map) {
    if (m_scanner == nullptr) {
        SetScannerReady(0);
        return false;
    }
    ApplyProbeHeight();
    BuildPatternBitmap(grid.Rows(), grid.Columns(), map, m_pattern);
    m_scanner->StorePatternData(m_pattern);
    m_cellHeights.resize(grid.CellCount());
    for (uint32_t cell = 0; cell < grid.CellCount(); ++cell) {
        m_cellHeights[cell] = grid.Height(cell);
    }
    m_scanner->SetCellHeightTable(m_cellHeights);
    m_cells.assign(grid.CellCount(), 0.0F);
    return true;
}

// Each loop pass is one sweep. The first switch starts at cell 0 with `first` set, and later
// switches start at the cursor. From each trace, up to `perChunk` active cells are read at
// positions k = 0, 1, …. Active cells 0, 2, 3 and 5 with perChunk 2 give: sweep one reads cells 0
// and 2, leaving the cursor at 3, and sweep two reads cells 3 and 5, leaving the cursor at 6.
bool CDeviceManager::ScanCellChunks(RunScan* runner, const ChunkPlan& plan) {
    const auto cells = static_cast<uint32_t>(m_cells.size());
    const auto isActive = [&](uint32_t cell) {
        const uint8_t byte = cell < plan.map.size() ? plan.map[cell] : 0;
        return plan.exactlyOne ? byte == 1 : byte != 0;
    };
    uint32_t active = 0;
    for (uint32_t cell = 0; cell < cells; ++cell) {
        active += isActive(cell) ? 1 : 0;
    }
    if (plan.firstProgress) {
        Progress(runner, plan.firstProgressTotal, 0);
    }
    uint32_t cursor = 0;
    uint32_t taken = 0;
    bool first = true;
    for (;;) {
        if (plan.retrigger) {
            m_analyzer->TriggeredSweep();
            m_analyzer->WaitForRbw(plan.rbw);
        }
        if (!m_scanner->FullSwitchAndTrigger(first ? 0 : static_cast<int32_t>(cursor), plan.switchArgument,
                                             first)) {
            SetScannerReady(0);
            return false;
        }
        first = false;
        if (plan.beforeRead.count() > 0) {
            Pause(plan.beforeRead);
        }
        const float* trace = m_analyzer->QueryScan();
        if (trace == nullptr || !m_analyzer->IsQueryValid()) {
            SetReadOk(0);
            return false;
        }
        // A negative point count is treated as 0, so every read against it fails the bounds check.
        const auto count = static_cast<uint64_t>(std::max(m_analyzer->GetSweepPointCount(), 0));
        uint64_t k = 0;
        uint32_t cell = cursor;
        for (; cell < cells; ++cell) {
            if (!isActive(cell)) {
                continue;
            }
            // A short trace fails the whole run and clears read-ok. Cells already read in earlier
            // chunks keep their values in m_cells.
            if (LastPosition(plan.rule, k, plan.pointsPerCell) >= count) {
                SetReadOk(0);
                return false;
            }
            m_cells[cell] = ValueAt(plan.rule, trace, k, plan.pointsPerCell);
            ++k;
            ++taken;
            if (k == plan.perChunk) {
                ++cell;
                break;
            }
        }
        cursor = cell;
        Progress(runner, active, taken);
        // With `endOnActive` and no active cells, the loop still makes one sweep before ending.
        if (cursor >= cells || (plan.endOnActive && taken >= active)) {
            break;
        }
    }
    return FinishCells();
}

// No scanner is required at the set-up check, but OpenPattern still fails without one. The
// remaining plan fields are filled in by each caller after this returns.
bool CDeviceManager::BeginChunkPattern(PatternRun& run, ChunkFigures& figures, ChunkPlan& plan) {
    if (!BeginPattern(run, false, [&](const SetupScan& setup, const ScanGrid&) {
            return figures.Read(*m_analyzer, setup);
        })) {
        return false;
    }
    plan = ChunkPlan::ForActiveCells(run.cells, figures.cellsPerSweep, figures.pointsPerCell);
    return true;
}

// If either the continuous-mode setting or the trigger fails, the analyser-ready flag is cleared.
bool CDeviceManager::StartContinuousSweep() {
    if (!m_analyzer->SetContinuousSweep(true) || !TriggerSweep()) {
        SetAnalyzerReady(0);
        return false;
    }
    return true;
}

// The start-switch argument is RBW value A plus buckets divided by `pointsDivisor`, using integer
// division. For example, value A 5, 1000 buckets and divisor 2 give 505.
bool CDeviceManager::BeginSwitchedSweep(PatternRun& run, milliseconds settle, int32_t pointsDivisor) {
    if (!BeginPattern(run, false, [](const SetupScan&, const ScanGrid&) { return true; }) ||
        !TriggerSweep()) {
        return false;
    }
    Pause(settle);
    const auto points = static_cast<int32_t>(run.setup->GetNumberOfFrequencyBuckets());
    if (!m_scanner->StartingSwitch(m_analyzer->GetRbwValueA(run.setup->GetRBW()) + points / pointsDivisor)) {
        SetScannerReady(0);
        return false;
    }
    return true;
}

// One trigger and one switch cover the whole pattern. Cell i is read at the last point of its
// p-point stretch, (i + 1) × p − 1, so the trace must hold CellCount × p points. The switch
// argument adds (buckets − 1) / p, so 1001 buckets with p = 4 add 250.
bool CDeviceManager::ScanAllCellsOneSweep() {
    PatternRun run;
    int32_t p = 0;
    if (!BeginPattern(run, false,
                      [&](const SetupScan&, const ScanGrid&) {
                          p = m_analyzer->GetPointsPerCell();
                          return p >= 1;
                      }) ||
        !TriggerSweep()) {
        return false;
    }
    const SetupScan* setup = run.setup;
    const ScanGrid& grid = *run.grid;
    Pause(kOneSweepTriggerSettle);
    const int64_t points = setup->GetNumberOfFrequencyBuckets();
    const auto argument = static_cast<int32_t>(m_analyzer->GetRbwValueA(setup->GetRBW()) + (points - 1) / p);
    if (!m_scanner->StartingSwitch(argument)) {
        SetScannerReady(0);
        return false;
    }
    Pause(kOneSweepSwitchSettle);
    const float* trace = ReadTraceHolding(static_cast<uint64_t>(grid.CellCount()) * static_cast<uint64_t>(p));
    if (trace == nullptr) {
        return false;
    }
    for (uint32_t cell = 0; cell < grid.CellCount(); ++cell) {
        m_cells[cell] = trace[(static_cast<size_t>(cell) + 1) * static_cast<size_t>(p) - 1];
    }
    return FinishCells();
}

bool CDeviceManager::ScanAllCellsEverySecondPoint() {
    PatternRun run;
    if (!BeginSwitchedSweep(run, kTriggerSettle, 2)) {
        return false;
    }
    const ScanGrid& grid = *run.grid;
    // The highest position read is 2(n − 1), so n cells need 2n − 1 points, and zero cells need
    // none.
    const uint64_t needed = grid.CellCount() == 0 ? 0 : 2 * static_cast<uint64_t>(grid.CellCount()) - 1;
    const float* trace = ReadTraceHolding(needed);
    if (trace == nullptr) {
        return false;
    }
    for (uint32_t cell = 0; cell < grid.CellCount(); ++cell) {
        m_cells[cell] = trace[2 * static_cast<size_t>(cell)];
    }
    return FinishCells();
}

// Unlike the other routines, this copies the trace into the trace buffer through StoreResult
// instead of filling m_cells. It also returns without calling FinishCells.
bool CDeviceManager::ScanAllCellsInline() {
    PatternRun run;
    if (!BeginSwitchedSweep(run, kInlineSettle, 1)) {
        return false;
    }
    const ScanGrid& grid = *run.grid;
    const float* trace = ReadTraceHolding(grid.CellCount());
    if (trace == nullptr) {
        return false;
    }
    if (!StoreResult(trace, static_cast<int32_t>(grid.CellCount()))) {
        SetReadOk(0);
        return false;
    }
    return true;
}

bool CDeviceManager::ScanCellChunksContinuous(RunScan* runner) {
    PatternRun run;
    ChunkFigures figures;
    ChunkPlan plan;
    if (!BeginChunkPattern(run, figures, plan) || !StartContinuousSweep()) {
        return false;
    }
    // The RBW wait happens once, before the first chunk. Each cell is then read at the end of its
    // stretch.
    m_analyzer->WaitForRbw(figures.rbw);
    plan.switchArgument = figures.cellsPerSweep + 10;
    plan.beforeRead = kBeforeChunkRead;
    plan.rule = ValueRule::EndOfCell;
    return ScanCellChunks(runner, plan);
}

bool CDeviceManager::ScanCellChunksRetriggered(RunScan* runner) {
    PatternRun run;
    ChunkFigures figures;
    ChunkPlan plan;
    if (!BeginChunkPattern(run, figures, plan)) {
        return false;
    }
    // Every chunk re-triggers and waits for the RBW. With two points per cell, the k-th cell is
    // read at position 2k.
    plan.switchArgument = m_analyzer->GetRbwValueA(figures.rbw) + figures.cellsPerSweep;
    plan.retrigger = true;
    plan.rule = ValueRule::EvenOrEndOfCell;
    plan.rbw = figures.rbw;
    return ScanCellChunks(runner, plan);
}

bool CDeviceManager::ScanCellChunksSettled(RunScan* runner) {
    PatternRun run;
    int64_t s = 0;
    int32_t p = 0;
    // The chunk size here is the bucket count, not the analyser's cells-per-sweep figure. The
    // upper limit keeps s + 10 within int32 for the switch argument.
    if (!BeginPattern(run, false, [&](const SetupScan& setup, const ScanGrid&) {
            s = static_cast<int64_t>(setup.GetNumberOfFrequencyBuckets());
            p = m_analyzer->GetPointsPerCell();
            return s >= 1 && s <= INT32_MAX - 10 && p >= 1;
        })) {
        return false;
    }
    if (!StartContinuousSweep()) {
        return false;
    }
    Pause(kSettledTriggerSettle);
    ChunkPlan plan = ChunkPlan::ForActiveCells(run.cells, static_cast<int32_t>(s), p);
    plan.switchArgument = static_cast<int32_t>(s + 10);
    plan.beforeRead = kBeforeChunkRead;
    plan.rule = ValueRule::MeanOfPairOrEndOfCell;
    return ScanCellChunks(runner, plan);
}

bool CDeviceManager::ScanCellChunksOffset(RunScan* runner) {
    PatternRun run;
    ChunkFigures figures;
    ChunkPlan plan;
    if (!BeginChunkPattern(run, figures, plan)) {
        return false;
    }
    // Progress zero is reported here, before the trigger, so `firstProgress` is turned off to keep
    // ScanCellChunks from reporting it twice.
    Progress(runner, plan.firstProgressTotal, 0);
    if (!TriggerSweep()) {
        return false;
    }
    m_analyzer->WaitForRbw(figures.rbw);
    plan.switchArgument = figures.cellsPerSweep + 20;
    plan.beforeRead = kBeforeChunkRead;
    plan.firstProgress = false;
    // For example, an RBW of 0.003 reads each cell at k × p + 2, while 0.01 reads at k × p.
    plan.rule = figures.rbw < kOffsetRbw ? ValueRule::OffsetTwo : ValueRule::CellStart;
    return ScanCellChunks(runner, plan);
}

bool CDeviceManager::ScanTwoHalves(RunScan* runner) {
    PatternRun run;
    // Two reads of 631 values cover at most 1262 cells.
    if (!BeginPattern(run, false, [](const SetupScan&, const ScanGrid& grid) {
            return grid.CellCount() <= 2 * kHalfGridCells;
        })) {
        return false;
    }
    const SetupScan* setup = run.setup;
    const ScanGrid& grid = *run.grid;
    const int32_t argument = m_analyzer->GetRbwValueA(setup->GetRBW()) +
                             static_cast<int32_t>(setup->GetNumberOfFrequencyBuckets());
    // Each half triggers its own sweep and reports progress 0, 1 and then 2 of 2. A full half's
    // worth of values is always requested, but only cells below the grid's count are copied. A
    // 900-cell grid takes 631 values from the first half and 269 from the second.
    for (uint32_t half = 0; half < 2; ++half) {
        if (!TriggerSweep()) {
            return false;
        }
        Progress(runner, 2, half);
        Pause(kTriggerSettle);
        const bool switched = half == 0 ? m_scanner->PartialSwitchAndTrigger(0, 630, argument, true)
                                        : m_scanner->PartialSwitchAndTrigger(631, 1261, argument, false);
        if (!switched) {
            SetScannerReady(0);
            return false;
        }
        const float* values = m_analyzer->ReadTraceDataCount(static_cast<int32_t>(kHalfGridCells));
        if (values == nullptr || !m_analyzer->IsQueryValid()) {
            SetReadOk(0);
            return false;
        }
        const uint32_t first = half * kHalfGridCells;
        for (uint32_t cell = first; cell < grid.CellCount() && cell < first + kHalfGridCells; ++cell) {
            m_cells[cell] = values[cell - first];
        }
    }
    Progress(runner, 2, 2);
    return FinishCells();
}

bool CDeviceManager::ScanMultipleGatedSweep(RunScan* runner, uint16_t frequencyIndex,
                                            uint16_t frequencyCount) {
    PatternRun run;
    int32_t g = 0;
    // Fewer cells per sweep than active probes: every cell of the grid is measured. The map stays
    // the set-up's; the grid's own all-active map stands in for it here.
    std::vector<uint8_t> allActive;
    // The step words and switch mode are sent inside the fit check, before OpenPattern stores the
    // pattern. allActive lives in this frame, so run.cells stays valid through the scan below.
    if (!BeginPattern(run, true,
                      [&](const SetupScan& setup, const ScanGrid& grid) {
                          g = m_analyzer->GetCellsPerSweep(setup.GetRBW());
                          if (g < 1) {
                              return false;
                          }
                          if (g < m_analyzer->GetActiveProbeCellCount()) {
                              allActive.assign(grid.CellCount(), 1);
                              run.cells = allActive;
                          }
                          m_scanner->SetStepWords(frequencyIndex, frequencyCount);
                          m_scanner->SetSwitchMode(GetSwitchModeValue());
                          return true;
                      }) ||
        !TriggerSweep()) {
        return false;
    }
    const ScanGrid& grid = *run.grid;
    const std::span<const uint8_t> cells = run.cells;
    Pause(kMultipleGatedTriggerSettle);
    uint32_t active = 0;
    for (uint32_t cell = 0; cell < grid.CellCount() && cell < cells.size(); ++cell) {
        active += cells[cell] != 0 ? 1 : 0;
    }
    const auto perChunk = static_cast<uint32_t>(g);
    // This plan counts any nonzero map byte as active, because `exactlyOne` stays false. It walks
    // every cell, because `endOnActive` is off. The first progress total is the number of sweeps
    // rounded up: 10 active cells in a 10-cell grid with g = 4 give 2 + 1 = 3.
    ChunkPlan plan;
    plan.map = cells;
    plan.perChunk = perChunk;
    plan.switchArgument = g;
    plan.beforeRead = kBeforeChunkRead;
    plan.endOnActive = false;
    plan.firstProgressTotal = grid.CellCount() % perChunk == 0 ? active / perChunk : active / perChunk + 1;
    plan.rule = ValueRule::Consecutive;
    return ScanCellChunks(runner, plan);
}

bool CDeviceManager::ScanProbeGroupsFast(uint16_t frequencyIndex, uint16_t frequencyCount) {
    return ScanProbeGroups(true, frequencyIndex, frequencyCount);
}

bool CDeviceManager::ScanProbeGroupsPaced() {
    return ScanProbeGroups(false, 0, 0);
}

// The grid is walked in row-major order, gathering up to g active cells per group as (row, column)
// byte pairs. Each group is stored as the pattern, triggered and read. If any slot repeats the
// previous group's value, the group is retried, up to kMaxStaleGroupRepeats times. A stop request
// is checked before each group.
bool CDeviceManager::ScanProbeGroups(bool fast, uint16_t frequencyIndex, uint16_t frequencyCount) {
    const auto lock = LockDevices();
    const SetupScan* setup = SetupForSpatialRoutine(true);
    if (setup == nullptr) {
        return false;
    }
    const ScanGrid grid(*setup);
    const float rbw = setup->GetRBW();
    const int32_t g = m_analyzer->GetCellsPerSweep(rbw);
    // A row or column above 254 could not be told apart from the filler byte 255.
    if (g < 1 || grid.Rows() > kMaxPairIndex || grid.Columns() > kMaxPairIndex) {
        SetReadOk(0);
        return false;
    }
    milliseconds before{45};
    milliseconds after{15};
    if (!fast) {
        // These comparisons are exact float equality, so only RBWs exactly equal to these literals
        // get the longer pauses. Every other RBW gets 45 and 200.
        before = rbw == 0.001F ? milliseconds(5000) : rbw == 0.003F ? milliseconds(1500) : milliseconds(45);
        after = rbw == 0.001F ? milliseconds(1000) : rbw == 0.003F ? milliseconds(300) : milliseconds(200);
    }
    if (!TriggerSweep()) {
        return false;
    }
    const auto groupSize = static_cast<size_t>(g);
    std::vector<float> previous(groupSize, 0.0F);
    std::vector<float> values;
    values.reserve(groupSize);
    std::vector<uint8_t> pairs(2 * groupSize);
    m_cellHeights.resize(grid.CellCount());
    for (uint32_t cell = 0; cell < grid.CellCount(); ++cell) {
        m_cellHeights[cell] = grid.Height(cell);
    }
    m_cells.assign(grid.CellCount(), 0.0F);
    int32_t row = 0;
    int32_t column = 0;
    // `row` and `column` carry across groups, so each group resumes where the previous one
    // stopped.
    while (!IsStopRequested() && row < grid.Rows()) {
        std::fill(pairs.begin(), pairs.end(), uint8_t{255});
        size_t collected = 0;
        while (collected < groupSize && row < grid.Rows()) {
            if (grid.IsActive(grid.Index(row, column))) {
                pairs[2 * collected] = static_cast<uint8_t>(row);
                pairs[2 * collected + 1] = static_cast<uint8_t>(column);
                ++collected;
            }
            if (++column == grid.Columns()) {
                column = 0;
                ++row;
            }
        }
        if (collected == 0) {
            break;
        }
        for (int attempt = 1;; ++attempt) {
            ApplyProbeHeight();
            m_scanner->StorePatternData(pairs);
            m_scanner->SetCellHeightTable(m_cellHeights);
            if (fast) {
                m_scanner->SetStepWords(frequencyIndex, frequencyCount);
                m_scanner->SetSwitchMode(GetSwitchModeValue());
            }
            Pause(before);
            if (!m_scanner->TriggerAndSwitches()) {
                SetScannerReady(0);
                return false;
            }
            Pause(after);
            if (!StoreAnalyzerTrace()) {
                SetReadOk(0);
                return false;
            }
            const int64_t first = m_analyzer->GetFirstProbeIndex();
            const int64_t step = m_analyzer->GetRbwValueB(rbw);
            values.clear();
            for (size_t j = 0; j < groupSize; ++j) {
                // Slot 0 is read at the first probe index. Paced groups then add j × step to it,
                // while fast groups use j × step alone. With first 3 and step 10, paced reads 3,
                // 13, 23 and fast reads 3, 10, 20. An out-of-range position ends the group's
                // values early.
                const int64_t position = j == 0 ? first : (fast ? 0 : first) + static_cast<int64_t>(j) * step;
                if (position < 0 || position >= static_cast<int64_t>(m_traceLength)) {
                    break;
                }
                values.push_back(m_traceBuffer[static_cast<size_t>(position)]);
            }
            bool stale = false;
            for (size_t j = 0; j < values.size(); ++j) {
                // `previous` starts at zeros, so a first-group value of exactly 0 counts as stale.
                stale = stale || values[j] == previous[j];
            }
            if (!stale) {
                for (size_t j = 0; j < values.size(); ++j) {
                    previous[j] = values[j];
                    const int32_t r = pairs[2 * j];
                    const int32_t c = pairs[2 * j + 1];
                    // Filler slots beyond `collected` still update `previous`, but they write no
                    // cell.
                    if (j < collected && r < grid.Rows() && c < grid.Columns()) {
                        m_cells[grid.Index(r, c)] = values[j];
                    }
                }
                break;
            }
            // A stop ends the run between groups with what was measured so far.
            if (IsStopRequested()) {
                return FinishCells();
            }
            if (attempt >= kMaxStaleGroupRepeats) {
                AddInformationMessage(
                    1, "Probe group scan --- the group kept repeating the previous group's values; "
                       "the frame is not read.");
                SetReadOk(0);
                return false;
            }
        }
    }
    return FinishCells();
}

} // namespace orv

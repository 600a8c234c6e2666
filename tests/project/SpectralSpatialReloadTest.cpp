/*
 * Round-trips a spectral/spatial scan, in both its plain and hand-held kinds, through the
 * file-system project storage and checks that nothing changes. The test feeds a container a grid
 * setup step and three cell steps, then hangs it under a root node with a ScanMediator and writes
 * the node table. It then builds a fresh container in two stages: first from the source's
 * serialized body, which holds the settings, then from the storage's scan data, which holds the
 * cells. The parameter picks the node kind, and so both the record type each cell step carries and
 * the container class.
 */
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QProbeScanPattern.h"
#include "core/TypeIds.h"
#include "platform/fs/AppPaths.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeMediator.h"
#include "project/storage/QFileSystemProjectStorageManager.h"
#include "project/storage/QFileSystemRepositoryManager.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/project/support/NodeFixtures.h"
#include "tests/project/support/StoreTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

// Builds the first transport step of a scan, a setup command with a rows by columns probe grid and
// a 100 to 200 frequency range; the test's SetSetupRange uses the same range.
std::unique_ptr<QTransportContainer> GridStep(uint16_t rows, uint16_t columns) {
    auto* setup = new QSetupScanCommand();
    setup->SetProbeScanPattern(QProbeScanPattern(rows, columns));
    setup->SetFrequencyRange(100.0F, 200.0F);
    auto step = std::make_unique<QTransportContainer>();
    step->SetSetupScanCommand(setup);
    return step;
}

// One cell's spectrum, in the record of the node kind: a spectral/spatial component, or a hand-held
// probe record.
std::unique_ptr<QTransportContainer> CellStep(uint16_t kind, uint16_t row, uint16_t column,
                                              const std::vector<int16_t>& levels) {
    // The point count is levels.size(), and amplitude i is levels[i], so a four-level spectrum
    // gives points 0 to 3.
    auto step = std::make_unique<QTransportContainer>();
    // Hand-held scans carry a QHandHeldProbeScan record and return here; every other kind falls
    // through to a component record whose third cell argument is 0.
    if (kind == kTypeHandHeldProbeScanNode) {
        auto* record = new QHandHeldProbeScan();
        record->SetCell(row, column);
        record->SetHeader(0, 0, 0);
        record->SetPointCount(static_cast<uint32_t>(levels.size()));
        for (uint32_t i = 0; i < levels.size(); ++i) {
            record->SetAmplitude(i, levels[i]);
        }
        step->SetHandHeldProbeScan(record);
        return step;
    }
    auto* component = new QSpectralSpatialScanComponent();
    component->SetCell(row, column, 0);
    component->SetHeader(0, 0, 0);
    component->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        component->SetAmplitude(i, levels[i]);
    }
    step->SetSpectralSpatialScanComponent(component);
    return step;
}

// A mediator over a node of its own whose store and load are the spectral/spatial ones.
class ScanMediator : public QNodeMediator {
public:
    // Ties the node to this mediator in both directions: the node gets the same id and a
    // back-pointer to this object.
    ScanMediator(uint32_t id, uint16_t type, std::unique_ptr<QScanContainer> container)
        : m_id(id), m_node(type, std::move(container)) {
        m_node.SetID(id);
        m_node.SetMediator(this);
    }
    // Clears the node's back-pointer before m_node, a member, is destroyed after this body runs.
    ~ScanMediator() override { m_node.SetMediator(nullptr); }

    QNode* GetNode() override { return &m_node; }
    uint32_t GetNodeID() override { return m_id; }
    QScanContainer* LockScanContainer() override { return m_node.LockScanContainer(); }
    void UnlockScanContainer() override { m_node.UnlockScanContainer(); }
    // Only the two spectral/spatial node kinds store cell data, so the project-node root in the
    // test writes no scan file.
    void StoreScanData(QProjectStorageManager& storage) override {
        if (m_node.GetTypeID() == kTypeSpectralSpatialScanNode ||
            m_node.GetTypeID() == kTypeHandHeldProbeScanNode) {
            storage.StoreSpectralSpatialScanData(*this);
        }
    }
    void Detach() override {}
    bool IsScanning() override { return false; }
    bool IsBusy() override { return false; }
    bool HasScanData() override { return false; }
    // Reports 4 bytes because WriteData writes exactly one U32 and ReadData reads one back, so the
    // node-table stream stays aligned.
    uint32_t GetDataSize() override { return 4; }
    void WriteData(QDataWriter& writer) override { writer.WriteU32(0); }
    void ReadData(QDataReader& reader) override { reader.ReadU32(); }
    uint16_t GetNodeTypeId() const override { return m_node.GetTypeID(); }
    bool GetCompensationSettings(QScanCompensationSettings& /*out*/) const override { return false; }
    int GetSpatialDisplayUnit() const override { return 0; }
    int GetSpectralDisplayUnit() const override { return 0; }

    // A reference dynamic_cast throws std::bad_cast if the node holds any other container type;
    // both containers MakeContainer returns pass.
    QSpectralSpatialScanContainer& Container() {
        return dynamic_cast<QSpectralSpatialScanContainer&>(*m_node.GetScanContainer());
    }

private:
    uint32_t m_id;
    nodefix::FixtureNode m_node;
};

// Serializes in two passes: a counting writer first measures the body, then a buffer of exactly
// that many bytes is filled by a second WriteBody.
std::vector<uint8_t> BodyOf(const QSerializable& object) {
    QCharCounterDataWriter counter;
    object.WriteBody(counter);
    std::vector<uint8_t> bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), counter.m_count);
    object.WriteBody(writer);
    return bytes;
}

// Parameterised by node type id; each instance gets a new scratch folder, repository and project
// storage.
class SpectralSpatialReload : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        fs::create_directories(m_scratch.Path("process-temp"));
        // Points process temp files into the scratch folder; TearDown sets the override back to an
        // empty path.
        SetProcessTempFolderOverride(m_scratch.Path("process-temp"));
        auto manager = m_repository.OpenProjectByPath(m_scratch.Path("Data/Board/Board"));
        // The repository hands back a generic manager, and the test needs the file-system one for
        // SetNextNodeId, WriteNodeTable and the scan-data calls; the assertion stops the test if
        // the cast fails.
        m_storage.reset(dynamic_cast<QFileSystemProjectStorageManager*>(manager.release()));
        ASSERT_NE(m_storage, nullptr);
    }
    void TearDown() override { SetProcessTempFolderOverride(""); }

    // The hand-held kind needs its own container class; the spectral/spatial kind uses the base
    // class.
    std::unique_ptr<QSpectralSpatialScanContainer> MakeContainer() const {
        if (GetParam() == kTypeHandHeldProbeScanNode) {
            return std::make_unique<QHandHeldProbeScanContainer>();
        }
        return std::make_unique<QSpectralSpatialScanContainer>();
    }

    storetest::ScratchFolder m_scratch;
    std::shared_ptr<storetest::FakeStorageManagerFactory> m_factory =
        std::make_shared<storetest::FakeStorageManagerFactory>();
    // Members are initialised in declaration order, so m_scratch and m_factory already exist when
    // the repository is built from them.
    QFileSystemRepositoryManager m_repository{m_scratch.Path(), m_factory};
    std::unique_ptr<QFileSystemProjectStorageManager> m_storage;
};

TEST_P(SpectralSpatialReload, StoreThenLoadGivesTheSamePeakMapAndCellSpectrum) {
    auto made = MakeContainer();
    made->SetSetupRange(100.0F, 200.0F);
    made->TakeTransportContainer(GridStep(2, 3), false, nullptr, false);
    // Cell (0,2) peaks at 12, and that value appears twice in its spectrum.
    made->TakeTransportContainer(CellStep(GetParam(), 0, 2, {7, 12, 12, 3}), false, nullptr, false);
    // All of this cell's levels are negative, so its expected peak is the least negative one, -20.
    made->TakeTransportContainer(CellStep(GetParam(), 1, 0, {-40, -45, -20, -50}), false, nullptr, false);
    // The highest level here is the last one, 30, which the test later checks as the peak at
    // (1,1).
    made->TakeTransportContainer(CellStep(GetParam(), 1, 1, {15, 2, 1, 30}), false, nullptr, false);
    ScanMediator source(2, GetParam(), std::move(made));
    // The root is a project node, so its StoreScanData writes nothing.
    ScanMediator root(1, kTypeProjectNode, std::make_unique<QSpectralSpatialScanContainer>());
    // Ids 1 and 2 are taken by the root and the source, so the next free id is 3.
    m_storage->SetNextNodeId(3);
    // Each pair is a node and its parent, and the root is its own parent. The reload below can
    // only find cells if writing the table stored the source's scan data.
    ASSERT_TRUE(m_storage->WriteNodeTable({{&root, &root}, {&source, &root}}));

    // The node's body brings the settings back; its scan file the cells.
    auto restored = MakeContainer();
    {
        const std::vector<uint8_t> body = BodyOf(source.Container());
        QCharArrayDataReader reader(body.data(), static_cast<uint32_t>(body.size()));
        restored->ReadBody(reader);
    }
    // Same id and kind as the source, so the storage looks up the scan data written for node 2.
    ScanMediator reloaded(2, GetParam(), std::move(restored));
    m_storage->LoadSpectralSpatialScanData(reloaded);

    QSpectralSpatialScanContainer& before = source.Container();
    QSpectralSpatialScanContainer& after = reloaded.Container();
    ASSERT_TRUE(after.HasScanData());
    const QSSSpatialSnapshot& expected = before.GetPeakMap();
    const QSSSpatialSnapshot& peaks = after.GetPeakMap();
    // The grid size comes back from the restored setup: 2 rows by 3 columns.
    ASSERT_EQ(peaks.GetRowCount(), 2U);
    ASSERT_EQ(peaks.GetColumnCount(), 3U);
    for (uint16_t r = 0; r < 2; ++r) {
        for (uint16_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(::testing::Message() << r << "," << c);
            EXPECT_EQ(peaks.GetRawAmplitude(r, c), expected.GetRawAmplitude(r, c));
            EXPECT_EQ(peaks.GetFrequency(r, c), expected.GetFrequency(r, c));
        }
    }
    EXPECT_EQ(peaks.GetRawAmplitude(1, 1), 30);
    // Cell (0,0) was never sent, so it has no peak.
    EXPECT_EQ(peaks.GetRawAmplitude(0, 0), QSSSpatialSnapshot::kNoValue);
    // Cells arrived in row-major order here, so the cell spectrum is the same too.
    ASSERT_EQ(after.GetCellSpectrum().GetPointCount(), 4U);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(after.GetCellSpectrum().GetRawAmplitude(i), before.GetCellSpectrum().GetRawAmplitude(i));
    }
    // After a load the spatial view is the peak map itself, and the container is not marked as
    // changed.
    EXPECT_EQ(after.GetSpatialScan(), &after.GetPeakMap());
    EXPECT_FALSE(after.IsUpdated());
}

// Runs every test of the suite once for each node kind.
INSTANTIATE_TEST_SUITE_P(Kinds, SpectralSpatialReload,
                         ::testing::Values(kTypeSpectralSpatialScanNode, kTypeHandHeldProbeScanNode));

} // namespace
} // namespace orv

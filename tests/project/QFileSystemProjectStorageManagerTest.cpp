/*
 * Tests the file-system project storage manager against real files in a scratch folder: node ids
 * and the committed bound, the exact bytes of the node table, node files and scan files, a commit
 * that fails half-way, cell and cable scan files, FIFOs in place of stored files, save-as, the
 * factory, cleanup after killed saves, and read-only project files. Expected file images are built
 * from the same objects by serializing them with a counting writer and then an array writer. Each
 * node goes through a TestMediator, which sends StoreScanData to the storage operation of the
 * node's kind and counts every container lock and unlock, so each test can check that the storage
 * released what it took. Before each test the fixture points the process temp folder into the
 * scratch folder and opens the project "Board A".
 */
#include "project/storage/QFileSystemProjectStorageManager.h"

#include "core/ByteCodec.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/QProbeScanPattern.h"
#include "core/TypeIds.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/AtomicFileWriter.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeMediator.h"
#include "project/storage/FolderTree.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QFileSystemRepositoryManager.h"
#include "scandata/containers/QCableScanContainer.h"
#include "scandata/containers/QCurrentClampModuleContainer.h"
#include "scandata/containers/QDummyScanContainer.h"
#include "scandata/containers/QSpectralScanContainer.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/project/support/NodeFixtures.h"
#include "tests/project/support/StoreTestSupport.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using storetest::FakeStorageManagerFactory;
using storetest::ReadBytes;
using storetest::ScratchFolder;
using storetest::Snapshot;
using storetest::WriteBytes;
using Bytes = std::vector<uint8_t>;

// Every stored file starts with these four bytes, as the check over the whole saved copy below
// shows; a scan file made of this header alone holds no scan bytes.
const Bytes kHeader{0x0B, 0x00, 0x00, 0x00};

// Serializes twice: the counting writer measures the size, and the array writer then fills a
// buffer of exactly that size, so the result is the byte image of the object as a serializer
// writes it.
Bytes FrameOf(const QSerializable& object) {
    QCharCounterDataWriter counter;
    object.Serialize(counter);
    Bytes bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), counter.m_count);
    object.Serialize(writer);
    return bytes;
}

// Uses the same two passes as FrameOf, but covers only the cable scans part of the container,
// which is what the cable scan file holds after its header.
Bytes CableScansOf(const QCableScanContainer& container) {
    QCharCounterDataWriter counter;
    container.WriteCableScans(counter);
    Bytes bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), counter.m_count);
    container.WriteCableScans(writer);
    return bytes;
}

// Concatenates the parts in order; an empty list gives an empty vector.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Lays out each value as four little-endian bytes, relying on PutLE moving the cursor past each
// value; for example {4, 10} gives 04 00 00 00 0A 00 00 00.
Bytes U32s(std::initializer_list<uint32_t> values) {
    Bytes bytes(values.size() * 4);
    uint8_t* cursor = bytes.data();
    for (uint32_t value : values) {
        PutLE(cursor, value);
    }
    return bytes;
}

// Builds one transport step carrying a spectral scan record with one amplitude per level. The
// record is handed over as a raw pointer from new and is not deleted here.
std::unique_ptr<QTransportContainer> SpectrumStep(const std::vector<int16_t>& levels) {
    auto* record = new QSpectralScan();
    record->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        record->SetAmplitude(i, levels[i]);
    }
    auto step = std::make_unique<QTransportContainer>();
    step->SetSpectralScan(record);
    return step;
}

// A setup step giving the container a rows by columns probe pattern and a fixed frequency range; a
// spatial container takes this before any cell.
std::unique_ptr<QTransportContainer> GridStep(uint16_t rows, uint16_t columns) {
    auto* setup = new QSetupScanCommand();
    setup->SetProbeScanPattern(QProbeScanPattern(rows, columns));
    setup->SetFrequencyRange(100.0F, 200.0F);
    auto step = std::make_unique<QTransportContainer>();
    step->SetSetupScanCommand(setup);
    return step;
}

// A step carrying a single cell of a spatial scan at (row, column), with one amplitude per level.
std::unique_ptr<QTransportContainer> CellStep(uint16_t row, uint16_t column,
                                              const std::vector<int16_t>& levels) {
    auto* component = new QSpectralSpatialScanComponent();
    component->SetCell(row, column, 0);
    component->SetHeader(0, 0, 0);
    component->SetPointCount(static_cast<uint32_t>(levels.size()));
    for (uint32_t i = 0; i < levels.size(); ++i) {
        component->SetAmplitude(i, levels[i]);
    }
    auto step = std::make_unique<QTransportContainer>();
    step->SetSpectralSpatialScanComponent(component);
    return step;
}

// A spectral container filled by one step, so it holds scan data that no save has written yet.
std::unique_ptr<QSpectralScanContainer> Spectral(const std::vector<int16_t>& levels) {
    auto container = std::make_unique<QSpectralScanContainer>();
    container->TakeTransportContainer(SpectrumStep(levels), false, nullptr, false);
    return container;
}

// A 2 x 2 grid with the cells (0,0) and (1,1) filled.
std::unique_ptr<QSpectralSpatialScanContainer> Cells(int16_t base) {
    // The grid comes first so the cells have a pattern to land in. Cells(70) puts {70, 2, 3} at
    // (0,0) and {-1, 70, -3} at (1,1), which is what the expected cell file below spells out.
    auto container = std::make_unique<QSpectralSpatialScanContainer>();
    container->TakeTransportContainer(GridStep(2, 2), false, nullptr, false);
    container->TakeTransportContainer(CellStep(0, 0, {base, 2, 3}), false, nullptr, false);
    container->TakeTransportContainer(CellStep(1, 1, {-1, base, -3}), false, nullptr, false);
    return container;
}

// A mediator over a node of its own; its store runs the storage operation of the node's kind, and
// it counts the container locks taken and released.
class TestMediator : public QNodeMediator {
public:
    // The node gets its id and a pointer back to this mediator, so storage calls made through the
    // node reach the counting lock methods.
    TestMediator(uint32_t id, uint16_t type, std::unique_ptr<QScanContainer> container)
        : m_id(id), m_node(type, std::move(container)) {
        m_node.SetID(id);
        m_node.SetMediator(this);
    }
    // Clears the node's pointer before the members are destroyed, because the node outlives this
    // body.
    ~TestMediator() override { m_node.SetMediator(nullptr); }

    QNode* GetNode() override { return &m_node; }
    uint32_t GetNodeID() override { return m_id; }
    // Each lock and unlock is counted before it reaches the node; LocksBalanced compares these two
    // counters.
    QScanContainer* LockScanContainer() override {
        ++m_locks;
        return m_node.LockScanContainer();
    }
    void UnlockScanContainer() override {
        ++m_unlocks;
        m_node.UnlockScanContainer();
    }
    // Locks once now and hands back the counted lock, so the holder's later Unlock and any re-Lock
    // also go through the counters.
    QHeldScanContainer AcquireHeldScanContainer() override { return {LockScanContainer(), &m_countedLock}; }
    // Sends the store to the operation of the node's kind; Preferences, project and any other
    // kinds store no scan data here.
    void StoreScanData(QProjectStorageManager& storage) override {
        switch (m_node.GetTypeID()) {
        case kTypeSpectralScanNode:
            storage.StoreSpectralScanData(*this);
            break;
        case kTypeSpectralSpatialScanNode:
            storage.StoreSpectralSpatialScanData(*this);
            break;
        case kTypeCurrentClampModuleNode:
            storage.StoreCurrentClampScanData(*this);
            break;
        case kTypeCableScanNode:
            storage.StoreCableScanData(*this);
            break;
        default:
            break;
        }
    }
    void Detach() override {}
    bool IsScanning() override { return false; }
    bool IsBusy() override { return false; }
    bool HasScanData() override { return false; }
    // Matches WriteData and ReadData, which move exactly one 32-bit value.
    uint32_t GetDataSize() override { return 4; }
    void WriteData(QDataWriter& writer) override { writer.WriteU32(0); }
    void ReadData(QDataReader& reader) override { reader.ReadU32(); }
    uint16_t GetNodeTypeId() const override { return m_node.GetTypeID(); }
    bool GetCompensationSettings(QScanCompensationSettings& /*out*/) const override { return false; }
    int GetSpatialDisplayUnit() const override { return 0; }
    int GetSpectralDisplayUnit() const override { return 0; }

    // Casts the node's current container to the kind a test expects; a wrong kind throws
    // std::bad_cast through the reference cast.
    template <class Kind> Kind& Container() { return dynamic_cast<Kind&>(*m_node.GetScanContainer()); }
    // Also needs at least one lock, so a storage operation that never locked the container fails
    // the check.
    bool LocksBalanced() const { return m_locks > 0 && m_locks == m_unlocks; }

    int m_locks = 0;
    int m_unlocks = 0;

private:
    // The node's lock as the storage's holder gives it back, counted.
    class CountedLock final : public QLockable {
    public:
        explicit CountedLock(TestMediator& mediator) : m_mediator(mediator) {}
        void Lock() override { m_mediator.LockScanContainer(); }
        void Unlock() override { m_mediator.UnlockScanContainer(); }

    private:
        TestMediator& m_mediator;
    };

    uint32_t m_id;
    nodefix::FixtureNode m_node;
    CountedLock m_countedLock{*this};
};

class StorageManagerTest : public ::testing::Test {
protected:
    // The temp folder override is set before the project is opened, so the manager's temporary
    // files go into the scratch folder from the start; TearDown removes the override.
    void SetUp() override {
        fs::create_directories(m_scratch.Path("process-temp"));
        SetProcessTempFolderOverride(m_scratch.Path("process-temp"));
        m_storage = Open("Board A");
    }
    void TearDown() override { SetProcessTempFolderOverride(""); }

    // The repository opens the project by its file path; if the manager it returns is not a
    // file-system one, the cast gives a null pointer.
    std::unique_ptr<QFileSystemProjectStorageManager> Open(const std::string& name) {
        auto manager = m_repository.OpenProjectByPath(ProjectFile(name));
        return std::unique_ptr<QFileSystemProjectStorageManager>(
            dynamic_cast<QFileSystemProjectStorageManager*>(manager.release()));
    }
    // A project file sits in a folder of the same name, as in Data/Board A/Board A; Saved names a
    // file in that folder's permanent copy.
    std::string ProjectFile(const std::string& name) const {
        return m_scratch.Path("Data/" + name + "/" + name);
    }
    std::string Saved(const std::string& project, const std::string& relative) const {
        return m_scratch.Path("Data/" + project + "/permanent/" + relative);
    }
    static std::string ScanFile(uint32_t id) {
        return "scans/" + QProjectFileStore::FormatStoredID(id) + ".scn";
    }

    // The parent is looked up among all mediators, the new one included, and the last match wins.
    // The tree head passes its own id as parent, so nodes 0 and 1 are their own parents. Pairs are
    // appended in call order, and the node table lists them in that order.
    TestMediator& Add(uint32_t id, uint32_t parent, uint16_t type,
                      std::unique_ptr<QScanContainer> container) {
        m_mediators.push_back(std::make_unique<TestMediator>(id, type, std::move(container)));
        TestMediator* parentMediator = m_mediators.back().get();
        for (const auto& mediator : m_mediators) {
            if (mediator->GetNodeID() == parent) {
                parentMediator = mediator.get();
            }
        }
        m_pairs.push_back({m_mediators.back().get(), parentMediator});
        return *m_mediators.back();
    }
    // The Preferences node (0) and the root (1).
    void AddTreeHead() {
        Add(0, 0, kTypePreferencesNode, std::make_unique<QDummyScanContainer>());
        Add(1, 1, kTypeProjectNode, std::make_unique<QDummyScanContainer>());
    }

    ScratchFolder m_scratch;
    std::shared_ptr<FakeStorageManagerFactory> m_factory = std::make_shared<FakeStorageManagerFactory>();
    QFileSystemRepositoryManager m_repository{m_scratch.Path(), m_factory};
    std::unique_ptr<QFileSystemProjectStorageManager> m_storage;
    std::vector<std::unique_ptr<TestMediator>> m_mediators;
    QNodePairList m_pairs;
};

TEST_F(StorageManagerTest, NodeIdsCountUpAndBoundTheLoads) {
    // Ids start at zero and count up by one per allocation.
    EXPECT_EQ(m_storage->AllocateNodeID(), 0U);
    EXPECT_EQ(m_storage->AllocateNodeID(), 1U);
    EXPECT_EQ(m_storage->AllocateNodeID(), 2U);
    EXPECT_EQ(m_storage->GetProjectName(), "Board A");

    // Only a node whose id, read as a signed number, lies below the committed bound has files in the
    // saved copy.
    struct Case {
        uint32_t committed;
        uint32_t id;
        bool loads;
    };
    // The bound is compared with the id read as signed: 0x80000000 and 0xFFFFFFFF are negative, so
    // they lie below a bound of 0 and load, while 0x7FFFFFFF is a large positive number and does
    // not lie below 5.
    const Case cases[] = {
        {0, 0, false}, {0, 0x80000000U, true}, {0, 0xFFFFFFFFU, true},
        {5, 4, true},  {5, 5, false},          {5, 0x7FFFFFFFU, false},
    };
    QSpectralScan stored;
    stored.SetPointCount(2);
    stored.SetAmplitude(0, 11);
    stored.SetAmplitude(1, 22);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.committed << " / " << c.id);
        // Each case first writes a valid scan file for its id, so a case that does not load shows
        // the effect of the bound and not of a missing file.
        WriteBytes(Saved("Board A", ScanFile(c.id)), Join({kHeader, FrameOf(stored)}));
        TestMediator node(c.id, kTypeSpectralScanNode, std::make_unique<QSpectralScanContainer>());
        m_storage->SetCommittedNodeId(c.committed);
        m_storage->LoadSpectralScanData(node);
        auto& container = node.Container<QSpectralScanContainer>();
        EXPECT_EQ(container.HasScanData(), c.loads);
        EXPECT_EQ(container.GetSpectralScanRecord().GetPointCount(), c.loads ? 2U : 0U);
        EXPECT_EQ(container.IsStale(), true); // a loaded scan is pending until a new scan starts
        EXPECT_FALSE(container.IsUpdated());
        // Even a refused load must lock and unlock the container in equal numbers.
        EXPECT_TRUE(node.LocksBalanced());
    }

    // A committed node without a scan file had no scan data: nothing happens.
    TestMediator absent(3, kTypeSpectralScanNode, std::make_unique<QSpectralScanContainer>());
    // Node 3 lies below the bound of 10 but has no scan file, which counts as a node that had no
    // scan data.
    m_storage->SetCommittedNodeId(10);
    m_storage->LoadSpectralScanData(absent);
    EXPECT_FALSE(absent.Container<QSpectralScanContainer>().HasScanData());
    EXPECT_TRUE(absent.LocksBalanced());
}

TEST_F(StorageManagerTest, NodeTableNodeFilesAndScanFilesAreWrittenByteExact) {
    AddTreeHead();
    TestMediator& spectral = Add(7, 1, kTypeSpectralScanNode, Spectral({-5, 40, 12}));
    Add(9, 7, kTypeSpectralScanNode, std::make_unique<QSpectralScanContainer>()); // no scan data
    m_storage->SetNextNodeId(10);

    // The node table goes to the permanent copy through a commit, and with it go the node files
    // and the scan files of nodes with changed data.
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));

    // The table is the header, the pair count (4), the next node id (10), and then one (id,
    // parent) pair for each node in list order: 0 0, 1 1, 7 1, 9 7.
    EXPECT_EQ(ReadBytes(Saved("Board A", "Board A.lin")),
              Join({kHeader, U32s({4, 10, 0, 0, 1, 1, 7, 1, 9, 7})}));
    // A node file is the header, a 32-bit 1, and then the node's own serialized bytes.
    EXPECT_EQ(ReadBytes(Saved("Board A", "nodes/0000000007.nod")),
              Join({kHeader, U32s({1}), FrameOf(*spectral.GetNode())}));
    const Bytes firstScan =
        Join({kHeader, FrameOf(spectral.Container<QSpectralScanContainer>().GetSpectralScanRecord())});
    EXPECT_EQ(ReadBytes(Saved("Board A", ScanFile(7))), firstScan);
    // Node 9 has no scan data, so it gets no scan file at all.
    EXPECT_FALSE(fs::exists(Saved("Board A", ScanFile(9))));
    // After a successful commit the committed bound equals the next node id, so every node written
    // counts as having saved files.
    EXPECT_EQ(m_storage->GetCommittedNodeId(), 10U);
    EXPECT_FALSE(spectral.Container<QSpectralScanContainer>().IsUpdated());
    EXPECT_TRUE(spectral.LocksBalanced());

    const auto saved = Snapshot(m_scratch.Path("Data/Board A/permanent"));
    EXPECT_EQ(saved.size(), 6U); // the table, four node files, one scan file
    for (const auto& [name, bytes] : saved) {
        ASSERT_GE(bytes.size(), 4U) << name;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), kHeader) << name;
    }

    // Unchanged data is not written again: the saved scan file stays as it is.
    Bytes marked = firstScan;
    marked.push_back(0xEE);
    WriteBytes(Saved("Board A", ScanFile(7)), marked);
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));
    EXPECT_EQ(ReadBytes(Saved("Board A", ScanFile(7))), marked);

    // New data is; a node that left the tree takes its files with it.
    spectral.Container<QSpectralScanContainer>().TakeTransportContainer(SpectrumStep({1, 2, 3}), false,
                                                                        nullptr, false);
    // Dropping the last pair removes node 9 from the tree, so the table now counts 3 pairs and
    // node 9's node file is gone.
    m_pairs.pop_back();
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));
    EXPECT_EQ(ReadBytes(Saved("Board A", ScanFile(7))),
              Join({kHeader, FrameOf(spectral.Container<QSpectralScanContainer>().GetSpectralScanRecord())}));
    EXPECT_FALSE(fs::exists(Saved("Board A", "nodes/0000000009.nod")));
    EXPECT_EQ(ReadBytes(Saved("Board A", "Board A.lin")), Join({kHeader, U32s({3, 10, 0, 0, 1, 1, 7, 1})}));
}

// The commit fails half-way (a folder squats on the name of a scan file in the saved copy): the saved
// copy stays as it was, the working copy keeps every file, and the new data stays marked, so the next
// commit writes every changed scan file.
TEST_F(StorageManagerTest, AFailedCommitKeepsTheWorkingFilesAndTheChangedScansMarked) {
    AddTreeHead();
    TestMediator& first = Add(7, 1, kTypeSpectralScanNode, Spectral({-5, 40, 12}));
    TestMediator& second = Add(8, 1, kTypeSpectralScanNode, Spectral({1, 2}));
    m_storage->SetNextNodeId(10);
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));
    // A successful commit leaves nothing in the working copy.
    EXPECT_TRUE(Snapshot(m_scratch.Path("Data/Board A/temp")).empty());

    for (TestMediator* node : {&first, &second}) {
        node->Container<QSpectralScanContainer>().TakeTransportContainer(SpectrumStep({3, 3, 3}), false,
                                                                         nullptr, false);
    }
    // A folder takes the place of node 8's saved scan file, so the commit breaks while it writes
    // the changed scans.
    fs::remove(Saved("Board A", ScanFile(8)));
    fs::create_directories(Saved("Board A", ScanFile(8)));
    const auto before = Snapshot(m_scratch.Path("Data/Board A/permanent"));
    EXPECT_THROW(m_storage->WriteNodeTable(m_pairs), QStorageLayerException);

    // Nothing in the permanent copy moves, and no half-done commit folder is left behind.
    EXPECT_EQ(Snapshot(m_scratch.Path("Data/Board A/permanent")), before);
    const auto working = Snapshot(m_scratch.Path("Data/Board A/temp"));
    EXPECT_EQ(working.size(), 7U); // the table, four node files, two scan files
    EXPECT_EQ(working.count(ScanFile(7)), 1U);
    EXPECT_EQ(working.count(ScanFile(8)), 1U);
    EXPECT_FALSE(fs::exists(m_scratch.Path("Data/Board A/permanent.commit")));
    for (TestMediator* node : {&first, &second}) {
        // Both nodes stay marked as updated after the failure, node 7 included, although its file
        // came before the one that failed.
        EXPECT_TRUE(node->Container<QSpectralScanContainer>().IsUpdated());
        EXPECT_TRUE(node->LocksBalanced());
    }

    // Once the obstacle is gone, the marks make the next commit write both scan files, and the
    // working copy is emptied again.
    fs::remove(Saved("Board A", ScanFile(8)));
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));
    for (TestMediator* node : {&first, &second}) {
        auto& container = node->Container<QSpectralScanContainer>();
        EXPECT_EQ(ReadBytes(Saved("Board A", ScanFile(node->GetNodeID()))),
                  Join({kHeader, FrameOf(container.GetSpectralScanRecord())}));
        EXPECT_FALSE(container.IsUpdated());
    }
    EXPECT_TRUE(Snapshot(m_scratch.Path("Data/Board A/temp")).empty());
}

TEST_F(StorageManagerTest, CellDataFileIsTheScanFileAndLoadsBack) {
    AddTreeHead();
    TestMediator& cells = Add(2, 1, kTypeSpectralSpatialScanNode, Cells(70));
    TestMediator& clamp =
        Add(3, 1, kTypeCurrentClampModuleNode, std::make_unique<QCurrentClampModuleContainer>());
    // Giving the clamp scan data and then clearing it marks the container updated, so the save has
    // something to store for it.
    clamp.Container<QCurrentClampModuleContainer>().SetHasScanData(true);
    clamp.Container<QCurrentClampModuleContainer>().ClearScanData(); // marks it updated
    m_storage->SetNextNodeId(4);
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));

    // One cell in the file: row and column as 16-bit values, the level count as a 32-bit value,
    // then the levels as 16-bit values, 8 + 2n bytes in all; row(0, 0, {70, 2, 3}) is 14 bytes.
    auto row = [](uint16_t r, uint16_t c, std::vector<int16_t> levels) {
        Bytes bytes(8 + 2 * levels.size());
        uint8_t* cursor = bytes.data();
        PutLE(cursor, r);
        PutLE(cursor, c);
        PutLE(cursor, static_cast<uint32_t>(levels.size()));
        for (int16_t level : levels) {
            PutLE(cursor, level);
        }
        return bytes;
    };
    // After the header come the grid size (2 by 2) and the cell count (2), as the damage cases
    // below vary them, and then the two cells.
    const Bytes expected = Join({kHeader, U32s({2, 2, 2}), row(0, 0, {70, 2, 3}), row(1, 1, {-1, 70, -3})});
    auto& source = cells.Container<QSpectralSpatialScanContainer>();
    EXPECT_EQ(ReadBytes(Saved("Board A", ScanFile(2))), expected);
    // The container's own temp file has the same bytes, so the saved scan file is that cell data
    // file.
    EXPECT_EQ(ReadBytes(source.GetTempFilePath()), expected);
    EXPECT_FALSE(source.IsUpdated());
    // The clamp's data travels in its node: its scan file is the header alone.
    EXPECT_EQ(ReadBytes(Saved("Board A", ScanFile(3))), kHeader);
    EXPECT_TRUE(cells.LocksBalanced());
    EXPECT_TRUE(clamp.LocksBalanced());

    // A node read back from its body has the grid but no cells until its scan file is loaded.
    auto restored = std::make_unique<QSpectralSpatialScanContainer>();
    {
        // Only the node's body is deserialized here: it brings the grid size, but the cells stay
        // empty until the scan file is loaded.
        const Bytes body = FrameOf(source);
        QCharArrayDataReader reader(body.data(), static_cast<uint32_t>(body.size()));
        restored->Deserialize(reader);
    }
    TestMediator reloaded(2, kTypeSpectralSpatialScanNode, std::move(restored));
    auto& target = reloaded.Container<QSpectralSpatialScanContainer>();
    ASSERT_EQ(target.GetGridRows(), 2U);
    ASSERT_EQ(target.GetCellRecord(0, 0), nullptr);
    // Loading fills the cells and also rewrites the container's temp file with the scan file's
    // bytes.
    m_storage->LoadSpectralSpatialScanData(reloaded);
    EXPECT_TRUE(target.HasScanData());
    EXPECT_EQ(ReadBytes(target.GetTempFilePath()), expected);
    for (auto [r, c] : {std::pair{0U, 0U}, std::pair{1U, 1U}}) {
        ASSERT_NE(target.GetCellRecord(r, c), nullptr);
        EXPECT_EQ(target.GetCellRecord(r, c)->m_Amplitudes, source.GetCellRecord(r, c)->m_Amplitudes);
    }
    // Cells that were never filled stay empty after the load.
    EXPECT_EQ(target.GetCellRecord(0, 1), nullptr);
    EXPECT_TRUE(reloaded.LocksBalanced());

    // A damaged scan file is refused whole, and the container keeps what it had.
    struct Damage {
        const char* what;
        Bytes bytes;
    };
    // The cases are: one byte short; one byte too many; a 3 by 2 grid that does not match; a row
    // index of 2 in a 2-row grid; the same cell twice; a cell count of 0xFFFFFFFF; and a single
    // cell at (0,0), where the 0 word covers row and column, claiming 0x7FFFFFFF levels with none
    // following.
    const Damage damages[] = {
        {"cut short", Bytes(expected.begin(), expected.end() - 1)},
        {"trailing bytes", Join({expected, Bytes{0}})},
        {"other grid", Join({kHeader, U32s({3, 2, 0})})},
        {"cell outside", Join({kHeader, U32s({2, 2, 1}), row(2, 0, {1})})},
        {"cell twice", Join({kHeader, U32s({2, 2, 2}), row(0, 1, {1}), row(0, 1, {2})})},
        {"huge count", Join({kHeader, U32s({2, 2, 0xFFFFFFFFU})})},
        {"huge points", Join({kHeader, U32s({2, 2, 1, 0, 0x7FFFFFFFU})})},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        WriteBytes(Saved("Board A", ScanFile(2)), damage.bytes);
        try {
            m_storage->LoadSpectralSpatialScanData(reloaded);
            ADD_FAILURE() << "loaded";
        } catch (const QStorageLayerException& e) {
            EXPECT_STREQ(e.what(), "Error#317: Invalid or corrupt project.");
        }
        // The cells loaded earlier survive each refusal unchanged.
        ASSERT_NE(target.GetCellRecord(1, 1), nullptr);
        EXPECT_EQ(target.GetCellRecord(1, 1)->m_Amplitudes, (std::vector<int16_t>{-1, 70, -3}));
        // Locks and unlocks still match after the exception, so a refused load releases what it
        // took.
        EXPECT_EQ(reloaded.m_locks, reloaded.m_unlocks);
    }
}

// A FIFO put in place of a stored file would block a plain open for ever: each reader gives the
// opening error at once instead.
TEST_F(StorageManagerTest, AFifoInPlaceOfAStoredFileIsAnOpeningErrorAtOnce) {
    AddTreeHead();
    TestMediator& spectral = Add(7, 1, kTypeSpectralScanNode, Spectral({-5, 40, 12}));
    TestMediator& cells = Add(2, 1, kTypeSpectralSpatialScanNode, Cells(70));
    m_storage->SetNextNodeId(10);
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));

    struct Case {
        const char* what;
        std::string path;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"node file", Saved("Board A", "nodes/0000000007.nod"),
         [&] { m_storage->GetFileStore().OpenStoredFileReader(kStoredNodeFile, 7); }},
        {"spectral scan file", Saved("Board A", ScanFile(7)),
         [&] { m_storage->LoadSpectralScanData(spectral); }},
        {"cell scan file", Saved("Board A", ScanFile(2)),
         [&] { m_storage->LoadSpectralSpatialScanData(cells); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored file is replaced by a FIFO of the same name, readable and writable only by
        // this user.
        fs::remove(c.path);
        ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
        try {
            c.read();
            ADD_FAILURE() << "read";
        } catch (const QStorageLayerException& e) {
            // The error names the exact path that could not be opened.
            EXPECT_EQ(e.m_message, "Error#311: Error opening file: " + c.path + ".");
        }
    }
    // Copying a FIFO (a save-as of an unchanged scan) is refused the same way.
    QStorageBuffer buffer(64);
    EXPECT_THROW(CopyFileRaw(Saved("Board A", ScanFile(7)), m_scratch.Path("copy.scn"), buffer),
                 QStorageLayerException);
    EXPECT_FALSE(fs::exists(m_scratch.Path("copy.scn")));
}

TEST_F(StorageManagerTest, CableScansTravelInTheScanFile) {
    AddTreeHead();
    auto filled = std::make_unique<QCableScanContainer>();
    filled->TakeTransportContainer(SpectrumStep({-30, 250, 40, -10}), false, nullptr, false);
    TestMediator& cable = Add(2, 1, kTypeCableScanNode, std::move(filled));
    m_storage->SetNextNodeId(3);
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));

    auto& source = cable.Container<QCableScanContainer>();
    // The cable scan file is the header followed by exactly these bytes.
    const Bytes scans = CableScansOf(source);
    // The single step gave the container a reference scan, so there really are scans to carry.
    ASSERT_NE(source.GetReferenceScan(), nullptr);
    EXPECT_EQ(ReadBytes(Saved("Board A", ScanFile(2))), Join({kHeader, scans}));
    EXPECT_FALSE(source.IsUpdated());
    EXPECT_TRUE(cable.LocksBalanced());

    TestMediator reloaded(2, kTypeCableScanNode, std::make_unique<QCableScanContainer>());
    m_storage->LoadCableScanData(reloaded);
    auto& target = reloaded.Container<QCableScanContainer>();
    EXPECT_EQ(CableScansOf(target), scans);
    EXPECT_EQ(target.GetCableScanCount(), source.GetCableScanCount());
    EXPECT_TRUE(target.HasScanData());
    // A loaded cable container has scan data, is marked stale, and is not marked updated, just as
    // a loaded spectral one is.
    EXPECT_TRUE(target.IsStale());
    EXPECT_FALSE(target.IsUpdated());
    EXPECT_TRUE(reloaded.LocksBalanced());
}

TEST_F(StorageManagerTest, SaveAsCopiesUnchangedScanFilesAndWritesChangedOnes) {
    AddTreeHead();
    TestMediator& keptSpectrum = Add(2, 1, kTypeSpectralScanNode, Spectral({1, 2}));
    TestMediator& newSpectrum = Add(3, 1, kTypeSpectralScanNode, Spectral({3, 4}));
    Add(4, 1, kTypeSpectralSpatialScanNode, Cells(10));
    TestMediator& newCells = Add(5, 1, kTypeSpectralSpatialScanNode, Cells(20));
    TestMediator& lateSpectrum = Add(6, 1, kTypeSpectralScanNode, Spectral({5, 6}));
    m_storage->SetNextNodeId(7);
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));

    // Since the save: 2 and 4 are untouched (a new scan started on 2 and brought nothing yet); 3 and
    // 5 took new data; 6 took new data and then a new scan started.
    keptSpectrum.Container<QSpectralScanContainer>().StartNewScan();
    newSpectrum.Container<QSpectralScanContainer>().TakeTransportContainer(SpectrumStep({7, 8}), false,
                                                                           nullptr, false);
    // A new scan after new data does not undo the change, so node 3 still has to be written.
    newSpectrum.Container<QSpectralScanContainer>().StartNewScan();
    newCells.Container<QSpectralSpatialScanContainer>().TakeTransportContainer(CellStep(0, 1, {9, 9, 9}),
                                                                               false, nullptr, false);
    lateSpectrum.Container<QSpectralScanContainer>().TakeTransportContainer(SpectrumStep({9, 9}), false,
                                                                            nullptr, false);
    // Marks in the source's files show which ones were copied.
    for (uint32_t id : {2U, 3U, 4U, 5U, 6U}) {
        Bytes bytes = ReadBytes(Saved("Board A", ScanFile(id)));
        bytes.push_back(static_cast<uint8_t>(0xA0 + id));
        WriteBytes(Saved("Board A", ScanFile(id)), bytes);
    }
    const auto sourceBefore = Snapshot(m_scratch.Path("Data/Board A"));
    const std::shared_ptr<QProjectDescriptor> source = m_storage->GetProjectDescriptor();

    // The fake file operations call this hook for the save, and it writes the node table into the
    // project being saved to.
    m_factory->m_operations->m_onSave = [](QFileSystemProjectStorageManager& storage,
                                           const QNodePairList& pairs) {
        return storage.WriteNodeTable(pairs);
    };
    QStorageErrorList errors;
    ASSERT_TRUE(m_storage->SaveProjectAs(nullptr, m_pairs, errors, ProjectFile("Board B")));

    EXPECT_TRUE(m_factory->m_operations->m_sawSavingAs);
    EXPECT_EQ(m_factory->m_operations->m_sawSourceFolder, m_scratch.Path("Data/Board A"));
    EXPECT_EQ(m_factory->m_operations->m_savedProjectFolder, m_scratch.Path("Data/Board B"));
    // Files 2 and 4 are byte copies of the source files, marks included.
    EXPECT_EQ(ReadBytes(Saved("Board B", ScanFile(2))), ReadBytes(Saved("Board A", ScanFile(2))));
    EXPECT_EQ(ReadBytes(Saved("Board B", ScanFile(4))), ReadBytes(Saved("Board A", ScanFile(4))));
    // Files 3 and 6 are written from the data now in memory, without a mark.
    EXPECT_EQ(
        ReadBytes(Saved("Board B", ScanFile(3))),
        Join({kHeader, FrameOf(newSpectrum.Container<QSpectralScanContainer>().GetSpectralScanRecord())}));
    EXPECT_EQ(
        ReadBytes(Saved("Board B", ScanFile(6))),
        Join({kHeader, FrameOf(lateSpectrum.Container<QSpectralScanContainer>().GetSpectralScanRecord())}));
    EXPECT_EQ(ReadBytes(Saved("Board B", ScanFile(5))),
              ReadBytes(newCells.Container<QSpectralSpatialScanContainer>().GetTempFilePath()));
    // 16 bytes are the header plus three 32-bit words, and each of the three cells (the two from
    // Cells(20) plus the new (0,1)) takes 8 + 2 × 3 = 14 bytes: 16 + 42 = 58.
    EXPECT_EQ(ReadBytes(Saved("Board B", ScanFile(5))).size(), 16U + 3 * (8 + 6));
    // All seven nodes hang under the root, and the next id is 7.
    EXPECT_EQ(ReadBytes(Saved("Board B", "Board B.lin")),
              Join({kHeader, U32s({7, 7, 0, 0, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1})}));

    // After the save-as the manager works on Board B alone: it is no longer saving-as, it has no
    // source, it has Board B's name, and it has a new descriptor.
    EXPECT_FALSE(m_storage->IsSavingAs());
    EXPECT_EQ(m_storage->GetSourceProject(), nullptr);
    EXPECT_EQ(m_storage->GetProjectName(), "Board B");
    EXPECT_NE(m_storage->GetProjectDescriptor(), source);
    for (const auto& mediator : m_mediators) {
        EXPECT_EQ(mediator->m_locks, mediator->m_unlocks);
    }

    // From now on every save goes to the new project only.
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));
    EXPECT_EQ(Snapshot(m_scratch.Path("Data/Board A")), sourceBefore);
}

TEST_F(StorageManagerTest, FailedSaveAsLeavesTheOldProjectCurrentAndTheLockFree) {
    AddTreeHead();
    TestMediator& kept = Add(2, 1, kTypeSpectralScanNode, Spectral({1, 2}));
    m_storage->SetNextNodeId(3);
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));
    kept.Container<QSpectralScanContainer>().StartNewScan();
    const auto savedBefore = Snapshot(m_scratch.Path("Data/Board A"));
    const std::shared_ptr<QProjectDescriptor> source = m_storage->GetProjectDescriptor();
    const std::string sourceScan = Saved("Board A", ScanFile(2));

    struct Case {
        const char* what;
        std::function<bool(QFileSystemProjectStorageManager&, const QNodePairList&)> save;
        std::string message; // empty: the save answers false
    };
    // The source's scan file of the unchanged node is made uncopyable: a folder in its place.
    auto blockSourceScan = [&] {
        fs::rename(sourceScan, sourceScan + ".aside");
        fs::create_directories(sourceScan);
    };
    auto unblockSourceScan = [&] {
        fs::remove_all(sourceScan);
        fs::rename(sourceScan + ".aside", sourceScan);
    };
    // The copy error names both the blocked source file and its destination in Board B's working
    // copy.
    const std::string copyError = "Error#323: Unable to copy file: " + sourceScan + " -> " +
                                  m_scratch.Path("Data/Board B/temp/" + ScanFile(2)) + ".";
    // The three ways a save-as can fail are: the copy of the unchanged scan file fails inside the
    // save, the save throws, or the save answers false without writing anything.
    const Case cases[] = {
        {"copy fails half-way",
         [](QFileSystemProjectStorageManager& storage, const QNodePairList& pairs) {
             return storage.WriteNodeTable(pairs);
         },
         copyError},
        {"save throws",
         [](QFileSystemProjectStorageManager&, const QNodePairList&) -> bool {
             throw QStorageLayerException("Error#331: Error writing to file: x.");
         },
         "Error#331: Error writing to file: x."},
        {"no file made", [](QFileSystemProjectStorageManager&, const QNodePairList&) { return false; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_factory->m_operations->m_onSave = c.save;
        // The counters start again at zero for each case, so each check looks only at that case's
        // save-as.
        kept.m_locks = kept.m_unlocks = 0;
        // The source file is blocked for every case and restored after it, even when SaveProjectAs
        // threw, because the exception is caught first.
        blockSourceScan();
        QStorageErrorList errors;
        std::string thrown;
        bool result = false;
        try {
            result = m_storage->SaveProjectAs(nullptr, m_pairs, errors, ProjectFile("Board B"));
        } catch (const QStorageLayerException& e) {
            thrown = e.what();
        }
        unblockSourceScan();
        EXPECT_EQ(thrown, c.message);
        EXPECT_FALSE(result);
        EXPECT_TRUE(m_factory->m_operations->m_sawSavingAs);
        // Each failure leaves the manager as it was before the save-as: not saving-as, no source,
        // and the same descriptor and name.
        EXPECT_FALSE(m_storage->IsSavingAs());
        EXPECT_EQ(m_storage->GetSourceProject(), nullptr);
        EXPECT_EQ(m_storage->GetProjectDescriptor(), source);
        EXPECT_EQ(m_storage->GetProjectName(), "Board A");
        EXPECT_EQ(kept.m_locks, kept.m_unlocks);
        // Board A stays byte for byte as it was, and Board B gets no node table.
        EXPECT_EQ(Snapshot(m_scratch.Path("Data/Board A")), savedBefore);
        EXPECT_FALSE(fs::exists(Saved("Board B", "Board B.lin")));
    }
    // Shows that the save hook really ran in the cases.
    EXPECT_GT(m_factory->m_operations->m_saves, 0);

    // The storage manager goes on saving the old project.
    m_factory->m_operations->m_onSave = nullptr;
    kept.Container<QSpectralScanContainer>().TakeTransportContainer(SpectrumStep({4, 4}), false, nullptr,
                                                                    false);
    // With the hook removed, the next save writes the new data into Board A's own scan file.
    ASSERT_TRUE(m_storage->WriteNodeTable(m_pairs));
    EXPECT_EQ(ReadBytes(sourceScan),
              Join({kHeader, FrameOf(kept.Container<QSpectralScanContainer>().GetSpectralScanRecord())}));
}

TEST_F(StorageManagerTest, FactoryMakesFileSystemStorageManagersOverSharedFileOperations) {
    auto operations = std::make_shared<storetest::RecordingFileOperations>();
    QFileSystemProjectStorageManagerFactory factory(operations);
    auto descriptor = std::make_shared<QFileSystemProjectDescriptor>("P", m_scratch.Path("Data/P"));
    auto made = factory.CreateStorageManager(descriptor, m_repository);
    auto* storage = dynamic_cast<QFileSystemProjectStorageManager*>(made.get());
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->GetProjectDescriptor(), descriptor);
    // A new manager starts with both the next and the committed node id at zero, and it is not
    // saving-as.
    EXPECT_EQ(storage->GetNextNodeId(), 0U);
    EXPECT_EQ(storage->GetCommittedNodeId(), 0U);
    EXPECT_FALSE(storage->IsSavingAs());

    QNodePairList pairs;
    QStorageErrorList errors;
    // Save, load and validate each reach the shared file operations exactly once, and a plain save
    // is not seen as a save-as.
    EXPECT_TRUE(storage->SaveProject(nullptr, pairs, errors));
    EXPECT_TRUE(storage->LoadProject(nullptr, pairs, errors));
    EXPECT_TRUE(storage->ValidateNodes(pairs, errors));
    EXPECT_EQ(operations->m_saves, 1);
    EXPECT_EQ(operations->m_loads, 1);
    EXPECT_EQ(operations->m_validations, 1);
    EXPECT_FALSE(operations->m_sawSavingAs);
}

// Saves killed part-way leave hidden partial files beside the project file and in its copies: opening the
// project removes them, by this user's records of them. Files of the same names that no record of this
// user names (a folder two machines share, another user's, or a live save's) stay, whatever their names
// say of their process.
TEST_F(StorageManagerTest, OpeningAProjectRemovesThePartialFilesOfSavesThatNoLongerRun) {
    const std::string folder = m_scratch.Path("Data/Board A");
    // The records of partial files are kept under this user data folder, so they go to the scratch
    // folder too.
    SetUserDataFolderOverride(m_scratch.Path("records"));
    // Partial files are left beside the project file, in the working copy and in the permanent
    // copy.
    const std::vector<std::string> saved = {folder + "/Board A.saved", folder + "/temp/scans/1.scan",
                                            folder + "/permanent/nodes/1.node"};
    // Three saves at once, each stopped mid-write, then all killed.
    std::vector<pid_t> writers;
    for (const std::string& path : saved) {
        // Each child opens an atomic writer, writes four bytes, and stops itself, so its partial
        // file and its record are in place while it is stopped.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFileWriter writer;
            const bool opened = writer.Open(path, true) && writer.Write("half", 4);
            ::raise(SIGSTOP);
            ::_exit(opened ? 0 : 1);
        }
        int status = 0;
        // WUNTRACED lets the parent see the stop, so each partial file exists before the next save
        // starts.
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        writers.push_back(child);
    }
    for (const pid_t writer : writers) {
        ::kill(writer, SIGKILL); // dies mid-save: no destructor runs
        ::waitpid(writer, nullptr, 0);
    }
    // Counts the files below the project folder whose names start with the temp prefix; rfind at
    // position 0 is a starts-with test.
    const auto partials = [&] {
        size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            count += entry.path().filename().string().rfind(AtomicFileWriter::kTempPrefix, 0) == 0 ? 1 : 0;
        }
        return count;
    };
    // Each killed save left exactly one partial file.
    ASSERT_EQ(partials(), saved.size());
    // These files have names built like partial files, but no record of this user names them: some
    // use this host's tag with a process id of the largest int or of the test's parent process,
    // some use another host's name, and one is a plain project file.
    const std::string ours = std::string(AtomicFileWriter::kTempPrefix) + AtomicFileWriter::HostTag() + "-";
    const std::string otherHost = std::string(AtomicFileWriter::kTempPrefix) + "other.machine-2147483647-0";
    const std::vector<std::string> kept = {folder + "/" + ours + "2147483647-0",
                                           folder + "/temp/" + ours + "2147483647-0",
                                           folder + "/" + ours + std::to_string(::getppid()) + "-0",
                                           folder + "/" + otherHost,
                                           folder + "/temp/scans/" + otherHost,
                                           folder + "/Board A.notes"};
    for (const std::string& path : kept) {
        WriteBytes(path, {1, 2, 3});
    }
    QNodePairList pairs;
    QStorageErrorList errors;
    // Opening the project is what runs the cleanup.
    m_storage->LoadProject(nullptr, pairs, errors);
    SetUserDataFolderOverride({});
    // Five of the six kept files carry the temp prefix and Board A.notes does not, so a count of
    // five means all three recorded partial files are gone.
    EXPECT_EQ(partials(), kept.size() - 1) << "a recorded partial file was left";
    for (const std::string& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
}

// A project file the user made read-only is not replaced by a save, by root (a program run through
// sudo) as by another user: the save fails with the error of a file that cannot be created, which
// says that the file is read-only, and the file stays as it was.
TEST_F(StorageManagerTest, AReadOnlyProjectFileIsRefusedAsReadOnlyAndKept) {
    const std::string path = ProjectFile("Board A");
    WriteBytes(path, {7, 7, 7});
    // Only the file itself is read-only.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folders are open to every user, so anyone could put a new file in their place; only the
    // file's own read-only mode stands in the way.
    ASSERT_EQ(::chmod(m_scratch.Path().c_str(), 0755), 0);
    for (const char* folder : {"Data", "Data/Board A"}) {
        ASSERT_EQ(::chmod(m_scratch.Path(folder).c_str(), 0777), 0);
    }
    // The second pass runs only as root, which is not stopped by permission bits when it opens a
    // file, and it also covers a save made as a different user.
    for (const bool asOther : {false, true}) {
        SCOPED_TRACE(asOther ? "as another user" : "as this user");
        if (asOther && ::getuid() != 0) {
            continue; // only root can become another user
        }
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is changed before the user, because once the user id is dropped the group
            // can no longer be changed.
            if (asOther && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                ::_exit(2);
            }
            try {
                // The child only asks for the writer; the exit code reports whether it threw and
                // whether the text was right.
                m_storage->GetFileStore().CreateProjectFileWriter();
            } catch (const QStorageLayerException& e) {
                ::_exit(std::string(e.what()) ==
                                "Error#330: Error creating file: " + path + ". The file is read-only."
                            ? 0
                            : 3);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: could not become another user, 3: another text";
        // In both passes the project file keeps its three bytes.
        EXPECT_EQ(ReadBytes(path), (Bytes{7, 7, 7}));
    }
}

} // namespace
} // namespace orv

// Scans run from a project window through the in-process engine (the no-scanner driver and the
// placeholder analyser with a fixed seed) into the project's nodes; the project saved, closed and
// opened again by a second window; peaks measured and spatial sub-nodes made and scanned.

#include "core/QDataWriter.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "core/WriteRegistryString.h"
#include "engine/CEngineObjects.h"
#include "platform/CLocale.h"
#include "platform/registry/SettingsStore.h"
#include "platform/sound/Sound.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/format/QProjectFileFormat.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/storage/QFileSystemProjectStorageManagerFactory.h"
#include "project/storage/QProjectFile.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/workspace/CViewTree.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "protocol/QCommLayer.h"
#include "protocol/QScanEngineLinkOverController.h"
#include "protocol/QUIBBStateController.h"
#include "scandata/containers/QScanContainer.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/protocol/support/CommLayerFakes.h"
#include "tests/protocol/support/PlaceholderEngineRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace orv {

// The project tree's item as this test's tree keeps it.
struct CTreeItem {
    // Null marks a root item; Siblings then uses the tree's roots list in place of a parent's
    // children.
    CTreeItem* parent = nullptr;
    // Non-owning pointers in display order; the items are owned by ItemTree::items.
    std::vector<CTreeItem*> children;
    // The node this item shows; Find and GetItemMediator match on this pointer.
    QNodeMediator* mediator = nullptr;
};

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The window id given to RegisterProjectTree, NewProject and OpenProject, so every window's
// project reaches the tree registered with it.
constexpr uint32_t kWindow = 3;
// Given to the placeholder analyser in SetUp before connecting, so two runs within one test yield
// identical points, as the second test checks.
constexpr uint32_t kSeed = 4711;

// Two passes: the counting writer measures the size, then the same callback fills a buffer of
// exactly that size, so the callback must write the same bytes both times.
template <class Write> Bytes Encode(const Write& write) {
    QCharCounterDataWriter counter;
    write(counter);
    Bytes bytes(counter.m_count);
    QCharArrayDataWriter writer(bytes.data(), counter.m_count);
    write(writer);
    return bytes;
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A node as the project file keeps it: its stored frame (options and container record) and each of
// its scans' records.
struct StoredNode {
    // The node's name and kind, compared directly by ExpectSameNodes.
    std::string name;
    uint16_t kind = 0;
    // The effective node's serialized bytes.
    Bytes frame;
    // One encoded record per scan, spectral first, then spatial, then spectral/spatial, each in
    // visit order.
    std::vector<Bytes> scans;
    // The defaulted equality compares every member, including each scan record in order.
    bool operator==(const StoredNode&) const = default;
};

// Follows the pair list's order, so two descriptions match only when the nodes come back in the
// same order, not merely the same set.
std::vector<StoredNode> Describe(const QNodePairList& pairs, QMediatorProjectFileModel& model) {
    std::vector<StoredNode> nodes;
    for (const QNodePair& pair : pairs) {
        QNodeMediator& mediator = *pair.m_node;
        StoredNode node;
        node.name = mediator.GetName();
        node.kind = mediator.GetKind();
        node.frame = Encode([&](QDataWriter& w) { mediator.GetEffectiveNode()->Serialize(w); });
        model.VisitSpectralScans(mediator, [&](const QProjectSpectralScanRecord& record) {
            node.scans.push_back(Encode([&](QDataWriter& w) { WriteSpectralScanRecord(w, record); }));
        });
        model.VisitSpatialScans(mediator, [&](const QProjectSpatialScanRecord& record) {
            node.scans.push_back(Encode([&](QDataWriter& w) { WriteSpatialScanRecord(w, record); }));
        });
        model.VisitSpectralSpatialScans(mediator, [&](const QProjectSpectralSpatialScanRecord& record) {
            node.scans.push_back(
                Encode([&](QDataWriter& w) { WriteSpectralSpatialScanRecord(w, record, false); }));
        });
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// From the first to the last differing byte; the longer length when the sizes differ.
std::size_t DifferingSpan(const Bytes& a, const Bytes& b) {
    // Sizes 10 and 12 return 12 without comparing bytes. Equal sizes differing only at bytes 3 and
    // 7 return 7 - 3 + 1 = 5. Identical buffers leave first at the size and return 0.
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    std::size_t first = a.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first == a.size() ? 0 : last - first + 1;
}

// Matches by index, so reordered nodes fail. ASSERT_EQ on the counts returns only from this
// helper, leaving the calling test to go on.
void ExpectSameNodes(const std::vector<StoredNode>& after, const std::vector<StoredNode>& before) {
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].kind, before[i].kind);
        // A spectral container reads its stored level range back as none and computes it again from
        // the record: every frame is the same.
        EXPECT_EQ(DifferingSpan(after[i].frame, before[i].frame), 0U);
        // Compares whole vectors, so a missing, extra or reordered scan record fails as well as a
        // changed one.
        EXPECT_TRUE(after[i].scans == before[i].scans);
    }
}

// The project tree: items in order, one selected.
class ItemTree final : public CViewTree {
public:
    // Nothing is drawn; labels and images are ignored too, as SetItemLabel and SetItemImages show.
    void Repaint() override {}
    // Selects the first item made for this mediator; an unknown mediator clears the selection to
    // null.
    void SelectNode(QNodeMediator& mediator) override { selected = Find(&mediator); }
    // The new item is owned by items. A negative or too-large position appends it: with two
    // siblings, position 5 appends, while position 1 puts it between them.
    CTreeItem* AddChild(CTreeItem* parent, int32_t position, const std::string& /*label*/,
                        QNodeMediator* mediator, bool /*expand*/) override {
        items.push_back(std::make_unique<CTreeItem>());
        CTreeItem* item = items.back().get();
        item->parent = parent;
        item->mediator = mediator;
        std::vector<CTreeItem*>& siblings = Siblings(item);
        const bool atEnd = position < 0 || static_cast<std::size_t>(position) >= siblings.size();
        siblings.insert(atEnd ? siblings.end() : siblings.begin() + position, item);
        return item;
    }
    // Children go first, last child first, recursively, so no child outlives its parent. The item
    // is unlinked and unselected before its owning pointer is erased, because that erase destroys
    // it.
    void DeleteItem(CTreeItem* item) override {
        while (!item->children.empty()) {
            DeleteItem(item->children.back());
        }
        std::erase(Siblings(item), item);
        if (selected == item) {
            selected = nullptr;
        }
        std::erase_if(items, [item](const auto& owned) { return owned.get() == item; });
    }
    void SetItemLabel(CTreeItem* /*item*/, const std::string& /*label*/) override {}
    void SetItemImages(CTreeItem* /*item*/, int32_t /*image*/, int32_t /*selectedImage*/) override {}
    QNodeMediator* GetItemMediator(CTreeItem* item) override { return item->mediator; }
    void SetItemMediator(CTreeItem* item, QNodeMediator* mediator) override { item->mediator = mediator; }
    // The first root, or null before any item is added; AddNode in the fixture inserts under it.
    CTreeItem* GetRootItem() override { return roots.empty() ? nullptr : roots.front(); }
    CTreeItem* GetParentItem(CTreeItem* item) override { return item->parent; }
    CTreeItem* GetFirstChildItem(CTreeItem* item) override {
        return item->children.empty() ? nullptr : item->children.front();
    }
    // Linear search among the siblings; null when the item is the last one or is not found among
    // them.
    CTreeItem* GetNextSiblingItem(CTreeItem* item) override {
        std::vector<CTreeItem*>& siblings = Siblings(item);
        auto it = std::find(siblings.begin(), siblings.end(), item);
        return (it == siblings.end() || ++it == siblings.end()) ? nullptr : *it;
    }
    CTreeItem* GetSelectedItem() override { return selected; }
    void SelectItem(CTreeItem* item) override { selected = item; }

private:
    // Searches in creation order, so the earliest item with this mediator wins.
    CTreeItem* Find(QNodeMediator* mediator) {
        for (const auto& item : items) {
            if (item->mediator == mediator) {
                return item.get();
            }
        }
        return nullptr;
    }
    // Root items have no parent, so the roots list serves as their sibling list.
    std::vector<CTreeItem*>& Siblings(CTreeItem* item) {
        return item->parent ? item->parent->children : roots;
    }

    // Sole owner of every item; roots, children and selected hold only pointers into it.
    std::vector<std::unique_ptr<CTreeItem>> items;
    std::vector<CTreeItem*> roots;
    CTreeItem* selected = nullptr;
};

// The program's main frame as the project windows see it: the real engine link.
class LinkMainFrame final : public QMainFrame {
public:
    // Null until SetUp stores the connected link.
    QScanEngineLink* GetScanEngineLink() override { return link; }
    // Never offers a folder, as if the user cancelled.
    std::optional<std::string> BrowseForFolder(const std::string& /*title*/) override { return std::nullopt; }
    // Turns a program exit into an exception, so a test fails instead of the process ending; it
    // always throws, which keeps [[noreturn]] true.
    [[noreturn]] void ExitProgram(int exitCode) override {
        throw std::runtime_error("program ended with " + std::to_string(exitCode));
    }
    void DisableScreenSaver() override {}

    QScanEngineLink* link = nullptr;
};

// The start-up sequence with the built-in devices (the placeholder's driver loaded, state 2) and a
// project window over a temporary repository; the test thread pumps as the user-interface thread.
class ProjectRunTest : public ::testing::Test {
protected:
    // The folder is unique per process and test name, and is cleared first so leftovers of an
    // earlier run cannot leak in. The settings go into it, and the repository is recorded as the
    // last one used before any window exists.
    ProjectRunTest() {
        m_folder = (std::filesystem::temp_directory_path() /
                    ("orv-projectrun-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                       .string();
        std::filesystem::remove_all(m_folder);
        m_repository = m_folder + "/repo";
        std::filesystem::create_directories(m_repository + "/Data");
        SettingsStore::Instance().SetLocations(m_folder + "/machine.settings", m_folder + "/user.settings");
        WriteRegistryString(SettingsRoot::CurrentUser, TfrmMainApp::kRepositoriesKey,
                            TfrmMainApp::kLastRepositoryValue, m_repository);
    }
    // Explicit order: the windows, which reach the link through mainFrame, go first, then the
    // link, layer, controller and engine. Only then are the settings pointed away and the folder
    // removed.
    ~ProjectRunTest() override {
        apps.clear();
        link.reset();
        layer.reset();
        controller.reset();
        engine.reset();
        SettingsStore::Instance().SetLocations("", "");
        std::filesystem::remove_all(m_folder);
    }

    // The seed is set before connecting; a failed connection prints the captured log. The log is
    // cleared afterwards so each test sees only its own lines.
    void SetUp() override {
        test::SeedPlaceholderAnalyzer(*engine, kSeed);
        ASSERT_TRUE(test::ConnectPlaceholderRun(*engine, *controller, *layer, frame, ui, link, 60s))
            << ::testing::PrintToString(log.Lines());
        mainFrame.link = link.get();
        log.Clear();
    }

    // The test thread pumps the user-interface queue until the condition holds or the bound
    // passes, and returns whether it held.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::seconds bound = 60s) {
        return test::PumpUntil(ui, condition, bound);
    }

    // Each window gets a fresh tree under kWindow, and Tree() returns the newest one, so the node
    // helpers act on the latest window. All windows share one model and one factory over it.
    TfrmMainApp& MakeApp(bool noPreferences) {
        auto app = std::make_unique<TfrmMainApp>(
            mainFrame, noPreferences,
            std::make_shared<QFileSystemProjectStorageManagerFactory>(std::make_shared<QProjectFile>(model)),
            maker);
        trees.push_back(std::make_unique<ItemTree>());
        app->RegisterProjectTree(kWindow, trees.back().get());
        apps.push_back(std::move(app));
        return *apps.back();
    }
    ItemTree& Tree() { return *trees.back(); }

    // Appends as the root item's last child and turns peak measuring off, so a test that wants
    // peaks turns it on after this call.
    QNodeMediator& AddNode(TfrmMainApp& app, uint16_t kind, const std::string& name) {
        QNodeMediator* node = app.GetOpenProject()->AddNode(Tree().GetRootItem(), CViewTree::kLast, kind);
        EXPECT_NE(node, nullptr);
        node->SetName(name);
        node->GetScanOptions()->SetMeasurePeaks(false);
        return *node;
    }

    // rfind at position 0 is a prefix test; both the completed and the terminated notices count.
    std::size_t ScanEnds() const {
        const std::vector<std::string> shown = frame.Shown();
        return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](const std::string& s) {
            return s.rfind("Notification The scan has", 0) == 0;
        }));
    }
    // A scan end counts only beyond the number seen before the run, and only once the controller
    // is back in state 2.
    bool WaitForScanEnd(std::size_t before) {
        return PumpUntil([&] { return ScanEnds() > before && controller->GetState() == 2; });
    }
    // Run Once through the project window, with the node selected as the user would.
    bool RunSelected(TfrmMainApp& app, QNodeMediator& node) {
        // Counted before selecting and running; if RunScan refuses, && skips the wait.
        const std::size_t before = ScanEnds();
        Tree().SelectNode(node);
        return app.RunScan() && WaitForScanEnd(before);
    }
    // Empty when nothing has been shown yet.
    std::string LastShown() const {
        const std::vector<std::string> shown = frame.Shown();
        return shown.empty() ? std::string() : shown.back();
    }
    // The log, the shown lines and the prompt texts, each block ended by a line of "--".
    std::string Diagnostics() const {
        std::string text;
        for (const auto& lines : {log.Lines(), frame.Shown(), prompt->Texts()}) {
            for (const std::string& line : lines) {
                text += line + "\n";
            }
            text += "--\n";
        }
        return text;
    }
    // Copies of the node's spectral records, in the model's visit order.
    std::vector<QProjectSpectralScanRecord> SpectralRecords(QNodeMediator& node) {
        std::vector<QProjectSpectralScanRecord> records;
        model.VisitSpectralScans(node, [&](const QProjectSpectralScanRecord& r) { records.push_back(r); });
        return records;
    }
    // Under the Data folder the constructor creates.
    std::string ProjectPath() const { return m_repository + "/Data/Board/Board"; }

    std::string m_folder;
    std::string m_repository;
    test::TemporaryUserDataFolder userData{"orv-projectrun"};
    test::ScopedEnvironment libraries{"ORV_VISA_LIBRARIES", std::string()};
    test::ScopedEnvironment resources{"ORV_VISA_RESOURCES", std::string()};
    // Records each box's text; the tests expect it to stay empty, meaning no box appeared.
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    // The ids of the sounds played, in order.
    std::vector<int32_t> sounds;
    ScopedSoundPlayer soundInstall{[this](int32_t id) { sounds.push_back(id); }};
    test::LogCapture log;
    MessageThread ui;
    test::FakeMainFrame frame{ui};
    std::unique_ptr<CEngineObjects> engine = std::make_unique<CEngineObjects>();
    std::unique_ptr<QUIBBStateController> controller = std::make_unique<QUIBBStateController>(ui);
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
    // Made by ConnectPlaceholderRun in SetUp.
    std::unique_ptr<QScanEngineLinkOverController> link;
    LinkMainFrame mainFrame;
    // Declared after mainFrame and ui, which it takes; the model and every window build nodes
    // through it.
    QNodeFactory::FundamentalMediatorMaker maker = QFundamentalNodeMediator::MakeMaker(ui, &mainFrame);
    QMediatorProjectFileModel model{maker};
    // One tree per window, in the order MakeApp made them.
    std::vector<std::unique_ptr<ItemTree>> trees;
    std::vector<std::unique_ptr<TfrmMainApp>> apps;
    // Last: taken back after the engine and the link are gone.
    test::PlaceholderRunRegistries registries;
};

TEST_F(ProjectRunTest, ScansRunInAProjectAreSavedAndOpenedAgainByteForByte) {
    std::vector<StoredNode> before;
    {
        TfrmMainApp& app = MakeApp(false);
        ASSERT_TRUE(app.NewProject(kWindow, nullptr));
        QNodeMediator& spectral = AddNode(app, 2003, "Spectral");
        QProbeScanPattern pattern;
        // Resize reports whether the size took; the header text checked below ends with this 29 x
        // 42.
        ASSERT_TRUE(pattern.Resize(29, 42));
        pattern.SetProbeInRange(0, 0, 1, 2, 1);
        spectral.GetFirstProbePatternOptions()->SetPattern(pattern);
        ASSERT_TRUE(RunSelected(app, spectral)) << Diagnostics();
        EXPECT_EQ(LastShown(), "Notification The scan has completed ! ");
        EXPECT_EQ(sounds.back(), 376);

        const std::vector<QProjectSpectralScanRecord> records = SpectralRecords(spectral);
        ASSERT_EQ(records.size(), 1U);
        const QProjectSpectralScanRecord& scan = records[0];
        // The node's first scan gets id 1.
        EXPECT_EQ(scan.m_header.m_scanId, 1U);
        EXPECT_TRUE(scan.m_header.m_texts[1].ends_with(",  29 x 42")) << scan.m_header.m_texts[1];
        EXPECT_TRUE(scan.m_header.m_texts[3].ends_with(";   Null,Null,Null,Null"))
            << scan.m_header.m_texts[3];
        // Each point: amplitude, row and column, 16 bits each; only the pattern's six cells measure.
        ASSERT_EQ(scan.m_points.size(), scan.m_pointCount * 6U);
        ASSERT_GT(scan.m_pointCount, 0U);
        int nonZero = 0;
        for (uint32_t i = 0; i < scan.m_pointCount; ++i) {
            // Point i starts at byte 6i; for i = 2, the level is at byte 12, the row at 14 and the
            // column at 16.
            const auto level = test::ValueAt<int16_t>(scan.m_points, i * 6U);
            const auto row = test::ValueAt<int16_t>(scan.m_points, i * 6U + 2);
            const auto column = test::ValueAt<int16_t>(scan.m_points, i * 6U + 4);
            if (level != 0) {
                ++nonZero;
                // Only rows 0 to 1 and columns 0 to 2 may measure: 2 x 3 = 6 cells, hence the
                // bound of six below.
                EXPECT_TRUE(row >= 0 && row <= 1 && column >= 0 && column <= 2) << row << "," << column;
            }
        }
        EXPECT_LE(nonZero, 6);
        {
            // Every acquire is paired with an unlock; the stored range must equal the node's own
            // options.
            QScanContainer* container = spectral.AcquireScanContainer();
            ASSERT_NE(container, nullptr);
            float start = 0.0F;
            float stop = 0.0F;
            container->GetFrequencyRange(&start, &stop);
            EXPECT_EQ(start, spectral.GetScanOptions()->GetStartFrequency());
            EXPECT_EQ(stop, spectral.GetScanOptions()->GetStopFrequency());
            spectral.UnlockScanContainer();
        }

        QNodeMediator& cells = AddNode(app, 2005, "Cells");
        ASSERT_FALSE(cells.GetMakeSpatialSubNodes());
        ASSERT_TRUE(RunSelected(app, cells)) << Diagnostics();
        EXPECT_EQ(controller->GetCurrentSetupScan().GetScanKind(), 101);
        EXPECT_EQ(cells.GetScanDataCount(), 1U);
        // Sub-node making is off for this node, so the run adds no children.
        EXPECT_TRUE(cells.GetContainer()->GetChildMediators(cells).empty());
        {
            QScanContainer* container = cells.AcquireScanContainer();
            ASSERT_NE(container, nullptr);
            float start = 0.0F;
            float stop = 0.0F;
            container->GetFrequencyRange(&start, &stop);
            EXPECT_EQ(start, controller->GetCurrentSetupScan().GetStartFrequency());
            EXPECT_EQ(stop, controller->GetCurrentSetupScan().GetStopFrequency());
            cells.UnlockScanContainer();
        }
        EXPECT_TRUE(prompt->Texts().empty()) << Diagnostics();

        ASSERT_TRUE(app.SaveProjectAs(ProjectPath())) << Diagnostics();
        // Described after the save, since closing the project releases the nodes.
        before = Describe(app.GetOpenProject()->GetPairList(), model);
        app.CloseProject();
    }
    ASSERT_EQ(before.size(), 4U); // Preferences, project root, the two scan nodes
    // The bytes of the first save, against which later saves are compared.
    const Bytes firstSave = ReadFile(ProjectPath());

    std::vector<Bytes> saves;
    // Each round opens the file in a new window without preferences, checks the nodes and saves
    // again. Round 0 is compared with the first save and round 1 with round 0, so saving an opened
    // project changes no byte.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TfrmMainApp& app = MakeApp(true);
        ASSERT_TRUE(app.OpenProject(kWindow, ProjectPath(), nullptr)) << Diagnostics();
        ExpectSameNodes(Describe(app.GetOpenProject()->GetPairList(), model), before);
        ASSERT_TRUE(app.SaveProject()) << Diagnostics();
        saves.push_back(ReadFile(ProjectPath()));
        app.CloseProject();
    }
    // The sizes are printed only when the files differ.
    EXPECT_EQ(DifferingSpan(saves[0], firstSave), 0U) << saves[0].size() << " and " << firstSave.size();
    EXPECT_EQ(DifferingSpan(saves[1], saves[0]), 0U) << saves[0].size() << " and " << saves[1].size();
    EXPECT_TRUE(prompt->Texts().empty()) << Diagnostics();
}

TEST_F(ProjectRunTest, WithTheSeedFixedTwoRunsGiveTheSamePointsAndAStoppedRunIsKept) {
    TfrmMainApp& app = MakeApp(false);
    ASSERT_TRUE(app.NewProject(kWindow, nullptr));
    QNodeMediator& spectral = AddNode(app, 2003, "Spectral");
    ASSERT_TRUE(RunSelected(app, spectral)) << Diagnostics();
    ASSERT_TRUE(RunSelected(app, spectral)) << Diagnostics();
    std::vector<QProjectSpectralScanRecord> records = SpectralRecords(spectral);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_GT(records[0].m_pointCount, 0U);
    // With the fixed seed, two separate runs must give the same count and the same point bytes.
    EXPECT_EQ(records[0].m_pointCount, records[1].m_pointCount);
    EXPECT_TRUE(records[0].m_points == records[1].m_points);

    // Continuously, as the tree runs it, stopped after the second spectrum; with "Replace Data When
    // Running Continuously" set (the default) the second replaces the first.
    const std::size_t ends = ScanEnds();
    // When "Terminated" shows, the run is over for every window that asks.
    std::atomic<int32_t> stateWhenTerminated{-1};
    // Left at -1 while no Terminated status has come.
    frame.onScanStatus = [&](int32_t code) {
        if (code == QUIBBStateController::kStatusScanTerminated) {
            stateWhenTerminated = controller->GetState();
        }
    };
    ASSERT_TRUE(link->RunScan(spectral, true));
    // Waits for at least two scans of this run, so the stop comes after the second spectrum.
    ASSERT_TRUE(PumpUntil([&] {
        return controller->GetState() == QUIBBStateController::kScanning && spectral.GetScansThisRun() >= 2;
    })) << Diagnostics();
    ASSERT_TRUE(app.StopScan());
    ASSERT_TRUE(WaitForScanEnd(ends)) << Diagnostics();
    EXPECT_EQ(LastShown(), "Notification The scan has terminated ! ");
    const std::vector<std::string> shown = frame.Shown();
    // The terminated run's status is -4 among the shown lines.
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), "ScanStatus -4") != shown.end());
    EXPECT_FALSE(QUIBBStateController::IsRunUsingNodes(stateWhenTerminated.load()))
        << stateWhenTerminated.load();
    // Cleared before the captured local goes out of scope, so the frame cannot call into it
    // afterwards.
    frame.onScanStatus = nullptr;
    // Two Run Once records plus one kept from the continuous run, where the second spectrum
    // replaced the first: 2 + 1 = 3.
    EXPECT_EQ(spectral.GetScanDataCount(), 3U);

    ASSERT_TRUE(app.SaveProjectAs(ProjectPath())) << Diagnostics();
    const std::vector<StoredNode> saved = Describe(app.GetOpenProject()->GetPairList(), model);
    app.CloseProject();
    TfrmMainApp& again = MakeApp(true);
    ASSERT_TRUE(again.OpenProject(kWindow, ProjectPath(), nullptr)) << Diagnostics();
    // The reopened nodes match what was described just before closing.
    ExpectSameNodes(Describe(again.GetOpenProject()->GetPairList(), model), saved);
    EXPECT_TRUE(prompt->Texts().empty()) << Diagnostics();
}

TEST_F(ProjectRunTest, MeasuredPeaksReachTheScanAndSpatialSubNodesAreMadeWithTheirPasses) {
    TfrmMainApp& app = MakeApp(false);
    ASSERT_TRUE(app.NewProject(kWindow, nullptr));
    QNodeMediator& spectral = AddNode(app, 2003, "Spectral");
    spectral.GetScanOptions()->SetMeasurePeaks(true);
    ASSERT_TRUE(RunSelected(app, spectral)) << Diagnostics();
    EXPECT_EQ(spectral.GetScanDataCount(), 1U);
    const std::vector<std::string> lines = log.Lines();
    const auto logged = std::find_if(
        lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("peak data = "); });
    ASSERT_NE(logged, lines.end()) << Diagnostics();
    // Skips "peak data = ", which is 12 characters long; stoi then reads the leading number.
    const uint32_t peaks = static_cast<uint32_t>(std::stoi(logged->substr(12)));
    ASSERT_GT(peaks, 0U);
    {
        QScanContainer* container = spectral.AcquireScanContainer();
        ASSERT_NE(container, nullptr);
        const QMeasuredFrequencyData& measured = container->GetMeasuredFrequencyData();
        EXPECT_EQ(measured.GetEntryCount(), peaks);
        for (uint32_t k = 0; k < measured.GetEntryCount(); ++k) {
            // Every measured peak must lie between 10 and 100 inclusive.
            EXPECT_GE(measured.GetEntryFrequency(k), 10.0F);
            EXPECT_LE(measured.GetEntryFrequency(k), 100.0F);
        }
        spectral.UnlockScanContainer();
    }
    const std::vector<QProjectSpectralScanRecord> records = SpectralRecords(spectral);
    ASSERT_EQ(records.size(), 1U);
    // The stored record carries one extra entry per measured peak.
    EXPECT_EQ(static_cast<uint32_t>(records[0].m_extraCount), peaks);

    EXPECT_TRUE(prompt->Texts().empty()) << Diagnostics();

    // A spectral/spatial node that makes its sub-nodes: one spatial child per measured frequency,
    // whose passes follow in the same run; a second run replaces them. (The placeholder analyser
    // measures no spatial cells, so only the passes' set-ups are looked at.)
    QNodeMediator& cells = AddNode(app, 2005, "Cells");
    cells.GetScanOptions()->SetMeasurePeaks(true);
    cells.SetMakeSpatialSubNodes(true);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Cleared on each run so the set-ups found below come from this run only.
        log.Clear();
        ASSERT_TRUE(RunSelected(app, cells)) << Diagnostics();
        EXPECT_EQ(cells.GetScanDataCount(), 1U);
        std::vector<float> frequencies;
        {
            QScanContainer* container = cells.AcquireScanContainer();
            const QMeasuredFrequencyData& measured = container->GetMeasuredFrequencyData();
            for (uint32_t k = 0; k < measured.GetEntryCount(); ++k) {
                frequencies.push_back(measured.GetEntryFrequency(k));
            }
            cells.UnlockScanContainer();
        }
        ASSERT_FALSE(frequencies.empty()) << Diagnostics();
        const std::vector<QNodeMediator*> children = cells.GetContainer()->GetChildMediators(cells);
        ASSERT_EQ(children.size(), frequencies.size());
        std::vector<std::string> sent;
        const std::vector<std::string> lines = log.Lines();
        // For each pass set-up line, takes the first start-frequency line within the next 400
        // lines, so sent holds one entry per pass in send order.
        for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
            if (lines[i] == "Scan type = 100.") {
                for (std::size_t j = i; j < lines.size() && j < i + 400; ++j) {
                    if (lines[j].starts_with("Start frequency = ")) {
                        sent.push_back(lines[j]);
                        break;
                    }
                }
            }
        }
        ASSERT_EQ(sent.size(), children.size()) << Diagnostics();
        // Index k pairs a child, a measured frequency and a sent set-up, so the children must come
        // in the order of the measured frequencies.
        for (std::size_t k = 0; k < children.size(); ++k) {
            EXPECT_EQ(children[k]->GetKind(), kTypeSpatialScanNode);
            EXPECT_EQ(children[k]->GetName(),
                      FormatC("spatial - %8.3f MHz", static_cast<double>(frequencies[k])));
            // %f prints six decimals: 42.5 gives "Start frequency = 42.500000.".
            EXPECT_EQ(sent[k], FormatC("Start frequency = %f.", static_cast<double>(frequencies[k])));
        }
        // The last set-up sent is a pass's, the same kind the log search above looks for.
        EXPECT_EQ(controller->GetCurrentSetupScan().GetScanKind(), 100);
        EXPECT_EQ(controller->GetState(), 2);
    }
}

} // namespace
} // namespace orv

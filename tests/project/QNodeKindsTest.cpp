/*
 * Tests the fixed per-kind behaviour of factory-made nodes. This covers the answers each kind
 * gives (label, image, view kind, run flags, link modes, view requests, command enabling), its
 * child acceptance rules, its constructor defaults and the trailing flag byte of the
 * spectral/spatial flag kinds. It also covers how scan data store and load calls reach the storage
 * manager, and the menu item lists each kind contributes. MakeNode builds nodes without ids; cases
 * that need a mediator attach a WiredNodeMediator and detach it again with SetMediator(nullptr).
 * NodeTree builds real parent chains for the ancestor rule. RecordingStorage and LoggedSpatialNode
 * append to one shared log, so both the order of calls and the wait cursor state at each call can
 * be compared.
 */
#include "project/nodes/QNodeKinds.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/TypeIds.h"
#include "platform/ui/WaitCursor.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QViewRequest.h"
#include "project/storage/QProjectStorageManager.h"
#include "scandata/containers/QSpatialScanContainer.h"
#include "tests/platform/support/RecordingWaitCursor.h"
#include "tests/project/support/WiredNodeMediator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

// A fresh factory for each node, asked for no new id, so every node made here has id 0.
std::unique_ptr<QNode> MakeNode(uint16_t type) {
    QNodeFactory factory;
    return factory.CreateNode(type, false);
}

// Expected answers of one kind; linkWord0 and linkWord1 are the GetLinkMode results for index 0
// and 1 against a Spectral node, and linkWord1 is also expected for index 7 with no other node.
struct KindRow {
    uint16_t type;
    const char* label;
    int32_t image;
    int32_t viewKind;
    bool runnable;
    bool continuous;
    int32_t linkWord0;
    int32_t linkWord1;
    const char* views; // s spectral, p spatial, n note, o overlay
    int commands;      // 1 enables, 0 disables, -1 leaves the flag alone
};

const std::vector<KindRow>& KindTable() {
    static const std::vector<KindRow> table = {
        {2000, "Preferences", -1, 0, false, false, 0, 0, "", -1},
        {2001, "Module", 4, 1, false, false, 0, 1, "", 1},
        {2003, "Spectral", 2, 2, true, true, 0, 1, "s", 1},
        {2004, "Spatial", 1, 3, true, true, 0, 1, "p", 1},
        {2005, "Spectral/Spatial", 5, 2, true, false, 0, 1, "sp", 1},
        {2006, "Note", 3, 4, false, false, 0, 0, "n", -1},
        {2007, "Project", 0, 1, false, false, 0, 1, "", 0},
        {2008, "", 6, 0, false, false, 2, 2, "", -1},
        {2009, "", 7, 0, false, false, 2, 2, "", -1},
        {2010, "Compare Spectral", 8, 2, false, false, 0, 1, "s", 1},
        {2011, "Compare Spatial", 9, 3, false, false, 0, 1, "p", 1},
        {2012, "Spectral Overlay", 10, 2, false, false, 0, 1, "s", 1},
        {2013, "Overlay", 11, 5, false, false, 0, 1, "o", -1},
        {2014, "Spectral Spatial Scripting", 4, 1, false, false, 0, 1, "", 1},
        {2015, "Current Clamp Module", 4, 2, true, false, 0, 0, "s", 1},
        {2016, "Cable Scan", 14, 2, true, true, 0, 1, "s", -1},
        {2017, "Report Generator", 13, 1, false, false, 0, 1, "", -1},
        {2018, "Ambient Scan", 15, 2, true, true, 0, 1, "s", -1},
        {2019, "", 6, 0, false, false, 2, 2, "", -1},
        {2023, "Antenna Position Scan", 16, 2, true, true, 0, 1, "s", -1},
        {2024, "Near Field Spectral Scan", 2, 2, true, true, 0, 1, "s", 1},
        {2025, "Far Field Ambient Scan", 16, 2, true, true, 0, 1, "s", -1},
        {2026, "Antenna Scan", 16, 2, true, true, 0, 1, "s", -1},
        {2027, "Antenna Scan Module", 17, 2, true, true, 0, 1, "s", -1},
        {2028, "Spectral Spatial Scripting", 18, 2, true, true, 0, 1, "s", -1},
        {2029, "Handheld Probe", 19, 2, true, false, 0, 1, "sp", 1},
        {2030, "Blind Spot Reduction", 20, 3, false, false, 0, 1, "p", 1},
        {2033, "Spectral/Spatial User composite", 5, 2, true, false, 0, 1, "sp", 1},
    };
    return table;
}

// Every kind is checked against its row with the same shared mediator attached, so view requests
// and command state see the same mediator each time.
TEST(QNodeKindsTest, EveryKindAnswersItsRowOfTheKindTable) {
    wiring::WiredNodeMediator mediator;
    for (const KindRow& row : KindTable()) {
        SCOPED_TRACE(row.type);
        std::unique_ptr<QNode> node = MakeNode(row.type);
        node->SetMediator(&mediator);
        EXPECT_EQ(node->GetLabel(), row.label);
        EXPECT_EQ(node->GetName(), row.label);
        EXPECT_EQ(node->GetImageIndex(), row.image);
        EXPECT_EQ(node->GetViewKind(), row.viewKind);
        EXPECT_EQ(node->IsRunnable(), row.runnable);
        EXPECT_EQ(node->CanRunContinuously(), row.continuous);
        std::unique_ptr<QNode> other = MakeNode(kTypeSpectralScanNode);
        EXPECT_EQ(node->GetLinkMode(0, other.get()), row.linkWord0);
        EXPECT_EQ(node->GetLinkMode(1, other.get()), row.linkWord1);
        EXPECT_EQ(node->GetLinkMode(7, nullptr), row.linkWord1);

        const std::string views = row.views;
        std::unique_ptr<QViewRequest> spectral = node->CreateSpectralViewRequest();
        std::unique_ptr<QViewRequest> spatial = node->CreateSpatialViewRequest();
        std::unique_ptr<QViewRequest> note = node->CreateNoteViewRequest();
        std::unique_ptr<QViewRequest> overlay = node->CreateOverlayViewRequest();
        // Each letter in the row's views string says that one of the four requests must be made; a
        // missing letter means that call must return null.
        EXPECT_EQ(spectral != nullptr, views.find('s') != std::string::npos);
        EXPECT_EQ(spatial != nullptr, views.find('p') != std::string::npos);
        EXPECT_EQ(note != nullptr, views.find('n') != std::string::npos);
        EXPECT_EQ(overlay != nullptr, views.find('o') != std::string::npos);
        // A note request must carry the node's mediator, checked only when one was made.
        if (auto* request = dynamic_cast<QNoteViewRequest*>(note.get())) {
            EXPECT_EQ(request->GetMediator(), &mediator);
        }

        QNodeCommandState state(&mediator);
        // 7 is neither 0 nor 1, so a kind that leaves the flag alone is seen to keep 7; for
        // example row -1 expects 7, and Project with 0 expects 0.
        state.m_commandsEnabled = 7;
        node->EnableCommands(state);
        EXPECT_EQ(state.m_commandsEnabled, row.commands < 0 ? 7 : row.commands);
        // Detached before the next kind, since the same mediator is reused for every row.
        node->SetMediator(nullptr);
    }
}

// Each request's listener proxy must target the request itself, so OnStateChange(3) through the
// listener must show up as the request's last state.
TEST(QNodeKindsTest, ViewRequestsPointTheirListenerBackAndStartAtTheirDefaults) {
    std::unique_ptr<QNode> node = MakeNode(kTypeSpectralSpatialScanNode);
    std::unique_ptr<QViewRequest> spectralRequest = node->CreateSpectralViewRequest();
    auto* spectral = dynamic_cast<QSpectralViewRequest*>(spectralRequest.get());
    ASSERT_NE(spectral, nullptr);
    EXPECT_EQ(spectral->GetListenerProxy().GetTarget(), spectral);
    EXPECT_TRUE(spectral->m_text.empty());
    EXPECT_FLOAT_EQ(spectral->m_startFrequency, 10.0F);
    EXPECT_FLOAT_EQ(spectral->m_stopFrequency, 100.0F);
    spectral->GetListener().OnStateChange(3);
    EXPECT_EQ(spectral->GetLastState(), 3U);

    std::unique_ptr<QViewRequest> spatialRequest = node->CreateSpatialViewRequest();
    auto* spatial = dynamic_cast<QSpatialViewRequest*>(spatialRequest.get());
    ASSERT_NE(spatial, nullptr);
    EXPECT_EQ(spatial->GetListenerProxy().GetTarget(), spatial);
    // A new spatial request starts with a 64 by 64 pattern and an all-zero header.
    EXPECT_EQ(spatial->m_pattern.GetRows(), 64);
    EXPECT_EQ(spatial->m_pattern.GetColumns(), 64);
    for (uint32_t word : spatial->m_header) {
        EXPECT_EQ(word, 0U);
    }
}

// --- Accepted children ---

// Nodes wired into a tree through their mediators, as the factory wires them.
class NodeTree {
public:
    // Each call uses a fresh factory whose mediator maker is MakeWiredMediator, with no new id.
    // The returned reference stays valid after later calls because the vector holds unique_ptrs:
    // growth moves the pointers, not the mediators.
    QNodeMediator& Add(uint16_t type, QNodeMediator* parent) {
        QNodeFactory factory(wiring::MakeWiredMediator);
        m_mediators.push_back(factory.CreateNodeWithMediator(parent, nullptr, type, nullptr, false));
        return *m_mediators.back();
    }

private:
    std::vector<std::unique_ptr<QNodeMediator>> m_mediators;
};

bool Accepts(QNodeMediator& parent, QNodeMediator& child) {
    // Always passes 0 as the first argument and compares the child's node, not its mediator.
    return parent.GetNode()->CanAcceptChild(0, child.GetNode());
}

TEST(QNodeKindsTest, AcceptedChildrenFollowTheKindListsAndTheAncestorRule) {
    NodeTree tree;
    // Tree: project holds outer, sibling, range, script and otherScript; outer holds inner,
    // spectral, spatial and note; script holds innerScript.
    QNodeMediator& project = tree.Add(kTypeProjectNode, nullptr);
    QNodeMediator& outer = tree.Add(kTypeModuleNode, &project);
    QNodeMediator& inner = tree.Add(kTypeModuleNode, &outer);
    QNodeMediator& sibling = tree.Add(kTypeModuleNode, &project);
    QNodeMediator& spectral = tree.Add(kTypeSpectralScanNode, &outer);
    QNodeMediator& spatial = tree.Add(kTypeSpatialScanNode, &outer);
    QNodeMediator& note = tree.Add(kTypeNoteNode, &outer);
    QNodeMediator& range = tree.Add(kTypeDifferentRangeScanModuleNode, &project);
    QNodeMediator& script = tree.Add(kTypeSpectralSpatialScriptingModuleNode, &project);
    QNodeMediator& innerScript = tree.Add(kTypeSpectralSpatialScriptingModuleNode, &script);
    QNodeMediator& otherScript = tree.Add(kTypeSpectralSpatialScriptingModuleNode, &project);

    // A Module onto itself or onto its own descendant is refused; another Module is taken.
    EXPECT_FALSE(Accepts(outer, outer));
    // outer is inner's parent, so inner taking outer would put a node under its own descendant.
    EXPECT_FALSE(Accepts(inner, outer));
    EXPECT_TRUE(Accepts(outer, sibling));
    // sibling is no ancestor of inner, so inner may take it despite both being Modules.
    EXPECT_TRUE(Accepts(inner, sibling));
    EXPECT_TRUE(Accepts(sibling, inner));

    EXPECT_TRUE(Accepts(project, note));
    EXPECT_TRUE(Accepts(project, range));
    // The Project takes a range module (2028) but refuses a scripting module (2014).
    EXPECT_FALSE(Accepts(project, script));
    EXPECT_TRUE(Accepts(script, otherScript));
    // innerScript refuses script because script is its ancestor, while script takes otherScript,
    // which is no ancestor of it.
    EXPECT_FALSE(Accepts(innerScript, script));
    EXPECT_FALSE(Accepts(script, range));

    // Spectral takes Spatial but Spatial does not take Spectral, so the kind lists are one-way.
    EXPECT_TRUE(Accepts(spectral, spatial));
    EXPECT_FALSE(Accepts(spatial, spectral));
    EXPECT_TRUE(Accepts(spatial, note));

    // A null child is refused rather than dereferenced.
    EXPECT_FALSE(project.GetNode()->CanAcceptChild(0, nullptr));
}

// These nodes have no mediator, so they have no parent chain; each answer comes from the parent's
// kind and the child's kind.
TEST(QNodeKindsTest, ReferenceAndSingleChildKindsTakeOnlyTheirKind) {
    struct Case {
        uint16_t parent;
        uint16_t child;
        bool accepted;
    };
    // For example reference kind 2008 takes Spectral (2003) but not Spatial (2004), 2019 takes
    // Ambient (2018) but not Spectral, and Preferences, Note and Current Clamp Module refuse a
    // Note.
    const std::vector<Case> cases = {
        {2008, 2003, true},  {2008, 2004, false}, {2009, 2004, true},  {2019, 2018, true},
        {2019, 2003, false}, {2010, 2006, true},  {2010, 2013, false}, {2011, 2013, true},
        {2030, 2013, true},  {2017, 2006, true},  {2016, 2006, true},  {2016, 2016, false},
        {2028, 2028, false}, {2000, 2006, false}, {2006, 2006, false}, {2015, 2006, false},
        {2005, 2013, true},  {2033, 2005, false}, {2007, 2014, false}, {2014, 2028, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.parent << " <- " << c.child);
        std::unique_ptr<QNode> parent = MakeNode(c.parent);
        std::unique_ptr<QNode> child = MakeNode(c.child);
        EXPECT_EQ(parent->CanAcceptChild(0, child.get()), c.accepted);
    }
}

TEST(QNodeKindsTest, ADamagedParentChainEnds) {
    NodeTree tree;
    QNodeMediator& first = tree.Add(kTypeModuleNode, nullptr);
    QNodeMediator& second = tree.Add(kTypeModuleNode, &first);
    QNodeMediator& stranger = tree.Add(kTypeModuleNode, nullptr);
    // A cycle: first's parent is second, second's parent is first.
    first.SetParentMediator(&second);
    // stranger is on no chain, so this only passes if the ancestor walk stops despite the loop.
    EXPECT_TRUE(Accepts(first, stranger));
    // second is first's parent, so it is refused as an ancestor.
    EXPECT_FALSE(Accepts(first, second));

    // A parent mediator without a node ends the walk.
    wiring::WiredNodeMediator empty;
    // empty has no node, and the walk must stop there instead of failing.
    first.SetParentMediator(&empty);
    EXPECT_TRUE(Accepts(first, stranger));
    // Cleared because empty is declared after tree and so is destroyed first; first would
    // otherwise keep a pointer to it.
    first.SetParentMediator(nullptr);
}

// --- Defaults ---

TEST(QNodeKindsTest, ConstructorsSetTheKindDefaults) {
    struct Row {
        uint16_t type;
        float start;
        float stop;
        bool measurePeaks;
    };
    // A default QScanOptions supplies the expected values for the kinds whose constructors leave a
    // setting untouched.
    const QScanOptions plain;
    // Only Spectral (2003) turns peak measuring on; Spatial starts at 300 to 300, the clamp and
    // antenna position kinds at 250 to 350, and Module and Ambient keep the plain defaults.
    const std::vector<Row> rows = {
        {2003, 10.0F, 100.0F, true},
        {2004, 300.0F, 300.0F, plain.IsMeasurePeaks()},
        {2005, 10.0F, 100.0F, plain.IsMeasurePeaks()},
        {2029, 10.0F, 100.0F, plain.IsMeasurePeaks()},
        {2033, 10.0F, 100.0F, plain.IsMeasurePeaks()},
        {2015, 250.0F, 350.0F, plain.IsMeasurePeaks()},
        {2023, 250.0F, 350.0F, plain.IsMeasurePeaks()},
        {2001, plain.GetStartFrequency(), plain.GetStopFrequency(), plain.IsMeasurePeaks()},
        {2018, plain.GetStartFrequency(), plain.GetStopFrequency(), plain.IsMeasurePeaks()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        std::unique_ptr<QNode> node = MakeNode(row.type);
        EXPECT_FLOAT_EQ(node->GetScanOptions()->GetStartFrequency(), row.start);
        EXPECT_FLOAT_EQ(node->GetScanOptions()->GetStopFrequency(), row.stop);
        EXPECT_EQ(node->GetScanOptions()->IsMeasurePeaks(), row.measurePeaks);
    }

    struct PatternRow {
        uint16_t type;
        uint32_t cells;
        int lastRow;
        int lastColumn;
    };
    // The second probe pattern always starts at row 5, column 5; for 2005 rows 5..6 and columns
    // 5..10 give 2 by 6, matching the 12 cells expected, and for 2029 rows 5..5 and columns 5..7
    // give 1 by 3, matching 3.
    for (const PatternRow& row :
         std::vector<PatternRow>{{2005, 12, 6, 10}, {2033, 12, 6, 10}, {2029, 3, 5, 7}}) {
        SCOPED_TRACE(row.type);
        std::unique_ptr<QNode> node = MakeNode(row.type);
        const QProbeScanPatternOptions& second = *node->GetSecondProbePatternOptions();
        EXPECT_TRUE(second.IsOwnPattern());
        EXPECT_EQ(second.GetPattern().GetProbeOnCount(), row.cells);
        int firstRow = 0;
        int firstColumn = 0;
        int lastRow = 0;
        int lastColumn = 0;
        ASSERT_TRUE(second.GetPattern().GetProbeOnBounds(firstRow, firstColumn, lastRow, lastColumn));
        EXPECT_EQ(firstRow, 5);
        EXPECT_EQ(firstColumn, 5);
        EXPECT_EQ(lastRow, row.lastRow);
        EXPECT_EQ(lastColumn, row.lastColumn);
        // The dynamic_cast to a reference throws if the kind is not a QSpectralSpatialFlagNode;
        // the flag starts at 0 and the view flag at 1.
        EXPECT_EQ(node->GetSSSpatialViewOptions()->m_viewFlag, 1U);
        EXPECT_EQ(dynamic_cast<QSpectralSpatialFlagNode&>(*node).GetFlag(), 0);
    }

    // Spectral Overlay starts in view mode 1 and Spectral Comparison in mode 0.
    EXPECT_EQ(MakeNode(kTypeSpectralOverlayNode)->GetSSSpectralViewOptions()->m_viewMode, 1U);
    EXPECT_EQ(MakeNode(kTypeSpectralComparisonNode)->GetSSSpectralViewOptions()->m_viewMode, 0U);
}

// --- The flag byte ---

std::vector<uint8_t> BodyOf(const QNode& node) {
    // The buffer is sized exactly by GetBodySize, so WriteBody must fill it without needing more
    // room.
    std::vector<uint8_t> bytes(node.GetBodySize());
    QCharArrayDataWriter writer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    node.WriteBody(writer);
    return bytes;
}

TEST(QNodeKindsTest, TheFlagByteFollowsTheBodyAndRoundTripsByteExact) {
    for (uint16_t type :
         {kTypeSpectralSpatialScanNode, kTypeHandHeldProbeScanNode, kTypeSpectralSpatialUserCompositeNode}) {
        SCOPED_TRACE(type);
        wiring::WiredNodeMediator mediator;
        std::unique_ptr<QNode> node = MakeNode(type);
        node->SetMediator(&mediator);
        auto& flagged = dynamic_cast<QSpectralSpatialFlagNode&>(*node);
        // 0xA5 differs from the default 0, so a read that skipped the flag would show.
        flagged.SetFlag(0xA5);
        const std::vector<uint8_t> bytes = BodyOf(*node);
        // The link block (its size 4, then a count of 0 links) comes right before the flag byte.
        ASSERT_GE(bytes.size(), 9U);
        // The size 4 appears as 4, 0, 0, 0, so the writer puts the low byte first.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 9, bytes.end()),
                  (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 0xA5}));

        std::unique_ptr<QNode> copy = MakeNode(type);
        copy->SetMediator(&mediator);
        QCharArrayDataReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // A full read must consume every byte, restore the flag, and write back byte for byte what
        // was read.
        copy->ReadBody(reader);
        EXPECT_EQ(reader.GetRemaining(), 0U);
        EXPECT_EQ(dynamic_cast<QSpectralSpatialFlagNode&>(*copy).GetFlag(), 0xA5);
        EXPECT_EQ(BodyOf(*copy), bytes);

        // Without its flag byte the body is short: the read fails and the node keeps what it had.
        std::unique_ptr<QNode> cut = MakeNode(type);
        cut->SetMediator(&mediator);
        cut->SetName("kept");
        // One byte short, exactly the flag byte is missing.
        QCharArrayDataReader shortReader(bytes.data(), static_cast<uint32_t>(bytes.size() - 1));
        EXPECT_THROW(cut->ReadBody(shortReader), QException);
        EXPECT_EQ(cut->GetName(), "kept");
        EXPECT_EQ(dynamic_cast<QSpectralSpatialFlagNode&>(*cut).GetFlag(), 0);
        node->SetMediator(nullptr);
        copy->SetMediator(nullptr);
        cut->SetMediator(nullptr);
    }
    // Other kinds end with their link block.
    std::unique_ptr<QNode> spatial = MakeNode(kTypeSpatialScanNode);
    const std::vector<uint8_t> bytes = BodyOf(*spatial);
    // A Spatial body, with no mediator attached, ends with the same 8-byte empty link block and no
    // flag byte after it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()),
              (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0}));
}

// --- Scan data storage ---

class RecordingStorage : public QProjectStorageManager {
public:
    // Holds the caller's log by reference, so the log must outlive the storage.
    explicit RecordingStorage(std::vector<std::string>& log) : m_log(log) {}

    // Project-level calls are stubbed with null, false or 0; only the scan data calls below are
    // recorded.
    std::shared_ptr<QProjectDescriptor> GetProjectDescriptor() const override { return nullptr; }
    bool WriteNodeTable(const QNodePairList& /*pairs*/) override { return false; }
    bool SaveProject(TfrmMainApp* /*window*/, const QNodePairList& /*pairs*/,
                     QStorageErrorList& /*errors*/) override {
        return false;
    }
    bool SaveProjectAs(TfrmMainApp* /*window*/, const QNodePairList& /*pairs*/, QStorageErrorList& /*errors*/,
                       const std::string& /*path*/) override {
        return false;
    }
    bool ValidateNodes(QNodePairList& /*pairs*/, QStorageErrorList& /*errors*/) override { return false; }
    bool LoadProject(TfrmMainApp* /*window*/, QNodePairList& /*pairs*/,
                     QStorageErrorList& /*errors*/) override {
        return false;
    }
    void StoreSpectralScanData(QNodeMediator& /*m*/) override { Record("store spectral"); }
    void StoreSpatialScanData(QNodeMediator& /*m*/) override { Record("store spatial"); }
    void StoreSpectralSpatialScanData(QNodeMediator& /*m*/) override { Record("store spectral/spatial"); }
    void StoreCableScanData(QNodeMediator& /*m*/) override { Record("store cable"); }
    void StoreCurrentClampScanData(QNodeMediator& /*m*/) override { Record("store clamp"); }
    void LoadSpectralScanData(QNodeMediator& /*m*/) override { Record("load spectral"); }
    void LoadSpatialScanData(QNodeMediator& /*m*/) override { Record("load spatial"); }
    void LoadCableScanData(QNodeMediator& /*m*/) override { Record("load cable"); }
    void LoadSpectralSpatialScanData(QNodeMediator& /*m*/) override { Record("load spectral/spatial"); }
    void LoadCurrentClampScanData(QNodeMediator& /*m*/) override { Record("load clamp"); }
    uint32_t AllocateNodeID() override { return 0; }
    std::string GetProjectName() const override { return "recorded"; }

private:
    void Record(const std::string& call) {
        // The wait cursor count at the call tells whether the cursor was up around it.
        m_log.push_back(call + (GetWaitCursorCount() > 0 ? " (wait)" : ""));
    }
    std::vector<std::string>& m_log;
};

// Each row lists the storage calls expected from StoreScanData and LoadScanData; for example 2005
// must log "store spectral/spatial", then "load spectral/spatial (wait)" because its load runs
// under the wait cursor.
TEST(QNodeKindsTest, StoreAndLoadGoToTheStorageOfTheKindsScans) {
    struct Row {
        uint16_t type;
        std::vector<std::string> store;
        std::vector<std::string> load;
    };
    using V = std::vector<std::string>;
    const std::vector<Row> rows = {
        {2003, V{"store spectral"}, V{"load spectral"}},
        {2018, V{"store spectral"}, V{"load spectral"}},
        {2023, V{"store spectral"}, V{"load spectral"}},
        {2024, V{"store spectral"}, V{"load spectral"}},
        {2025, V{"store spectral"}, V{"load spectral"}},
        {2004, V{"store spatial"}, V{"load spatial"}},
        {2005, V{"store spectral/spatial"}, V{"load spectral/spatial (wait)"}},
        {2029, V{"store spectral/spatial"}, V{"load spectral/spatial (wait)"}},
        {2033, V{"store spectral/spatial"}, V{"load spectral/spatial (wait)"}},
        {2016, V{"store cable"}, V{"load cable"}},
        {2015, V{}, V{}},
        {2001, V{}, V{}},
        {2010, V{}, V{}},
        {2026, V{}, V{}},
        {2028, V{}, V{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // Records each show and hide of the wait cursor during this case.
        testing::RecordingWaitCursor cursor;
        wiring::WiredNodeMediator mediator;
        std::unique_ptr<QNode> node = MakeNode(row.type);
        node->SetMediator(&mediator);
        std::vector<std::string> log;
        RecordingStorage storage(log);
        node->StoreScanData(storage);
        EXPECT_EQ(log, row.store);
        log.clear();
        node->LoadScanData(storage);
        EXPECT_EQ(log, row.load);
        // 2015 shows and hides the cursor without any storage call, and the three spectral/spatial
        // kinds show it around their load; each must leave exactly one show then one hide.
        const bool shows = row.type == 2005 || row.type == 2029 || row.type == 2033 || row.type == 2015;
        EXPECT_EQ(cursor.Events(), shows ? V({"show", "hide"}) : V{});
        // The cursor count must be back to 0, so no show is left unmatched.
        EXPECT_EQ(GetWaitCursorCount(), 0U);
        node->SetMediator(nullptr);
    }
}

// A Spatial node whose lock calls land in the same log as the storage calls.
class LoggedSpatialNode : public QSpatialScanNode {
public:
    // Shares the log with RecordingStorage, so lock calls and storage calls interleave in one
    // list.
    explicit LoggedSpatialNode(std::vector<std::string>& log) : m_log(log) {}
    // Logs, then defers to the Spatial node, so locking itself is unchanged.
    QScanContainer* LockScanContainer() override {
        m_log.emplace_back("lock");
        return QSpatialScanNode::LockScanContainer();
    }
    void UnlockScanContainer() override {
        m_log.emplace_back("unlock");
        QSpatialScanNode::UnlockScanContainer();
    }

private:
    std::vector<std::string>& m_log;
};

// The storage load comes first, then one lock and one unlock of the node's container.
TEST(QNodeKindsTest, ASpatialLoadReprocessesUnderTheNodesLock) {
    std::vector<std::string> log;
    wiring::WiredNodeMediator mediator;
    LoggedSpatialNode node(log);
    node.SetMediator(&mediator);
    RecordingStorage storage(log);
    node.LoadScanData(storage);
    EXPECT_EQ(log, (std::vector<std::string>{"load spatial", "lock", "unlock"}));
    node.SetMediator(nullptr);
}

// --- Menus ---

std::vector<std::string> Menu(uint16_t type, void (QNode::*list)(std::vector<std::string>&)) {
    // Calls the chosen menu member on a fresh node through the pointer to member, starting from an
    // empty list.
    std::unique_ptr<QNode> node = MakeNode(type);
    std::vector<std::string> items;
    (node.get()->*list)(items);
    return items;
}

TEST(QNodeKindsTest, MenusOfTheScanKindsListTheirItemsInOrder) {
    using V = std::vector<std::string>;
    // Spectral and Spatial differ only in their export item, their second Add item and the scan
    // they view.
    EXPECT_EQ(Menu(2003, &QNode::GetTopLevelMenuItems),
              (V{"m_pmiTopLevelRunOnce", "m_pmiTopLevelRunContinuously", "m_pmiTopLevelViewNode",
                 "m_pmiTopLevelAddNode", "m_pmiTopLevelDeleteNode", "m_pmiTopLevelExportSpectral"}));
    EXPECT_EQ(Menu(2003, &QNode::GetAddMenuItems),
              (V{"m_pmiAddNote", "m_pmiAddSpatial", "m_pmiAddWordReport"}));
    EXPECT_EQ(Menu(2003, &QNode::GetViewMenuItems), (V{"m_pmiViewOpenOptions", "m_pmiViewSpectralScan"}));
    EXPECT_EQ(Menu(2003, &QNode::GetRunMenuItems), (V{"m_pmiRunOnce", "m_pmiRunContinuously"}));

    EXPECT_EQ(Menu(2004, &QNode::GetTopLevelMenuItems),
              (V{"m_pmiTopLevelRunOnce", "m_pmiTopLevelRunContinuously", "m_pmiTopLevelViewNode",
                 "m_pmiTopLevelAddNode", "m_pmiTopLevelDeleteNode", "m_pmiTopLevelExportSpatial"}));
    EXPECT_EQ(Menu(2004, &QNode::GetAddMenuItems),
              (V{"m_pmiAddNote", "m_pmiAddSpatialOverlay", "m_pmiAddWordReport"}));
    EXPECT_EQ(Menu(2004, &QNode::GetViewMenuItems), (V{"m_pmiViewOpenOptions", "m_pmiViewSpatialScan"}));
    EXPECT_EQ(Menu(2004, &QNode::GetRunMenuItems), (V{"m_pmiRunOnce", "m_pmiRunContinuously"}));

    // Handheld Probe lacks Run Continuously, matching its non-continuous row, and exports and
    // views both scan types.
    EXPECT_EQ(Menu(2029, &QNode::GetTopLevelMenuItems),
              (V{"m_pmiTopLevelRunOnce", "m_pmiTopLevelViewNode", "m_pmiTopLevelAddNode",
                 "m_pmiTopLevelDeleteNode", "m_pmiTopLevelExportSpectral", "m_pmiTopLevelExportSpatial"}));
    EXPECT_EQ(Menu(2029, &QNode::GetAddMenuItems),
              (V{"m_pmiAddNote", "m_pmiAddSpatialOverlay", "m_pmiAddSpatial", "m_pmiAddWordReport"}));
    EXPECT_EQ(Menu(2029, &QNode::GetViewMenuItems),
              (V{"m_pmiViewOpenOptions", "m_pmiViewSpectralScan", "m_pmiViewSpatialScan"}));
    EXPECT_EQ(Menu(2029, &QNode::GetRunMenuItems), (V{"m_pmiRunOnce"}));

    // Cable Scan offers no run items at top level; its Add list puts Spatial after the report.
    EXPECT_EQ(Menu(2016, &QNode::GetTopLevelMenuItems),
              (V{"m_pmiTopLevelViewNode", "m_pmiTopLevelAddNode", "m_pmiTopLevelDeleteNode",
                 "m_pmiTopLevelExportSpectral"}));
    EXPECT_EQ(Menu(2016, &QNode::GetAddMenuItems),
              (V{"m_pmiAddNote", "m_pmiAddWordReport", "m_pmiAddSpatial"}));
    EXPECT_EQ(Menu(2016, &QNode::GetViewMenuItems), (V{"m_pmiViewOpenOptions", "m_pmiViewSpectralScan"}));
    // Runnable, yet no Run items: the tree decides about runs on its own.
    EXPECT_TRUE(MakeNode(2016)->IsRunnable());
    EXPECT_EQ(Menu(2016, &QNode::GetRunMenuItems), V{});
}

TEST(QNodeKindsTest, MenuEdgeCases) {
    // Preferences and the reference kinds contribute nothing at all.
    for (uint16_t type : {2000, 2008, 2009, 2019}) {
        SCOPED_TRACE(type);
        for (auto list : {&QNode::GetTopLevelMenuItems, &QNode::GetAddMenuItems, &QNode::GetViewMenuItems,
                          &QNode::GetRunMenuItems}) {
            EXPECT_TRUE(Menu(type, list).empty());
        }
    }
    // The caller's list is appended to, never cleared or de-duplicated.
    std::unique_ptr<QNode> note = MakeNode(kTypeNoteNode);
    // The list starts with a view item; the Note appends its own view and delete items, so the
    // view item appears twice.
    std::vector<std::string> items{"m_pmiTopLevelViewNode"};
    note->GetTopLevelMenuItems(items);
    EXPECT_EQ(items, (std::vector<std::string>{"m_pmiTopLevelViewNode", "m_pmiTopLevelViewNode",
                                               "m_pmiTopLevelDeleteNode"}));
    // The scripting module offers the scripting module first, and the Project the plain module list.
    EXPECT_EQ(Menu(2014, &QNode::GetAddMenuItems).front(), "m_pmiAddSpectralSpatialScriptingModule");
    // Twelve Add items for the scripting module against nine for the Project.
    EXPECT_EQ(Menu(2014, &QNode::GetAddMenuItems).size(), 12U);
    EXPECT_EQ(Menu(2007, &QNode::GetAddMenuItems).size(), 9U);
    EXPECT_EQ(Menu(2007, &QNode::GetTopLevelMenuItems),
              (std::vector<std::string>{"m_pmiTopLevelOpenOptions", "m_pmiTopLevelAddNode"}));
    // The Current Clamp Module offers Note, Cable Scan, Ambient Scan, Spectral/Spatial and the
    // report, in that order.
    EXPECT_EQ(Menu(2015, &QNode::GetAddMenuItems),
              (std::vector<std::string>{"m_pmiAddNote", "m_pmiAddCableScan", "m_pmiAddAmbientScan",
                                        "m_pmiAddSpectralSpatial", "m_pmiAddWordReport"}));
    // The Report Generator views its options and the word report.
    EXPECT_EQ(Menu(2017, &QNode::GetViewMenuItems),
              (std::vector<std::string>{"m_pmiViewOpenOptions", "m_pmiViewWordReport"}));
}

} // namespace
} // namespace orv

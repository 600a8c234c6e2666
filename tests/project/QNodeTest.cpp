/*
 * Unit tests for QNode that serialize node bodies to bytes and read them back, checking the byte
 * layout, the link block each node writes last, and the refusal of corrupt or truncated bodies
 * without changing the target node. FilledContainer gives a container that holds a stored body,
 * FillNode sets every stored node part away from its default, and NodeWithMediator wires a node to
 * a LinkListMediator. That mediator supplies m_links when a body is written and records each link
 * block it is handed on reading in m_readBlocks. Further tests cover destructor debug output,
 * option copying, syncing from a parent, command state and the base node's empty defaults.
 */
#include "project/nodes/QNode.h"
#include "core/QException.h"
#include "core/TypeIds.h"
#include "platform/debug/DebugOutput.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "tests/project/support/NodeFixtures.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace orv {
namespace {

using nodefix::AnnouncingContainer;
using nodefix::AppendU32;
using nodefix::FixtureNode;
using nodefix::LinkListMediator;
using nodefix::ReadBodyBytes;
using nodefix::U32At;
using nodefix::WriteBodyBytes;

// Exact what() text every refused link block must produce in the corruption test.
constexpr const char* kCorruptText = "Error#317: Invalid or corrupt project.";

// A spectral/spatial container that holds something other than its defaults: a stored body with a
// 2 x 3 pattern and its own frequency range.
std::unique_ptr<QSpectralSpatialScanContainer> FilledContainer(float start, float stop) {
    auto container = std::make_unique<QSpectralSpatialScanContainer>();
    // Oversized scratch buffer; it is trimmed at the end to the bytes the writer actually
    // produced, so the container reads exactly one body with nothing behind it.
    std::vector<uint8_t> body(256);
    QCharArrayDataWriter writer(body.data(), static_cast<uint32_t>(body.size()));
    writer.WriteI16(-120);
    writer.WriteI16(450);
    writer.WriteU32(0);
    writer.WriteU32(0);
    // Start and stop are written in the order the container's body reader expects them; the
    // round-trip test reads them back through GetFrequencyRange.
    writer.WriteF32(start);
    writer.WriteF32(stop);
    writer.WriteF32(2.5F);
    QProbeScanPattern pattern(2, 3, 1, 80);
    pattern.SetProbeAt(1, 2, 0);
    pattern.WriteBody(writer);
    body.resize(writer.GetBytesWritten());
    // A non-zero result marks the calling test as failed but still returns the container.
    EXPECT_EQ(ReadBodyBytes(*container, body), 0U);
    return container;
}

// A node whose every stored part differs from a new node's.
void FillNode(QNode& node) {
    // Four distinct bytes, so the byte order of the stored ID shows up in U32At(bytes, 0).
    node.SetID(0x01020304);
    // Nine bytes in all ("Board " is 6, the raw byte is 1, " 1" is 2), which is the length word
    // the round-trip test expects at offset 4.
    node.SetName("Board \xE9 1"); // a raw code-page byte inside
    node.SetLabel("Label");
    node.SetSettingsCopied(true);
    node.SetSettingsSourceID(99);
    node.GetNoteOptions()->m_noteText = "a note";
    node.GetIPAddressOptions()->m_address = "10.0.0.2";
    node.GetOverlayOptions()->m_sourceKind = QOverlayOptions::kSourcePicture;
    node.GetOverlayOptions()->m_overlayId = 17;
    node.GetOverlayOptions()->m_pictureValues[2] = 0.75F;
    node.GetAutoSpatialsOptions()->m_count = 3;
    // Key 4 is later checked to be absent from a copy target, showing cable names do not travel
    // with CopyOptionsFrom.
    node.GetCablesSpectralViewOptions()->m_cableNames[4] = "cable four";
    node.GetAttenuatorOptions()->SetValue(12.5F);
    // Not part of the stored body, so a node read back from these bytes keeps its default of 1.
    node.GetAntennaScanModuleOptions()->m_value = 5;
}

// The node is declared before the mediator so it is constructed first and the mediator can take
// its address; destruction runs in reverse, so the mediator goes first.
struct NodeWithMediator {
    explicit NodeWithMediator(uint16_t kind = kTypeSpectralSpatialScanNode, float start = 10.0F,
                              float stop = 100.0F)
        : node(kind, FilledContainer(start, stop)), mediator(&node) {
        // Only done after both members exist, since the mediator is constructed from the node's
        // address.
        node.SetMediator(&mediator);
    }
    FixtureNode node;
    LinkListMediator mediator;
};

TEST(QNodeTest, NewNodeHasEmptyIdentityAndTheTwoDefaultPatterns) {
    FixtureNode node(kTypeModuleNode);
    EXPECT_EQ(node.GetID(), 0U);
    EXPECT_EQ(node.GetName(), "");
    EXPECT_EQ(node.GetLabel(), "");
    // The kind given to the fixture is not what GetType reports for a new node.
    EXPECT_EQ(node.GetType(), -1);
    EXPECT_FALSE(node.IsSettingsCopied());
    EXPECT_EQ(node.GetSettingsSourceID(), 0U);
    EXPECT_EQ(node.GetNodeMediator(), nullptr);
    EXPECT_EQ(node.GetContext(), nullptr);

    const QProbeScanPatternOptions& first = *node.GetFirstProbePatternOptions();
    EXPECT_TRUE(first.IsOwnPattern());
    EXPECT_EQ(first.GetPattern().GetRows(), 29);
    EXPECT_EQ(first.GetPattern().GetColumns(), 42);
    // Nine probes: the 3 rows times 3 columns checked in the loops below.
    EXPECT_EQ(first.GetPattern().GetProbeOnCount(), 9U);
    for (int row : {6, 14, 22}) {
        for (int column : {9, 19, 29}) {
            EXPECT_TRUE(first.GetPattern().IsProbeOn(row, column)) << row << "," << column;
        }
    }

    const QProbeScanPatternOptions& second = *node.GetSecondProbePatternOptions();
    EXPECT_TRUE(second.IsOwnPattern());
    // 231 probes; with bounds of rows 5 to 15 (11 rows) and columns 5 to 25 (21 columns), the on
    // probes fill that rectangle with no gaps.
    EXPECT_EQ(second.GetPattern().GetProbeOnCount(), 11U * 21U);
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    ASSERT_TRUE(second.GetPattern().GetProbeOnBounds(firstRow, firstColumn, lastRow, lastColumn));
    EXPECT_EQ(firstRow, 5);
    EXPECT_EQ(firstColumn, 5);
    EXPECT_EQ(lastRow, 15);
    EXPECT_EQ(lastColumn, 25);
}

TEST(QNodeTest, OwnsTheListedOptionsAndLeavesTheOthersWithoutOwner) {
    FixtureNode node(kTypeSpectralScanNode);
    const std::vector<const QOptions*> owned = {node.GetScanOptions(),
                                                node.GetFirstProbePatternOptions(),
                                                node.GetSecondProbePatternOptions(),
                                                node.GetAttenuatorOptions(),
                                                node.GetSpectralDisplayOptions(),
                                                node.GetSpatialDisplayOptions(),
                                                node.GetIPAddressOptions(),
                                                node.GetSSSpectralViewOptions(),
                                                node.GetSSSpatialViewOptions(),
                                                node.GetNoteOptions(),
                                                node.GetOverlayOptions(),
                                                node.GetSpectralScriptingDisplayOptions(),
                                                node.GetCablesSpectralViewOptions(),
                                                node.GetCurrentClampModuleOptions(),
                                                node.GetCableScanOptions(),
                                                node.GetSpectralStandLineOptions(),
                                                node.GetAmplifierAntennuatorOptions(),
                                                node.GetWordReportOptions(),
                                                node.GetAmbientScanOptions()};
    for (const QOptions* options : owned) {
        // Streaming the type ID names the option that failed.
        EXPECT_EQ(options->GetOwner(), &node) << options->GetTypeID();
    }
    const std::vector<const QOptions*> unowned = {node.GetAnalyzerOptions(),
                                                  node.GetAntennaScanOptions(),
                                                  node.GetDifferentRangeScanModuleOptions(),
                                                  node.GetAntennaPositionScanOptions(),
                                                  node.GetNearFieldAmbientScanOptions(),
                                                  node.GetFarFieldAmbientScanOptions(),
                                                  node.GetAntennaScanModuleOptions(),
                                                  node.GetAutoSpatialsOptions()};
    for (const QOptions* options : unowned) {
        EXPECT_EQ(options->GetOwner(), nullptr) << options->GetTypeID();
    }
    // The option walk sees the node's kind through its frame type.
    EXPECT_EQ(node.GetScanOptions()->GetOwnerKind(), kTypeSpectralScanNode);
}

TEST(QNodeTest, BodyWithTwoLinksRoundTripsByteForByte) {
    NodeWithMediator source(kTypeSpectralSpatialScanNode, 30.0F, 90.0F);
    FillNode(source.node);
    // The second ID is near the top of the 32-bit range, so it must survive the write and read
    // unchanged.
    source.mediator.m_links = {11, 0xFFFFFFF0};
    const std::vector<uint8_t> bytes = WriteBodyBytes(source.node);
    EXPECT_EQ(source.node.GetBodySize(), bytes.size());

    // Identity at the front, texts as a length and raw bytes.
    EXPECT_EQ(U32At(bytes, 0), 0x01020304U);
    // Offset 4 holds the name length 9, followed by the nine raw name bytes at offsets 8 to 16.
    EXPECT_EQ(U32At(bytes, 4), 9U);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 17), "Board \xE9 1");
    // The settings-copied flag takes a single byte, which puts the source ID 99 at offset 18 and
    // the label length 5 at 22.
    EXPECT_EQ(bytes[17], 1);
    EXPECT_EQ(U32At(bytes, 18), 99U);
    EXPECT_EQ(U32At(bytes, 22), 5U);
    // The mediator data block at the end: N = 12, C = 2, the two IDs in order.
    const size_t end = bytes.size();
    // N counts the bytes after itself: 4 for C plus 4 per ID, so 4 + 4 * 2 = 12, and the whole
    // block fills the last 16 bytes.
    EXPECT_EQ(U32At(bytes, end - 16), 12U);
    EXPECT_EQ(U32At(bytes, end - 12), 2U);
    EXPECT_EQ(U32At(bytes, end - 8), 11U);
    EXPECT_EQ(U32At(bytes, end - 4), 0xFFFFFFF0U);

    NodeWithMediator target;
    EXPECT_EQ(ReadBodyBytes(target.node, bytes), 0U);
    // Reading hands the mediator exactly one block, holding the IDs in their written order.
    ASSERT_EQ(target.mediator.m_readBlocks.size(), 1U);
    EXPECT_EQ(target.mediator.m_readBlocks[0], (std::vector<uint32_t>{11, 0xFFFFFFF0}));
    EXPECT_EQ(target.node.GetID(), 0x01020304U);
    EXPECT_EQ(target.node.GetName(), "Board \xE9 1");
    EXPECT_EQ(target.node.GetLabel(), "Label");
    EXPECT_TRUE(target.node.IsSettingsCopied());
    EXPECT_EQ(target.node.GetSettingsSourceID(), 99U);
    EXPECT_EQ(target.node.GetOverlayOptions()->m_pictureValues[2], 0.75F);
    float start = 0.0F;
    float stop = 0.0F;
    target.node.GetScanContainer()->GetFrequencyRange(&start, &stop);
    float sourceStart = 0.0F;
    float sourceStop = 0.0F;
    source.node.GetScanContainer()->GetFrequencyRange(&sourceStart, &sourceStop);
    EXPECT_EQ(start, sourceStart);
    EXPECT_EQ(stop, sourceStop);
    // The antenna scan module options are not stored.
    EXPECT_EQ(target.node.GetAntennaScanModuleOptions()->m_value, 1U);

    // The fundamental mediator re-links the IDs it read; the node then writes the same bytes.
    target.mediator.m_links = target.mediator.m_readBlocks[0];
    EXPECT_EQ(WriteBodyBytes(target.node), bytes);
}

TEST(QNodeTest, UnlinkedNodeWritesAnEmptyLinkBlock) {
    NodeWithMediator linked;
    const std::vector<uint8_t> bytes = WriteBodyBytes(linked.node);
    ASSERT_GE(bytes.size(), 8U);
    // With no links the block is N = 4 (only the C word) followed by C = 0, the last 8 bytes of
    // the body.
    EXPECT_EQ(U32At(bytes, bytes.size() - 8), 4U);
    EXPECT_EQ(U32At(bytes, bytes.size() - 4), 0U);
    EXPECT_EQ(linked.node.GetBodySize(), bytes.size());

    // Without a mediator nothing can be linked to the node: the same block.
    FixtureNode alone(kTypeSpectralSpatialScanNode, FilledContainer(10.0F, 100.0F));
    EXPECT_EQ(WriteBodyBytes(alone), bytes);

    NodeWithMediator target;
    EXPECT_EQ(ReadBodyBytes(target.node, bytes), 0U);
    ASSERT_EQ(target.mediator.m_readBlocks.size(), 1U);
    EXPECT_TRUE(target.mediator.m_readBlocks[0].empty());
}

TEST(QNodeTest, CorruptLinkBlocksAreRefusedAndTheNodeKeepsWhatItHad) {
    NodeWithMediator source(kTypeSpectralSpatialScanNode, 30.0F, 90.0F);
    FillNode(source.node);
    std::vector<uint8_t> prefix = WriteBodyBytes(source.node);
    // Everything before the link block stays intact, so each case below differs only in the words
    // appended after this prefix.
    prefix.resize(prefix.size() - 8); // drop N = 4, C = 0

    struct Case {
        const char* what;
        std::vector<uint32_t> words;
    };
    // A block is accepted only when N equals 4 + 4C and fits the bytes left; each case breaks one
    // of these, e.g. N = 16 with C = 4 needs 4 + 16 = 20. The wrap cases claim 2^30 or more IDs: 4
    // + 4 * 0x40000000 is 2^32 + 4, which is 4 in 32 bits.
    const std::vector<Case> cases = {
        {"N = 0", {0}},
        {"N = 3", {3, 0}},
        {"N = 8 with C = 0", {8, 0, 0}},
        {"N = 8 with C = 2", {8, 2, 7}},
        {"N = 4 with C = 1", {4, 1}},
        {"N = 12 with C = 1", {12, 1, 5, 6}},
        {"N = 16 with C = 4", {16, 4, 5, 6, 7}},
        {"N beyond the body", {20, 4, 1, 2}},
        {"N = 0xFFFFFFFF", {0xFFFFFFFFU, 0}},
        {"C whose 4 + 4C wraps to 4 in 32 bits", {4, 0x40000000U}},
        {"C whose 4 + 4C wraps to 8 in 32 bits", {8, 0x40000001U, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = prefix;
        for (uint32_t word : c.words) {
            AppendU32(bytes, word);
        }
        // The words {3, 0} give 4 bytes behind N; dropping one leaves exactly the three bytes N
        // claims, so only the size rule can refuse it.
        if (std::string(c.what) == "N = 3") {
            bytes.resize(bytes.size() - 1); // three bytes of block behind N
        }

        // The target differs from the source in range, ID, name and note, so any part of the
        // refused body applied to it would change the bytes compared below.
        NodeWithMediator target(kTypeSpectralSpatialScanNode, 1.0F, 2.0F);
        target.node.SetID(5);
        target.node.SetName("kept");
        target.node.GetNoteOptions()->m_noteText = "old note";
        const std::vector<uint8_t> before = WriteBodyBytes(target.node);
        try {
            ReadBodyBytes(target.node, bytes);
            // Reached only if the read returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const QIOException& e) {
            EXPECT_STREQ(e.what(), kCorruptText);
        }
        // The mediator must not be handed a block from a body that is refused.
        EXPECT_TRUE(target.mediator.m_readBlocks.empty());
        EXPECT_EQ(target.node.GetName(), "kept");
        EXPECT_EQ(WriteBodyBytes(target.node), before);
    }
}

// A node whose spectral/spatial container holds a run of 2 x 2 cells, which live outside the body.
void RunTwoByTwo(QSpectralSpatialScanContainer& container) {
    // The first transport container carries the setup command with a 2 x 2 pattern; the four that
    // follow each carry one cell's component.
    auto setup = std::make_unique<QTransportContainer>();
    auto* command = new QSetupScanCommand();
    command->SetProbeScanPattern(QProbeScanPattern(2, 2));
    command->SetFrequencyRange(100.0F, 200.0F);
    setup->SetSetupScanCommand(command);
    container.TakeTransportContainer(std::move(setup), false, nullptr, false);
    for (uint16_t cell = 0; cell < 4; ++cell) {
        auto* component = new QSpectralSpatialScanComponent();
        // Cell numbers map row-major: cell 3 becomes row 1, column 1.
        component->SetCell(cell / 2, cell % 2, 0);
        component->SetPointCount(3);
        for (uint32_t i = 0; i < 3; ++i) {
            // Amplitudes are 10 * cell + i - 5, so cell 0 holds -5, -4, -3 and cell 3 holds 25,
            // 26, 27.
            component->SetAmplitude(i, static_cast<int16_t>(10 * cell + static_cast<int16_t>(i) - 5));
        }
        auto step = std::make_unique<QTransportContainer>();
        step->SetSpectralSpatialScanComponent(component);
        container.TakeTransportContainer(std::move(step), false, nullptr, false);
    }
}

TEST(QNodeTest, ABodyRefusedHalfWayLeavesTheContainersRunAsItWas) {
    NodeWithMediator source(kTypeSpectralSpatialScanNode, 30.0F, 90.0F); // a 2 x 3 pattern
    std::vector<uint8_t> refused = WriteBodyBytes(source.node);
    // Replace the last 8 bytes (N = 4, C = 0) with a single N = 0 word; the container part ahead
    // of it parses, so the refusal comes only after the container has been read.
    refused.resize(refused.size() - 8);
    AppendU32(refused, 0); // a link block of N = 0, read after the container

    auto owned = std::make_unique<QSpectralSpatialScanContainer>();
    QSpectralSpatialScanContainer& container = *owned;
    FixtureNode node(kTypeSpectralSpatialScanNode, std::move(owned));
    LinkListMediator mediator(&node);
    node.SetMediator(&mediator);
    // The run's cells live outside the body, so comparing written bytes alone would miss a changed
    // run; the cell checks below cover it.
    RunTwoByTwo(container);
    const std::vector<uint8_t> before = WriteBodyBytes(node);

    EXPECT_THROW(ReadBodyBytes(node, refused), QIOException);
    EXPECT_EQ(WriteBodyBytes(node), before);
    EXPECT_EQ(container.GetGridRows(), 2U);
    for (uint16_t cell = 0; cell < 4; ++cell) {
        const QSSCellRecord* record = container.GetCellRecord(cell / 2, cell % 2);
        ASSERT_NE(record, nullptr) << cell;
        // Index 2 is each cell's largest amplitude, 10 * cell - 3, which is also what the peak map
        // shows for that cell.
        EXPECT_EQ(record->m_Amplitudes[2], 10 * cell - 3);
        EXPECT_EQ(container.GetPeakMap().GetAmplitude(cell / 2, cell % 2), 10 * cell - 3);
    }
    // -5 is cell 0 at point 0 and 27 is cell 3 at point 2, the lowest and highest of all twelve
    // amplitudes.
    EXPECT_EQ(container.GetMinLevel(), -5);
    EXPECT_EQ(container.GetMaxLevel(), 27);
    // 26 is cell 3 at point 1 (30 + 1 - 5), the largest of the four cells' point 1 values of -4,
    // 6, 16 and 26.
    EXPECT_EQ(container.GetSpectralScanForCells(container.GetProbeScanPattern())->GetAmplitude(1), 26);

    // The same body with a sound link block is taken: the stored grid replaces the run's.
    refused.resize(refused.size() - 4);
    AppendU32(refused, 4);
    AppendU32(refused, 0);
    ReadBodyBytes(node, refused);
    // Three columns come from the stored 2 x 3 pattern, and the run's cell records are gone.
    EXPECT_EQ(container.GetGridColumns(), 3U);
    EXPECT_EQ(container.GetCellRecord(0, 0), nullptr);
}

TEST(QNodeTest, TruncatedBodyFailsWithTheReadersErrorAndChangesNothing) {
    NodeWithMediator source(kTypeSpectralSpatialScanNode, 30.0F, 90.0F);
    FillNode(source.node);
    const std::vector<uint8_t> bytes = WriteBodyBytes(source.node);

    // Cut inside the identity, inside the options before and after the container, and inside the
    // link block.
    for (size_t cut : {size_t{6}, size_t{200}, bytes.size() / 2, bytes.size() - 20, bytes.size() - 2}) {
        SCOPED_TRACE(cut);
        NodeWithMediator target(kTypeSpectralSpatialScanNode, 1.0F, 2.0F);
        target.node.SetName("kept");
        const std::vector<uint8_t> before = WriteBodyBytes(target.node);
        // Iterator arithmetic needs a signed difference, hence the cast.
        const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // Any QException is accepted here, not only the corrupt-project message, since a truncated
        // read can fail inside the reader itself.
        EXPECT_THROW(ReadBodyBytes(target.node, truncated), QException);
        EXPECT_TRUE(target.mediator.m_readBlocks.empty());
        EXPECT_EQ(WriteBodyBytes(target.node), before);
    }
}

TEST(QNodeTest, DestructorAnnouncesTheNodeAroundTheContainersDeletion) {
    // Collects each debug text written while it is alive, in order, for the comparison below.
    DebugOutputCapture capture;
    {
        FixtureNode node(kTypeNoteNode, std::make_unique<AnnouncingContainer>());
        node.SetName("A");
        node.SetID(7);
    }
    {
        FixtureNode node(kTypeNoteNode, std::make_unique<AnnouncingContainer>());
        node.SetName("");
        node.SetID(0xFFFFFFFFU);
    }
    // The container's deletion text falls between the node's Begin and End texts, so the container
    // is deleted inside the node's destructor. An empty name leaves two spaces in a row, and
    // 0xFFFFFFFF prints as unsigned decimal.
    const std::vector<std::string> expected = {
        "Deleting Node with name:  Begin\nName: A and ID: 7. \n",
        AnnouncingContainer::kDeletedText,
        "Deleting Node with name: End\n",
        "Deleting Node with name:  Begin\nName:  and ID: 4294967295. \n",
        AnnouncingContainer::kDeletedText,
        "Deleting Node with name: End\n",
    };
    EXPECT_EQ(capture.Texts(), expected);
}

TEST(QNodeTest, CopyOptionsFromTakesTheTravellingSettingsAndResetsTheOthers) {
    FixtureNode source(kTypeSpectralScanNode);
    FillNode(source);
    source.GetSSSpatialViewOptions()->m_viewMode = 3;
    source.GetWordReportOptions()->m_firstText = "source report";
    source.GetAmbientScanOptions()->m_rbw = 3.0F;
    source.GetFirstProbePatternOptions()->SetMeasurementHeight(55.0F);

    FixtureNode target(kTypeSpectralScanNode);
    target.GetWordReportOptions()->m_firstText = "own report";
    target.GetAmbientScanOptions()->m_rbw = 2.0F;
    target.GetCablesSpectralViewOptions()->m_cableNames[1] = "own cable";
    target.GetSSSpatialViewOptions()->m_viewMode = 2;
    target.GetAntennaScanModuleOptions()->m_value = 9;
    target.SetID(44);
    // The target's ID and several of its own option values are set first, so the checks below show
    // which ones the copy keeps, resets or overwrites.
    target.CopyOptionsFrom(source);

    EXPECT_EQ(target.GetName(), source.GetName());
    EXPECT_EQ(target.GetLabel(), "Label");
    // Name and label are copied, but the ID is kept.
    EXPECT_EQ(target.GetID(), 44U); // identity stays
    EXPECT_EQ(target.GetNoteOptions()->m_noteText, "a note");
    EXPECT_EQ(target.GetIPAddressOptions()->m_address, "10.0.0.2");
    EXPECT_EQ(target.GetOverlayOptions()->m_overlayId, 17);
    EXPECT_EQ(target.GetAutoSpatialsOptions()->m_count, 3U);
    EXPECT_EQ(target.GetAttenuatorOptions()->m_value, 12.5F);
    EXPECT_EQ(target.GetFirstProbePatternOptions()->GetMeasurementHeight(), 55.0F);
    // Reset on copy.
    EXPECT_EQ(target.GetSSSpatialViewOptions()->m_viewMode, 0U);
    // Compared against a new options object rather than a literal, so it follows whatever default
    // QAmbientScanOptions has.
    EXPECT_EQ(target.GetAmbientScanOptions()->m_rbw, QAmbientScanOptions().m_rbw);
    // Not touched.
    EXPECT_EQ(target.GetWordReportOptions()->m_firstText, "own report");
    EXPECT_EQ(target.GetCablesSpectralViewOptions()->m_cableNames.at(1), "own cable");
    // The source's cable at key 4 does not arrive, and the target's own entry at key 1 survives.
    EXPECT_EQ(target.GetCablesSpectralViewOptions()->m_cableNames.count(4), 0U);
    EXPECT_EQ(target.GetAntennaScanModuleOptions()->m_value, 9U);
}

TEST(QNodeTest, SyncOptionsFromParentFollowsTheParentNode) {
    FixtureNode parent(kTypeProjectNode);
    LinkListMediator parentMediator(&parent);
    parent.SetMediator(&parentMediator);
    parent.GetOverlayOptions()->m_overlayId = 42;
    parent.GetOverlayOptions()->GetPlacementRect()->c = 7;
    parent.GetAttenuatorOptions()->SetValue(6.0F);

    FixtureNode child(kTypeSpectralScanNode);
    // The child's mediator is built with the parent's mediator, which is how SyncOptionsFromParent
    // reaches the parent node.
    LinkListMediator childMediator(&child, &parentMediator);
    child.SetMediator(&childMediator);
    EXPECT_EQ(child.GetMediator(), &childMediator);
    child.SyncOptionsFromParent();

    EXPECT_EQ(child.GetOverlayOptions()->m_overlayId, 42);
    EXPECT_EQ(child.GetOverlayOptions()->GetPlacementRect()->c, 7);
    // After the sync the child holds the parent's attenuator value, with m_ownValue cleared to 0.
    EXPECT_EQ(child.GetAttenuatorOptions()->m_ownValue, 0);
    EXPECT_EQ(child.GetAttenuatorOptions()->m_value, 6.0F);
}

TEST(QNodeTest, CommandStateTakesTheAttenuatorValueOfItsMediatorsNode) {
    FixtureNode node(kTypeSpectralScanNode);
    LinkListMediator mediator(&node);
    node.SetMediator(&mediator);
    std::unique_ptr<QNodeCommandState> state = node.CreateCommandState();
    ASSERT_NE(state, nullptr);
    // A new state starts with a zero attenuator value, commands disabled and an empty first
    // pattern, and it points at the node's mediator.
    EXPECT_EQ(state->m_attenuatorValue, 0);
    EXPECT_EQ(state->m_pMediator, &mediator);
    EXPECT_EQ(state->m_commandsEnabled, 0);
    EXPECT_EQ(state->m_firstPattern.GetRows(), 0);

    // The flag is stored as 1 or 0.
    node.SetCommandsEnabled(*state, true);
    EXPECT_EQ(state->m_commandsEnabled, 1);
    node.SetCommandsEnabled(*state, false);
    EXPECT_EQ(state->m_commandsEnabled, 0);

    node.GetAttenuatorOptions()->SetValue(-12.9F);
    node.RefreshAttenuatorValue(*state);
    // -12.9 becomes -12, so the value is cut toward zero; rounding and flooring would both give
    // -13.
    EXPECT_EQ(state->m_attenuatorValue, -12);
}

TEST(QNodeTest, BaseNodeOffersNoViewsMenusOrRuns) {
    FixtureNode node(kTypeModuleNode);
    FixtureNode other(kTypeNoteNode);
    EXPECT_EQ(node.CreateSpectralViewRequest(), nullptr);
    EXPECT_EQ(node.CreateSpatialViewRequest(), nullptr);
    EXPECT_EQ(node.CreateNoteViewRequest(), nullptr);
    EXPECT_EQ(node.CreateOverlayViewRequest(), nullptr);
    std::vector<std::string> items;
    node.GetTopLevelMenuItems(items);
    node.GetAddMenuItems(items);
    node.GetViewMenuItems(items);
    node.GetRunMenuItems(items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(node.GetImageIndex(), -1);
    // A second node is passed so the child and link queries get a real node pointer, and the base
    // node still refuses it.
    EXPECT_FALSE(node.CanAcceptChild(1, &other));
    EXPECT_EQ(node.GetLinkMode(1, &other), 0);
    EXPECT_EQ(node.GetViewKind(), 0);
    EXPECT_FALSE(node.IsRunnable());
    EXPECT_FALSE(node.CanRunContinuously());
}

TEST(QNodeTest, ViewRequestsCarryTheMediatorOrNothing) {
    FixtureNode node(kTypeNoteNode);
    LinkListMediator mediator(&node);
    // The factory hands back the base type; the cast checks that the concrete class and the
    // mediator it was given both come through.
    std::unique_ptr<QViewRequest> note = QNoteViewRequest::Create(&mediator);
    auto* noteRequest = dynamic_cast<QNoteViewRequest*>(note.get());
    ASSERT_NE(noteRequest, nullptr);
    EXPECT_EQ(noteRequest->GetMediator(), &mediator);
    std::unique_ptr<QViewRequest> overlay = QOverlayViewRequest::Create(&mediator);
    EXPECT_NE(dynamic_cast<QOverlayViewRequest*>(overlay.get()), nullptr);
}

} // namespace
} // namespace orv

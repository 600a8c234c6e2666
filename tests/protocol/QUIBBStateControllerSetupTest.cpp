// The pre-flight checks and the set-up list with scripted answers: DC coupling, the interleaved
// question by probe kind and adapter motors, the range and bandwidth checks (skipped for the
// hand-held probe), scripting children, the made 64 x 64 pattern, sub-node passes and the attenuator
// setting carried into the set-up.

#include "analyzers/CInstrumentInfo.h"
#include "core/QAttenuatorOptions.h"
#include "core/QManagers.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeContainer.h"
#include "project/nodes/QNodeFactory.h"
#include "protocol/QUIBBStateController.h"
#include "tests/core/support/FakeAttachedScanner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

// Registry limits: 10 to 3000 MHz, 1 kHz to 10 MHz. The table's row of the placeholder (900)
// supports RBWs up to 3 MHz and carries a DC-coupling message; the PSA's row (75) has none.
constexpr int32_t kPlaceholder = 900;
// Both ids go into the analyser registry with the same limits; the fixture selects this one by
// default, so spatial nodes are accepted unless a test switches to the placeholder.
constexpr int32_t kNoDcMessage = 75;

// Test container: for any parent it returns the `children` vector, and every other override does
// nothing or returns null or false. Tests fill `children` directly before calling the controller.
class ChildrenContainer final : public QNodeContainer {
public:
    QNodeMediator* GetParentMediator(QNodeMediator& /*mediator*/) override { return nullptr; }
    // The parent argument is ignored, so every node made by MakeNode sees the same children. A
    // test sets the list only when it makes the node whose children matter.
    std::vector<QNodeMediator*> GetChildMediators(QNodeMediator& /*parent*/) override { return children; }
    QProjectStorageManager* GetStorageManager() override { return nullptr; }
    void UpdateNodeItem(QNodeMediator& /*mediator*/, int32_t /*code*/) override {}
    void MarkModified() override {}
    void RefreshAllNodeViews() override {}
    void RebuildAllNodeViews(bool /*rebuild*/) override {}
    QNodeMediator* GetPreferencesMediator() override { return nullptr; }
    QNodeMediator* AddChildNode(QNodeMediator& /*parent*/, uint16_t /*kind*/) override { return nullptr; }
    bool DeleteChildNode(QNodeMediator& /*child*/) override { return false; }
    void AddSpectralScanDataToList(CSpectralScanData& /*scan*/, bool /*live*/, bool /*newEntry*/,
                                   QNodeMediator& /*mediator*/) override {}
    void AddSpatialScanDataToList(CSpatialScanData& /*scan*/, bool /*live*/, bool /*newEntry*/,
                                  QNodeMediator& /*mediator*/) override {}
    void AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& /*scan*/, bool /*live*/,
                                          QNodeMediator& /*mediator*/) override {}
    void AddHandHeldProbeScanDataToList(CHandHeldProbeScanData& /*scan*/, bool /*live*/,
                                        QNodeMediator& /*mediator*/) override {}

    // Non-owning pointers into the fixture's `mediators`; they stay valid because that vector is
    // only cleared in the fixture's destructor.
    std::vector<QNodeMediator*> children;
};

// Makes the protected GetSetupList public and inherits the constructors, so a test can read the
// list that BuildSubNodeSetupList fills internally instead of into a caller's vector.
class ListController final : public QUIBBStateController {
public:
    using QUIBBStateController::GetSetupList;
    using QUIBBStateController::QUIBBStateController;
};

// Fixture that registers both analysers, installs a scripted prompt for the whole test, and hands
// out nodes attached to one shared children container.
class SetupListTest : public ::testing::Test {
protected:
    // Runs after the member initialisers, so the previous probe type and analyser have already
    // been captured when the body changes them.
    SetupListTest() {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        // An analyser that measures spatial scans (the placeholder does not).
        GetInstrumentInfo().SetSelectedAnalyzerID(kNoDcMessage);
        GetInstrumentInfo().SetProbeType(eProbeType::UsbScannerBoard);
        // Both analysers get identical registry limits, 10 to 3000 MHz and 0.001 to 10 MHz RBW;
        // differences between them come only from the supported-analyzer table.
        for (const int32_t id : {kPlaceholder, kNoDcMessage}) {
            GetSpectrumAnalyzerInfoManager().Insert(std::make_unique<QSpectrumAnalyzerInfo>(
                "Analyser", id, id, 10.0F, 3000.0F, 0.001F, 10.0F, 0));
        }
    }
    // Undoes the constructor: registry records are removed and the captured probe type and
    // analyser restored, so later tests see the prior global state.
    ~SetupListTest() override {
        // Nodes are destroyed first, before their registry records are removed and the instrument
        // settings are restored.
        mediators.clear();
        GetSpectrumAnalyzerInfoManager().Remove(kPlaceholder);
        GetSpectrumAnalyzerInfoManager().Remove(kNoDcMessage);
        GetInstrumentInfo().SetProbeType(previousProbeType);
        GetInstrumentInfo().SetSelectedAnalyzerID(previousAnalyzer);
    }

    // A node of the kind whose scan options ask for 100 to 200 MHz at 1 MHz RBW.
    QNodeMediator& MakeNode(uint16_t kind) {
        // A new factory per call; only the created mediator is kept, in `mediators`.
        QNodeFactory factory(QFundamentalNodeMediator::MakeMaker(ui, nullptr));
        mediators.push_back(factory.CreateNodeWithMediator(nullptr, nullptr, kind, nullptr, false));
        // The reference stays valid after later push_backs, because it points at the heap object
        // owned by the unique_ptr, not at the vector slot.
        QNodeMediator& node = *mediators.back();
        node.SetKind(kind);
        // Attaching the shared container routes the controller's child lookups for this node to
        // `container.children`.
        node.SetContainer(&container);
        // 100 to 200 MHz at 1 MHz RBW lies inside both registered limits, so a node passes the
        // range and bandwidth checks unless a test changes it.
        Range(node, 100.0F, 200.0F, 1.0F);
        return node;
    }
    // Writes the three values straight into the node's scan options. Tests call it after MakeNode
    // to override the default range.
    static void Range(QNodeMediator& node, float start, float stop, float rbw) {
        node.GetScanOptions()->SetStartFrequency(start);
        node.GetScanOptions()->SetStopFrequency(stop);
        node.GetScanOptions()->SetRBW(rbw);
    }
    // Reads only the fixture-wide prompt; cases that install their own ScriptedPrompt read that
    // one instead.
    std::vector<PromptRequest> Requests() const { return prompt->Requests(); }

    // Default member initialisers run before the constructor body, so these hold the values from
    // before the fixture changed them.
    const eProbeType previousProbeType = GetInstrumentInfo().GetProbeType();
    const int32_t previousAnalyzer = GetInstrumentInfo().GetSelectedAnalyzerID();
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    // The install lasts for the whole test. Requests raised while an inner ScopedPromptInstall is
    // alive go to that inner prompt, which the end of the range test depends on.
    ScopedPromptInstall promptInstall{prompt};
    MessageThread ui;
    // Declared after `ui`, so the controller is built with an already constructed message thread.
    ListController controller{ui};
    ChildrenContainer container;
    std::vector<std::unique_ptr<QNodeMediator>> mediators;
    // Output vector reused by every call; tests clear it first, so entries from an earlier call
    // are never counted.
    std::vector<_SetupScanCommandInfo> list;
};

// Expected text when the selected analyser's row has no DC-coupling message. It is compared
// exactly, including the space after the two newlines.
const char* const kDcQuestion =
    "The DC Coupled Mode has been activated. Make sure once more that the amplitude "
    "level of the signal is below the maximum safe input level.\n\n Are you sure "
    "you want to proceed?";

// A row with its own message shows it with an Ok button only and accepts with flag 0. Without one,
// an Ok/Cancel question follows: Ok accepts with flag 1, Cancel refuses with an empty list. Every
// case raises exactly one Warning box captioned Confirmation.
TEST_F(SetupListTest, DcCouplingShowsTheRowsMessageOrAsks) {
    _SupportedAnalyzerInfo placeholder;
    ASSERT_TRUE(GetInstrumentInfo().FindAnalyzerByID(kPlaceholder, placeholder));
    // Guards the first case: with an empty message it would expect empty text and could not tell
    // the two branches apart.
    ASSERT_FALSE(placeholder.m_DcCouplingMessage.empty());
    struct Case {
        int32_t analyzer;
        PromptAnswer answer;
        bool accepted;
        uint8_t dcFlag;
        PromptButtons buttons;
        std::string text;
    };
    const Case cases[] = {
        {kPlaceholder, PromptAnswer::Ok, true, 0, PromptButtons::Ok, placeholder.m_DcCouplingMessage},
        {kNoDcMessage, PromptAnswer::Ok, true, 1, PromptButtons::OkCancel, kDcQuestion},
        {kNoDcMessage, PromptAnswer::Cancel, false, 0, PromptButtons::OkCancel, kDcQuestion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analyzer);
        // A fresh prompt per case, so `asked` holds only this case's request. Its install ends
        // with the iteration.
        auto scripted = std::make_shared<ScriptedPrompt>();
        ScopedPromptInstall install{scripted};
        scripted->Script(c.answer);
        GetInstrumentInfo().SetSelectedAnalyzerID(c.analyzer);
        // Each iteration makes a new node; nodes from earlier iterations stay alive in `mediators`
        // until the fixture ends.
        QNodeMediator& node = MakeNode(kTypeSpectralScanNode);
        node.GetScanOptions()->SetDcCoupled(true);
        list.clear();
        ASSERT_EQ(controller.CheckAndBuildSetupList(node, list), c.accepted);
        const std::vector<PromptRequest> asked = scripted->Requests();
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(asked[0].caption, "Confirmation");
        EXPECT_EQ(asked[0].buttons, c.buttons);
        EXPECT_EQ(asked[0].icon, PromptIcon::Warning);
        // An accepted plain spectral node yields exactly one entry; a refusal yields none.
        ASSERT_EQ(list.size(), c.accepted ? 1U : 0U);
        if (c.accepted) {
            EXPECT_EQ(list[0].m_SetupScan.m_AnalyzerFlag, c.dcFlag);
        }
    }
}

// The placeholder refuses a spatial node with one box and an empty list, and takes spectral and
// spectral-spatial nodes without asking. Switching to the other analyser lets the same spatial
// kind through.
TEST_F(SetupListTest, ThePlaceholderAnalyserRefusesASpatialNodeBeforeTheRunAndServesTheOthers) {
    GetInstrumentInfo().SetSelectedAnalyzerID(kPlaceholder);
    for (const uint16_t kind : {kTypeSpatialScanNode, kTypeSpectralScanNode, kTypeSpectralSpatialScanNode}) {
        SCOPED_TRACE(kind);
        // The fixture prompt accumulates across iterations. Counting before the call lets the test
        // check for exactly one new request on refusal and none otherwise.
        const size_t asked = Requests().size();
        list.clear();
        const bool accepted = controller.CheckAndBuildSetupList(MakeNode(kind), list);
        EXPECT_EQ(accepted, kind != kTypeSpatialScanNode);
        if (kind == kTypeSpatialScanNode) {
            ASSERT_EQ(Requests().size(), asked + 1);
            EXPECT_EQ(Requests().back().text, QUIBBStateController::kSpatialNotSupportedText);
            EXPECT_EQ(Requests().back().caption, "Spatial Scan");
            EXPECT_TRUE(list.empty());
        } else {
            EXPECT_EQ(Requests().size(), asked);
            EXPECT_FALSE(list.empty());
        }
    }
    // Any other analyser takes the Spatial node.
    GetInstrumentInfo().SetSelectedAnalyzerID(kNoDcMessage);
    list.clear();
    EXPECT_TRUE(controller.CheckAndBuildSetupList(MakeNode(kTypeSpatialScanNode), list));
}

// The question's wording depends on the probe. The robot arm gets the rotate text; the USB board
// and an adapter without motors get the PCB text. An adapter with motors gets no question, so its
// scripted Cancel is never used and the node is accepted.
TEST_F(SetupListTest, InterleavedQuestionByProbeKindAndAdapterMotors) {
    const std::string robot =
        "You are going to perform an Interleaved Spatial Scan. An Interleaved Spatial Scan "
        "will requires two spatial scans to remove the blind spot effect of the scanner. "
        "The second spatial scan will take place after you rotate the probe 90 degrees.  "
        "Please press OK to proceed and set up the first spatial scan.\n";
    // The PCB text is made from the robot text by replacing its 27-character phrase "rotate the
    // probe 90 degrees". Changing that phrase means changing the 27 as well.
    std::string board = robot;
    board.replace(board.find("rotate the probe 90 degrees"), 27, "move your PCB one row up");
    struct Case {
        eProbeType probe;
        std::optional<bool> motors;
        PromptAnswer answer;
        std::string question; // empty: nothing asked
        bool accepted;
    };
    const Case cases[] = {
        {eProbeType::RobotArm, std::nullopt, PromptAnswer::Ok, robot, true},
        {eProbeType::RobotArm, std::nullopt, PromptAnswer::Cancel, robot, false},
        {eProbeType::UsbScannerBoard, std::nullopt, PromptAnswer::Ok, board, true},
        {eProbeType::ExternalAdapter, false, PromptAnswer::Ok, board, true},
        {eProbeType::ExternalAdapter, std::nullopt, PromptAnswer::Ok, board, true},
        {eProbeType::ExternalAdapter, true, PromptAnswer::Cancel, "", true},
        // Motors reported by a scanner that is not the adapter selected count for nothing.
        {eProbeType::RobotArm, true, PromptAnswer::Ok, robot, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.probe));
        SCOPED_TRACE(c.motors.has_value() ? (*c.motors ? "motors" : "no motors") : "no adapter");
        auto scripted = std::make_shared<ScriptedPrompt>();
        ScopedPromptInstall install{scripted};
        scripted->Script(c.answer);
        // Fakes an attached scanner for this iteration only. A missing value for the adapter
        // motors is the case the trace labels "no adapter".
        fake::ScopedAttachedScanner attached;
        attached.Source().m_adapterMotors = c.motors;
        GetInstrumentInfo().SetProbeType(c.probe);
        QNodeMediator& node = MakeNode(kTypeSpatialScanNode);
        // Turns on the interleaved scan, which is what leads to the question for spatial nodes.
        node.GetScanOptions()->SetInterleavedScan(1);
        list.clear();
        ASSERT_EQ(controller.CheckAndBuildSetupList(node, list), c.accepted);
        const std::vector<PromptRequest> asked = scripted->Requests();
        if (c.question.empty()) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1U);
            EXPECT_EQ(asked[0].text, c.question);
            EXPECT_EQ(asked[0].caption, "Confirmation");
            EXPECT_EQ(asked[0].buttons, PromptButtons::OkCancel);
            EXPECT_EQ(asked[0].icon, PromptIcon::Information);
        }
        // A cancelled question leaves no entries at all.
        if (!c.accepted) {
            EXPECT_TRUE(list.empty());
            continue;
        }
        // An accepted interleaved node gives two entries for the same node, numbered pass 0 and
        // pass 1. Each has flag 0, interleaved 1 and scan kind 100.
        ASSERT_EQ(list.size(), 2U);
        for (uint32_t pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(list[pass].m_pMediator, &node);
            EXPECT_EQ(list[pass].m_Flag, 0);
            EXPECT_EQ(list[pass].m_Interleaved, 1);
            EXPECT_EQ(list[pass].m_PassNumber, pass);
            EXPECT_EQ(list[pass].m_SetupScan.GetScanKind(), 100);
        }
    }
}

// Range and RBW limits come from the registry, and the table row adds its own RBW limit. The
// hand-held probe node skips both checks. Each refusal is one Warning box whose numbers are
// printed with six decimals.
TEST_F(SetupListTest, RangeAndBandwidthChecksExceptForTheHandHeldProbe) {
    const std::string range = "Error#340: The requested frequency range is outside the capabilities of the "
                              "attached spectrum analyzer.\n";
    const std::string bandwidth = "Error#338: The requested bandwidth is outside the capabilities of the "
                                  "attached spectrum analyzer.\n";
    struct Case {
        const char* name;
        uint16_t kind;
        float start, stop, rbw;
        std::string text; // empty: accepted without a box
        std::string caption;
    };
    // Worked cases: 10 to 3000 at 3 MHz sits exactly on the limits and is accepted, so the bounds
    // are inclusive. A start of 9.9 is below 10, giving Error#340. An RBW of 20 is above 10 MHz,
    // giving Error#338, with 0.001 MHz shown as 1.000000 kHz. An RBW of 5 is inside the registry
    // limit but above the table row's 3 MHz, giving the shorter message.
    const Case cases[] = {
        {"range equal to the analyser's", kTypeSpectralScanNode, 10.0F, 3000.0F, 3.0F, "", ""},
        {"start 0.1 MHz below", kTypeSpectralScanNode, 9.9F, 200.0F, 1.0F,
         range + "Requested range: 9.900000 MHz - 200.000000 MHz\nAvailable range: 10.000000 MHz - "
                 "3000.000000 MHz",
         "Invalid Frequency Range"},
        {"stop above", kTypeSpatialScanNode, 100.0F, 3000.5F, 1.0F,
         range + "Requested range: 100.000000 MHz - 3000.500000 MHz\nAvailable range: 10.000000 MHz - "
                 "3000.000000 "
                 "MHz",
         "Invalid Frequency Range"},
        {"RBW beyond the analyser's", kTypeSpectralSpatialScanNode, 100.0F, 200.0F, 20.0F,
         bandwidth + "Requested bandwidth: 20.000000 MHz\nAvailable range: 1.000000 kHz - 10.000000 MHz",
         "Invalid Bandwidth"},
        {"RBW the model does not support", kTypeSpectralScanNode, 100.0F, 200.0F, 5.0F,
         "The selected resolution bandwidth is not supported.", "Invalid Bandwidth"},
        {"hand-held probe out of range", kTypeHandHeldProbeScanNode, 9.9F, 3000.5F, 20.0F, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = std::make_shared<ScriptedPrompt>();
        ScopedPromptInstall install{scripted};
        // The placeholder's table row limits the RBW; it takes no Spatial node at all.
        GetInstrumentInfo().SetSelectedAnalyzerID(c.kind == kTypeSpatialScanNode ? kNoDcMessage
                                                                                 : kPlaceholder);
        // The default range is overwritten by the case's own start, stop and RBW.
        QNodeMediator& node = MakeNode(c.kind);
        Range(node, c.start, c.stop, c.rbw);
        list.clear();
        // A call is accepted exactly when no box is expected.
        EXPECT_EQ(controller.CheckAndBuildSetupList(node, list), c.text.empty());
        const std::vector<PromptRequest> asked = scripted->Requests();
        if (c.text.empty()) {
            EXPECT_TRUE(asked.empty());
            ASSERT_EQ(list.size(), 1U);
            // Accepted set-ups carry the requested values unchanged, including the hand-held case
            // that lies outside every limit.
            EXPECT_EQ(list[0].m_SetupScan.GetStartFrequency(), c.start);
            EXPECT_EQ(list[0].m_SetupScan.GetStopFrequency(), c.stop);
            EXPECT_EQ(list[0].m_SetupScan.m_ResolutionBandwidth, c.rbw);
            EXPECT_EQ(list[0].m_PassNumber, 0U);
            EXPECT_EQ(list[0].m_Interleaved, 0);
            continue;
        }
        EXPECT_TRUE(list.empty());
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(asked[0].caption, c.caption);
        EXPECT_EQ(asked[0].icon, PromptIcon::Warning);
    }

    // Without a registry record for the selected analyser nothing is checked further.
    GetInstrumentInfo().SetSelectedAnalyzerID(12345);
    list.clear();
    // An id with no registry record is refused even for the hand-held node, which skips the range
    // checks.
    EXPECT_FALSE(controller.CheckAndBuildSetupList(MakeNode(kTypeHandHeldProbeScanNode), list));
    // The exact one-element comparison also shows that none of the loop's boxes reached the
    // fixture prompt.
    ASSERT_EQ(prompt->Texts(), (std::vector<std::string>{"No appropriate spectrum analyzer is connected."}));
    EXPECT_EQ(prompt->Requests()[0].caption, "Spectrum Analyzer");
}

// Each child of a scripting module gets one pass in child order. A failing child stops the build,
// and passes already added stay in the list.
TEST_F(SetupListTest, ScriptingChildrenEachGetAPassAndAFailingChildRefusesTheRest) {
    QNodeMediator& module = MakeNode(kTypeSpectralSpatialScriptingModuleNode);
    // The children's set-ups are expected at spatial level 3, one above the module's control level
    // of 2.
    module.GetScanOptions()->SetControlLevel(2);
    module.GetScanOptions()->SetInterleavedScan(1); // no question for a scripting module
    // The first child has no script range: its own scan options stand in.
    QNodeMediator& first = MakeNode(kTypeSpectralSpatialScanNode);
    Range(first, 150.0F, 250.0F, 0.5F);
    QNodeMediator& second = MakeNode(kTypeSpectralSpatialScanNode);
    second.SetScriptRange(300.0F, 400.0F, 0.1F);
    QNodeMediator& third = MakeNode(kTypeSpectralSpatialScanNode);
    third.SetScriptRange(500.0F, 600.0F, 1.0F);
    // The order of this vector is the order of the entries in the list.
    container.children = {&first, &second, &third};

    ASSERT_TRUE(controller.CheckAndBuildSetupList(module, list));
    // No scoped prompt is installed here, so an empty fixture prompt means no box at all.
    EXPECT_TRUE(prompt->Requests().empty());
    const struct {
        QNodeMediator* child;
        float start, stop, rbw;
    } expected[] = {
        {&first, 150.0F, 250.0F, 0.5F}, {&second, 300.0F, 400.0F, 0.1F}, {&third, 500.0F, 600.0F, 1.0F}};
    ASSERT_EQ(list.size(), 3U);
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        const QSetupScanCommand& setup = list[i].m_SetupScan;
        EXPECT_EQ(list[i].m_pMediator, expected[i].child);
        // Scan kind 101 for every child, while the children's own node kind is the
        // spectral-spatial scan.
        EXPECT_EQ(setup.GetScanKind(), 101);
        EXPECT_EQ(setup.GetStartFrequency(), expected[i].start);
        EXPECT_EQ(setup.GetStopFrequency(), expected[i].stop);
        EXPECT_EQ(setup.m_ResolutionBandwidth, expected[i].rbw);
        EXPECT_EQ(setup.GetSpatialLevel(), 3);
        EXPECT_EQ(list[i].m_Flag, 0);
        EXPECT_EQ(list[i].m_Interleaved, 0);
        EXPECT_EQ(list[i].m_PassNumber, 0U);
    }

    // The second child's RBW beyond the analyser's: the first child's pass stays, the third is never
    // checked.
    second.SetScriptRange(300.0F, 400.0F, 20.0F);
    list.clear();
    // Refused on the second child. The list still holds the first child's entry, so entries are
    // added child by child and not removed on failure.
    EXPECT_FALSE(controller.CheckAndBuildSetupList(module, list));
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].m_pMediator, &first);
    // A single request shows the third child was never checked.
    ASSERT_EQ(prompt->Requests().size(), 1U);
    EXPECT_EQ(prompt->Requests()[0].caption, "Invalid Bandwidth");
    // rfind with position 0 only matches at the start, so this is a prefix test.
    EXPECT_EQ(prompt->Texts()[0].rfind("Error#338: ", 0), 0U);

    // Its range outside the analyser's: Error#340, again after the first child's pass.
    second.SetScriptRange(5.0F, 400.0F, 0.1F);
    list.clear();
    // Start 5 lies below the 10 MHz limit.
    EXPECT_FALSE(controller.CheckAndBuildSetupList(module, list));
    ASSERT_EQ(list.size(), 1U);
    // The fixture prompt still holds the earlier box, so the new one is at index 1.
    ASSERT_EQ(prompt->Requests().size(), 2U);
    EXPECT_EQ(prompt->Requests()[1].caption, "Invalid Frequency Range");
}

// Both antenna kinds give one set-up with scan kind 99 and a controller-made 64 by 64 pattern.
TEST_F(SetupListTest, AntennaKindsScanTheMadeSixtyFourByAnySixtyFourPattern) {
    for (const uint16_t kind : {kTypeAntennaPositionScanNode, kTypeFarFieldAmbientScanNode}) {
        SCOPED_TRACE(kind);
        list.clear();
        ASSERT_TRUE(controller.CheckAndBuildSetupList(MakeNode(kind), list));
        ASSERT_EQ(list.size(), 1U);
        const QSetupScanCommand& setup = list[0].m_SetupScan;
        EXPECT_EQ(setup.GetScanKind(), 99);
        ASSERT_EQ(setup.GetRows(), 64);
        ASSERT_EQ(setup.GetColumns(), 64);
        // Counting every cell and expecting one, together with the check at (5, 5), pins row 5
        // column 5 as the only cell that is on.
        int on = 0;
        for (int row = 0; row < 64; ++row) {
            for (int column = 0; column < 64; ++column) {
                on += setup.GetProbeScanPattern().IsProbeOn(row, column) ? 1 : 0;
            }
        }
        EXPECT_EQ(on, 1);
        EXPECT_TRUE(setup.GetProbeScanPattern().IsProbeOn(5, 5));
    }
}

// BuildSubNodeSetupList writes into the controller's own list. Each spatial child gives one pass
// at its single frequency, with its own samples per cell. The parent supplies the pattern, the
// attenuator bytes and a spatial level one above its control level.
TEST_F(SetupListTest, SubNodePassesTakeEachSpatialChildsFrequencyAtTheNextLevel) {
    QNodeMediator& parent = MakeNode(kTypeSpectralSpatialScanNode);
    parent.GetScanOptions()->SetControlLevel(1);
    parent.GetAttenuatorOptions()->m_byte1 = 0;
    parent.GetAttenuatorOptions()->m_byte3 = 6;
    // The first argument is the row count, as GetRows() returning 3 shows below.
    QProbeScanPattern pattern(3, 4);
    pattern.SetProbeAt(2, 3, 1);
    // Only the second probe pattern is set; the passes are expected to carry it.
    parent.GetSecondProbePatternOptions()->SetPattern(pattern);
    QNodeMediator& low = MakeNode(kTypeSpatialScanNode);
    // Start equals stop, so each child names a single frequency.
    Range(low, 120.0F, 120.0F, 1.0F);
    low.GetScanOptions()->SetSpatialSweepsPerCell(4);
    QNodeMediator& high = MakeNode(kTypeSpatialScanNode);
    Range(high, 180.5F, 180.5F, 1.0F);
    high.GetScanOptions()->SetSpatialSweepsPerCell(7);
    container.children = {&low, &high};

    controller.BuildSubNodeSetupList(parent);
    const std::vector<_SetupScanCommandInfo>& passes = controller.GetSetupList();
    ASSERT_EQ(passes.size(), 2U);
    const struct {
        QNodeMediator* child;
        float frequency;
        uint32_t samples;
    } expected[] = {{&low, 120.0F, 4}, {&high, 180.5F, 7}};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        SCOPED_TRACE(i);
        const QSetupScanCommand& setup = passes[i].m_SetupScan;
        EXPECT_EQ(passes[i].m_pMediator, expected[i].child);
        EXPECT_EQ(setup.GetScanKind(), 100);
        EXPECT_EQ(setup.GetStartFrequency(), expected[i].frequency);
        EXPECT_EQ(setup.GetStopFrequency(), expected[i].frequency);
        // Centre and span are compared with what each child's own options report, not with fixed
        // numbers.
        EXPECT_EQ(setup.m_CenterFrequency, expected[i].child->GetScanOptions()->GetCenterFrequency());
        EXPECT_EQ(setup.m_Span, expected[i].child->GetScanOptions()->GetSpan());
        EXPECT_EQ(setup.m_SamplesPerCell, expected[i].samples);
        EXPECT_EQ(setup.GetSpatialLevel(), 2);
        EXPECT_EQ(setup.GetRows(), 3);
        EXPECT_TRUE(setup.GetProbeScanPattern().IsProbeOn(2, 3));
        EXPECT_EQ(setup.m_InternalPreAmp, 0);
        // The parent's byte3 is expected in the first scan byte and its byte1 in the internal
        // pre-amp.
        EXPECT_EQ(setup.m_ScanBytes[0], 6);
        EXPECT_EQ(passes[i].m_PassNumber, 0U);
    }
    // Building sub-node passes raises no box.
    EXPECT_TRUE(prompt->Requests().empty());
}

// The distinct values 3 to 7 make a swapped byte mapping fail. Byte1 goes to the internal pre-amp,
// byte2 to tracking generation, and bytes 3 to 5 to the three scan bytes.
TEST_F(SetupListTest, TheAttenuatorSettingTravelsWithTheSetUp) {
    QNodeMediator& node = MakeNode(kTypeSpatialScanNode);
    QAttenuatorOptions& attenuator = *node.GetAttenuatorOptions();
    attenuator.m_byte1 = 0;
    attenuator.m_byte2 = 1;
    attenuator.m_byte3 = 3;
    attenuator.m_byte4 = 4;
    attenuator.m_byte5 = 5;
    attenuator.m_byte6 = 6;
    attenuator.m_byte7 = 7;
    attenuator.m_word = 0x1234;
    attenuator.SetValue(-12.5F);
    // For the node itself the control level is used as is, unlike scripting children and
    // sub-nodes, which get one more.
    node.GetScanOptions()->SetControlLevel(2);

    ASSERT_TRUE(controller.CheckAndBuildSetupList(node, list));
    ASSERT_EQ(list.size(), 1U);
    const QSetupScanCommand& setup = list[0].m_SetupScan;
    EXPECT_EQ(setup.m_InternalPreAmp, 0);
    EXPECT_EQ(setup.m_TrackingGeneration, 1);
    EXPECT_EQ(setup.m_ScanBytes[0], 3);
    EXPECT_EQ(setup.m_ScanBytes[1], 4);
    EXPECT_EQ(setup.m_ScanBytes[2], 5);
    EXPECT_EQ(setup.GetSpatialLevel(), 2); // as stored for the node itself
    EXPECT_EQ(setup.GetAttenuatorByte6(), 6);
    EXPECT_EQ(setup.GetAttenuatorByte7(), 7);
    EXPECT_EQ(setup.GetAttenuatorWord(), 0x1234);
    EXPECT_EQ(setup.GetAttenuation(), -12.5F);

    // Copies of the command keep what the body has no place for.
    const QSetupScanCommand copy = setup;
    EXPECT_EQ(copy.GetAttenuatorWord(), 0x1234);
    EXPECT_EQ(copy.GetAttenuation(), -12.5F);
}

} // namespace
} // namespace orv

/*
 * Exercises the mediator's window side through fakes: a factory that records each frame and
 * settings-sheet request, frames whose spectral and spatial views own recording targets, and a
 * project window, tree, scan-data list and node container. Calls that notify views post messages
 * on the fixture's message thread, so tests call Pump before reading what a target received. The
 * tests cover which frame each node kind opens, how an open frame is reused, restored or made
 * again, window titles, where show, refresh and relayout messages go, settings sheets and their
 * pages by kind and ancestry, ViewNode prompts, and cleanup when the mediator is destroyed.
 */
#include "platform/ui/ScriptedPrompt.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "tests/project/support/MediatorFakes.h"

#include <gtest/gtest.h>

namespace orv::test {
namespace {

class MediatorViewTest : public ::testing::Test {
protected:
    // The factory and window take the thread, which is declared first so that it exists when they
    // are built.
    MediatorViewTest() : factory(thread), window(thread) {}

    // Mediators are named Board A unless a test passes a name, and titles and captions are built
    // from this name.
    std::unique_ptr<TestMediator> Make(uint16_t kind, std::string name = "Board A") {
        auto mediator = std::make_unique<TestMediator>(kind, std::move(name));
        mediator->Wire(&factory, &window, &tree, &list, &container);
        return mediator;
    }

    MessageThread thread;
    FakeViewFactory factory;
    FakeProjectWindow window;
    FakeProjectTree tree;
    FakeScanDataList list;
    FakeNodeContainer container;
};

TEST_F(MediatorViewTest, OpenViewMakesTheFrameOfEachKind) {
    struct Row {
        uint16_t kind;
        QFrameClass frame;
        const char* title;
        uint16_t icon;
        bool mainIsSpectral;
        uint16_t spectralSpatialKind;
    };
    // Each row gives a kind, the frame class and title it must request, its icon resource, whether
    // OpenView returns the spectral or the spatial view, and the spectral/spatial kind passed on.
    // Kind 2029 uses the SpectralSpatial frame with its own icon and passes 2005 as that kind,
    // while 2033 passes itself.
    const Row rows[] = {
        {2003, QFrameClass::Spectral, "Spectral View", 438, true, 0},
        {2004, QFrameClass::Spatial, "Spatial View", 439, false, 0},
        {2005, QFrameClass::SpectralSpatial, "SpectralSpatial View", 440, true, 2005},
        {2033, QFrameClass::SpectralSpatial, "SpectralSpatial View", 440, true, 2033},
        {2029, QFrameClass::SpectralSpatial, "SpectralSpatial View", 441, true, 2005},
        {2010, QFrameClass::SpectralComparison, "Spectral Comparison View", 462, true, 0},
        {2011, QFrameClass::SpatialComparison, "Spatial Comparison View", 464, false, 0},
        {2012, QFrameClass::SpectralOverlay, "Spectral Overlay View", 463, true, 0},
        {2014, QFrameClass::Scripting, "Spectral/Spatial Scripting View", 465, true, 0},
        {2030, QFrameClass::BlindSpotReduction, "BlindSpot Reduction View", 461, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        auto mediator = Make(row.kind);
        // Counting the frames before the call proves that each kind requests exactly one frame.
        const size_t before = factory.frames.size();
        bool created = false;
        QNodeView* view = mediator->OpenView(row.kind, created, false);
        ASSERT_TRUE(created);
        ASSERT_EQ(factory.frames.size(), before + 1);
        FakeFrame& frame = *factory.frames.back();
        EXPECT_EQ(frame.request.frameClass, row.frame);
        EXPECT_EQ(frame.request.title, row.title);
        EXPECT_EQ(frame.request.iconResource, row.icon);
        EXPECT_EQ(frame.request.spectralSpatialKind, row.spectralSpatialKind);
        EXPECT_EQ(frame.request.mediator, mediator.get());
        EXPECT_EQ(frame.request.parent, &window);
        EXPECT_EQ(frame.request.projectTree, &tree);
        EXPECT_EQ(frame.request.scanDataList, &list);
        // Every kind asks for the same rectangle, from 50,50 to 250,150.
        EXPECT_EQ(frame.request.left, 50);
        EXPECT_EQ(frame.request.top, 50);
        EXPECT_EQ(frame.request.right, 250);
        EXPECT_EQ(frame.request.bottom, 150);
        // The mediator keeps the frame under its class, and later opens look it up there.
        EXPECT_EQ(mediator->GetFrame(row.frame), &frame);
        if (row.mainIsSpectral) {
            EXPECT_EQ(view, frame.spectral.get());
        } else {
            EXPECT_EQ(view, frame.spatial.get());
        }
        EXPECT_FALSE(frame.visible); // not shown without the show flag
    }
}

TEST_F(MediatorViewTest, KindsWithoutAViewOpenNothing) {
    // These kinds have no view, so OpenView returns null and resets created, even though it
    // started true and the show flag is set.
    for (uint16_t kind : {2000, 2001, 2006, 2007, 2013, 2017, 2008}) {
        auto mediator = Make(kind);
        bool created = true;
        EXPECT_EQ(mediator->OpenView(kind, created, true), nullptr);
        EXPECT_FALSE(created);
    }
    EXPECT_TRUE(factory.frames.empty());
}

TEST_F(MediatorViewTest, SecondOpenRestoresAMinimisedFrameAndCreatesNothing) {
    auto mediator = Make(2003);
    bool created = false;
    QNodeView* first = mediator->OpenView(2003, created, true);
    ASSERT_TRUE(created);
    FakeFrame& frame = *factory.frames.back();
    EXPECT_TRUE(frame.visible);
    frame.state = QShowState::Minimised;
    // Takes the raise count before the second open, which must raise the frame exactly once more.
    const int raisedBefore = frame.raised;

    QNodeView* second = mediator->OpenView(2003, created, true);
    EXPECT_FALSE(created);
    EXPECT_EQ(second, first);
    EXPECT_EQ(factory.frames.size(), 1U);
    // A minimised frame is put back to normal once. A maximised one is not placed again, as the
    // case below shows.
    EXPECT_EQ(frame.placements, std::vector<QShowState>{QShowState::Normal});
    EXPECT_EQ(frame.raised, raisedBefore + 1);

    // A maximised frame keeps its state.
    frame.state = QShowState::Maximised;
    mediator->OpenView(2003, created, true);
    EXPECT_EQ(frame.placements.size(), 1U);
}

TEST_F(MediatorViewTest, AFrameWhoseWindowClosedIsMadeAgain) {
    auto mediator = Make(2004);
    bool created = false;
    mediator->OpenView(2004, created, true);
    // Closing the window drops the mediator's hold on that frame, so the next open makes a second
    // frame and returns its spatial view, because 2004 opens spatial.
    factory.frames.back()->CloseWindow();
    QNodeView* view = mediator->OpenView(2004, created, true);
    EXPECT_TRUE(created);
    ASSERT_EQ(factory.frames.size(), 2U);
    EXPECT_EQ(view, factory.frames.back()->spatial.get());
}

TEST_F(MediatorViewTest, ScanTitleLeftAlignsTheIdInFourCharacters) {
    auto mediator = Make(2003, "Board A");
    bool created = false;
    mediator->OpenView(2003, created, true);
    FakeFrame& frame = *factory.frames.back();
    struct Row {
        int32_t id;
        const char* title;
    };
    // The id is left-aligned in a field of four characters: 7 gets three trailing spaces, -1 gets
    // two, and 12345 runs past the field without being cut.
    for (const Row& row : {Row{7, "Board A --- Scan ID: 7   "}, Row{12345, "Board A --- Scan ID: 12345"},
                           Row{-1, "Board A --- Scan ID: -1  "}}) {
        mediator->ShowSpectralScanData(row.id);
        EXPECT_EQ(frame.title, row.title);
    }
    EXPECT_EQ(mediator->GetDisplayedSpectralScanID(), -1);
    thread.Pump();
    // Each show posts one show message to the spectral view, three in all.
    EXPECT_EQ(frame.spectral->target.Ids(), (std::vector<uint32_t>(3, NodeMessage::kShowSpectralScan)));
}

TEST_F(MediatorViewTest, ShowMessagesGoToTheViewsOfTheKind) {
    auto mediator = Make(2005);
    bool created = false;
    mediator->OpenView(2005, created, true);
    FakeFrame& frame = *factory.frames.back();
    // For a 2005 frame both views receive each show message, with the id as wParam and the flag as
    // lParam 1 or 0.
    mediator->ShowSpectralSpatialScanData(4, true);
    mediator->ShowHandHeldProbeScanData(5, false);
    // No spectral or spatial frame: nothing.
    mediator->ShowSpectralScanData(1);
    mediator->ShowSpatialScanData(1);
    thread.Pump();
    const std::vector<ReceivedMessage> expected{{NodeMessage::kShowSpectralSpatialScan, 4, 1},
                                                {NodeMessage::kShowHandHeldScan, 5, 0}};
    EXPECT_EQ(frame.spectral->target.received, expected);
    EXPECT_EQ(frame.spatial->target.received, expected);
    EXPECT_EQ(mediator->GetDisplayedSpectralSpatialScanID(), 4);
    EXPECT_EQ(mediator->GetDisplayedHandHeldScanID(), 5);
    // Showing a spectral scan without a spectral frame leaves the displayed spectral id at -1.
    EXPECT_EQ(mediator->GetDisplayedSpectralScanID(), -1);

    // Closing the frame resets the displayed scans.
    frame.CloseWindow();
    EXPECT_EQ(mediator->GetDisplayedSpectralSpatialScanID(), -1);
    EXPECT_EQ(mediator->GetDisplayedHandHeldScanID(), -1);
}

TEST_F(MediatorViewTest, RefreshWithoutAnOpenFramePostsNothing) {
    // Across the view kinds, none of these calls posts anything while no frame is open.
    for (uint16_t kind : {2003, 2004, 2005, 2029, 2010, 2011, 2012, 2030}) {
        auto mediator = Make(kind);
        mediator->RefreshSpectralView();
        mediator->RefreshSpatialView();
        mediator->RefreshAllViews();
        mediator->RelayoutViews();
        mediator->ReapplyPlacement();
    }
    EXPECT_EQ(thread.GetPendingCount(), 0U);
}

TEST_F(MediatorViewTest, RefreshPostsTheMessageOfEachOpenFrame) {
    struct Row {
        uint16_t kind;
        std::vector<uint32_t> spectral;
        std::vector<uint32_t> spatial;
    };
    // Each kind's views get that kind's own refresh message exactly once, even though both
    // RefreshSpectralView and RefreshSpatialView are called.
    const Row rows[] = {
        {2003, {NodeMessage::kRefreshSpectral}, {}},
        {2004, {}, {NodeMessage::kRefreshSpatial}},
        {2005, {NodeMessage::kRefreshSpectralSpatial}, {NodeMessage::kRefreshSpectralSpatial}},
        {2029, {NodeMessage::kRefreshHandHeld}, {NodeMessage::kRefreshHandHeld}},
        {2010, {NodeMessage::kRefreshSpectralComparison}, {}},
        {2011, {}, {NodeMessage::kRefreshSpatialComparison}},
        {2012, {NodeMessage::kRefreshSpectralOverlay}, {}},
        {2030, {}, {NodeMessage::kRefreshBlindSpotReduction}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        auto mediator = Make(row.kind);
        bool created = false;
        mediator->OpenView(row.kind, created, false);
        FakeFrame& frame = *factory.frames.back();
        mediator->RefreshSpectralView();
        mediator->RefreshSpatialView();
        thread.Pump();
        // A frame may lack one of its views, so only the views that exist are checked.
        if (frame.spectral != nullptr) {
            EXPECT_EQ(frame.spectral->target.Ids(), row.spectral);
        }
        if (frame.spatial != nullptr) {
            EXPECT_EQ(frame.spatial->target.Ids(), row.spatial);
        }
    }
}

TEST_F(MediatorViewTest, RefreshAllViewsRetitlesFrames) {
    auto mediator = Make(2005, "Board A");
    bool created = false;
    mediator->OpenView(2005, created, false);
    FakeFrame& frame = *factory.frames.back();
    mediator->RefreshAllViews();
    // With no scan shown, the title is the bare node name.
    EXPECT_EQ(frame.title, "Board A");
    mediator->ShowSpectralSpatialScanData(3, false);
    mediator->SetName("Board B");
    thread.Pump();
    // The earlier show message is cleared so that only the refresh messages are compared.
    frame.spatial->target.received.clear();
    mediator->RefreshAllViews();
    EXPECT_EQ(frame.title, "Board B --- Scan ID: 3   ");
    thread.Pump();
    // For a spectral/spatial frame, the spatial view first gets the kind's refresh and then a
    // plain spatial refresh with lParam 1.
    const std::vector<ReceivedMessage> expected{{NodeMessage::kRefreshSpectralSpatial, 0, 0},
                                                {NodeMessage::kRefreshSpatial, 0, 1}};
    EXPECT_EQ(frame.spatial->target.received, expected);
}

TEST_F(MediatorViewTest, RelayoutAndPlacement) {
    // Every frame that the nudge moves is nudged out and back: it ends where it was.
    const std::vector<ReceivedMessage> expected{{NodeMessage::kRelayoutFrame, 1, 0},
                                                {NodeMessage::kRelayoutFrame, NodeMessage::kMinusOne, 0}};
    // Spatial and spectral/spatial frames get the same out-and-back pair as the spectral frame
    // below.
    for (uint16_t kind : {2004, 2005}) {
        auto other = Make(kind);
        bool opened = false;
        other->OpenView(kind, opened, false);
        other->RelayoutViews();
        thread.Pump();
        EXPECT_EQ(factory.frames.back()->target.received, expected) << kind;
    }
    auto mediator = Make(2003);
    bool created = false;
    mediator->OpenView(2003, created, false);
    FakeFrame& frame = *factory.frames.back();
    mediator->RelayoutViews();
    thread.Pump();
    EXPECT_EQ(frame.target.received, expected);

    // ReapplyPlacement sets the frame to normal and then back to its saved state, which is
    // maximised here.
    frame.state = QShowState::Maximised;
    mediator->ReapplyPlacement();
    EXPECT_EQ(frame.placements, (std::vector<QShowState>{QShowState::Normal, QShowState::Maximised}));
}

TEST_F(MediatorViewTest, ProjectModifiedGoesToTheProjectWindow) {
    auto mediator = Make(2003);
    // The modified flag reaches the project window as a posted message, seen only after Pump.
    mediator->MarkProjectModified();
    thread.Pump();
    EXPECT_EQ(window.target.Ids(), std::vector<uint32_t>{NodeMessage::kProjectModified});
}

TEST_F(MediatorViewTest, SettingsCaption) {
    struct Row {
        const char* name;
        const char* caption;
    };
    // Only a name equal to Preference123, ignoring case, gives the Preferences caption. A longer
    // name or any other name gives Node Settings - followed by the name, and an empty name is no
    // exception.
    for (const Row& row : {Row{"Preference123", "Preferences"}, Row{"pREFERENCE123", "Preferences"},
                           Row{"Preference1234", "Node Settings - Preference1234"},
                           Row{"Spectral", "Node Settings - Spectral"}, Row{"", "Node Settings - "}}) {
        auto mediator = Make(2003, row.name);
        QSettingsSheet* sheet = mediator->OpenNodeSettings();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetCaption(), row.caption);
    }
}

TEST_F(MediatorViewTest, SettingsPagesByKind) {
    using K = QSettingsPageKind;
    struct Row {
        uint16_t kind;
        uint16_t parentKind;
        uint16_t grandparentKind;
        std::vector<std::pair<K, uint16_t>> pages;
    };
    // Shared page lists, where each pair is a page kind and the scan kind that page is given, or 0
    // where none is.
    const std::vector<std::pair<K, uint16_t>> spectralSpatial = {
        {K::SpectralScan, 0}, {K::ScanProbes, 2005}, {K::AmplitudeAdjust, 0}, {K::NodeDescription, 0}};
    const std::vector<std::pair<K, uint16_t>> spatial = {
        {K::SpatialScan, 0}, {K::ScanProbes, 2004}, {K::AmplitudeAdjust, 0}, {K::NodeDescription, 0}};
    // Ancestry changes the pages. Under a 2014 grandparent a spatial node keeps only its
    // description. Under a 2014 parent, 2005 and 2029 get only a probes page for 2005. Kinds 2006,
    // 2013 and 2040 still get a sheet, but with no pages.
    const Row rows[] = {
        {2000,
         0,
         0,
         {{K::PreferenceAnalyzer, 0}, {K::PreferenceScannerType, 0}, {K::PreferenceSpectralDisplay, 0}}},
        {2001,
         0,
         0,
         {{K::SpectralScan, 0},
          {K::ScanProbes, 2003},
          {K::SpatialScan, 0},
          {K::ScanProbes, 2004},
          {K::AmplitudeAdjust, 0},
          {K::NodeDescription, 0}}},
        {2003,
         0,
         0,
         {{K::SpectralScan, 0}, {K::ScanProbes, 2003}, {K::AmplitudeAdjust, 0}, {K::NodeDescription, 0}}},
        {2004, 2007, 0, spatial},
        // Spatial children that a scan made under a user's Spectral/Spatial node keep their pages.
        {2004, 2005, 2007, spatial},
        {2004, 2005, 2014, {{K::NodeDescription, 0}}},
        {2005, 0, 0, spectralSpatial},
        {2005, 2014, 0, {{K::ScanProbes, 2005}}},
        {2029,
         0,
         0,
         {{K::SpectralScan, 0}, {K::ScanProbes, 2029}, {K::AmplitudeAdjust, 0}, {K::NodeDescription, 0}}},
        {2029, 2014, 0, {{K::ScanProbes, 2005}}},
        {2014,
         0,
         0,
         {{K::SpectralScan, 0},
          {K::ScanProbes, 2014},
          {K::DefineScripting, 0},
          {K::AmplitudeAdjust, 0},
          {K::NodeDescription, 0}}},
        {2017, 0, 0, {{K::ReportGenerator, 0}, {K::NodeDescription, 0}}},
        {2010, 0, 0, {{K::NodeDescription, 0}}},
        {2033, 2005, 0, {{K::NodeDescription, 0}}},
        {2006, 0, 0, {}},
        {2013, 0, 0, {}},
        {2040, 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.kind << " under " << row.parentKind << "/" << row.grandparentKind);
        // Kind 0 in a row means there is no ancestor. These mediators are built but not wired, and
        // parent links are set only for non-zero kinds.
        TestMediator grandparent(row.grandparentKind);
        TestMediator parent(row.parentKind);
        parent.SetParentMediator(row.grandparentKind != 0 ? &grandparent : nullptr);
        auto mediator = Make(row.kind);
        mediator->SetParentMediator(row.parentKind != 0 ? &parent : nullptr);
        // The factory makes FakeSheet objects, so the cast lets the test read the pages and the
        // mediator they were given.
        auto* sheet = static_cast<FakeSheet*>(mediator->OpenNodeSettings());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->mediator, mediator.get());
        std::vector<std::pair<K, uint16_t>> got;
        for (QSettingsPage* page : sheet->pages) {
            auto* fake = static_cast<FakePage*>(page);
            got.emplace_back(fake->kind, fake->scanKind);
            // Only the report generator's page is told its sheet.
            EXPECT_EQ(fake->sheet, fake->kind == K::ReportGenerator ? sheet : nullptr);
        }
        EXPECT_EQ(got, row.pages);
    }
}

TEST_F(MediatorViewTest, SettingsSheetIsKeptWhileItsWindowLives) {
    auto mediator = Make(2003);
    // The second argument picks the first page shown. The factory records 2 here and 0 for the
    // later default open.
    QSettingsSheet* first = mediator->OpenNodeSettings({}, 2);
    EXPECT_EQ(mediator->OpenNodeSettings(), first);
    EXPECT_EQ(factory.sheets.size(), 1U);
    // Once the sheet's window is gone, the next open builds a new sheet instead of returning the
    // kept one.
    factory.sheets.back()->window = false;
    QSettingsSheet* second = mediator->OpenNodeSettings();
    EXPECT_EQ(factory.sheets.size(), 2U);
    EXPECT_EQ(factory.firstPages, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(second, factory.sheets.back());
    EXPECT_EQ(static_cast<FakeSheet*>(second)->pages.size(), 4U);
    mediator->DestroyNodeSettings();
    // Destroying the settings drops the pages, so the lookup finds nothing.
    EXPECT_EQ(mediator->FindPage(QSettingsPageKind::SpectralScan), nullptr);
}

TEST_F(MediatorViewTest, TheEndOfAScanEnablesTheScanPagesThatHaveAWindow) {
    auto mediator = Make(2001);
    mediator->OpenNodeSettings();
    // The spatial page was never shown.
    static_cast<FakePage*>(mediator->FindPage(QSettingsPageKind::SpatialScan))->window = false;
    // While a scan runs, no page is enabled or disabled.
    mediator->SetScanInProgress(true);
    EXPECT_TRUE(mediator->IsScanInProgress());
    for (FakePage* page : factory.pages) {
        EXPECT_TRUE(page->enabled.empty()) << int(page->kind);
    }
    // Stopping the worker ends the scan and enables, once each, only the spectral scan and
    // amplitude pages. The spatial page has no window, and the probes and description pages are
    // left alone.
    mediator->StopWorker();
    EXPECT_FALSE(mediator->IsScanInProgress());
    for (FakePage* page : factory.pages) {
        const bool enabled =
            page->kind == QSettingsPageKind::SpectralScan || page->kind == QSettingsPageKind::AmplitudeAdjust;
        EXPECT_EQ(page->enabled, enabled ? std::vector<bool>{true} : std::vector<bool>{}) << int(page->kind);
    }
}

TEST_F(MediatorViewTest, ViewNodeOfAReportGeneratorOpensTheReport) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    // The scripted prompt is installed for this test's scope, so each warning is recorded as a
    // request the test can read.
    ScopedPromptInstall install(prompt);
    auto mediator = Make(2017);
    struct Row {
        QReportOpenResult result;
        const char* text;
    };
    // A successful open shows no prompt, and each failure shows one warning with its own text and
    // a Warning caption. Every call asks the factory to open the report, and no frame is made.
    for (const Row& row : {Row{QReportOpenResult::Opened, nullptr},
                           Row{QReportOpenResult::FileMissing, "The report file can't be found."},
                           Row{QReportOpenResult::WordProcessorFailed,
                               "There is a problem with MS Word when initializing."}}) {
        factory.reportResult = row.result;
        const size_t before = prompt->Requests().size();
        mediator->ViewNode();
        const auto requests = prompt->Requests();
        if (row.text == nullptr) {
            EXPECT_EQ(requests.size(), before);
        } else {
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests.back().text, row.text);
            EXPECT_EQ(requests.back().caption, "Warning");
        }
    }
    EXPECT_EQ(factory.reportOpens, 3);
    EXPECT_TRUE(factory.frames.empty());
}

TEST_F(MediatorViewTest, ViewNodeOfAnUnresolvedCompositeWarnsAndOpensNothing) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    TestMediator parent(2029);
    auto mediator = Make(2033);
    // Under a 2029 parent that lacks the scan, ViewNode shows one information prompt and opens no
    // frame.
    mediator->SetParentMediator(&parent);
    mediator->ViewNode();
    ASSERT_EQ(prompt->Requests().size(), 1U);
    EXPECT_EQ(prompt->Requests()[0].text,
              "The linked san data can't be found. The scan info can't be opened any more in the view !");
    EXPECT_EQ(prompt->Requests()[0].icon, PromptIcon::Information);
    EXPECT_TRUE(factory.frames.empty());

    // Under a spectral/spatial node the composite opens its view without looking up the scan.
    TestMediator spectralSpatial(2005);
    mediator->SetParentMediator(&spectralSpatial);
    mediator->ViewNode();
    // No new prompt appears: under 2005 the view opens directly and is shown.
    EXPECT_EQ(prompt->Requests().size(), 1U);
    ASSERT_EQ(factory.frames.size(), 1U);
    EXPECT_TRUE(factory.frames[0]->visible);
}

TEST_F(MediatorViewTest, DestroyingTheMediatorDestroysOpenWindows) {
    auto mediator = Make(2003);
    bool created = false;
    mediator->OpenView(2003, created, true);
    bool other = false;
    // Opening kind 2004 from this 2003 mediator still makes a second frame.
    mediator->OpenView(2004, other, true); // a second frame, closed by the user
    factory.frames.back()->CloseWindow();
    mediator->OpenNodeSettings();
    mediator->ShowSpectralScanData(3);
    mediator.reset();
    // Only windows still open are destroyed, so the frame the user closed is not counted.
    EXPECT_EQ(factory.destroyedWindows, 2); // the open frame and the sheet
    // Posted messages for views that are gone are dropped.
    EXPECT_EQ(thread.Pump(), 0U);
}

TEST_F(MediatorViewTest, PreferencesMediatorAndTreeSelection) {
    auto mediator = Make(2003);
    TestMediator preferences(2000);
    container.preferences = &preferences;
    // The preferences mediator comes from the container, and there is none once the container is
    // cleared.
    EXPECT_EQ(mediator->GetPreferencesMediator(), &preferences);
    mediator->SetContainer(nullptr);
    EXPECT_EQ(mediator->GetPreferencesMediator(), nullptr);
    mediator->SelectInProjectTree();
    // Selecting records this mediator as the tree's selection.
    EXPECT_EQ(tree.selected, std::vector<QNodeMediator*>{mediator.get()});
}

} // namespace
} // namespace orv::test

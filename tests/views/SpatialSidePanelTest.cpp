// The option panel under a heat map, driven by clicks and keys on its controls: what each control
// stores, the redraws and the project-modified marks it posts, the scale limits the map then draws
// with, the transparency bar and the overlay repositioning.

#include "app/QtConversions.h"
#include "app/panes/CViewContextMenu.h"
#include "core/QColourPalette.h"
#include "core/QManagers.h"
#include "core/QOverlayOptions.h"
#include "core/QScanOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "overlay/COverlayViewFrame.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/QOverlayControlList.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/views/support/MenuItems.h"
#include "tests/views/support/SidePanelFixture.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/SidePanelRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::SpatialGrid;

// The one id that ties the picture overlay added to the fixture's list to the scan area record
// that names it in the reposition cases.
constexpr uint32_t kOverlayId = 7;

// Gives the node its own scan options, so a test can read straight from the node what the peak
// hold and averaging boxes stored.
class PanelMediator : public test::SpatialTestMediator {
public:
    using SpatialTestMediator::SpatialTestMediator;
    QScanOptions* GetScanOptions() override { return &scanOptions; }
    QScanOptions scanOptions;
};

// Each test builds its own node through OpenNode; the base fixture supplies the view, the panel,
// the mocked window and the helpers Click, Type, Box, ChooseOption and ModifiedPosts.
class SpatialSidePanelTest : public test::SidePanelTest<test::SpatialViewTest, CSpatialSidePanel> {
protected:
    // A node of the kind with its view open and the panel laid out by its start timer; with data,
    // a 3 x 4 grid of 10 to 120 dBuV is shown (automatic scale).
    PanelMediator& OpenNode(uint16_t kind, bool data, const CScanAreaRecord& area = {}) {
        // The fixture's mediator owns the node from here on; the reference is kept only so the
        // caller gets the derived type with its scan options.
        auto node = std::make_unique<PanelMediator>(kind, "Board");
        PanelMediator& opened = *node;
        mediator = std::move(node);
        // The node must be wired to the fixture's factory, window, tree, list and container before
        // OpenView, which makes its view through them.
        mediator->Wire(&factory, &window, &tree, &list, &container);
        bool created = false;
        mediator->OpenView(kind, created, true);
        Pump();
        // The overlay list is handed over after the view exists; the overlay page and
        // repositioning look the picture up in it by id.
        View().SetOverlayControls(&overlays);
        if (data) {
            // Cell i of the row-major grid holds (i + 1) * 100 tenths, so (0, 0) is 10 dBuV, (0,
            // 1) 20, (1, 1) 60, (1, 2) 70 and (2, 3) 120.
            std::vector<int16_t> values;
            for (int16_t i = 1; i <= 12; ++i) {
                values.push_back(static_cast<int16_t>(i * 100));
            }
            QSpatialScanAddition addition = SpatialGrid(1, 3, 4, values);
            // A caller's area record rides in with the scan; an empty default record leaves the
            // map without a picture.
            addition.m_Record.m_Area = area;
            EXPECT_TRUE(mediator->AddSpatialScanData(addition, false, false));
            // The scan is shown and the map redrawn, so that every cell has a view rectangle and a
            // colour before any test reads them.
            mediator->ShowScanData(1);
            Pump();
            View().RedrawView(nullptr, CSpatialView::kRedrawMap);
        }
        // The panel lays itself out from its start timer, so geometry and visibility checks are
        // only meaningful once that timer has stopped.
        EXPECT_TRUE(testing::ProcessEventsUntil([this] { return !Panel().IsStartTimerActive(); }));
        // The project-modified posts of opening are dropped here, so ModifiedPosts counts only
        // what the test's own clicks post.
        window.target.received.clear();
        return opened;
    }
    // Valid only for a node opened with data; without data there is no current scan to
    // dereference.
    CSpatialScanData& Scan() { return *mediator->GetCurrentSpatialScanData(); }
    // The click on the ground, then the map drawn as it now stands.
    void ClickGround() {
        // The base click on the panel's ground commits any pending typed limits; the map is
        // redrawn so that cell colours reflect them.
        SidePanelTest::ClickGround();
        View().RedrawView(nullptr, CSpatialView::kRedrawMap);
    }
    // Reads the drawn pixel at the centre of a cell's view rectangle, so that colour checks test
    // the image rather than the stored cell colour.
    QColor CellColour(int32_t row, int32_t column) {
        const CCellRect& rect = View().GetCell(row, column).m_ViewRect;
        return testing::PixelAt(View().GetViewImage(), (rect.left + rect.right) / 2,
                                (rect.top + rect.bottom) / 2);
    }

    // Owned by the fixture, so the overlay controls outlive every view that is given a pointer to
    // the list.
    QOverlayControlList overlays;
};

TEST_F(SpatialSidePanelTest, TheOptionsMenuOffersTheViewPeakAndScalePagesOnly) {
    OpenNode(kTypeSpatialScanNode, true);
    // A newly opened node starts on the view page.
    EXPECT_EQ(Panel().GetPage(), CSpatialSidePanel::kPageView);
    EXPECT_EQ(Box(CSpatialSidePanel::kOptionsButton)->text(), "View Options");
    // The current page is checked.
    EXPECT_EQ(ChooseOption(CSpatialSidePanel::kPeakOptionCommand),
              (std::vector<std::string>{"View Option [x]", "Peak Option", "Scale Option"}));
    EXPECT_EQ(Panel().GetPage(), CSpatialSidePanel::kPagePeak);
    EXPECT_EQ(Box(CSpatialSidePanel::kOptionsButton)->text(), "Peak Options");
    // A command of 0 only reads the menu; the page stays as it was.
    EXPECT_EQ(ChooseOption(0), (std::vector<std::string>{"View Option", "Peak Option [x]", "Scale Option"}));
    EXPECT_EQ(Panel().GetPage(), CSpatialSidePanel::kPagePeak);
    // Without display data no scale page.
    EXPECT_EQ(testing::MenuItems(*CSpatialSidePanel::BuildOptionsMenu(0, false)),
              (std::vector<std::string>{"View Option [x]", "Peak Option"}));
}

TEST_F(SpatialSidePanelTest, TheViewPageScalesWithTheScreenDensity) {
    OpenNode(kTypeSpatialScanNode, true);
    // The layout density is set before the page is shown, so every control is placed at that
    // density.
    Panel().SetDpiForLayout(144);
    Panel().ShowPage(CSpatialSidePanel::kPageView);
    EXPECT_EQ(Panel().GetControl(CSpatialSidePanel::kOptionsButton)->geometry(), QRect(5, 10, 94, 28));
    EXPECT_EQ(Panel().GetControl(CSpatialSidePanel::kView3D)->geometry(), QRect(120, 14, 90, 16));
    const QRect grid = Panel().GetControl(CSpatialSidePanel::kGrid)->geometry();
    EXPECT_EQ(grid.topLeft(), QPoint(90 + 135, 14));
    EXPECT_EQ(grid.width(), 60);
    // The interpolation box starts 15 pixels after the grid box's last pixel; QRect::right() is
    // inclusive, hence the + 1.
    EXPECT_EQ(Panel().GetControl(CSpatialSidePanel::kInterpolation)->geometry().left(),
              grid.right() + 1 + 15);
    // The unit group spans the row from the top, and its two radio buttons sit 16 pixels apart
    // inside it.
    const QRect units = Panel().GetControl(CSpatialSidePanel::kUnitGroup)->geometry();
    EXPECT_EQ(units.top(), 0);
    EXPECT_EQ(units.height(), 44);
    EXPECT_EQ(Panel().GetControl(CSpatialSidePanel::kDbuv)->geometry().top(), 11);
    EXPECT_EQ(Panel().GetControl(CSpatialSidePanel::kDbm)->geometry().top(), 27);
    // No picture: "Overlay" in the row, 10 pixels after the unit box; in 3D only it stays beside
    // "View 3D".
    EXPECT_EQ(Panel().GetControl(CSpatialSidePanel::kOverlay)->geometry().topLeft(),
              QPoint(units.right() + 1 + 10, 14));
    // The page is shown again after switching to 3D, so that the row is laid out anew for the 3D
    // case.
    View().Show3DView(true);
    Panel().ShowPage(CSpatialSidePanel::kPageView);
    EXPECT_EQ(Panel().GetControl(CSpatialSidePanel::kOverlay)->geometry().topLeft(), QPoint(90 + 150, 14));
    EXPECT_FALSE(Box(CSpatialSidePanel::kGrid)->isVisible());
    // Restores 2D so that the view is left as the next step of the fixture expects it.
    View().Show3DView(false);
}

TEST_F(SpatialSidePanelTest, AveragingAndPeakHoldExcludeEachOtherAndEachClickMarksTheProjectOnce) {
    PanelMediator& node = OpenNode(kTypeSpatialScanNode, false);
    // The peak page is reached through the options menu, just as a user would reach it.
    ChooseOption(CSpatialSidePanel::kPeakOptionCommand);
    Click(CSpatialSidePanel::kPeakHold);
    EXPECT_TRUE(node.scanOptions.IsPeakHold());
    EXPECT_EQ(ModifiedPosts(), 1);
    // Switching averaging on clears peak hold in both the stored options and its box, and the
    // click still posts exactly one mark.
    Click(CSpatialSidePanel::kAveraging);
    EXPECT_TRUE(node.scanOptions.IsAveraging());
    EXPECT_FALSE(node.scanOptions.IsPeakHold());
    EXPECT_FALSE(Box(CSpatialSidePanel::kPeakHold)->isChecked());
    EXPECT_EQ(ModifiedPosts(), 2);
    Click(CSpatialSidePanel::kPeakHold);
    EXPECT_TRUE(node.scanOptions.IsPeakHold());
    EXPECT_FALSE(node.scanOptions.IsAveraging());
    EXPECT_FALSE(Box(CSpatialSidePanel::kAveraging)->isChecked());
    EXPECT_EQ(ModifiedPosts(), 3);
}

TEST_F(SpatialSidePanelTest, PeakOptionsAreDisabledOnSpectralSpatialAndHandHeldNodes) {
    for (uint16_t kind : {kTypeSpectralSpatialScanNode, kTypeHandHeldProbeScanNode}) {
        SCOPED_TRACE(kind);
        OpenNode(kind, false);
        // The page is shown directly; the check is only that the two boxes come up disabled for
        // these node kinds.
        Panel().ShowPage(CSpatialSidePanel::kPagePeak);
        EXPECT_FALSE(Box(CSpatialSidePanel::kPeakHold)->isEnabled());
        EXPECT_FALSE(Box(CSpatialSidePanel::kAveraging)->isEnabled());
    }
}

TEST_F(SpatialSidePanelTest, MapSwitchesStoreTheirOptionAndPostOneRedrawOfTheirKind) {
    PanelMediator& node = OpenNode(kTypeSpatialScanNode, true);
    // Each row pairs a box with the display option getter it flips and the lParam its single
    // repaint post must carry.
    struct Case {
        int id;
        bool (QSpatialDisplayOptions::*read)() const;
        int64_t lParam;
    };
    for (const Case& c : {Case{CSpatialSidePanel::kGrid, &QSpatialDisplayOptions::ShowsCellLines, 1},
                          Case{CSpatialSidePanel::kInterpolation, &QSpatialDisplayOptions::Interpolates, 1},
                          Case{CSpatialSidePanel::kOverlay, &QSpatialDisplayOptions::ShowsOverlay, 2}}) {
        SCOPED_TRACE(c.id);
        // The option value, the count of posted redraws and the count of marks are all taken
        // before the click, so each row checks only its own effect.
        const bool before = (node.spatialDisplay.*c.read)();
        const size_t posted = Panel().GetPostedRedraws().size();
        const int marked = ModifiedPosts();
        Click(c.id);
        // The click toggles the stored option, and the box's check mark follows the new value.
        EXPECT_NE((node.spatialDisplay.*c.read)(), before);
        EXPECT_EQ(Box(c.id)->isChecked(), !before);
        ASSERT_EQ(Panel().GetPostedRedraws().size(), posted + 1);
        EXPECT_EQ(Panel().GetPostedRedraws().back().id, CSpatialView::kSpatialRepaintMessage);
        EXPECT_EQ(Panel().GetPostedRedraws().back().lParam, c.lParam);
        EXPECT_EQ(ModifiedPosts(), marked + 1);
    }
    // A plain map has no sub-grid, and without a picture there is no transparency to blend.
    EXPECT_FALSE(Box(CSpatialSidePanel::kSubGrid)->isVisible());
    EXPECT_FALSE(Box(CSpatialSidePanel::kOverlayTransparency)->isVisible());
}

TEST_F(SpatialSidePanelTest, TheOverlaySwitchedOnRedrawsThe3DViewOnlyWhileItShows) {
    PanelMediator& node = OpenNode(kTypeSpatialScanNode, true);
    ASSERT_NE(View().Get3DView(), nullptr);
    // Lists the ids of every redraw the panel has posted since opening, in the order they were
    // posted.
    auto postedIds = [this] {
        std::vector<uint32_t> ids;
        for (const CSpatialSidePanel::PostedRedraw& posted : Panel().GetPostedRedraws()) {
            ids.push_back(posted.id);
        }
        return ids;
    };
    constexpr uint32_t kRepaint = CSpatialView::kSpatialRepaintMessage;
    // 2D: off and on again, the map alone redraws.
    Click(CSpatialSidePanel::kOverlay);
    Click(CSpatialSidePanel::kOverlay);
    EXPECT_TRUE(node.spatialDisplay.ShowsOverlay());
    EXPECT_EQ(postedIds(), (std::vector<uint32_t>{kRepaint, kRepaint}));
    // "View 3D": the row keeps only the overlay box; switched on there, the 3D view redraws too.
    Click(CSpatialSidePanel::kView3D);
    EXPECT_TRUE(View().Is3DShown());
    EXPECT_FALSE(Box(CSpatialSidePanel::kGrid)->isVisible());
    // In 3D, turning the overlay off posts only the map repaint, while turning it on posts the
    // repaint followed by the 3D view's redraw.
    Click(CSpatialSidePanel::kOverlay);
    Click(CSpatialSidePanel::kOverlay);
    EXPECT_EQ(postedIds(), (std::vector<uint32_t>{kRepaint, kRepaint, kRepaint, kRepaint,
                                                  C3DSpatialView::kRedrawMessage}));
    // Off again: the 2D row is back.
    Click(CSpatialSidePanel::kView3D);
    EXPECT_FALSE(View().Is3DShown());
    EXPECT_TRUE(Box(CSpatialSidePanel::kGrid)->isVisible());
}

TEST_F(SpatialSidePanelTest, TheHiddenTabControlSwitchesBetweenMapAndSurfaceWithTheBox) {
    OpenNode(kTypeSpatialScanNode, true);
    auto* tabs = qobject_cast<QTabBar*>(Panel().GetControl(CSpatialSidePanel::kViewTabs));
    ASSERT_NE(tabs, nullptr);
    // The hidden tab bar is found through its control id and identified by that object name.
    EXPECT_EQ(tabs->objectName(), QStringLiteral("1051"));
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_FALSE(tabs->isVisible());
    tabs->setCurrentIndex(1); // any tab but the first: 3D
    EXPECT_TRUE(View().Is3DShown());
    EXPECT_TRUE(Box(CSpatialSidePanel::kView3D)->isChecked());
    // Back to the first tab: 2D returns and the View 3D box unchecks, so the tab and the box stay
    // in step in both directions.
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(View().Is3DShown());
    EXPECT_FALSE(Box(CSpatialSidePanel::kView3D)->isChecked());
    // The box moves the tab along.
    Click(CSpatialSidePanel::kView3D);
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(SpatialSidePanelTest, UnitButtonsStoreOneAndTwoOnlyWhenTheUnitChanges) {
    PanelMediator& node = OpenNode(kTypeSpatialScanNode, true);
    // A new node stores unit 1 and shows dBuV checked.
    ASSERT_EQ(node.spatialDisplay.GetAmplitudeUnit(), 1U);
    EXPECT_TRUE(Box(CSpatialSidePanel::kDbuv)->isChecked());
    Click(CSpatialSidePanel::kDbm);
    EXPECT_EQ(node.spatialDisplay.GetAmplitudeUnit(), 2U);
    EXPECT_EQ(ModifiedPosts(), 1);
    // Clicking the unit already chosen stores nothing new and posts no second mark.
    Click(CSpatialSidePanel::kDbm);
    EXPECT_EQ(ModifiedPosts(), 1);
    Click(CSpatialSidePanel::kDbuv);
    EXPECT_EQ(node.spatialDisplay.GetAmplitudeUnit(), 1U);
    EXPECT_EQ(ModifiedPosts(), 2);
}

TEST_F(SpatialSidePanelTest, TypedScaleLimitsAreKeptInRangeAndChangeWhatTheMapDraws) {
    OpenNode(kTypeSpatialScanNode, true);
    // Automatic: 10 to 120 dBuV over the palette.
    const QColor lowest = CellColour(0, 0);
    const QColor highest = CellColour(2, 3);
    ASSERT_NE(CellColour(0, 1), highest);
    ChooseOption(CSpatialSidePanel::kScaleOptionCommand);
    ASSERT_EQ(Panel().GetPage(), CSpatialSidePanel::kPageScale);
    EXPECT_TRUE(Box(CSpatialSidePanel::kAutoScale)->isChecked());
    // The field shows the automatic maximum, formatted with two decimals and two trailing blanks.
    EXPECT_EQ(static_cast<QLineEdit*>(Panel().GetControl(CSpatialSidePanel::kMaxEdit))->text(), "120.00  ");
    // Turning automatic scaling off stores 0 in the scan, so the typed limits are what the map
    // draws with from here on.
    Click(CSpatialSidePanel::kAutoScale);
    EXPECT_EQ(Scan().m_SpatialAutoByte, 0);
    // Minimum 50 over maximum 20: 19 to 20, every cell from 20 dBuV up in the top colour.
    Type(CSpatialSidePanel::kMinEdit, "50");
    Type(CSpatialSidePanel::kMaxEdit, "20");
    // Typed text stays pending, flagged as edited, until the ground click commits it.
    EXPECT_TRUE(Panel().IsScaleEdited());
    const int marked = ModifiedPosts();
    ClickGround();
    EXPECT_FALSE(Panel().IsScaleEdited());
    // A minimum above the maximum is stored as one below the maximum: 50 over 20 becomes 19 to 20.
    EXPECT_EQ(Scan().m_SpatialRangeLow, 19.0F);
    EXPECT_EQ(Scan().m_SpatialRangeHigh, 20.0F);
    EXPECT_EQ(ModifiedPosts(), marked + 1);
    // On 19 to 20, the 10 dBuV cell keeps the lowest colour, the 30 and 70 dBuV cells take the
    // highest, and the 20 dBuV cell at (0, 1) is not drawn in the highest.
    EXPECT_EQ(CellColour(0, 0), lowest);
    EXPECT_NE(CellColour(0, 1), highest);
    EXPECT_EQ(CellColour(0, 2), highest);
    EXPECT_EQ(CellColour(1, 2), highest);
    // A maximum of 5000 is 1000.
    Type(CSpatialSidePanel::kMinEdit, "0");
    Type(CSpatialSidePanel::kMaxEdit, "5000");
    ClickGround();
    EXPECT_EQ(Scan().m_SpatialRangeLow, 0.0F);
    // The typed maximum of 5000 is stored as 1000, with the minimum of 0 kept.
    EXPECT_EQ(Scan().m_SpatialRangeHigh, 1000.0F);
    // 120 dBuV on 0 to 1000: the index is 120 / 1000.1 of the palette's last.
    const QColourPalette* palette = GetColourPaletteManager().Find(-10);
    ASSERT_NE(palette, nullptr);
    // The expected index is truncated: for a palette whose last index were 99, 120 * 99 / 1000.1 =
    // 11.88 gives index 11.
    const auto index =
        static_cast<int32_t>(120.0F * static_cast<float>(palette->GetLastColourIndex()) / 1000.1F);
    EXPECT_EQ(View().GetCell(2, 3).m_ColourIndex, index);
    EXPECT_EQ(CellColour(2, 3), ColorRefToQColor(palette->GetColour(index)));
    // Without an edit a click applies nothing.
    Scan().m_SpatialRangeLow = 5.0F;
    ClickGround();
    EXPECT_EQ(Scan().m_SpatialRangeLow, 5.0F);
}

// The two scale fields, each given the texts every number field is tried with: a number, blanks
// around it allowed, in the map's unit (dBuV here), or a box naming the field; after a refusal the
// range kept stays and the fields show it again.
TEST_F(SpatialSidePanelTest, TypedScaleLimitsAreReadInTheMapsUnitOrRefusedKeepingTheRange) {
    // Message boxes go to the scripted prompt for the whole test and are recorded rather than
    // shown; the install object removes it again at scope end.
    const auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    PanelMediator& node = OpenNode(kTypeSpatialScanNode, true);
    ASSERT_EQ(node.spatialDisplay.GetAmplitudeUnit(), 1U);
    ChooseOption(CSpatialSidePanel::kScaleOptionCommand);
    // Automatic scaling is switched off so that the typed limits are applied.
    Click(CSpatialSidePanel::kAutoScale);
    struct Field {
        int id;
        const char* name;
        int other;
        const char* otherText;
        // The range stored for the number read: low or high.
        bool low;
    };
    struct Typed {
        const char* text;
        std::optional<double> value;
    };
    // Each field is tried against a fixed value in the other field: 1000 for the maximum when the
    // minimum is typed, and -50 for the minimum when the maximum is typed.
    const Field fields[] = {
        {CSpatialSidePanel::kMinEdit, "Scale Min", CSpatialSidePanel::kMaxEdit, "1000", true},
        {CSpatialSidePanel::kMaxEdit, "Scale Max", CSpatialSidePanel::kMinEdit, "-50", false}};
    // A missing value marks a text the panel must refuse; " 30 ", "1e3" and "40 dBuV" are read,
    // while text with other units or with trailing letters is refused.
    const Typed typed[] = {
        {"500 kHz", std::nullopt}, {"1 GHz", std::nullopt},   {"abc", std::nullopt}, {" 30 ", 30.0},
        {"1e3", 1000.0},           {"12.5xyz", std::nullopt}, {"40 dBuV", 40.0}};
    for (const Field& field : fields) {
        for (const Typed& entry : typed) {
            SCOPED_TRACE(std::string(field.name) + ": \"" + entry.text + "\"");
            // The range is reset to 7 to 70 before every case, so a refusal shows as that range
            // kept.
            Scan().m_SpatialRangeLow = 7.0F;
            Scan().m_SpatialRangeHigh = 70.0F;
            Type(field.other, field.otherText);
            Type(field.id, entry.text);
            // The boxes shown so far are counted before the commit, so each case sees only its own
            // box.
            const size_t boxes = prompt->Requests().size();
            ClickGround();
            EXPECT_FALSE(Panel().IsScaleEdited());
            if (entry.value) {
                // The expected range comes from LimitAmplitudeScale, given the number read and the
                // other field's fixed value in their low and high order.
                const double other = field.low ? 1000.0 : -50.0;
                const ScaleLimits limits = field.low ? LimitAmplitudeScale(*entry.value, other)
                                                     : LimitAmplitudeScale(other, *entry.value);
                EXPECT_EQ(Scan().m_SpatialRangeLow, limits.minimum);
                EXPECT_EQ(Scan().m_SpatialRangeHigh, limits.maximum);
                // A number that is read shows no box.
                EXPECT_EQ(prompt->Requests().size(), boxes);
                continue;
            }
            EXPECT_EQ(Scan().m_SpatialRangeLow, 7.0F);
            EXPECT_EQ(Scan().m_SpatialRangeHigh, 70.0F);
            // Each refusal shows exactly one box, which names the field followed by a blank.
            ASSERT_EQ(prompt->Requests().size(), boxes + 1);
            const std::string box = prompt->Requests().back().text;
            EXPECT_NE(box.find(std::string(field.name) + " "), std::string::npos) << box;
            EXPECT_TRUE(box.find("is not a number") != std::string::npos ||
                        box.find("is read in dBuV:") != std::string::npos)
                << box;
            // The fields show the range the map keeps, not the text refused.
            EXPECT_NE(static_cast<QLineEdit*>(Panel().GetControl(field.id))->text().toStdString(),
                      entry.text);
        }
    }
}

TEST_F(SpatialSidePanelTest, TheTransparencyBarDraggedPastItsEndsStaysWithin0And100) {
    OpenNode(kTypeSpatialScanNode, true);
    Panel().ShowPage(CSpatialSidePanel::kPageOverlay);
    auto* bar = static_cast<QScrollBar*>(Panel().GetControl(CSpatialSidePanel::kTransparencyBar));
    ASSERT_TRUE(bar->isVisible());
    // Steps by key: one and five.
    Panel().OnTransparencyScroll(TransparencyStep::Track, 50);
    // Right adds one, giving 51; PageDown then takes away five, giving 46, and the view's cut-off
    // follows as 100 minus the transparency, 54.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(Panel().GetTransparency(), 51);
    QTest::keyClick(bar, Qt::Key_PageDown);
    EXPECT_EQ(Panel().GetTransparency(), 46);
    EXPECT_EQ(View().GetCutOff(), 54);
    // The handle dragged far beyond each end.
    auto drag = [bar](int fromX, int toX) {
        // Press, move and release are sent straight to the bar at mid-height, with the drag
        // starting on the handle and ending far outside the bar.
        const int y = bar->height() / 2;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(fromX, y), bar->mapToGlobal(QPointF(fromX, y)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(toX, y), bar->mapToGlobal(QPointF(toX, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(toX, y), bar->mapToGlobal(QPointF(toX, y)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    };
    // The handle sits at about 46 per cent of the bar's width, matching the value 46.
    const int handle = bar->width() * 46 / 100;
    // A drag far past the right end stops at 100, and the cut-off at 0.
    drag(handle, bar->width() * 20);
    EXPECT_EQ(Panel().GetTransparency(), 100);
    EXPECT_EQ(View().GetCutOff(), 0);
    // The press lands near the right end, where the handle now is, and a drag far past the left
    // end stops at 0, with the bar's own value at 0 too.
    drag(bar->width() - 20, -bar->width() * 20);
    EXPECT_EQ(Panel().GetTransparency(), 0);
    EXPECT_EQ(View().GetCutOff(), 100);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(SpatialSidePanelTest, EditOverlayOpensOneEditorForTheViewOnTheOverlayPage) {
    OpenNode(kTypeSpatialScanNode, true);
    // The view's own "Edit Overlay" command reaches the panel, which shows its overlay page.
    View().OnContextCommand(SpatialCommand::kEditOverlay);
    EXPECT_EQ(Panel().GetPage(), CSpatialSidePanel::kPageOverlay);
    // QPointer becomes null if the frame is deleted, so the comparison below would catch a frame
    // replaced by a new one.
    const QPointer<COverlayViewFrame> frame = View().GetOverlayFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Overlay View");
    QWidget* button = Panel().GetControl(CSpatialSidePanel::kEditOverlay);
    ASSERT_TRUE(button->isVisible());
    // With the editor minimised, the Edit Overlay button brings back the same frame and restores
    // it instead of opening a second one.
    frame->showMinimized();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(View().GetOverlayFrame(), frame.data());
    EXPECT_FALSE(frame->isMinimized());
}

// Records the left-button presses and releases a widget receives.
class ButtonRecorder : public QObject {
public:
    // Holds a reference to the caller's vector, which must outlive the recorder.
    explicit ButtonRecorder(std::vector<QEvent::Type>& seen) : m_seen(seen) {}
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_seen.push_back(event->type());
            }
        }
        // Returning false lets every event go on to the watched widget, so recording does not
        // change what the widget does.
        return false;
    }

private:
    std::vector<QEvent::Type>& m_seen;
};

class RepositionTest : public SpatialSidePanelTest {
public:
    ~RepositionTest() override {
        // The frame owns the view: it leaves the test's main window before that goes.
        View().setParent(nullptr);
    }

protected:
    // A picture overlay over the grid, shown unblended, in a main window with a menu bar and a tool
    // bar, beside another pane of the view's frame.
    void OpenInMainWindow() {
        // The picture is a 2 x 2 image of three bytes per pixel, 12 bytes, under the id the area
        // record names.
        auto control = std::make_unique<COverlayControl>();
        control->SetOverlayId(kOverlayId);
        control->SetSourceKind(COverlayControl::kPixelImage);
        const uint8_t pixels[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255};
        ASSERT_TRUE(control->SetPixels(pixels, 2, 2, 3));
        overlays.Add(std::move(control), false);
        // The area names the overlay by id and carries the placement values; the 60 in m_OtherWord
        // shows up later as the node's m_pictureInt.
        CScanAreaRecord area;
        area.m_OverlayId = kOverlayId;
        area.m_Variant = 1;
        area.m_OtherValues = {0.25F, 0.0F, 0.5F, 1.0F};
        area.m_OtherWord = 60;
        area.m_OtherBytes[0] = 1;
        PanelMediator& node = OpenNode(kTypeSpatialScanNode, true, area);
        // Repositioning is offered only for a shown picture that is not blended; the transparency
        // test below shows blending disables it.
        node.spatialDisplay.SetShowsOverlay(true);
        node.spatialDisplay.SetBlendsOverlay(false);
        m_main.menuBar()->addMenu(QStringLiteral("File"));
        m_toolBar = m_main.addToolBar(QStringLiteral("Scan"));
        m_toolBar->addAction(QStringLiteral("Run"));
        // The central frame holds both the view and a second pane, so the test can check that
        // repositioning disables the view's sibling.
        auto* frame = new QWidget;
        m_main.setCentralWidget(frame);
        m_otherPane = new QWidget(frame);
        View().setParent(frame);
        View().setGeometry(0, 0, 800, 600);
        m_main.resize(900, 700);
        m_main.show();
        // The window must be exposed so that clicks and key presses reach real, visible widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_main));
        Panel().ShowPage(CSpatialSidePanel::kPageOverlay);
        // The current tab is refreshed so the reposition box's enabled state reflects the picture
        // just set up.
        Panel().RefreshCurrentOptionTab();
        ASSERT_TRUE(Box(CSpatialSidePanel::kRepositionOverlay)->isEnabled());
    }
    // These widgets must all be disabled while repositioning is on and enabled again when it ends.
    std::vector<QWidget*> DisabledOnReposition() {
        return {m_main.menuBar(), m_toolBar, m_otherPane,
                Panel().GetControl(CSpatialSidePanel::kOptionsButton),
                Panel().GetControl(CSpatialSidePanel::kEditOverlay)};
    }
    void ExpectAllEnabled() {
        for (QWidget* widget : DisabledOnReposition()) {
            EXPECT_TRUE(widget->isEnabled()) << widget->metaObject()->className();
        }
    }

    QMainWindow m_main;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_otherPane = nullptr;
};

TEST_F(RepositionTest, OnDisablesEverythingButTheMapAndOffWithYesKeepsThePlacementForNewScans) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    OpenInMainWindow();
    // The mode starts with a press and release of the left button on the map.
    std::vector<QEvent::Type> presses;
    ButtonRecorder recorder(presses);
    // The filter is installed only around the click, so it records just the press and release that
    // start the mode.
    View().installEventFilter(&recorder);
    Click(CSpatialSidePanel::kRepositionOverlay);
    View().removeEventFilter(&recorder);
    EXPECT_EQ(presses, (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));
    EXPECT_TRUE(View().IsRepositionOverlay());
    for (QWidget* widget : DisabledOnReposition()) {
        EXPECT_FALSE(widget->isEnabled()) << widget->metaObject()->className();
    }
    // The map and the reposition box stay enabled, since the arrow keys act on the map and the box
    // is the only way out of the mode.
    EXPECT_TRUE(View().isEnabled());
    EXPECT_TRUE(Box(CSpatialSidePanel::kRepositionOverlay)->isEnabled());
    // The arrow keys move the picture; leaving with Yes copies its placement into the node.
    QTest::keyClick(&View(), Qt::Key_Right);
    Pump();
    ASSERT_TRUE(View().IsOverlayMoved());
    // The first placement value after the move is recorded, so the node's copy can be compared
    // with it.
    const float moved = Scan().m_ScanArea.m_OtherValues[0];
    // The answer is scripted before the second click, which is the one that asks whether to keep
    // the placement.
    prompt->Script(PromptAnswer::Yes);
    Click(CSpatialSidePanel::kRepositionOverlay);
    EXPECT_FALSE(View().IsRepositionOverlay());
    ASSERT_EQ(prompt->Requests().size(), 1U);
    EXPECT_EQ(prompt->Requests()[0].text, CSpatialSidePanel::kKeepOverlayText);
    EXPECT_EQ(prompt->Requests()[0].caption, "Confirmation");
    // Yes copies the overlay id, the moved placement value and the word value into the node's
    // overlay options.
    EXPECT_EQ(mediator->overlay.m_overlayId, static_cast<int32_t>(kOverlayId));
    EXPECT_EQ(mediator->overlay.m_pictureValues[0], moved);
    EXPECT_EQ(mediator->overlay.m_pictureInt, 60);
    ExpectAllEnabled();
}

TEST_F(RepositionTest, OffWithNoLeavesTheNodesPlacementAndEnablesEverythingAgain) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    OpenInMainWindow();
    // The node's overlay options are copied before the move, so the placement can be compared once
    // the mode ends.
    const QOverlayOptions before = [this] {
        QOverlayOptions copy;
        copy.CopyFrom(mediator->overlay);
        return copy;
    }();
    Click(CSpatialSidePanel::kRepositionOverlay);
    QTest::keyClick(&View(), Qt::Key_Down);
    Pump();
    prompt->Script(PromptAnswer::No);
    // Earlier posts are dropped, so the count below covers only what leaving the mode posts.
    window.target.received.clear();
    Click(CSpatialSidePanel::kRepositionOverlay);
    EXPECT_EQ(prompt->Requests().size(), 1U);
    // No leaves the node's placement and overlay id as they were, yet leaving still posts one
    // project-modified mark.
    EXPECT_EQ(mediator->overlay.m_pictureValues[1], before.m_pictureValues[1]);
    EXPECT_EQ(mediator->overlay.m_overlayId, before.m_overlayId);
    EXPECT_EQ(ModifiedPosts(), 1);
    ExpectAllEnabled();
}

TEST_F(RepositionTest, OverlayTransparencyBlendsThePictureAndHoldsRepositioningOff) {
    OpenInMainWindow();
    Panel().ShowPage(CSpatialSidePanel::kPageView);
    // With a picture the overlay box sits over the transparency box.
    const QRect overlay = Panel().GetControl(CSpatialSidePanel::kOverlay)->geometry();
    const QRect blend = Panel().GetControl(CSpatialSidePanel::kOverlayTransparency)->geometry();
    // With a picture the two boxes stack in the places the unit buttons use, 11 and 27,
    // left-aligned.
    EXPECT_EQ(overlay.top(), 11);
    EXPECT_EQ(blend.topLeft(), QPoint(overlay.left(), 27));
    // Turning blending on stores it, marks the project once and disables repositioning; turning it
    // off enables repositioning again.
    Click(CSpatialSidePanel::kOverlayTransparency);
    EXPECT_TRUE(mediator->spatialDisplay.BlendsOverlay());
    EXPECT_EQ(ModifiedPosts(), 1);
    EXPECT_FALSE(Panel().GetControl(CSpatialSidePanel::kRepositionOverlay)->isEnabled());
    Click(CSpatialSidePanel::kOverlayTransparency);
    EXPECT_FALSE(mediator->spatialDisplay.BlendsOverlay());
    EXPECT_TRUE(Panel().GetControl(CSpatialSidePanel::kRepositionOverlay)->isEnabled());
    EXPECT_EQ(ModifiedPosts(), 2);
}

} // namespace
} // namespace orv

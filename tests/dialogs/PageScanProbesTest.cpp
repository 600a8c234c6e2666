// The scan probes page of a node's settings sheet on the offscreen platform, without the robot arm:
// the grid it builds from the node's pattern, clicks and drags with real mouse events, the buttons,
// the picture's colours, the hover box, the hit test, the clipboard between two nodes, and what
// Apply and Cancel leave in the node.

#include "core/QProbeScanPatternOptions.h"
#include "core/QSmallOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "dialogs/CDlgProbeHeight.h"
#include "dialogs/CPageScanProbes.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "dialogs/ProbeGridLayers.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "tests/dialogs/support/ProbesPageDriver.h"
#include "tests/dialogs/support/SheetTestSupport.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using Page = CPageScanProbes;
using Cells = std::set<std::pair<int, int>>;
using testing::ProbesPageDriver;

// A colour drawn with alpha over an opaque one, as the picture blends it.
QColor Over(const QColor& below, uint32_t argb) {
    // Each channel is mixed by the colour's own alpha and rounded to the nearest integer. For
    // example, 0x80FFFFFF over black has alpha 128/255, so red is 255 × 128/255 + 0.5 = 128.5,
    // which truncates to 128. The returned colour is opaque.
    const QColor above = QColor::fromRgba(argb);
    const double a = above.alphaF();
    auto mix = [a](int top, int bottom) { return static_cast<int>((top * a) + (bottom * (1.0 - a)) + 0.5); };
    return {mix(above.red(), below.red()), mix(above.green(), below.green()),
            mix(above.blue(), below.blue())};
}

::testing::AssertionResult Near(const QColor& actual, const QColor& expected) {
    // Only red, green and blue are compared; alpha is ignored. The worst single-channel difference
    // decides the result.
    const int worst =
        std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                  std::abs(actual.blue() - expected.blue())});
    // A difference of up to 2 per channel still passes, so the painter's own rounding of a blend
    // may differ slightly from the value Over computes.
    if (worst <= 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " instead of " << expected.name().toStdString();
}

// Every cell of a 29 x 42 pattern off except the listed ones, each on at the given height.
QProbeScanPattern PatternWith(const std::vector<std::pair<std::pair<int, int>, uint16_t>>& on,
                              uint16_t rows = 29, uint16_t columns = 42) {
    // The two trailing arguments are passed as they stand. Only the rows and columns vary with the
    // parameters.
    QProbeScanPattern pattern(rows, columns, 0, 40);
    for (const auto& [cell, height] : on) {
        // Each listed cell is set on with the flag value 1 and given its height. Cells not listed
        // are left as the constructor made them.
        pattern.SetProbeAndHeightAt(cell.first, cell.second, 1, height);
    }
    return pattern;
}

class ProbesPageTest : public testing::SheetFixture {
protected:
    // The clipboard is shared across sheets and nodes, so it is reset before every test. Otherwise
    // a copy made in one test would enable Paste in the next.
    ProbesPageTest() { GetProbePatternClipboard() = ProbePatternClipboard{}; }

    // Opens the node's sheet on its (first) scan probes page.
    Page& Open(QNodeMediator& node) {
        // Every Open replaces the fixture's sheet and driver. A page reference from an earlier
        // Open must not be used through the driver afterwards.
        sheet = OpenSheet(node, 1);
        EXPECT_NE(sheet, nullptr);
        // The cast yields null when the active page is some other kind of page.
        auto* page = dynamic_cast<Page*>(sheet->GetActivePage());
        EXPECT_NE(page, nullptr);
        // The driver sends mouse events to this page and records each context menu it shows. That
        // is why the tests read menus and OnCells through it.
        driver = std::make_unique<ProbesPageDriver>(*page);
        return *page;
    }
    QString Text(Page& page, int id) { return dynamic_cast<QLabel&>(*page.GetControl(id)).text(); }
    QLineEdit& HeightEdit(Page& page) {
        return dynamic_cast<QLineEdit&>(*page.GetControl(Page::kHeightEdit));
    }
    // A lit Apply button is how the tests see that the page considers its contents changed.
    bool ApplyLit() const { return sheet->GetButton(CNodeOptionsSheet::kApplyId)->isEnabled(); }
    // The sheet's Apply, lit or not: an untouched page commits too when another page lit it.
    void PressApply() { ASSERT_TRUE(sheet->PressApply()); }

    // Declared before promptInstall, so the prompt exists when the install takes it. Tests count
    // prompt->Requests() to see whether a message box was raised.
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    // Set by Open. It stays null until a test opens a sheet.
    CNodeOptionsSheet* sheet = nullptr;
    std::unique_ptr<ProbesPageDriver> driver;
};

// Pages are built directly by the maker, without a sheet. Only kind 2003 gives a spectral page
// reading the first pattern options; every other kind listed reads the second.
TEST_F(ProbesPageTest, TitlesAndThePatternOptionsByTheKindServed) {
    auto module = MakeNode(2001);
    struct Row {
        uint32_t kind;
        const char* caption;
        bool first;
    };
    for (const Row& row :
         {Row{2003, "Spectral Scan Probes", true}, Row{2004, "Spatial Scan Probes", false},
          Row{2029, "Handheld Probe Scan Probes", false}, Row{2005, "Spectral/Spatial Scan Probes", false},
          Row{2014, "Spectral/Spatial Scan Probes", false}, Row{2007, "Spatial Scan Probes", false}}) {
        SCOPED_TRACE(row.kind);
        // The kind is narrowed to uint16_t for the maker. All values in the table fit.
        std::unique_ptr<QSettingsPage> made = CSettingsSheetMaker::MakePage(
            QSettingsPageKind::ScanProbes, *module, static_cast<uint16_t>(row.kind));
        auto* page = dynamic_cast<Page*>(made.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetCaption(), row.caption);
        EXPECT_EQ(page->IsSpectral(), row.first);
        EXPECT_EQ(page->GetPatternOptions(),
                  row.first ? module->GetFirstProbePatternOptions() : module->GetSecondProbePatternOptions());
        EXPECT_FALSE(page->IsArmPresent());
    }
}

// On a fresh node, off cells show height 5 whatever the stored pattern holds, while on cells show
// their stored height.
TEST_F(ProbesPageTest, ANewNodeShowsItsPatternWithEveryOffCellAtFive) {
    auto fresh = MakeNode(2004);
    const QProbeScanPattern stored = fresh->GetSecondProbePatternOptions()->GetPattern();
    Page& freshPage = Open(*fresh);
    for (int row = 0; row < Page::kRows; ++row) {
        for (int column = 0; column < Page::kColumns; ++column) {
            const ProbeCell& cell = freshPage.GetCell(row, column);
            ASSERT_EQ(cell.on != 0, stored.IsProbeOn(row, column)) << row << "," << column;
            EXPECT_EQ(cell.height, cell.on != 0 ? static_cast<int16_t>(stored.GetHeightAt(row, column)) : 5);
            EXPECT_EQ(cell.unreachable, 0);
        }
    }

    auto node = MakeNode(2004);
    QProbeScanPatternOptions& options = *node->GetSecondProbePatternOptions();
    // Two on cells in opposite corners, (2,3) and (28,41). This exercises the first cell and the
    // last one of the 29 × 42 grid.
    options.SetPattern(PatternWith({{{2, 3}, 60}, {{28, 41}, 120}}));
    options.SetMeasurementHeight(42.4F);
    Page& page = Open(*node);
    EXPECT_EQ(driver->OnCells(), (Cells{{2, 3}, {28, 41}}));
    EXPECT_EQ(page.GetCell(2, 3).height, 60);
    EXPECT_EQ(page.GetCell(28, 41).height, 120);
    EXPECT_EQ(page.GetCell(0, 0).height, 5);
    // The lowest height is 5 because the off cells count at their shown height of 5, not at a
    // stored one.
    EXPECT_EQ(page.GetLowestHeight(), 5);
    EXPECT_EQ(page.GetHighestHeight(), 120);
    // The step is (highest − lowest) / 155. Here that is (120 − 5) / 155 = 115/155.
    EXPECT_DOUBLE_EQ(page.GetColourStep(), 115.0 / 155.0);
    // The measurement height 42.4 is shown as the whole number 42.
    EXPECT_EQ(HeightEdit(page).text(), "42");
    // The counts are left-aligned and padded to four characters. 29 × 42 = 1218 cells with 2 on
    // leaves 1216 off.
    EXPECT_EQ(Text(page, Page::kOnCount), "2   ");
    EXPECT_EQ(Text(page, Page::kOffCount), "1216");
    // The cells tile the picture control.
    const QRect grid = page.GetGridRect();
    EXPECT_EQ(grid.size(), QSize(Page::kPictureWidth, Page::kPictureHeight));
    EXPECT_EQ(page.GetCell(0, 0).left, grid.left());
    // QRect::right() is left + width − 1, so a cell's right and bottom edges are exclusive. The
    // last cell therefore ends one past the grid rect's inclusive right and bottom.
    EXPECT_EQ(page.GetCell(28, 41).right, grid.right() + 1);
    EXPECT_EQ(page.GetCell(28, 41).bottom, grid.bottom() + 1);
    EXPECT_FALSE(ApplyLit()) << "showing the page changes nothing";
    // The arm's controls and the camera's are not shown without them.
    for (const int id :
         {Page::kBotGroup, Page::kHeightEdit, Page::kHeightSpin, Page::kCalibrate, Page::kUpdatePosition,
          Page::kCameraTracking, Page::kCameraList, Page::kFocusSlider}) {
        // The id is streamed so that a failure names the control that was wrongly shown.
        EXPECT_FALSE(page.GetControl(id)->isVisible()) << id;
    }
    EXPECT_TRUE(page.GetControl(Page::kOverlayEditor)->isVisible());
}

// Two clicks toggle two cells: (3,4) turns on and (6,6) turns off. Each toggle triggers one
// overlay-editor relayout, so the count is 2.
TEST_F(ProbesPageTest, ClicksToggleAndDragsDownRightOfferTheRectangle) {
    auto node = MakeNode(2004);
    node->GetSecondProbePatternOptions()->SetPattern(PatternWith({{{6, 6}, 70}}));
    Page& page = Open(*node);
    int relayouts = 0;
    // The callback only counts calls. The page invokes it after each change to the cells.
    page.SetOverlayEditorRelayout([&relayouts] { ++relayouts; });
    ProbesPageDriver& user = *driver;

    user.Click(3, 4);
    user.Click(6, 6);
    EXPECT_EQ(user.OnCells(), (Cells{{3, 4}}));
    EXPECT_TRUE(page.GetWorkingPattern().IsProbeOn(3, 4));
    EXPECT_FALSE(page.GetWorkingPattern().IsProbeOn(6, 6));
    // Turning a cell off clears only its on flag. The stored height of 70 stays in the working
    // pattern.
    EXPECT_EQ(page.GetWorkingPattern().GetHeightAt(6, 6), 70) << "without the arm only the choice is written";
    EXPECT_EQ(relayouts, 2);
    EXPECT_TRUE(ApplyLit());
    EXPECT_TRUE(user.menus.empty());

    // Down and to the right: the rectangle, then "Select Cells" or "Unselect Cells".
    user.AnswerMenu(Page::kSelectCells);
    // Rows 10–12 and columns 20–23 form a 3 × 4 rectangle. Selecting it adds 12 cells to the one
    // already on.
    user.DragCells(10, 20, 12, 23);
    ASSERT_EQ(user.menus.size(), 1U);
    EXPECT_EQ(user.menus[0],
              (std::vector<std::pair<QString, bool>>{{"Select Cells", true}, {"Unselect Cells", true}}));
    Cells expected{{3, 4}};
    for (int row = 10; row <= 12; ++row) {
        for (int column = 20; column <= 23; ++column) {
            expected.emplace(row, column);
        }
    }
    EXPECT_EQ(user.OnCells(), expected);
    // Once the menu command has run, the selection is reset to −1 in all four entries.
    EXPECT_EQ(page.GetSelection(), (std::array<int32_t, 4>{-1, -1, -1, -1}));
    user.AnswerMenu(Page::kUnselectCells);
    // Unselecting the inner 2 × 2 block turns four cells off. Cells outside the block keep their
    // state.
    user.DragCells(11, 21, 12, 22);
    for (const auto& cell : Cells{{11, 21}, {11, 22}, {12, 21}, {12, 22}}) {
        expected.erase(cell);
    }
    EXPECT_EQ(user.OnCells(), expected);
    // One row or one column is a rectangle too; a dismissed menu changes nothing.
    user.AnswerMenu(0);
    user.DragCells(0, 0, 0, 5);
    EXPECT_EQ(user.menus.size(), 3U);
    EXPECT_EQ(page.GetSelection(), (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(user.OnCells(), expected);

    // Up, left or both: no menu and nothing changes.
    for (const auto& [from, to] : std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>>{
             {{15, 15}, {14, 15}}, {{15, 15}, {15, 14}}, {{15, 15}, {10, 10}}, {{15, 15}, {20, 10}}}) {
        user.DragCells(from.first, from.second, to.first, to.second);
    }
    EXPECT_EQ(user.menus.size(), 3U);
    EXPECT_EQ(user.OnCells(), expected);
    // A drag that ends off the grid does nothing either.
    user.Drag(user.CellCentre(15, 15), page.GetGridRect().bottomRight() + QPoint(8, 8));
    EXPECT_EQ(user.menus.size(), 3U);

    // A drag that stays in one cell is a click.
    const ProbeCell& cell = page.GetCell(20, 30);
    // Press and release fall 2–3 px inside the same cell. The page treats this like a click and
    // toggles (20,30) on.
    user.Drag(QPoint(cell.left + 2, cell.top + 2), QPoint(cell.right - 3, cell.bottom - 3));
    expected.emplace(20, 30);
    EXPECT_EQ(user.OnCells(), expected);
    EXPECT_EQ(user.menus.size(), 3U);
    // Clicks off the cells do nothing.
    user.ClickAt(page.GetGridRect().topLeft() - QPoint(5, 5));
    EXPECT_EQ(user.OnCells(), expected);
    // Without the arm, clicks and drags never raise a prompt.
    EXPECT_TRUE(prompt->Requests().empty()) << "no question without the arm";
}

TEST_F(ProbesPageTest, SelectAllAndSelectNoneWithTheirCounts) {
    auto node = MakeNode(2003);
    node->GetFirstProbePatternOptions()->SetPattern(PatternWith({{{1, 1}, 50}}));
    Page& page = Open(*node);
    // Select All turns on all 29 × 42 = 1218 cells. The driver's view, the working pattern and the
    // labels all agree on that count.
    driver->ClickButton(Page::kSelectAll);
    EXPECT_EQ(driver->OnCells().size(), 1218U);
    EXPECT_EQ(page.GetWorkingPattern().GetProbeOnCount(), 1218U);
    EXPECT_EQ(Text(page, Page::kOnCount), "1218");
    EXPECT_EQ(Text(page, Page::kOffCount), "0   ");
    driver->ClickButton(Page::kSelectNone);
    EXPECT_TRUE(driver->OnCells().empty());
    EXPECT_FALSE(page.GetWorkingPattern().HasProbeOn());
    EXPECT_EQ(Text(page, Page::kOnCount), "0   ");
    EXPECT_EQ(Text(page, Page::kOffCount), "1218");
    // One click after Select None gives counts of 1 on and 1217 off. This shows the labels follow
    // single toggles as well as the buttons.
    driver->Click(4, 4);
    EXPECT_EQ(Text(page, Page::kOnCount), "1   ");
    EXPECT_EQ(Text(page, Page::kOffCount), "1217");
}

// On cells are kOnArgb blended over whatever lies beneath them, either white or the band colour.
// Off cells show that background unblended.
TEST_F(ProbesPageTest, ThePictureColoursBandsOnAndOffCells) {
    auto node = MakeNode(2004);
    node->GetSecondProbePatternOptions()->SetPattern(PatternWith({{{2, 2}, 40}, {{5, 7}, 40}, {{0, 0}, 40}}));
    Page& page = Open(*node);
    // Each colour is checked twice: on the grabbed widget and in the grid image. The image uses
    // coordinates relative to the grid's top-left corner, hence the subtraction of grid.topLeft().
    const QImage shown = testing::Grab(page);
    const QColor white(255, 255, 255);
    const QColor band(0xFF, 0xD1, 0xB3);
    struct Row {
        int row;
        int column;
        QColor colour;
    };
    // The table shows (1,1) white and (0,3), (3,10) and (25,40) band-coloured. It also blends
    // (0,0) and (5,7) over band and (2,2) over white.
    for (const Row& row : {Row{1, 1, white}, Row{0, 3, band}, Row{3, 10, band}, Row{25, 40, band},
                           Row{2, 2, Over(white, Page::kOnArgb)}, Row{5, 7, Over(band, Page::kOnArgb)},
                           Row{0, 0, Over(band, Page::kOnArgb)}}) {
        SCOPED_TRACE(::testing::Message() << row.row << "," << row.column);
        const QPoint centre = driver->CellCentre(row.row, row.column);
        EXPECT_TRUE(Near(testing::PixelAt(shown, centre.x(), centre.y()), row.colour));
        const QPoint inPicture = centre - page.GetGridRect().topLeft();
        EXPECT_TRUE(Near(page.GetGridImage().pixelColor(inPicture), row.colour));
    }
    // The lines between the cells are grey.
    const ProbeCell& cell = page.GetCell(7, 8);
    // This pixel is on cell (7,8)'s left edge, 5 px below its top. That places it on the grey line
    // between columns.
    EXPECT_TRUE(Near(page.GetGridImage().pixelColor(cell.left - page.GetGridRect().left(),
                                                    cell.top - page.GetGridRect().top() + 5),
                     QColor(190, 190, 190)));

    // While dragging down-right the rectangle is washed blue.
    const QPoint from = driver->CellCentre(10, 10);
    const QPoint to = driver->CellCentre(12, 14);
    QTest::mousePress(&page, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&page, to);
    ASSERT_TRUE(page.GetDragRect().has_value());
    // The drag rect is inclusive: it runs from the first cell's top-left to one pixel inside the
    // last cell's exclusive right and bottom.
    EXPECT_EQ(*page.GetDragRect(),
              QRect(QPoint(page.GetCell(10, 10).left, page.GetCell(10, 10).top),
                    QPoint(page.GetCell(12, 14).right - 1, page.GetCell(12, 14).bottom - 1)));
    const QImage dragging = testing::Grab(page);
    const QPoint inside = driver->CellCentre(11, 12);
    // Cell (11,12) lies inside the rectangle. Cell (13,12), one row below it, stays plain white.
    EXPECT_TRUE(Near(testing::PixelAt(dragging, inside.x(), inside.y()), Over(white, Page::kDragArgb)));
    const QPoint outside = driver->CellCentre(13, 12);
    EXPECT_TRUE(Near(testing::PixelAt(dragging, outside.x(), outside.y()), white));
    // Releasing the button clears the drag rect.
    QTest::mouseRelease(&page, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(page.GetDragRect().has_value());
}

// A camera layer with a fixed picture, and an overlay that marks the cell it is drawn over.
class FakeCamera final : public CProbeCameraLayer {
public:
    // The page can ask whether the camera is tracking; the flag is open to the test.
    bool IsTracking() const override { return tracking; }
    // Fills the whole area black when a frame exists and reports whether one does. The test sets
    // hasFrame to false to see the no-frame picture.
    bool DrawPreview(QPainter& painter, const QRect& area) override {
        if (hasFrame) {
            painter.fillRect(area, QColor(0, 0, 0));
        }
        return hasFrame;
    }
    // The fractions 3.5/42 across and 4.5/29 down are the centre of column 3, row 4. The test
    // expects the marker's blend at cell (4,3).
    std::optional<QPointF> GetMarkerFraction() const override { return QPointF(3.5 / 42.0, 4.5 / 29.0); }
    bool tracking = true;
    bool hasFrame = true;
};

class FakeOverlay final : public CProbeOverlayLayer {
public:
    // Each call records the picture size it was given and paints a 4 × 4 magenta square at the
    // picture's origin. The sizes show how often the overlay was drawn, and the square shows it
    // lies over the cells.
    void Draw(QPainter& painter, const QSize& picture) override {
        sizes.push_back(picture);
        painter.fillRect(QRect(0, 0, 4, 4), QColor(255, 0, 255));
    }
    std::vector<QSize> sizes;
};

TEST_F(ProbesPageTest, TheCameraPictureLiesUnderTheCellsAndTheOverlayOverThem) {
    auto node = MakeNode(2029);
    node->GetSecondProbePatternOptions()->SetPattern(PatternWith({{{1, 1}, 40}}));
    Page& page = Open(*node);
    FakeCamera camera;
    FakeOverlay overlay;
    // With only the overlay set, one render draws it once, at the picture's full size.
    page.SetOverlayLayer(&overlay);
    page.RenderGrid(false);
    ASSERT_EQ(overlay.sizes, std::vector<QSize>{QSize(Page::kPictureWidth, Page::kPictureHeight)});
    EXPECT_EQ(page.GetGridImage().pixelColor(1, 1), QColor(255, 0, 255));

    // With a camera frame, on cells are blended with kCameraOnArgb over the black preview, and the
    // marker's cell with 0x80FFFFFF. The off cell (0,5) stays black.
    page.SetCameraLayer(&camera);
    page.RenderGrid(false);
    const QRect grid = page.GetGridRect();
    auto at = [&](int row, int column) { return driver->CellCentre(row, column) - grid.topLeft(); };
    const QColor black(0, 0, 0);
    EXPECT_TRUE(Near(page.GetGridImage().pixelColor(at(1, 1)), Over(black, Page::kCameraOnArgb)));
    EXPECT_TRUE(Near(page.GetGridImage().pixelColor(at(4, 3)), Over(black, 0x80FFFFFF)))
        << "the marker's cell";
    EXPECT_TRUE(Near(page.GetGridImage().pixelColor(at(0, 5)), black)) << "no bands over the camera";
    // The grid lines run over the whole picture, each pixel blended once and twice where two cross.
    const QImage& picture = page.GetGridImage();
    // These sets collect the pixel offsets of the horizontal and vertical lines inside the
    // picture. Row 0 and column 0 are skipped because they start at the picture's edge.
    std::set<int> rowLines;
    std::set<int> columnLines;
    for (int row = 1; row < Page::kRows; ++row) {
        rowLines.insert(page.GetCell(row, 0).top - grid.top());
    }
    for (int column = 1; column < Page::kColumns; ++column) {
        columnLines.insert(page.GetCell(0, column).left - grid.left());
    }
    const int lineX = page.GetCell(0, 10).left - grid.left();
    const int lineY = page.GetCell(7, 0).top - grid.top();
    const QColor line = Over(black, Page::kCameraGridLineArgb);
    // This walks down the vertical line at column 10's left edge. It skips the y values of
    // horizontal lines, where the crossing pixel is blended twice.
    for (int y = 0; y < picture.height(); ++y) {
        if (rowLines.count(y) == 0) {
            ASSERT_TRUE(Near(picture.pixelColor(lineX, y), line)) << "down the line at " << y;
        }
    }
    // The same walk runs across the horizontal line at row 7's top, skipping the crossings with
    // vertical lines.
    for (int x = 0; x < picture.width(); ++x) {
        if (columnLines.count(x) == 0) {
            ASSERT_TRUE(Near(picture.pixelColor(x, lineY), line)) << "across the line at " << x;
        }
    }
    // Where the two lines cross, kCameraGridLineArgb is applied once over the already-blended line
    // colour.
    EXPECT_TRUE(Near(picture.pixelColor(lineX, lineY), Over(line, Page::kCameraGridLineArgb)));
    // The overlay was not drawn again once the camera layer was set.
    EXPECT_EQ(overlay.sizes.size(), 1U) << "no overlay over the camera";

    // No frame: the picture stays white, without cells.
    camera.hasFrame = false;
    page.RenderGrid(false);
    EXPECT_EQ(page.GetGridImage().pixelColor(at(1, 1)), QColor(255, 255, 255));
    EXPECT_FALSE(ApplyLit());
}

TEST_F(ProbesPageTest, HoverTextsPlacementAndAxisLabels) {
    auto node = MakeNode(2004);
    node->GetSecondProbePatternOptions()->SetPattern(PatternWith({{{12, 7}, 40}}));
    Page& page = Open(*node);
    ProbesPageDriver& user = *driver;
    const QRect grid = page.GetGridRect();

    struct Row {
        int row;
        int column;
        bool lettered;
        const char* text;
        uint32_t background;
    };
    // Numeric labels use 0-based rows padded to two characters, as in "3 ". Lettered labels give
    // 1-based rows and column letters: 7 becomes H and 41 becomes AP.
    for (const Row& row : {Row{3, 7, false, " Row: 3 ,  Col: 7 ", Page::kHoverOffColorRef},
                           Row{12, 7, false, " Row: 12,  Col: 7 ", Page::kHoverOnColorRef},
                           Row{12, 7, true, " Row: 13,  Col: H", Page::kHoverOnColorRef},
                           Row{0, 41, true, " Row: 1 ,  Col: AP", Page::kHoverOffColorRef}}) {
        SCOPED_TRACE(row.text);
        // The flag is changed on the node between hovers. The page reads it at the moment it
        // builds each box's text.
        node->GetSpatialDisplayOptions()->m_flag5 = row.lettered ? 1 : 0;
        const QPoint at = user.CellCentre(row.row, row.column);
        user.Hover(at);
        const std::optional<Page::HoverBox> hover = page.GetHoverBox();
        ASSERT_TRUE(hover.has_value());
        EXPECT_EQ(hover->text, row.text);
        EXPECT_EQ(hover->background,
                  QColor::fromRgb(row.background & 0xFF, (row.background >> 8) & 0xFF, row.background >> 16));
        // The anchor moves off the first and last rows.
        const int anchorY = at.y() + (row.row == 0 ? 10 : 0);
        // The box is 125 × 25 px and normally starts 10 px right of the pointer. When at.x() + 135
        // passes the grid's right edge, it sits 3 px left of the pointer instead.
        if (at.x() + 135 > grid.right()) {
            EXPECT_EQ(hover->box,
                      QRect(QPoint(at.x() - 127, anchorY - 10), QPoint(at.x() - 3, anchorY + 14)));
        } else {
            EXPECT_EQ(hover->box,
                      QRect(QPoint(at.x() + 10, anchorY - 10), QPoint(at.x() + 134, anchorY + 14)));
        }
        // The box is painted in its colour.
        const QImage shown = testing::Grab(page);
        EXPECT_TRUE(
            Near(testing::PixelAt(shown, hover->box.left() + 1, hover->box.top() + 1), hover->background));
    }
    // The last case, cell (0,41), is at the right edge, so its box lies left of the pointer.
    EXPECT_EQ(page.GetHoverBox()->box.right(), user.CellCentre(0, 41).x() - 3) << "left of the pointer";

    // Leaving the grid takes the box away.
    user.Hover(grid.bottomRight() + QPoint(20, 20));
    EXPECT_FALSE(page.GetHoverBox().has_value());

    // Every fifth row and column from 0, on both sides.
    auto texts = [&page] {
        std::vector<QString> all;
        for (const Page::AxisLabel& label : page.GetAxisLabels()) {
            all.push_back(label.text);
        }
        return all;
    };
    node->GetSpatialDisplayOptions()->m_flag5 = 0;
    const std::vector<QString> numeric = texts();
    // Each label comes twice, once for each side. First come the 6 row labels 0–25 in steps of 5,
    // then the 9 column labels 0–40, for 30 in all.
    EXPECT_EQ(numeric, (std::vector<QString>{"0",  "0",  "5",  "5",  "10", "10", "15", "15", "20", "20",
                                             "25", "25", "0",  "0",  "5",  "5",  "10", "10", "15", "15",
                                             "20", "20", "25", "25", "30", "30", "35", "35", "40", "40"}));
    node->GetSpatialDisplayOptions()->m_flag5 = 1;
    const std::vector<QString> lettered = texts();
    // The first 12 entries are the row labels, so they are skipped. Lettered columns then map 0→A,
    // 5→F and so on up to 25→Z, then 30→AE and 40→AO.
    EXPECT_EQ(std::vector<QString>(lettered.begin() + 12, lettered.end()),
              (std::vector<QString>{"A", "A", "F", "F", "K", "K", "P", "P", "U", "U", "Z", "Z", "AE", "AE",
                                    "AJ", "AJ", "AO", "AO"}));
    // No axis label may overlap the grid rect.
    for (const Page::AxisLabel& label : page.GetAxisLabels()) {
        EXPECT_FALSE(grid.intersects(label.rect)) << label.text.toStdString();
    }
}

TEST_F(ProbesPageTest, TheHitTestAgreesWithALinearSearchEverywhere) {
    auto node = MakeNode(2004);
    Page& page = Open(*node);
    const QRect grid = page.GetGridRect();
    // The reference search checks each cell's Contains in row-major order and stops at the first
    // cell that holds the point.
    auto linear = [&page](const QPoint& point, int& row, int& column) {
        for (int r = 0; r < Page::kRows; ++r) {
            for (int c = 0; c < Page::kColumns; ++c) {
                if (page.GetCell(r, c).Contains(point.x(), point.y())) {
                    row = r;
                    column = c;
                    return true;
                }
            }
        }
        return false;
    };
    int mismatches = 0;
    int hits = 0;
    // The scan covers every pixel of the grid plus a 3 px margin on each side. Points just outside
    // the cells are compared as well.
    for (int y = grid.top() - 3; y <= grid.bottom() + 3; ++y) {
        for (int x = grid.left() - 3; x <= grid.right() + 3; ++x) {
            int row = -1;
            int column = -1;
            int expectedRow = -1;
            int expectedColumn = -1;
            const bool found = page.HitTestCell(QPoint(x, y), row, column);
            const bool expected = linear(QPoint(x, y), expectedRow, expectedColumn);
            hits += found ? 1 : 0;
            if (found != expected || (found && (row != expectedRow || column != expectedColumn))) {
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Counting one hit per pixel, the hits must equal the picture area.
    EXPECT_EQ(hits, Page::kPictureWidth * Page::kPictureHeight) << "the cells tile the picture";
    int row = 0;
    int column = 0;
    // These points lie far outside on both sides, and one has a valid x but lies far above the
    // grid.
    for (const QPoint far : {QPoint(-1000, -1000), QPoint(100000, 100000), QPoint(grid.left(), -5000)}) {
        EXPECT_FALSE(page.HitTestCell(far, row, column));
    }
}

TEST_F(ProbesPageTest, CopyOnOneNodeAndPasteOnAnotherCarriesFlagsHeightsAndTheMeasurementHeight) {
    auto source = MakeNode(2003);
    source->GetFirstProbePatternOptions()->SetPattern(PatternWith({{{4, 4}, 20}, {{9, 30}, 25}}));
    source->GetFirstProbePatternOptions()->SetMeasurementHeight(33.0F);
    Page& from = Open(*source);
    // The first menu has Copy enabled and Paste disabled, since the cleared clipboard holds
    // nothing.
    driver->RightClick(driver->CellCentre(1, 1));
    ASSERT_EQ(driver->menus.size(), 1U);
    EXPECT_EQ(driver->menus[0], (std::vector<std::pair<QString, bool>>{{"Copy Probe pattern", true},
                                                                       {"Paste Probe pattern", false}}))
        << "nothing to paste yet, and no arm items without the arm";
    driver->AnswerMenu(Page::kCopyPattern);
    // The copy runs from the second right-click, because the answer was scripted beforehand.
    driver->RightClick(driver->CellCentre(1, 1));
    // The clipboard is filled, and the copy leaves the page's own cells unchanged.
    EXPECT_EQ(GetProbePatternClipboard().filled, 1);
    EXPECT_EQ(from.GetLowestHeight(), 5);
    // Cancelling closes the source sheet. The clipboard keeps the copy for the next node.
    sheet->PressCancel();

    auto target = MakeNode(2004);
    target->GetSecondProbePatternOptions()->SetPattern(PatternWith({{{0, 0}, 90}}));
    target->GetSecondProbePatternOptions()->SetMeasurementHeight(80.0F);
    Page& to = Open(*target);
    // The target's own on cell (0,0) at height 90 is replaced by the copied cells. As an off cell
    // it now shows 5.
    driver->AnswerMenu(Page::kPastePattern);
    driver->RightClick(driver->CellCentre(20, 20));
    EXPECT_EQ(driver->OnCells(), (Cells{{4, 4}, {9, 30}}));
    EXPECT_EQ(to.GetCell(4, 4).height, 20);
    EXPECT_EQ(to.GetCell(0, 0).height, 5);
    // Paste also brings over the measurement height, 33, in place of the target's 80.
    EXPECT_EQ(HeightEdit(to).text(), "33");
    EXPECT_EQ(to.GetHighestHeight(), 25);
    EXPECT_TRUE(ApplyLit());
    // Apply writes the pasted pattern and height into the target's second pattern options.
    PressApply();
    const QProbeScanPatternOptions& stored = *target->GetSecondProbePatternOptions();
    EXPECT_EQ(stored.GetPattern().GetProbeOnCount(), 2U);
    EXPECT_EQ(stored.GetPattern().GetHeightAt(4, 4), 20);
    EXPECT_EQ(stored.GetPattern().GetHeightAt(9, 30), 25);
    EXPECT_EQ(stored.GetMeasurementHeight(), 33.0F);
}

TEST_F(ProbesPageTest, ApplyStoresThePatternAndNeverAHeightBelowTheHighestOnCell) {
    auto node = MakeNode(2004);
    QProbeScanPatternOptions& options = *node->GetSecondProbePatternOptions();
    options.SetPattern(PatternWith({{{2, 2}, 60}}));
    options.SetProbeCameraTracking(true);
    options.SetTrackingCameraIndex(3);
    // A separate pattern with cell (2,2) picked is set on the spatial view. It shows later whether
    // Apply drops picked cells.
    QProbeScanPattern picked(29, 42, 0, 0);
    picked.SetProbeAt(2, 2, 1);
    node->GetSSSpatialViewOptions()->SetPattern(picked);

    // The height shown ("%2.0f") is the one stored again, unless an on cell is higher.
    struct Row {
        float before;
        const char* shown;
        float stored;
    };
    // The stored height is the larger of the one shown and the highest on-cell height, here 60. So
    // 10 and −20 store 60, while 75 and 100000 are kept.
    for (const Row& row : {Row{10.0F, "10", 60.0F}, Row{75.0F, "75", 75.0F}, Row{-20.0F, "-20", 60.0F},
                           Row{100000.0F, "100000", 100000.0F}}) {
        SCOPED_TRACE(row.before);
        options.SetMeasurementHeight(row.before);
        // Each row opens a fresh sheet, applies and cancels. Every Apply here leaves the cells
        // unchanged.
        Page& page = Open(*node);
        EXPECT_EQ(HeightEdit(page).text(), row.shown);
        PressApply();
        EXPECT_EQ(options.GetMeasurementHeight(), row.stored);
        sheet->PressCancel();
    }
    // Unchanged cells: the project is marked, the picked cells of the views stay.
    EXPECT_EQ(WindowMessages(), (std::vector<uint32_t>(4, NodeMessage::kProjectModified)));
    EXPECT_TRUE(node->GetSSSpatialViewOptions()->m_cellPattern.HasProbeOn());
    EXPECT_TRUE(options.IsOwnPattern());
    EXPECT_FALSE(options.IsProbeCameraTracking()) << "a Spatial node tracks no camera";
    EXPECT_EQ(options.GetTrackingCameraIndex(), 3) << "no camera list to choose from: the stored one is kept";

    // A changed pattern drops the cells picked on the old one.
    Open(*node);
    // Clicking (7,7) adds a second on cell next to (2,2). This changes the pattern.
    driver->Click(7, 7);
    PressApply();
    EXPECT_TRUE(options.GetPattern().IsProbeOn(7, 7));
    EXPECT_EQ(options.GetPattern().GetProbeOnCount(), 2U);
    // The views' picked cells are cleared only after the thread's messages are pumped.
    thread.Pump();
    EXPECT_FALSE(node->GetSSSpatialViewOptions()->m_cellPattern.HasProbeOn());
}

TEST_F(ProbesPageTest, CancelLeavesTheNodeAsItWas) {
    auto parent = MakeNode(2001);
    // The parent holds the pattern with (8,8). The child uses it once its own-pattern flag is
    // false.
    parent->GetSecondProbePatternOptions()->SetPattern(PatternWith({{{8, 8}, 40}}));
    auto node = MakeNode(2004, parent.get());
    QProbeScanPatternOptions& options = *node->GetSecondProbePatternOptions();
    options.SetOwnPattern(false);
    const QProbeScanPattern before = options.GetPattern();
    const float height = options.GetMeasurementHeight();
    Page& page = Open(*node);
    EXPECT_EQ(driver->OnCells(), (Cells{{8, 8}})) << "the parent's pattern is the one in force";
    // Select All and a typed height change the working copy only. Cancel must leave all of the
    // node's options untouched.
    driver->ClickButton(Page::kSelectAll);
    testing::TypeInto(HeightEdit(page), "99");
    sheet->PressCancel();
    EXPECT_FALSE(options.IsOwnPattern());
    // The pattern is compared with != against the copy taken before the sheet opened.
    EXPECT_FALSE(options.GetPattern() != before);
    EXPECT_EQ(options.GetMeasurementHeight(), height);
    EXPECT_TRUE(WindowMessages().empty());
}

TEST_F(ProbesPageTest, APatternOfAnotherSizeKeepsItsSize) {
    auto node = MakeNode(2004);
    QProbeScanPatternOptions& options = *node->GetSecondProbePatternOptions();
    // A 10 × 12 pattern is shown inside the larger grid. Cells beyond its size do not react.
    options.SetPattern(PatternWith({{{1, 2}, 40}}, 10, 12));
    Page& page = Open(*node);
    EXPECT_EQ(driver->OnCells(), (Cells{{1, 2}}));
    // (20,30) lies outside the 10 × 12 pattern, so the click does nothing. (9,11) is its last cell
    // and toggles.
    driver->Click(20, 30);
    driver->Click(9, 11);
    EXPECT_EQ(driver->OnCells(), (Cells{{1, 2}, {9, 11}}));
    // Select All turns on only the pattern's 10 × 12 = 120 cells. Row 10 stays off.
    driver->ClickButton(Page::kSelectAll);
    EXPECT_EQ(driver->OnCells().size(), 120U);
    EXPECT_EQ(page.GetCell(10, 0).on, 0);
    PressApply();
    EXPECT_EQ(options.GetPattern().GetRows(), 10);
    EXPECT_EQ(options.GetPattern().GetColumns(), 12);
    EXPECT_EQ(options.GetPattern().GetProbeOnCount(), 120U);
}

TEST_F(ProbesPageTest, WithoutTheArmTheMenuHasOnlyCopyAndPasteAndNoArmThreadRuns) {
    auto node = MakeNode(2004);
    Page& page = Open(*node);
    ASSERT_FALSE(page.IsArmPresent());
    // No arm thread runs for this page, and the process-wide count of arm threads is zero.
    EXPECT_FALSE(page.IsArmThreadRunning());
    EXPECT_EQ(Page::GetRunningArmThreads(), 0);
    for (const int id : {Page::kBotGroup, Page::kJogForward, Page::kArmPosition, Page::kCalibrate,
                         Page::kUpdatePosition, Page::kHeightSpin, Page::kHeightEdit}) {
        EXPECT_FALSE(page.GetControl(id)->isVisible()) << id;
    }
    driver->RightClick(driver->CellCentre(3, 3));
    ASSERT_EQ(driver->menus.size(), 1U);
    ASSERT_EQ(driver->menus[0].size(), 2U);
    EXPECT_EQ(driver->menus[0][0].first, "Copy Probe pattern");
    EXPECT_EQ(driver->menus[0][1].first, "Paste Probe pattern");
    // The arm's commands do nothing without it.
    const QProbeScanPattern before = page.GetWorkingPattern();
    // The menu cell is set directly, because the menu without the arm never offers these commands.
    page.SetMenuCell(3, 3);
    // The runner fails the test if the page tries to ask for a height.
    page.SetHeightDialogRunner([](CDlgProbeHeight&) {
        ADD_FAILURE() << "no height is asked without the arm";
        return false;
    });
    // Both commands report being handled, yet the working pattern stays equal to the one before.
    EXPECT_TRUE(page.OnCommand(Page::kSetHeight));
    EXPECT_TRUE(page.OnCommand(Page::kMoveToHere));
    EXPECT_FALSE(page.GetWorkingPattern() != before);
}

TEST_F(ProbesPageTest, HeightEntryRules) {
    auto node = MakeNode(2004);
    Page& page = Open(*node);
    QLineEdit& edit = HeightEdit(page);
    struct Case {
        const char* typed;
        std::string afterFocus;
        std::optional<int16_t> height; // nullopt: refused, the text left for correction
    };
    // The floor of −70 rewrites the text, while the clamp to 32767 keeps it as typed. Fractions
    // drop to the whole number below, as 12.7 gives 12. A trailing "mm" is accepted, while other
    // units and non-numbers are refused.
    const std::vector<Case> cases = {
        {"-100", "-70", -70},
        {"-70", "-70", -70},
        {"12.7", "12.7", 12},
        {"40000", "40000", 32767},
        {"abc", "abc", std::nullopt},
        {"nan", "nan", std::nullopt},
        {"1e9", "1e9", 32767},
        {"-1e9", "-70", -70},
        {"8 mm", "8 mm", 8},
        {"-80 mm", "-70", -70},
        {"2 cm", "2 cm", std::nullopt},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.typed);
        edit.setText(entry.typed);
        // The handler is called directly here. The focus event further down takes the real path.
        page.OnHeightEditFocusOut();
        EXPECT_EQ(edit.text().toStdString(), entry.afterFocus);
        EXPECT_EQ(page.GetTypedHeight(), entry.height);
    }
    // The focus leaving the edit applies the floor too.
    edit.setText("-100");
    // A real focus-out event sent to the edit triggers the same floor as the direct call.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    EXPECT_EQ(edit.text(), "-70");

    // The spin: the upper arrow (-1) adds one, the lower (+1) subtracts one but never below -70.
    edit.setText("-69");
    // A step of +1 lowers the height: −69 goes to −70, and the next step stays at the floor.
    page.OnHeightSpin(1);
    EXPECT_EQ(edit.text(), "-70");
    page.OnHeightSpin(1);
    EXPECT_EQ(edit.text(), "-70");
    page.OnHeightSpin(-1);
    EXPECT_EQ(edit.text(), "-69");
    edit.setText("3.6");
    // 3.6 steps up to 5, written two characters wide with a leading space.
    page.OnHeightSpin(-1);
    EXPECT_EQ(edit.text(), " 5");
    // The spin reads the field as Apply does: a height in mm steps, other text is left as typed.
    edit.setText("8 mm");
    page.OnHeightSpin(-1);
    // "8 mm" is read as 8 and steps to 9. Text that is no height, like "abc", is left unchanged.
    EXPECT_EQ(edit.text(), " 9");
    edit.setText("abc");
    page.OnHeightSpin(-1);
    EXPECT_EQ(edit.text(), "abc");
}

TEST_F(ProbesPageTest, TheProbeHeightDialog) {
    // A new dialog starts at height 5, shown as " 5". SetHeight(3.6) is shown rounded, as " 4".
    CDlgProbeHeight dialog;
    EXPECT_EQ(dialog.windowTitle(), "Probe Height");
    EXPECT_EQ(dialog.GetHeight(), 5.0F);
    EXPECT_EQ(dialog.GetEdit()->text(), " 5");
    dialog.SetHeight(3.6F);
    EXPECT_EQ(dialog.GetEdit()->text(), " 4");
    struct Case {
        const char* typed;
        float height;
    };
    // Text that is no height in mm is refused with a box, and the dialog keeps its height.
    for (const Case& entry :
         {Case{"12.5", 12.5F}, Case{"abc", 7.0F}, Case{"nan", 7.0F}, Case{"inf", 7.0F}, Case{"-80", -80.0F},
          Case{"1e9", 1e9F}, Case{"12 mm", 12.0F}, Case{"1 GHz", 7.0F}}) {
        SCOPED_TRACE(entry.typed);
        dialog.SetHeight(7.0F);
        // The result is preset to Rejected, so a refused accept leaves it Rejected. A message box
        // is requested then, and the box count shows it.
        dialog.setResult(QDialog::Rejected);
        const size_t boxes = prompt->Requests().size();
        dialog.GetEdit()->setText(entry.typed);
        dialog.accept();
        const bool refused = prompt->Requests().size() > boxes;
        EXPECT_EQ(dialog.result(), refused ? QDialog::Rejected : QDialog::Accepted);
        // No accepted case types 7, so a height still at 7 identifies a refusal.
        EXPECT_EQ(refused, entry.height == 7.0F);
        EXPECT_EQ(dialog.GetHeight(), entry.height);
    }
    // Cancel leaves the height as set.
    dialog.SetHeight(9.0F);
    dialog.GetEdit()->setText("42");
    // Reject ignores the edited text "42". The height stays at the 9 set before.
    dialog.reject();
    EXPECT_EQ(dialog.GetHeight(), 9.0F);
}

} // namespace
} // namespace orv

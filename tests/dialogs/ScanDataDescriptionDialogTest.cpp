// The scan-data description dialog over a real project window (tree, scan-data list, nodes of the
// real factory): the scan it shows for each node kind, the grid with its counts, bands, numbers and
// hover label, the parameter list, Apply and the list row, patterns larger than the cell table, real
// board drawings imported, moved and turned in the overlay editor the dialog opens, a turned, mirrored
// picture handed over as the editor hands it, and the convert command.

#include "app/CDlgScanDataDescription.h"
#include "app/QtConversions.h"
#include "app/UiMessagePump.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CHalvionView.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "core/QOverlayOptions.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScanOptions.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CScanDataDescriptionDialog.h"
#include "dialogs/ScanParameterTable.h"
#include "overlay/COverlayImportFileChooser.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "overlay/import/DetectDrawingFileType.h"
#include "platform/CLocale.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/ProjectWindowsFixture.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/core/support/DrawingFixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QMdiArea>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTransform>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr int16_t kNoValue = 30000;

// Builds the scan record shared by every scan the tests add. Its first text is what the dialog
// shows as the "User" row and in the description box. The centre frequency, bandwidth and
// reference level set here come back as the parameter rows "150.0000    MHz", "0.120000    MHz"
// and "50.00    dBuV".
QScanDataRecord Record(int32_t id, uint16_t rows, uint16_t columns, const std::string& user) {
    QScanDataRecord record;
    record.m_ScanId = id;
    record.m_Rows = rows;
    record.m_Columns = columns;
    record.m_Texts = {user, "Analyzer A", "1.2.3 / FW 7", "2026-12-11,  10:00:00", "Board Scanner,  29 x 42",
                      ""};
    record.m_StartFrequency = 100.0F;
    record.m_StopFrequency = 200.0F;
    record.m_CenterFrequency = 150.0F;
    record.m_ResolutionBandwidth = 0.12F;
    record.m_ReferenceLevel = 50.0F;
    return record;
}

// A spectral scan of a 4 x 4 record with two points and two markers. The tests read back only its
// user text and the row it is listed under.
QSpectralScanAddition Spectrum(int32_t id, const std::string& user) {
    QSpectralScanAddition addition;
    addition.m_Record = Record(id, 4, 4, user);
    addition.m_HasPoints = true;
    addition.m_MirtPoints = {QSpectralPoint{400, 0, 0}, QSpectralPoint{600, 1, 1}};
    addition.m_Markers = {{0, 0}, {1, 1}};
    return addition;
}

// A spatial grid whose cells in `measured` (row-major indexes) hold a value.
QSpatialScanAddition Grid(int32_t id, uint16_t rows, uint16_t columns, const std::set<int>& measured,
                          const std::string& user) {
    // Indexes in `measured` must be below rows * columns, since they index the value vector
    // directly. For example, Grid(4, 3, 3, {0, 4}, ...) marks cells (0, 0) and (1, 1).
    QSpatialScanAddition addition;
    addition.m_Record = Record(id, rows, columns, user);
    // Every cell starts as kNoValue, which the dialog counts as probe off. Widening to size_t
    // before multiplying keeps a large rows * columns out of int arithmetic.
    addition.m_Values.assign(static_cast<size_t>(rows) * columns, kNoValue);
    for (int index : measured) {
        // Any value other than kNoValue counts as measured. The tests only check that these cells
        // are counted and marked, not the value itself.
        addition.m_Values[static_cast<size_t>(index)] = 500;
    }
    return addition;
}

// Collects `count` indexes spaced `every` apart, starting at 0. `every` must be positive, or the
// set never reaches `count`. For example, FirstCells(37, 3) gives 0, 3, ..., 108, which is why the
// grid test treats multiples of 3 below 111 as measured.
std::set<int> FirstCells(int count, int every = 1) {
    std::set<int> cells;
    for (int index = 0; static_cast<int>(cells.size()) < count; index += every) {
        cells.insert(index);
    }
    return cells;
}

// A bare spectral scan for the comparison and overlay nodes. Only its id and user text matter to
// the tests.
std::unique_ptr<CScanData> SpectralCopy(int32_t id, const std::string& user) {
    auto scan = std::make_unique<CSpectralScanData>();
    scan->m_ScanId = static_cast<uint32_t>(id);
    scan->m_UserText = user;
    scan->m_StartFrequency = 10.0F;
    scan->m_StopFrequency = 20.0F;
    return scan;
}

// The spatial counterpart of SpectralCopy, for comparison and blind-spot nodes.
std::unique_ptr<CScanData> SpatialCopy(int32_t id, const std::string& user) {
    auto scan = std::make_unique<CSpatialScanData>();
    scan->m_ScanId = static_cast<uint32_t>(id);
    scan->m_UserText = user;
    scan->m_CenterFrequency = 300.0F;
    return scan;
}

// Predicts the colour of a cell painted with a translucent ARGB fill over `under`. It paints one
// pixel with QPainter's default source-over, so the rounding matches what the dialog's own
// painting produces.
QColor Blend(QColor under, uint32_t argb) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(under);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), QColor::fromRgba(argb));
    painter.end();
    return pixel.pixelColor(0, 0);
}

// Compares red, green and blue within a small tolerance and ignores alpha. This absorbs rounding
// from blending and scaling.
bool Near(QColor actual, QColor expected, int tolerance = 3) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Loose thresholds, so antialiased edges of the red grid numbers still count as red.
bool IsRed(QColor colour) {
    return colour.red() > 150 && colour.green() < 110 && colour.blue() < 110;
}

// Returns the first row with that name. The "<absent>" sentinel lets a test assert that a row is
// missing and prints readably on failure.
std::string Value(const std::vector<ScanParameterRow>& rows, const std::string& name) {
    for (const ScanParameterRow& row : rows) {
        if (row.m_name == name) {
            return row.m_value;
        }
    }
    return "<absent>";
}

class ScanDataDescriptionDialogTest : public testing::ProjectWindowsFixture {
protected:
    // Each test starts with a project window open, so the tree, the scan-data list and the
    // document exist before any node is added.
    ScanDataDescriptionDialogTest() { OpenProject(); }
    // Clears the installed dialog maker, so the Install() call in the seam test does not carry
    // into later tests.
    ~ScanDataDescriptionDialogTest() override { CDlgScanDataDescription::InstallMaker({}); }

    CViewTreeWidget& Tree() { return *m_project->GetProjectPane()->GetTree(); }
    CViewList& List() { return *m_project->GetProjectPane()->GetList(); }
    TfrmMainApp& Project() { return *m_projects.FindProjectById(m_project->GetProjectId()); }
    ScriptedPrompt& Prompt() { return m_sandbox.Prompt(); }
    // Without a parent the node goes under the tree's root. kLast appends it after its siblings.
    QNodeMediator& AddNode(uint16_t kind, QNodeMediator* parent = nullptr) {
        CTreeItem* item =
            parent != nullptr ? Tree().GetRecords().FindByMediator(parent) : Tree().GetRootItem();
        QNodeMediator* mediator = Project().GetOpenProject()->AddNode(item, CViewTree::kLast, kind);
        // A null result is reported with the kind, so the failing node type shows in the output.
        EXPECT_NE(mediator, nullptr) << kind;
        return *mediator;
    }
    // Shows the node's scans in the scan-data list.
    void ListScans(QNodeMediator& node) {
        // The tree selection picks which node the list belongs to, and FillScanDataList then adds
        // that node's rows. The tests rely on these rows to check which description Apply updates.
        Tree().SelectTreeNode(Tree().GetRecords().FindByMediator(&node));
        node.FillScanDataList(node.GetKind());
        testing::FlushEvents();
    }
    // Adds a spatial scan node holding exactly the one given scan.
    QNodeMediator& SpatialNode(QSpatialScanAddition addition) {
        QNodeMediator& node = AddNode(kTypeSpatialScanNode);
        EXPECT_TRUE(node.AddSpatialScanData(std::move(addition), false, false));
        return node;
    }
    // The dialog has no parent. It is shown and events are flushed so its layout and first paint
    // are done before tests read geometry or pixels.
    std::unique_ptr<CScanDataDescriptionDialog> Open(QNodeMediator& node, int32_t scanId,
                                                     int32_t source = 0) {
        auto dialog = std::make_unique<CScanDataDescriptionDialog>(node, scanId, source, nullptr);
        dialog->show();
        testing::FlushEvents();
        return dialog;
    }
    // A mouse move over the dialog, painted.
    static void MoveMouse(QWidget& dialog, QPoint point) {
        // Sends the move and then grabs the dialog, so the hover label is updated and painted
        // before the test reads it.
        testing::SendMouse(dialog, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
        testing::Grab(dialog);
    }
    // Pending events run first, so any change they would flag lands before the flag is cleared
    // rather than after.
    void ClearModified() {
        testing::FlushEvents();
        m_project->GetDocument().SetModifiedFlag(false);
    }
    bool IsModified() {
        // Flushing first lets queued updates reach the document before the flag is read.
        testing::FlushEvents();
        return m_project->GetDocument().IsModified();
    }
    // The dialog's pixel at the grid's cell (row, column), `dx`, `dy` into it.
    static QColor CellPixel(const QImage& grab, const CScanDataDescriptionDialog& dialog, int row, int column,
                            int dx = 4, int dy = 4) {
        // The defaults of 4 pixels land mid-cell in the 8-pixel cells, away from the borders. A dx
        // of 0 hits the cell's left border instead.
        const QRect cell = dialog.GetGrid().GetCell(row, column).m_rect;
        return testing::PixelAt(grab, cell.left() + dx, cell.top() + dy);
    }
};

// --- The scan shown ---

TEST_F(ScanDataDescriptionDialogTest, TheScanShownFollowsTheNodeKindAndTheSourceIndex) {
    // Two scans under one spectral node. The dialog must show scan 2 by its id, not the first one
    // added.
    QNodeMediator& spectral = AddNode(kTypeSpectralScanNode);
    ASSERT_TRUE(spectral.AddSpectralScanData(Spectrum(1, "first spectrum"), false, false));
    ASSERT_TRUE(spectral.AddSpectralScanData(Spectrum(2, "second spectrum"), false, false));
    QNodeMediator& spatial = SpatialNode(Grid(4, 3, 3, {0, 4}, "a map"));
    QNodeMediator& compareSpectral = AddNode(kTypeSpectralComparisonNode);
    ASSERT_TRUE(compareSpectral.SetComparedScan(true, SpectralCopy(7, "spectral reference")));
    ASSERT_TRUE(compareSpectral.SetComparedScan(false, SpectralCopy(8, "spectral test")));
    QNodeMediator& compareSpatial = AddNode(kTypeSpatialComparisonNode);
    ASSERT_TRUE(compareSpatial.SetComparedScan(true, SpatialCopy(5, "spatial reference")));
    ASSERT_TRUE(compareSpatial.SetComparedScan(false, SpatialCopy(6, "spatial test")));
    QNodeMediator& composite = AddNode(kTypeSpectralSpatialUserCompositeNode);
    QNodeMediator& note = AddNode(kTypeNoteNode);
    QNodeMediator& blindSpot = AddNode(kTypeBlindSpotReductionNode);
    ASSERT_TRUE(blindSpot.SetComparedScan(true, SpatialCopy(1, "lower pass")));
    ASSERT_TRUE(blindSpot.SetComparedScan(false, SpatialCopy(2, "upper pass")));
    QNodeMediator& overlay = AddNode(kTypeSpectralOverlayNode);
    ASSERT_TRUE(overlay.SetComparedScan(true, SpectralCopy(3, "overlay reference")));
    // A spectral/spatial scan of one cell, and a user composite linked to it.
    QNodeMediator& spectralSpatial = AddNode(kTypeSpectralSpatialScanNode);
    // A spectral/spatial scan with one cell, recorded under scan id 12.
    QCellAddition cell;
    cell.m_CellIndex = 1;
    cell.m_CellCount = 1;
    cell.m_Record = Record(12, 2, 2, "cell spectra");
    cell.m_CellWord1 = 1;
    cell.m_CellWord2 = 1;
    cell.m_HasValues = true;
    cell.m_Values = {400, 500};
    ASSERT_TRUE(spectralSpatial.AddSpectralSpatialScanData(std::move(cell), false));
    QNodeMediator& linked = AddNode(kTypeSpectralSpatialUserCompositeNode, &spectralSpatial);
    // Links the composite to scan 12 of its parent. The case table expects it to show that scan's
    // user text.
    linked.SetLinkedScanID(12);

    // Each case opens a dialog for one node, scan id and source. `user` is the text expected in
    // the User row and the description box.
    struct Case {
        QNodeMediator* node;
        int32_t scanId;
        int32_t source;
        const char* user; // nullptr: no scan
    };
    // For the two-scan nodes the source index, not the scan id, selects the scan: 1 the reference,
    // 0 the test. The overlay node has only a reference, so its source 0 shows no scan.
    const Case cases[] = {
        {&spectral, 2, 0, "second spectrum"},
        {&spatial, 4, 0, "a map"},
        // The list's rows name the sources: 1 the reference, 0 the test.
        {&compareSpectral, 1, 1, "spectral reference"},
        {&compareSpectral, 0, 0, "spectral test"},
        {&compareSpatial, 1, 1, "spatial reference"},
        {&compareSpatial, 0, 0, "spatial test"},
        {&blindSpot, 1, 1, "lower pass"},
        {&blindSpot, 0, 0, "upper pass"},
        {&overlay, 1, 1, "overlay reference"},
        {&overlay, 0, 0, nullptr},
        {&spectralSpatial, 12, 0, "cell spectra"},
        {&linked, 12, 0, "cell spectra"},
        // A user composite linked to nothing, and a kind without scans.
        {&composite, 3, 0, nullptr},
        {&note, 9, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.node->GetKind() << " source " << c.source);
        auto dialog = Open(*c.node, c.scanId, c.source);
        // The title carries the requested id even when the node has no such scan. For example, the
        // note case reads "..., Scan ID: 9".
        EXPECT_EQ(dialog->windowTitle().toStdString(),
                  "Scan Data Description --- Node: " + c.node->GetName() +
                      FormatC(",   Scan ID: %d", c.scanId));
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The convert command exists but stays hidden for every kind of node.
        EXPECT_TRUE(dialog->GetControl(CScanDataDescriptionDialog::kConvertButton)->isHidden());
        // Without a scan, the parameter rows, the list and the grid are all left empty.
        if (c.user == nullptr) {
            EXPECT_FALSE(dialog->HasScan());
            EXPECT_TRUE(dialog->GetParameterRows().empty());
            EXPECT_EQ(dialog->GetParameterList()->topLevelItemCount(), 0);
            EXPECT_TRUE(dialog->GetGrid().GetRect().isEmpty());
            continue;
        }
        EXPECT_TRUE(dialog->HasScan());
        EXPECT_EQ(Value(dialog->GetParameterRows(), "User"), c.user);
        // The description box is filled from the scan's user text when the dialog opens.
        EXPECT_EQ(dialog->GetDescriptionEdit()->toPlainText().toStdString(), c.user);
    }
}

// --- The grid ---

TEST_F(ScanDataDescriptionDialogTest, TheGridCountsItsCellsShadesEveryFifthBandAndNumbersIt) {
    // 37 measured cells of 10 x 12, every third one.
    QNodeMediator& node = SpatialNode(Grid(1, 10, 12, FirstCells(37, 3), "counted"));
    auto dialog = Open(node, 1);
    const ScanDescriptionGrid& grid = dialog->GetGrid();
    // The grid's top-left is at (27, 75) with 8-pixel cells. Twelve columns give 96 pixels and ten
    // rows give 80.
    EXPECT_EQ(grid.GetRect(), QRect(27, 75, 12 * 8, 10 * 8));
    // The counts cover the whole pattern: 37 cells measured, and 120 - 37 = 83 cells off.
    EXPECT_EQ(FormatC(CScanDataDescriptionDialog::kProbesFormat, grid.GetProbesOn(), grid.GetProbesOff()),
              "Probes On:  37;     Probes Off:  83");

    const QImage grab = testing::Grab(*dialog);
    const QColor white(Qt::white);
    const QColor band = ColorRefToQColor(ScanDescriptionGrid::kBandColour);
    // Checks every cell. ASSERT stops at the first wrong colour instead of reporting all 120
    // cells.
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 12; ++column) {
            // Mirrors FirstCells(37, 3): multiples of 3 up to 108, so 111 is the first multiple
            // left unmeasured.
            const bool measured = (row * 12 + column) % 3 == 0 && row * 12 + column < 111;
            // Every fifth row and column is shaded: rows 0 and 5, and columns 0, 5 and 10.
            const bool banded = row % 5 == 0 || column % 5 == 0;
            const QColor under = banded ? band : white;
            // A measured cell is the translucent measured colour laid over whatever lies beneath,
            // band or white.
            const QColor expected = measured ? Blend(under, ScanDescriptionGrid::kMeasuredArgb) : under;
            ASSERT_TRUE(Near(CellPixel(grab, *dialog, row, column), expected)) << row << ", " << column;
            // The dialog's own mark for each cell matches the painted one.
            EXPECT_EQ(dialog->IsOverlayCellMarked(row, column), measured);
        }
    }
    // The cell borders and the frame.
    EXPECT_TRUE(
        Near(CellPixel(grab, *dialog, 3, 3, 0, 4), ColorRefToQColor(ScanDescriptionGrid::kBorderColour)));
    // x = 27 is the grid's left edge, and y = 80 falls within the first row, so this pixel is the
    // frame.
    EXPECT_TRUE(Near(testing::PixelAt(grab, 27, 80), ColorRefToQColor(ScanDescriptionGrid::kFrameColour)));

    // Red numbers above columns 0, 5 and 10 and left of rows 0 and 5, none above column 2.
    auto redIn = [&grab](QRect box) {
        // Scans the box inclusively and returns true at the first red pixel.
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (IsRed(testing::PixelAt(grab, x, y))) {
                    return true;
                }
            }
        }
        return false;
    };
    // Column numbers sit at x = 27 + column * 8. They appear in a box 18 pixels above the grid (y
    // 57) and another 6 pixels below its bottom (75 + 80 + 6 = 161).
    for (int column : {0, 5, 10}) {
        const int x = 27 + column * 8;
        EXPECT_TRUE(redIn(QRect(x, 75 - 18, 14, 16))) << column;
        EXPECT_TRUE(redIn(QRect(x, 75 + 80 + 6, 14, 16))) << column;
    }
    // Column 2's strip is 8 pixels wide, so it cannot pick up the digits of column 0 beside it.
    EXPECT_FALSE(redIn(QRect(27 + 2 * 8, 75 - 18, 8, 16)));
    // Row numbers sit 20 pixels left of the grid (x 7) and 8 pixels right of its 96-pixel width (x
    // 131).
    for (int row : {0, 5}) {
        EXPECT_TRUE(redIn(QRect(27 - 20, 75 + row * 8, 14, 8))) << row;
        EXPECT_TRUE(redIn(QRect(27 + 96 + 8, 75 + row * 8, 14, 8))) << row;
    }
}

TEST_F(ScanDataDescriptionDialogTest, TheHoverLabelNamesTheCellInNumbersOrLetters) {
    // Only cell (2, 3) is measured, at index 2 * 42 + 3 = 87. Its label therefore takes the
    // measured background checked below.
    QNodeMediator& node = SpatialNode(Grid(1, 10, 42, {2 * 42 + 3}, "hover"));
    auto dialog = Open(node, 1);
    const QRect cell = dialog->GetGrid().GetCell(2, 3).m_rect;
    MoveMouse(*dialog, cell.center());
    // Numbers are zero-based and padded, as in " Row: 2 ,  Col: 3 ".
    EXPECT_EQ(dialog->GetHoverText(), " Row: 2 ,  Col: 3 ");
    // The label is 125 x 25. It starts 10 pixels right of the mouse and its top sits 12 pixels
    // above it.
    EXPECT_EQ(dialog->GetHoverRect(), QRect(cell.center().x() + 10, cell.center().y() - 12, 125, 25));
    const QImage grab = testing::Grab(*dialog);
    EXPECT_TRUE(
        Near(testing::PixelAt(grab, dialog->GetHoverRect().left() + 2, dialog->GetHoverRect().top() + 2),
             ColorRefToQColor(CScanDataDescriptionDialog::kMeasuredLabelBackground)));

    // Near the right edge the label goes left of the mouse; the first row moves it down.
    const QRect corner = dialog->GetGrid().GetCell(0, 41).m_rect;
    MoveMouse(*dialog, corner.center());
    // Here the label ends 10 pixels left of the mouse (-135 = -125 - 10). Its top moves from 12
    // above the mouse to 2 above it.
    EXPECT_EQ(dialog->GetHoverRect(), QRect(corner.center().x() - 135, corner.center().y() - 2, 125, 25));

    // Lettered columns count the rows from 1.
    QNodeMediator* preferences = node.GetPreferencesMediator();
    ASSERT_NE(preferences, nullptr);
    preferences->GetSpatialDisplayOptions()->SetUsesScannerLabels(true);
    MoveMouse(*dialog, cell.center());
    // With scanner labels the row becomes one-based (2 becomes 3), and the column comes from the
    // scanner context's label for index 3.
    EXPECT_EQ(dialog->GetHoverText(), " Row: 3 ,  Col: " + GetScannerContext().GetColumnLabel(3).m_text);
    // Turned back so the rest of the test sees numbered labels again.
    preferences->GetSpatialDisplayOptions()->SetUsesScannerLabels(false);

    // Leaving the grid hides it.
    MoveMouse(*dialog, QPoint(5, 5));
    EXPECT_EQ(dialog->GetHoverText(), "");
}

// The dialog's table holds at most 29 rows and 42 columns. Larger patterns are cut to it, yet the
// counts still cover every cell.
TEST_F(ScanDataDescriptionDialogTest, PatternsLargerThanTheTableShowItsPartAndCountTheWholePattern) {
    struct Case {
        uint16_t rows;
        uint16_t columns;
        int shownRows;
        int shownColumns;
    };
    // A 32 x 40 pattern shows 29 x 40 (rows cut). A 40 x 50 pattern shows 29 x 42 (both cut).
    for (const Case c : {Case{32, 40, 29, 40}, Case{40, 50, 29, 42}}) {
        const int cells = c.rows * c.columns;
        // Every cell measured but the last one.
        QNodeMediator& node = SpatialNode(Grid(1, c.rows, c.columns, FirstCells(cells - 1), "large"));
        auto dialog = Open(node, 1);
        EXPECT_EQ(dialog->GetGrid().GetRows(), c.shownRows);
        EXPECT_EQ(dialog->GetGrid().GetColumns(), c.shownColumns);
        EXPECT_EQ(dialog->GetGrid().GetProbesOn(), cells - 1);
        EXPECT_EQ(dialog->GetGrid().GetProbesOff(), 1);
        // Row 28 is the last shown row, and it is fully measured.
        EXPECT_TRUE(dialog->IsOverlayCellMarked(28, c.shownColumns - 1));
        // Row 29 is beyond the table, so nothing is marked there.
        EXPECT_FALSE(dialog->IsOverlayCellMarked(29, 0));
        // The image is 8 pixels per shown cell. For 29 x 42 that is 336 x 232, the size the
        // overlay tests below rely on.
        EXPECT_EQ(dialog->GetGridImage().size(), QSize(c.shownColumns * 8, c.shownRows * 8));
        // The hover label of the last shown cell, whatever lies beyond it.
        const QRect last = dialog->GetGrid().GetCell(c.shownRows - 1, c.shownColumns - 1).m_rect;
        MoveMouse(*dialog, last.center());
        // The %-2d padding gives, for example, " Row: 28,  Col: 41" for the second case.
        EXPECT_EQ(dialog->GetHoverText(),
                  FormatC(" Row: %-2d,  Col: %-2d", c.shownRows - 1, c.shownColumns - 1));
    }
}

// --- Parameters ---

TEST_F(ScanDataDescriptionDialogTest, TheParameterListShowsTheScanInTheCLocale) {
    QSpatialScanAddition addition = Grid(1, 3, 3, {0}, "engineer");
    // These tail values feed the front-end rows. A tail value of -10 is expected to read "10.0
    // dB" under Amplification Value, and a tail word of 20 to read "On;    20 dB" under the
    // pre-amplifier row.
    addition.m_Record.m_TailValue = -10.0F;
    addition.m_Record.m_TailBytes = {1, 0, 1, 0, 0, 0};
    addition.m_Record.m_TailWord = 20;
    addition.m_Record.m_PeakHold = 1;
    QNodeMediator& node = SpatialNode(addition);
    auto dialog = Open(node, 1);
    const std::vector<ScanParameterRow>& rows = dialog->GetParameterRows();
    std::vector<std::string> names(rows.size());
    std::transform(rows.begin(), rows.end(), names.begin(),
                   [](const ScanParameterRow& row) { return row.m_name; });
    // The full list, in display order, for a spatial scan. It has a Center Frequency row and no
    // Start or Stop Frequency.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "User", "Scan Date", "Scanner Module", "Orvilant and Firmware Version", "Analyzer",
                         "Center Frequency", "Bandwidth Resolution", "Reference Level", "Level Range",
                         "Peak Hold", "Compensated", "Internal Analyzer Pre-Amp", "Amplification Value",
                         "Analyzer Tracking Generation", "RF Input Coupling", "Scan Averaging"}));
    // Numbers and units are aligned to a fixed width. "150.0000" plus four blanks and "0.120000"
    // plus four blanks both put the unit at column 12.
    EXPECT_EQ(Value(rows, "Center Frequency"), "150.0000    MHz");
    EXPECT_EQ(Value(rows, "Bandwidth Resolution"), "0.120000    MHz");
    EXPECT_EQ(Value(rows, "Reference Level"), "50.00    dBuV");
    EXPECT_EQ(Value(rows, "Amplification Value"), "10.0  dB");
    EXPECT_EQ(Value(rows, "Internal Analyzer Pre-Amp"), "On;    20 dB");
    EXPECT_EQ(Value(rows, "Peak Hold"), "On");
    // The list shows the same rows, the first one in view.
    QTreeWidget& list = *dialog->GetParameterList();
    // The tree widget holds one item per parameter row, in the same order.
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(rows.size()));
    EXPECT_EQ(list.headerItem()->text(0).toStdString(), "Parameters");
    EXPECT_EQ(list.columnWidth(0), 165);
    EXPECT_EQ(list.columnWidth(1), 480);
    EXPECT_EQ(list.topLevelItem(11)->text(1).toStdString(), rows[11].m_value);
    // The list opens scrolled to its top.
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.font().family().toStdString(), "Arial");
}

TEST(ScanParameterTableTest, FrequencyRowsUnitsAndFrontEndsFollowTheScan) {
    CSpectralScanData scan;
    scan.m_StartFrequency = 30.5F;
    scan.m_StopFrequency = 1000.0F;
    scan.m_MinLevelShown = -20.5F;
    scan.m_MaxLevelShown = 42.25F;
    // Points, never commas, whatever the user's locale.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // "de_DE.UTF-8" writes decimals with a comma under printf-style formatting. The rows must
    // still come out with points.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        const std::vector<ScanParameterRow> spectral =
            BuildScanParameterRows(scan, kTypeSpectralScanNode, false, 1);
        // "30.5000" takes five blanks and "1000.0000" takes three, so both units start at column
        // 12.
        EXPECT_EQ(Value(spectral, "Start Frequency"), "30.5000     MHz") << locale;
        EXPECT_EQ(Value(spectral, "Stop Frequency"), "1000.0000   MHz") << locale;
        // A spectral scan has no Center Frequency row.
        EXPECT_EQ(Value(spectral, "Center Frequency"), "<absent>");
    }
    // Restores the process locale, so later tests format in it as before.
    std::setlocale(LC_ALL, previous.c_str());

    struct Unit {
        bool compensated;
        uint32_t code;
        const char* text;
    };
    // A compensated scan is shown in dBuA/m whatever the code is. Otherwise code 1 gives dBuV and
    // code 2 gives dBm.
    for (const Unit unit : {Unit{true, 1, "dBuA/m"}, Unit{false, 1, "dBuV"}, Unit{false, 2, "dBm"}}) {
        const std::vector<ScanParameterRow> rows =
            BuildScanParameterRows(scan, kTypeSpectralScanNode, unit.compensated, unit.code);
        // The prefix comes from the minimum and maximum levels shown, -20.5 and 42.25.
        EXPECT_EQ(Value(rows, "Level Range"), std::string("-20.50   to  42.25    ") + unit.text);
        EXPECT_EQ(Value(rows, "Compensated"), unit.compensated ? "On" : "Off");
    }

    // The scanner's front end: the tail's bytes read by it, unknown values as numbers, the
    // attenuation only with the external bypass on.
    scan.m_SettingsBytes = {1, 0};
    // The tail value is what appears as "Attenuator Value" when that row is present.
    scan.m_TailValue = 6.0F;
    struct FrontEnd {
        std::array<uint8_t, 6> tail;
        uint16_t word;
        std::vector<ScanParameterRow> rows;
    };
    // In the first case known tail values come out as words and the attenuator and bypass are off,
    // so no Attenuator Value row appears. In the second, unknown values are printed as numbers,
    // and turning the bypass on adds the Attenuator Value row.
    const FrontEnd frontEnds[] = {
        {{0, 0, 0, 2, 3, 0},
         250,
         {{"Internal Pre-Amp", "On --- High gain"},
          {"Noise Reduction", "On --- Level 3"},
          {"Noise Threshold", "250"},
          {"Internal Attenuator", "Off"},
          {"External RF Bypass", "Off"}}},
        {{0, 0, 0, 7, 9, 3},
         0,
         {{"Internal Pre-Amp", "7"},
          {"Noise Reduction", "9"},
          {"Noise Threshold", "0"},
          {"Internal Attenuator", "On"},
          {"External RF Bypass", "On"},
          {"Attenuator Value", "6.0   dB"}}},
    };
    for (const FrontEnd& frontEnd : frontEnds) {
        scan.m_TailBytes = frontEnd.tail;
        scan.m_TailWord = frontEnd.word;
        const std::vector<ScanParameterRow> rows =
            BuildScanParameterRows(scan, kTypeSpectralScanNode, false, 1);
        // Checked before subtracting, so the iterator below stays inside `rows`.
        ASSERT_GE(rows.size(), frontEnd.rows.size());
        // The front-end rows are the last ones, so only the tail of the list is compared.
        EXPECT_EQ(
            std::vector<ScanParameterRow>(rows.end() - static_cast<long>(frontEnd.rows.size()), rows.end()),
            frontEnd.rows);
    }
    // The analyser's front end: pre-amplifier without a gain, AC coupling.
    scan.m_SettingsBytes = {0, 1};
    scan.m_TailBytes = {1, 1, 0, 0, 0, 0};
    scan.m_TailWord = 0;
    const std::vector<ScanParameterRow> analyser =
        BuildScanParameterRows(scan, kTypeSpectralScanNode, false, 1);
    EXPECT_EQ(Value(analyser, "Internal Analyzer Pre-Amp"), "On");
    // The attenuator value appears here too, again from the tail value 6.
    EXPECT_EQ(Value(analyser, "Attenuator Value"), "6.0   dB");
    EXPECT_EQ(Value(analyser, "Analyzer Tracking Generation"), "On");
    EXPECT_EQ(Value(analyser, "RF Input Coupling"), "AC");
    EXPECT_EQ(Value(analyser, "Scan Averaging"), "On");
}

// --- Apply ---

TEST_F(ScanDataDescriptionDialogTest, ApplyStoresDescriptionAndPlacementUpdatesTheRowAndMarksTheProject) {
    QNodeMediator& node = SpatialNode(Grid(3, 5, 5, {0}, "old words"));
    // Listed first, so Apply has a row whose description it can update.
    ListScans(node);
    // A small red picture is encoded to PNG in memory and registered as overlay 77.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    ASSERT_TRUE(Project().AddPictureOverlayControl(reinterpret_cast<const uint8_t*>(png.constData()),
                                                   static_cast<uint32_t>(png.size()), 77, 4242, false));
    // The picture registration marks the project, so the flag is cleared before the dialog's own
    // changes are checked.
    ClearModified();
    auto dialog = Open(node, 3);
    auto* apply = dynamic_cast<QPushButton*>(dialog->GetControl(CScanDataDescriptionDialog::kApplyButton));
    // Apply starts disabled and is enabled by the first edit of the description.
    EXPECT_FALSE(apply->isEnabled());
    dialog->GetDescriptionEdit()->setPlainText(QStringLiteral("near the clock, 3.3 V"));
    EXPECT_TRUE(apply->isEnabled());

    // A picture placement comes back from the editor.
    COverlayPlacement placement;
    placement.m_overlayId = 77;
    placement.m_pictureLeft = 0.25F;
    placement.m_pictureTop = 0.5F;
    placement.m_pictureWidth = 0.125F;
    placement.m_pictureHeight = 0.0625F;
    placement.m_pictureQuarterTurns = -1;
    placement.m_opacity = 80;
    // This is how the editor's Apply hands a placement over. The dialog holds it, but the project
    // stays unmarked until the dialog's own Apply.
    dialog->WriteOverlayPlacement(placement, false);
    dialog->OnOverlayPlacementApplied();
    EXPECT_FALSE(IsModified());

    QTest::mouseClick(apply, Qt::LeftButton);
    // After storing, Apply is disabled again until the next change.
    EXPECT_FALSE(apply->isEnabled());
    CSpatialScanData& scan = *node.GetSpatialScanData(3);
    EXPECT_EQ(scan.m_UserText, "near the clock, 3.3 V");
    EXPECT_EQ(List().GetDescriptionById(3), "near the clock, 3.3 V");
    EXPECT_TRUE(IsModified());
    // The placement is written into the scan's area record. The four fractions go to
    // m_OtherValues, the opacity to m_OtherWord, and the turns to m_RotationCount.
    const CScanAreaRecord& area = scan.GetScanArea();
    EXPECT_EQ(area.m_OverlayId, 77U);
    EXPECT_EQ(area.m_Variant, COverlayControl::kPictureFile);
    EXPECT_EQ(area.m_OtherValues, (std::array<float, 4>{0.25F, 0.5F, 0.125F, 0.0625F}));
    EXPECT_EQ(area.m_OtherWord, 80U);
    EXPECT_EQ(area.m_RotationCount, -1);
    // The turn count is also kept in a byte. Read back as a signed byte it gives -1.
    EXPECT_EQ(static_cast<int8_t>(area.m_OtherBytes[2]), -1);

    // Cancel after Apply keeps it; a new dialog reads it back.
    dialog->GetDescriptionEdit()->setPlainText(QStringLiteral("never stored"));
    dialog->reject();
    EXPECT_EQ(scan.m_UserText, "near the clock, 3.3 V");
    // A fresh dialog reads both the description and the placement back from the scan.
    auto again = Open(node, 3);
    EXPECT_EQ(again->GetDescriptionEdit()->toPlainText().toStdString(), "near the clock, 3.3 V");
    EXPECT_EQ(again->GetPlacement().m_overlayId, 77U);
    EXPECT_EQ(again->GetPlacement().m_pictureQuarterTurns, -1);
    EXPECT_EQ(again->GetPlacement().m_opacity, 80);
}

TEST_F(ScanDataDescriptionDialogTest, ATwoScanNodeUpdatesTheRowOfItsSourceAndANodeWithoutAListKeepsTheText) {
    // The comparison node's scans are listed as rows 1 (reference) and 0 (test), so the row to
    // update follows the source.
    QNodeMediator& compare = AddNode(kTypeSpatialComparisonNode);
    ASSERT_TRUE(compare.SetComparedScan(true, SpatialCopy(5, "reference words")));
    ASSERT_TRUE(compare.SetComparedScan(false, SpatialCopy(6, "test words")));
    ListScans(compare);
    auto dialog = Open(compare, 1, 1);
    dialog->GetDescriptionEdit()->setPlainText(QStringLiteral("the board before the fix"));
    // Apply returns whether it stored. Only the source-1 scan, the reference, changes.
    ASSERT_TRUE(dialog->Apply());
    EXPECT_EQ(compare.GetComparedScan(true)->m_UserText, "the board before the fix");
    EXPECT_EQ(compare.GetComparedScan(false)->m_UserText, "test words");
    EXPECT_EQ(List().GetDescriptionById(1), "the board before the fix");
    EXPECT_EQ(List().GetDescriptionById(0), "test words");

    // The list shows another node: the dialog opens with the scan's own text and stores it anyway.
    QNodeMediator& node = SpatialNode(Grid(2, 3, 3, {0}, "own words"));
    ClearModified();
    auto unlisted = Open(node, 2);
    EXPECT_EQ(unlisted->GetDescriptionEdit()->toPlainText().toStdString(), "own words");
    unlisted->GetDescriptionEdit()->setPlainText(QStringLiteral("typed words"));
    // OK stores even without a list row for the scan, and marks the project.
    unlisted->accept();
    EXPECT_EQ(unlisted->result(), QDialog::Accepted);
    EXPECT_EQ(node.GetSpatialScanData(2)->m_UserText, "typed words");
    EXPECT_TRUE(IsModified());
    // The listed comparison rows are left as they were.
    EXPECT_EQ(List().GetDescriptionById(1), "the board before the fix");
}

TEST_F(ScanDataDescriptionDialogTest, ADescriptionTooLongForTheFileIsRefusedWithABoxAndNothingStored) {
    QNodeMediator& node = SpatialNode(Grid(1, 3, 3, {0}, "short"));
    ListScans(node);
    ClearModified();
    auto dialog = Open(node, 1);
    COverlayPlacement placement;
    placement.m_overlayId = 12;
    // A placement is pending as well, so the test can check that a refused OK drops it too.
    dialog->WriteOverlayPlacement(placement, false);
    // Numbers typed are only text: nothing here is parsed.
    dialog->GetDescriptionEdit()->setPlainText(QString(65536, QLatin1Char('7')));
    dialog->accept();
    // The refusal shows exactly one box, with the dialog's too-long text.
    EXPECT_EQ(Prompt().Texts(),
              std::vector<std::string>{CScanDataDescriptionDialog::kDescriptionTooLongText});
    // The dialog stays open, with Apply still enabled, so the user can shorten the text.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->GetControl(CScanDataDescriptionDialog::kApplyButton)->isEnabled());
    EXPECT_EQ(node.GetSpatialScanData(1)->m_UserText, "short");
    // The pending placement is not written either.
    EXPECT_EQ(node.GetSpatialScanData(1)->GetScanArea().m_OverlayId, 0U);
    EXPECT_FALSE(IsModified());
    // The longest text the file keeps is stored.
    dialog->GetDescriptionEdit()->setPlainText(QString(65535, QLatin1Char('7')));
    EXPECT_TRUE(dialog->Apply());
    EXPECT_EQ(node.GetSpatialScanData(1)->m_UserText.size(), 65535U);
}

// --- Overlays ---

// The file the user picks in the editor's import dialog.
class NamedImportFile : public COverlayImportFileChooser {
public:
    // Hands back the set path whatever the request asks for, as if the user had picked that file.
    std::optional<std::string> ChooseOpenFile(const COverlayImportFileRequest& /*request*/,
                                              QWidget* /*parent*/) override {
        return path;
    }
    std::string path;
};

class ScanDataDescriptionOverlayTest : public ScanDataDescriptionDialogTest {
public:
    // The chooser is swapped in for the test's lifetime and the previous one is kept.
    ScanDataDescriptionOverlayTest() { m_previousChooser = COverlayImportFileChooser::Install(m_chooser); }
    // Puts the previous chooser back, so later tests do not get this one.
    ~ScanDataDescriptionOverlayTest() override { COverlayImportFileChooser::Install(m_previousChooser); }

protected:
    // A full 29 x 42 scan with a diagonal of measured cells.
    QNodeMediator& FullGridNode() {
        // The cells (r, r) for rows 0 to 28, so row 4 has column 4 measured and column 5 not.
        std::set<int> diagonal;
        for (int row = 0; row < 29; ++row) {
            diagonal.insert(row * 42 + row);
        }
        // 29 x 42 exactly fills the table, so the shown grid is the whole 336 x 232 image.
        return SpatialNode(Grid(1, 29, 42, diagonal, "board"));
    }
    // The editor the dialog's "Overlay Editor" button opens, shown and laid out.
    static COverlayView& OpenEditor(CScanDataDescriptionDialog& dialog) {
        // Opens the editor by its button, as a user would, rather than calling the dialog
        // directly.
        QTest::mouseClick(
            dynamic_cast<QPushButton*>(dialog.GetControl(CScanDataDescriptionDialog::kOverlayEditorButton)),
            Qt::LeftButton);
        testing::FlushEvents();
        EXPECT_NE(dialog.GetOverlayFrame(), nullptr);
        COverlayView& editor = *dialog.GetOverlayFrame()->GetOverlayView();
        // Waits until the editor has a positive scale, since its picture and area geometry are
        // only meaningful then.
        EXPECT_TRUE(
            testing::ProcessEventsUntil([&] { return editor.IsInitialised() && editor.GetScale() > 0.0F; }));
        testing::Grab(editor);
        return editor;
    }
    // Drags the selected overlay by `by` pixels of the editor with the left button, in steps, and lets
    // the editor paint the move.
    static void Drag(COverlayView& editor, QPoint by) {
        // Starts at the selected overlay's picture, so the press grabs it.
        const QPoint start = editor.GetPictureRect().center();
        QTest::mousePress(&editor, Qt::LeftButton, Qt::NoModifier, start);
        // Moves in four steps with the left button held. Each step is a rounded-down share of
        // `by`: for by = (17, 7) the first step lands at (4, 1). The release lands exactly on
        // start + by.
        for (int step = 1; step <= 4; ++step) {
            testing::SendMouse(editor, QEvent::MouseMove, start + by * step / 4, Qt::NoButton,
                               Qt::LeftButton);
            testing::Grab(editor);
        }
        QTest::mouseRelease(&editor, Qt::LeftButton, Qt::NoModifier, start + by);
        testing::Grab(editor);
    }
    // The grid as the dialog shows it on its face.
    static QImage ShownGrid(CScanDataDescriptionDialog& dialog) {
        // Crops the dialog's grab to the grid's rectangle.
        return testing::Grab(dialog).copy(dialog.GetGrid().GetRect());
    }

    std::shared_ptr<NamedImportFile> m_chooser = std::make_shared<NamedImportFile>();
    std::shared_ptr<COverlayImportFileChooser> m_previousChooser;

    // Where the placement puts the drawing on the grid image: the extent's share of the 2992 x 2395
    // drawing units the 42 x 29 grid spans.
    static QRect PlacedRect(const COverlayPlacement& placement) {
        // The extent's corners may come in either order, so absolute differences are taken in 64
        // bits.
        const int64_t width = std::llabs(static_cast<int64_t>(placement.m_extentX2) - placement.m_extentX1);
        const int64_t height = std::llabs(static_cast<int64_t>(placement.m_extentY2) - placement.m_extentY1);
        // The origin is a fraction of the 336 x 232 image. The size is the extent scaled by 40/42
        // or 32/29 and then taken as a share of 2992 or 2395. For example, 2992 units wide give
        // 2849, then 319 pixels. Each division truncates.
        return {static_cast<int>(std::lround(placement.m_originX * 336.0)),
                static_cast<int>(std::lround(placement.m_originY * 232.0)),
                static_cast<int>(336 * (width * 40 / 42) / 2992),
                static_cast<int>(232 * (height * 32 / 29) / 2395)};
    }
    // Pixels outside `placed` in none of the grid's own colours.
    static int StrayPixels(const QImage& grid, const QRect& placed) {
        // The only colours the grid paints: white, band, both of these under the measured fill,
        // border and frame.
        const std::vector<QColor> gridColours = {
            QColor(Qt::white),
            ColorRefToQColor(ScanDescriptionGrid::kBandColour),
            Blend(Qt::white, ScanDescriptionGrid::kMeasuredArgb),
            Blend(ColorRefToQColor(ScanDescriptionGrid::kBandColour), ScanDescriptionGrid::kMeasuredArgb),
            ColorRefToQColor(ScanDescriptionGrid::kBorderColour),
            ColorRefToQColor(ScanDescriptionGrid::kFrameColour)};
        int stray = 0;
        for (int y = 0; y < grid.height(); ++y) {
            for (int x = 0; x < grid.width(); ++x) {
                const QColor colour = grid.pixelColor(x, y);
                // Pixels inside the placed rectangle are skipped, since the drawing may use any
                // colour there.
                if (!placed.contains(x, y) &&
                    std::none_of(gridColours.begin(), gridColours.end(),
                                 [&](const QColor& expected) { return Near(colour, expected); })) {
                    ++stray;
                }
            }
        }
        return stray;
    }
    // Counts pixels with lightness below 60 within the rectangle, edges included.
    static int DarkPixels(const QImage& grid, const QRect& placed) {
        int dark = 0;
        for (int y = placed.top(); y <= placed.bottom(); ++y) {
            for (int x = placed.left(); x <= placed.right(); ++x) {
                dark += grid.pixelColor(x, y).lightness() < 60 ? 1 : 0;
            }
        }
        return dark;
    }
    // The placed rectangle framed, the drawing dark inside the frame, and outside it only the grid's
    // own colours.
    static void ExpectDrawingInside(const QImage& grid, const QRect& placed) {
        // The whole top edge and the whole left edge must be dark, which is the placement frame.
        EXPECT_EQ(DarkPixels(grid, QRect(placed.topLeft(), QSize(placed.width(), 1))), placed.width());
        EXPECT_EQ(DarkPixels(grid, QRect(placed.topLeft(), QSize(1, placed.height()))), placed.height());
        // More than 40 dark pixels inside the frame shows that the drawing itself was painted.
        EXPECT_GT(DarkPixels(grid, placed.adjusted(1, 1, -1, -1)), 40);
        EXPECT_EQ(StrayPixels(grid, placed), 0);
    }
    // The share of the dark pixels inside `after`'s frame that lie within a pixel of a dark pixel of
    // `before` turned a quarter clockwise (the dialog's cells are as wide as they are high to a pixel in
    // 300, so a turned drawing keeps its shape).
    static double TurnedMatch(const QImage& before, const QImage& after) {
        // Both images lose their 1-pixel frame. rotate(90) in Qt's y-down coordinates turns
        // `before` clockwise.
        const QImage turned =
            before.copy(before.rect().adjusted(1, 1, -1, -1)).transformed(QTransform().rotate(90));
        const QImage inner = after.copy(after.rect().adjusted(1, 1, -1, -1));
        int dark = 0;
        int matched = 0;
        for (int y = 0; y < inner.height(); ++y) {
            for (int x = 0; x < inner.width(); ++x) {
                if (inner.pixelColor(x, y).lightness() >= 60) {
                    continue;
                }
                ++dark;
                bool near = false;
                // The 3 x 3 neighbourhood is clipped to the turned image, and the search stops at
                // the first dark pixel found.
                for (int v = std::max(0, y - 1); v <= std::min(turned.height() - 1, y + 1) && !near; ++v) {
                    for (int u = std::max(0, x - 1); u <= std::min(turned.width() - 1, x + 1) && !near; ++u) {
                        near = turned.pixelColor(u, v).lightness() < 60;
                    }
                }
                matched += near ? 1 : 0;
            }
        }
        // With no dark pixels the share is 0, so an empty drawing fails the > 0.95 check.
        return dark == 0 ? 0.0 : static_cast<double>(matched) / dark;
    }
};

// A board of gerbv's examples and a plot of hp2xx's test files, as Debian installs them, imported in
// the editor the dialog opens, dragged with the mouse and applied; then turned a quarter clockwise and
// applied with OK. The dialog shows each placement as the editor hands it over, and its own Apply
// stores the last one with the scan.
TEST_F(ScanDataDescriptionOverlayTest, RealBoardDrawingsPlacedInTheEditorLandInsideTheirPlacement) {
    struct Case {
        const char* path;
        int32_t type;
        // Where the drawing is dragged to, as fractions of the editor's grid.
        float x;
        float y;
    };
    // One Gerber board and one HPGL plot, each dragged to a different fraction of the grid.
    const Case cases[] = {
        {"/usr/share/doc/gerbv/examples/dan/top.gbx", kDrawingFileGerber, 0.05F, 0.1F},
        {"/usr/share/doc/hp2xx/hp-tests/colors.hp", kDrawingFileHpgl, 0.2F, 0.15F},
    };
    QNodeMediator& node = FullGridNode();
    for (const Case& c : cases) {
        // GTEST_SKIP ends the whole test, so the cases after a missing file are skipped too.
        if (!std::filesystem::exists(c.path)) {
            GTEST_SKIP() << c.path << " is not installed (scripts/deps.sh --tests)";
        }
        SCOPED_TRACE(c.path);
        CSpatialScanData& scan = *node.GetSpatialScanData(1);
        // The overlay stored before this case: none for the first case, and the first case's
        // overlay for the second.
        const uint32_t storedBefore = scan.GetScanArea().m_OverlayId;
        auto dialog = Open(node, 1);
        auto* show =
            dynamic_cast<QCheckBox*>(dialog->GetControl(CScanDataDescriptionDialog::kShowOverlayCheck));
        auto* apply =
            dynamic_cast<QPushButton*>(dialog->GetControl(CScanDataDescriptionDialog::kApplyButton));
        // Unticked here, so the test can see the editor's Apply tick it again.
        show->setChecked(false);
        COverlayView& editor = OpenEditor(*dialog);
        // A guarded pointer becomes null when the frame is deleted, which is how its closing is
        // detected.
        QPointer<COverlayViewFrame> frame = dialog->GetOverlayFrame();

        // Imported through the editor's menu command, which selects it at the grid's top-left.
        m_chooser->path = c.path;
        // Import asks the installed chooser for the file and selects the new overlay.
        editor.OnCommand(OverlayCommand::kImport);
        testing::Grab(editor);
        const uint32_t id = editor.GetSelectedOverlayId();
        ASSERT_NE(id, 0U);
        ASSERT_EQ(Project().FindOverlayControl(id)->GetSourceKind(), COverlayControl::kPcbDrawing);
        const QRect grid = editor.GetAreaRect();
        // Dragging by a fraction of the editor's area rectangle should move the origin to that
        // fraction, within 0.01.
        Drag(editor, QPoint(static_cast<int>(std::lround(c.x * grid.width())),
                            static_cast<int>(std::lround(c.y * grid.height()))));
        const COverlayPlacement dragged = editor.GetPlacement();
        EXPECT_NEAR(dragged.m_originX, c.x, 0.01F);
        EXPECT_NEAR(dragged.m_originY, c.y, 0.01F);
        // Moves in the editor do not reach the dialog until the editor's Apply.
        EXPECT_FALSE(apply->isEnabled());
        QTest::mouseClick(editor.GetButton(COverlayView::kApplyId), Qt::LeftButton);
        testing::FlushEvents();

        // The dialog takes the placement, shows it (the box ticked again) and offers its own Apply.
        EXPECT_EQ(dialog->GetPlacement().m_overlayId, id);
        EXPECT_EQ(dialog->GetPlacement().m_originX, dragged.m_originX);
        EXPECT_EQ(dialog->GetPlacement().m_originY, dragged.m_originY);
        EXPECT_EQ(dialog->GetPlacement().m_opacity, COverlayView::kAppliedDrawingOpacity);
        EXPECT_TRUE(show->isChecked());
        EXPECT_TRUE(apply->isEnabled());
        const QRect placed = PlacedRect(dialog->GetPlacement());
        SCOPED_TRACE(::testing::Message()
                     << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height());
        // The placement must lie within the 336 x 232 grid, or the frame checks would read outside
        // the image.
        ASSERT_TRUE(QRect(0, 0, 336, 232).contains(placed));
        const QImage upright = ShownGrid(*dialog);
        ExpectDrawingInside(upright, placed);

        // Turned a quarter clockwise and applied with OK, which closes the editor.
        editor.OnCommand(OverlayCommand::kRotateClockwise);
        testing::Grab(editor);
        // Captured before OK, since OK closes the editor and deletes it.
        const COverlayPlacement turned = editor.GetPlacement();
        QTest::mouseClick(editor.GetButton(COverlayView::kOkId), Qt::LeftButton);
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return frame.isNull(); }));
        testing::FlushEvents();
        // A clockwise turn is stored as -1 quarter turns, and the extents are those the editor
        // reported.
        EXPECT_EQ(dialog->GetPlacement().m_drawingQuarterTurns, -1);
        EXPECT_EQ(
            std::vector<int32_t>({dialog->GetPlacement().m_extentX1, dialog->GetPlacement().m_extentY1,
                                  dialog->GetPlacement().m_extentX2, dialog->GetPlacement().m_extentY2}),
            std::vector<int32_t>(
                {turned.m_extentX1, turned.m_extentY1, turned.m_extentX2, turned.m_extentY2}));
        const QRect placedTurned = PlacedRect(dialog->GetPlacement());
        // The turn keeps the top-left and swaps width and height, within 2 pixels of rounding.
        EXPECT_EQ(placedTurned.topLeft(), placed.topLeft());
        EXPECT_NEAR(placedTurned.width(), placed.height(), 2);
        EXPECT_NEAR(placedTurned.height(), placed.width(), 2);
        ASSERT_TRUE(QRect(0, 0, 336, 232).contains(placedTurned));
        const QImage shown = ShownGrid(*dialog);
        ExpectDrawingInside(shown, placedTurned);
        // The board's own turn: mirrored or turned the other way it matches far less (0.75, 0.5).
        EXPECT_GT(TurnedMatch(upright.copy(placed), shown.copy(placedTurned)), 0.95);

        // Nothing is stored before the dialog's own Apply; then the scan keeps the placement and the
        // next dialog shows the same.
        EXPECT_EQ(scan.GetScanArea().m_OverlayId, storedBefore);
        ClearModified();
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_TRUE(IsModified());
        const CScanAreaRecord& area = scan.GetScanArea();
        EXPECT_EQ(area.m_OverlayId, id);
        EXPECT_EQ(area.m_Variant, COverlayControl::kPcbDrawing);
        EXPECT_EQ(area.m_RotationCount, -1);
        // The drag's origin is stored as the area's two values, and the turned extents as its
        // left, top, right and bottom.
        EXPECT_EQ(area.m_Values, (std::array<float, 2>{dragged.m_originX, dragged.m_originY}));
        EXPECT_EQ(std::vector<int32_t>({area.m_Left, area.m_Top, area.m_Right, area.m_Bottom}),
                  std::vector<int32_t>(
                      {turned.m_extentX1, turned.m_extentY1, turned.m_extentX2, turned.m_extentY2}));
        auto again = Open(node, 1);
        // A new dialog builds the same placement from the scan and paints the same pixels.
        EXPECT_EQ(again->GetPlacement(), dialog->GetPlacement());
        EXPECT_EQ(ShownGrid(*again), shown);

#ifdef ORV_SCREENSHOT_DIR
        // Only the Gerber case is saved, to the shared screenshot directory.
        if (c.type == kDrawingFileGerber) {
            QDir().mkpath(QStringLiteral(ORV_SCREENSHOT_DIR));
            testing::Grab(*again).save(
                QStringLiteral(ORV_SCREENSHOT_DIR "/scan_data_description_gerber.png"));
        }
#endif
    }
}

TEST_F(ScanDataDescriptionOverlayTest, APictureIsTurnedAndMirroredAsItsPlacementSays) {
    QNodeMediator& node = FullGridNode();
    auto dialog = Open(node, 1);
    // Left half red, right half blue.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The temporary painter ends at the statement's end, so the red half is finished before the
    // PNG is written.
    QPainter(&picture).fillRect(QRect(0, 0, 10, 10), Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ASSERT_TRUE(Project().AddPictureOverlayControl(reinterpret_cast<const uint8_t*>(png.constData()),
                                                   static_cast<uint32_t>(png.size()), 90, 5151, false));
    struct Case {
        int8_t turns;
        uint8_t mirrorHorizontal;
        uint8_t mirrorVertical;
        QColor top;
        QColor bottom;
        QColor left;
        QColor right;
    };
    const Case cases[] = {
        {0, 0, 0, Qt::red, Qt::red, Qt::red, Qt::blue},
        {0, 1, 0, Qt::blue, Qt::blue, Qt::blue, Qt::red},
        // A clockwise turn puts the left half on top; mirrored upside down it goes to the bottom.
        {1, 0, 0, Qt::red, Qt::blue, Qt::red, Qt::red},
        {1, 0, 1, Qt::blue, Qt::red, Qt::blue, Qt::blue},
        // -1 is three turns: the left half at the bottom.
        {-1, 0, 0, Qt::blue, Qt::red, Qt::blue, Qt::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int{c.turns} << " " << int{c.mirrorHorizontal} << int{c.mirrorVertical});
        // The picture covers the middle half of the grid in each direction.
        COverlayPlacement placement;
        placement.m_overlayId = 90;
        placement.m_pictureLeft = 0.25F;
        placement.m_pictureTop = 0.25F;
        placement.m_pictureWidth = 0.5F;
        placement.m_pictureHeight = 0.5F;
        placement.m_pictureQuarterTurns = c.turns;
        placement.m_mirrorHorizontal = c.mirrorHorizontal;
        placement.m_mirrorVertical = c.mirrorVertical;
        placement.m_opacity = 100;
        // As the editor's Apply hands it over.
        dialog->WriteOverlayPlacement(placement, false);
        dialog->GetOverlayOwnerTarget()->Post(CScanDataDescriptionDialog::kPlacementChangedMessage, 1);
        dialog->OnOverlayPlacementApplied();
        testing::FlushEvents();
        // In the 336 x 232 image the picture spans 0.25 to 0.75: x 84 to 252 and y 58 to 174.
        const QImage& grid = dialog->GetGridImage();
        // The picture covers (84, 58) to (252, 174) of the 336 x 232 grid.
        EXPECT_TRUE(Near(grid.pixelColor(130, 62), c.top));
        EXPECT_TRUE(Near(grid.pixelColor(130, 170), c.bottom));
        EXPECT_TRUE(Near(grid.pixelColor(88, 70), c.left));
        EXPECT_TRUE(Near(grid.pixelColor(248, 70), c.right));
        // Around it the grid.
        EXPECT_TRUE(Near(grid.pixelColor(76, 100), QColor(Qt::white)));
    }
}

TEST_F(ScanDataDescriptionOverlayTest, TheOverlayEditorWorksForTheDialogAndGoesWithIt) {
    QNodeMediator& node = FullGridNode();
    auto dialog = Open(node, 1);
    // Unticked first, because opening the editor ticks the box again.
    dynamic_cast<QCheckBox*>(dialog->GetControl(CScanDataDescriptionDialog::kShowOverlayCheck))
        ->setChecked(false);
    QTest::mouseClick(
        dynamic_cast<QPushButton*>(dialog->GetControl(CScanDataDescriptionDialog::kOverlayEditorButton)),
        Qt::LeftButton);
    testing::FlushEvents();
    QPointer<COverlayViewFrame> frame = dialog->GetOverlayFrame();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Overlay View");
    // Both the frame and its view report the dialog as owner, so their Apply and OK reach this
    // dialog.
    EXPECT_EQ(frame->GetOwner(), dialog.get());
    EXPECT_EQ(frame->GetOverlayView()->GetOwner(), dialog.get());
    EXPECT_TRUE(dynamic_cast<QCheckBox*>(dialog->GetControl(CScanDataDescriptionDialog::kShowOverlayCheck))
                    ->isChecked());
    // A second press brings the same window up.
    dialog->OpenOverlayEditor();
    EXPECT_EQ(dialog->GetOverlayFrame(), frame.data());

    // The editor's grid marks the dialog's measured cells.
    EXPECT_TRUE(dialog->IsOverlayCellMarked(4, 4));
    EXPECT_FALSE(dialog->IsOverlayCellMarked(4, 5));

    // The select-picture notice selects the overlay in the editor.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    ASSERT_TRUE(Project().AddPictureOverlayControl(reinterpret_cast<const uint8_t*>(png.constData()),
                                                   static_cast<uint32_t>(png.size()), 31, 3131, false));
    // The message carries the overlay id, here 31, and the editor selects that overlay.
    dialog->Post(CScanDataDescriptionDialog::kSelectOverlayPictureMessage, 31);
    testing::FlushEvents();
    EXPECT_EQ(frame->GetOverlayView()->GetSelectedOverlayId(), 31U);

    // It goes when the dialog closes, and with the dialog.
    dialog->reject();
    testing::FlushEvents();
    EXPECT_TRUE(frame.isNull());
    dialog->OpenOverlayEditor();
    frame = dialog->GetOverlayFrame();
    ASSERT_FALSE(frame.isNull());
    dialog.reset();
    testing::FlushEvents();
    EXPECT_TRUE(frame.isNull());
}

// --- Convert ---

TEST_F(ScanDataDescriptionDialogTest, TheHiddenConvertCommandMakesTheScanTheNodesSettings) {
    // Cell 7 of the 4 x 6 grid is row 1, column 1, the cell checked with IsProbeOn(1, 1).
    QSpatialScanAddition addition = Grid(1, 4, 6, {0, 7, 23}, "source");
    addition.m_Record.m_CenterFrequency = 433.92F;
    addition.m_Record.m_ResolutionBandwidth = 0.03F;
    addition.m_Record.m_ReferenceLevel = 70.0F;
    addition.m_Record.m_PeakHold = 1;
    addition.m_Record.m_SettingsBytes = {0, 1};
    // The area's overlay id, two values and right edge are set, so the overlay options can be
    // checked after converting.
    addition.m_Record.m_Area.m_OverlayId = 66;
    addition.m_Record.m_Area.m_Values = {0.5F, 0.25F};
    addition.m_Record.m_Area.m_Right = 900;
    QNodeMediator& node = SpatialNode(addition);
    ClearModified();
    auto dialog = Open(node, 1);
    auto* convert =
        dynamic_cast<QPushButton*>(dialog->GetControl(CScanDataDescriptionDialog::kConvertButton));
    EXPECT_TRUE(convert->isHidden());
    // click() fires the command even though the button is not shown.
    convert->click();
    const QScanOptions& options = *node.GetScanOptions();
    EXPECT_FLOAT_EQ(options.GetCenterFrequency(), 433.92F);
    EXPECT_FLOAT_EQ(options.GetRBW(), 0.03F);
    EXPECT_FLOAT_EQ(options.GetReferenceLevel(), 70.0F);
    EXPECT_TRUE(options.IsPeakHold());
    EXPECT_TRUE(options.GetSetupSwitch1());
    EXPECT_TRUE(options.IsAveraging());
    // The scan's rows, columns and measured cells become the node's second probe pattern.
    const QProbeScanPattern& pattern = node.GetSecondProbePatternOptions()->GetPattern();
    EXPECT_EQ(pattern.GetRows(), 4);
    EXPECT_EQ(pattern.GetColumns(), 6);
    EXPECT_EQ(pattern.GetProbeOnCount(), 3U);
    EXPECT_TRUE(pattern.IsProbeOn(1, 1));
    // The area's first value lands in m_placementA and its right edge in m_placement.c.
    const QOverlayOptions& overlay = *node.GetOverlayOptions();
    EXPECT_EQ(overlay.m_overlayId, 66);
    EXPECT_FLOAT_EQ(overlay.m_placementA, 0.5F);
    EXPECT_EQ(overlay.m_placement.c, 900);
    EXPECT_TRUE(IsModified());

    // Without a scan the command does nothing.
    QNodeMediator& note = AddNode(kTypeNoteNode);
    ClearModified();
    auto empty = Open(note, 1);
    dynamic_cast<QPushButton*>(empty->GetControl(CScanDataDescriptionDialog::kConvertButton))->click();
    EXPECT_FALSE(IsModified());
}

// --- Opened through the seam ---

TEST_F(ScanDataDescriptionDialogTest, TheListAndTheViewsOpenItThroughTheInstalledMaker) {
    // Installs the real dialog as the maker that CDlgScanDataDescription::Run uses.
    CScanDataDescriptionDialog::Install();
    QNodeMediator& node = SpatialNode(Grid(1, 3, 3, {0}, "seam"));
    std::string title;
    // A zero-delay timer runs inside the modal loop that Run starts. It records the title and
    // rejects the dialog, so Run returns.
    QTimer::singleShot(0, [&title] {
        if (auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = shown->windowTitle().toStdString();
            shown->reject();
        }
    });
    // A rejected dialog makes Run return false.
    EXPECT_FALSE(CDlgScanDataDescription::Run(node, 1, 0, nullptr));
    EXPECT_EQ(title, "Scan Data Description --- Node: " + node.GetName() + ",   Scan ID: 1");
}

} // namespace
} // namespace orv

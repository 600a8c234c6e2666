/*
 * Supplies a fixture for the overlay editor's tests: a sandboxed app with a project, form view and
 * tree, and a recording TestOwner that the opened frame reports to. Tests add drawings or pictures
 * through the app, call Open to build the frame around m_owner, and then inspect the view, its
 * unit windows or the owner's recorded calls. Helpers build box outlines, PNG bytes and colour
 * comparisons, and map grid cells to pixels by the view's scale.
 */
#pragma once

// The overlay editor's test fixture: a project with a form view and a tree, an owner that records
// what the editor hands it, and small drawings and pictures.

#include "app/QtConversions.h"
#include "app/UiMessagePump.h"
#include "app/controls/CUsefulSplitterWnd.h"
#include "app/controls/ClipboardFormats.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/QOverlayOptions.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/drawing/DrawList.h"
#include "overlay/COverlayUnitView.h"
#include "overlay/COverlayUnitWnd.h"
#include "overlay/COverlayUtility.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "overlay/COverlayViewOwner.h"
#include "overlay/OverlayMessages.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/workspace/TfrmProjectView.h"
#include "tests/app/support/ProjectWindowSupport.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/core/support/DrawingFixtures.h"
#include "tests/platform/support/TestName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orv::overlay_test {

using testing::ProjectSandbox;

using testing::TestName;

// The program's main window is a widget; the editor finds it through the project's main frame.
class WidgetMainFrame : public QWidget, public testing::TestMainFrame {};

// Answers the editor from its public fields and appends every call it receives, so a test can
// script the owner's state and then check what the editor sent back, in order.
class TestOwner : public COverlayViewOwner {
public:
    Kind GetOverlayOwnerKind() const override { return kind; }
    bool ReadOverlayPlacement(COverlayPlacement& out) override {
        // With no placement set, reading fails and the editor gets nothing.
        if (!placement) {
            return false;
        }
        out = *placement;
        return true;
    }
    // Every write is kept in call order; the drawing flag is not recorded.
    void WriteOverlayPlacement(const COverlayPlacement& written, bool /*drawing*/) override {
        writes.push_back(written);
    }
    void OnOverlayPlacementApplied() override { ++applied; }
    // The drawing's records are stored as bytes next to their opacity, so both vectors keep one
    // entry per call.
    void TakeOverlayDrawing(DrawList turned, int32_t opacity) override {
        drawings.push_back(fake::WrittenRecords(turned.Head()));
        opacities.push_back(opacity);
    }
    MessageTarget* GetOverlayOwnerTarget() override { return &target; }
    // A cell is marked only if its (row, column) pair is in the set.
    bool IsOverlayCellMarked(int32_t row, int32_t column) const override {
        return marked.count({row, column}) != 0;
    }

    Kind kind = Kind::DescriptionDialog;
    std::optional<COverlayPlacement> placement;
    std::set<std::pair<int32_t, int32_t>> marked;
    std::vector<COverlayPlacement> writes;
    int applied = 0;
    // The stored records of each drawing taken, and the opacity it came with.
    std::vector<std::vector<uint8_t>> drawings;
    std::vector<int32_t> opacities;
    test::RecordingTarget target{GetUiMessageThread()};
};

// Appends one point record of the given kind and sets its coordinates.
inline void Point(DrawList& list, int32_t kind, int32_t x, int32_t y) {
    auto* point = list.Append<DrawPoint_t>(kind);
    point->m_x = x;
    point->m_y = y;
}

// A box outline from (0, 0) to (width, height) in drawing units.
inline DrawList Box(int32_t width, int32_t height) {
    // Five points: a move and four lines, the last returning to (0, 0) to close the outline.
    DrawList list;
    Point(list, draw_kind::kMoveTo, 0, 0);
    Point(list, draw_kind::kLineTo, width, 0);
    Point(list, draw_kind::kLineTo, width, height);
    Point(list, draw_kind::kLineTo, 0, height);
    Point(list, draw_kind::kLineTo, 0, 0);
    return list;
}

// Encodes the image as PNG into an in-memory buffer and copies out its bytes.
inline std::vector<uint8_t> PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// Alpha is ignored. With the default tolerance of 3, (10, 20, 30) is near (12, 20, 33), but not
// near (14, 20, 30).
inline bool Near(QColor actual, QColor expected, int tolerance = 3) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// On failure the listener prints the actual colour's name beside the expectation.
MATCHER_P(IsColour, expected, "") {
    *result_listener << "is " << arg.name().toStdString();
    return Near(arg, expected);
}

class OverlayEditorTest : public testing::QtWidgetTest {
protected:
    // The project id and tree are registered before NewProject, and the main window is shown only
    // once the project exists.
    OverlayEditorTest() : m_sandbox(TestName()) {
        m_app = m_sandbox.MakeApp(m_main, GetUiMessageThread(), false);
        m_app->SetProjectId(1);
        m_app->RegisterProjectTree(1, &m_tree);
        EXPECT_TRUE(m_app->NewProject(1, &m_formView));
        m_main.resize(300, 200);
        m_main.show();
    }
    // QPointer goes null if the frame is already destroyed, so the delete is then of null; the
    // menu and drag runners are reset so that no test sees another test's runners.
    ~OverlayEditorTest() override {
        delete m_frame.data();
        COverlayUnitWnd::InstallMenuRunner({});
        InstallDragRunner({});
    }

    // The drawing's second number is 1000 + id and a picture's is 2000 + id, so id 3 gives 1003 or
    // 2003.
    void AddDrawing(uint32_t id, const DrawList& drawing) {
        ASSERT_TRUE(m_app->AddPcbOverlayControl(fake::WrittenRecords(drawing.Head()), id, 1000 + id, false));
    }
    void AddPicture(uint32_t id, const QImage& image) {
        const std::vector<uint8_t> bytes = PngBytes(image);
        ASSERT_TRUE(m_app->AddPictureOverlayControl(bytes.data(), static_cast<uint32_t>(bytes.size()), id,
                                                    2000 + id, false));
    }
    // The owner and modality are set before Create, and events are flushed so that the frame is
    // laid out before the test looks at it.
    void Open(bool modal = false) {
        m_frame = new COverlayViewFrame(m_app.get(), "Overlay View", 0);
        m_frame->SetOwner(&m_owner);
        m_frame->SetModal(modal);
        m_frame->Create();
        testing::FlushEvents();
    }
    COverlayView& View() { return *m_frame->GetOverlayView(); }
    COverlayUnitView& Units() { return *m_frame->GetUnitView(); }
    // The view as painted now, and a pixel of it by grid cell (row, column) and offset inside it.
    QImage Painted() { return testing::Grab(View()); }
    // Cells are scale pixels wide and truncated to whole pixels. At scale 2.5, row 3 and column 4
    // give topLeft + (10, 7), since 7.5 truncates to 7.
    QPoint CellPoint(int32_t row, int32_t column, int dx = 0, int dy = 0) {
        const float scale = View().GetScale();
        return View().GetAreaRect().topLeft() +
               QPoint(static_cast<int>(column * scale) + dx, static_cast<int>(row * scale) + dy);
    }
    // The ids follow the project's own control order.
    std::vector<uint32_t> ProjectIds() {
        std::vector<uint32_t> ids;
        for (const auto& control : m_app->GetOverlayControls().GetControls()) {
            ids.push_back(control->GetOverlayId());
        }
        return ids;
    }
    // The ids follow the unit view's order, for comparison with ProjectIds.
    std::vector<uint32_t> UnitIds() {
        std::vector<uint32_t> ids;
        for (const COverlayUnitWnd* unit : Units().GetUnits()) {
            ids.push_back(unit->GetOverlayId());
        }
        return ids;
    }

    // The sandbox is declared first so it exists when the constructor body calls MakeApp. Members
    // are destroyed in reverse order, so the owner goes before the app, and the app before the
    // tree, form view and main window it was given.
    ProjectSandbox m_sandbox;
    WidgetMainFrame m_main;
    testing::RecordingFormView m_formView{GetUiMessageThread()};
    CViewTreeWidget m_tree;
    std::unique_ptr<TfrmMainApp> m_app;
    TestOwner m_owner;
    QPointer<COverlayViewFrame> m_frame;
};

} // namespace orv::overlay_test

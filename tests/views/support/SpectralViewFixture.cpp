/*
 * Puts a spectral view into a test frame, linked to a recording pane, and opens it through a test
 * mediator. Builds Mirt and Zelt spectra for it. SpectralViewTest then finds the trace's spike
 * columns from a screenshot of the viewport, in viewport coordinates adjusted for the scroll bars.
 * It clicks each column with clicks set to place the delta marker, and checks the marked
 * amplitude. It does this once unzoomed and once after a drag that zooms the plot.
 */
#include "tests/views/support/SpectralViewFixture.h"

#include "app/QtConversions.h"
#include "scandata/display/CScanData.h"
#include "tests/views/support/TracePixels.h"
#include "views/spectral/CSpectralDrawPoint.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orv::test {

void RecordingLinkedPane::UpdateSelectedFrequencies() {
    ++markerUpdates;
    // The pane counts every update, even one that comes with no spectral view to copy the markers
    // from.
    if (spectral != nullptr) {
        spectral->GetSelectedFrequencies(markers);
    }
}

SpectralTestFrame::SpectralTestFrame(MessageThread& thread, const QFrameRequest& request,
                                     int* destroyedWindows, std::unique_ptr<CSpectralView> made)
    : FakeFrame(thread, request, destroyedWindows), view(std::move(made)), pane(thread) {
    // The frame is built with the factory's hook view, or with a plain view when no hook gave one.
    if (view == nullptr) {
        view = std::make_unique<CSpectralView>(thread);
    }
    // The pane reads the selected frequencies from this frame's own view.
    pane.spectral = view.get();
}

std::unique_ptr<QViewFrame> SpectralViewFactory::CreateFrame(const QFrameRequest& request) {
    auto frame = std::make_unique<SpectralTestFrame>(m_thread, request, &destroyedWindows,
                                                     makeView ? makeView(m_thread) : nullptr);
    CSpectralView& view = *frame->view;
    view.SetBorder(false);
    // A spectral/spatial kind given in the request wins over the mediator's kind.
    view.SetNodeKind(request.spectralSpatialKind != 0 ? request.spectralSpatialKind
                                                      : request.mediator->GetKind());
    view.SetFrame(frame.get());
    view.SetMediator(request.mediator);
    view.SetScanDataList(request.scanDataList);
    view.SetReady(true);
    // The frame is shown at a fixed 800 x 712 size, so pixel-based checks see the same plot each
    // run.
    view.resize(800, 712);
    view.show();
    view.OnInitialUpdate();
    spectralFrames.push_back(frame.get());
    return frame;
}

namespace {
QScanDataRecord Record(int32_t id, float start, float stop, uint8_t zelt) {
    QScanDataRecord record;
    record.m_ScanId = id;
    record.m_Texts = {"user", "analyser", "module A", "2026-12-10", "head", ""};
    record.m_StartFrequency = start;
    record.m_StopFrequency = stop;
    // Every record has 29 x 42 cells and fixed texts. The zelt argument picks the kind of points
    // the record claims.
    record.m_Rows = 29;
    record.m_Columns = 42;
    record.m_IsZeltData = zelt;
    return record;
}
} // namespace

QSpectralScanAddition MirtSpectrum(int32_t id, const std::vector<int16_t>& levels, float start, float stop) {
    QSpectralScanAddition addition;
    addition.m_Record = Record(id, start, stop, 0);
    addition.m_HasPoints = true;
    for (int16_t level : levels) {
        // Each level becomes one point, with the same fixed values after the level.
        addition.m_MirtPoints.push_back(QSpectralPoint{level, 3, 4});
    }
    return addition;
}

QSpectralScanAddition ZeltSpectrum(int32_t id, const std::vector<float>& levels, float start, float stop) {
    QSpectralScanAddition addition;
    addition.m_Record = Record(id, start, stop, 1);
    addition.m_HasPoints = true;
    for (float level : levels) {
        addition.m_ZeltPoints.push_back(CFloatSpectralPoint{level, 3, 4, 5, 6});
    }
    return addition;
}

std::vector<int16_t> SpikyLevels(size_t count) {
    std::vector<int16_t> levels(count, 0);
    // Every odd index is raised to 32760 and every even index stays 0. For example, a count of 5
    // gives 0, 32760, 0, 32760, 0. A count of 0 gives an empty vector.
    for (size_t i = 1; i < count; i += 2) {
        levels[i] = 32760;
    }
    return levels;
}

bool ColumnWithHiddenSpike(const CSpectralView& view, int& clientX, int32_t& spike) {
    const CSpectralDrawPoint* set = view.GetTrace();
    if (set == nullptr) {
        return false;
    }
    // The loop stops one point early, because each point is compared with the next one.
    for (int32_t j = 0; j + 1 < set->m_Count; ++j) {
        const auto k = static_cast<size_t>(j);
        // A point starts a column when it is the first point, or when the point before it has a
        // different x.
        const bool firstOfColumn = j == 0 || set->m_Positions[k - 1].x() != set->m_Positions[k].x();
        // The first column match wins: the column's first point is lower than the next point in
        // that column. For example, with x of 10, 10, 11 and amplitudes 0, 32760, 0, clientX
        // becomes 10 minus the scroll value and spike becomes 1.
        if (firstOfColumn && set->m_Positions[k + 1].x() == set->m_Positions[k].x() &&
            set->m_Amplitudes[k] < set->m_Amplitudes[k + 1]) {
            clientX = set->m_Positions[k].x() - view.horizontalScrollBar()->value();
            spike = j + 1;
            return true;
        }
    }
    return false;
}

SpectralViewTest::SpectralViewTest() : factory(thread), window(thread) {
    // The maker that was installed before is saved and is restored by the destructor.
    previousMaker = CFormViewSpectral::InstallMaker([](CSpectralView& /*view*/, QWidget* parent) {
        return std::make_unique<RecordingSpectralPanel>(parent);
    });
    preferences = std::make_unique<SpectralTestPreferences>();
    container.preferences = preferences.get();
}

SpectralViewTest::~SpectralViewTest() {
    // The node is released before its maker is put back.
    mediator.reset();
    CFormViewSpectral::InstallMaker(previousMaker);
}

TestMediator& SpectralViewTest::Open(uint16_t kind) {
    mediator = std::make_unique<TestMediator>(kind, "Board");
    mediator->Wire(&factory, &window, &tree, &list, &container);
    bool created = false;
    // The node opens its view through the wired factory. The messages it posted are then
    // delivered.
    mediator->OpenView(kind, created, true);
    Pump();
    return *mediator;
}

void SpectralViewTest::Pump() {
    // Pumping can post more messages, so the loop drains until nothing is pending.
    while (thread.GetPendingCount() > 0) {
        thread.Pump();
    }
}

RecordingSpectralPanel& SpectralViewTest::Panel() {
    return *static_cast<RecordingSpectralPanel*>(View().GetFormView());
}

namespace {

QRect ClientPlotRect(const CSpectralView& view) {
    // The plot's rectangle is given in scrolled coordinates. Subtracting both scroll values places
    // it in the viewport.
    return view.GetPlotRect().translated(-view.horizontalScrollBar()->value(),
                                         -view.verticalScrollBar()->value());
}

} // namespace

std::vector<int> SpectralViewTest::DrawnSpikeColumns() {
    Pump();
    CSpectralView& view = View();
    const QRect plot = ClientPlotRect(view);
    // The search area is inset by one pixel on each side and at the bottom, and the trace is
    // matched by its drawing colour.
    return orv::testing::FindTraceTops(
               view.viewport()->grab().toImage(),
               QRect(plot.left() + 1, plot.top(), plot.width() - 2, plot.height() - 1),
               ColorRefToQColor(CSpectralView::kTraceColour).rgb())
        .ColumnsAbove(2);
}

void SpectralViewTest::ExpectClicksOnTheDrawnSpikeMarkIt(const std::function<CScanData*()>& shown,
                                                         float level) {
    const std::vector<int> drawn = DrawnSpikeColumns();
    // Fewer than two drawn spikes would leave no span to drag across.
    ASSERT_GE(drawn.size(), 2U);
    EXPECT_EQ(ColumnsNotMarking(drawn, shown, level), std::vector<int>{}) << "unzoomed";
    // The drag starts 12 pixels before the first spike and ends 12 pixels past the last one, so
    // the zoomed range keeps every spike.
    DragAcrossPlot(drawn.front() - 12, drawn.back() + 12);
    ASSERT_NE(shown(), nullptr);
    ASSERT_EQ(shown()->m_SpectralZoomed, 1);
    const std::vector<int> zoomed = DrawnSpikeColumns();
    // After the zoom, more spike columns must be drawn than before, which shows the points spread
    // apart.
    ASSERT_GT(zoomed.size(), drawn.size());
    EXPECT_EQ(ColumnsNotMarking(zoomed, shown, level), std::vector<int>{}) << "zoomed";
}

std::vector<int> SpectralViewTest::ColumnsNotMarking(const std::vector<int>& columns,
                                                     const std::function<CScanData*()>& shown, float level) {
    CSpectralView& view = View();
    // Clicks set the delta marker here. Its active flag and amplitude are what each click is
    // checked against.
    view.SetClickSetsDelta(true);
    const int y = ClientPlotRect(view).center().y();
    std::vector<int> missed;
    for (int x : columns) {
        if (CScanData* data = shown()) {
            // The marker is cleared before each click, so a marker left by the previous column
            // cannot pass for this one.
            data->m_DeltaMarkerActive = 0;
            data->m_DeltaMarkerFrequency = -1.0F;
        }
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(x, y));
        Pump();
        const CScanData* data = shown();
        // A column counts as missed when no data is shown, when no marker is set, or when the
        // amplitude is not exactly level. An empty result means every column marked it.
        if (data == nullptr || data->m_DeltaMarkerActive != 1 || data->m_DeltaMarkerAmplitude != level) {
            missed.push_back(x);
        }
    }
    return missed;
}

void SpectralViewTest::DragAcrossPlot(int fromX, int toX) {
    QWidget* viewport = View().viewport();
    const int y = ClientPlotRect(View()).center().y();
    // The press comes after a move, with a midway move before the release, so the view gets a drag
    // rather than a single click.
    QTest::mouseMove(viewport, QPoint(fromX, y));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, y));
    QTest::mouseMove(viewport, QPoint((fromX + toX) / 2, y));
    QTest::mouseMove(viewport, QPoint(toX, y));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(toX, y));
    Pump();
}

} // namespace orv::test

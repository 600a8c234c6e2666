/*
 * Builds the frames that a spatial test mediator opens and gives them real views.
 * ViewTestFactory::CreateFrame picks the views from the request's frame class, wires each one to
 * the request's mediator, tree and scan list, and shows it before its initial update.
 * SpatialViewTest swaps in the recording panel's maker for the test's lifetime and opens a single
 * "Board" node through the fakes. SpatialGrid and SpectralSpatialCell build the scan additions
 * that tests feed to these views.
 */
#include "tests/views/support/SpatialViewFixture.h"

#include "core/TypeIds.h"

#include <QTest>
#include <gtest/gtest.h>

namespace orv::test {

ViewTestFrame::ViewTestFrame(MessageThread& thread, const QFrameRequest& request, int* destroyedWindows)
    : FakeFrame(thread, request, destroyedWindows) {}

// The factory keeps only a raw pointer in viewFrames. The returned frame owns both views, so a
// pointer in viewFrames is valid only while its frame lives.
std::unique_ptr<QViewFrame> ViewTestFactory::CreateFrame(const QFrameRequest& request) {
    auto frame = std::make_unique<ViewTestFrame>(m_thread, request, &destroyedWindows);
    // A spectral/spatial kind given in the request wins over the mediator's own kind. Both views
    // get this same kind.
    const uint16_t kind =
        request.spectralSpatialKind != 0 ? request.spectralSpatialKind : request.mediator->GetKind();
    // The two flags overlap only for SpectralSpatial, which gets both views. For example, Spatial
    // gets only a spatial view, and a class outside these four gets only a spectral view.
    const bool spectral = request.frameClass != QFrameClass::Spatial &&
                          request.frameClass != QFrameClass::SpatialComparison &&
                          request.frameClass != QFrameClass::BlindSpotReduction;
    const bool spatial = request.frameClass == QFrameClass::Spatial ||
                         request.frameClass == QFrameClass::SpatialComparison ||
                         request.frameClass == QFrameClass::BlindSpotReduction ||
                         request.frameClass == QFrameClass::SpectralSpatial;
    if (spectral) {
        // A test's makeSpectralView hook, when set, replaces the plain view, which lets it make a
        // derived view.
        frame->spectralView =
            makeSpectralView ? makeSpectralView(m_thread) : std::make_unique<CSpectralView>(m_thread);
        CSpectralView& view = *frame->spectralView;
        view.SetNodeKind(kind);
        view.SetFrame(frame.get());
        view.SetMediator(request.mediator);
        view.SetScanDataList(request.scanDataList);
        view.SetReady(true);
        view.resize(800, 400);
        view.show();
        view.OnInitialUpdate();
    }
    if (spatial) {
        frame->spatialView =
            makeSpatialView ? makeSpatialView(m_thread) : std::make_unique<CSpatialView>(m_thread);
        CSpatialView& view = *frame->spatialView;
        view.SetFrame(frame.get());
        view.SetNodeKind(kind);
        view.AttachNode(request.mediator);
        view.SetProjectTree(request.projectTree);
        view.SetScanDataList(request.scanDataList);
        // Each special frame class gets its own tab strip with fixed tab names. A plain Spatial
        // frame gets no strip. Only the spectral/spatial frame also gets the frequency list.
        if (request.frameClass == QFrameClass::SpectralSpatial) {
            CTabCtrlEx& tabs = view.CreateTabStrip(CSpatialView::TabStrip::SpectralSpatial);
            tabs.addTab("Map");
            tabs.addTab("Frequencies");
            view.CreateFrequencyList();
        } else if (request.frameClass == QFrameClass::SpatialComparison) {
            CTabCtrlEx& tabs = view.CreateTabStrip(CSpatialView::TabStrip::Comparison);
            tabs.addTab("Test");
            tabs.addTab("Reference");
            tabs.addTab("Comparison");
        } else if (request.frameClass == QFrameClass::BlindSpotReduction) {
            CTabCtrlEx& tabs = view.CreateTabStrip(CSpatialView::TabStrip::BlindSpot);
            tabs.addTab("Upper");
            tabs.addTab("Lower");
            tabs.addTab("Reduction");
        }
        view.resize(800, 600);
        view.show();
        // Painting starts once the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.OnInitialUpdate();
    }
    // The frame is recorded after both views are initialised, so View() never sees a half-built
    // frame.
    viewFrames.push_back(frame.get());
    return frame;
}

QSpatialScanAddition SpatialGrid(int32_t id, uint16_t rows, uint16_t columns, std::vector<int16_t> values) {
    QSpatialScanAddition addition;
    addition.m_Record.m_ScanId = id;
    addition.m_Record.m_Rows = rows;
    addition.m_Record.m_Columns = columns;
    addition.m_Record.m_CenterFrequency = 150.0F;
    // These are fixed record texts, so every grid built here carries the same labels.
    addition.m_Record.m_Texts = {"user", "analyser", "module", "date", "head", ""};
    addition.m_Values = std::move(values);
    return addition;
}

QCellAddition SpectralSpatialCell(int32_t id, uint32_t index, uint32_t count, uint16_t row, uint16_t column,
                                  std::vector<int16_t> values) {
    QCellAddition addition;
    addition.m_Record.m_ScanId = id;
    // Every cell is placed in a 6 x 6 grid spanning 100 to 200, whatever row and column are given.
    addition.m_Record.m_Rows = 6;
    addition.m_Record.m_Columns = 6;
    addition.m_Record.m_StartFrequency = 100.0F;
    addition.m_Record.m_StopFrequency = 200.0F;
    addition.m_CellIndex = index;
    addition.m_CellCount = count;
    addition.m_CellWord1 = row;
    addition.m_CellWord2 = column;
    // The values flag follows the vector, so passing an empty vector builds a cell without a
    // spectrum.
    addition.m_HasValues = !values.empty();
    addition.m_Values = std::move(values);
    return addition;
}

SpatialViewTest::SpatialViewTest() : factory(thread), window(thread) {
    // The maker that was installed before is kept, so the destructor can put it back.
    previousMaker = CFormViewSpatial::InstallMaker([](CSpatialView& /*view*/, QWidget* parent) {
        return std::make_unique<RecordingSpatialPanel>(parent);
    });
    // The container's preferences node is a separate mediator and lives as long as the fixture.
    preferences = std::make_unique<SpatialTestMediator>(kTypePreferencesNode, "Preferences");
    container.preferences = preferences.get();
}

SpatialViewTest::~SpatialViewTest() {
    // The opened node is released first. Only then is the saved maker restored, so later tests in
    // the process get the maker they had.
    mediator.reset();
    CFormViewSpatial::InstallMaker(previousMaker);
}

SpatialTestMediator& SpatialViewTest::Open(uint16_t kind) {
    // Calling Open again replaces the previous node, and destroys it by this assignment.
    mediator = std::make_unique<SpatialTestMediator>(kind, "Board");
    mediator->Wire(&factory, &window, &tree, &list, &container);
    bool created = false;
    mediator->OpenView(kind, created, true);
    // Messages posted while the view opened are delivered before the caller looks at the view.
    Pump();
    return *mediator;
}

void SpatialViewTest::Pump() {
    // Pumping can post further messages, so the loop runs until the queue stays empty.
    while (thread.GetPendingCount() > 0) {
        thread.Pump();
    }
}

} // namespace orv::test

/*
 * Implements the recording fakes declared in the header: each target appends the id and parameters
 * of every message it handles, the view factory builds frames, sheets and pages and keeps raw
 * pointers to them while handing ownership to the caller, and the node container logs each
 * scan-list addition as a ListCall. A FakeFrame picks its views from the request's frame class.
 * Closing a frame, by the close message or by DestroyWindow, clears its window flags and tells the
 * request's mediator to reset its displayed scan IDs. SpectralAddition builds one fixed spectral
 * scan for tests.
 */
#include "tests/project/support/MediatorFakes.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <algorithm>

namespace orv::test {

// Keeps only the ids, in arrival order, so a test can compare message sequences without the
// parameters.
std::vector<uint32_t> RecordingTarget::Ids() const {
    std::vector<uint32_t> ids;
    for (const ReceivedMessage& message : received) {
        ids.push_back(message.id);
    }
    return ids;
}

// Every message is recorded and answered with 0; FrameTarget calls this first and then acts on the
// message.
int64_t RecordingTarget::HandleMessage(Message& message) {
    received.push_back({message.id, message.wParam, message.lParam});
    return 0;
}

// Spectral-type classes get only a spectral view, spatial-type ones (BlindSpotReduction included)
// only a spatial view, and SpectralSpatial gets both; a class not listed leaves both null, so
// GetSpectralView and GetSpatialView answer nullptr.
FakeFrame::FakeFrame(MessageThread& thread, const QFrameRequest& request, int* destroyedWindows)
    : request(request), destroyedWindows(destroyedWindows), target(thread, *this) {
    switch (request.frameClass) {
    case QFrameClass::Spectral:
    case QFrameClass::SpectralComparison:
    case QFrameClass::SpectralOverlay:
    case QFrameClass::Scripting:
        spectral = std::make_unique<FakeSpectralView>(thread);
        break;
    case QFrameClass::Spatial:
    case QFrameClass::SpatialComparison:
    case QFrameClass::BlindSpotReduction:
        spatial = std::make_unique<FakeSpatialView>(thread);
        break;
    case QFrameClass::SpectralSpatial:
        spectral = std::make_unique<FakeSpectralView>(thread);
        spatial = std::make_unique<FakeSpatialView>(thread);
        break;
    }
    title = request.title;
}

// state holds only the latest value, while placements keeps every call in order, repeats included.
void FakeFrame::SetShowState(QShowState newState) {
    state = newState;
    placements.push_back(newState);
}

// The early return makes a second close do nothing, so the mediator reset runs at most once per
// frame.
void FakeFrame::CloseWindow() {
    if (!window) {
        return;
    }
    window = false;
    visible = false;
    if (spectral != nullptr) {
        spectral->window = false;
    }
    if (spatial != nullptr) {
        spatial->window = false;
    }
    // request.mediator is dereferenced without a check, so a frame that gets closed must have been
    // requested with a mediator.
    request.mediator->ResetDisplayedScanIds();
}

// The shared counter goes up on every call, even when the window is already closed; only the reset
// inside CloseWindow is limited to once.
void FakeFrame::DestroyWindow() {
    ++*destroyedWindows;
    CloseWindow();
}

int64_t FakeFrame::FrameTarget::HandleMessage(Message& message) {
    // Recording comes first, so the close message still shows in received even though it closes
    // the frame.
    RecordingTarget::HandleMessage(message);
    if (message.id == NodeMessage::kClose) {
        m_frame.CloseWindow();
    }
    return 0;
}

std::unique_ptr<QViewFrame> FakeViewFactory::CreateFrame(const QFrameRequest& request) {
    // All frames point at the factory's one destroyedWindows counter, which sheets share too, so
    // it totals destroys across both.
    auto frame = std::make_unique<FakeFrame>(m_thread, request, &destroyedWindows);
    frames.push_back(frame.get());
    return frame;
}

std::unique_ptr<QSettingsSheet> FakeViewFactory::CreateSettingsSheet(const std::string& caption,
                                                                     QProjectWindow* /*parent*/,
                                                                     int32_t firstPage) {
    auto sheet = std::make_unique<FakeSheet>(caption, &destroyedWindows);
    sheets.push_back(sheet.get());
    // firstPages grows in step with sheets, so firstPages[i] is the first page sheets[i] was made
    // with.
    firstPages.push_back(firstPage);
    return sheet;
}

std::unique_ptr<QSettingsPage>
FakeViewFactory::CreateSettingsPage(QSettingsPageKind kind, QNodeMediator& /*mediator*/, uint16_t scanKind) {
    auto page = std::make_unique<FakePage>(kind, scanKind);
    pages.push_back(page.get());
    return page;
}

// Counts each call and answers whatever reportResult the test set beforehand.
QReportOpenResult FakeViewFactory::OpenReportFile(QNodeMediator& /*mediator*/) {
    ++reportOpens;
    return reportResult;
}

void FakeNodeContainer::AddSpectralScanDataToList(CSpectralScanData& scan, bool live, bool newEntry,
                                                  QNodeMediator& /*mediator*/) {
    // Each addition becomes a ListCall tagged with a kind name, e.g. a live new spectral scan 7
    // gives {"spectral", 7, true, true}.
    listCalls.push_back({"spectral", scan.m_ScanId, live, newEntry});
}

void FakeNodeContainer::AddSpatialScanDataToList(CSpatialScanData& scan, bool live, bool newEntry,
                                                 QNodeMediator& /*mediator*/) {
    listCalls.push_back({"spatial", scan.m_ScanId, live, newEntry});
}

void FakeNodeContainer::AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& scan, bool live,
                                                         QNodeMediator& /*mediator*/) {
    // These two entry points take no newEntry argument, so the call is recorded with newEntry
    // true.
    listCalls.push_back({"spectral/spatial", scan.m_ScanId, live, true});
}

void FakeNodeContainer::AddHandHeldProbeScanDataToList(CHandHeldProbeScanData& scan, bool live,
                                                       QNodeMediator& /*mediator*/) {
    listCalls.push_back({"hand-held", scan.m_ScanId, live, true});
}

TestMediator::TestMediator(uint16_t kind, std::string name, uint32_t id) : name(std::move(name)), id(id) {
    // The kind goes through SetKind.
    SetKind(kind);
}

TestMediator::~TestMediator() {
    // StopScanThread runs on every destruction, before the members are torn down.
    StopScanThread();
}

void TestMediator::GetTopLevelMenuItems(std::vector<std::string>& items) {
    // Appends after what the caller already put in items, in the order of menu.
    items.insert(items.end(), menu.begin(), menu.end());
}

void TestMediator::WriteData(QDataWriter& writer) {
    // The data block is one zero U32, matching GetDataSize's 4; ReadData consumes the same four
    // bytes and discards them, so a write-then-read round trip leaves the reader just past the
    // block.
    writer.WriteU32(0);
}

void TestMediator::ReadData(QDataReader& reader) {
    reader.ReadU32();
}

void TestMediator::RemoveLinkedProxy(QNodeMediator& proxy) {
    // Erase-remove drops every copy of the pointer, so a proxy added twice goes in one call; a
    // proxy never added is a no-op.
    linkedProxies.erase(std::remove(linkedProxies.begin(), linkedProxies.end(), &proxy), linkedProxies.end());
}

void TestMediator::Wire(FakeViewFactory* factory, FakeProjectWindow* window, FakeProjectTree* tree,
                        FakeScanDataList* list, FakeNodeContainer* container) {
    SetViewFactory(factory);
    SetMainWindow(window);
    SetProjectTree(tree);
    SetScanDataList(list);
    SetContainer(container);
    // The same fake container serves both as node container and as tree container.
    SetTreeContainer(container);
}

// For example, SpectralAddition(5, {-30, -40}) gives texts starting "user 5" and the points {-30,
// 1, 2} and {-40, 1, 2}; an empty levels list still sets m_HasPoints, with no points.
QSpectralScanAddition SpectralAddition(int32_t id, const std::vector<int16_t>& levels) {
    QSpectralScanAddition addition;
    addition.m_Record.m_ScanId = id;
    addition.m_Record.m_Texts = {"user " + std::to_string(id), "analyser", "module", "date", "head", ""};
    addition.m_Record.m_StartFrequency = 100.0F;
    addition.m_Record.m_StopFrequency = 200.0F;
    addition.m_Record.m_Rows = 29;
    addition.m_Record.m_Columns = 42;
    addition.m_HasPoints = true;
    for (int16_t level : levels) {
        addition.m_MirtPoints.push_back(QSpectralPoint{level, 1, 2});
    }
    return addition;
}

} // namespace orv::test

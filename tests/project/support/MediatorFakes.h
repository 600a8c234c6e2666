/*
 * Tests build a FakeWindowSide, wire a TestMediator to it, drive the mediator, then inspect the
 * public vectors and counters each fake fills in. Every fake that takes messages owns a
 * RecordingTarget on the one shared MessageThread, so posted messages show up in received only
 * once that thread pumps them. The view factory passes ownership of frames, sheets and pages to
 * the caller but keeps raw pointers to them, and frames and sheets all count into the factory's
 * destroyedWindows. A frame's close message reaches back to the mediator through the frame's
 * request, so closing a frame also resets that mediator's displayed scan IDs.
 */
#pragma once

// Fakes of the window side that node mediators reach: frames and views that record the messages
// they receive, a view factory that records what it made, the settings sheet and its pages, the
// project window, tree, scan-data list and node container, and a concrete mediator for tests.

#include "core/QSpectralDisplayOptions.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QNodeContainer.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/report/QReportDocument.h"
#include "project/windowinterfaces/QProjectTree.h"
#include "project/windowinterfaces/QProjectWindow.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "project/windowinterfaces/QSettingsSheet.h"
#include "project/windowinterfaces/QViewFactory.h"
#include "project/windowinterfaces/QViewFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {

// One handled message, kept by value.
struct ReceivedMessage {
    uint32_t id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // The defaulted comparison checks all three fields, so tests can compare whole vectors of
    // received messages against expected lists.
    bool operator==(const ReceivedMessage& other) const = default;
};

// A message target that records what reached it (posted messages once pumped, sent ones at once).
class RecordingTarget : public MessageTarget {
public:
    explicit RecordingTarget(MessageThread& thread) : MessageTarget(thread) {}
    // Filled by HandleMessage in handling order, never cleared by the fake itself.
    std::vector<ReceivedMessage> received;
    std::vector<uint32_t> Ids() const;

protected:
    // Protected, so only the message machinery and subclasses call it; FrameTarget extends it.
    int64_t HandleMessage(Message& message) override;
};

// Each setter keeps only its last value, while copies keeps every picture index asked for, in
// order.
class FakeSpectralView : public QSpectralViewInterface {
public:
    explicit FakeSpectralView(MessageThread& thread) : target(thread) {}
    bool HasWindow() const override { return window; }
    MessageTarget& GetMessageTarget() override { return target; }
    void SetScanTitle(const std::string& title) override { scanTitle = title; }
    void CopyImageToClipboard(int32_t picture) override { copies.push_back(picture); }
    void SetComparisonState(int32_t state) override { comparisonState = state; }
    void SetOverlayState(int32_t state) override { overlayState = state; }

    // Starts true; only FakeFrame::CloseWindow sets it false, and HasWindow reports it.
    bool window = true;
    RecordingTarget target;
    std::string scanTitle;
    std::vector<int32_t> copies;
    int32_t comparisonState = 0;
    int32_t overlayState = 0;
};

// Same pattern as the spectral view: last value per setter, every copy request kept in copies.
class FakeSpatialView : public QSpatialViewInterface {
public:
    explicit FakeSpatialView(MessageThread& thread) : target(thread) {}
    bool HasWindow() const override { return window; }
    MessageTarget& GetMessageTarget() override { return target; }
    void CopyViewImageForReport(int32_t picture) override { copies.push_back(picture); }
    void SetComparisonState(int32_t state) override { comparisonState = state; }
    void SetBlindSpotState(int32_t state) override { blindSpotState = state; }

    bool window = true;
    RecordingTarget target;
    std::vector<int32_t> copies;
    int32_t comparisonState = 0;
    int32_t blindSpotState = 0;
};

// A frame whose window closes when it receives the close message, telling its mediator as a real
// frame does.
class FakeFrame : public QViewFrame {
public:
    // destroyedWindows must point at a counter that outlives the frame, because DestroyWindow
    // increments through it.
    FakeFrame(MessageThread& thread, const QFrameRequest& request, int* destroyedWindows);

    bool HasWindow() const override { return window; }
    bool IsVisible() const override { return visible; }
    QShowState GetShowState() const override { return state; }
    void SetShowState(QShowState newState) override;
    // raised counts calls; nothing else changes.
    void BringToTop() override { ++raised; }
    // Show only sets visible; CloseWindow clears it again.
    void Show() override { visible = true; }
    void SetTitle(const std::string& newTitle) override { title = newTitle; }
    std::string GetTitle() const override { return title; }
    void DestroyWindow() override;
    MessageTarget& GetMessageTarget() override { return target; }
    QSpectralViewInterface* GetSpectralView() override { return spectral.get(); }
    QSpatialViewInterface* GetSpatialView() override { return spatial.get(); }

    // The user closes the window.
    void CloseWindow();

    // Records like any RecordingTarget and additionally closes the owning frame when
    // NodeMessage::kClose arrives.
    class FrameTarget : public RecordingTarget {
    public:
        FrameTarget(MessageThread& thread, FakeFrame& frame) : RecordingTarget(thread), m_frame(frame) {}

    protected:
        int64_t HandleMessage(Message& message) override;

    private:
        // Refers back to the frame that holds this target as a member, so the two share a
        // lifetime.
        FakeFrame& m_frame;
    };

    // A copy of the request; its mediator pointer is used when the window closes.
    QFrameRequest request;
    bool window = true;
    bool visible = false;
    // The starting state is not in placements, so placements holds only explicit SetShowState
    // calls.
    QShowState state = QShowState::Normal;
    std::vector<QShowState> placements;
    int raised = 0;
    // Not owned; normally the factory's counter.
    int* destroyedWindows;
    std::string title;
    // Declared after the fields the constructor reads and before the views, so it is built before
    // them and destroyed after them.
    FrameTarget target;
    // Null when the frame class needs no spectral view; likewise spatial below.
    std::unique_ptr<FakeSpectralView> spectral;
    std::unique_ptr<FakeSpatialView> spatial;
};

// enabled logs every EnableControls argument in order; sheet points at the last sheet set and is
// not owned.
class FakePage : public QSettingsPage {
public:
    FakePage(QSettingsPageKind kind, uint16_t scanKind) : kind(kind), scanKind(scanKind) {}
    QSettingsPageKind GetKind() const override { return kind; }
    bool HasWindow() const override { return window; }
    void EnableControls(bool enable) override { enabled.push_back(enable); }
    void SetSheet(QSettingsSheet& newSheet) override { sheet = &newSheet; }

    QSettingsPageKind kind;
    uint16_t scanKind;
    bool window = true;
    QSettingsSheet* sheet = nullptr;
    std::vector<bool> enabled;
};

// pages are not owned; RemoveAllPages only empties the list.
class FakeSheet : public QSettingsSheet {
public:
    FakeSheet(std::string caption, int* destroyedWindows)
        : caption(std::move(caption)), destroyedWindows(destroyedWindows) {}
    void SetNodeMediator(QNodeMediator* newMediator) override { mediator = newMediator; }
    bool HasWindow() const override { return window; }
    std::string GetCaption() const override { return caption; }
    void RemoveAllPages() override { pages.clear(); }
    void AddPage(QSettingsPage& page) override { pages.push_back(&page); }
    // Each call counts, with no guard against a second destroy.
    void DestroyWindow() override {
        window = false;
        ++*destroyedWindows;
    }
    // modalShows and modelessShows count calls; the centre-over window is ignored.
    void ShowModal() override { ++modalShows; }
    void ShowModeless(QProjectWindow* /*centreOver*/) override { ++modelessShows; }

    bool window = true;
    QNodeMediator* mediator = nullptr;
    std::string caption;
    int* destroyedWindows;
    std::vector<QSettingsPage*> pages;
    int modalShows = 0;
    int modelessShows = 0;
};

class FakeViewFactory : public QViewFactory {
public:
    // The thread reference is passed to every frame made, so the thread must outlive the factory
    // and its frames.
    explicit FakeViewFactory(MessageThread& thread) : m_thread(thread) {}

    std::unique_ptr<QViewFrame> CreateFrame(const QFrameRequest& request) override;
    std::unique_ptr<QSettingsSheet> CreateSettingsSheet(const std::string& caption, QProjectWindow* parent,
                                                        int32_t firstPage) override;
    std::unique_ptr<QSettingsPage> CreateSettingsPage(QSettingsPageKind kind, QNodeMediator& mediator,
                                                      uint16_t scanKind) override;
    QReportOpenResult OpenReportFile(QNodeMediator& mediator) override;

    // Not owned: the mediator owns what the factory makes.
    std::vector<FakeFrame*> frames;
    std::vector<FakeSheet*> sheets;
    // The first-page index each sheet was made with.
    std::vector<int32_t> firstPages;
    std::vector<FakePage*> pages;
    // Shared by every frame and sheet this factory makes.
    int destroyedWindows = 0;
    // Set before the call to script what OpenReportFile answers.
    QReportOpenResult reportResult = QReportOpenResult::Opened;
    int reportOpens = 0;

private:
    MessageThread& m_thread;
};

// Only supplies a recording target for messages sent to the project window.
class FakeProjectWindow : public QProjectWindow {
public:
    explicit FakeProjectWindow(MessageThread& thread) : target(thread) {}
    MessageTarget& GetMessageTarget() override { return target; }
    RecordingTarget target;
};

class FakeProjectTree : public QProjectTree {
public:
    void Repaint() override { ++repaints; }
    void SelectNode(QNodeMediator& mediator) override { selected.push_back(&mediator); }
    // itemTexts keeps every (node ID, text) pair in call order, repeats included.
    void SetNodeItemText(uint32_t nodeId, const std::string& text) override {
        itemTexts.emplace_back(nodeId, text);
    }
    int repaints = 0;
    std::vector<QNodeMediator*> selected;
    std::vector<std::pair<uint32_t, std::string>> itemTexts;
};

// rows, dates and descriptions are parallel: index i of each belongs to the same AddRow call.
class FakeScanDataList : public QScanDataList {
public:
    void SetOwner(QNodeMediator* mediator) override { owner = mediator; }
    QNodeMediator* GetOwner() const override { return owner; }
    // Clear leaves owner and selectCalls alone, so selectCalls keeps its history across clears.
    void Clear() override {
        rows.clear();
        dates.clear();
        descriptions.clear();
        selected.clear();
    }
    void AddRow(const std::string& text, const std::string& date, const std::string& description) override {
        rows.push_back(text);
        dates.push_back(date);
        descriptions.push_back(description);
    }
    // Records the text without checking a row with that text exists.
    void SelectRow(const std::string& text) override { selected.push_back(text); }
    // Both logged variants add to selectCalls and then to selected; a plain SelectRow lands only
    // in selected.
    void SelectOnlyRow(const std::string& text) override {
        selectCalls.push_back("only " + text);
        SelectRow(text);
    }
    void SelectNewRow(const std::string& text) override {
        selectCalls.push_back("new " + text);
        SelectRow(text);
    }

    QNodeMediator* owner = nullptr;
    // How each selection was asked for: "only <row>" or "new <row>".
    std::vector<std::string> selectCalls;
    std::vector<std::string> rows;
    std::vector<std::string> dates;
    std::vector<std::string> descriptions;
    std::vector<std::string> selected;
};

class FakeNodeContainer : public QNodeContainer {
public:
    struct ListCall {
        std::string kind;
        uint32_t scanID;
        bool live;
        bool newEntry;
    };

    // preferences defaults to null until a test sets it.
    QNodeMediator* GetPreferencesMediator() override { return preferences; }
    // The same children list is answered for any parent.
    std::vector<QNodeMediator*> GetChildMediators(QNodeMediator& /*parent*/) override { return children; }
    // updates keeps every (mediator, code) pair in order.
    void UpdateNodeItem(QNodeMediator& mediator, int32_t code) override {
        updates.push_back({&mediator, code});
    }
    // A flat container: no tree parents, storage or child nodes of its own.
    QNodeMediator* GetParentMediator(QNodeMediator& /*mediator*/) override { return nullptr; }
    QProjectStorageManager* GetStorageManager() override { return nullptr; }
    void MarkModified() override { ++modifiedMarks; }
    void RefreshAllNodeViews() override { ++allViewRefreshes; }
    void RebuildAllNodeViews(bool rebuild) override { rebuilds.push_back(rebuild); }
    // Adding answers nullptr and deleting answers false, and neither touches children.
    QNodeMediator* AddChildNode(QNodeMediator& /*parent*/, uint16_t /*kind*/) override { return nullptr; }
    bool DeleteChildNode(QNodeMediator& /*child*/) override { return false; }
    void AddSpectralScanDataToList(CSpectralScanData& scan, bool live, bool newEntry,
                                   QNodeMediator& mediator) override;
    void AddSpatialScanDataToList(CSpatialScanData& scan, bool live, bool newEntry,
                                  QNodeMediator& mediator) override;
    void AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& scan, bool live,
                                          QNodeMediator& mediator) override;
    void AddHandHeldProbeScanDataToList(CHandHeldProbeScanData& scan, bool live,
                                        QNodeMediator& mediator) override;

    QNodeMediator* preferences = nullptr;
    std::vector<QNodeMediator*> children;
    std::vector<std::pair<QNodeMediator*, int32_t>> updates;
    std::vector<ListCall> listCalls;
    int modifiedMarks = 0;
    int allViewRefreshes = 0;
    // The flag of every RebuildAllNodeViews, in order.
    std::vector<bool> rebuilds;
};

// steps records a paste as "paste" and each typed text verbatim, in order; SetFont is not
// recorded, and every call answers S_OK.
class FakeReportDocument : public QReportDocument {
public:
    int32_t PasteAndFormat() override {
        steps.emplace_back("paste");
        return S_OK;
    }
    int32_t TypeText(const std::string& text) override {
        steps.push_back(text);
        return S_OK;
    }
    int32_t SetFont(int32_t /*size*/, bool /*bold*/, uint32_t /*colour*/) override { return S_OK; }
    std::vector<std::string> steps;
};

// A mediator for tests: no node, its name, ID and spectral display options held here.
class TestMediator : public QNodeMediator {
public:
    // The kind is passed to SetKind in the constructor; name and ID are stored as given.
    explicit TestMediator(uint16_t kind = 0, std::string name = "Node", uint32_t id = 1);
    ~TestMediator() override;

    // notifications keeps every posted kind in order.
    void PostNotification(uint16_t kind) override { notifications.push_back(kind); }
    void Detach() override { ++detached; }
    bool IsScanning() override { return scanning; }
    // Busy and scan-data answers are fixed false; scanning and runnable come from the public
    // flags.
    bool IsBusy() override { return false; }
    bool HasScanData() override { return false; }
    std::string GetName() override { return name; }
    void SetName(const std::string& newName) override { name = newName; }
    std::string GetLabel() override { return label; }
    void SetLabel(const std::string& newLabel) override { label = newLabel; }
    uint32_t GetNodeID() override { return id; }
    void GetTopLevelMenuItems(std::vector<std::string>& items) override;
    int32_t GetImageIndex() override { return imageIndex; }
    // Answers acceptsChildren whatever the word and child.
    bool CanAcceptChild(uint32_t /*word*/, QNodeMediator* /*child*/) override { return acceptsChildren; }
    // Both pointers refer to members, so they stay valid for the mediator's lifetime.
    QSpectralDisplayOptions* GetSpectralDisplayOptions() override { return &spectralDisplay; }
    QNoteOptions* GetNoteOptions() override { return &note; }
    void TakeSettingsFrom(QNodeMediator& other) override { settingsTakenFrom.push_back(&other); }
    bool IsRunnable() override { return runnable; }
    // Four bytes, matching the single U32 WriteData writes.
    uint32_t GetDataSize() override { return 4; }
    void WriteData(QDataWriter& writer) override;
    void ReadData(QDataReader& reader) override;
    // Pushes without checking for duplicates, so the same proxy can appear more than once.
    void AddLinkedProxy(QNodeMediator& proxy) override { linkedProxies.push_back(&proxy); }
    void RemoveLinkedProxy(QNodeMediator& proxy) override;
    // Always false and leaves the output untouched.
    bool GetCompensationSettings(QScanCompensationSettings& /*out*/) const override { return false; }
    int GetSpatialDisplayUnit() const override { return 1; }
    int GetSpectralDisplayUnit() const override { return 1; }

    // Wires the fakes in and sets the kind.
    void Wire(FakeViewFactory* factory, FakeProjectWindow* window, FakeProjectTree* tree,
              FakeScanDataList* list, FakeNodeContainer* container);

    std::string name;
    std::string label;
    uint32_t id;
    bool scanning = false;
    bool runnable = false;
    bool acceptsChildren = false;
    int32_t imageIndex = 7;
    // Counts Detach calls.
    int detached = 0;
    // Appended to the caller's items by GetTopLevelMenuItems.
    std::vector<std::string> menu;
    QSpectralDisplayOptions spectralDisplay;
    QNoteOptions note;
    std::vector<uint16_t> notifications;
    std::vector<QNodeMediator*> settingsTakenFrom;
    std::vector<QNodeMediator*> linkedProxies;
};

// The window side a test mediator is wired to, every fake of it.
struct FakeWindowSide {
    // Declared first, so it is built before the factory and window that take it by reference, and
    // destroyed after them.
    MessageThread thread;
    FakeViewFactory factory{thread};
    FakeProjectWindow window{thread};
    FakeProjectTree tree;
    FakeScanDataList list;
    FakeNodeContainer container;

    // Passes the one container as both container and tree container.
    void Wire(TestMediator& mediator) { mediator.Wire(&factory, &window, &tree, &list, &container); }
};

// A spectral scan as the intake adds it: the scan-data id, user text "user <id>", 100-200 MHz on a
// 29 x 42 head, one Mirt point (level, row 1, column 2) per level.
QSpectralScanAddition SpectralAddition(int32_t id, const std::vector<int16_t>& levels);

} // namespace orv::test

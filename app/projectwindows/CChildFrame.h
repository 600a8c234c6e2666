#pragma once

// The frame of one project window: the project's form view in the middle, the project pane (tree
// over list) docked on the left, and a tool bar with Connect, Disconnect, Run and Stop. It carries
// the project id and the run state, and handles the project window's commands.
//
// User-interface thread only.

#include "app/CConnectionThread.h"
#include "app/CProjectDocument.h"
#include "app/controls/CCommandTarget.h"
#include "platform/msg/MessageTarget.h"
#include "project/windowinterfaces/QProjectWindow.h"

#include <QMainWindow>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace orv {

class CHalvionDoc;
class CHalvionView;
class CMainToolBar;
class CProjectView;
class CProjectWindows;
class QScanEngineLink;
class TfrmMainApp;

namespace ProjectCommand {
inline constexpr uint32_t kRun = 1010;
inline constexpr uint32_t kStop = 1011;
inline constexpr uint32_t kConnect = 1013;
inline constexpr uint32_t kDisconnect = 1014;
inline constexpr uint32_t kProperties = 32779;
inline constexpr uint32_t kDeleteNode = 32812;
inline constexpr uint32_t kSettings = 32817;
inline constexpr uint32_t kDeleteScanData = 32829;
inline constexpr uint32_t kPreferences = 32861;
inline constexpr uint32_t kStitch = 33010;
inline constexpr uint32_t kSave = 57603;
inline constexpr uint32_t kSaveAs = 57604;
} // namespace ProjectCommand

class CChildFrame : public QMainWindow,
                    public QProjectWindow,
                    public CCommandTarget,
                    public CProjectDocumentWindow {
public:
    static constexpr int32_t kDisconnected = 0;
    static constexpr int32_t kConnecting = 1;
    static constexpr int32_t kConnectedIdle = 2;
    static constexpr int32_t kScanning = 3;
    // How long Connect waits for the controller to be Ready; how often it looks.
    static constexpr std::chrono::milliseconds kConnectBound{10000};
    static constexpr std::chrono::milliseconds kConnectPoll{100};
    static constexpr const char* kConnectFailedCaption = "Connect";
    // How long a run asked for while the program connects waits for the connection at most.
    static constexpr std::chrono::seconds kHeldRunBound{60};
    // What the status pane and the log say of a run asked for while the program connects.
    static constexpr const char* kRunWaitsText = "Connecting: the scan starts once the connection is ready.";
    static constexpr const char* kRunDroppedText = "The scan asked for while connecting was not started";
    // Why a held Scan was dropped when the user stopped it, and when the project was disconnected.
    static constexpr const char* kRunStoppedWhy = "the user stopped it";
    static constexpr const char* kRunDisconnectedWhy = "the project was disconnected";
    // The line that says a held Scan was dropped, and why ("the user stopped it").
    static std::string RunDroppedLine(const std::string& why) {
        return std::string(kRunDroppedText) + ": " + why + ".";
    }
    // What the status pane and the log say of a held Scan once connected, while another run holds the
    // controller.
    static constexpr const char* kRunWaitsForRunText =
        "Connected: the scan asked for while connecting starts once the scan in progress ends.";

    // `path` null: a new project.
    CChildFrame(CProjectWindows& windows, uint32_t projectId, const std::string* path);
    ~CChildFrame() override;

    uint32_t GetProjectId() const override { return m_projectId; }
    // Kept in step with the controller: a frame whose controller went back to idle (the engine link
    // was let go elsewhere) is not connected.
    int32_t GetRunState() const;
    // A run ended.
    void SetIdleState() { m_runState = kConnectedIdle; }
    // The program is connecting: this window's Connect is on its way, or the program connects by
    // itself (at start, or again after a device was lost) and has not made the connection yet (the
    // analyser identified and its driver loaded).
    bool IsConnecting() const;
    // This window's Connect was chosen and its connection is not ready yet.
    bool IsConnectChosen() const { return m_connectWatch != nullptr; }
    // A run asked for (by a button, key or menu entry) while the program connects, however the
    // connection began: `run` is called once, when the connection is made and the controller is
    // Ready, the status pane and the log saying meanwhile that it waits; a later ask replaces it. A
    // connection that fails, a Stop, a Disconnect or kHeldRunBound passing drops it, with one line that
    // says why; connected while another run holds the controller, it waits for that run's end (said
    // once); the window's end drops it too, and the status pane stops saying that it waits. A run asked
    // for while one is held joins it, even once the connection is made and before the held run starts:
    // it is the one run the user asked for, not a second to follow it. False when the program is not
    // connecting and no run is held.
    bool RunOnceConnected(std::function<void()> run);
    bool HasRunWaitingForConnect() const { return static_cast<bool>(m_runOnceConnected); }
    // The user's Stop, however it is asked for: a Scan held while the program connects is dropped, with
    // one line saying the user stopped it, and a run going is stopped. True when a run was stopped or
    // a held one dropped.
    bool StopRun();
    // Whether StopRun has something to stop: a run the controller can stop, or a Scan held while the
    // program connects. Every Stop control of the project is offered by this one rule.
    bool IsStopOffered();
    std::string GetActiveDocumentTitle() const;

    CHalvionDoc& GetDocument() const { return *m_document; }
    CHalvionView* GetView() const { return m_view; }
    CProjectView* GetProjectPane() const { return m_pane; }
    bool IsPaneCreated() const { return m_paneCreated; }
    CMainToolBar* GetToolBar() const { return m_toolBar; }
    TfrmMainApp* GetProject() const { return m_project; }
    void SetProject(TfrmMainApp* project, QScanEngineLink* controller);
    CProjectWindows& GetWindows() const { return m_windows; }

    void UpdateTitle();
    void Activate();
    // Closes without the save question (a project that failed to load, the blank start-up project).
    void CloseWithoutAsking();
    // Frees the project and deletes the window at once.
    void DestroyWithoutAsking();

    // --- CProjectDocumentWindow, as the main frame walks its project windows ---
    bool HasActiveDocument() const override { return m_view != nullptr; }
    bool SaveModified() override;
    void SetModifiedFlag(bool modified) override;
    std::string GetPathName() const override;

    // --- QProjectWindow ---
    MessageTarget& GetMessageTarget() override { return m_target; }

    // --- CCommandTarget ---
    bool OnCommand(uint32_t commandId) override;
    std::optional<bool> IsCommandEnabled(uint32_t commandId) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Target : public MessageTarget {
    public:
        using MessageTarget::MessageTarget;

    protected:
        int64_t HandleMessage(Message& /*message*/) override { return 0; }
    };

    int32_t ControllerState() const;
    // Connect: the run state is connecting until the controller is Ready (connected and idle), or
    // until the bound, when the connection is let go and the user is told why.
    void StartConnect();
    void StopWatchingConnect();
    void WatchConnect();
    void GiveUpConnect(int32_t stuckState);
    // Drops the run waiting for the connection, telling why (TellOfHeldRun); the text told, empty when
    // none waited.
    std::string DropRunWaitingForConnect(const std::string& why);
    // What becomes of a Scan held while the program connects is told in the log and the status bar
    // alike, whichever way it came about.
    static void TellOfHeldRun(const std::string& text);
    // Runs, drops or goes on holding the run asked for while the program connects, as the
    // connection stands now.
    void JudgeHeldRun();
    void StopWatchingHeldRun();
    void RefreshCommandStates();
    // How the program's own connection stands, from the main frame (Ready without one).
    static CConnectionThread::Progress ProgramConnection();
    // Why a Connect stuck in the controller's state did not reach Ready.
    static std::string ConnectFailureText(int32_t stuckState);
    void CreatePane();
    void ConfirmDeleteNode();
    void ConfirmDeleteScanData();
    void OpenPreferences();
    void ReleaseProject();

    CProjectWindows& m_windows;
    uint32_t m_projectId;
    int32_t m_runState = kDisconnected;
    QTimer* m_connectWatch = nullptr;
    std::chrono::steady_clock::time_point m_connectDeadline;
    std::function<void()> m_runOnceConnected;
    QTimer* m_heldRunWatch = nullptr;
    std::chrono::steady_clock::time_point m_heldRunDeadline;
    // The held run was told to wait for another run's end.
    bool m_heldBehindRun = false;
    std::unique_ptr<CHalvionDoc> m_document;
    CHalvionView* m_view = nullptr;
    CProjectView* m_pane = nullptr;
    CMainToolBar* m_toolBar = nullptr;
    TfrmMainApp* m_project = nullptr;
    QScanEngineLink* m_controller = nullptr;
    bool m_firstShow = true;
    bool m_paneCreated = false;
    bool m_askBeforeClosing = true;
    Target m_target;
};

} // namespace orv

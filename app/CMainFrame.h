#pragma once

// The one top-level window and the owner of every long-lived object of the running program: the
// engine's objects (transfer pipes, endpoints, set-up object with its device manager, stop flag),
// the client's controller and command queue, the pipe listener, the ping of a network analyser,
// the tool bars, status bar and progress control, the information window, the notice box and the
// open projects. It builds them in order at creation, connects the devices through its connection
// thread, refuses to close while a scan runs, and takes everything down in an order in which no
// thread ever finds freed what it uses.

#include "app/CCommandTable.h"
#include "app/CConnectionThread.h"
#include "app/controls/CCommandTarget.h"
#include "platform/msg/MessageTarget.h"
#include "platform/usb/UsbDeviceEvents.h"
#include "project/windowinterfaces/QMainFrame.h"

#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QEventLoop;
class QMdiArea;
class QKeyEvent;
class QMenu;
class QMdiSubWindow;

namespace orv {

class AnalyzerPing;
class CommandButtonsPastModal;
class CConnectionDevices;
class CConnectionLink;
class CEngineObjects;
class CInformationMessages;
class CMainFrameDisplayLink;
class CMainFrameLink;
class CChildFrame;
class CMainStatusBar;
class CMainToolBar;
class CNamedPipeIncomingClient;
class CNamedPipeListenerManager;
class CSoundEffectPlayer;
class CProgressInStatus;
class CProjectDocumentFactory;
class CStopScanFrame;
class CWndCommunication;
class CWndMainNotification;
class FirstPaintGate;
class SingleInstanceLock;
class WaitCursorGuard;
class TfrmMainApp;
struct CTreeItem;
class CViewTreeWidget;

// The ini file's settings.
struct MainFrameIniSettings {
    std::string serverAddress;
    int32_t serverPort = 80;
    bool analyzerDetection = false;
    bool scannerDetection = false;
};

class CMainFrame;
class CEngineObjects;

struct CMainFrameOptions {
    // How the frame makes the client's controller and command queue over the engine's objects (none
    // while the client side is not part of the program).
    using ConnectionLinkMaker = std::function<std::unique_ptr<CConnectionLink>(CEngineObjects&, CMainFrame&)>;
    ConnectionLinkMaker makeConnectionLink;
    // The pipe listener's socket (empty: the user's run-time folder); tests use a folder of their own.
    std::string pipePath;
    // Whether the program's own ping is tried (tests give one of their own).
    bool makeIcmpPing = true;
    // The USB device events the scanner board's removal watch reads (tests: a fake source or none).
    std::function<std::unique_ptr<UsbDeviceEventSource>(std::string& reason)> usbEvents = MakeUdevUsbMonitor;
};

class CMainFrame : public QMainWindow, public QMainFrame, public MessageTarget, public CCommandTarget {
public:
    static constexpr const char* kTitle = "Orvilant";
    static constexpr const char* kIniFileName = "Orvilant.ini";
    static constexpr const char* kWarningCaption = "Warning";
    static constexpr const char* kDeviceInfoBaseKey = "Software\\QZV Technologies";
    static constexpr const char* kMissingDeviceInfoCaption = "Missing Device Information";
    static constexpr std::chrono::milliseconds kThreadStopBound{4000};
    // How long a close waits for a stop or a detection to end by itself before it decides.
    static constexpr std::chrono::milliseconds kCloseSettleBound{3000};

    // Status bar measurements of the first layout.
    static constexpr const char* kPaneMeasureText = "1122334455667788991122";
    static constexpr uint32_t kProgressControlId = 21010;
    // The recent files' commands, newest first.
    static constexpr uint32_t kFirstRecentFileCommand = 57616;
    static constexpr uint32_t kExitCommand = 57665;
    static constexpr uint32_t kUserManualCommand = 32913;

    // Timers in the order they are started. The first layout's is the look at the window that lets it
    // run without a first paint where the window has nothing to paint (FirstPaintGate).
    enum TimerId : int {
        kTimerFirstLayout = 100,
        kTimer101 = 101,
        kTimerSettled = 106,
        kTimerRelayout = 107,
        kTimer108 = 108,
        kTimer110 = 110
    };

    using ConnectionLinkMaker = CMainFrameOptions::ConnectionLinkMaker;
    using Options = CMainFrameOptions;

    explicit CMainFrame(Options options = {});
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // The frame while it exists (null before and after).
    static CMainFrame* GetMainFrame();

    // Builds everything in order; false when the status bar or a tool bar could not be made.
    bool OnCreate();
    // Ends the threads and frees what the frame made, in order. Safe to call more than once; the
    // destructor calls it.
    void Teardown();
    // Whether every thread ended within its bound (else what they use was left alive).
    bool AllThreadsEnded() const { return m_allThreadsEnded; }

    // --- project/windowinterfaces/QMainFrame ---
    QScanEngineLink* GetScanEngineLink() override;
    std::optional<std::string> BrowseForFolder(const std::string& title) override;
    [[noreturn]] void ExitProgram(int exitCode) override;
    void DisableScreenSaver() override;

    // --- CCommandTarget ---
    bool OnCommand(uint32_t commandId) override;
    std::optional<bool> IsCommandEnabled(uint32_t commandId) override;
    CCommandTable& GetCommandTable() { return m_commands; }
    // The check mark of the window toggles (information window, tool bars); none for other commands.
    std::optional<bool> IsCommandChecked(uint32_t commandId) const;
    // The one action of a command: its menu entry, its tool-bar button and its key are this action,
    // so all three show and obey one enabled state. Null for a command the window does not offer.
    QAction* GetCommandAction(uint32_t commandId) const;
    // Where a command's key acts. A key typed in a window beside the frame (a sheet's text field, the
    // overlay editor, the STOP window) is meant for that window: only a key that ends what runs
    // reaches past it, so that a stray key there never starts a run, moves the scanner, or saves,
    // closes or opens something in a window the user is not looking at; and the key that ends what
    // runs reaches every window, modal ones and boxes included, as the scanner must stop wherever
    // the user is.
    enum class KeyReach {
        // The windows a run may be started from: where the main window, one of its project windows
        // or a pane floated off either has the keyboard, while no menu is open.
        RunStartWindows,
        // Every window of the program that no modal window (a sheet, a dialog, a box) holds.
        UnheldWindows,
        // Every window of the program, modal ones and boxes included.
        EveryWindow,
    };
    struct CommandKey {
        QKeySequence key;
        KeyReach reach = KeyReach::RunStartWindows;
    };
    // The keys of the commands that have one, with where each acts.
    static const std::map<uint32_t, CommandKey>& CommandKeys();
    // Whether the key, typed where `target` (a widget, or a window without a focus widget) has the
    // keyboard, acts as its command there; true for a key that is no command's.
    bool KeyReaches(const QKeyEvent& key, const QObject* target) const;
    // The user is choosing a menu entry: a menu is open, or the menu bar has the keyboard.
    static bool IsChoosingMenuEntry(const QObject* target);
    // A window a run may be started from (KeyReach::RunStartWindows): the main window, a project
    // window or a pane floated off either, while no menu entry is being chosen.
    bool IsRunStartWindow(const QObject* target) const;
    // Sets every command action's enabled state (and check mark) from the command table. Run before
    // any of them is read: as a menu opens, as a key is pressed in the window, on the tool bars'
    // refresh and as a run changes phase.
    void UpdateCommandStates();

    // --- Scan and node commands ---
    static constexpr uint32_t kScanCommand = 32893;
    static constexpr uint32_t kScanContinuouslyCommand = 32890;
    static constexpr uint32_t kSettingsCommand = 32892;
    static constexpr uint32_t kInformationWindowCommand = 32978;
    static constexpr uint32_t kStatusPaneCommand = 101;
    static constexpr const char* kNoScanForNodeText = "Scan can't be run for this node!";
    // The project frame of the active sub-window; null while another window (the information window
    // included) is active.
    CChildFrame* GetActiveChildFrame() const;

    // --- Hand-held probe cells (the hand-held runner's HandHeldProbeScan::kProbeRequestMessage) ---
    static constexpr uint32_t kHandHeldProbeCellMessage = 10101;
    // Posted to the frame by the pipe client when its answer is in (lParam: the answer).
    static constexpr uint32_t kPipeAnswerMessage = 10102;
    // How often a waiting prompt looks whether the run was stopped or the frame closes.
    static constexpr std::chrono::milliseconds kStopPollPeriod{50};
    // The longest wait for the pipe client's answer: its own reply window by default (the client ends
    // the request then); tests shorten it.
    void SetPipeAnswerWindow(std::chrono::milliseconds window) { m_pipeAnswerWindow = window; }
    // The pipe client that answers the cells while an outside program is connected
    // (kPipeClientConnectionMessage).
    std::shared_ptr<CNamedPipeIncomingClient> GetPipeClient() const { return m_pipeClient; }
    // The answer text of a cell: lettered labels when the scanning project's preferences ask for them.
    static std::string FormatProbeCellText(int32_t row, int32_t column, bool labels);
    // The scanner chosen by the search (AppMessage::kScannerSearch): shown as status text, the scanner marked
    // disconnected and the controller put back to 0, so the connection thread connects it again.
    void ConnectToChosenScanner(const std::string& address, const std::string& scannerId);
    // The scanner search dialog over the frame's two remembered lists (AppMessage::kScannerSearch and
    // Find Scanner); the
    // scanner picked is connected.
    void RunScannerSearch();
    const std::string& GetChosenScannerAddress() const { return m_chosenScannerAddress; }
    const std::string& GetChosenScannerId() const { return m_chosenScannerId; }
    // Help -> About: the about box over the frame's scan-head ID; its static-IP write goes to the
    // engine's device manager.
    void ShowAboutBox();
    // Help -> Driver Parameters: the modeless, top-most window, made once and raised again.
    void ShowDriverParameters();
    // The driver-parameters window, destroyed on AppMessage::kDriverParametersClosed.
    void SetDriverParametersWindow(QWidget* window) { m_driverParametersWindow = window; }
    QWidget* GetDriverParametersWindow() const { return m_driverParametersWindow; }

    // Private messages by number; an unregistered number answers 0.
    using MessageHandler = std::function<int64_t(Message&)>;
    void RegisterMessageHandler(uint32_t id, MessageHandler handler);

    // --- Settings read at start ---
    static MainFrameIniSettings ReadIniSettings(const std::string& path);
    // Reads the ini file beside the executable into the frame.
    void ReadIniSettings();
    // Fills the catalogue of one device-list key ("\Analyzers", ...); an empty key is reported with
    // its Error#348 box. False when it was empty.
    static bool LoadDeviceInfoKey(std::string_view subKey);
    static void LoadDeviceInfoKeys();
    const MainFrameIniSettings& GetIniSettings() const { return m_ini; }

    // --- Log ---
    // Writes one line to the information window when it exists.
    void AddLogLine(uint8_t kind, const std::string& text);

    // --- Project windows ---
    QMdiArea* GetMdiArea() const { return m_mdiArea; }
    // The next project window of a walk (the first after ResetMDIChildWalk); null at the end.
    QMdiSubWindow* GetNextMDIChild();
    void ResetMDIChildWalk() { m_mdiWalk = -1; }
    // The document kind's maker of project windows (the project windows register it).
    void SetDocumentFactory(std::unique_ptr<CProjectDocumentFactory> factory);
    CProjectDocumentFactory* GetDocumentFactory() const { return m_documentFactory.get(); }
    std::vector<std::unique_ptr<TfrmMainApp>>& GetProjects() { return m_projects; }
    TfrmMainApp* FindProjectById(uint32_t projectId) const;
    // The project window activated last (not owned).
    QMdiSubWindow* GetActiveProjectFrame() const { return m_activeProjectFrame; }
    void SetActiveProjectFrame(QMdiSubWindow* frame) { m_activeProjectFrame = frame; }
    // Project ids and the titles of new projects count from here.
    uint32_t TakeNextProjectId() { return ++m_projectCounter; }
    uint32_t TakeNextProjectTitleNumber() { return m_projectTitleCounter++; }
    // 1 while a new project is being made, 0 while one is opened.
    uint8_t GetNewProjectFlag() const { return m_newProjectFlag.load(); }
    void SetNewProjectFlag(uint8_t flag) { m_newProjectFlag.store(flag); }
    void ShowWindowsDialog();

    // --- Status ---
    // Scan status and progress in pane 1 and the progress control, on the user-interface thread.
    void ShowScanStatus(int32_t code);
    void ShowScanningProgress(int32_t percent);
    void ShowScanningProgressFraction(double percent);
    void ShowPeakDetectionProgress(int32_t percent);
    // From any thread: the text goes through the instrument state, kMsgStatusTextChanged shows it.
    void PostStatusText(const std::string& text);
    // 0 or less: the notice window's own duration.
    void ShowNotification(const std::string& text, int32_t durationMs);
    bool StopScanOfProject(int32_t projectId) override;
    bool IsStopOfProjectOffered(int32_t projectId) override;
    // The project of the active project window (null when another window is active).
    TfrmMainApp* GetActiveProject() const;
    // The frame as the engine link and the controller reach it (made on first use, lives with the
    // frame).
    CMainFrameLink& GetFrameLink();

    // Pane 0 for an empty status text: "  Selected Analyzer:  " and the selected analyser's name, or
    // kReadyText while no analyser is selected and no project with preferences is active.
    std::string SelectedAnalyzerStatusText();
    // While pane 0 names the analyser, names it again (a project window was built or activated, or
    // the analyser's selection changed).
    void RefreshStatusText();
    static constexpr const char* kReadyText = "Ready";
    // The text pane 0 shows at idle.
    const QString& GetStatusMessage() const { return m_statusMessage; }
    void SetStatusMessage(const QString& text);
    // Shows the status message in pane 0 (at idle).
    void ShowStatusMessage();
    CMainStatusBar* GetMainStatusBar() const { return m_statusBar; }
    CProgressInStatus* GetProgressControl() const { return m_progress; }
    CInformationMessages* GetInformationWindow() const { return m_information; }
    // The information window's place in the laid-out client: the lower third, 50 pixels up.
    QRect InformationWindowRect() const;
    // Puts the information window at its place (also brings it out of a minimised or maximised state).
    void PlaceInformationWindow();
    CWndMainNotification* GetNotificationWindow() const { return m_notification; }
    CWndCommunication* GetCommunicationWindow() const { return m_communication; }
    std::array<CMainToolBar*, 3> GetToolBars() const { return m_toolBars; }
    // The tool-bar picture of a command; a null icon for a command without one.
    QIcon GetCommandIcon(uint32_t commandId) const;

    // --- Devices and threads ---
    CEngineObjects* GetEngineObjects() const { return m_engine.get(); }
    CConnectionLink* GetConnectionLink() const { return m_link.get(); }
    CConnectionThread* GetConnectionThread() const { return m_connectionThread.get(); }
    // How the program's own connection stands: Connecting from creation until its thread has made
    // it; Ready where the program connects nothing by itself (no devices).
    CConnectionThread::Progress GetConnectionProgress() const;
    CNamedPipeListenerManager* GetPipeListener() const { return m_pipeListener.get(); }
    // 1 while an outside program answers the hand-held probe cells through the pipe.
    int32_t GetPipeMode() const { return m_pipeMode.load(); }
    AnalyzerPing* GetPing() const { return m_ping.get(); }
    // Tests put their own devices or ping in place before the connection thread starts.
    void SetConnectionDevices(std::unique_ptr<CConnectionDevices> devices);
    void SetPing(std::unique_ptr<AnalyzerPing> ping);
    // The connection thread's entry: runs the thread's loop until it is asked to stop; returns 0.
    static uint32_t ConnectionThreadProc(CConnectionThread& thread, const std::stop_token& stop);
    // The connection thread's result texts (and the controller's state 0 unless both connected).
    void ReportConnectionResult(bool scannerConnected, bool analyzerConnected);
    // The run flag and running count the scan-probes page's arm-position polling thread keeps.
    std::atomic<uint8_t>& GetArmPollRunFlag() { return m_armPollRun; }
    std::atomic<int32_t>& GetArmPollRunningCount() { return m_armPollRunning; }

    // --- Timers, size and move ---
    void OnTimer(int timerId);
    bool IsTimerActive(int timerId) const;
    bool IsStartupSettled() const { return m_startupSettled; }
    bool IsMovePending() const { return m_movePending; }

    // --- Closing ---
    bool IsClosing() const { return m_closing.load() != 0; }
    // The close guard: false (with its box) while a scan runs or its stop is still completing.
    bool MayClose();
    // Asks the project windows to save; false when the user cancelled (the frame stays open).
    bool OnClose();
    // A close was taken: the program ends once its event loop has returned.
    bool IsCloseAccepted() const { return m_closeAccepted; }
    // A close waits (with the busy cursor) for a stop or a detection to end by itself.
    bool IsCloseWaiting() const;
    void SetCloseSettleBound(std::chrono::milliseconds bound) { m_closeSettleBound = bound; }

    // The emergency stop of robot-arm scans (triggered by Ctrl+Enter with probe type 2).
    void SetStopScanFrame(std::unique_ptr<CStopScanFrame> frame);
    CStopScanFrame* GetStopScanFrame() const { return m_stopScanFrame.get(); }
    // What reads the stop controls' clicks under a modal window (tests feed it the window system's events).
    CommandButtonsPastModal* GetStopControlsPastModal() const { return m_buttonsPastModal.get(); }
    // The program's sounds, played through the frame's player while it lives.
    CSoundEffectPlayer* GetSoundPlayer() const { return m_soundPlayer.get(); }

    // The single-instance lock, released last at teardown.
    void SetSingleInstanceLock(SingleInstanceLock* lock) { m_instanceLock = lock; }

protected:
    int64_t HandleMessage(Message& message) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Relays the view frames of the active project window's project (after the window was moved).
    virtual void RelayoutViewFrames();

private:
    bool CreateStatusBar();
    bool CreateToolBars();
    void CreateMenus();
    // The command's action, made with its caption, key and handler the first time.
    QAction* CommandAction(uint32_t commandId);
    // The tool-bar button (the frame's or a project window's) of a command whose key reaches every
    // window, lying at `at` of the main window, the command offered or not; null where none lies.
    QAction* EveryWindowCommandButtonAt(const QPoint& at);
    // The windows that hold a control whose only purpose is to stop a run or the scanner's motion (the
    // main window's tool bars, the STOP window), and the action of such a control at a point of one.
    std::vector<QWidget*> StopControlWindows();
    QAction* StopControlAt(const QWidget& window, const QPoint& at);
    // A command key that reaches every window, typed where a modal window holds the program: the
    // toolkit matches no key of the frame there, so the key is the command's from here (a box that
    // asks whether the run goes on takes the Stop key as its Cancel). True when the key was taken.
    bool DeliverKeyPastModalWindow(QKeyEvent& key, QObject* target);
    // Brings a menu's items up to date as it opens: enabled by the command table, the recent files.
    void UpdateMenu(QMenu* menu);
    void AddStandardCommands();
    void CreateInformationWindow();
    // The client was shown or resized.
    void OnClientAreaLaidOut();
    // The information window's content is about to be shown by anything but the user's command (the
    // frame's first show, a layout put back): the area would make it the active window, and the
    // project commands (Scan among them) would lose the project window the program or the user made
    // active. That window is made active again, with the keyboard where it was.
    void KeepProjectActiveOverInformation();
    void StartEngine();
    void StartTimers();
    void FirstLayout();
    QRect MeasureProgressRect() const;
    void OnStatusText();
    void RegisterStatusMessages();
    void OnDevicesConnected();
    void OnSetupProgress(int32_t percent);
    void SetScanPaneText(const std::string& text);
    void SetProgress(uint32_t colour, int32_t position);
    void SetRunningFramesIdle();
    // Made on first need, for robot-arm scans.
    void ShowStopScanFrame();

    // Commands.
    void RegisterCommands();
    CViewTreeWidget* ActiveTree() const;
    CTreeItem* SelectedRecord() const;
    bool HasActiveProjectView() const;
    void ResetArmQueueForRun();
    // A Scan asked for while the active project window's Connect is on its way runs once the
    // connection is ready (true); false when no Connect is on its way.
    bool RunOnceConnected(uint32_t commandId);
    void OnScan();
    void OnScanContinuously();
    void OnSettings();
    void OnAddNodeThroughProject(uint16_t kind);
    void ToggleInformationWindow();
    void ToggleToolBar(size_t index);
    void RefreshWindowMenu();

    // Private messages of the commands' side.
    void RegisterCommandMessages();
    int64_t OnHandHeldProbeCell(Message& message);
    void FillProbePosition(int64_t recordAddress) const;
    int64_t AskPipeClient(const std::array<int32_t, 5>& values);
    int64_t AskHandHeldProbeDialog(int32_t row, int32_t column);
    // Whether a waiting prompt must give up: the run's stop, the frame closing, the scanning node gone.
    bool IsProbePromptCancelled(const std::stop_token& stop, const void* scanningMediator) const;
    void MarkControllerStop();
    void LogMemoryStatus();
    void StopThreads();
    int32_t WorkflowState() const;
    void WaitToClose();
    void OnCloseWaitTick();

    Options m_options;
    CCommandTable m_commands;
    std::map<uint32_t, MessageHandler> m_messageHandlers;

    MainFrameIniSettings m_ini;
    std::atomic<int32_t> m_pipeMode{0};
    std::atomic<uint8_t> m_newProjectFlag{1};
    std::atomic<uint8_t> m_closing{0};
    bool m_startupSettled = false;
    bool m_movePending = false;
    std::chrono::steady_clock::time_point m_lastMove{};
    bool m_progressCreated = false;
    int m_progressOffset = 0;
    QString m_statusMessage;
    // Pane 0 names the selected analyser (the instruments' status text was empty).
    bool m_statusShowsAnalyzer = false;
    // The analyser selection pane 0 was last worked out for.
    int32_t m_statusAnalyzerShown = -1;
    // A status text was posted to this frame (from any thread): the first layout keeps it.
    std::atomic<bool> m_statusTextPosted{false};
    bool m_created = false;
    bool m_tornDown = false;
    bool m_allThreadsEnded = true;
    bool m_closeAccepted = false;
    // The bounded wait of a close ended: the next close takes the state as it finds it.
    bool m_closeWaitOver = false;
    QTimer* m_closeWaitTimer = nullptr;
    std::chrono::steady_clock::time_point m_closeWaitDeadline{};
    std::unique_ptr<WaitCursorGuard> m_closeWaitCursor;
    std::chrono::milliseconds m_closeSettleBound{kCloseSettleBound};

    QMdiArea* m_mdiArea = nullptr;
    CMainStatusBar* m_statusBar = nullptr;
    CProgressInStatus* m_progress = nullptr;
    std::array<CMainToolBar*, 3> m_toolBars{};
    // The tool-bar picture of each command that has one (also shown by its menu item).
    std::map<uint32_t, QIcon> m_commandIcons;
    // The command actions, made on first need (owned by the frame).
    std::map<uint32_t, QAction*> m_commandActions;
    CInformationMessages* m_information = nullptr;
    // Whether the window was placed in a laid-out client, and where.
    bool m_informationPlaced = false;
    // Set while the user's command shows the information window: its activation is theirs then.
    bool m_informationShownByCommand = false;
    QRect m_informationRect;
    CWndMainNotification* m_notification = nullptr;
    CWndCommunication* m_communication = nullptr;
    std::map<int, QTimer*> m_timers;
    // Holds the first layout (the connection thread, the sound effects) until the window is on the
    // screen.
    std::unique_ptr<FirstPaintGate> m_firstPaintGate;

    // Clicks on those buttons while a modal window holds the program.
    std::unique_ptr<CommandButtonsPastModal> m_buttonsPastModal;
    // The STOP window's click as such a control: the emergency stop.
    QAction* m_emergencyStop = nullptr;
    std::unique_ptr<CStopScanFrame> m_stopScanFrame;
    // From a continuous run's start to its end: a sweep's end is not the run's.
    bool m_continuousRunGoing = false;
    std::unique_ptr<CSoundEffectPlayer> m_soundPlayer;
    QMenu* m_windowMenu = nullptr;
    std::shared_ptr<CNamedPipeIncomingClient> m_pipeClient;
    std::optional<int32_t> m_pipeAnswer;
    QEventLoop* m_pipeWaitLoop = nullptr;
    std::chrono::milliseconds m_pipeAnswerWindow{std::chrono::seconds(31)};
    std::string m_chosenScannerAddress;
    std::string m_chosenScannerId;
    // The scanner search's two lists, kept between its runs.
    std::vector<std::string> m_searchedAddresses;
    std::vector<std::string> m_searchedIds;
    QPointer<QWidget> m_driverParametersWindow;
    std::unique_ptr<CMainFrameDisplayLink> m_frameLink;
    std::vector<std::unique_ptr<TfrmMainApp>> m_projects;
    // Goes before the projects: its windows free their projects from the array while it exists.
    std::unique_ptr<CProjectDocumentFactory> m_documentFactory;
    QPointer<QMdiSubWindow> m_activeProjectFrame;
    uint32_t m_projectCounter = 0;
    uint32_t m_projectTitleCounter = 1;
    int m_mdiWalk = -1;

    std::unique_ptr<CEngineObjects> m_engine;
    std::unique_ptr<CConnectionLink> m_link;
    std::unique_ptr<CConnectionDevices> m_devices;
    std::unique_ptr<AnalyzerPing> m_ping;
    std::unique_ptr<CNamedPipeListenerManager> m_pipeListener;
    std::unique_ptr<CConnectionThread> m_connectionThread;
    std::atomic<uint8_t> m_armPollRun{1};
    std::atomic<int32_t> m_armPollRunning{0};
    SingleInstanceLock* m_instanceLock = nullptr;
};

} // namespace orv

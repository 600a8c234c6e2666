// The program: Orvilant's window side over its model and in-process engine.

#include "app/CClientConnectionLink.h"
#include "app/CHalvionApp.h"
#include "app/FirstPaintBackingStore.h"
#include "app/FirstPaintOnOneProcessor.h"
#include "app/OrvilantApplication.h"
#include "app/SessionBusAbsence.h"
#include "app/StartupWarmUp.h"
#include "dialogs/CReportFileOpener.h"
#include "dialogs/CScanDataDescriptionDialog.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "dialogs/FrameDialogMakers.h"
#include "overlay/CDlgStitcher.h"
#include "overlay/camera/CProbeMarkerTracker.h"
#include "overlay/camera/CVideoCap.h"
#include "platform/fs/FileIo.h"
#include "platform/sync/TeardownDeadline.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CViewFrameMaker.h"
#include "views/spectral/CSpectralSidePanel.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace {

int RunProgram(int argc, char** argv) {
    // Begun before the application object, whose connection to the display it runs beside.
    orv::StartupWarmUp warmUp;
    orv::OrvilantApplication application(argc, argv);
    warmUp.FinishBeforeTheFirstWindow();
    // A session that names no bus is one without a bus for the toolkit too. Settled before the threads
    // beside the first window start: it sets the environment for a moment and puts it back, which no
    // other thread may read meanwhile.
    orv::SettleAbsentSessionBus();
    const orv::StartupWarmUp::BesideTheFirstWindow besideTheFirstWindow;
    // The first window's paint on the window thread's processor, with the pool's threads.
    const orv::FirstPaintOnOneProcessor firstPaint([&warmUp] { return warmUp.PoolThreadIds(); });
    // And into memory asked for while the window is still being built.
    const orv::FirstPaintBackingStore firstPaintMemory;
    // Once the program is asked to end, it ends within a bound whatever a destructor waits for.
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [] { orv::TeardownDeadline::StartForProcess(orv::CHalvionApp::kTeardownBound); });
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    // The nodes' views open in frames of the project windows.
    orv::CViewFrameMaker::Install();
    // With the option panels under their maps and plots.
    orv::CSpatialSidePanel::Install();
    orv::CSpectralSidePanel::Install();
    // Their settings in the settings sheet and its pages.
    orv::CSettingsSheetMaker::Install();
    // The main frame's dialogs and windows, and the export command's file dialog.
    orv::InstallFrameDialogMakers();
    // A Report Generator node's report file in the desktop's word processor.
    orv::CReportFileOpener::Install();
    // The scan-data list's Stitch in the stitcher.
    orv::CDlgStitcher::InstallMaker();
    // A scan's description, parameters and overlay placement from the scan-data list and the views.
    orv::CScanDataDescriptionDialog::Install();
    // Hand-held probe nodes follow their probe's marker in the picture of the chosen camera.
    orv::InstallProbeMarkerTracking();
    orv::CHalvionApp::Options options;
    // The client's scan state controller and command queue over the engine's pipes, with the frame's
    // displays: without them the program would connect its devices but could never run a scan.
    options.frame.makeConnectionLink = &orv::CClientConnectionLink::MakeForFrame;
    int exitCode = 0;
    {
        orv::CHalvionApp app(std::move(arguments), std::move(options));
        exitCode = app.Run();
    }
    // A close taken before the event loop ran has no quit to start the deadline with.
    orv::TeardownDeadline::StartForProcess(orv::CHalvionApp::kTeardownBound);
    orv::TeardownDeadline::SetProcessExitCode(exitCode);
    orv::TeardownDeadline::SetProcessStage("the cameras' release threads");
    // Cameras closed as the windows went are still closing on their release threads.
    orv::JoinCameraReleaseThreads();
    orv::TeardownDeadline::SetProcessStage("the application object");
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) makes a write fail as a full disk does; SIGXFSZ would end the
    // program with the user's work unsaved.
    orv::IgnoreFileSizeLimitSignal();
    const int exitCode = RunProgram(argc, argv);
    orv::TeardownDeadline::SetProcessStage("the process's global objects");
    return exitCode;
}

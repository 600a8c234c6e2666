#pragma once

// The dialogs and small windows the main frame opens (the about box, the hand-held probe prompt, the
// scanner search, the driver-parameters window, the STOP window of robot-arm scans) and the export
// command's file chooser. Their library installs makers for them at start, as the views' library
// does for the frames, so the frame never includes them; without a maker the request is logged and
// nothing is shown.
//
// User-interface thread only.

#include "app/CStopScanFrame.h"
#include "engine/CDeviceManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QString;
class QWidget;

namespace orv {

class MessageTarget;
class QExportFileChooser;
class SetupScan;

class CFrameDialogs {
public:
    // The scan-head ID the main frame holds while no scanner is connected.
    static constexpr int32_t kNoScannerHeadId = 255;
    // The hand-held probe prompt's answers: probe the cell, skip it, abort the scan.
    static constexpr int kProbeCell = 1;
    static constexpr int kSkipCell = 2;
    static constexpr int kAbortScan = 3;

    // Writes the adapter's static-IP settings (flag, address, mask); true when the adapter took them.
    using StaticIpWriter = std::function<bool(uint8_t useStaticIp, std::string address, std::string mask)>;
    // The analyser's timing for a bandwidth, empty when it cannot be read now.
    using TimingSource = std::function<std::optional<CDeviceManager::AnalyzerTiming>(float rbw)>;

    // The network scanners found so far (equal lengths, in the order the answers came) and the one
    // the user chose.
    struct ScannerSearch {
        std::vector<std::string> addresses;
        std::vector<std::string> ids;
        std::string chosenAddress;
        std::string chosenId;
    };

    struct Makers {
        // The about box for the frame's scan-head ID, not shown yet.
        std::function<std::unique_ptr<QDialog>(int32_t scanHeadId, StaticIpWriter writer, QWidget* parent)>
            about;
        // The hand-held probe prompt for one cell, not shown yet; it answers kProbeCell, kSkipCell or
        // kAbortScan.
        std::function<std::unique_ptr<QDialog>(const QString& cellText, QWidget* parent)> handHeldProbe;
        // Runs the scanner search modally over what the last one found; true when the user chose a
        // scanner. The lists are those of this search either way.
        std::function<bool(ScannerSearch& search, QWidget* parent)> scannerSearch;
        // The driver-parameters window, not shown yet; `frame` receives AppMessage::kDriverParametersClosed
        // when the user cancels and destroys the window.
        std::function<QWidget*(SetupScan& setup, TimingSource timing, MessageTarget* frame, QWidget* parent)>
            driverParameters;
        std::function<std::unique_ptr<CStopScanFrame>(CStopScanFrame::Actions actions, QWidget* owner)>
            stopScanFrame;
        // The export command's chooser of the file to save, its dialogs owned by `owner`.
        std::function<std::shared_ptr<QExportFileChooser>(QWidget* owner)> exportChooser;
    };

    // Installs the makers and answers the ones they replace (tests put the old ones back).
    static Makers Install(Makers makers);

    // Each null, or false, when its maker is not installed.
    static std::unique_ptr<QDialog> MakeAboutBox(int32_t scanHeadId, StaticIpWriter writer, QWidget* parent);
    static std::unique_ptr<QDialog> MakeHandHeldProbePrompt(const QString& cellText, QWidget* parent);
    static bool RunScannerSearch(ScannerSearch& search, QWidget* parent);
    static QWidget* MakeDriverParameters(SetupScan& setup, TimingSource timing, MessageTarget* frame,
                                         QWidget* parent);
    static std::unique_ptr<CStopScanFrame> MakeStopScanFrame(CStopScanFrame::Actions actions, QWidget* owner);
    static std::shared_ptr<QExportFileChooser> MakeExportChooser(QWidget* owner);
};

} // namespace orv

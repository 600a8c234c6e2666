/*
 * Hands each request of the main frame to a maker kept in one process-wide Makers table, so the
 * frame builds these dialogs without knowing their types. Install swaps the whole table at once,
 * and every Make or Run call looks up its own maker through Find at the time of the call. An empty
 * maker logs a line naming the item and gives null, or false for the scanner search, with nothing
 * built or shown.
 */
#include "app/CFrameDialogs.h"

#include "platform/log/InformationLog.h"
#include "project/export/QExportFileChooser.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <utility>

namespace orv {
namespace {

// A function-local static is built on its first use, so Install and the makers work even when
// called during the start-up of other static objects.
CFrameDialogs::Makers& InstalledMakers() {
    static CFrameDialogs::Makers makers;
    return makers;
}

// The maker, or a log line saying what cannot be shown.
template <typename Maker> const Maker* Find(const Maker& maker, const char* what) {
    // An empty std::function tests false; this is the only case that logs.
    if (!maker) {
        AddInformationMessage(0, std::string(what) + " is not available.");
        return nullptr;
    }
    return &maker;
}

} // namespace

// std::exchange moves the new table in and returns the old one intact, so calling Install again
// with the answer restores the earlier makers.
CFrameDialogs::Makers CFrameDialogs::Install(Makers makers) {
    return std::exchange(InstalledMakers(), std::move(makers));
}

std::unique_ptr<QDialog> CFrameDialogs::MakeAboutBox(int32_t scanHeadId, StaticIpWriter writer,
                                                     QWidget* parent) {
    const auto* maker = Find(InstalledMakers().about, "The about box");
    return maker != nullptr ? (*maker)(scanHeadId, std::move(writer), parent) : nullptr;
}

std::unique_ptr<QDialog> CFrameDialogs::MakeHandHeldProbePrompt(const QString& cellText, QWidget* parent) {
    const auto* maker = Find(InstalledMakers().handHeldProbe, "The hand-held probe prompt");
    return maker != nullptr ? (*maker)(cellText, parent) : nullptr;
}

bool CFrameDialogs::RunScannerSearch(ScannerSearch& search, QWidget* parent) {
    const auto* maker = Find(InstalledMakers().scannerSearch, "The scanner search");
    // The short-circuit skips the call when the maker is absent; false then means either no maker
    // or no scanner chosen.
    return maker != nullptr && (*maker)(search, parent);
}

QWidget* CFrameDialogs::MakeDriverParameters(SetupScan& setup, TimingSource timing, MessageTarget* frame,
                                             QWidget* parent) {
    const auto* maker = Find(InstalledMakers().driverParameters, "The driver-parameters window");
    return maker != nullptr ? (*maker)(setup, std::move(timing), frame, parent) : nullptr;
}

std::unique_ptr<CStopScanFrame> CFrameDialogs::MakeStopScanFrame(CStopScanFrame::Actions actions,
                                                                 QWidget* owner) {
    const auto* maker = Find(InstalledMakers().stopScanFrame, "The STOP window");
    return maker != nullptr ? (*maker)(std::move(actions), owner) : nullptr;
}

std::shared_ptr<QExportFileChooser> CFrameDialogs::MakeExportChooser(QWidget* owner) {
    const auto* maker = Find(InstalledMakers().exportChooser, "The export file dialog");
    return maker != nullptr ? (*maker)(owner) : nullptr;
}

} // namespace orv

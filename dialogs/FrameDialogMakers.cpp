/*
 * Fills a CFrameDialogs::Makers with one factory per frame dialog or window and hands the set to
 * CFrameDialogs::Install, which keeps the set for building them later. Most makers return a new
 * widget owned by a smart pointer. The scanner search instead runs its dialog modally and reports
 * through its argument. The driver-parameters maker returns a raw pointer whose lifetime follows
 * its Qt parent. The export maker also records the owner window that every ExportFileDialog will
 * use.
 */
#include "dialogs/FrameDialogMakers.h"

#include "app/CFrameDialogs.h"
#include "app/stacking/WindowBesideOpener.h"
#include "dialogs/CDlgAbout.h"
#include "dialogs/CDlgHandHeldProbe.h"
#include "dialogs/CDlgSearchForZeltp.h"
#include "dialogs/CDlgSetupDriverParameters.h"
#include "dialogs/CStopScanWindow.h"
#include "dialogs/ExportFileDialog.h"

#include <memory>
#include <utility>

namespace orv {

void InstallFrameDialogMakers() {
    CFrameDialogs::Makers makers;
    makers.about = [](int32_t scanHeadId, CFrameDialogs::StaticIpWriter writer, QWidget* parent) {
        return std::make_unique<CDlgAbout>(scanHeadId, std::move(writer), parent);
    };
    makers.handHeldProbe = [](const QString& cellText, QWidget* parent) {
        auto dialog = std::make_unique<CDlgHandHeldProbe>(parent);
        dialog->SetCellText(cellText);
        return dialog;
    };
    // The lists and the choice are written back whether or not the user accepted; only the
    // returned flag tells acceptance.
    makers.scannerSearch = [](CFrameDialogs::ScannerSearch& search, QWidget* parent) {
        CDlgSearchForZeltp dialog(search.addresses, search.ids, parent);
        const bool chosen = dialog.exec() == QDialog::Accepted;
        search.addresses = dialog.GetScannerIps();
        search.ids = dialog.GetScannerIds();
        search.chosenAddress = dialog.GetSelectedIp();
        search.chosenId = dialog.GetSelectedId();
        return chosen;
    };
    makers.driverParameters = [](SetupScan& setup, CFrameDialogs::TimingSource timing, MessageTarget* frame,
                                 QWidget* parent) -> QWidget* {
        // Raw new: with a non-null parent, Qt deletes the dialog along with the parent.
        auto* dialog = new CDlgSetupDriverParameters(setup, std::move(timing), frame, parent);
        if (parent != nullptr) {
            WindowBesideOpener::Place(*dialog, *parent);
        }
        return dialog;
    };
    // Created without a parent, so the caller's unique_ptr alone owns it; the owner is used only
    // to place it.
    makers.stopScanFrame = [](CStopScanFrame::Actions actions, QWidget* owner) {
        auto window = std::make_unique<CStopScanWindow>(std::move(actions));
        if (owner != nullptr) {
            WindowBesideOpener::Place(*window, *owner);
        }
        return window;
    };
    makers.exportChooser = [](QWidget* owner) {
        // Stored in a static, so each chooser made afterwards uses the owner passed last.
        ExportFileDialog::SetOwnerWindow(owner);
        return std::make_shared<ExportFileDialog>();
    };
    CFrameDialogs::Install(std::move(makers));
}

} // namespace orv

/*
 * Supplies the form view factory with the settings sheet and its pages, so the factory can build
 * these dialogs without linking them. MakeSheet builds the node options sheet on a view's window,
 * and MakePage maps a page kind to its page class, each built on the shared node mediator. Install
 * registers both functions with the factory.
 */
#include "dialogs/CSettingsSheetMaker.h"

#include "app/projectwindows/CFormViewFactory.h"
#include "app/projectwindows/CHalvionView.h"
#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPageAmplitudeAdjust.h"
#include "dialogs/CPageNodeDescription.h"
#include "dialogs/CPagePreferenceAnalyzer.h"
#include "dialogs/CPagePreferenceScannerType.h"
#include "dialogs/CPagePreferenceSpectralDisplay.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CPageScanProbes.h"
#include "dialogs/CPageSpatialScan.h"
#include "dialogs/CPageSpectralScan.h"
#include "dialogs/CPageSpectralSpatialDefineScripting.h"

namespace orv {

std::unique_ptr<QSettingsSheet> CSettingsSheetMaker::MakeSheet(const std::string& caption,
                                                               CHalvionView& formView, int32_t firstPage) {
    // The node options sheet is parented to the view's window, opens at firstPage and is returned
    // through its QSettingsSheet base.
    return std::make_unique<CNodeOptionsSheet>(caption, formView.window(), firstPage);
}

std::unique_ptr<QSettingsPage> CSettingsSheetMaker::MakePage(QSettingsPageKind kind, QNodeMediator& mediator,
                                                             uint16_t scanKind) {
    switch (kind) {
    case QSettingsPageKind::SpectralScan:
        return std::make_unique<CPageSpectralScan>(mediator);
    case QSettingsPageKind::SpatialScan:
        return std::make_unique<CPageSpatialScan>(mediator);
    case QSettingsPageKind::AmplitudeAdjust:
        return std::make_unique<CPageAmplitudeAdjust>(mediator);
    case QSettingsPageKind::PreferenceAnalyzer:
        return std::make_unique<CPagePreferenceAnalyzer>(mediator);
    case QSettingsPageKind::PreferenceSpectralDisplay:
        return std::make_unique<CPagePreferenceSpectralDisplay>(mediator);
    case QSettingsPageKind::DefineScripting:
        return std::make_unique<CPageSpectralSpatialDefineScripting>(mediator);
    case QSettingsPageKind::PreferenceScannerType:
        return std::make_unique<CPagePreferenceScannerType>(mediator);
    case QSettingsPageKind::NodeDescription:
        return std::make_unique<CPageNodeDescription>(mediator);
    case QSettingsPageKind::ScanProbes:
        // The scan probes page is the only one that takes scanKind; every other kind ignores it.
        return std::make_unique<CPageScanProbes>(mediator, scanKind);
    case QSettingsPageKind::ReportGenerator:
        return std::make_unique<CPageReportGenerator>(mediator);
    // A kind with no case here yields null, so callers must handle a missing page.
    default:
        return nullptr;
    }
}

void CSettingsSheetMaker::Install() {
    // Both makers are handed over as plain static function pointers, so no instance of this class
    // is ever made.
    CFormViewFactory::SetSettingsMaker({&CSettingsSheetMaker::MakeSheet, &CSettingsSheetMaker::MakePage});
}

} // namespace orv

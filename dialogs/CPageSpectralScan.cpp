/*
 * Builds the spectral scan settings page, fills it from a node, and writes the user's settings
 * back. The constructor lays out the controls once. FillPage copies the node's scan options and
 * spectral display options into them, and uses the node kind and the attached probe to decide
 * which rows are shown and how many control levels are offered. OnApply parses every number field,
 * checks the frequencies and the peak count, and only then stores anything. The controls shared
 * with other scan pages go through the base page's ConnectSharedControls, FillSharedControls and
 * ApplySharedControls.
 */
#include "dialogs/CPageSpectralScan.h"

#include "analyzers/CInstrumentInfo.h"
#include "app/CMainFrame.h"
#include "app/controls/CMyComboBox1.h"
#include "core/QAttachedScannerSource.h"
#include "core/QScanOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CSpinButtonCtrl.h"
#include "dialogs/ScanPageTables.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "project/nodes/QNodeMediator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <initializer_list>
#include <limits>

namespace orv {
namespace {

// Uses the printf-style pattern %-8.3f: three decimals, left-aligned and padded to eight
// characters, so 2400.5 becomes "2400.500" and 1.5 becomes "1.500" followed by three blanks.
QString Fixed3(float value) {
    return QString::fromStdString(FormatFieldNumber("%-8.3f", static_cast<double>(value)));
}

// True only when a main frame exists and it has a pipe client. FillLevelList uses this to offer a
// hand-held probe scan node a single level when no client is connected.
bool HandHeldClientConnected() {
    const CMainFrame* frame = CMainFrame::GetMainFrame();
    return frame != nullptr && frame->GetPipeClient() != nullptr;
}

} // namespace

// Only the controls are built here. They stay empty until FillPage copies a scan into them.
CPageSpectralScan::CPageSpectralScan(QNodeMediator& mediator)
    : CScanSettingsPage(QSettingsPageKind::SpectralScan, kCaption, mediator) {
    BuildControls();
}

CPageSpectralScan::~CPageSpectralScan() = default;

// Labels, edits, spins and units go in columns 0 to 3, and the check boxes go in columns 5 and 6.
// Column 4 is kept as a 24-pixel gap between the two groups.
void CPageSpectralScan::BuildControls() {
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    // Made in tab order.
    m_startEdit = Edit(kStartEdit);
    m_startSpin = Spin(kStartSpin);
    m_stopEdit = Edit(kStopEdit);
    m_stopSpin = Spin(kStopSpin);
    m_rbwList = RbwList(kRbwList);
    m_referenceEdit = Edit(kReferenceEdit);
    m_referenceSpin = Spin(kReferenceSpin);
    m_measurePeaks = Check("Measure Peaks", kMeasurePeaks);
    m_maxPeaksEdit = Edit(kMaxPeaksEdit);
    m_peakHold = Check("Peak Hold", kPeakHold);
    m_averaging = Check("Spectral Averaging", kAveraging);
    m_replaceData = Check("Replace Data When Running Continuously", kReplaceData);
    m_levelList = Combo(kLevelList);
    m_levelLabel = Label("Control Level", kLevelLabel);
    m_interleaved = Check("Interleaved Scan", kInterleaved);
    m_dcCoupled = Check("Spectrum Analyzer in DC Coupled Mode", kDcCoupled);
    m_averagingEdit = Edit(kAveragingEdit);
    m_averagingSpin = Spin(kAveragingSpin);
    m_averagingLabel = Label("Averaging", kAveragingLabel);
    m_sweepsEdit = Edit(kSweepsEdit);
    m_sweepsLabel = Label("Sweeps Per Cell:", kSweepsLabel);
    m_sweepsList = Combo(kSweepsList);
    m_useSameView = Check("Use Same View Setting", kUseSameView);

    grid->addWidget(Label("Start Frequency"), 0, 0);
    grid->addWidget(m_startEdit, 0, 1);
    grid->addWidget(m_startSpin, 0, 2);
    grid->addWidget(UnitLabel(kStartField), 0, 3);
    grid->addWidget(Label("Stop Frequency"), 1, 0);
    grid->addWidget(m_stopEdit, 1, 1);
    grid->addWidget(m_stopSpin, 1, 2);
    grid->addWidget(UnitLabel(kStopField), 1, 3);
    grid->addWidget(Label("RBW"), 2, 0);
    grid->addWidget(m_rbwList, 2, 1);
    grid->addWidget(Label("Reference Level"), 3, 0);
    grid->addWidget(m_referenceEdit, 3, 1);
    grid->addWidget(m_referenceSpin, 3, 2);
    grid->addWidget(UnitLabel(kReferenceLevelField, kReferenceUnit), 3, 3);
    grid->addWidget(m_levelLabel, 4, 0);
    // The level list spans columns 1 to 3, so it also covers the spin and unit columns, which that
    // row leaves empty.
    grid->addWidget(m_levelList, 4, 1, 1, 3);
    grid->addWidget(m_averagingLabel, 5, 0);
    grid->addWidget(m_averagingEdit, 5, 1);
    grid->addWidget(m_averagingSpin, 5, 2);
    grid->addWidget(m_sweepsLabel, 6, 0);
    grid->addWidget(m_sweepsEdit, 6, 1);
    grid->addWidget(m_sweepsList, 6, 2, 1, 2);

    grid->setColumnMinimumWidth(4, 24);
    grid->addWidget(m_measurePeaks, 0, 5, 1, 2);
    grid->addWidget(Label("Maximum Number Of Peaks:", kMaxPeaksLabel), 1, 5);
    grid->addWidget(m_maxPeaksEdit, 1, 6);
    grid->addWidget(m_peakHold, 2, 5, 1, 2);
    grid->addWidget(m_replaceData, 3, 5, 1, 2);
    grid->addWidget(m_dcCoupled, 4, 5, 1, 2);
    // The controls the page always hides, below the others.
    grid->addWidget(m_averaging, 5, 5, 1, 2);
    grid->addWidget(m_interleaved, 6, 5, 1, 2);
    grid->addWidget(m_useSameView, 7, 5, 1, 2);
    // The empty row 8 and column 7 absorb any extra space, which keeps the controls packed in the
    // top-left corner.
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(7, 1);

    // Each spin passes its delta to StepFrequency together with its own edit and field, so an
    // arrow only ever changes the frequency next to it.
    m_startSpin->SetDeltaHandler([this](int delta) { StepFrequency(*m_startEdit, kStartField, delta); });
    m_stopSpin->SetDeltaHandler([this](int delta) { StepFrequency(*m_stopEdit, kStopField, delta); });
    // This runs last because it relies on every control pointer assigned above being set.
    ConnectSharedControls();
}

// Eleven controls are switched here. The level list, averaging, sweeps, interleaving, DC coupling
// and same-view controls keep their current state.
void CPageSpectralScan::EnableControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_startEdit, m_stopEdit, m_rbwList, m_referenceEdit, m_peakHold, m_replaceData, m_startSpin,
             m_stopSpin, m_referenceSpin, m_measurePeaks, m_maxPeaksEdit}) {
        control->setEnabled(enable);
    }
}

void CPageSpectralScan::FillPage(const QScanOptions& scan) {
    const uint16_t kind = m_pMediator->GetKind();

    m_maxPeaksEdit->setText(QString::number(scan.GetMaxPeaks()));
    m_startEdit->setText(Fixed3(scan.GetStartFrequency()));
    m_stopEdit->setText(Fixed3(scan.GetStopFrequency()));
    m_referenceEdit->setText(Fixed3(scan.GetReferenceLevel()));
    m_nSweepsPerCell = scan.GetSweepsPerCell();
    m_sweepsEdit->setText(QString::number(m_nSweepsPerCell));

    const QSpectralDisplayOptions* display = m_pMediator->GetSpectralDisplayOptions();
    // The box is checked only when the node has spectral display options and they use the node
    // settings. A node without display options shows it unchecked.
    m_bUseSameView = display != nullptr && display->UsesNodeSettings() ? 1 : 0;
    m_useSameView->setChecked(m_bUseSameView != 0);

    FillSharedControls(scan);
    m_measurePeaks->setChecked(scan.IsMeasurePeaks());
    // Interleaving is hidden on this page for every node kind.
    m_interleaved->setVisible(false);

    // For these three kinds "Replace Data" is hidden. For any other kind it keeps the visibility
    // it was built with.
    if (IsKindOneOf(kind, {kTypeSpectralSpatialScanNode, kTypeHandHeldProbeScanNode,
                           kTypeSpectralSpatialScriptingModuleNode})) {
        m_replaceData->setVisible(false);
    }
    FillLevelList(scan);
    // The control level row appears only for these five kinds. For other kinds the level list is
    // still filled but not shown.
    const bool showLevels =
        IsKindOneOf(kind, {kTypeSpectralSpatialScanNode, kTypeSpectralScanNode, kTypeHandHeldProbeScanNode,
                           kTypeProjectNode, kTypeModuleNode});
    m_levelList->setVisible(showLevels);
    m_levelLabel->setVisible(showLevels);
}

// The first test wins regardless of probe. A USB scanner board, a spectral scan node, or a
// hand-held node without a client gets one entry. A robot arm gets three: a stored level of 2
// stays selected, and 3 falls back to 0. An external adapter with motors gets the whole level
// table. Any other probe keeps the defaults of one entry with index 0.
void CPageSpectralScan::FillLevelList(const QScanOptions& scan) {
    const eProbeType probe = GetInstrumentInfo().GetProbeType();
    const uint16_t kind = m_pMediator->GetKind();
    const int stored = scan.GetControlLevel();
    size_t count = 1;
    int selected = 0;
    if (probe == eProbeType::UsbScannerBoard || kind == kTypeSpectralScanNode ||
        (kind == kTypeHandHeldProbeScanNode && !HandHeldClientConnected())) {
        count = 1;
    } else if (probe == eProbeType::RobotArm) {
        count = 3;
        selected = stored <= 2 ? stored : 0;
    } else if (probe == eProbeType::ExternalAdapter && AttachedAdapterSupportsMotors()) {
        count = kLevelTable.size();
        selected = stored < static_cast<int>(count) ? stored : 0;
    }
    FillLevelEntries(count, selected);
}

// When the node has no scan options, the base OnApply runs and nothing is stored.
bool CPageSpectralScan::OnApply() {
    QScanOptions* scan = m_pMediator->GetScanOptions();
    if (scan == nullptr) {
        return CPropertyPage::OnApply();
    }
    // Every number field is read before anything is stored: nothing is stored from a refused page.
    double startTyped = 0.0;
    double stopTyped = 0.0;
    double reference = 0.0;
    double peaksTyped = 0.0;
    double sweeps = 0.0;
    // If any field fails to read, Apply stops at once and no scan value has been changed.
    if (!ReadNumberFields({{m_startEdit->text().toStdString(), kStartField, &startTyped},
                           {m_stopEdit->text().toStdString(), kStopField, &stopTyped},
                           {m_referenceEdit->text().toStdString(), kReferenceLevelField, &reference},
                           {m_maxPeaksEdit->text().toStdString(), kMaxPeaksField, &peaksTyped},
                           {m_sweepsEdit->text().toStdString(), kSweepsPerCellField, &sweeps}})) {
        return false;
    }
    // Each number fits what it is stored in: the reader refused any that did not.
    const float start = static_cast<float>(startTyped);
    const float stop = static_cast<float>(stopTyped);
    // Zero is refused too, under the same negative-value message. For example, a start of 0 never
    // reaches the order check.
    if (start <= 0.0F || stop <= 0.0F) {
        return Refuse(kNegativeFrequencyText);
    }
    // Equal values are refused as well: a start and stop of 100 and 100 both fail this test.
    if (start >= stop) {
        return Refuse(kStartNotBelowStopText);
    }
    // The cast truncates toward zero, so 12.9 becomes 12. With the checks below, 65535 is accepted
    // and 65536 is refused.
    const auto peaks = static_cast<int64_t>(peaksTyped);
    if (peaks < 0) {
        return Refuse(kNegativePeaksText);
    }
    if (peaks > std::numeric_limits<uint16_t>::max()) {
        return Refuse(kTooManyPeaksText);
    }

    // The old values are compared with what the getters return after the setters run. Any
    // adjustment a setter makes is therefore part of the change test.
    const float oldStart = scan->GetStartFrequency();
    const float oldStop = scan->GetStopFrequency();
    const float oldRbw = scan->GetRBW();
    const uint8_t oldLevel = scan->GetControlLevel();

    // The 0 to 65535 checks above make this narrowing exact.
    scan->SetMaxPeaks(static_cast<uint16_t>(peaks));
    scan->SetStartFrequency(start);
    scan->SetStopFrequency(stop);
    scan->SetReferenceLevel(static_cast<float>(reference));
    m_nSweepsPerCell = static_cast<uint32_t>(sweeps);
    scan->SetSweepsPerCell(m_nSweepsPerCell);
    scan->SetMeasurePeaks(m_measurePeaks->isChecked());
    ApplySharedControls(*scan);
    // The same-view choice is stored only when the node has spectral display options. Otherwise
    // the check box is ignored.
    if (QSpectralDisplayOptions* display = m_pMediator->GetSpectralDisplayOptions()) {
        display->SetUsesNodeSettings(m_useSameView->isChecked());
    }
    // Cells and frequencies picked for the old sweep do not belong to the new one.
    return FinishApply(scan->GetStartFrequency() != oldStart || scan->GetStopFrequency() != oldStop ||
                       scan->GetRBW() != oldRbw || scan->GetControlLevel() != oldLevel);
}

} // namespace orv

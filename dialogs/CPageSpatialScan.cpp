/*
 * Edits a node's spatial scan settings on a property page of labelled fields, drop-down lists and
 * check boxes placed in a grid. Filling reads the node's scan options, then lists the parent
 * node's scan IDs newest first and the measured frequencies of the linked scan. Picking a scan ID
 * relinks the node and refills the frequencies; picking a frequency copies it into the centre
 * field. Apply reads every number field before storing any of them, and tells FinishApply whether
 * the centre frequency, RBW or control level changed. m_peakMarkers holds one entry per row of the
 * peak list, and m_filling keeps the two choice handlers idle while the page fills.
 */
#include "dialogs/CPageSpatialScan.h"

#include "analyzers/CInstrumentInfo.h"
#include "app/QtConversions.h"
#include "app/controls/CMyComboBox1.h"
#include "core/QAttachedScannerSource.h"
#include "core/QScanOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CSpinButtonCtrl.h"
#include "dialogs/PageControls.h"
#include "dialogs/ScanPageTables.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace orv {
namespace {

// Formats through the field-number formatter, so these fields show their numbers the way the
// page's other number fields do.
QString Fixed(const char* format, float value) {
    return QString::fromStdString(FormatFieldNumber(format, static_cast<double>(value)));
}

// Only A to Z are lowered; other bytes, including those above ASCII in the code page, must match
// exactly.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `line` begins with `prefix`, ignoring the case of ASCII letters only.
bool StartsWithIgnoringCase(const std::string& line, const std::string& prefix) {
    // A prefix longer than the line never matches. An empty prefix matches any line.
    if (prefix.size() > line.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(line[i]) != LowerAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

// True only for an external adapter whose attached source also supports motors.
bool AdapterWithMotors() {
    return GetInstrumentInfo().GetProbeType() == eProbeType::ExternalAdapter &&
           AttachedAdapterSupportsMotors();
}

} // namespace

CPageSpatialScan::CPageSpatialScan(QNodeMediator& mediator)
    : CScanSettingsPage(QSettingsPageKind::SpatialScan, kCaption, mediator) {
    BuildControls();
}

CPageSpatialScan::~CPageSpatialScan() = default;

void CPageSpatialScan::BuildControls() {
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    // Made in tab order.
    m_centerEdit = Edit(kCenterEdit);
    m_centerSpin = Spin(kCenterSpin);
    m_rbwList = RbwList(kRbwList);
    m_referenceEdit = Edit(kReferenceEdit);
    m_referenceSpin = Spin(kReferenceSpin);
    m_peakHold = Check("Peak Hold", kPeakHold);
    m_averaging = Check("Spatial Averaging", kAveraging);
    m_replaceData = Check("Replace Data When Running Continuously", kReplaceData);
    // Made directly rather than through Check. OnInterleavedClicked marks the page modified
    // itself.
    m_interleaved = new QCheckBox("Interleaved Scan", this);
    m_interleaved->setObjectName(PageControlName(kInterleaved));
    m_levelList = Combo(kLevelList);
    m_levelLabel = Label("Control Level", kLevelLabel);
    m_scanIdList = Combo(kScanIdList);
    m_peakList = Combo(kPeakList);
    // The frequencies keep their columns.
    m_peakList->setMinimumContentsLength(18);
    m_dcCoupled = Check("Spectrum Analyzer in DC Coupled Mode", kDcCoupled);
    m_averagingEdit = Edit(kAveragingEdit);
    m_averagingSpin = Spin(kAveragingSpin);
    m_averagingLabel = Label("Averaging", kAveragingLabel);
    m_samplesEdit = Edit(kSamplesEdit);
    m_samplesLabel = Label("Samples Per Second:", kSamplesLabel);
    m_sweepsEdit = Edit(kSweepsEdit);
    m_sweepsLabel = Label("Sweeps Per Cell:", kSweepsLabel);
    m_sweepsList = Combo(kSweepsList);
    m_useSameView = Check("Use Same View Setting", kUseSameView);

    grid->addWidget(Label("Center Frequency"), 0, 0);
    grid->addWidget(m_centerEdit, 0, 1);
    grid->addWidget(m_centerSpin, 0, 2);
    grid->addWidget(UnitLabel(kCenterField), 0, 3);
    grid->addWidget(Label("RBW"), 1, 0);
    grid->addWidget(m_rbwList, 1, 1);
    grid->addWidget(Label("Reference Level"), 2, 0);
    grid->addWidget(m_referenceEdit, 2, 1);
    grid->addWidget(m_referenceSpin, 2, 2);
    grid->addWidget(UnitLabel(kReferenceLevelField, kReferenceUnit), 2, 3);
    grid->addWidget(m_levelLabel, 3, 0);
    grid->addWidget(m_levelList, 3, 1, 1, 3);
    grid->addWidget(Label("Scan Data ID:"), 4, 0);
    grid->addWidget(m_scanIdList, 4, 1, 1, 3);
    grid->addWidget(Label("Peak Marker List"), 5, 0);
    grid->addWidget(m_peakList, 5, 1, 1, 3);
    grid->addWidget(m_averagingLabel, 6, 0);
    grid->addWidget(m_averagingEdit, 6, 1);
    grid->addWidget(m_averagingSpin, 6, 2);
    grid->addWidget(m_samplesLabel, 7, 0);
    grid->addWidget(m_samplesEdit, 7, 1);
    grid->addWidget(m_sweepsLabel, 8, 0);
    grid->addWidget(m_sweepsEdit, 8, 1);
    grid->addWidget(m_sweepsList, 8, 2, 1, 2);

    // Column 4 is an empty gap of at least 24 pixels before the check boxes in column 5.
    grid->setColumnMinimumWidth(4, 24);
    grid->addWidget(m_peakHold, 0, 5);
    grid->addWidget(m_replaceData, 1, 5);
    grid->addWidget(m_interleaved, 2, 5);
    grid->addWidget(m_dcCoupled, 3, 5);
    // The controls the page always hides, below the others.
    grid->addWidget(m_averaging, 4, 5);
    grid->addWidget(m_useSameView, 5, 5);
    // The last row and column stretch, so the controls stay packed at the top left when the page
    // grows.
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(6, 1);

    ConnectSharedControls();
    // The spin buttons step the centre frequency in the edit field by the spin's delta.
    m_centerSpin->SetDeltaHandler([this](int delta) { StepFrequency(*m_centerEdit, kCenterField, delta); });
    // Only the user's choices count, also of the line already shown.
    connect(m_scanIdList, &QComboBox::activated, this, [this](int index) { OnScanIdChosen(index); });
    connect(m_peakList, &QComboBox::activated, this, [this](int index) { OnPeakChosen(index); });
    connect(m_interleaved, &QCheckBox::clicked, this, [this] { OnInterleavedClicked(); });
}

// Only these nine controls follow the flag; the scan ID, peak, averaging and sample controls keep
// their state.
void CPageSpatialScan::EnableControls(bool enable) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_centerEdit, m_rbwList, m_referenceEdit, m_peakHold, m_replaceData,
                                         m_interleaved, m_centerSpin, m_referenceSpin, m_levelList}) {
        control->setEnabled(enable);
    }
}

void CPageSpatialScan::FillPage(const QScanOptions& scan) {
    const uint16_t kind = m_pMediator->GetKind();

    m_centerEdit->setText(Fixed("%-9.3f", scan.GetCenterFrequency()));
    m_referenceEdit->setText(Fixed("%-9.3f", scan.GetReferenceLevel()));
    m_samplesEdit->setText(QString::number(scan.GetSamplesPerSecond()));
    m_sweepsEdit->setText(QString::number(scan.GetSpatialSweepsPerCell()));

    const QSpatialDisplayOptions* display = m_pMediator->GetSpatialDisplayOptions();
    // With no display options the box starts unchecked.
    m_bUseSameView = display != nullptr && display->UsesNodeSettings() ? 1 : 0;
    m_useSameView->setChecked(m_bUseSameView == 1);
    // The samples field is always hidden here, but its text is still filled and read at Apply.
    m_samplesLabel->setVisible(false);
    m_samplesEdit->setVisible(false);

    FillSharedControls(scan);
    // These visibility changes are one-way: the page never shows these controls again.
    if (IsKindOneOf(kind, {kTypeSpectralSpatialScanNode, kTypeHandHeldProbeScanNode})) {
        m_replaceData->setVisible(false);
        m_interleaved->setVisible(false);
    }
    FillScanIdList();
    FillLevelList(scan);
    if (!IsKindOneOf(kind, {kTypeSpatialScanNode, kTypeProjectNode, kTypeModuleNode})) {
        m_levelList->setVisible(false);
        m_levelLabel->setVisible(false);
        m_interleaved->setVisible(false);
    }
    FillPeakMarkerList(m_pMediator->GetLinkedScanID());
}

void CPageSpatialScan::FillScanIdList() {
    // Signals are blocked while the list is rebuilt, so clearing and adding rows do not reach the
    // handlers.
    const QSignalBlocker block(m_scanIdList);
    m_scanIdList->clear();
    QNodeMediator* parent = m_pMediator->GetParentMediator();
    if (parent == nullptr) {
        return;
    }
    const uint16_t parentKind = parent->GetKind();
    // Only spectral and spectral spatial parents have scans to link; any other parent leaves the
    // list empty.
    if (parentKind != kTypeSpectralScanNode && parentKind != kTypeSpectralSpatialScanNode) {
        return;
    }
    // The parent's list is in the order the scans were made: the newest is its last.
    const std::vector<int32_t> ids = parent->GetScanIDs(parentKind);
    int selected = 0;
    // Walking backwards puts the newest scan first. For example, with ids {3, 5, 9} and linked
    // scan 5, the rows are 9, 5, 3 and row 1 is selected.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        if (*id == m_pMediator->GetLinkedScanID()) {
            selected = m_scanIdList->count();
        }
        m_scanIdList->addItem(QString::fromStdString(FormatC(kScanIdFormat, *id)), *id);
    }
    // A linked scan that is not in the list leaves row 0, the newest scan, selected.
    if (m_scanIdList->count() > 0) {
        m_scanIdList->setCurrentIndex(selected);
    }
}

void CPageSpatialScan::FillLevelList(const QScanOptions& scan) {
    const eProbeType probe = GetInstrumentInfo().GetProbeType();
    // Without a robot arm or a motored adapter, the list offers a single level.
    const int stored = scan.GetControlLevel();
    size_t count = 1;
    if (probe == eProbeType::RobotArm) {
        count = 5;
    } else if (AdapterWithMotors()) {
        count = kLevelTable.size();
    }
    // The stored level is selected wherever the list offers it, so that an Apply that touched
    // nothing else keeps it.
    FillLevelEntries(count, stored < static_cast<int>(count) ? stored : 0);
}

void CPageSpatialScan::FillPeakMarkerList(int32_t scanID) {
    QNodeMediator* parent = m_pMediator->GetParentMediator();
    if (parent == nullptr) {
        return;
    }
    CScanData* scan = nullptr;
    int32_t newestID = -1;
    switch (parent->GetKind()) {
    case kTypeSpectralScanNode:
        // A negative scan id means no scan is linked, so the parent's newest scan data is used.
        scan = scanID >= 0 ? parent->FindSpectralScanData(scanID) : parent->GetLastSpectralScanData(newestID);
        break;
    case kTypeSpectralSpatialScanNode:
        scan = scanID >= 0 ? parent->FindSpectralSpatialScanData(scanID)
                           : parent->GetLastSpectralSpatialScanData(newestID);
        break;
    default:
        // Other parents return before the list is cleared, so any earlier rows stay.
        return;
    }

    const QSignalBlocker block(m_peakList);
    m_peakList->clear();
    m_peakMarkers.clear();
    // The list is already cleared, so missing scan data leaves it empty.
    if (scan == nullptr) {
        return;
    }
    const std::vector<QMeasuredFrequencyData::Entry> frequencies = parent->CopyMeasuredFrequencies(*scan);
    if (frequencies.empty()) {
        return;
    }
    std::vector<uint32_t> peaks;
    std::vector<float> peakFrequencies;
    parent->FindPeaks(*scan, peaks, peakFrequencies);
    // Sorted so each frequency's index can be found with a binary search below.
    std::sort(peaks.begin(), peaks.end());

    m_peakMarkers.reserve(frequencies.size());
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(frequencies.size()));
    for (const QMeasuredFrequencyData::Entry& entry : frequencies) {
        PeakMarkerEntry line;
        line.plain = FormatC("%-9.3f", static_cast<double>(entry.m_Frequency));
        // Peaks get the marker suffix for display only; plain keeps the bare number that
        // OnPeakChosen copies into the centre field.
        line.displayed = std::binary_search(peaks.begin(), peaks.end(), entry.m_Index)
                             ? FormatC("%-9.3f ---  X", static_cast<double>(entry.m_Frequency))
                             : line.plain;
        lines.push_back(CodePageToQString(line.displayed));
        m_peakMarkers.push_back(std::move(line));
    }
    m_peakList->addItems(lines);

    // The centre field is written with the same "%-9.3f" format, so an unchanged centre selects
    // the row of its own frequency. Otherwise the first row is selected.
    const std::string typed = QStringToCodePage(m_centerEdit->text());
    int selected = 0;
    for (size_t i = 0; i < m_peakMarkers.size(); ++i) {
        if (StartsWithIgnoringCase(m_peakMarkers[i].displayed, typed)) {
            selected = static_cast<int>(i);
            break;
        }
    }
    m_peakList->setCurrentIndex(selected);
}

// Ignores choices while the page fills and when no row is chosen. It relinks the node before
// refilling the peak list for that scan.
void CPageSpatialScan::OnScanIdChosen(int index) {
    if (m_filling || index < 0) {
        return;
    }
    const int32_t scanID = m_scanIdList->itemData(index).toInt();
    m_pMediator->SetLinkedScanID(scanID);
    FillPeakMarkerList(scanID);
}

void CPageSpatialScan::OnPeakChosen(int index) {
    // The index must fall within m_peakMarkers, which has one entry for each row of the list.
    if (m_filling || index < 0 || static_cast<size_t>(index) >= m_peakMarkers.size()) {
        return;
    }
    m_centerEdit->setText(CodePageToQString(m_peakMarkers[static_cast<size_t>(index)].plain));
    MarkModified();
}

// Removes the final character of the shared text.
std::string CPageSpatialScan::DcCouplingNotice() const {
    // This page's warning ends at the last sentence.
    std::string text = kDcCouplingText;
    text.pop_back();
    return text;
}

std::string CPageSpatialScan::InterleavedNotice(bool robotArm) {
    std::string text = "You are going to enable an interleaved spatial scan.";
    text.append(36, ' ');
    text += "\n\n";
    text += "An interleaved spatial scan is used to reduce the blind spot in the measurement system. ";
    // A robot arm asks for the probe to be turned; otherwise the board is moved one row.
    if (robotArm) {
        text += "The scan will take two steps to complete. In the second step, you will be asked to rotate ";
        text += "the attached probe 90 degrees\n";
    } else {
        text += "The scan will take two steps to complete. In the second step, you will be asked to move ";
        text += "the PCB one row up vertically.\n";
    }
    return text;
}

void CPageSpatialScan::OnInterleavedClicked() {
    // Every click marks the page modified, whether it checks or clears the box.
    MarkModified();
    // An adapter that turns the probe itself needs no second step from the user.
    if (AdapterWithMotors() || !m_interleaved->isChecked()) {
        return;
    }
    ShowPrompt(InterleavedNotice(GetInstrumentInfo().GetProbeType() == eProbeType::RobotArm),
               kInformationCaption, PromptButtons::Ok, PromptIcon::Information);
}

bool CPageSpatialScan::OnApply() {
    // With no scan options there is nothing to store, and the base page applies.
    QScanOptions* scan = m_pMediator->GetScanOptions();
    if (scan == nullptr) {
        return CPropertyPage::OnApply();
    }
    // Every number field is read before anything is stored: nothing is stored from a refused page.
    double centerTyped = 0.0;
    double reference = 0.0;
    double samples = 0.0;
    double sweeps = 0.0;
    if (!ReadNumberFields({{m_centerEdit->text().toStdString(), kCenterField, &centerTyped},
                           {m_referenceEdit->text().toStdString(), kReferenceLevelField, &reference},
                           {m_samplesEdit->text().toStdString(), kSamplesField, &samples},
                           {m_sweepsEdit->text().toStdString(), kSweepsPerCellField, &sweeps}})) {
        return false;
    }
    // Each number fits what it is stored in: the reader refused any that did not.
    const float center = static_cast<float>(centerTyped);
    // Written as a negated test so that NaN, for which every comparison is false, is refused along
    // with zero and negatives.
    if (!(center > 0.0F)) {
        return Refuse(kNegativeCenterText);
    }
    // Captured before anything is stored, so the comparison at the end sees the values from before
    // Apply.
    const float oldCenter = scan->GetCenterFrequency();
    const float oldRbw = scan->GetRBW();
    const uint8_t oldLevel = scan->GetControlLevel();

    const uint16_t kind = m_pMediator->GetKind();
    // Nodes other than project and module nodes scan a single frequency: start and stop are both
    // set to the centre.
    if (kind != kTypeProjectNode && kind != kTypeModuleNode) {
        scan->SetStartFrequency(center);
        scan->SetStopFrequency(center);
    }
    scan->SetCenterFrequency(center);
    scan->SetReferenceLevel(static_cast<float>(reference));
    // Truncated toward zero: 2.9 samples per second is stored as 2.
    scan->SetSamplesPerSecond(static_cast<uint32_t>(samples));
    scan->SetSpatialSweepsPerCell(static_cast<uint32_t>(sweeps));
    ApplySharedControls(*scan);
    if (QSpatialDisplayOptions* display = m_pMediator->GetSpatialDisplayOptions()) {
        display->SetUsesNodeSettings(m_useSameView->isChecked());
    }
    // Cells picked for the old frequency or level do not belong to the new one.
    return FinishApply(scan->GetCenterFrequency() != oldCenter || scan->GetRBW() != oldRbw ||
                       scan->GetControlLevel() != oldLevel);
}

} // namespace orv

/*
 * Fills the shared scan controls from the node's scan options and writes them back, and keeps the
 * page's modified flag for the user's own edits only. A derived page makes its controls with the
 * makers here, calls ConnectSharedControls once they exist, and supplies FillPage; FillControls
 * runs FillPage with m_filling set and the two lists' signals blocked. MarkModified ignores every
 * change made while m_filling is set. On Apply the page writes its options through
 * ApplySharedControls and ends with FinishApply or Refuse.
 */
#include "dialogs/CScanSettingsPage.h"

#include "app/controls/CMyComboBox1.h"
#include "core/QScanOptions.h"
#include "dialogs/CSpinButtonCtrl.h"
#include "dialogs/PageControls.h"
#include "dialogs/ScanPageTables.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeMediator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>

namespace orv {
namespace {

// The form the arrows write a stepped number in.
QString Stepped(double value) {
    // The number goes through float before formatting, so the text shows only what a float option
    // can hold; "%-8.3f" left-aligns it to eight places with three decimals, so 12.5 becomes
    // "12.500  ".
    return QString::fromStdString(FormatFieldNumber("%-8.3f", static_cast<double>(SaturateToFloat(value))));
}

} // namespace

CScanSettingsPage::CScanSettingsPage(QSettingsPageKind kind, const char* caption, QNodeMediator& mediator)
    : CPropertyPage(kind, caption), m_pMediator(&mediator) {}

CScanSettingsPage::~CScanSettingsPage() = default;

QLabel* CScanSettingsPage::Label(const char* text, int id) {
    return MakePageLabel(*this, text, id);
}

QLabel* CScanSettingsPage::UnitLabel(const NumberField& field, int id) {
    return MakePageUnitLabel(*this, field, id);
}

QLineEdit* CScanSettingsPage::Edit(int id) {
    return MakePageEdit(*this, id, [this] { MarkModified(); });
}

CSpinButtonCtrl* CScanSettingsPage::Spin(int id) {
    return MakePageSpin(*this, id);
}

QCheckBox* CScanSettingsPage::Check(const char* text, int id) {
    return MakePageCheck(*this, text, id, [this] { MarkModified(); });
}

QComboBox* CScanSettingsPage::Combo(int id) {
    return MakePageCombo(*this, id);
}

CMyComboBox1* CScanSettingsPage::RbwList(int id) {
    auto* made = new CMyComboBox1(this);
    made->setObjectName(PageControlName(id));
    return made;
}

void CScanSettingsPage::ConnectSharedControls() {
    // The averaging arrows change no number here; they only mark the page modified, since their
    // edit stays hidden and disabled.
    m_referenceSpin->SetDeltaHandler([this](int delta) { StepReferenceLevel(delta); });
    m_averagingSpin->SetDeltaHandler([this](int /*delta*/) { MarkModified(); });
    connect(m_rbwList, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
    connect(m_levelList, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
    connect(m_peakHold, &QCheckBox::clicked, this, [this] { OnPeakHoldClicked(); });
    connect(m_averaging, &QCheckBox::clicked, this, [this] { OnAveragingClicked(); });
    connect(m_dcCoupled, &QCheckBox::clicked, this, [this] { OnDcCoupledClicked(); });
}

QWidget* CScanSettingsPage::GetControl(int id) const {
    return findChild<QWidget*>(PageControlName(id));
}

bool CScanSettingsPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    FillControls();
    // The base setup runs first, then the filling; while a scan is in progress every control is
    // left disabled.
    EnableControls(!m_pMediator->IsScanInProgress());
    return true;
}

void CScanSettingsPage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        RaiseSheet();
    }
    CPropertyPage::mousePressEvent(event);
}

void CScanSettingsPage::FillControls() {
    const QScanOptions* scan = m_pMediator->GetScanOptions();
    if (scan == nullptr) {
        return;
    }
    // Edits and boxes reach MarkModified, which m_filling silences; the two lists are connected to
    // it too, and their signals are also blocked so clearing and refilling them fires nothing.
    m_filling = true;
    const QSignalBlocker blockRbw(m_rbwList);
    const QSignalBlocker blockLevel(m_levelList);
    FillPage(*scan);
    m_filling = false;
}

void CScanSettingsPage::FillSharedControls(const QScanOptions& scan) {
    // The stored bandwidth is kept so the frequency arrows can still step by it when no list entry
    // is chosen.
    m_fRBW = scan.GetRBW();
    m_rbwList->clear();
    for (const RbwEntry& entry : kRbwTable) {
        m_rbwList->addItem(entry.text);
    }
    m_rbwList->setCurrentIndex(FindRbwEntry(m_fRBW));

    m_peakHold->setChecked(scan.IsPeakHold());
    m_replaceData->setChecked(scan.IsReplaceDataContinuous());
    m_dcCoupled->setChecked(scan.IsDcCoupled());
    m_averaging->setChecked(scan.IsAveraging());
    // Only a stored value of exactly 1 shows as checked; Apply writes back 1 or 0.
    m_interleaved->setChecked(scan.GetInterleavedScan() == 1);
    m_averagingEdit->setEnabled(false);
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_sweepsList, m_sweepsLabel, m_sweepsEdit, m_useSameView,
                                         m_averagingLabel, m_averagingEdit, m_averagingSpin, m_averaging}) {
        // The averaging box is hidden but still written back on Apply, so its stored state
        // survives unless checking peak hold clears it.
        hidden->setVisible(false);
    }
}

void CScanSettingsPage::FillLevelEntries(size_t count, int selected) {
    m_levelList->clear();
    // A count larger than the level table is cut to the table's size.
    for (size_t i = 0; i < count && i < kLevelTable.size(); ++i) {
        m_levelList->addItem(kLevelTable[i].text);
    }
    m_levelList->setCurrentIndex(selected);
}

void CScanSettingsPage::ApplySharedControls(QScanOptions& scan) const {
    // With no entry chosen (index -1) the stored bandwidth is left as it was; the level below is
    // treated the same way.
    if (const int rbw = m_rbwList->currentIndex(); rbw >= 0 && rbw < static_cast<int>(kRbwTable.size())) {
        scan.SetRBW(kRbwTable[static_cast<size_t>(rbw)].megahertz);
    }
    scan.SetPeakHold(m_peakHold->isChecked());
    scan.SetReplaceDataContinuous(m_replaceData->isChecked());
    scan.SetDcCoupled(m_dcCoupled->isChecked());
    scan.SetAveraging(m_averaging->isChecked());
    if (const int level = m_levelList->currentIndex();
        level >= 0 && level < static_cast<int>(kLevelTable.size())) {
        scan.SetControlLevel(static_cast<uint8_t>(kLevelTable[static_cast<size_t>(level)].level));
    }
    scan.SetInterleavedScan(m_interleaved->isChecked() ? 1 : 0);
}

bool CScanSettingsPage::FinishApply(bool selectionChanged) {
    // The views are refreshed and the project marked modified before the base Apply runs; its
    // result is what this returns.
    m_pMediator->RefreshAllViews();
    m_pMediator->MarkProjectModified();
    if (selectionChanged) {
        m_pMediator->PostOptionsChanged(QFundamentalNodeMediator::kSelectionOptionsBit);
    }
    return CPropertyPage::OnApply();
}

bool CScanSettingsPage::Refuse(const char* text) {
    ShowPrompt(text, kErrorCaption, PromptButtons::Ok, PromptIcon::None);
    // Returns false so that a page's Apply can simply return this result and stay open.
    return false;
}

void CScanSettingsPage::MarkModified() {
    if (!m_filling) {
        SetModified(true);
    }
}

float CScanSettingsPage::StepBandwidth() const {
    return RbwStep(m_rbwList->currentIndex(), m_fRBW);
}

void CScanSettingsPage::StepFrequency(QLineEdit& edit, const NumberField& field, int delta) {
    const double step = StepBandwidth();
    // Text that is no frequency is left for the user to correct; a step never guesses at it.
    const std::optional<double> value = TypedNumberValue(edit.text().toStdString(), field);
    if (!value) {
        return;
    }
    // A delta below 1 adds the step and any other delta subtracts it: from 100 with a step of 0.1,
    // delta -1 writes "100.100 " and delta 1 writes "99.900  ".
    edit.setText(Stepped(delta < 1 ? *value + step : *value - step));
    MarkModified();
}

void CScanSettingsPage::StepReferenceLevel(int delta) {
    const std::optional<double> typed =
        TypedNumberValue(m_referenceEdit->text().toStdString(), kReferenceLevelField);
    // Text that is not a number is left as typed, and the page is not marked modified.
    if (!typed) {
        return;
    }
    m_referenceEdit->setText(Stepped(NextReferenceLevel(*typed, delta)));
    MarkModified();
}

void CScanSettingsPage::OnPeakHoldClicked() {
    // Peak hold and averaging exclude each other, but only when a box is checked; unchecking one
    // leaves the other alone.
    if (m_peakHold->isChecked()) {
        m_averaging->setChecked(false);
    }
}

void CScanSettingsPage::OnAveragingClicked() {
    if (m_averaging->isChecked()) {
        m_peakHold->setChecked(false);
    }
}

std::string CScanSettingsPage::DcCouplingNotice() const {
    return kDcCouplingText;
}

void CScanSettingsPage::OnDcCoupledClicked() {
    // The warning offers only OK, so the box stays checked after it is shown.
    if (m_dcCoupled->isChecked()) {
        ShowPrompt(DcCouplingNotice(), kDcCouplingCaption, PromptButtons::Ok, PromptIcon::Warning);
    }
}

bool CScanSettingsPage::IsKindOneOf(uint16_t kind, std::initializer_list<uint16_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

} // namespace orv

/*
 * A preferences page that loads probe compensation, the correction set, the display mode and
 * threshold, scanner letters and the colour palette from the mediator's spectral and spatial
 * options into its controls, and writes them back on Apply. OnInitDialog fills the controls with
 * m_filling set, so the page's own changes do not mark it modified; after that, user actions go
 * through MarkModified. The compensation box decides which mode buttons and the correction-set
 * combo can be used. FillCorrectionFileList lists the correction folder's subfolders and selects
 * the current scan head's set, warning when it is absent.
 */
#include "dialogs/CPagePreferenceSpectralDisplay.h"

#include "app/QtConversions.h"
#include "core/QCorrectionData.h"
#include "core/QManagers.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "dialogs/PageControls.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace orv {
namespace {

// Names in one order whatever order the folder gives them: without regard to case (ASCII, the names
// are code-page bytes), so that a set is found where a reader looks for it, and the exact bytes
// deciding between names that differ only in case, so that two of them never swap places.
bool NameBefore(const std::string& a, const std::string& b) {
    // Only ASCII 'A' to 'Z' are lowered; every other byte is compared as unsigned, so bytes above
    // 127 sort after all ASCII.
    const auto lower = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
    };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](char x, char y) { return lower(x) < lower(y); });
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [&](char x, char y) { return lower(x) < lower(y); });
    // When neither name is before the other ignoring case, they are equal ignoring case and the
    // exact bytes decide: "Abc" and "abc" tie, and 'A' (65) below 'a' (97) puts "Abc" first.
    return less || (!greater && a < b);
}

} // namespace

CPagePreferenceSpectralDisplay::CPagePreferenceSpectralDisplay(QNodeMediator& mediator)
    : CPropertyPage(QSettingsPageKind::PreferenceSpectralDisplay, kCaption), m_pMediator(&mediator) {
    setObjectName(QString::number(kTemplateId));
    // Controls get only their layout and connections here; their values come from OnInitDialog.
    BuildControls();
}

CPagePreferenceSpectralDisplay::~CPagePreferenceSpectralDisplay() = default;

void CPagePreferenceSpectralDisplay::BuildControls() {
    // The three mode buttons are checked by the page itself: "Peak Only" may be checked from the
    // stored mode while it cannot be clicked.
    auto mode = [this](const char* text, int id) {
        auto* made = new QRadioButton(text, this);
        made->setObjectName(PageControlName(id));
        made->setAutoExclusive(false);
        // Each button hands itself over, so one handler can tell which of the three was clicked.
        connect(made, &QRadioButton::clicked, this, [this, made] { OnModeClicked(made); });
        return made;
    };
    m_compensation =
        MakePageCheck(*this, "Probe Compensation", kCompensation, [this] { OnCompensationClicked(); });
    m_correctionSets = MakePageCombo(*this, kCorrectionList);
    m_correctionSets->setMinimumWidth(200);
    m_correctionSets->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_allData = mode("All Data", kAllData);
    m_peakOnly = mode("Peak Only", kPeakOnly);
    m_thresholdMode = mode("Threshold", kThresholdMode);
    m_threshold = new QLineEdit(this);
    m_threshold->setObjectName(PageControlName(kThresholdEdit));
    m_threshold->setMinimumWidth(110);
    m_letters = MakePageCheck(*this, "Display Letter For Scanner", kLetters, [this] { MarkModified(); });
    m_colours = MakePageCombo(*this, kColourList);
    m_colours->setMinimumWidth(200);

    // Column 2 and row 7 take the spare space, which keeps the controls packed at the top left
    // however large the sheet is.
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_compensation, 0, 0, 1, 2);
    layout->addWidget(new QLabel("Compensation File:", this), 1, 0);
    layout->addWidget(m_correctionSets, 1, 1);
    layout->addWidget(m_allData, 2, 0, 1, 2);
    layout->addWidget(m_peakOnly, 3, 0, 1, 2);
    layout->addWidget(m_thresholdMode, 4, 0);
    auto* threshold = new QHBoxLayout;
    threshold->addWidget(m_threshold);
    threshold->addWidget(MakePageUnitLabel(*this, kThresholdField));
    threshold->addStretch(1);
    layout->addLayout(threshold, 4, 1);
    layout->addWidget(m_letters, 5, 0, 1, 2);
    layout->addWidget(new QLabel("Color Spectrum:", this), 6, 0);
    layout->addWidget(m_colours, 6, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(7, 1);

    // Every change of the threshold text, the user's or the page's own, marks the page modified.
    connect(m_threshold, &QLineEdit::textChanged, this, [this] { MarkModified(); });
    // activated fires only on a user's choice and not on setCurrentIndex from code, so refilling
    // either combo never marks the page modified.
    connect(m_colours, &QComboBox::activated, this, [this] { MarkModified(); });
    connect(m_correctionSets, &QComboBox::activated, this, [this] { MarkModified(); });
}

QWidget* CPagePreferenceSpectralDisplay::GetControl(int id) const {
    // Controls are found by the object name that PageControlName gives their ID; an ID with no
    // control gives null.
    return findChild<QWidget*>(PageControlName(id));
}

void CPagePreferenceSpectralDisplay::MarkModified() {
    // Suppressed while OnInitDialog fills the controls, so opening the page never counts as a
    // change.
    if (!m_filling) {
        SetModified(true);
    }
}

// A correction set is a subfolder of the correction folder that holds kListFileName; an unreadable
// folder gives an empty list.
std::vector<std::string> CPagePreferenceSpectralDisplay::ListCorrectionSets() {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(QCorrectionData::GetCorrectionFolder(), error);
    if (error) {
        return names;
    }
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        // An iteration error stops the walk, but the names found up to that point are still sorted
        // and returned.
        if (error) {
            break;
        }
        // A single entry that cannot be examined is skipped rather than ending the walk.
        std::error_code ignored;
        if (entries->is_directory(ignored) &&
            std::filesystem::is_regular_file(entries->path() / kListFileName, ignored)) {
            // The set's name is the folder's own name, with no path.
            names.push_back(entries->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end(), NameBefore);
    return names;
}

// The folder and the scan head's name are joined with no separator added, both in the message and
// in the example path shown to the user.
std::string CPagePreferenceSpectralDisplay::MissingSetText(const std::string& scanHead,
                                                           const std::string& folder) {
    // Where the program looks, so that the user knows where to put the scan head's set.
    return std::string(kMissingSetText) + "\"" + scanHead +
           "\".\n\nThe correction sets are read from the folder\n" + folder +
           "\nin a folder named after the scan head (\"" + folder + scanHead + "/\") that holds its \"" +
           kListFileName + "\" and the correction files it lists.";
}

void CPagePreferenceSpectralDisplay::FillCorrectionFileList() {
    m_correctionSets->clear();
    // The set wanted is the one named after the current scanner's scan head; names are matched
    // exactly, with case.
    const std::string wanted = GetScanHeadInfoManager().GetName(GetScannerContext().GetScannerId());
    bool found = false;
    for (const std::string& name : ListCorrectionSets()) {
        m_correctionSets->addItem(CodePageToQString(name));
        if (name == wanted) {
            m_correctionSets->setCurrentIndex(m_correctionSets->count() - 1);
            found = true;
        }
    }
    if (!found) {
        // Clears the selection that the first addItem made automatically, so a missing set leaves
        // nothing chosen instead of the first set in the folder.
        m_correctionSets->setCurrentIndex(-1);
        // The warning comes each time the list is filled without the scan head's set, both when
        // the page opens and each time compensation is switched on.
        ShowPrompt(MissingSetText(wanted, QCorrectionData::GetCorrectionFolder()), kWarningCaption,
                   PromptButtons::Ok, PromptIcon::Information);
    }
}

bool CPagePreferenceSpectralDisplay::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    const QSpectralDisplayOptions defaults;
    const QSpectralDisplayOptions* spectral = m_pMediator->GetSpectralDisplayOptions();
    if (spectral == nullptr) {
        // Without spectral options from the mediator, the page shows default values.
        spectral = &defaults;
    }
    m_filling = true;
    const bool compensation = spectral->IsProbeCompensation();
    m_compensation->setChecked(compensation);
    // The state at start is kept for OnApply, which compares it to decide whether node views must
    // be rebuilt.
    m_bCompensationAtStart = compensation ? 1 : 0;
    m_threshold->setText(QString::fromStdString(
        FormatFieldNumber("%6.2f", static_cast<double>(spectral->GetDisplayThreshold()))));
    // The threshold can be edited only while the threshold mode is checked.
    m_threshold->setEnabled(false);

    const uint8_t mode = spectral->GetDisplayMode();
    m_allData->setChecked(mode == kModeAllData);
    m_peakOnly->setChecked(mode == kModePeakOnly);
    m_thresholdMode->setChecked(mode == kModeThreshold);
    if (mode == kModeThreshold) {
        m_threshold->setEnabled(true);
    }
    m_nModeAtStart = mode;

    if (compensation) {
        m_allData->setEnabled(true);
        m_thresholdMode->setEnabled(true);
        // With compensation on, "Peak Only" cannot be clicked, yet it can still show as checked
        // when the stored mode is peak only.
        m_peakOnly->setEnabled(false);
        m_correctionSets->setEnabled(true);
        FillCorrectionFileList();
        // The set chosen before, when it is still there.
        const int stored = m_correctionSets->findText(CodePageToQString(spectral->GetCorrectionSetName()),
                                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A set stored earlier takes the place of the scan head's set when it is still in the
        // folder; otherwise the scan head match, or no selection, stays.
        if (stored >= 0) {
            m_correctionSets->setCurrentIndex(stored);
        }
    } else {
        for (QWidget* control : std::initializer_list<QWidget*>{m_allData, m_peakOnly, m_thresholdMode,
                                                                m_threshold, m_correctionSets}) {
            control->setEnabled(false);
        }
    }

    const QSpatialDisplayOptions* spatial = m_pMediator->GetSpatialDisplayOptions();
    m_letters->setChecked(spatial != nullptr && spatial->UsesScannerLabels());
    m_colours->clear();
    m_colours->addItem("Pseudo Color");
    m_colours->addItem("Threshold");
    const int32_t palette = spatial != nullptr ? spatial->GetPaletteId() : kPseudoColour;
    // A palette ID that is neither of the two leaves the combo with no selection; missing spatial
    // options show "Pseudo Color" and no letters.
    m_colours->setCurrentIndex(palette == kPseudoColour ? 0 : palette == kThresholdColour ? 1 : -1);
    m_filling = false;
    return true;
}

void CPagePreferenceSpectralDisplay::OnCompensationClicked() {
    MarkModified();
    // Switching compensation off disables every mode control and empties the set selection;
    // switching it on enables all of them except "Peak Only" and lists the sets again.
    if (!m_compensation->isChecked()) {
        for (QWidget* control : std::initializer_list<QWidget*>{m_allData, m_peakOnly, m_thresholdMode,
                                                                m_threshold, m_correctionSets}) {
            control->setEnabled(false);
        }
        m_correctionSets->setCurrentIndex(-1);
        return;
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_allData, m_thresholdMode, m_threshold, m_correctionSets}) {
        control->setEnabled(true);
    }
    FillCorrectionFileList();
}

void CPagePreferenceSpectralDisplay::OnModeClicked(QRadioButton* chosen) {
    for (QRadioButton* button : {m_allData, m_peakOnly, m_thresholdMode}) {
        // The buttons are not auto-exclusive, so the page unchecks the other two itself.
        button->setChecked(button == chosen);
    }
    m_threshold->setEnabled(chosen == m_thresholdMode);
    MarkModified();
}

bool CPagePreferenceSpectralDisplay::OnApply() {
    QSpectralDisplayOptions* spectral = m_pMediator->GetSpectralDisplayOptions();
    QSpatialDisplayOptions* spatial = m_pMediator->GetSpatialDisplayOptions();
    if (spectral == nullptr || spatial == nullptr) {
        // With either set of options missing, nothing on this page is stored.
        return CPropertyPage::OnApply();
    }
    // Read before anything is stored: a refused threshold leaves every preference as it was.
    const std::optional<double> threshold =
        ReadNumberField(m_threshold->text().toStdString(), kThresholdField);
    if (!threshold) {
        // A threshold text that does not read as a number refuses Apply before any preference has
        // changed.
        return false;
    }
    const bool compensation = m_compensation->isChecked();
    spectral->SetProbeCompensation(compensation);
    spectral->SetCorrectionSetName(compensation ? QStringToCodePage(m_correctionSets->currentText())
                                                : std::string());
    // The switch belongs to the correction store, which is made first when no one has needed it yet.
    GetCorrectionData();
    QCorrectionData::SetSpectralCompensationOn(compensation);
    spatial->SetCompensation(compensation);

    // When no mode button is checked, the stored mode is left as it was.
    if (m_allData->isChecked()) {
        spectral->SetDisplayMode(kModeAllData);
    } else if (m_peakOnly->isChecked()) {
        spectral->SetDisplayMode(kModePeakOnly);
    } else if (m_thresholdMode->isChecked()) {
        spectral->SetDisplayMode(kModeThreshold);
    }
    // The views are rebuilt whenever compensation is on now, or it has changed: on at start and
    // off now gives true, and only off both times gives false.
    const bool rebuild = compensation || compensation != (m_bCompensationAtStart != 0);
    spectral->SetDisplayThreshold(static_cast<float>(*threshold));
    spatial->SetUsesScannerLabels(m_letters->isChecked());
    // With no palette selected (index -1), the stored palette is left as it was.
    if (m_colours->currentIndex() == 0) {
        spatial->SetPaletteId(kPseudoColour);
    } else if (m_colours->currentIndex() == 1) {
        spatial->SetPaletteId(kThresholdColour);
    }
    m_pMediator->RebuildAllNodeViews(rebuild);
    m_pMediator->MarkProjectModified();
    return CPropertyPage::OnApply();
}

} // namespace orv

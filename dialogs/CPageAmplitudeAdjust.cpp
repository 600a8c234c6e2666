/*
 * Builds and runs the amplitude adjustment page, which holds the external amplifier-or-attenuator
 * choice, two editable lists of dB steps, and the pre-amp and tracking-generator switches. All of
 * these are loaded from and written back to the node's attenuator options. OnInitDialog fills the
 * controls with m_filling set, so loading does not mark the page modified. After that, user edits
 * mark the page, and the sheet lights Apply. OnApply reads the chosen list's text, stores a single
 * signed dB value together with the two switches, and marks the project modified.
 */
#include "dialogs/CPageAmplitudeAdjust.h"

#include "core/QAttenuatorOptions.h"
#include "dialogs/PageControls.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "project/nodes/QNodeMediator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orv {
namespace {

// Two decimal places at width six, so a stored 15 shows as 15.00 in a list's edit text.
QString Fixed2(double value) {
    return QString::fromStdString(FormatFieldNumber("%6.2f", value));
}

} // namespace

CPageAmplitudeAdjust::CPageAmplitudeAdjust(QNodeMediator& mediator)
    : CPropertyPage(QSettingsPageKind::AmplitudeAdjust, kCaption), m_pMediator(&mediator) {
    BuildControls();
}

CPageAmplitudeAdjust::~CPageAmplitudeAdjust() = default;

void CPageAmplitudeAdjust::BuildControls() {
    // Object names carry the numeric control ids, so GetControl can find each control by its id.
    auto radio = [this](QWidget* parent, const char* text, int id) {
        auto* made = new QRadioButton(text, parent);
        made->setObjectName(PageControlName(id));
        return made;
    };
    // Editable lists: a step is picked or any number typed; typed numbers are not added to the list.
    auto list = [this](QWidget* parent, int id) {
        auto* made = new QComboBox(parent);
        made->setObjectName(PageControlName(id));
        made->setEditable(true);
        made->setInsertPolicy(QComboBox::NoInsert);
        made->setMinimumWidth(100);
        // Both typing and picking a step mark the page modified. MarkModified drops these calls
        // while OnInitDialog fills the lists.
        connect(made, &QComboBox::editTextChanged, this, [this] { MarkModified(); });
        connect(made, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
        return made;
    };

    m_externalGroup = new QGroupBox("External Amplitude Adjustment", this);
    m_externalGroup->setObjectName(PageControlName(kExternalGroup));
    auto* external = new QGridLayout(m_externalGroup);
    m_amplification = radio(m_externalGroup, "Amplification Setting ", kAmplification);
    m_amplificationList = list(m_externalGroup, kAmplificationList);
    m_attenuation = radio(m_externalGroup, "Attenuator Setting ", kAttenuation);
    m_attenuationList = list(m_externalGroup, kAttenuationList);
    external->addWidget(m_amplification, 0, 0);
    external->addWidget(m_amplificationList, 0, 1);
    external->addWidget(MakePageUnitLabel(*m_externalGroup, kAmplificationField), 0, 2);
    external->addWidget(m_attenuation, 1, 0);
    external->addWidget(m_attenuationList, 1, 1);
    external->addWidget(MakePageUnitLabel(*m_externalGroup, kAttenuationField), 1, 2);
    // The empty fourth column takes the extra width, so the radios, lists and unit labels stay at
    // the left.
    external->setColumnStretch(3, 1);

    auto* preAmp = new QGroupBox("Internal Analyzer Pre-Amp", this);
    preAmp->setObjectName(PageControlName(kPreAmpGroup));
    auto* preAmpLayout = new QHBoxLayout(preAmp);
    m_preAmpOn = radio(preAmp, "On", kPreAmpOn);
    m_preAmpOff = radio(preAmp, "Off", kPreAmpOff);
    preAmpLayout->addWidget(m_preAmpOn);
    preAmpLayout->addWidget(m_preAmpOff);
    preAmpLayout->addStretch(1);

    auto* tracking = new QGroupBox("Analyzer Tracking Generation", this);
    auto* trackingLayout = new QHBoxLayout(tracking);
    m_trackingOn = radio(tracking, "On", kTrackingOn);
    m_trackingOff = radio(tracking, "Off", kTrackingOff);
    trackingLayout->addWidget(m_trackingOn);
    trackingLayout->addWidget(m_trackingOff);
    trackingLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_externalGroup);
    layout->addWidget(preAmp);
    layout->addWidget(tracking);
    layout->addStretch(1);

    // These handlers keep only the checked setting's list editable, rather than just toggling the
    // radios.
    connect(m_amplification, &QRadioButton::clicked, this, [this] { OnAmplificationClicked(); });
    connect(m_attenuation, &QRadioButton::clicked, this, [this] { OnAttenuationClicked(); });
    for (QRadioButton* button : {m_preAmpOn, m_preAmpOff, m_trackingOn, m_trackingOff}) {
        connect(button, &QRadioButton::clicked, this, [this] { MarkModified(); });
    }
}

QWidget* CPageAmplitudeAdjust::GetControl(int id) const {
    return findChild<QWidget*>(PageControlName(id));
}

void CPageAmplitudeAdjust::MarkModified() {
    if (!m_filling) {
        SetModified(true);
    }
}

bool CPageAmplitudeAdjust::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Without attenuator options the page shows both switches off, attenuation chosen and 0.00 in
    // both lists.
    const QAttenuatorOptions* options = m_pMediator->GetAttenuatorOptions();
    m_filling = true;
    // A switch shows as on only when its stored byte is exactly 1; any other value shows as off.
    const bool preAmp = options != nullptr && options->m_byte1 == 1;
    const bool tracking = options != nullptr && options->m_byte2 == 1;
    m_preAmpOn->setChecked(preAmp);
    m_preAmpOff->setChecked(!preAmp);
    m_trackingOn->setChecked(tracking);
    m_trackingOff->setChecked(!tracking);

    // Each list is cleared first, so a repeated init does not duplicate its steps.
    m_amplificationList->clear();
    for (const uint16_t step : kAmplificationSteps) {
        m_amplificationList->addItem(QString::number(step));
    }
    m_attenuationList->clear();
    for (const uint16_t step : kAttenuationSteps) {
        m_attenuationList->addItem(QString::number(step));
    }
    const double value = options != nullptr ? options->m_value : 0.0;
    // The sign chooses the box. A stored -15 shows Amplification with 15.00 and Attenuation with
    // 0.00. A stored 20 shows Attenuation with 20.00. Zero counts as attenuation.
    const bool amplified = value < 0.0;
    m_amplification->setChecked(amplified);
    m_attenuation->setChecked(!amplified);
    m_amplificationList->setEditText(Fixed2(amplified ? -value : 0.0));
    m_attenuationList->setEditText(Fixed2(amplified ? 0.0 : value));
    m_filling = false;
    // Controls start disabled while the node's scan runs.
    EnableControls(!m_pMediator->IsScanInProgress());
    return true;
}

void CPageAmplitudeAdjust::EnableControls(bool enable) {
    for (QRadioButton* button :
         {m_preAmpOn, m_preAmpOff, m_trackingOn, m_trackingOff, m_amplification, m_attenuation}) {
        button->setEnabled(enable);
    }
    m_amplificationList->setEnabled(enable && m_amplification->isChecked());
    // Even when enabled, only the list of the checked setting can be edited.
    m_attenuationList->setEnabled(enable && !m_amplification->isChecked());
}

void CPageAmplitudeAdjust::OnAmplificationClicked() {
    // Swaps which list can be edited to match the setting just chosen.
    m_amplification->setChecked(true);
    m_amplificationList->setEnabled(true);
    m_attenuation->setChecked(false);
    m_attenuationList->setEnabled(false);
    MarkModified();
}

void CPageAmplitudeAdjust::OnAttenuationClicked() {
    m_attenuation->setChecked(true);
    m_attenuationList->setEnabled(true);
    m_amplification->setChecked(false);
    m_amplificationList->setEnabled(false);
    MarkModified();
}

bool CPageAmplitudeAdjust::OnApply() {
    QAttenuatorOptions* options = m_pMediator->GetAttenuatorOptions();
    // With no options there is nothing to write, and the base class's apply result is returned.
    if (options == nullptr) {
        return CPropertyPage::OnApply();
    }
    const bool amplified = m_amplification->isChecked();
    // Only the chosen setting's list is read; the other list's text is ignored.
    const std::optional<double> read =
        ReadNumberField((amplified ? m_amplificationList : m_attenuationList)->currentText().toStdString(),
                        amplified ? kAmplificationField : kAttenuationField);
    if (!read) {
        // Nothing is written, and false keeps the sheet open on this page.
        return false;
    }
    // Within a float's range: the reader refused any number past it (the stored scans keep the value
    // as a 32-bit float, where a larger one would become infinite).
    const double typed = *read;
    // No amplification of 0 dB is stored as -0, which would open as an attenuation of "-0.00".
    const float adjustment = (amplified ? -static_cast<float>(typed) : static_cast<float>(typed)) + 0.0F;
    // Amplification 15 stores -15 and attenuation 20 stores 20. The options' own value table is
    // passed back with the value.
    options->SetValue(adjustment, options->m_valueTable);
    options->m_byte2 = m_trackingOn->isChecked() ? 1 : 0;
    options->m_byte1 = m_preAmpOn->isChecked() ? 1 : 0;
    // The project is marked modified and every view of the node is refreshed, so the new settings
    // show.
    m_pMediator->MarkProjectModified();
    m_pMediator->RefreshAllNodeViews();
    return CPropertyPage::OnApply();
}

} // namespace orv

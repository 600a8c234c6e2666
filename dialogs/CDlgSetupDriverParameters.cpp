/*
 * A non-modal window that stays above others and edits the three manual timing values of a
 * SetupScan. FillValues lowers the set-up's manual timing flag, asks m_timing for the analyser's
 * timing at the set-up's RBW, falls back to the set-up's manual values when none comes, fills the
 * edits and raises the flag again. Apply reads all three edits and, only if each is accepted,
 * writes them as manual values. reject lowers the flag and posts kClosedMessage to m_frame.
 * m_filling keeps the edits' own filling from enabling Apply, so only the user's typing enables
 * it.
 */
#include "dialogs/CDlgSetupDriverParameters.h"

#include "engine/SetupScan.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "platform/msg/MessageTarget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orv {

CDlgSetupDriverParameters::CDlgSetupDriverParameters(SetupScan& setup, TimingSource timing,
                                                     MessageTarget* frame, QWidget* parent)
    : QDialog(parent), m_setup(setup), m_timing(std::move(timing)), m_frame(frame) {
    setWindowTitle("Driver Parameters");
    setObjectName("478");
    setModal(false);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    auto makeEdit = [this](int id) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setMinimumWidth(90);
        // textChanged also fires on setText, so without the m_filling check FillValues would
        // enable Apply on every refill.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_filling) {
                m_apply->setEnabled(true);
            }
        });
        return edit;
    };
    m_apply = new QPushButton("Apply", this);
    m_apply->setObjectName(QString::number(kApplyId));
    m_gateLength = makeEdit(kGateLengthId);
    m_switchDelay = makeEdit(kSwitchDelayId);
    m_triggerDelay = makeEdit(kTriggerDelayId);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");

    // Each edit with the unit its number is read and kept in beside it: "500" in the gate length is
    // 500 us, in a delay 500 ms.
    auto* layout = new QGridLayout(this);
    const auto unit = [this](const NumberField& field) {
        return new QLabel(QString::fromLatin1(field.unit.data(), static_cast<qsizetype>(field.unit.size())),
                          this);
    };
    layout->addWidget(new QLabel("Gate Length:", this), 0, 0);
    layout->addWidget(m_gateLength, 0, 1);
    layout->addWidget(unit(kGateLengthField), 0, 2);
    layout->addWidget(new QLabel("Dalay After Switch:", this), 1, 0);
    layout->addWidget(m_switchDelay, 1, 1);
    layout->addWidget(unit(kSwitchDelayField), 1, 2);
    layout->addWidget(new QLabel("Delay After Trigger:", this), 2, 0);
    layout->addWidget(m_triggerDelay, 2, 1);
    layout->addWidget(unit(kTriggerDelayField), 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 3, 0, 1, 3);

    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FillValues();
}

void CDlgSetupDriverParameters::FillValues() {
    // The drivers answer the manual values while the flag is up; their own are wanted here.
    m_setup.SetManualTimingFlag(0);
    std::optional<CDeviceManager::AnalyzerTiming> timing;
    if (m_timing) {
        // An empty optional means the analyser cannot answer now; the three values then come from
        // the set-up.
        timing = m_timing(m_setup.GetRBW());
    }
    const int32_t gate = timing ? timing->gateLength : m_setup.GetManualGateLength();
    const int32_t afterSwitch = timing ? timing->switchTime : m_setup.GetManualSwitchTime();
    const int32_t afterTrigger = timing ? timing->switchWait : m_setup.GetManualSwitchWait();
    // Filling with m_filling up makes the three setText calls leave Apply as it is.
    m_filling = true;
    m_gateLength->setText(QString::fromStdString(FormatC("%d", gate)));
    m_switchDelay->setText(QString::fromStdString(FormatC("%d", afterSwitch)));
    m_triggerDelay->setText(QString::fromStdString(FormatC("%d", afterTrigger)));
    m_filling = false;
    // Freshly filled edits hold nothing new, so Apply starts disabled.
    m_apply->setEnabled(false);
    // The flag is raised again so that the drivers use the values just shown.
    m_setup.SetManualTimingFlag(1);
}

void CDlgSetupDriverParameters::Apply() {
    // All three are read before any is stored; a refused one leaves Apply on for the correction.
    double gate = 0.0;
    double afterSwitch = 0.0;
    double afterTrigger = 0.0;
    // ReadNumberFields checks all three texts against their fields and reports false if any is
    // refused, before anything is written to the set-up.
    if (!ReadNumberFields({{m_gateLength->text().toStdString(), kGateLengthField, &gate},
                           {m_switchDelay->text().toStdString(), kSwitchDelayField, &afterSwitch},
                           {m_triggerDelay->text().toStdString(), kTriggerDelayField, &afterTrigger}})) {
        return;
    }
    // Whole numbers within the fields' range: the reader refused any other.
    m_apply->setEnabled(false);
    m_setup.SetManualGateLength(static_cast<uint32_t>(gate));
    m_setup.SetManualSwitchTime(static_cast<uint32_t>(afterSwitch));
    m_setup.SetManualSwitchWait(static_cast<uint32_t>(afterTrigger));
}

void CDlgSetupDriverParameters::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each time the window is shown the drivers are switched back to the manual values.
    m_setup.SetManualTimingFlag(1);
}

void CDlgSetupDriverParameters::reject() {
    // The flag goes down before the window closes, so the drivers return to their own tables.
    m_setup.SetManualTimingFlag(0);
    QDialog::reject();
    // A null frame only skips the message; the dialog still closes.
    if (m_frame != nullptr) {
        m_frame->Post(kClosedMessage);
    }
}

} // namespace orv

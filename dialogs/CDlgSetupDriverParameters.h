#pragma once

// "Driver Parameters": the three timing values of the scan set-up (gate length, delay after the
// switch, delay after the trigger). While the window is open the drivers use these values in place
// of their own tables; it opens with the analyser's own values for the set-up's bandwidth.

#include "app/AppMessages.h"
#include "app/CFrameDialogs.h"
#include "engine/CDeviceManager.h"
#include "platform/TypedNumber.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace orv {

class MessageTarget;
class SetupScan;

class CDlgSetupDriverParameters : public QDialog {
public:
    static constexpr int kGateLengthId = 1196;
    static constexpr int kSwitchDelayId = 1164;
    static constexpr int kTriggerDelayId = 1197;
    static constexpr int kApplyId = 1198;
    static constexpr uint32_t kClosedMessage = AppMessage::kDriverParametersClosed;

    // The analyser's timing for a bandwidth, empty when it cannot be read now (no analyser, or the
    // devices are busy): the set-up's own values are shown then.
    using TimingSource = CFrameDialogs::TimingSource;

    // `frame` receives kClosedMessage when the user cancels; it destroys the window.
    CDlgSetupDriverParameters(SetupScan& setup, TimingSource timing, MessageTarget* frame,
                              QWidget* parent = nullptr);

    // Fills the three edits, with the manual timing off while the analyser's values are read.
    void FillValues();
    // Writes the three edits into the set-up's manual timing.
    void Apply();

    // The fields, in the units the drivers take them in, as whole numbers the drivers read back as
    // signed 32-bit values: a number past that is refused, never wrapped to a negative timing.
    static constexpr NumberField kGateLengthField{"Gate Length", "us", NumberType::NonNegativeInt32};
    static constexpr NumberField kSwitchDelayField{"Delay After Switch", "ms", NumberType::NonNegativeInt32};
    static constexpr NumberField kTriggerDelayField{"Delay After Trigger", "ms",
                                                    NumberType::NonNegativeInt32};

    QLineEdit& GetGateLengthEdit() const { return *m_gateLength; }
    QLineEdit& GetSwitchDelayEdit() const { return *m_switchDelay; }
    QLineEdit& GetTriggerDelayEdit() const { return *m_triggerDelay; }
    QPushButton& GetApplyButton() const { return *m_apply; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SetupScan& m_setup;
    TimingSource m_timing;
    MessageTarget* m_frame;
    QLineEdit* m_gateLength = nullptr;
    QLineEdit* m_switchDelay = nullptr;
    QLineEdit* m_triggerDelay = nullptr;
    QPushButton* m_apply = nullptr;
    bool m_filling = false;
};

} // namespace orv

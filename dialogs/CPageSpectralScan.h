#pragma once

// "Spectral Scan": the frequency sweep of a node's scan (start and stop frequency, resolution
// bandwidth, reference level, peak measurement, peak hold, DC coupling of the analyser input and the
// scan resolution level). It reads the node's scan and spectral display options when its window is
// made and writes them in OnApply, after three checks. While the node's scan runs its settings
// controls are disabled; the node mediator enables them again when the scan ends.
//
// A bandwidth that is not in the list is kept: the list then shows no entry, the frequency arrows
// step by the stored bandwidth, and Apply keeps it unless the user picks an entry.

#include "dialogs/CScanSettingsPage.h"

#include <cstdint>

class QCheckBox;
class QLineEdit;

namespace orv {

class CSpinButtonCtrl;
class QNodeMediator;
class QScanOptions;

class CPageSpectralScan : public CScanSettingsPage {
public:
    // Control ids (the controls' object names).
    static constexpr int kStartEdit = 1022;
    static constexpr int kStartSpin = 1018;
    static constexpr int kStopEdit = 1020;
    static constexpr int kStopSpin = 1017;
    static constexpr int kRbwList = 1021;
    static constexpr int kReferenceEdit = 1023;
    static constexpr int kReferenceSpin = 1019;
    static constexpr int kReferenceUnit = 1206;
    static constexpr int kMeasurePeaks = 1072;
    static constexpr int kMaxPeaksEdit = 1027;
    static constexpr int kMaxPeaksLabel = 1129;
    static constexpr int kPeakHold = 1026;
    static constexpr int kAveraging = 1209;
    static constexpr int kReplaceData = 1101;
    static constexpr int kLevelList = 1123;
    static constexpr int kLevelLabel = 1124;
    static constexpr int kInterleaved = 1111;
    static constexpr int kDcCoupled = 1073;
    static constexpr int kAveragingEdit = 1025;
    static constexpr int kAveragingSpin = 1024;
    static constexpr int kAveragingLabel = 1128;
    static constexpr int kSweepsEdit = 1165;
    static constexpr int kSweepsLabel = 1180;
    static constexpr int kSweepsList = 1164;
    static constexpr int kUseSameView = 1110;

    static constexpr const char* kCaption = "Spectral Scan";
    static constexpr NumberField kStartField{"Start Frequency", "MHz", NumberType::Float};
    static constexpr NumberField kStopField{"Stop Frequency", "MHz", NumberType::Float};
    // Bounded by the page itself, with its own messages.
    static constexpr NumberField kMaxPeaksField{"Maximum Number Of Peaks", "", NumberType::Whole};
    static constexpr const char* kNegativeFrequencyText =
        "No support for the negative value in start or stop frequency.";
    static constexpr const char* kStartNotBelowStopText =
        "The start frequency should not be greater than the stop frequency.";
    static constexpr const char* kNegativePeaksText = "The detecting peak number should not be less than 0.";
    static constexpr const char* kTooManyPeaksText =
        "The detecting peak number should not be greater than 65535.";

    explicit CPageSpectralScan(QNodeMediator& mediator);
    ~CPageSpectralScan() override;

    void EnableControls(bool enable) override;
    bool OnApply() override;

private:
    void BuildControls();
    void FillPage(const QScanOptions& scan) override;
    void FillLevelList(const QScanOptions& scan);

    uint32_t m_nSweepsPerCell = 0;

    QLineEdit* m_startEdit = nullptr;
    CSpinButtonCtrl* m_startSpin = nullptr;
    QLineEdit* m_stopEdit = nullptr;
    CSpinButtonCtrl* m_stopSpin = nullptr;
    QCheckBox* m_measurePeaks = nullptr;
    QLineEdit* m_maxPeaksEdit = nullptr;
};

} // namespace orv

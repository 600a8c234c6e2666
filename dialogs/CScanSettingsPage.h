#pragma once

// What the spectral and spatial scan pages have in common: the resolution bandwidth list, the
// reference level and its arrows, the peak hold, averaging, DC coupling, replace-data and
// interleaving boxes, the scan resolution level list and the averaging and sweeps controls the pages
// keep hidden; how these are filled from the node's scan options and written back to them, and how
// the page's own edits mark it modified.
//
// Each page makes its controls itself, the shared ones with the makers below, because the order they
// are made in is the page's tab order; it lays them out and adds its frequencies and checks.

#include "dialogs/CPropertyPage.h"
#include "platform/TypedNumber.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace orv {

class CMyComboBox1;
class CSpinButtonCtrl;
class QNodeMediator;
class QScanOptions;

class CScanSettingsPage : public CPropertyPage {
public:
    static constexpr const char* kErrorCaption = "Error";
    static constexpr const char* kDcCouplingCaption = "Confirmation";
    // The apostrophe is the code page's right single quotation mark (0x92).
    static constexpr const char* kDcCouplingText =
        "You are going to activate DC Coupled Mode for the next scan. The input circuitry of your analyzer "
        "can be damaged by applying signals that exceed the safe input level. Make a scan without DC Coupled "
        "mode first and check that the input levels are below the safe level of your analyzer. Refer to the "
        "analyzer\x92s data sheet for more details regarding the maximum safe input level. Also "
        "check the data sheet to determine the available frequency ranges for this feature. ";

    // The number fields both pages have, as they are kept in the scan options.
    static constexpr NumberField kReferenceLevelField{"Reference Level", "dBuV", NumberType::Float};
    static constexpr NumberField kSweepsPerCellField{"Sweeps Per Cell", "", NumberType::UInt32};

    ~CScanSettingsPage() override;

    bool OnInitDialog() override;
    // Fills the controls from the node's options; nothing the page writes here counts as the user's.
    void FillControls();

    // The control with the id; null for an id the page does not have.
    QWidget* GetControl(int id) const;

protected:
    CScanSettingsPage(QSettingsPageKind kind, const char* caption, QNodeMediator& mediator);

    void mousePressEvent(QMouseEvent* event) override;

    // The page's part of FillControls, with the bandwidth and level lists' signals blocked.
    virtual void FillPage(const QScanOptions& scan) = 0;
    // The warning shown when DC coupling is switched on.
    virtual std::string DcCouplingNotice() const;

    // Makers of the page's controls, named by their ids; edits and boxes mark the page modified.
    QLabel* Label(const char* text, int id = 0);
    // The unit the field's number is read and kept in, beside its edit.
    QLabel* UnitLabel(const NumberField& field, int id = 0);
    QLineEdit* Edit(int id);
    CSpinButtonCtrl* Spin(int id);
    QCheckBox* Check(const char* text, int id);
    QComboBox* Combo(int id);
    CMyComboBox1* RbwList(int id);
    // Ties the shared controls, once made, to what they do.
    void ConnectSharedControls();

    // The shared controls from the options, and the hidden ones hidden.
    void FillSharedControls(const QScanOptions& scan);
    // The first `count` levels, the one at `selected` chosen.
    void FillLevelEntries(size_t count, int selected);
    void ApplySharedControls(QScanOptions& scan) const;
    // The end of every accepted Apply: the node's views and project learn of it, and the selections
    // made for the old settings are dropped when `selectionChanged`.
    bool FinishApply(bool selectionChanged);
    // Shows the refusal and keeps the page open.
    bool Refuse(const char* text);

    // The arrows: a frequency steps by the bandwidth, the reference level by 1.
    void StepFrequency(QLineEdit& edit, const NumberField& field, int delta);
    void StepReferenceLevel(int delta);
    void MarkModified();

    static bool IsKindOneOf(uint16_t kind, std::initializer_list<uint16_t> kinds);

    QNodeMediator* m_pMediator;
    // What the options held when the page was filled.
    float m_fRBW = 0.0F;
    uint8_t m_bUseSameView = 0;
    // Set while the page writes its own controls, whose changes are not the user's.
    bool m_filling = false;

    CMyComboBox1* m_rbwList = nullptr;
    QLineEdit* m_referenceEdit = nullptr;
    CSpinButtonCtrl* m_referenceSpin = nullptr;
    QCheckBox* m_peakHold = nullptr;
    QCheckBox* m_averaging = nullptr;
    QCheckBox* m_replaceData = nullptr;
    QCheckBox* m_interleaved = nullptr;
    QComboBox* m_levelList = nullptr;
    QLabel* m_levelLabel = nullptr;
    QCheckBox* m_dcCoupled = nullptr;
    QLineEdit* m_averagingEdit = nullptr;
    CSpinButtonCtrl* m_averagingSpin = nullptr;
    QLabel* m_averagingLabel = nullptr;
    QLineEdit* m_sweepsEdit = nullptr;
    QLabel* m_sweepsLabel = nullptr;
    QComboBox* m_sweepsList = nullptr;
    QCheckBox* m_useSameView = nullptr;

private:
    // The bandwidth the frequency arrows step by: the chosen entry's, else the stored one.
    float StepBandwidth() const;
    void OnPeakHoldClicked();
    void OnAveragingClicked();
    void OnDcCoupledClicked();
};

} // namespace orv

/*
 * The side panel of a spatial view: a paged row of controls for the view, peak, scale and overlay
 * options. It reads its state from the node's spatial display options and from the view. User
 * changes are written back to the node or to the shown scan, and the panel then either posts a
 * repaint to the view or has the node refresh it. Install registers the panel as the form maker
 * for spatial views. The constructor creates every control once, and LayOutPage shows only the
 * current page's controls. The first layout waits for a one-shot timer started by OnInitialUpdate.
 * Overlay repositioning disables the surrounding windows and menu surfaces, and gives them back on
 * leaving the mode or on destruction.
 */
#include "views/spatial/CSpatialSidePanel.h"

#include "app/controls/CDisplayTab.h"
#include "app/controls/CMyButton.h"
#include "app/controls/CMyEdit.h"
#include "core/QOverlayOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "platform/TypedNumber.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanOptionSnapshot.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/SidePanelLook.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimerEvent>
#include <QToolBar>

#include <algorithm>
#include <array>
#include <mutex>

namespace orv {

namespace {

// Indexed by page number for the options button's caption. LayOutPage reads it with at(), so a
// page number past the fifth throws.
constexpr std::array<const char*, 5> kPageNames = {"View Options", "Peak Options", "Scale Options",
                                                   "Scan Options", "Overlay Options"};

// The command set handed to the base panel both when it builds a page menu and when it runs the
// options menu.
constexpr CPagedSidePanel::OptionsCommands kOptionsCommands = {CSpatialSidePanel::kViewOptionCommand,
                                                               CSpatialSidePanel::kPeakOptionCommand,
                                                               CSpatialSidePanel::kScaleOptionCommand};

} // namespace

void CSpatialSidePanel::Install() {
    CFormViewSpatial::InstallMaker(
        [](CSpatialView& view, QWidget* parent) -> std::unique_ptr<CFormViewSpatial> {
            return std::make_unique<CSpatialSidePanel>(view, parent);
        });
}

// The transparency starts as the complement of the view's cut-off; for example, a cut-off of 30
// gives 70.
CSpatialSidePanel::CSpatialSidePanel(CSpatialView& view, QWidget* parent)
    : CPagedSidePanel(kFormId, {kPeakHold, kAveraging}, parent), m_view(view),
      m_nTransparency(100 - view.GetCutOff()) {
    AddOptionsButton(kOptionsButton);

    const std::array<std::pair<int, const char*>, 10> checks = {
        {{kView3D, "View 3D"},
         {kGrid, "Grid"},
         {kInterpolation, "Interpolation"},
         {kOverlay, "Overlay"},
         {kSubGrid, "Sub-Grid"},
         {kPeakHold, "Peak Hold"},
         {kAveraging, "Averaging"},
         {kAutoScale, "Auto Scale Amplitude"},
         {kOverlayTransparency, "Overlay Transparency"},
         {kRepositionOverlay, "Reposition Overlay"}}};
    // Each box calls OnCheck with its own id. The id = id capture copies the structured binding
    // into the lambda.
    for (const auto& [id, text] : checks) {
        auto* box = AddControl(id, new QCheckBox(QString::fromLatin1(text), this));
        connect(box, &QAbstractButton::clicked, this, [this, id = id] { OnCheck(id); });
    }
    AddControl(kMinLabel, new QLabel(QStringLiteral("Min:"), this));
    AddControl(kMaxLabel, new QLabel(QStringLiteral("Max:"), this));
    m_minEdit = AddControl(kMinEdit, new CMyEdit(this));
    m_maxEdit = AddControl(kMaxEdit, new CMyEdit(this));
    for (CMyEdit* edit : {m_minEdit, m_maxEdit}) {
        edit->SetPanels(nullptr, this);
        // Only what the user types counts as an edit; the panel's own fills do not.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_bScaleEdited = true; });
    }
    m_editOverlay = AddControl(kEditOverlay, new CMyButton(1, this));
    m_editOverlay->setText(QStringLiteral("Edit Overlay"));
    connect(m_editOverlay, &QAbstractButton::clicked, this, [this] { EditOverlay(); });

    m_unitGroup = AddControl(kUnitGroup, new QGroupBox(this));
    m_unitGroup->setFlat(true);
    auto* dbuv = new QRadioButton(QStringLiteral("dBuV"), m_unitGroup);
    auto* dbm = new QRadioButton(QStringLiteral("dBm"), m_unitGroup);
    for (auto [id, button] : {std::pair<int, QRadioButton*>{kDbuv, dbuv}, {kDbm, dbm}}) {
        // Inside the group, shown and hidden with it.
        RegisterControl(id, button);
        // dBuV is unit 1 and dBm is unit 2, the same values RefreshChecks reads back to pick the
        // checked button.
        connect(button, &QAbstractButton::clicked, this, [this, id = id] { OnUnit(id == kDbuv ? 1U : 2U); });
    }

    // The form keeps the tab control hidden at the top of the row; the "View 3D" box does its work.
    m_viewTabs = AddControl(kViewTabs, new CDisplayTab(this));
    m_viewTabs->addTab(QStringLiteral("2D"));
    m_viewTabs->addTab(QStringLiteral("3D"));
    m_viewTabs->setGeometry(0, 0, m_viewTabs->sizeHint().width(), m_viewTabs->sizeHint().height());
    m_viewTabs->hide();
    connect(m_viewTabs, &QTabBar::currentChanged, this, [this](int index) { OnViewTab(index); });

    // The value runs from 0 to 100 and matches m_nTransparency. A page step moves it by 5, an
    // arrow by 1.
    m_bar = AddControl(kTransparencyBar, new QScrollBar(Qt::Horizontal, this));
    m_bar->setRange(0, 100);
    m_bar->setPageStep(5);
    m_bar->setSingleStep(1);
    // The arrow keys move the value the way they point.
    m_bar->setInvertedControls(false);
    QPalette barColours = m_bar->palette();
    barColours.setColor(QPalette::Window, SidePanelColour(kBarColour));
    barColours.setColor(QPalette::Base, SidePanelColour(kBarColour));
    m_bar->setPalette(barColours);
    // Each slider action is mapped to a TransparencyStep, and OnTransparencyScroll derives the new
    // value from that step and the slider position. Actions not listed count as Other.
    connect(m_bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        TransparencyStep step = TransparencyStep::Other;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            step = TransparencyStep::LineLeft;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            step = TransparencyStep::LineRight;
            break;
        case QAbstractSlider::SliderPageStepSub:
            step = TransparencyStep::PageLeft;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            step = TransparencyStep::PageRight;
            break;
        case QAbstractSlider::SliderMove:
            step = TransparencyStep::Track;
            break;
        default:
            break;
        }
        OnTransparencyScroll(step, m_bar->sliderPosition());
    });
}

// Stops a first layout that is still pending.
CSpatialSidePanel::~CSpatialSidePanel() {
    if (m_nStartTimer != 0) {
        killTimer(m_nStartTimer);
        m_nStartTimer = 0;
    }
    // A repositioning still under way gives the windows it disabled back.
    for (const QPointer<QWidget>& widget : m_disabledByReposition) {
        if (widget != nullptr) {
            widget->setEnabled(true);
        }
    }
}

// --- Reading the view and its node ---

QNodeMediator* CSpatialSidePanel::Mediator() const {
    // Every node read goes through the view's overlay-owner mediator. Most handlers return early
    // when it is null.
    return m_view.GetOverlayOwnerMediator();
}

QSpatialDisplayOptions* CSpatialSidePanel::NodeOptions() const {
    QNodeMediator* mediator = Mediator();
    return mediator != nullptr ? mediator->GetSpatialDisplayOptions() : nullptr;
}

// The scan depends on the display mode. In comparison and blind-spot modes the pane decides it: 2
// gives the result, 0 the first compared scan, and 1 the second.
CScanData* CSpatialSidePanel::ShownScan() const {
    QNodeMediator* mediator = Mediator();
    if (mediator == nullptr) {
        return nullptr;
    }
    switch (m_view.GetDisplayMode()) {
    case CSpatialView::kModeSpatial:
        return mediator->GetCurrentSpatialScanData();
    case CSpatialView::kModeSpectralSpatial:
    case CSpatialView::kModeLinkedSpectralSpatial:
        return mediator->GetCurrentSpectralSpatialScanData();
    case CSpatialView::kModeHandHeld:
        return mediator->GetCurrentHandHeldScanData();
    case CSpatialView::kModeComparison:
    case CSpatialView::kModeBlindSpot: {
        const int32_t pane = m_view.GetDisplayMode() == CSpatialView::kModeComparison
                                 ? m_view.GetComparisonPane()
                                 : m_view.GetBlindSpotPane();
        return pane == 2 ? mediator->GetComparedResult() : mediator->GetComparedScan(pane == 0);
    }
    default:
        return nullptr;
    }
}

bool CSpatialSidePanel::HasDisplayData() const {
    return ShownScan() != nullptr;
}

bool CSpatialSidePanel::UsesNodeScale() const {
    const QSpatialDisplayOptions* options = NodeOptions();
    QNodeMediator* mediator = Mediator();
    if (options == nullptr) {
        return false;
    }
    // As the map reads its range: the node's own when its settings apply or no scan keeps one.
    return options->UsesNodeSettings() || (mediator != nullptr && mediator->AreNodeSettingsApplied()) ||
           ShownScan() == nullptr;
}

// --- Start and layout ---

void CSpatialSidePanel::OnInitialUpdate() {
    // The panel always starts on the view page; the layout itself waits for the start timer.
    m_nPage = kPageView;
    if (m_nStartTimer == 0) {
        m_nStartTimer = startTimer(kStartTimerMilliseconds);
    }
}

// Other timers go to the base class. The start timer is killed before the page is shown, so it
// fires only once.
void CSpatialSidePanel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_nStartTimer) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(m_nStartTimer);
    m_nStartTimer = 0;
    ShowPage(m_nPage);
}

// The options button stays on every page. The unit buttons are left to follow their group's
// visibility.
void CSpatialSidePanel::HideAllPageControls() {
    for (const auto& [id, control] : m_controls) {
        if (id != kOptionsButton && id != kDbuv && id != kDbm) {
            control->hide();
        }
    }
}

// Hides everything, places the options button with the page's name, then places the current page's
// controls in one row. Each Place returns the right edge the next control starts from; on the peak
// page, for example, Averaging starts 15 pixels right of Peak Hold. The checks are refreshed
// afterwards, so the placed controls show the node's state.
void CSpatialSidePanel::LayOutPage() {
    HideAllPageControls();
    PlaceOptionsButton(kPageNames.at(static_cast<size_t>(m_nPage)));
    const int x = SidePanelLayout::kRowLeft;
    const int y = SidePanelLayout::kRowTop;
    const int h = SidePanelLayout::kRowHeight;
    switch (m_nPage) {
    case kPageView:
        LayOutViewPage();
        break;
    case kPagePeak:
        Place(kAveraging, Place(kPeakHold, x, y, W(80), h) + 15, y, W(80), h);
        break;
    case kPageScale: {
        // The scale page refills both edits from the colour bar each time it is laid out.
        int right = Place(kAutoScale, x, 16, W(135), 13);
        right = Place(kMinLabel, right + 15, y, W(30), h);
        right = Place(kMinEdit, right + 5, y - 3, 70, h + 6);
        right = Place(kMaxLabel, right + 15, y, W(30), h);
        Place(kMaxEdit, right + 5, y - 3, 70, h + 6);
        UpdateScaleOptionFields();
        break;
    }
    case kPageOverlay: {
        const int right =
            Place(kRepositionOverlay, Place(kEditOverlay, x, y - 4, W(80), h + 8) + 15, y, W(180), h);
        Place(kTransparencyBar, right + 10, y, W(100), h);
        break;
    }
    default:
        break;
    }
    RefreshChecks();
    FitRowToWidth();
    update();
}

// In 3D only View 3D and Overlay are placed. In 2D the row goes on with grid, interpolation, the
// unit group, overlay and sub-grid.
void CSpatialSidePanel::LayOutViewPage() {
    const int y = SidePanelLayout::kRowTop;
    const int h = SidePanelLayout::kRowHeight;
    const int view3DRight = Place(kView3D, SidePanelLayout::kRowLeft, y, W(60), h);
    if (m_view.Is3DShown()) {
        Place(kOverlay, view3DRight + 30, y, W(60), h);
        return;
    }
    const int gridRight = Place(kGrid, view3DRight + 15, y, W(40), h);
    const int interpolationRight = Place(kInterpolation, gridRight + 15, y, W(80), h);
    QWidget* dbuv = GetControl(kDbuv);
    QWidget* dbm = GetControl(kDbm);
    // Both unit buttons are made as wide as the wider label, and never narrower than W(70) - 10.
    const int buttonWidth = std::max({W(70) - 10, dbuv->sizeHint().width(), dbm->sizeHint().width()});
    const int groupRight = Place(kUnitGroup, interpolationRight + 10, 0, buttonWidth + 10, 44);
    dbuv->setGeometry(5, SidePanelLayout::kUpperLine, buttonWidth, h);
    dbm->setGeometry(5, SidePanelLayout::kLowerLine, buttonWidth, h);
    int overlayRight = 0;
    // With an overlay picture, Overlay and Overlay Transparency stack on two lines, and Sub-Grid
    // starts from the wider of the two.
    if (m_view.HasOverlayPicture()) {
        const int left = groupRight + 10;
        overlayRight = Place(kOverlay, left, SidePanelLayout::kUpperLine, W(63), h);
        overlayRight = std::max(
            overlayRight, Place(kOverlayTransparency, left, SidePanelLayout::kLowerLine, 2 * W(63) - 1, 17));
    } else {
        overlayRight = Place(kOverlay, groupRight + 10, y, W(60), h);
    }
    Place(kSubGrid, overlayRight + 65, y, W(80), h);
}

// --- Refreshing from the node and the view ---

void CSpatialSidePanel::RefreshCurrentOptionTab() {
    RefreshChecks();
}

// The view page's row depends on whether the view has an overlay picture, so that page is laid out
// again. Other pages only need their checks refreshed.
void CSpatialSidePanel::RefreshOverlayOptionTab() {
    if (m_nPage == kPageView) {
        LayOutPage();
    } else {
        RefreshChecks();
    }
}

// Sets every control from the node's options and from the view. Without both the options and the
// mediator, no control is touched.
void CSpatialSidePanel::RefreshChecks() {
    const QSpatialDisplayOptions* options = NodeOptions();
    QNodeMediator* mediator = Mediator();
    if (options == nullptr || mediator == nullptr) {
        return;
    }
    const bool threeD = m_view.Is3DShown();
    SetChecked(kView3D, threeD);
    {
        // Blocked so that moving the hidden tab does not call OnViewTab back.
        const QSignalBlocker quiet(m_viewTabs);
        m_viewTabs->setCurrentIndex(threeD ? 1 : 0);
    }
    SetChecked(kGrid, options->ShowsCellLines());
    SetChecked(kInterpolation, options->Interpolates());
    SetChecked(kOverlay, options->ShowsOverlay());
    SetChecked(kSubGrid, options->ShowsSubGridLines());
    SetChecked(kOverlayTransparency, options->BlendsOverlay());
    SetChecked(options->GetAmplitudeUnit() == 1U ? kDbuv : kDbm, true);
    RefreshPeakBoxes(*mediator);
    SetChecked(kAutoScale, m_view.IsAutoScale());
    m_minEdit->setEnabled(!m_view.IsAutoScale());
    m_maxEdit->setEnabled(!m_view.IsAutoScale());
    SetChecked(kRepositionOverlay, m_view.IsRepositionOverlay());
    // Repositioning stays greyed while blending is on, as OnOverlayTransparency also sets it.
    GetControl(kRepositionOverlay)->setEnabled(!options->BlendsOverlay());
    if (m_nPage == kPageView) {
        const bool picture = m_view.HasOverlayPicture();
        // Sub-cells exist only in the multi-level data of an interleaved scan.
        const CScanData* scan = ShownScan();
        const bool subCells =
            scan != nullptr && scan->m_IsZeltData != 0 && static_cast<int8_t>(scan->m_ZeltLevel) >= 1;
        GetControl(kSubGrid)->setVisible(!threeD && subCells);
        GetControl(kOverlayTransparency)->setVisible(!threeD && picture);
    }
    // The view's colour-scale bar moves the same cut-off.
    m_nTransparency = std::clamp(100 - m_view.GetCutOff(), 0, 100);
    const QSignalBlocker quiet(m_bar);
    m_bar->setValue(m_nTransparency);
}

// The min edit shows the colour bar's bottom and the max edit its top. setText does not emit
// textEdited, so these fills leave m_bScaleEdited unset.
void CSpatialSidePanel::UpdateScaleOptionFields() {
    const float top = m_view.GetColourBar().GetTop();
    const float bottom = m_view.GetColourBar().GetBottom();
    m_minEdit->setText(QString::fromStdString(FormatAmplitudeField(bottom)));
    m_maxEdit->setText(QString::fromStdString(FormatAmplitudeField(top)));
}

// --- The "Options" menu ---

std::unique_ptr<QMenu> CSpatialSidePanel::BuildOptionsMenu(int page, bool hasData) {
    return BuildPageMenu(page, hasData, kOptionsCommands);
}

void CSpatialSidePanel::OnOptionsButton() {
    if (Mediator() == nullptr) {
        return;
    }
    RunOptionsMenu(HasDisplayData(), kOptionsCommands);
}

// --- Posting ---

void CSpatialSidePanel::PostToView(int64_t lParam) {
    // Each post is also recorded in m_posted with its message and parameter. OnGridType passes 1
    // and OnOverlay passes 2.
    m_view.GetMessageTarget().Post(CSpatialView::kSpatialRepaintMessage, 0, lParam);
    m_posted.push_back({CSpatialView::kSpatialRepaintMessage, lParam});
}

void CSpatialSidePanel::Post3DRedraw() {
    // Posts and records only when the view has a 3D view.
    if (C3DSpatialView* threeD = m_view.Get3DView()) {
        threeD->GetMessageTarget().Post(C3DSpatialView::kRedrawMessage);
        m_posted.push_back({C3DSpatialView::kRedrawMessage, 0});
    }
}

void CSpatialSidePanel::MarkModified() {
    if (QNodeMediator* mediator = Mediator()) {
        mediator->MarkProjectModified();
    }
}

// --- The controls ---

void CSpatialSidePanel::OnCheck(int id) {
    // Without a node and its options nothing is applied; the box simply keeps the state the click
    // gave it.
    if (Mediator() == nullptr || NodeOptions() == nullptr) {
        return;
    }
    const bool on = IsChecked(id);
    switch (id) {
    case kGrid:
    case kSubGrid:
    case kInterpolation:
        OnGridType(id, on);
        break;
    case kOverlay:
        OnOverlay(on);
        break;
    case kPeakHold:
    case kAveraging:
        TogglePeakOption(*Mediator(), id, on);
        break;
    case kOverlayTransparency:
        OnOverlayTransparency(on);
        break;
    case kView3D:
        OnView3D(on);
        break;
    case kAutoScale:
        OnAutoScale(on);
        break;
    case kRepositionOverlay:
        OnRepositionOverlay(on);
        break;
    default:
        break;
    }
}

// For example, unchecking Grid clears the cell lines, posts 1 to the view and marks the project
// modified.
void CSpatialSidePanel::OnGridType(int id, bool on) {
    QSpatialDisplayOptions* options = NodeOptions();
    if (id == kGrid) {
        options->SetShowsCellLines(on);
    } else if (id == kSubGrid) {
        options->SetShowsSubGridLines(on);
    } else {
        options->SetInterpolates(on);
    }
    PostToView(1);
    MarkModified();
}

void CSpatialSidePanel::OnOverlay(bool on) {
    NodeOptions()->SetShowsOverlay(on);
    PostToView(2);
    // The 3D view is redrawn only when the overlay is turned on while 3D is shown.
    if (on && m_view.Is3DShown()) {
        Post3DRedraw();
    }
    MarkModified();
}

void CSpatialSidePanel::OnOverlayTransparency(bool on) {
    NodeOptions()->SetBlendsOverlay(on);
    GetControl(kRepositionOverlay)->setEnabled(!on);
    Mediator()->RefreshSpatialView();
    MarkModified();
}

// The hidden tab follows the box without calling back. The view page is laid out again because its
// row differs between 2D and 3D.
void CSpatialSidePanel::OnView3D(bool on) {
    m_view.Show3DView(on);
    {
        const QSignalBlocker quiet(m_viewTabs);
        m_viewTabs->setCurrentIndex(on ? 1 : 0);
    }
    if (m_nPage == kPageView) {
        LayOutPage();
    }
    if (!on) {
        // Only leaving 3D repaints the 2D map here.
        m_view.update();
    }
}

// Tab 0 is 2D and any other index is 3D. A tab that matches the current state changes nothing.
void CSpatialSidePanel::OnViewTab(int index) {
    if (Mediator() == nullptr || NodeOptions() == nullptr) {
        return;
    }
    const bool on = index != 0;
    if (on != m_view.Is3DShown()) {
        SetChecked(kView3D, on);
        OnView3D(on);
    }
}

void CSpatialSidePanel::OnUnit(uint32_t unit) {
    QSpatialDisplayOptions* options = NodeOptions();
    if (options == nullptr || Mediator() == nullptr) {
        return;
    }
    // An unchanged unit neither refreshes the view nor marks the project. Focus moves to the panel
    // in either case.
    if (options->GetAmplitudeUnit() != unit) {
        options->SetAmplitudeUnit(unit);
        Mediator()->RefreshSpatialView();
        MarkModified();
    }
    setFocus(Qt::OtherFocusReason);
}

// Writes the range where the map reads it from. That is the node's options when UsesNodeScale
// holds; otherwise it is the shown scan's own range fields, written under the scan's lock.
void CSpatialSidePanel::StoreScale(float low, float high, bool automatic) {
    if (UsesNodeScale()) {
        QSpatialDisplayOptions* options = NodeOptions();
        options->SetRange(low, high);
        options->SetAutoScale(automatic);
        return;
    }
    CScanData* scan = ShownScan();
    const std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
    scan->m_SpatialRangeLow = low;
    scan->m_SpatialRangeHigh = high;
    scan->m_SpatialAutoByte = automatic ? 1 : 0;
}

void CSpatialSidePanel::OnAutoScale(bool on) {
    m_minEdit->setEnabled(!on);
    m_maxEdit->setEnabled(!on);
    // The range the map shows now stays as the fixed range once the automatic scale is left.
    const float top = m_view.GetColourBar().GetTop();
    const float bottom = m_view.GetColourBar().GetBottom();
    StoreScale(bottom, top, on);
    Mediator()->RefreshSpatialView();
    MarkModified();
}

// Called from mousePressEvent. It acts only on the scale page after the user typed into an edit,
// and clears the flag first so that a refused entry is not read a second time.
void CSpatialSidePanel::ApplyEditedFields() {
    if (m_nPage != kPageScale || !m_bScaleEdited || Mediator() == nullptr || NodeOptions() == nullptr) {
        return;
    }
    m_bScaleEdited = false;
    // The limits are read in the unit the colour scale names.
    const char* level = m_view.ScaleUnit();
    double minimum = 0.0;
    double maximum = 0.0;
    // A refused field puts back the range the map keeps, unless the panel went while the box was up.
    const QPointer<CSpatialSidePanel> alive(this);
    if (!ReadNumberFields(
            {{m_minEdit->text().toStdString(), {"Scale Min", level, NumberType::Float}, &minimum},
             {m_maxEdit->text().toStdString(), {"Scale Max", level, NumberType::Float}, &maximum}})) {
        if (alive) {
            UpdateScaleOptionFields();
        }
        return;
    }
    // The typed limits pass through LimitAmplitudeScale before they are stored, together with the
    // current auto-scale state.
    const ScaleLimits limits = LimitAmplitudeScale(minimum, maximum);
    const bool automatic = IsChecked(kAutoScale);
    StoreScale(limits.minimum, limits.maximum, automatic);
    Mediator()->RefreshSpatialView();
    MarkModified();
}

// NextTransparency derives the new value from the old one, the step and the track position. The
// value is then set on the bar, with its signals blocked, and on the view.
void CSpatialSidePanel::OnTransparencyScroll(TransparencyStep step, int32_t trackPosition) {
    m_nTransparency = NextTransparency(m_nTransparency, step, trackPosition);
    const QSignalBlocker quiet(m_bar);
    m_bar->setValue(m_nTransparency);
    m_bar->setSliderPosition(m_nTransparency);
    m_view.SetOverlayTransparency(m_nTransparency);
}

// --- Overlay commands ---

bool CSpatialSidePanel::IsOverlayChecked() const {
    return IsChecked(kOverlay);
}

// Toggles the box as a click would, then runs the same handler.
void CSpatialSidePanel::ClickOverlay() {
    auto* box = static_cast<QAbstractButton*>(GetControl(kOverlay));
    box->setChecked(!box->isChecked());
    OnCheck(kOverlay);
}

bool CSpatialSidePanel::IsRepositionOverlayChecked() const {
    return IsChecked(kRepositionOverlay);
}

// Toggles the box as a click would, then runs the same handler.
void CSpatialSidePanel::ClickRepositionOverlay() {
    auto* box = static_cast<QAbstractButton*>(GetControl(kRepositionOverlay));
    box->setChecked(!box->isChecked());
    OnCheck(kRepositionOverlay);
}

void CSpatialSidePanel::EditOverlay() {
    if (Mediator() == nullptr) {
        return;
    }
    // The overlay page holds what belongs to the editing: repositioning and the transparency bar.
    if (m_nPage != kPageOverlay) {
        ShowPage(kPageOverlay);
    }
    m_view.OpenOverlayEditor();
}

void CSpatialSidePanel::OnRepositionOverlay(bool on) {
    if (on) {
        EnterReposition();
    } else {
        LeaveReposition();
    }
}

void CSpatialSidePanel::EnterReposition() {
    m_view.SetRepositionOverlay(true);
    m_view.ClearOverlayMoved();
    // A press and release of the left button on the view starts the mode: the view takes the focus
    // for the arrow keys and selects its node, as a click of the user's would.
    const QPointF corner(0.0, 0.0);
    const QPointF global(m_view.mapToGlobal(QPoint(0, 0)));
    QMouseEvent press(QEvent::MouseButtonPress, corner, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&m_view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, corner, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&m_view, &release);
    m_view.setFocus(Qt::OtherFocusReason);
    // Records only the widgets it actually disabled, so leaving the mode does not enable widgets
    // that were already disabled.
    auto disable = [this](QWidget* widget) {
        if (widget != nullptr && widget->isEnabled()) {
            widget->setEnabled(false);
            m_disabledByReposition.emplace_back(widget);
        }
    };
    // The main window's command surfaces: its menu bar and tool bars.
    if (auto* main = qobject_cast<QMainWindow*>(window())) {
        disable(main->menuBar());
        for (QToolBar* bar : main->findChildren<QToolBar*>()) {
            disable(bar);
        }
    }
    // Every window of the view's frame beside the chain that leads from the frame to this panel: the
    // map itself stays live for the arrow keys.
    QWidget* frame = &m_view;
    // Climbs from the view to its MDI sub-window or its top-level window, or to the topmost parent
    // if there is neither.
    while (frame->parentWidget() != nullptr && qobject_cast<QMdiSubWindow*>(frame) == nullptr &&
           !frame->isWindow()) {
        frame = frame->parentWidget();
    }
    // Walks up from this panel to that frame, disabling every non-window sibling at each level,
    // while the chain itself stays enabled.
    for (QWidget* link = this; link != frame && link->parentWidget() != nullptr;
         link = link->parentWidget()) {
        for (QObject* sibling : link->parentWidget()->children()) {
            auto* widget = qobject_cast<QWidget*>(sibling);
            if (widget != nullptr && widget != link && !widget->isWindow()) {
                disable(widget);
            }
        }
    }
    // The options button and Edit Overlay are children of this panel, so the sibling walk does not
    // reach them.
    disable(m_options);
    disable(m_editOverlay);
}

// A moved overlay keeps its new placement only if a scan is shown and the user answers Yes. The
// disabled windows are given back and the project is marked modified in every case.
void CSpatialSidePanel::LeaveReposition() {
    QNodeMediator* mediator = Mediator();
    m_view.SetRepositionOverlay(false);
    if (QViewFrame* frame = m_view.GetFrame(); frame != nullptr && frame->HasWindow()) {
        frame->BringToTop();
    }
    if (m_view.IsOverlayMoved()) {
        m_view.ClearOverlayMoved();
        CScanData* scan = ShownScan();
        if (scan != nullptr && ShowPrompt(kKeepOverlayText, kKeepOverlayCaption, PromptButtons::YesNo,
                                          PromptIcon::Question) == PromptAnswer::Yes) {
            if (QOverlayOptions* overlay = mediator->GetOverlayOptions()) {
                const std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
                TakeOverlayPlacement(scan->GetScanArea(), *overlay);
            }
        }
    }
    for (const QPointer<QWidget>& widget : m_disabledByReposition) {
        if (widget != nullptr) {
            widget->setEnabled(true);
        }
    }
    // Cleared so that the destructor does not enable the same widgets again.
    m_disabledByReposition.clear();
    MarkModified();
}

// --- Mouse and painting ---

void CSpatialSidePanel::mousePressEvent(QMouseEvent* event) {
    // The base handling runs first. A left press then selects the view's node and commits any
    // typed scale limits.
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || Mediator() == nullptr) {
        return;
    }
    m_view.SelectOwnNodeInProjectPane();
    ApplyEditedFields();
}

void CSpatialSidePanel::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A left release on the scale page clears the edited flag, after the press has already applied
    // the typed values.
    if (event->button() == Qt::LeftButton && m_nPage == kPageScale) {
        m_bScaleEdited = false;
    }
}

void CSpatialSidePanel::RelayOutView() {
    m_view.OnSize();
}

} // namespace orv

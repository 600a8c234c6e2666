/*
 * A paged strip of controls for the spectral view: check boxes, unit radio buttons and number
 * fields that read from and write to either the node's spectral display options or the shown
 * scan's own fields, with UsesNodeSettings choosing between them on each call. Install registers a
 * maker the view uses to create the panel. The constructor builds every control once, and
 * LayOutPage hides all of them and places only the current page's. After OnInitialUpdate, a
 * one-shot timer lays out the first page and a repeating timer keeps the checks in step with the
 * node. Clicks on checks and radio buttons store at once. Typed numbers are stored only when the
 * panel is left-clicked, through ApplyEditedFields, and the edited flags say which page's fields
 * changed.
 */
#include "views/spectral/CSpectralSidePanel.h"

#include "app/controls/CMyEdit.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CScanData.h"
#include "views/spectral/CSpectralView.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace orv {

namespace {

// Indexed by m_nPage in LayOutPage through at(), so a page value outside these four throws.
constexpr std::array<const char*, 4> kPageNames = {"View Options", "Peak Options", "Scale Options",
                                                   "Scan Options"};

// The commands of the three options pages, shared by the menu builder and the menu runner.
constexpr CPagedSidePanel::OptionsCommands kOptionsCommands = {CSpectralSidePanel::kViewOptionCommand,
                                                               CSpectralSidePanel::kPeakOptionCommand,
                                                               CSpectralSidePanel::kScaleOptionCommand};

} // namespace

void CSpectralSidePanel::Install() {
    // The view builds its side panel through this maker, so Install must run before any view asks
    // for one.
    CFormViewSpectral::InstallMaker(
        [](CSpectralView& view, QWidget* parent) -> std::unique_ptr<CFormViewSpectral> {
            return std::make_unique<CSpectralSidePanel>(view, parent);
        });
}

CSpectralSidePanel::CSpectralSidePanel(CSpectralView& view, QWidget* parent)
    : CPagedSidePanel(kFormId, {kPeakHold, kAveraging}, parent), m_view(view) {
    AddOptionsButton(kOptionsButton);

    const std::array<std::pair<int, const char*>, 8> checks = {{{kGrid, "Grid"},
                                                                {kShowPeaks, "Show Peaks"},
                                                                {kLogScale, "Log Scale"},
                                                                {kFrequencyMarker, "Show Frequency Marker"},
                                                                {kPeakHold, "Peak Hold"},
                                                                {kAveraging, "Averaging"},
                                                                {kAutoFrequency, "Auto Scale Frequency"},
                                                                {kAutoAmplitude, "Auto Scale Amplitude"}}};
    for (const auto& [id, text] : checks) {
        auto* box = AddControl(id, new QCheckBox(QString::fromLatin1(text), this));
        // The binding is copied into the capture because structured bindings cannot be captured
        // directly before C++20.
        connect(box, &QAbstractButton::clicked, this, [this, id = id] { OnCheck(id); });
    }
    for (auto [id, text] : {std::pair<int, const char*>{kDbuv, "dBuV"}, {kDbm, "dBm"}}) {
        auto* button = AddControl(id, new QRadioButton(QString::fromLatin1(text), this));
        // Unit codes: 1 for dBuV and 2 for dBm, as RefreshChecks and OnUnit read them.
        connect(button, &QAbstractButton::clicked, this, [this, id = id] { OnUnit(id == kDbuv ? 1U : 2U); });
    }
    const std::array<std::pair<int, const char*>, 6> labels = {
        {{kPeakNumberLabel, "Peak Number:"},
         {kThresholdLabel, "Peak Threshold Above\nAverage Noise"},
         {kFrequencyMinLabel, "Min:"},
         {kFrequencyMaxLabel, "Max:"},
         {kAmplitudeMinLabel, "Min:"},
         {kAmplitudeMaxLabel, "Max:"}}};
    for (const auto& [id, text] : labels) {
        AddControl(id, new QLabel(QString::fromLatin1(text), this));
    }
    for (int id : {kPeakNumberEdit, kThresholdEdit}) {
        auto* edit = AddControl(id, new CMyEdit(this));
        edit->SetPanels(this, nullptr);
        // textEdited fires only on typing, not on setText, so refreshing the fields from code
        // never marks them edited.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_bPeakEdited = true; });
    }
    for (int id : {kFrequencyMinEdit, kFrequencyMaxEdit, kAmplitudeMinEdit, kAmplitudeMaxEdit}) {
        auto* edit = AddControl(id, new CMyEdit(this));
        edit->SetPanels(this, nullptr);
        // The scale fields have their own flag, so edits on one page never apply the other page's
        // fields.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_bScaleEdited = true; });
    }
}

CSpectralSidePanel::~CSpectralSidePanel() {
    // Kills only the timers that are still running: the layout timer has already been killed and
    // zeroed if it fired.
    for (int* timer : {&m_nLayoutTimer, &m_nRefreshTimer}) {
        if (*timer != 0) {
            killTimer(*timer);
            *timer = 0;
        }
    }
}

// --- Reading the view and its node ---

QNodeMediator* CSpectralSidePanel::Mediator() const {
    return m_view.GetMediator();
}

QSpectralDisplayOptions* CSpectralSidePanel::NodeOptions() const {
    QNodeMediator* mediator = Mediator();
    return mediator != nullptr ? mediator->GetSpectralDisplayOptions() : nullptr;
}

CScanData* CSpectralSidePanel::ShownScan() const {
    return Mediator() != nullptr ? m_view.GetShownScanData() : nullptr;
}

// True when node options exist and there is no shown scan, the options ask for node settings, or
// the mediator reports them applied. Otherwise the shown scan's own fields are the store.
bool CSpectralSidePanel::UsesNodeSettings() const {
    const QSpectralDisplayOptions* options = NodeOptions();
    QNodeMediator* mediator = Mediator();
    // As the plot reads its window: the node's when its settings apply or no scan keeps one.
    return options != nullptr && (ShownScan() == nullptr || options->UsesNodeSettings() ||
                                  (mediator != nullptr && mediator->AreNodeSettingsApplied()));
}

bool CSpectralSidePanel::ShowsFrequencyMarkerBox() const {
    QNodeMediator* mediator = Mediator();
    if (mediator == nullptr) {
        return false;
    }
    const uint16_t kind = mediator->GetKind();
    // The marker box is offered only for spectral/spatial and hand-held probe nodes, and only
    // while a scan is shown.
    return (kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode) &&
           ShownScan() != nullptr;
}

std::string CSpectralSidePanel::EditText(int id) const {
    // Assumes the control under id is a line edit, which holds for the edit ids the constructor
    // adds.
    return static_cast<QLineEdit*>(GetControl(id))->text().toStdString();
}

// --- Start, timers and layout ---

void CSpectralSidePanel::OnInitialUpdate() {
    // Every update starts on the view page; timers already running are not started twice.
    m_nPage = kPageView;
    if (m_nLayoutTimer == 0) {
        m_nLayoutTimer = startTimer(kLayoutMilliseconds);
    }
    if (m_nRefreshTimer == 0) {
        m_nRefreshTimer = startTimer(kRefreshMilliseconds);
    }
}

void CSpectralSidePanel::timerEvent(QTimerEvent* event) {
    // The layout timer is one-shot: it is killed on its first tick, then the page is laid out and
    // the checks filled in.
    if (event->timerId() == m_nLayoutTimer) {
        killTimer(m_nLayoutTimer);
        m_nLayoutTimer = 0;
        LayOutPage();
        RefreshChecks();
        return;
    }
    if (event->timerId() == m_nRefreshTimer) {
        RefreshChecks();
        return;
    }
    // Timers other than the panel's two go to the base handler.
    QWidget::timerEvent(event);
}

void CSpectralSidePanel::LayOutPage() {
    for (const auto& [id, control] : m_controls) {
        if (id != kOptionsButton) {
            // Hiding everything first keeps controls of the previous page from staying on screen;
            // the options button is shown on every page.
            control->hide();
        }
    }
    PlaceOptionsButton(kPageNames.at(static_cast<size_t>(m_nPage)));
    const int y = SidePanelLayout::kRowTop;
    const int h = SidePanelLayout::kRowHeight;
    const int x = SidePanelLayout::kRowLeft;
    switch (m_nPage) {
    case kPageView: {
        // Place returns the right edge of what it placed, so each control starts 15 pixels after
        // the previous one, or 5 after its label.
        int right = Place(kGrid, x, y, W(40), h);
        right = Place(kShowPeaks, right + 15, y, W(80), h);
        right = Place(kLogScale, right + 15, y, W(80), h);
        const int units = right + 15;
        // The two units stack on the upper and lower lines, and the next control starts after the
        // wider of them.
        right = std::max(Place(kDbuv, units, SidePanelLayout::kUpperLine, W(60), h),
                         Place(kDbm, units, SidePanelLayout::kLowerLine, W(60), h));
        if (ShowsFrequencyMarkerBox()) {
            Place(kFrequencyMarker, right + 15, y, W(135), h);
        }
        break;
    }
    case kPagePeak: {
        int right = Place(kPeakHold, x, y, W(80), h);
        right = Place(kAveraging, right + 15, y, W(80), h);
        right = Place(kPeakNumberLabel, right + 15, y, W(85), h);
        right = Place(kPeakNumberEdit, right + 5, y - 3, 70, h + 6);
        // The two-line threshold label gets its own top and height instead of the row's.
        right = Place(kThresholdLabel, right + 15, 6, 120, 32);
        Place(kThresholdEdit, right + 5, y - 3, 60, h + 6);
        UpdatePeakOptionFields();
        break;
    }
    case kPageScale:
        for (const auto& row :
             {std::array<int, 6>{SidePanelLayout::kScaleUpperRow, kAutoFrequency, kFrequencyMinLabel,
                                 kFrequencyMinEdit, kFrequencyMaxLabel, kFrequencyMaxEdit},
              std::array<int, 6>{SidePanelLayout::kScaleLowerRow, kAutoAmplitude, kAmplitudeMinLabel,
                                 kAmplitudeMinEdit, kAmplitudeMaxLabel, kAmplitudeMaxEdit}}) {
            // Each row array holds the row's top first, then the ids of its switch, min label, min
            // edit, max label and max edit.
            const int top = row[0];
            int right = Place(row[1], x, top, W(135), h);
            right = Place(row[2], right + 15, top, W(30), h);
            right = Place(row[3], right + 5, top, 70, h);
            right = Place(row[4], right + 15, top, W(30), h);
            Place(row[5], right + 5, top, 70, h);
        }
        UpdateScaleOptionFields();
        break;
    default:
        break;
    }
    FitRowToWidth();
    update();
}

// --- Refreshing from the node ---

void CSpectralSidePanel::RefreshChecks() {
    QNodeMediator* mediator = Mediator();
    const QSpectralDisplayOptions* options = NodeOptions();
    if (mediator == nullptr || options == nullptr) {
        return;
    }
    SetChecked(kGrid, options->ShowsGrid());
    SetChecked(kShowPeaks, options->MarksPeaks());
    RefreshPeakBoxes(*mediator);
    SetChecked(options->GetAmplitudeUnit() == 1U ? kDbuv : kDbm, true);
    SetChecked(kLogScale, options->IsLogFrequencyAxis());
    SetChecked(kFrequencyMarker, !options->HidesMarkers());
    // The marker box comes and goes with the shown data: the page is laid out again to place it.
    if (m_nPage == kPageView && GetControl(kFrequencyMarker)->isHidden() == ShowsFrequencyMarkerBox()) {
        LayOutPage();
    }
    // The scale page's automatic switches as the plot last used them.
    const bool nodeWindow = UsesNodeSettings();
    const CScanData* scan = ShownScan();
    bool frequencyAuto = true;
    bool amplitudeAuto = true;
    // Node settings win; failing that the scan's stored bytes are used, and with neither both
    // switches read as automatic.
    if (nodeWindow) {
        frequencyAuto = options->IsFrequencyAuto();
        amplitudeAuto = options->IsAmplitudeAuto();
    } else if (scan != nullptr) {
        frequencyAuto = scan->m_FrequencyAutoByte == 1;
        amplitudeAuto = scan->m_LevelAutoByte == 1;
    }
    SetChecked(kAutoFrequency, frequencyAuto);
    SetChecked(kAutoAmplitude, amplitudeAuto);
    // The limit fields can only be typed into while their scale is fixed.
    GetControl(kFrequencyMinEdit)->setEnabled(!frequencyAuto);
    GetControl(kFrequencyMaxEdit)->setEnabled(!frequencyAuto);
    GetControl(kAmplitudeMinEdit)->setEnabled(!amplitudeAuto);
    GetControl(kAmplitudeMaxEdit)->setEnabled(!amplitudeAuto);
}

void CSpectralSidePanel::UpdateScaleOptionFields() {
    // The window the plot shows now: its first and last visible frequency and its amplitude axis, in
    // the display unit the plot is drawn in.
    const std::vector<TracePoint>& points = m_view.GetPoints();
    const int32_t first = m_view.GetFirstVisible();
    const int32_t last = m_view.GetLastVisible();
    auto set = [this](int id, const std::string& text) {
        static_cast<QLineEdit*>(GetControl(id))->setText(QString::fromStdString(text));
    };
    // The frequency fields are written only for a valid visible range within the points; the
    // amplitude fields are always written.
    if (first >= 0 && last >= first && static_cast<size_t>(last) < points.size()) {
        set(kFrequencyMinEdit, FormatFrequencyField(points[static_cast<size_t>(first)].m_Frequency));
        set(kFrequencyMaxEdit, FormatFrequencyField(points[static_cast<size_t>(last)].m_Frequency));
    }
    set(kAmplitudeMinEdit, FormatAmplitudeField(static_cast<float>(m_view.GetAmpAxisMin())));
    set(kAmplitudeMaxEdit, FormatAmplitudeField(static_cast<float>(m_view.GetAmpAxisMax())));
}

void CSpectralSidePanel::UpdatePeakOptionFields() {
    const QSpectralDisplayOptions* options = NodeOptions();
    if (options == nullptr) {
        return;
    }
    uint32_t count = options->GetPeakCount();
    float threshold = options->GetPeakThreshold();
    // Outside node settings the scan's own peak values replace the node's, read under the scan's
    // lock.
    if (!UsesNodeSettings()) {
        if (CScanData* scan = ShownScan()) {
            const std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
            count = scan->m_DisplayCount;
            threshold = scan->m_DisplayValue;
        }
    }
    static_cast<QLineEdit*>(GetControl(kPeakNumberEdit))
        ->setText(QString::fromStdString(FormatC("%u", count)));
    static_cast<QLineEdit*>(GetControl(kThresholdEdit))
        ->setText(QString::fromStdString(FormatAmplitudeField(threshold)));
}

// --- The "Options" menu ---

std::unique_ptr<QMenu> CSpectralSidePanel::BuildOptionsMenu(int page, bool hasData) {
    return BuildPageMenu(page, hasData, kOptionsCommands);
}

void CSpectralSidePanel::OnOptionsButton() {
    if (Mediator() == nullptr) {
        return;
    }
    // The menu is built with data-dependent entries, told whether a scan is shown.
    RunOptionsMenu(ShownScan() != nullptr, kOptionsCommands);
}

// --- The controls ---

void CSpectralSidePanel::MarkModifiedAndRefresh() {
    // Callers reach this only after NodeOptions returned non-null, which needs a mediator, so the
    // mediator is not checked here.
    QNodeMediator* mediator = Mediator();
    mediator->RefreshSpectralView();
    mediator->MarkProjectModified();
}

void CSpectralSidePanel::OnCheck(int id) {
    QSpectralDisplayOptions* options = NodeOptions();
    // With no options or no shown scan a click changes nothing and the check is left as the user
    // set it until the next refresh.
    if (options == nullptr || ShownScan() == nullptr) {
        return;
    }
    const bool on = IsChecked(id);
    switch (id) {
    case kGrid:
        options->SetShowsGrid(on);
        break;
    case kShowPeaks:
        options->SetMarksPeaks(on);
        break;
    case kLogScale:
        options->SetLogFrequencyAxis(on);
        break;
    case kFrequencyMarker:
        options->SetHidesMarkers(!on);
        break;
    case kPeakHold:
    case kAveraging:
        // Peak and scale switches do their own storing and refreshing, so they return before the
        // shared refresh.
        TogglePeakOption(*Mediator(), id, on);
        return;
    case kAutoFrequency:
        OnAutoFrequency(on);
        return;
    case kAutoAmplitude:
        OnAutoAmplitude(on);
        return;
    default:
        return;
    }
    MarkModifiedAndRefresh();
}

void CSpectralSidePanel::OnUnit(uint32_t unit) {
    QSpectralDisplayOptions* options = NodeOptions();
    if (options == nullptr || ShownScan() == nullptr) {
        return;
    }
    // The stored value is taken from the radio button state, not from the argument, which only
    // decides whether anything changed.
    if (options->GetAmplitudeUnit() != unit) {
        options->SetAmplitudeUnit(IsChecked(kDbuv) ? 1U : 2U);
        MarkModifiedAndRefresh();
    }
    // Focus moves to the panel, away from the radio button.
    setFocus(Qt::OtherFocusReason);
}

void CSpectralSidePanel::StoreFrequencyWindow(float low, float high, bool automatic) {
    // With options present, UsesNodeSettings is false only when a scan is shown, so the scan path
    // below has a scan.
    if (UsesNodeSettings()) {
        QSpectralDisplayOptions* options = NodeOptions();
        options->SetFixedFrequencyRange(low, high);
        options->SetFrequencyAuto(automatic);
        return;
    }
    CScanData* scan = ShownScan();
    const std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
    scan->m_FrequencyWindowLow = low;
    scan->m_FrequencyWindowHigh = high;
    scan->m_FrequencyAutoByte = automatic ? 1 : 0;
}

void CSpectralSidePanel::StoreAmplitudeWindow(float low, float high, bool automatic) {
    if (UsesNodeSettings()) {
        QSpectralDisplayOptions* options = NodeOptions();
        options->SetFixedAmplitudeRange(low, high);
        options->SetAmplitudeAuto(automatic);
        return;
    }
    CScanData* scan = ShownScan();
    const std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
    scan->m_MarkerLow = low;
    scan->m_MarkerHigh = high;
    scan->m_LevelAutoByte = automatic ? 1 : 0;
}

void CSpectralSidePanel::OnAutoFrequency(bool on) {
    GetControl(kFrequencyMinEdit)->setEnabled(!on);
    GetControl(kFrequencyMaxEdit)->setEnabled(!on);
    CScanData* scan = ShownScan();
    // Turning the automatic scale on stores the scan's whole start-to-stop range.
    float low = scan->m_StartFrequency;
    float high = scan->m_StopFrequency;
    if (!on) {
        // The window shown now stays as the fixed window.
        const std::vector<TracePoint>& points = m_view.GetPoints();
        const int32_t first = m_view.GetFirstVisible();
        const int32_t last = m_view.GetLastVisible();
        // Turning it off keeps the visible window, which needs at least two points; for example
        // visible points 10 to 250 of 1001 store their two frequencies.
        if (first >= 0 && last > first && static_cast<size_t>(last) < points.size()) {
            low = points[static_cast<size_t>(first)].m_Frequency;
            high = points[static_cast<size_t>(last)].m_Frequency;
        }
    }
    StoreFrequencyWindow(low, high, on);
    MarkModifiedAndRefresh();
}

void CSpectralSidePanel::OnAutoAmplitude(bool on) {
    GetControl(kAmplitudeMinEdit)->setEnabled(!on);
    GetControl(kAmplitudeMaxEdit)->setEnabled(!on);
    // The plot's own amplitude range, already in the display unit; when leaving the automatic scale
    // the axis shown now stays as the fixed range.
    const float low = on ? m_view.GetAmpMin() : static_cast<float>(m_view.GetAmpAxisMin());
    const float high = on ? m_view.GetAmpMax() : static_cast<float>(m_view.GetAmpAxisMax());
    StoreAmplitudeWindow(low, high, on);
    MarkModifiedAndRefresh();
}

void CSpectralSidePanel::ApplyEditedFields() {
    CScanData* scan = ShownScan();
    if (scan == nullptr || NodeOptions() == nullptr) {
        return;
    }
    // The flag is cleared before reading, so a refused entry is not applied again on the next
    // click.
    if (m_nPage == kPageScale && m_bScaleEdited) {
        m_bScaleEdited = false;
        // The limits are read in the unit the axis names.
        const char* level = m_view.ShownLevelUnit();
        double frequencyMin = 0.0;
        double frequencyMax = 0.0;
        double amplitudeMin = 0.0;
        double amplitudeMax = 0.0;
        // A refused field puts back the window the plot keeps, unless the panel went while the box was
        // up.
        const QPointer<CSpectralSidePanel> alive(this);
        if (!ReadNumberFields(
                {{EditText(kFrequencyMinEdit), {"Frequency Min", "MHz", NumberType::Float}, &frequencyMin},
                 {EditText(kFrequencyMaxEdit), {"Frequency Max", "MHz", NumberType::Float}, &frequencyMax},
                 {EditText(kAmplitudeMinEdit), {"Amplitude Min", level, NumberType::Float}, &amplitudeMin},
                 {EditText(kAmplitudeMaxEdit),
                  {"Amplitude Max", level, NumberType::Float},
                  &amplitudeMax}})) {
            if (alive) {
                UpdateScaleOptionFields();
            }
            return;
        }
        // The typed limits are bounded by the scan's start and stop frequencies.
        const ScaleLimits frequency =
            LimitFrequencyScale(frequencyMin, frequencyMax, scan->m_StartFrequency, scan->m_StopFrequency);
        const ScaleLimits amplitude = LimitAmplitudeScale(amplitudeMin, amplitudeMax);
        // The automatic switches are stored as they stand, so typing limits does not turn an
        // automatic scale off.
        StoreFrequencyWindow(frequency.minimum, frequency.maximum, IsChecked(kAutoFrequency));
        StoreAmplitudeWindow(amplitude.minimum, amplitude.maximum, IsChecked(kAutoAmplitude));
        MarkModifiedAndRefresh();
    } else if (m_nPage == kPagePeak && m_bPeakEdited) {
        m_bPeakEdited = false;
        double countTyped = 0.0;
        double thresholdTyped = 0.0;
        // A refused field puts back the peak settings kept.
        const QPointer<CSpectralSidePanel> alive(this);
        if (!ReadNumberFields(
                {{EditText(kPeakNumberEdit), {"Peak Number", "", NumberType::Whole}, &countTyped},
                 {EditText(kThresholdEdit), {"Peak Threshold", "dB", NumberType::Float}, &thresholdTyped}})) {
            if (alive) {
                UpdatePeakOptionFields();
            }
            return;
        }
        // The typed values are limited first, and the fields are refilled afterwards so they show
        // what was stored.
        const uint32_t count = LimitPeakNumber(countTyped);
        const float threshold = LimitPeakThreshold(thresholdTyped);
        if (UsesNodeSettings()) {
            NodeOptions()->SetPeakCount(count);
            NodeOptions()->SetPeakThreshold(threshold);
        } else {
            const std::lock_guard<std::recursive_mutex> hold(scan->m_Lock);
            scan->m_DisplayCount = count;
            scan->m_DisplayValue = threshold;
        }
        UpdatePeakOptionFields();
        MarkModifiedAndRefresh();
    }
}

// --- Mouse and painting ---

void CSpectralSidePanel::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first; only a left click with a mediator activates the view and
    // applies pending edits.
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || Mediator() == nullptr) {
        return;
    }
    m_view.ActivateView();
    ApplyEditedFields();
}

void CSpectralSidePanel::RelayOutView() {
    // Asks the view to lay itself out again at its current size.
    m_view.OnSize();
}

} // namespace orv

/*
 * Builds the probe page's controls, turns a working copy of the node's probe pattern into one cell
 * per grid position, and writes that copy back on Apply. The constructor lays out the controls,
 * creates the node's camera layer and the camera refresh timer, and starts the arm thread; the
 * destructor stops that thread before restoring the camera's tracking and closing the overlay
 * editor. OnInitDialog takes the pattern, the measurement height and the tracking camera from the
 * node's options. BuildCells then fits the copy to the grid and to the arm's reach, and either the
 * camera layout or the arm layout is chosen. OnApply reads the typed height first and, only when
 * it is accepted, stores the pattern, the height and the camera choice in the node's options and
 * refreshes the views.
 */
#include "dialogs/CPageScanProbes.h"

#include "app/UiMessagePump.h"
#include "app/controls/CBotButton.h"
#include "core/QAttachedScannerSource.h"
#include "core/QProbeScanPatternOptions.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "dialogs/CDlgProbeHeight.h"
#include "dialogs/CNodeProbeCameraLayer.h"
#include "dialogs/CPageScanProbesInternal.h"
#include "dialogs/CSpinButtonCtrl.h"
#include "dialogs/PageControls.h"
#include "dialogs/PageDevices.h"
#include "dialogs/ProbeGridLayers.h"
#include "platform/CLocale.h"
#include "platform/TypedNumber.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNodeMediator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace orv {

using scan_probes_detail::PageHeight;
using scan_probes_detail::StoredHeight;
using scan_probes_detail::ToInt16;

namespace {

// Only this exact kind makes the page spectral; the shared spectral/spatial kinds that CaptionOf
// names are not counted as spectral.
constexpr uint32_t kNodeSpectral = kTypeSpectralScanNode;

// What a scan of the pattern would measure differs: the cells on, or the height of one of them.
// The heights of off cells are the page's bookkeeping and change with the scanner.
bool ChoiceOrOnHeightsDiffer(const QProbeScanPattern& before, const QProbeScanPattern& after) {
    // Any difference in the choice grids counts at once, before any height is looked at.
    if (before.GetChoiceGrid() != after.GetChoiceGrid()) {
        return true;
    }
    for (int row = 0; row < after.GetRows(); ++row) {
        for (int column = 0; column < after.GetColumns(); ++column) {
            // Heights are compared only where the new pattern has the probe on. For example, an
            // off cell whose height moved from 12 to 30 leaves the result false.
            if (after.IsProbeOn(row, column) &&
                before.GetHeightAt(row, column) != after.GetHeightAt(row, column)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// m_bSpectral is 1 only for the spectral kind. The arm counts as present only when a default probe
// height and a device manager are both published.
CPageScanProbes::CPageScanProbes(QNodeMediator& mediator, uint32_t nodeKind)
    : CPropertyPage(QSettingsPageKind::ScanProbes, CaptionOf(nodeKind)), MessageTarget(GetUiMessageThread()),
      m_pMediator(&mediator), m_nodeKind(nodeKind), m_bSpectral(nodeKind == kNodeSpectral ? 1 : 0),
      // The arm's questions are answered from the copies the engine published when the arm connected.
      m_bArmPresent(GetArmDefaultProbeHeight().has_value() && GetPageDeviceManager() != nullptr ? 1 : 0) {
    // The grid is ours to draw and the pointer is followed without a button held.
    setMouseTracking(true);
    BuildControls();
    // The page owns the node's camera layer. m_pCameraLayer points at it until SetCameraLayer
    // hands over another, which the page does not own.
    m_nodeCameraLayer = std::make_unique<CNodeProbeCameraLayer>(mediator);
    m_pCameraLayer = m_nodeCameraLayer.get();
    m_cameraTimer = new QTimer(this);
    connect(m_cameraTimer, &QTimer::timeout, this, [this] { OnCameraTimer(); });
    // Started last; the destructor stops it before anything else.
    StartArmThread();
}

CPageScanProbes::~CPageScanProbes() {
    StopArmThread();
    RestoreCameraTracking();
    CloseOverlayEditor();
}

QString CPageScanProbes::CaptionOf(uint32_t nodeKind) {
    switch (nodeKind) {
    case kTypeSpectralScanNode:
        return QStringLiteral("Spectral Scan Probes");
    case kTypeSpatialScanNode:
        return QStringLiteral("Spatial Scan Probes");
    case kTypeHandHeldProbeScanNode:
        return QStringLiteral("Handheld Probe Scan Probes");
    case kTypeSpectralSpatialScanNode:
    case kTypeSpectralSpatialScriptingModuleNode:
        return QStringLiteral("Spectral/Spatial Scan Probes");
    // Any other kind gets the spatial caption.
    default:
        return QStringLiteral("Spatial Scan Probes");
    }
}

void CPageScanProbes::BuildControls() {
    // Only a nonzero id names the widget, so GetControl can find it by id; plain labels placed
    // with 0 stay unnamed.
    auto place = [this](QWidget* widget, int id, const QRect& at) {
        if (id != 0) {
            widget->setObjectName(PageControlName(id));
        }
        widget->setParent(this);
        widget->setGeometry(at);
        return widget;
    };
    auto label = [&](const char* text, int id, const QRect& at) {
        auto* made = new QLabel(text);
        place(made, id, at);
        return made;
    };
    auto button = [&](const char* text, int id, const QRect& at) {
        auto* made = new QPushButton(text);
        place(made, id, at);
        return made;
    };

    // The picture only marks where the grid is: the page paints it and takes its mouse events.
    m_picture = place(new QWidget, kGridPicture, QRect(34, 30, kPictureWidth, kPictureHeight));
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);

    // With the 640-pixel picture at x 34 and a 30-pixel gap, the side column starts at x 704.
    constexpr int kSide = 34 + kPictureWidth + 30;
    label("Probes On   =", 0, QRect(kSide, 30, 96, 22));
    m_onCount = label("0", kOnCount, QRect(kSide + 100, 30, 80, 22));
    // The on count stands out in black whatever the style's text colour.
    QPalette black = m_onCount->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_onCount->setPalette(black);
    label("Probes Off   = ", 0, QRect(kSide, 54, 96, 22));
    m_offCount = label("0", kOffCount, QRect(kSide + 100, 54, 80, 22));

    QPushButton* selectAll = button("Select All", kSelectAll, QRect(kSide, 88, 190, 28));
    QPushButton* selectNone = button("Select None", kSelectNone, QRect(kSide, 122, 190, 28));
    connect(selectAll, &QPushButton::clicked, this, [this] { OnCommand(kSelectAll); });
    connect(selectNone, &QPushButton::clicked, this, [this] { OnCommand(kSelectNone); });
    QPushButton* editor = button("Overlay Editor", kOverlayEditor, QRect(kSide, 156, 190, 28));
    connect(editor, &QPushButton::clicked, this, [this] { OnCommand(kOverlayEditor); });

    auto* tips = new QGroupBox("Tips");
    place(tips, 0, QRect(kSide, 186, 200, 110));
    auto* tip1 = new QLabel("1. Left click a single cell to toggle the probe on/off.", tips);
    auto* tip2 = new QLabel("2. Left click and drag the mouse to select/unselect multiple cells.", tips);
    tip1->setWordWrap(true);
    tip2->setWordWrap(true);
    tip1->setGeometry(8, 20, 184, 34);
    tip2->setGeometry(8, 56, 184, 50);

    // The measurement height: typed for the arm's cells, stored with the pattern in every case.
    QLabel* heightLabel = label("Set measurement height:", kHeightLabel, QRect(kSide, 298, 190, 22));
    m_heightEdit = new QLineEdit;
    place(m_heightEdit, kHeightEdit, QRect(kSide, 320, 80, 24));
    auto* heightSpin = new CSpinButtonCtrl;
    place(heightSpin, kHeightSpin, QRect(kSide + 82, 320, 18, 24));
    QLabel* heightUnit = label("mm", kHeightUnit, QRect(kSide + 104, 320, 40, 24));
    connect(m_heightEdit, &QLineEdit::textEdited, this, [this] { SetModified(true); });

    // The arm's own controls: jogging, its position, homing and position capture.
    auto* botGroup = new QGroupBox("Bot Control");
    place(botGroup, kBotGroup, QRect(kSide, 348, 200, 68));
    std::vector<QWidget*> jog;
    // Each entry gives a caption, a control id, the direction number handed to the button, and its
    // place inside the group box.
    const struct {
        const char* caption;
        int id;
        int direction;
        QRect at;
    } jogButtons[] = {
        {"B", kJogBack, 1, QRect(40, 18, 26, 22)}, {"F", kJogForward, 2, QRect(40, 42, 26, 22)},
        {"L", kJogLeft, 3, QRect(10, 30, 26, 22)}, {"R", kJogRight, 4, QRect(70, 30, 26, 22)},
        {"U", kJogUp, 5, QRect(110, 18, 26, 22)},  {"D", kJogDown, 6, QRect(110, 42, 26, 22)},
    };
    for (const auto& entry : jogButtons) {
        auto* made = new CBotButton(entry.caption, botGroup);
        made->setObjectName(PageControlName(entry.id));
        made->setGeometry(entry.at);
        made->SetJogTarget(this);
        made->SetDirection(entry.direction);
        // A release that never comes (the focus or the grab went elsewhere) must not leave the arm
        // moving to its limits.
        made->installEventFilter(this);
        jog.push_back(made);
    }
    m_jogButtons = jog;
    m_armPosition = label("X:00.00,Y:00.00,Z:00.00", kArmPosition, QRect(kSide, 418, 200, 18));
    QPushButton* capture =
        button("Use position capture to select test points", kPositionCapture, QRect(kSide, 464, 200, 36));
    connect(capture, &QPushButton::clicked, this, [this] { SetModified(true); });
    // The caption is longer than the column is wide: the button shows it wrapped on two lines.
    auto* captureText = new QLabel(capture->text(), capture);
    captureText->setWordWrap(true);
    captureText->setAlignment(Qt::AlignCenter);
    captureText->setAttribute(Qt::WA_TransparentForMouseEvents);
    captureText->setGeometry(capture->rect().adjusted(4, 1, -4, -1));
    capture->setAccessibleName(capture->text());
    capture->setToolTip(capture->text());
    // With the text emptied, only the label draws the caption; the accessible name and the tool
    // tip still carry it.
    capture->setText(QString());
    QPushButton* calibrate = button("Calibrate", kCalibrate, QRect(kSide, 436, 96, 26));
    QPushButton* update = button("Update Position", kUpdatePosition, QRect(kSide + 100, 436, 100, 26));
    connect(calibrate, &QPushButton::clicked, this, [this] { CalibrateArm(); });
    connect(update, &QPushButton::clicked, this, [this] { UpdateArmPosition(); });
    heightSpin->SetDeltaHandler([this](int delta) { OnHeightSpin(delta); });
    // The height edit's events also pass through this page's event filter.
    m_heightEdit->installEventFilter(this);

    // The hand-held probe's camera.
    m_cameraTracking = new QCheckBox("Probe Camera Tracking");
    place(m_cameraTracking, kCameraTracking, QRect(kSide, 392, 200, 22));
    m_cameraList = new QComboBox;
    place(m_cameraList, kCameraList, QRect(kSide, 418, 200, 24));
    QPushButton* options = button("Options", kCameraOptions, QRect(kSide, 446, 96, 26));
    auto* slider = new QSlider(Qt::Horizontal);
    place(slider, kFocusSlider, QRect(kSide, 476, 150, 22));
    slider->setRange(-2, 50);
    slider->setValue(-2);
    QLabel* focusValue = label("Auto", kFocusValue, QRect(kSide + 154, 476, 46, 22));
    QLabel* focusLabel = label("Focus", kFocusLabel, QRect(kSide, 500, 60, 22));
    m_cameraOptions = options;
    m_focusSlider = slider;
    m_focusValue = focusValue;
    m_focusLabel = focusLabel;
    connect(options, &QPushButton::clicked, this, [this] { OnCommand(kCameraOptions); });
    connect(slider, &QSlider::valueChanged, this, [this](int position) { OnFocusSlider(position); });
    connect(m_cameraTracking, &QCheckBox::clicked, this,
            [this](bool checked) { OnCameraTrackingClicked(checked); });
    // Picking a camera restarts the preview only while tracking is ticked; -1 makes the preview
    // use the combo's selection.
    connect(m_cameraList, &QComboBox::activated, this, [this] {
        if (m_cameraTracking->isChecked()) {
            StartCameraPreview(-1);
        }
    });

    // These lists decide what is shown and what is enabled. The height edit is in both the arm
    // list and the edit list, so it is shown only with the arm but enabled together with the other
    // editing controls.
    m_armControls = {botGroup,    m_armPosition, capture,      calibrate, update,
                     heightLabel, heightUnit,    m_heightEdit, heightSpin};
    m_cameraControls = {m_cameraTracking, m_cameraList, options, slider, focusValue, focusLabel};
    m_editControls = {selectAll, selectNone, m_heightEdit};

    // The arm's controls are there only with the arm; the camera's wait for the layout OnInitDialog
    // chooses, so they never cover the arm's.
    for (QWidget* control : m_armControls) {
        control->setVisible(IsArmPresent());
    }
    for (QWidget* control : m_cameraControls) {
        control->setVisible(false);
    }
    // The minimum size is 704 + 210 = 914 wide and 34 + 440 + 36 = 510 high.
    setMinimumSize(kSide + 210, 34 + kPictureHeight + 36);
}

QWidget* CPageScanProbes::GetControl(int id) const {
    // Looks the control up by the object name that place gave it.
    return findChild<QWidget*>(PageControlName(id));
}

QProbeScanPatternOptions* CPageScanProbes::GetPatternOptions() const {
    return IsSpectral() ? m_pMediator->GetFirstProbePatternOptions()
                        : m_pMediator->GetSecondProbePatternOptions();
}

QRect CPageScanProbes::GetGridRect() const {
    return m_picture->geometry();
}

bool CPageScanProbes::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    if (QProbeScanPatternOptions* options = GetPatternOptions()) {
        // The node's options stay as they are until Apply: Cancel must leave the node untouched.
        m_pattern = options->GetEffectivePattern(true);
        m_heightEdit->setText(QString::fromStdString(
            FormatFieldNumber("%2.0f", static_cast<double>(options->GetMeasurementHeight()))));
        m_trackingCameraIndex = options->GetTrackingCameraIndex();
    }
    ClearSelection();
    BuildCells();
    m_onCount->setText(QStringLiteral("0"));
    m_offCount->setText(QStringLiteral("0"));
    // Read before SetUpCamera, so the branch below can tell tracking the node already had from
    // tracking the set-up started.
    const bool foundTracking = m_pMediator->HasProbeVideoTrack();
    SetUpCamera();
    LoadOverlaySettings();
    if (m_pMediator->HasProbeVideoTrack()) {
        // A preview the set-up started keeps its faster refresh.
        if (foundTracking) {
            // The 200 ms refresh is started only for a preview that was already running before the
            // set-up.
            m_cameraTimer->start(kPreviewRunningMs);
        }
        ShowCameraControls();
    } else {
        ShowArmControls();
    }
    // false: opening the page does not light Apply.
    RenderGrid(false);
    update();
    return true;
}

void CPageScanProbes::BuildCells() {
    const QRect grid = GetGridRect();
    m_gridImage = QImage(grid.size(), QImage::Format_ARGB32_Premultiplied);
    // The extremes restart from these seeds on each build, so a rebuild never keeps the range of
    // an earlier pattern; the highest height is never below 0.
    m_lowestHeight = 5000;
    m_highestHeight = 0;
    m_cellWidth = static_cast<float>(grid.width()) / static_cast<float>(kColumns);
    m_cellHeight = static_cast<float>(grid.height()) / static_cast<float>(kRows);
    const QScannerContext& context = GetScannerContext();
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            ProbeCell& cell = m_cells[Index(row, column)];
            // Each edge is computed from its own index, so a cell's right edge equals the next
            // cell's left edge and the cells tile with no gaps. For example, with a width of 15.5
            // and the grid's left at 34, column 3 spans int(46.5 + 34) = 80 to int(62 + 34) = 96.
            cell.left = static_cast<int32_t>((static_cast<float>(column) * m_cellWidth) +
                                             static_cast<float>(grid.left()));
            cell.top = static_cast<int32_t>((static_cast<float>(row) * m_cellHeight) +
                                            static_cast<float>(grid.top()));
            cell.right = static_cast<int32_t>((static_cast<float>(column + 1) * m_cellWidth) +
                                              static_cast<float>(grid.left()));
            cell.bottom = static_cast<int32_t>((static_cast<float>(row + 1) * m_cellHeight) +
                                               static_cast<float>(grid.top()));
            const int16_t reach = ToInt16(context.GetArmMaxHeightForCell(row, column));
            cell.unreachable = context.IsArmCellHeightZero(row, column) ? 1 : 0;
            const bool inPattern = m_pattern.GetChoiceGrid().Contains(row, column);
            // A cell is on only when the pattern offers it, the arm can reach it and the pattern
            // has it on. Every other cell takes the arm's reach as its height.
            cell.on = inPattern && cell.unreachable == 0 && m_pattern.IsProbeOn(row, column) ? 1 : 0;
            cell.height = cell.on != 0 ? PageHeight(m_pattern.GetHeightAt(row, column)) : reach;
            // Writing back keeps the working pattern equal to the cells: an on cell the arm cannot
            // reach is stored as off. Cells outside the pattern's size are left untouched.
            if (inPattern) {
                m_pattern.SetProbeAndHeightAt(row, column, cell.on, StoredHeight(cell.height));
            }
            m_lowestHeight = std::min(m_lowestHeight, cell.height);
            m_highestHeight = std::max(m_highestHeight, cell.height);
        }
    }
    // For example, heights from 10 to 41 give a step of 31 / 155 = 0.2; when all heights are equal
    // the step is 0.
    m_colourStep = static_cast<double>(m_highestHeight - m_lowestHeight) / 155.0;
}

bool CPageScanProbes::OnSetActive() {
    // A press, drag or tool tip cut short by a page switch is forgotten, and a running jog is
    // ended.
    m_bButtonDown = 0;
    m_bDragging = 0;
    m_bTooltipVisible = 0;
    StopJog();
    return CPropertyPage::OnSetActive();
}

void CPageScanProbes::EnableControls(bool enable) {
    for (QWidget* control : m_editControls) {
        control->setEnabled(enable);
    }
}

bool CPageScanProbes::IsEditable(int row, int column) const {
    // The bounds are checked before Index, so m_cells is never read outside its range.
    return row >= 0 && row < kRows && column >= 0 && column < kColumns &&
           m_cells[Index(row, column)].unreachable == 0 && m_pattern.GetChoiceGrid().Contains(row, column);
}

int16_t CPageScanProbes::ArmReach(int row, int column) const {
    return ToInt16(GetScannerContext().GetArmMaxHeightForCell(row, column));
}

std::optional<double> CPageScanProbes::ReadHeightEdit(bool tell) const {
    const std::string text = m_heightEdit->text().toStdString();
    // With tell, ReadNumberField is used so the user is told about a bad value; otherwise the text
    // is parsed silently.
    return tell ? ReadNumberField(text, CDlgProbeHeight::kHeightField)
                : TypedNumberValue(text, CDlgProbeHeight::kHeightField);
}

std::optional<int16_t> CPageScanProbes::GetTypedHeight() const {
    const std::optional<double> typed = ReadHeightEdit(true);
    if (!typed) {
        return std::nullopt;
    }
    // For example, a typed 12.9 becomes 12 before it is narrowed.
    return ToInt16(TruncateTypedNumber(*typed));
}

bool CPageScanProbes::UsesLetteredColumns() const {
    const QSpatialDisplayOptions* display = m_pMediator->GetSpatialDisplayOptions();
    // With no display options, the columns are not lettered.
    return display != nullptr && display->UsesScannerLabels();
}

// --- Commit ---

bool CPageScanProbes::OnApply() {
    // A refused height keeps the page open with nothing of it stored.
    const std::optional<double> typed = ReadHeightEdit(true);
    if (!typed) {
        return false;
    }
    // The camera still and the overlay settings are stored even when the node has no pattern
    // options.
    TakeCameraStill();
    SaveOverlaySettings();
    QProbeScanPatternOptions* options = GetPatternOptions();
    // Without pattern options only the base apply runs; the pattern, the height and the camera
    // choice are not stored.
    if (options == nullptr) {
        return CPropertyPage::OnApply();
    }
    // The scan measures no cell above the stored height: it is at least the highest on cell's.
    float height = static_cast<float>(*typed);
    // For example, a typed 20 with on cells at heights 15 and 32 stores 32.
    for (const ProbeCell& cell : m_cells) {
        if (cell.on != 0) {
            height = std::max(height, static_cast<float>(cell.height));
        }
    }
    // Compared before SetPattern replaces the node's pattern; after that call both sides would be
    // equal.
    const bool changed = ChoiceOrOnHeightsDiffer(options->GetPattern(), m_pattern);
    options->SetOwnPattern(true);
    options->SetPattern(m_pattern);
    options->SetMeasurementHeight(height);
    options->SetProbeCameraTracking(m_cameraTracking->isChecked());
    const int camera = m_cameraList->currentIndex();
    // With no cameras listed, the index read in OnInitDialog is kept; otherwise the combo's entry
    // is used, or -1 when nothing is chosen.
    options->SetTrackingCameraIndex(m_cameraList->count() > 0 ? (camera >= 0 ? camera : -1)
                                                              : m_trackingCameraIndex);

    // The project is marked modified and the views are refreshed on every apply that stores the
    // pattern, whether or not it changed.
    m_pMediator->MarkProjectModified();
    m_pMediator->RefreshAllViews();
    // Cells picked in the spectral/spatial views on the old pattern do not belong to the new one.
    if (changed) {
        m_pMediator->PostOptionsChanged(QFundamentalNodeMediator::kSelectionOptionsBit);
    }
    return CPropertyPage::OnApply();
}

} // namespace orv

/*
 * A white form widget for one project window, with a picture drawn in its middle, four hidden
 * buttons, a hidden display tab and an MDI area on top that holds the nodes' frames.
 * OnInitialUpdate hides the controls, takes the frame's project id and starts a 1 ms timer.
 * BuildProject then retries on each tick until the frame's pane exists, makes or opens the project
 * through the project array, and reports the outcome to the windows. Each scan added to the view
 * becomes the current scan of its kind and gets a list row while the list shows its mediator. A
 * live scan posts kProjectModified to the view's own target, and handling that message marks the
 * document modified.
 */
#include "app/projectwindows/CHalvionView.h"

#include "app/UiMessagePump.h"
#include "app/controls/CDisplayTab.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewList.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"
#include "app/projectwindows/CProjectArray.h"
#include "app/projectwindows/CProjectWindows.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/NodeMessages.h"
#include "project/windowinterfaces/QViewFrame.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <QPainter>
#include <QPushButton>

#include <cstdio>

namespace orv {
namespace {

// GetFormControl matches these ids against each child's "controlId" property.
constexpr int kConnectButton = 1013;
constexpr int kDisconnectButton = 1014;
constexpr int kRunButton = 1010;
constexpr int kStopButton = 1011;

// The page's picture: a board with its scan grid under a probe, drawn once.
QImage DrawPicture() {
    // The picture has a fixed size of 240 by 150.
    QImage picture(240, 150, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1F, 0x5A, 0x3A), 2));
    painter.setBrush(QColor(0x2E, 0x8A, 0x57));
    painter.drawRoundedRect(QRectF(20, 40, 200, 96), 8, 8);
    painter.setPen(QPen(QColor(0xB8, 0xE0, 0xC8), 1));
    // The vertical lines run from x 40 to 200 in steps of 20, which makes nine lines; the
    // horizontal ones sit at y 56, 72, 88, 104 and 120.
    for (int x = 40; x < 220; x += 20) {
        painter.drawLine(x, 44, x, 132);
    }
    for (int y = 56; y < 136; y += 16) {
        painter.drawLine(24, y, 216, y);
    }
    const QColor heat[] = {QColor(0xF0, 0xD0, 0x30), QColor(0xF0, 0x80, 0x20), QColor(0xD0, 0x20, 0x20)};
    // Three ellipses around (120, 88) with radii 34×26, 23×18 and 12×10, drawn largest first so
    // the smaller ones lie on top.
    for (int i = 0; i < 3; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(heat[i]);
        painter.drawEllipse(QPointF(120, 88), 34 - i * 11, 26 - i * 8);
    }
    painter.setBrush(QColor(0x30, 0x30, 0x40));
    // The probe: a bar from y 6 to 66, and a triangle below it that ends in a point at (120, 80).
    painter.drawRect(114, 6, 12, 60);
    painter.drawPolygon(QPolygonF({QPointF(114, 66), QPointF(126, 66), QPointF(120, 80)}));
    return picture;
}

} // namespace

// Members start in the header's order, so m_factory and m_target come after the references they
// use. The target handles its messages on the user-interface message thread.
CHalvionView::CHalvionView(CChildFrame& frame, CHalvionDoc& document)
    : QWidget(&frame), m_frame(frame), m_document(document), m_factory(*this),
      m_target(*this, GetUiMessageThread()) {
    // Its paint covers every pixel in white: no background of its own under it, and none of the
    // windows behind it painted where it lies.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The form's own controls; the frame's tool bar and commands stand in for them.
    const std::pair<int, const char*> buttons[] = {{kConnectButton, "Connect"},
                                                   {kDisconnectButton, "Disconnect"},
                                                   {kRunButton, "Run"},
                                                   {kStopButton, "Stop"}};
    // The buttons are 80 wide and 88 apart, at x 8, 96, 184 and 272.
    int x = 8;
    for (const auto& [id, caption] : buttons) {
        // Each button is owned by the view as its Qt parent, and found later only by its
        // controlId.
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setProperty("controlId", id);
        button->setGeometry(x, 8, 80, 24);
        x += 88;
    }
    m_tab = new CDisplayTab(this);
    m_tab->setProperty("controlId", kDisplayTabId);
    m_tab->setGeometry(8, 40, 300, 24);
    connect(m_tab, &QTabBar::currentChanged, this, [this](int index) {
        // Every index is kept, including -1, which Qt sends when the tab bar has no current tab;
        // layout and repaint happen only for indexes 0 to 2.
        m_selectedTab = index;
        if (index >= 0 && index <= 2) {
            updateGeometry();
            update();
        }
    });
    // Over the page and its controls, without a background of its own.
    m_frameArea = new QMdiArea(this);
    m_frameArea->setFrameShape(QFrame::NoFrame);
    m_frameArea->setBackground(Qt::NoBrush);
    m_frameArea->viewport()->setAutoFillBackground(false);
    m_frameArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_frameArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area fits the current rectangle, and resizeEvent keeps it fitted.
    m_frameArea->setGeometry(rect());
    // The timer fires every 1 ms, so BuildProject is tried again on each tick until the pane
    // exists.
    m_buildTimer.setInterval(1);
    connect(&m_buildTimer, &QTimer::timeout, this, [this] { BuildProject(); });
}

CHalvionView::~CHalvionView() {
    std::printf("closing project ID: %d\n", static_cast<int>(m_projectId));
    std::fflush(stdout);
}

QWidget* CHalvionView::GetFormControl(int id) const {
    // Only direct children are searched, and the first one with a matching id is returned. A child
    // without the property reads as 0, which matches none of these ids.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property("controlId").toInt() == id) {
            return child;
        }
    }
    return nullptr;
}

void CHalvionView::OnInitialUpdate() {
    // The controls are hidden, not deleted, so GetFormControl still finds them.
    for (int id : {kConnectButton, kDisconnectButton, kRunButton, kStopButton, kDisplayTabId}) {
        if (QWidget* control = GetFormControl(id)) {
            control->hide();
        }
    }
    // The id is taken before the timer starts, because BuildProject passes it to the project
    // array.
    m_projectId = m_frame.GetProjectId();
    m_buildTimer.start();
}

void CHalvionView::BuildProject() {
    // The project waits for the pane with its tree and list.
    if (!m_frame.IsPaneCreated()) {
        // The timer keeps running, so the next tick tries again.
        return;
    }
    // The timer is stopped before building, so the project is built only once.
    m_buildTimer.stop();
    CProjectArray& projects = m_frame.GetWindows().GetProjects();
    const std::string& path = m_document.GetPathName();
    // An empty path, which is the case for a new document, makes a new project; otherwise the path
    // set by OnOpenDocument is opened.
    TfrmMainApp* project = path.empty() ? projects.NewProject(m_projectId, *this)
                                        : projects.OpenProject(m_projectId, *this, path);
    // A null result is reported as a failed build.
    m_frame.GetWindows().ProjectBuilt(m_frame, project != nullptr);
}

void CHalvionView::SetProject(TfrmMainApp* project, QScanEngineLink* controller) {
    m_project = project;
    m_controller = controller;
    // A null project also clears the current scans; a non-null one leaves them as they are.
    if (project == nullptr) {
        m_currentSpectral = nullptr;
        m_currentSpatial = nullptr;
        m_currentSpectralSpatial = nullptr;
        m_currentHandHeld = nullptr;
    }
}

QProjectWindow* CHalvionView::GetParentWindow() {
    // The child frame is the parent window for the mediators' views and sheets.
    return &m_frame;
}

CViewList* CHalvionView::GetList() const {
    CProjectView* pane = m_frame.GetProjectPane();
    return pane != nullptr ? pane->GetList() : nullptr;
}

QScanDataList* CHalvionView::GetScanDataList() {
    return GetList();
}

CViewList* CHalvionView::ListShowing(QNodeMediator& mediator) const {
    CViewList* list = GetList();
    // A null answer here means no row is added, but the caller has already recorded the scan as
    // current.
    return list != nullptr && list->GetOwner() == &mediator ? list : nullptr;
}

void CHalvionView::AddSpectralScanDataToList(CSpectralScanData& scan, bool live, bool newEntry,
                                             QNodeMediator& mediator) {
    m_currentSpectral = &scan;
    if (CViewList* list = ListShowing(mediator)) {
        // The last argument is the opposite of newEntry.
        list->AddSpectralScanData(scan, true, !newEntry);
    }
    if (live) {
        // The flag is posted, not set: the document becomes modified only when Target handles the
        // message on the user-interface thread.
        PostProjectModified(this);
    }
}

void CHalvionView::AddSpatialScanDataToList(CSpatialScanData& scan, bool live, bool newEntry,
                                            QNodeMediator& mediator) {
    m_currentSpatial = &scan;
    if (CViewList* list = ListShowing(mediator)) {
        list->AddSpatialScanData(scan, true, !newEntry);
    }
    if (live) {
        PostProjectModified(this);
    }
}

void CHalvionView::AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& scan, bool live,
                                                    QNodeMediator& mediator) {
    m_currentSpectralSpatial = &scan;
    if (CViewList* list = ListShowing(mediator)) {
        list->AddSpectralSpatialScanData(scan, true);
    }
    if (live) {
        PostProjectModified(this);
        QViewFrame* frame = mediator.GetFrame(QFrameClass::SpectralSpatial);
        // The scan id is posted only when the mediator has a spectral-spatial frame that has a
        // window.
        if (frame != nullptr && frame->HasWindow()) {
            frame->GetMessageTarget().Post(NodeMessage::kShowSpectralSpatialScan, scan.m_ScanId);
        }
    }
}

void CHalvionView::AddHandHeldProbeScanDataToList(CHandHeldProbeScanData& scan, bool live,
                                                  QNodeMediator& mediator) {
    m_currentHandHeld = &scan;
    if (CViewList* list = ListShowing(mediator)) {
        list->AddHandHeldProbeScanData(scan, true);
    }
    if (live) {
        PostProjectModified(this);
    }
}

int64_t CHalvionView::Target::HandleMessage(Message& message) {
    if (message.id == NodeMessage::kProjectModified) {
        // Every other message id is ignored, and every message answers 0.
        m_view.m_document.SetModifiedFlag(true);
    }
    return 0;
}

const QImage& CHalvionView::Picture() {
    // The picture is drawn once, on the first call, and then shared by every view.
    static const QImage picture = DrawPicture();
    return picture;
}

void CHalvionView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QImage& picture = Picture();
    // It is centred: in an 800×600 view it is drawn at (280, 225).
    painter.drawImage(width() / 2 - picture.width() / 2, height() / 2 - picture.height() / 2, picture);
}

void CHalvionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // After the area is refitted, the open project's frames get their placements applied again;
    // without a project or an open project only the area changes.
    m_frameArea->setGeometry(rect());
    if (m_project != nullptr) {
        if (TfrmProjectView* open = m_project->GetOpenProject()) {
            open->ReapplyViewFramePlacements();
        }
    }
}

} // namespace orv

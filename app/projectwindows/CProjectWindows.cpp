/*
 * Makes and tracks the project windows of one MDI area. MakeFrame adds each frame to m_frames in
 * creation order and to the area as a sub-window; the area's activation signal moves m_active only
 * to frames in that list, and FrameDestroyed takes a frame out and, unless the frame is closing,
 * queues a return to another project window. PlaceOnFirstShow and PlaceAgain cascade windows
 * through CascadeRect and record each placed geometry in a property, so a viewport resize, seen by
 * the event filter, moves only windows still where the program put them. Counters, start-up flag,
 * closing flag and the Save As chooser each fall back to this object's own state when no function
 * was set.
 */
#include "app/projectwindows/CProjectWindows.h"

#include "app/AppResources.h"
#include "app/projectwindows/CChildFrame.h"
#include "app/projectwindows/CHalvionDoc.h"

#include <QEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>
#include <filesystem>

namespace orv {
namespace {

// Where the program put a project window; the window keeps following the client while it is there.
constexpr const char* kPlacedProperty = "orvPlacedRect";

// Errors are swallowed; when weakly_canonical yields an empty path, the string is compared as
// given.
std::string Canonical(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

} // namespace

CProjectWindows::CProjectWindows(QMdiArea& area, CProjectArray& projects)
    : m_area(area), m_projects(projects) {
    // A non-project window, such as the information window, or a null activation leaves m_active
    // on the last project frame.
    connect(&m_area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (window == nullptr) {
            return;
        }
        if (auto* frame = qobject_cast<QWidget*>(window->widget())) {
            const auto found = std::find(m_frames.begin(), m_frames.end(), frame);
            if (found != m_frames.end()) {
                m_active = *found;
                if (m_activated) {
                    m_activated(window);
                }
            }
        }
    });
    // The viewport is watched so its resizes re-place windows the user has not moved.
    m_area.viewport()->installEventFilter(this);
    // Cancelling or choosing nothing gives nullopt; an empty proposal opens on the default name,
    // and a name typed without a suffix gets .ovp.
    m_chooseSaveAs = [](QWidget* owner, const std::string& proposed) -> std::optional<std::string> {
        QFileDialog dialog(owner, QString::fromLatin1(kSaveAsTitle),
                           proposed.empty() ? QString::fromLatin1(kSaveAsDefaultName)
                                            : QString::fromStdString(proposed),
                           QString::fromLatin1(kSaveAsFilter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ovp"));
        dialog.setOption(QFileDialog::ReadOnly, false);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().front().toStdString();
    };
}

// Sizes come from integer division first: a 1003 by 800 client gives 800 by 640. After a window at
// (0,0) with step 20 it goes to (20,20); after one at (180,160) it would go to (200,180), whose
// bottom 180+640 passes 800, so it goes back to (0,0).
QRect CProjectWindows::CascadeRect(const QSize& client, const std::optional<QRect>& previous, int step) {
    const QSize size(4 * (client.width() / 5), 4 * (client.height() / 5));
    QPoint at(0, 0);
    if (previous.has_value()) {
        at = previous->topLeft() + QPoint(step, step);
    }
    if (at.x() < 0 || at.y() < 0 || at.x() + size.width() > client.width() ||
        at.y() + size.height() > client.height()) {
        at = QPoint(0, 0);
    }
    return {at, size};
}

QWidget& CProjectWindows::OuterWindow(CChildFrame& frame) {
    // Before addSubWindow the frame has no sub-window parent, and the frame itself is used.
    QWidget* outer = qobject_cast<QMdiSubWindow*>(frame.parentWidget());
    return outer != nullptr ? *outer : static_cast<QWidget&>(frame);
}

void CProjectWindows::PlaceOnFirstShow(QWidget& window) {
    const QSize client = m_area.viewport()->size();
    std::optional<QRect> previous;
    // The previous place is the last visible, normal window before this one in creation order; a
    // window not in the list cascades after the last such window of all.
    for (CChildFrame* frame : m_frames) {
        QWidget& outer = OuterWindow(*frame);
        if (&outer == &window) {
            break;
        }
        if (outer.isVisible() && !outer.isMinimized() && !outer.isMaximized()) {
            previous = outer.geometry();
        }
    }
    const int step = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    // A window that opens while the active one is maximised comes maximised itself, with the place
    // the area chose as the one it goes back to. Placed in that state it would keep its maximised
    // frame (no title bar) at the cascade's place and go back to the area's choice: it takes its
    // place as a normal window and is maximised again, so the place is where it goes back to.
    const bool maximised = window.isMaximized();
    if (maximised) {
        window.showNormal();
    }
    window.setGeometry(CascadeRect(client, previous, step));
    // The geometry is read back rather than the requested rectangle, so PlaceAgain's equality test
    // matches even when the window adjusted it.
    window.setProperty(kPlacedProperty, window.geometry());
    if (maximised) {
        window.showMaximized();
    }
}

// A window still at its recorded place is cascaded again after the previous one; a moved window
// stays put but still serves as the previous place for the next. Hidden, minimised and maximised
// windows are skipped and never count as previous.
void CProjectWindows::PlaceAgain() {
    const QSize client = m_area.viewport()->size();
    std::optional<QRect> previous;
    for (CChildFrame* frame : m_frames) {
        QWidget& outer = OuterWindow(*frame);
        const QVariant placed = outer.property(kPlacedProperty);
        if (!outer.isVisible() || outer.isMinimized() || outer.isMaximized()) {
            continue;
        }
        if (placed.isValid() && placed.toRect() == outer.geometry()) {
            const int step = outer.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &outer);
            outer.setGeometry(CascadeRect(client, previous, step));
            outer.setProperty(kPlacedProperty, outer.geometry());
        }
        previous = outer.geometry();
    }
}

bool CProjectWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area.viewport() && event->type() == QEvent::Resize) {
        PlaceAgain();
    }
    // The resize is never consumed; the viewport still receives it.
    return QObject::eventFilter(watched, event);
}

CProjectWindows::~CProjectWindows() {
    // Every window frees its project before its tree goes.
    const std::vector<CChildFrame*> frames = m_frames;
    for (CChildFrame* frame : frames) {
        frame->DestroyWithoutAsking();
    }
}

// Reads and clears, so only the first new document after the flag is set counts as the start-up
// project.
bool CProjectWindows::TakeStartupDocumentFlag() {
    if (m_takeStartupDocument) {
        return m_takeStartupDocument();
    }
    const bool set = m_startupDocument;
    m_startupDocument = false;
    return set;
}

int32_t CProjectWindows::TakeNextTitleNumber() {
    // Post-increment: without a counter function the first call returns 1, the next 2.
    return m_takeTitleNumber ? m_takeTitleNumber() : m_nextTitle++;
}

uint32_t CProjectWindows::TakeNextProjectId() {
    return m_takeProjectId ? m_takeProjectId() : m_nextProjectId++;
}

CChildFrame* CProjectWindows::MakeFrame(const std::string* path) {
    auto* frame = new CChildFrame(*this, TakeNextProjectId(), path);
    // The frame joins m_frames before the area activates it, so the activation handler finds it
    // and sets m_active.
    m_frames.push_back(frame);
    QMdiSubWindow* window = m_area.addSubWindow(frame);
    // Closing the sub-window deletes it together with its frame.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(ProgramIcon());
    frame->show();
    // Shown first: the area does not activate a hidden sub-window, and the information window would
    // stay the active one.
    window->show();
    m_area.setActiveSubWindow(window);
    // The window's keyboard focus moves here too: where it stays in another sub-window (the
    // information window's text), the area activates that one again when the program window is
    // activated.
    frame->setFocus(Qt::OtherFocusReason);
    // Set directly as well, so it holds even when no activation signal arrives.
    m_active = frame;
    return frame;
}

CChildFrame* CProjectWindows::NewDocument() {
    return MakeFrame(nullptr);
}

CChildFrame* CProjectWindows::OpenDocument(const std::string& path) {
    const std::string wanted = Canonical(path);
    for (CChildFrame* frame : m_frames) {
        const std::string& open = frame->GetDocument().GetPathName();
        // Frames without a path, new projects, never match; a match takes no new project id.
        if (!open.empty() && Canonical(open) == wanted) {
            frame->Activate();
            AddRecentFile(open);
            return frame;
        }
    }
    return MakeFrame(&path);
}

void CProjectWindows::ProjectBuilt(CChildFrame& frame, bool built) {
    if (m_built) {
        m_built();
    }
    // m_built runs before the outcome is checked; a failure removes a path only when the project
    // had one.
    const std::string path = frame.GetDocument().GetPathName();
    if (!built) {
        if (!path.empty() && m_recentFile) {
            m_recentFile(path, false);
        }
        frame.CloseWithoutAsking();
        return;
    }
    if (path.empty()) {
        return;
    }
    AddRecentFile(path);
    // A copy, since closing start-up frames can shorten m_frames; a new project with no path
    // closes none of them.
    const std::vector<CChildFrame*> frames = m_frames;
    for (CChildFrame* other : frames) {
        if (other != &frame && other->GetDocument().IsStartupDocument()) {
            other->CloseWithoutAsking();
        }
    }
}

void CProjectWindows::FrameDestroyed(CChildFrame* frame) {
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
    if (m_active == frame) {
        m_active = nullptr;
    }
    // Both the own closing flag and the source are checked here, while IsClosing reads only one of
    // them; queuing lets the area pick its next window first.
    if (!m_frames.empty() && !m_closing && !(m_isClosing && m_isClosing())) {
        QMetaObject::invokeMethod(
            this, [this] { ActivateRemainingProject(); }, Qt::QueuedConnection);
    }
}

void CProjectWindows::ActivateRemainingProject() {
    const auto isProject = [this](const QMdiSubWindow* window) {
        return window != nullptr &&
               std::find(m_frames.begin(), m_frames.end(), window->widget()) != m_frames.end();
    };
    // The state is checked again, since it may have changed before the queued call ran.
    if (m_frames.empty() || isProject(m_area.currentSubWindow())) {
        return;
    }
    const QList<QMdiSubWindow*> history = m_area.subWindowList(QMdiArea::ActivationHistoryOrder);
    // The area's history lists the most recent activation last, so the walk from the end meets the
    // last used project window first.
    for (auto window = history.crbegin(); window != history.crend(); ++window) {
        if (!isProject(*window)) {
            continue;
        }
        m_area.setActiveSubWindow(*window);
        // The keyboard goes back where it was in that window: left in the information window's text,
        // the area would make that window the active one again at the program window's next activation.
        QWidget* frame = (*window)->widget();
        // The frame's focus widget is used only while it is still inside the frame; otherwise the
        // frame itself takes the keyboard.
        QWidget* keyboard = frame->focusWidget() != nullptr && frame->isAncestorOf(frame->focusWidget())
                                ? frame->focusWidget()
                                : frame;
        keyboard->setFocus(Qt::OtherFocusReason);
        return;
    }
}

CChildFrame* CProjectWindows::GetActiveFrame() const {
    return m_active;
}

std::vector<CChildFrame*> CProjectWindows::GetFrames() const {
    return m_frames;
}

CChildFrame* CProjectWindows::FindFrameByProjectId(uint32_t projectId) const {
    const auto found = std::find_if(m_frames.begin(), m_frames.end(), [projectId](CChildFrame* frame) {
        return frame->GetProjectId() == projectId;
    });
    return found != m_frames.end() ? *found : nullptr;
}

bool CProjectWindows::SaveAllModified() {
    for (CChildFrame* frame : m_frames) {
        // Stops at the first project the user keeps open; the ones after it are not asked.
        if (!frame->GetDocument().SaveModified()) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> CProjectWindows::ChooseSaveAsPath(QWidget* owner, const std::string& proposed) {
    // With no chooser the answer is the same as a cancel.
    return m_chooseSaveAs ? m_chooseSaveAs(owner, proposed) : std::nullopt;
}

void CProjectWindows::AddRecentFile(const std::string& path) {
    if (m_recentFile) {
        m_recentFile(path, true);
    }
}

} // namespace orv

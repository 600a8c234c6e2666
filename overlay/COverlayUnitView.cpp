/*
 * A scroll area that shows one thumbnail window for each overlay control of the project, stacked
 * down a content widget of fixed size. RefillUnits rebuilds the windows from the project's
 * controls, and DeleteUnits frees them, since the view owns every unit it creates. A left press on
 * a unit calls back into OnBeginDrag, which drags the unit's serialized data and switches the
 * frame's drag image on around that call.
 */
#include "overlay/COverlayUnitView.h"

#include "app/controls/ClipboardFormats.h"
#include "overlay/COverlayUnitWnd.h"
#include "overlay/COverlayViewFrame.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"

#include <QScrollBar>

#include <memory>

namespace orv {

COverlayUnitView::COverlayUnitView(QWidget* parent) : QScrollArea(parent) {
    auto* content = new QWidget();
    content->setFixedSize(kScrollWidth, kScrollHeight);
    setWidget(content);
    setWidgetResizable(false);
}

COverlayUnitView::~COverlayUnitView() {
    DeleteUnits();
}

void COverlayUnitView::DeleteUnits() {
    // The member list is emptied before any unit is deleted, so m_units never holds a pointer to a
    // deleted unit, not even partway through the loop.
    std::vector<COverlayUnitWnd*> units;
    units.swap(m_units);
    for (COverlayUnitWnd* unit : units) {
        delete unit;
    }
}

void COverlayUnitView::RefillUnits() {
    DeleteUnits();
    verticalScrollBar()->setValue(0);
    if (m_pProject == nullptr) {
        return;
    }
    // y is the bottom edge of the next unit. The first unit's top is therefore kUnitLeft, so the
    // top margin equals the left one, and each later unit sits kUnitPitch lower.
    int y = kUnitLeft + kUnitHeight;
    for (const std::unique_ptr<COverlayControl>& control : m_pProject->GetOverlayControls().GetControls()) {
        auto* unit = new COverlayUnitWnd(control->GetOverlayId(), m_pProject, this, widget());
        unit->setGeometry(kUnitLeft, y - kUnitHeight, kUnitRight - kUnitLeft, kUnitHeight);
        unit->show();
        m_units.push_back(unit);
        y += kUnitPitch;
    }
}

void COverlayUnitView::OnBeginDrag(COverlayUnitWnd& unit) {
    if (m_pFrame != nullptr) {
        m_pFrame->PrepareDragImage(unit);
        m_pFrame->SetDragging(true);
    }
    int32_t effect = 0;
    // The unit is both the drag source and the object serialized. The drag image is passed only
    // when a frame exists.
    DragSerializedObject(unit, kDrawModelFormat, &unit, &effect,
                         m_pFrame != nullptr ? &m_pFrame->GetDragImage() : nullptr);
    if (m_pFrame != nullptr) {
        m_pFrame->SetDragging(false);
    }
}

} // namespace orv

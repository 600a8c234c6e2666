#pragma once

// What the result views share of taking a scan dragged from the scan-data list: whether the drag
// carries one of the project's clipboard formats, which row is dragged, and the Qt side of the move
// and the drop. Each view decides where and which scans it takes, and what taking one means.
//
// User-interface thread only.

#include <QPoint>
#include <Qt>

#include <cstdint>
#include <exception>
#include <functional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace orv {

class QNodeMediator;
class QScanDataList;
class TfrmMainApp;

namespace view_scan_drop {

// Whether the drag carries one of the project's clipboard formats; false without a project.
bool IsFormatOffered(TfrmMainApp* project, const QMimeData* data);

// Whether the row dragged from the list is a scan of a node of the project of the kind. The dragged
// node is asked for its kind only once it is known to be one of the project's.
bool IsDraggedScanOf(QScanDataList* list, TfrmMainApp* project, uint16_t nodeKind);

// Hands the row dragged from the list to `take`; false when no row is dragged.
bool TakeDraggedScan(QScanDataList* list,
                     const std::function<void(QNodeMediator* source, int32_t scanId)>& take);

// A move the view answers with a copy is accepted as a copy where the drag allows one.
void AnswerMove(QDragMoveEvent& event, Qt::DropAction action);

// A drop where the view answers with a copy runs `drop` and is accepted as a copy; what `drop`
// throws goes to `failed`.
void AnswerDrop(QDropEvent& event, Qt::DropAction action, const std::function<void()>& drop,
                const std::function<void(const std::exception& failure)>& failed);

} // namespace view_scan_drop
} // namespace orv

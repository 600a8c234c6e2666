#pragma once

namespace orv {

class MessageTarget;

// The project window that parents a node's frames and settings sheet and is told when the project
// was modified.
class QProjectWindow {
public:
    QProjectWindow() = default;
    QProjectWindow(const QProjectWindow&) = delete;
    QProjectWindow& operator=(const QProjectWindow&) = delete;
    virtual ~QProjectWindow();

    virtual MessageTarget& GetMessageTarget() = 0;
};

// The one way every change of a project's stored content is told: the project's form view marks
// its document modified, and the window titles draw the unsaved-changes mark from that document
// alone. Posted, so any thread may call it; null (a project without a window) does nothing.
void PostProjectModified(QProjectWindow* formView);

} // namespace orv

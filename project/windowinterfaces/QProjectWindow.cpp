/*
 * Defines the project window's destructor and PostProjectModified, which queues kProjectModified
 * on the form view's message target whenever a form view is given.
 */
#include "project/windowinterfaces/QProjectWindow.h"

#include "platform/msg/MessageTarget.h"
#include "project/windowinterfaces/NodeMessages.h"

namespace orv {

QProjectWindow::~QProjectWindow() = default;

void PostProjectModified(QProjectWindow* formView) {
    if (formView != nullptr) {
        formView->GetMessageTarget().Post(NodeMessage::kProjectModified);
    }
}

} // namespace orv
